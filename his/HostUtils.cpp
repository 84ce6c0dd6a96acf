#include "his/HostUtils.h"

#include "base/Error.h"
#include "base/KeepPainting.h"
#include "base/Messages.h"
#include "base/Platform.h"
#include "db/ClientDataSet.h"
#include "db/QueryLayer.h"
#include "db/SqlValue.h"
#include "db/TDSDM.h"

#include <QSet>
#include <limits>
#include <optional>

namespace {

QString text(const QVariant& v)
{
    return v.toString();
}

// Loads a query's result into a dataset of the caller's own, so no nested call can disturb it.
void load(TDSDM& dm, ClientDataSet& ds, const QString& sql)
{
    ds.load(QueryData(dm, sql));
}

} // namespace

namespace {

void reportSysVarError(TDSDM& dm, const QString& name, const QString& text)
{
    dm.messages.error(QStringLiteral("Error : Get Variable ") + name + QLatin1Char('\r') + text);
}

QString countSql(const QString& name)
{
    return QStringLiteral("select count(*) as cc from sys_var where sys_name=") + sqlValue(name);
}

QString valueSql(const QString& name)
{
    return QStringLiteral("select sys_value from sys_var where sys_name=") + sqlValue(name);
}

// The key's value from its two answers; a key not there is added with its name only.
QString sysVarFrom(TDSDM& dm, const QString& name, const DataPacket& count, const DataPacket& value)
{
    if (const std::optional<QString> there = sysVarIn(count, value))
        return *there;
    ClientDataSet ds;
    const QString sql = sysVarRowSql(name);
    load(dm, ds, sql);
    keepWindowsPainted();
    ds.insert();
    ds.setValue(QStringLiteral("sys_name"), name);
    ds.post();
    // Another workstation may have added the same key meanwhile: the row exists either way, so
    // the count is not an error here.
    if (ds.changeCount() > 0)
        ApplyDelta(dm, ds.changeLog(), sql);
    return QString();
}

} // namespace

QString sysVarRowSql(const QString& name)
{
    return QStringLiteral("select * from sys_var where sys_name=") + sqlValue(name);
}

QStringList sysVarReads(const QStringList& names)
{
    QStringList sql;
    for (const QString& name : names)
        sql << countSql(name) << valueSql(name);
    return sql;
}

std::optional<QString> sysVarIn(const DataPacket& count, const DataPacket& value)
{
    ClientDataSet ds;
    ds.load(count);
    if (ds.value(QStringLiteral("cc")).toInt() <= 0)
        return std::nullopt;
    ds.load(value);
    return text(ds.value(QStringLiteral("sys_value")));
}

QString GetSysVar(TDSDM& dm, const QString& name)
{
    return GetSysVars(dm, {name}).first();
}

QVector<QString> GetSysVars(TDSDM& dm, const QStringList& names)
{
    QVector<QString> values(names.size());
    if (names.isEmpty())
        return values;
    keepWindowsPainted();
    // The keys do not depend on each other: their counts and values go in one round trip.
    const QStringList sql = sysVarReads(names);
    QVector<DataPacket> answers;
    int refused = -1; // the key whose statement the server refused
    try {
        answers = QueryBatch(dm, sql);
    } catch (const BatchError& e) {
        dm.passOnIfDown(e); // one message for the outage, not one for every variable
        for (const StatementResult& r : e.done)
            answers << r.packet;
        refused = e.failedAt / 2;
        reportSysVarError(dm, names[refused], e.text());
    } catch (const ConnectionError& e) {
        dm.passOnIfDown(e);
        for (const QString& name : names)
            reportSysVarError(dm, name, e.text());
        return values;
    }
    const int answered = refused >= 0 ? refused : int(names.size());
    // A key read twice in one call was read before the first reading added it: the second finds
    // it there, with no value.
    QSet<QString> added;
    for (int i = 0; i < answered; ++i) {
        if (added.contains(names[i]))
            continue;
        if (!sysVarIn(answers[2 * i], answers[2 * i + 1]))
            added.insert(names[i]);
        try {
            values[i] = sysVarFrom(dm, names[i], answers[2 * i], answers[2 * i + 1]);
        } catch (const Error& e) {
            dm.passOnIfDown(e);
            reportSysVarError(dm, names[i], e.text());
        } catch (const std::exception& e) {
            reportSysVarError(dm, names[i], QString::fromUtf8(e.what()));
        }
    }
    // The keys after a refused one were not run: they are read now, not skipped.
    if (refused >= 0 && refused + 1 < names.size()) {
        const QVector<QString> rest = GetSysVars(dm, names.mid(refused + 1));
        for (int i = 0; i < rest.size(); ++i)
            values[refused + 1 + i] = rest[i];
    }
    return values;
}

