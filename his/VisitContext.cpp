#include "his/VisitContext.h"

#include "base/Error.h"
#include "base/Messages.h"
#include "db/ClientDataSet.h"
#include "db/QueryLayer.h"
#include "db/SqlValue.h"
#include "db/TDSDM.h"
#include "his/HostUtils.h"

#include <QCoreApplication>
#include <functional>

namespace {

QString doctorCodeSql(TDSDM& dm, bool trailingBlank)
{
    return QStringLiteral("select doctorcode from opduser where loginname=") +
           sqlValue(dm.session.LoginName) + (trailingBlank ? QStringLiteral(" ") : QString());
}

} // namespace

QString findLoggedInUser(TDSDM& dm)
{
    SessionValues& s = dm.session;
    const QString computer = GetLocalComputerName(dm.platform);
    const QString login =
        QueryValue(dm, QStringLiteral("select kskloginname from onlineuser  where servername=") +
                           sqlValue(computer) + QLatin1Char(' '))
            .toString();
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
    const QVariant hn = QueryValue(
        dm, QStringLiteral(
                "select sys_value from sys_var where sys_name like(\"hn_online_for_pelvo\")"));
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
    const QVariant name = QueryValue(
        dm, QStringLiteral("select concat(pname,fname,\" \",lname)as cc from patient where hn=") +
                sqlValue(hn) + QLatin1Char(' '));
    if (!name.isValid())
        return std::nullopt; // no row
    return isSqlNull(name) ? QString() : name.toString();
}

void registerComputer(TDSDM& dm)
{
    const QString key = dm.session.ComputerName.toUpper();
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

QString lookup(TDSDM& dm, const QString& keyColumn, const QString& key, const QString& column,
               const QString& table)
{
    return LookupField(dm, keyColumn, sqlValue(key), column, table);
}

// The opdconfig settings and the sys_var keys of the first group.
void readGroupA(TDSDM& dm)
{
    const DataPacket config = QueryData(dm, QStringLiteral("select * from opdconfig"));
    if (config.rows.isEmpty())
        throw Error(QStringLiteral("opdconfig has no row"));
    auto column = [&](const char* name) {
        const int at = config.columnIndex(QLatin1String(name));
        if (at < 0)
            throw Error(QStringLiteral("Field '%1' not found").arg(QLatin1String(name)));
        return config.rows.first().at(at).toString();
    };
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

    // The keys do not depend on each other: read together. The income lookup needs its key.
    const QVector<QString> keys = GetSysVars(
        dm, {QStringLiteral("depcode_ipd_rx"), QStringLiteral("depcode_opd_finance"),
             QStringLiteral("depcode_ipd_finance"), QStringLiteral("unknown_lab_service_code"),
             QStringLiteral("home_income"), QStringLiteral("depcode_anc"),
             QStringLiteral("depcode_baby"), QStringLiteral("depcode_fp"),
             QStringLiteral("check_icd_vwxy"), QStringLiteral("no_nurse_edit_other_user_cc"),
             QStringLiteral("finance_style"), QStringLiteral("ipd_drug_income"),
             QStringLiteral("opd_transfer_drug_income")});
    const QString homeIncome = keys[4];
    lookup(dm, "income", homeIncome, "name", "income");
    guardedRead(dm, [&] {
        return QueryValueList(dm,
                              QStringLiteral("select income from income where income_group=14"));
    });
    QueryValueList(dm, QStringLiteral("select income from income where income_group=12"));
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
    QueryValueList(dm, QStringLiteral("select hospcode from hospcode where chwpart=") +
                           sqlValue(province));

    // The keys do not depend on each other: read together; the resync check needs its key.
    QStringList names;
    for (const char* name : {"dm_clinic_code",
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
                             "lab_link_bloodgr"})
        names << QLatin1String(name);
    if (GetSysVars(dm, names)[5] == QLatin1String("Y")) {
        const QString count = QStringLiteral("select count(*) as cc from sys_app_script");
        if (QueryValue(dm, count).toInt() == 0)
            QueryValue(dm, count);
    }
    guardedRead(dm, [&] {
        return QueryValue(dm, QStringLiteral("select bankacc1 from opdconfig limit 1")).toString();
    });
    guardedRead(dm, [&] {
        return QueryValue(dm, QStringLiteral("select count(*) as cc from replicate_slave"))
            .toString();
    });
}

void connectImageDatabase(TDSDM& dm)
{
    const QVector<QString> keys = GetSysVars(
        dm, {QStringLiteral("SEPARATE_IMAGE_DATABASE"), QStringLiteral("SEPARATE_IMAGE_SERVER")});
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
    SessionValues& s = dm.session;
    GetHospitalName(dm);
    s.HospitalCode = GetHospitalCode(dm);
    const DataPacket place = QueryData(
        dm, QStringLiteral("select chwpart,amppart,tmbpart from hospcode where hospcode=") +
                sqlValue(s.HospitalCode));
    const QString province =
        place.rows.isEmpty() ? QString() : place.rows.first().first().toString();

    registerComputer(dm);
    try {
        readGroupA(dm);
    } catch (const Error& e) {
        dm.passOnIfDown(e);
        dm.messages.error(QStringLiteral("Error While Init Start HN and AN Number"));
    }
    HasAccessRight(dm, QStringLiteral("ADMIN"));
    s.DoctorCode = readDoctorCode(dm, false);
    QCoreApplication::processEvents();
    readGroupB(dm, province);
    connectImageDatabase(dm);
}

DataPacket readPlaces(TDSDM& dm)
{
    return QueryData(dm, QStringLiteral("select * from pp_special_service_place_type"));
}

DataPacket readActiveStaff(TDSDM& dm)
{
    return QueryData(dm, QStringLiteral("select * from doctor where active=\"Y\""));
}

DataPacket readServiceTypes(TDSDM& dm)
{
    return QueryData(
        dm,
        QStringLiteral("select pp_special_type_id,pp_special_type_name,hos_guid,pp_special_code "
                       "from pp_special_type"));
}

QString readHospitalHeader(TDSDM& dm)
{
    return QueryValue(dm, QStringLiteral("select concat(hospitalcode,\" : \",hospitalname)as cc  "
                                         "from opdconfig limit 1"))
        .toString();
}
