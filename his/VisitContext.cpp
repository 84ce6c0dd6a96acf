#include "his/VisitContext.h"

#include "base/Error.h"
#include "base/KeepPainting.h"
#include "base/Messages.h"
#include "db/ClientDataSet.h"
#include "db/QueryLayer.h"
#include "db/ReadAhead.h"
#include "db/SqlValue.h"
#include "db/TDSDM.h"
#include "his/HostUtils.h"
#include "his/ServiceList.h"
#include "his/VersionCheck.h"

#include <functional>
#include <optional>

namespace {

QString doctorCodeSql(TDSDM& dm, bool trailingBlank)
{
    return QStringLiteral("select doctorcode from opduser where loginname=") +
           sqlValue(dm.session.LoginName) + (trailingBlank ? QStringLiteral(" ") : QString());
}

QString loginSql(const QString& computer)
{
    return QStringLiteral("select kskloginname from onlineuser  where servername=") +
           sqlValue(computer) + QLatin1Char(' ');
}

QString placesSql()
{
    return QStringLiteral("select * from pp_special_service_place_type");
}

QString staffSql()
{
    return QStringLiteral("select * from doctor where active=\"Y\"");
}

QString serviceTypesSql()
{
    return QStringLiteral("select pp_special_type_id,pp_special_type_name,hos_guid,pp_special_code "
                          "from pp_special_type");
}

QString headerSql()
{
    return QStringLiteral("select concat(hospitalcode,\" : \",hospitalname)as cc  "
                          "from opdconfig limit 1");
}

QString currentHnSql()
{
    return QStringLiteral(
        "select sys_value from sys_var where sys_name like(\"hn_online_for_pelvo\")");
}

QString patientNameSql(const QString& hn)
{
    return QStringLiteral("select concat(pname,fname,\" \",lname)as cc from patient where hn=") +
           sqlValue(hn) + QLatin1Char(' ');
}

} // namespace

QStringList userReads(TDSDM& dm)
{
    QStringList reads;
    try {
        reads << loginSql(GetLocalComputerName(dm.platform));
    } catch (const Error&) {
        // said by the user's look-up itself, before it sends anything
    }
    return reads << placesSql() << staffSql();
}

std::unique_ptr<ReadAhead> sendUserReadsAhead(TDSDM& dm)
{
    auto ahead = std::make_unique<ReadAhead>(dm);
    ahead->send(userReads(dm));
    return ahead;
}

QStringList tickReads()
{
    return QStringList{headerSql()} + publishedBuildReads() + QStringList{currentHnSql()};
}

std::unique_ptr<ReadAhead> sendTickReadsAhead(TDSDM& dm)
{
    auto ahead = std::make_unique<ReadAhead>(dm);
    ahead->send(tickReads());
    const DataPacket* hnAnswer = ahead->peek(currentHnSql());
    if (!hnAnswer || isSqlNull(firstValue(*hnAnswer)))
        return ahead; // the visit context stops at the HN
    const QString hn = firstValue(*hnAnswer).toString();
    QStringList visit{patientNameSql(hn)};
    if (!dm.session.LoginName.isEmpty())
        visit << serviceTypesSql() << ServiceList::rowsSql(hn);
    ahead->send(visit);
    return ahead;
}

QString findLoggedInUser(TDSDM& dm)
{
    SessionValues& s = dm.session;
    const QString computer = GetLocalComputerName(dm.platform);
    const QString login = QueryValue(dm, loginSql(computer)).toString();
    s.LoginName = login;
    const QString nameSql = QStringLiteral("select name from opduser where loginname=") +
                            sqlValue(s.LoginName) + QLatin1Char(' ');
    if (login.isEmpty())
        return QueryValue(dm, nameSql).toString();
    // The user's staff code and name depend on the login only: one round trip for both.
    const QVector<DataPacket> user = QueryBatch(dm, {doctorCodeSql(dm, true), nameSql});
    s.DoctorCode = firstValue(user[0]).toString();
    return firstValue(user[1]).toString();
}

QString readDoctorCode(TDSDM& dm, bool trailingBlank)
{
    return QueryValue(dm, doctorCodeSql(dm, trailingBlank)).toString();
}

QString readCurrentHn(TDSDM& dm)
{
    const QVariant hn = QueryValue(dm, currentHnSql());
    if (isSqlNull(hn))
        throw Error(QStringLiteral("ไม่พบ HN ของผู้ป่วยที่เลือกไว้ในโปรแกรม HOSxP "
                                   "กรุณาเลือกผู้ป่วยใน HOSxP แล้วเปิดโปรแกรมนี้ใหม่\n"
                                   "The current patient's HN in sys_var \"hn_online_for_pelvo\" "
                                   "is NULL"));
    return hn.toString();
}