void SetSysVar(TDSDM& dm, const QString& name, const QString& value)
{
    GetSysVar(dm, name);
    const QString sql = sysVarRowSql(name);
    ClientDataSet ds;
    load(dm, ds, sql);
    if (ds.rowCount() > 0) {
        ds.edit();
    } else {
        ds.insert();
        ds.setValue(QStringLiteral("sys_name"), name);
    }
    ds.setValue(QStringLiteral("sys_value"), value);
    ds.post();
    if (ds.changeCount() > 0) {
        const ApplyResult written = ApplyDelta(dm, ds.changeLog(), sql);
        if (written.failed > 0)
            throw Error(QStringLiteral("Cannot write system variable ") + name + QLatin1Char('\r') +
                        written.firstError);
    }
}

namespace {

QString hospitalValue(TDSDM& dm, const QString& sql)
{
    return hospitalValueIn(QueryData(dm, sql));
}

} // namespace

QString hospitalCodeSql()
{
    return QStringLiteral("select hospitalcode as hn from opdconfig");
}

QString hospitalNameSql()
{
    return QStringLiteral("select hospitalname as hn from opdconfig");
}

QString hospitalValueIn(const DataPacket& answer)
{
    ClientDataSet ds;
    ds.load(answer);
    return ds.rowCount() > 0 ? text(ds.value(QStringLiteral("hn"))) : QString();
}

QString GetHospitalCode(TDSDM& dm)
{
    dm.session.HospitalCode = hospitalValue(dm, hospitalCodeSql());
    return dm.session.HospitalCode;
}

QString GetHospitalName(TDSDM& dm)
{
    dm.session.HospitalName = hospitalValue(dm, hospitalNameSql());
    return dm.session.HospitalName;
}

QStringList accessRightReads(TDSDM& dm, const QString& rightName)
{
    return {QStringLiteral("select count(rightname) as cc from accessoperation  where rightname=") +
                sqlValue(rightName) + QLatin1Char(' '),
            QStringLiteral("select count(loginname) as cc from opduser"),
            QStringLiteral("select accessright from opduser where loginname='") +
                sqlEscaped(dm.session.LoginName) + QLatin1Char('\'')};
}

bool registersAccessRight(const DataPacket& rightCount)
{
    return firstValue(rightCount).toInt() == 0;
}

bool HasAccessRight(TDSDM& dm, const QString& rightName)
{
    // The three reads do not depend on each other (nor on the registration, which adds a right
    // and reads no user): one round trip.
    const QVector<DataPacket> read = QueryBatch(dm, accessRightReads(dm, rightName));
    const auto count = [](const DataPacket& p) { return firstValue(p).toInt(); };
    if (registersAccessRight(read[0])) {
        const QString sql = QStringLiteral("select * from accessoperation limit 0");
        ClientDataSet ds;
        load(dm, ds, sql);
        ds.append();
        ds.setValue(QStringLiteral("rightname"), rightName);
        ds.setValue(QStringLiteral("accessname"), QStringLiteral("Access_") + rightName);
        ds.post();
        // A duplicate from another workstation registering the same right is no failure.
        if (ds.changeCount() > 0)
            ApplyDelta(dm, ds.changeLog(), sql);
    }
    if (count(read[1]) <= 0)
        return true;

    ClientDataSet user;
    user.load(read[2]);
    const QString rights =
        user.rowCount() > 0 ? text(user.value(QStringLiteral("accessright"))) : QString();
    const QString right = asciiUpper(rightName);
    const QString held = asciiUpper(rights);
    if (!right.isEmpty() && held.contains(right))
        return true;
    return held.contains(QLatin1String("[ADMIN]"));
}

