#pragma once
// Small jobs on the HIS database and the local computer: system variables, serial numbers,
// the hospital's identity, access rights, value lists, field look-ups, and the operating
// system's computer name, temporary folder, program start and internet state.
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

class TDSDM;
struct DataPacket;
struct Platform;
enum class ShowMode;

// sys_var value of the name; empty when missing, and the row is then created. Reports its own
// errors ("Error : Get Variable ...") and never throws.
QString GetSysVar(TDSDM& dm, const QString& name);
// GetSysVar of each name, the keys read together in one round trip; each key's failure is
// reported as GetSysVar reports it, and a key after a failed one is still read.
QVector<QString> GetSysVars(TDSDM& dm, const QStringList& names);
// The reads of GetSysVars, as it sends them.
QStringList sysVarReads(const QStringList& names);
// The key's row, as GetSysVar and SetSysVar read it before they write it.
QString sysVarRowSql(const QString& name);
// The value GetSysVar gives from the key's two answers when the key is there; none when it is
// not (GetSysVar then adds it and gives the empty text).
std::optional<QString> sysVarIn(const DataPacket& count, const DataPacket& value);
// Creates the row when missing, then sets its value. Throws Error.
void SetSysVar(TDSDM& dm, const QString& name, const QString& value);
// opdconfig's hospital code and name; both are kept in dm.session.
QString GetHospitalCode(TDSDM& dm);
QString GetHospitalName(TDSDM& dm);
// Their statements, and the value they keep from its answer.
QString hospitalCodeSql();
QString hospitalNameSql();
QString hospitalValueIn(const DataPacket& answer);
// Whether the logged-in user (dm.session.LoginName) has the right, or is an administrator;
// registers an unknown right in accessoperation.
bool HasAccessRight(TDSDM& dm, const QString& rightName);
// The reads of HasAccessRight, as it sends them; whether the first one's answer makes it
// register the right.
QStringList accessRightReads(TDSDM& dm, const QString& rightName);
bool registersAccessRight(const DataPacket& rightCount);
// The next number of the serial, read at its column's width and taken under a table lock that is
// always released. A number that cannot serve as a new key (at the end of the column's range,
// below 1) throws Error.
qint64 NextSerialNumber(TDSDM& dm, const QString& name);
// count numbers of the serial under one table lock, as count calls of NextSerialNumber would hand
// them out (the same statements, the step and the read once for each number), in two round trips.
QVector<qint64> NextSerialNumbers(TDSDM& dm, const QString& name, int count);
// The first column of every row as an SQL value list: 3,-1,5 or 'ab','cd'.
QString QueryValueList(TDSDM& dm, const QString& sql);
// One column of the row whose key column equals keyValue (already quoted by the caller);
// "column:alias" selects column as alias.
QString LookupField(TDSDM& dm, const QString& keyColumn, const QString& keyValue,
                    const QString& columnExpression, const QString& table);
// The statement of LookupField.
QString lookupFieldSql(const QString& keyColumn, const QString& keyValue,
                       const QString& columnExpression, const QString& table);
// Field n (1 to 10) of a colon-separated text; a single blank when there is no such field.
QString ColonField(const QString& text, int n);

// The operating system's computer name; throws Error("Computer name not detected").
QString GetLocalComputerName(Platform& platform);
QString GetTempFolder(Platform& platform);
QString BoolToYN(bool value);
[[nodiscard]] bool RunProgram(Platform& platform, const QString& verb, const QString& file,
                              const QString& parameters, ShowMode show, const QString& folder);
bool IsInternetAvailable(Platform& platform);