QString readPatientName(TDSDM& dm, const QString& hn)
{
    return findPatientName(dm, hn).value_or(QString());
}

std::optional<QString> findPatientName(TDSDM& dm, const QString& hn)
{
    const QVariant name = QueryValue(dm, patientNameSql(hn));
    if (!name.isValid())
        return std::nullopt; // no row
    return isSqlNull(name) ? QString() : name.toString();
}

namespace {

// This computer's key in comdep: the host-lookup name, upper-cased.
QString computerKey(const TDSDM& dm)
{
    return dm.session.ComputerName.toUpper();
}

} // namespace

void registerComputer(TDSDM& dm)
{
    const QString key = computerKey(dm);
    QString depcode;
    try {
        depcode = LookupField(dm, QStringLiteral("computer"), sqlValue(key),
                              QStringLiteral("depcode"), QStringLiteral("comdep"));
    } catch (const Error& e) {
        dm.passOnIfDown(e);
        // otherwise counts as not registered
    }
    if (!depcode.isEmpty())
        return;
    const QString sql = QStringLiteral("select * from comdep where computer=") + sqlValue(key);
    ClientDataSet ds;
    ds.load(QueryData(dm, sql));
    ds.insert();
    ds.setValue(QStringLiteral("computer"), key);
    ds.setValue(QStringLiteral("depcode"), QStringLiteral("000"));
    ds.post();
    try {
        ApplyDelta(dm, ds.changeLog(), sql);
    } catch (const Error& e) {
        dm.passOnIfDown(e);
        // otherwise a failed registration does not stop the start
    }
}