namespace {

// The serial's new value read at its column's width, when it can serve as a new key. clipped: the
// server kept the largest value of the column's type instead of adding 1 (a server that is not
// strict does so with a warning), so the number was handed out before.
qint64 newKey(const QString& name, const QVariant& value, bool clipped)
{
    bool ok = false;
    const qint64 number = isSqlNull(value) ? 0 : value.toLongLong(&ok);
    if (value.metaType().id() == QMetaType::ULongLong &&
        value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
        ok = false;
    if (ok && clipped)
        throw Error(QStringLiteral("Serial %1 stands at %2, the largest number its column holds: "
                                   "it cannot give a new number")
                        .arg(name, value.toString()));
    if (!ok || number < 1)
        throw Error(QStringLiteral("Serial %1 gave %2, which cannot serve as a key")
                        .arg(name, isSqlNull(value) ? QStringLiteral("NULL") : value.toString()));
    return number;
}

} // namespace

qint64 NextSerialNumber(TDSDM& dm, const QString& name)
{
    return NextSerialNumbers(dm, name, 1).first();
}

QVector<qint64> NextSerialNumbers(TDSDM& dm, const QString& name, int count)
{
    // Sent as written: no quote conversion, no query lock, no message pumping.
    DbConnection& db = dm.DSDBConnection;
    const QString key = sqlRawValue(name);
    const int present = db.query(QStringLiteral("select count(*) as cc from serial where name=") +
                                 key + QStringLiteral(" and serial_no is not null"))
                            .rows.value(0)
                            .value(0)
                            .toInt();
    if (present == 0) {
        const bool hasRow =
            !db.query(QStringLiteral("select * from serial where name=") + key).rows.isEmpty();
        if (hasRow) {
            // Only a row still NULL: another workstation may have started the serial meanwhile,
            // and setting it back to 0 would hand out its numbers a second time.
            db.execute(QStringLiteral("UPDATE serial SET serial_no = 0 WHERE name = ") + key +
                       QStringLiteral(" AND serial_no IS NULL"));
        } else {
            try {
                db.execute(QStringLiteral("INSERT INTO serial (name, serial_no) VALUES (") + key +
                           QStringLiteral(", 0)"));
            } catch (const Error&) {
                // Another workstation may just have created it; go on only if it is there now.
                if (db.query(QStringLiteral("select * from serial where name=") + key)
                        .rows.isEmpty())
                    throw;
            }
        }
    }
    // The lock, the step, the read and the unlock go out together: the server runs them one after
    // the other without waiting for this workstation, so a network that fails meanwhile cannot
    // leave the HIS's serial table locked.
    QStringList steps{QStringLiteral("LOCK TABLES serial WRITE")};
    for (int n = 0; n < count; ++n)
        steps << QStringLiteral("update serial set serial_no=serial_no+1 where name=") + key
              << QStringLiteral("select serial_no from serial where name=") + key;
    steps << QStringLiteral("UNLOCK TABLES");
    QVector<StatementResult> answers;
    try {
        answers = db.batch(steps);
    } catch (const BatchError& e) {
        // The server stopped at the failed step; a lock it took is ours to release.
        if (e.failedAt > 0) {
            try {
                db.execute(QStringLiteral("UNLOCK TABLES"));
            } catch (const Error&) {
                // a lost connection takes its table locks with it
            }
        }
        throw;
    }
    QVector<qint64> numbers;
    for (int n = 0; n < count; ++n) {
        const DataPacket& p = answers[2 + 2 * n].packet;
        if (p.rows.isEmpty())
            throw Error(QStringLiteral("Serial ") + name + QStringLiteral(" not found"));
        numbers << newKey(name, p.rows.first().first(), answers[1 + 2 * n].warnings > 0);
    }
    return numbers;
}

QString QueryValueList(TDSDM& dm, const QString& sql)
{
    const DataPacket p = QueryData(dm, sql);
    const bool numeric = !p.columns.isEmpty() && (p.columns.first().type == FieldType::Integer16 ||
                                                  p.columns.first().type == FieldType::Integer32);
    QString list;
    for (const QVector<QVariant>& row : p.rows) {
        QString value = text(row.value(0));
        if (numeric) {
            if (value.isEmpty())
                value = QStringLiteral("-1");
        } else {
            value.remove(QLatin1Char('"')).remove(QLatin1Char('\''));
            value = QLatin1Char('\'') + sqlEscaped(value) + QLatin1Char('\'');
        }
        if (!list.isEmpty())
            list += QLatin1Char(',');
        list += value;
    }
    if (p.rows.isEmpty())
        list = numeric ? QStringLiteral("-999") : QStringLiteral("\"\"");
    return list.trimmed();
}

QString lookupFieldSql(const QString& keyColumn, const QString& keyValue,
                       const QString& columnExpression, const QString& table)
{
    QString expression = columnExpression;
    if (columnExpression.contains(QLatin1Char(':')))
        expression = ColonField(columnExpression, 1) + QStringLiteral(" as ") +
                     ColonField(columnExpression, 2);
    return QStringLiteral("select ") + expression + QStringLiteral(" from ") + table +
           QStringLiteral(" where ") + keyColumn + QStringLiteral(" = ") + keyValue;
}

QString LookupField(TDSDM& dm, const QString& keyColumn, const QString& keyValue,
                    const QString& columnExpression, const QString& table)
{
    const QString column = columnExpression.contains(QLatin1Char(':'))
                               ? ColonField(columnExpression, 2)
                               : columnExpression;
    ClientDataSet ds;
    load(dm, ds, lookupFieldSql(keyColumn, keyValue, columnExpression, table));
    // The column first: a missing one is said even when no row came back.
    if (ds.fieldIndex(column) < 0) {
        dm.messages.error(QStringLiteral("Error while get string ") +
                          QStringLiteral("Field '%1' not found").arg(column));
        return QString();
    }
    if (ds.rowCount() == 0)
        return QString();
    return text(ds.value(column)).trimmed();
}

QString ColonField(const QString& text, int n)
{
    const QString none = QStringLiteral(" ");
    if (text.isEmpty() || n > 10 || n < 1 || n >= text.size() ||
        text.count(QLatin1Char(':')) < n - 1)
        return none;
    const QString rest = text.startsWith(QLatin1Char(':')) ? text.mid(1) : text;
    const QStringList fields = rest.split(QLatin1Char(':'));
    return n <= fields.size() ? fields.at(n - 1) : none;
}

QString GetLocalComputerName(Platform& platform)
{
    const QString name = platform.computerName();
    if (name.isEmpty())
        throw Error(QStringLiteral("Computer name not detected"));
    return name;
}

QString GetTempFolder(Platform& platform)
{
    return platform.tempFolder();
}

QString BoolToYN(bool value)
{
    return value ? QStringLiteral("Y") : QStringLiteral("N");
}

bool RunProgram(Platform& platform, const QString& verb, const QString& file,
                const QString& parameters, ShowMode show, const QString& folder)
{
    return platform.runProgram(verb, file, parameters, show, folder);
}

bool IsInternetAvailable(Platform& platform)
{
    return platform.internetAvailable();
}