namespace {

// A read whose failure leaves its value empty and says nothing (unless the connection is down).
QString guardedRead(TDSDM& dm, const std::function<QString()>& read)
{
    try {
        return read();
    } catch (const Error& e) {
        dm.passOnIfDown(e);
        return QString();
    }
}

// The snapshot's statements.
QString lookupSql(const QString& keyColumn, const QString& key, const QString& column,
                  const QString& table)
{
    return lookupFieldSql(keyColumn, sqlValue(key), column, table);
}

QString lookup(TDSDM& dm, const QString& keyColumn, const QString& key, const QString& column,
               const QString& table)
{
    return LookupField(dm, keyColumn, sqlValue(key), column, table);
}

QString placeSql(const QString& hospitalCode)
{
    return QStringLiteral("select chwpart,amppart,tmbpart from hospcode where hospcode=") +
           sqlValue(hospitalCode);
}

QString provinceIn(const DataPacket& place)
{
    return place.rows.isEmpty() ? QString() : place.rows.first().first().toString();
}

QString computerSql(const TDSDM& dm)
{
    return lookupFieldSql(QStringLiteral("computer"), sqlValue(computerKey(dm)),
                          QStringLiteral("depcode"), QStringLiteral("comdep"));
}

QString provinceListSql(const QString& province)
{
    return QStringLiteral("select hospcode from hospcode where chwpart=") + sqlValue(province);
}

QString incomeSql(int group)
{
    return QStringLiteral("select income from income where income_group=%1").arg(group);
}

QString configSql()
{
    return QStringLiteral("select * from opdconfig");
}

QString resyncSql()
{
    return QStringLiteral("select count(*) as cc from sys_app_script");
}

QString bankAccountSql()
{
    return QStringLiteral("select bankacc1 from opdconfig limit 1");
}

QString replicationSql()
{
    return QStringLiteral("select count(*) as cc from replicate_slave");
}

QStringList names(std::initializer_list<const char*> list)
{
    QStringList names;
    for (const char* name : list)
        names << QLatin1String(name);
    return names;
}

// The sys_var keys of the first group; the income lookup needs the fifth, and the income
// reads come after the eleventh.
const QStringList& groupAKeys()
{
    static const QStringList keys =
        names({"depcode_ipd_rx", "depcode_opd_finance", "depcode_ipd_finance",
               "unknown_lab_service_code", "home_income", "depcode_anc", "depcode_baby",
               "depcode_fp", "check_icd_vwxy", "no_nurse_edit_other_user_cc", "finance_style",
               "ipd_drug_income", "opd_transfer_drug_income"});
    return keys;
}
constexpr int HomeIncome = 4;
constexpr int FinanceStyle = 10;

// The sys_var keys of the second group; the resync check needs the sixth.
const QStringList& groupBKeys()
{
    static const QStringList keys = names({"dm_clinic_code",
                                           "doctor_fee_icode1",
                                           "doctor_fee_icode2",
                                           "check_chronic_visit",
                                           "disable_vn_lock",
                                           "run_resync_vn_script",
                                           "vn_lock_timeout",
                                           "hn_digit",
                                           "dm_clinic_code",
                                           "ht_clinic_code",
                                           "base_web_url",
                                           "drug_nc_paidst",
                                           "hide_item_price",
                                           "lock_vn_when_paid",
                                           "alert_arrear_opd",
                                           "new_patient_fee_icode",
                                           "print_nondrug_sticker",
                                           "NURSE_SERVICE_INCOME",
                                           "non_drug_account_income",
                                           "lab_link_bloodgr"});
    return keys;
}
constexpr int RunResync = 5;

const QStringList& imageKeys()
{
    static const QStringList keys = names({"SEPARATE_IMAGE_DATABASE", "SEPARATE_IMAGE_SERVER"});
    return keys;
}

// The value of a configuration column of opdconfig's answer; throws when it has none.
QString configColumn(const DataPacket& config, const char* name)
{
    if (config.rows.isEmpty())
        throw Error(QStringLiteral("opdconfig has no row"));
    const int at = config.columnIndex(QLatin1String(name));
    if (at < 0)
        throw Error(QStringLiteral("Field '%1' not found").arg(QLatin1String(name)));
    return config.rows.first().at(at).toString();
}

// The opdconfig settings and the sys_var keys of the first group.
void readGroupA(TDSDM& dm)
{
    const DataPacket config = QueryData(dm, configSql());
    auto column = [&](const char* name) { return configColumn(config, name); };
    column("searchopdcard");
    toInteger(column("anstartnumber"));
    toInteger(column("hnstartnumber"));
    const QString opdDepcode = column("opddepcode");
    for (const char* name : {"erdepcode", "screendepcode", "xraydepcode", "rxdepcode"})
        column(name);
    for (const char* name : {"finance_depcode", "full_finance", "income_drug", "income_nondrug"})
        guardedRead(dm, [&] { return column(name); });
    guardedRead(dm,
                [&] { return lookup(dm, "depcode", opdDepcode, "department", "kskdepartment"); });

    // The keys were read ahead together; each is added where the group comes to it, so a
    // failed income look-up ends the group before the keys after it.
    const QStringList& keys = groupAKeys();
    const QString homeIncome = GetSysVars(dm, keys.mid(0, HomeIncome + 1))[HomeIncome];
    lookup(dm, "income", homeIncome, "name", "income");
    GetSysVars(dm, keys.mid(HomeIncome + 1, FinanceStyle - HomeIncome));
    guardedRead(dm, [&] { return QueryValueList(dm, incomeSql(14)); });
    QueryValueList(dm, incomeSql(12));
    GetSysVars(dm, keys.mid(FinanceStyle + 1));
    HasAccessRight(dm, QStringLiteral("ADMIN"));
}

// The user's own settings and the sys_var keys of the second group.
void readGroupB(TDSDM& dm, const QString& province)
{
    const SessionValues& s = dm.session;
    guardedRead(dm, [&] { return lookup(dm, "code", s.DoctorCode, "force_diagnosis", "doctor"); });
    lookup(dm, "loginname", s.LoginName, "startfullscreen", "opduser");
    guardedRead(
        dm, [&] { return lookup(dm, "loginname", s.LoginName, "drug_access_level", "opduser"); });
    QueryValueList(dm, provinceListSql(province));

    // The keys do not depend on each other: read together; the resync check needs its key.
    if (GetSysVars(dm, groupBKeys())[RunResync] == QLatin1String("Y")) {
        if (QueryValue(dm, resyncSql()).toInt() == 0)
            QueryValue(dm, resyncSql());
    }
    guardedRead(dm, [&] { return QueryValue(dm, bankAccountSql()).toString(); });
    guardedRead(dm, [&] { return QueryValue(dm, replicationSql()).toString(); });
}

// The sys_var value the snapshot will read for the key, from the answers sent ahead: empty for
// a key not there yet (it is added with its name only). None when the answers are not there.
std::optional<QString> keyAhead(const ReadAhead& ahead, const QString& name)
{
    const QStringList reads = sysVarReads({name});
    const DataPacket* count = ahead.peek(reads[0]);
    const DataPacket* value = ahead.peek(reads[1]);
    if (!count || !value)
        return std::nullopt;
    return sysVarIn(*count, *value).value_or(QString());
}

// The snapshot's reads go ahead in three round trips: those that need no answer first, then
// those that need one of theirs, then the province's list, which needs the hospital's place.
// The snapshot writes this computer's comdep row, sys_var keys that are absent and the ADMIN
// right; no read sent ahead reads them, except the second check of the right, which goes ahead
// only when the first finds the right registered (it is then not written).
} // namespace

QStringList snapshotReads(TDSDM& dm)
{
    const SessionValues& s = dm.session;
    return QStringList{hospitalNameSql(), hospitalCodeSql(), computerSql(dm), configSql()} +
           sysVarReads(groupAKeys()) + QStringList{incomeSql(14), incomeSql(12)} +
           accessRightReads(dm, QStringLiteral("ADMIN")) +
           QStringList{doctorCodeSql(dm, false),
                       lookupSql("loginname", s.LoginName, "startfullscreen", "opduser"),
                       lookupSql("loginname", s.LoginName, "drug_access_level", "opduser")} +
           sysVarReads(groupBKeys()) + QStringList{bankAccountSql(), replicationSql()} +
           sysVarReads(imageKeys());
}

namespace {

void sendSnapshotReadsAhead(TDSDM& dm, ReadAhead& ahead)
{
    const QString admin = QStringLiteral("ADMIN");
    ahead.send(snapshotReads(dm));

    QStringList second;
    std::optional<QString> code;
    if (const DataPacket* answer = ahead.peek(hospitalCodeSql()))
        code = hospitalValueIn(*answer);
    if (code)
        second << placeSql(*code);
    if (const DataPacket* config = ahead.peek(configSql())) {
        try {
            second << lookupSql("depcode", configColumn(*config, "opddepcode"), "department",
                                "kskdepartment");
        } catch (const Error&) {
            // the first group stops before this lookup
        }
    }
    if (const std::optional<QString> homeIncome = keyAhead(ahead, groupAKeys()[HomeIncome]))
        second << lookupSql("income", *homeIncome, "name", "income");
    const QStringList rightReads = accessRightReads(dm, admin);
    if (const DataPacket* right = ahead.peek(rightReads[0]); right && !registersAccessRight(*right))
        second << rightReads;
    if (const DataPacket* doctor = ahead.peek(doctorCodeSql(dm, false)))
        second << lookupSql("code", firstValue(*doctor).toString(), "force_diagnosis", "doctor");
    if (keyAhead(ahead, groupBKeys()[RunResync]) == QStringLiteral("Y"))
        second << resyncSql();
    ahead.send(second);

    if (code)
        if (const DataPacket* place = ahead.peek(placeSql(*code)))
            ahead.send({provinceListSql(provinceIn(*place))});
}

void connectImageDatabase(TDSDM& dm)
{
    const QVector<QString> keys = GetSysVars(dm, imageKeys());
    const QString& database = keys[0];
    const QString& separate = keys[1];
    if (separate != QLatin1String("Y") || ColonField(database, 4).isEmpty())
        return;
    ConnectionValues p = dm.UniImageServerConnection.params();
    p.host = ColonField(database, 1);
    p.db = ColonField(database, 2);
    p.user = ColonField(database, 3);
    p.password = ColonField(database, 4);
    dm.UniImageServerConnection.setParams(p);
    try {
        dm.UniImageServerConnection.open();
    } catch (const Error& e) {
        dm.messages.error(e.text());
    }
}

} // namespace

void readHostSettings(TDSDM& dm)
{
    ReadAhead ahead(dm);
    sendSnapshotReadsAhead(dm, ahead);
    SessionValues& s = dm.session;
    GetHospitalName(dm);
    s.HospitalCode = GetHospitalCode(dm);
    const QString province = provinceIn(QueryData(dm, placeSql(s.HospitalCode)));

    registerComputer(dm);
    try {
        readGroupA(dm);
    } catch (const Error& e) {
        dm.passOnIfDown(e);
        dm.messages.error(QStringLiteral("Error While Init Start HN and AN Number"));
    }
    HasAccessRight(dm, QStringLiteral("ADMIN"));
    s.DoctorCode = readDoctorCode(dm, false);
    keepWindowsPainted();
    readGroupB(dm, province);
    connectImageDatabase(dm);
}

DataPacket readPlaces(TDSDM& dm)
{
    return QueryData(dm, placesSql());
}

DataPacket readActiveStaff(TDSDM& dm)
{
    return QueryData(dm, staffSql());
}

DataPacket readServiceTypes(TDSDM& dm)
{
    return QueryData(dm, serviceTypesSql());
}

QString readHospitalHeader(TDSDM& dm)
{
    return QueryValue(dm, headerSql()).toString();
}
