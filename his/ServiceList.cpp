#include "his/ServiceList.h"

#include "base/Error.h"
#include "db/DbConnection.h"
#include "db/QueryLayer.h"
#include "db/SqlValue.h"
#include "db/TDSDM.h"
#include "his/HostUtils.h"

QString ServiceList::rowsSql(const QString& hn)
{
    return QStringLiteral("select * from pp_special  where  hn=") + sqlValue(hn) +
           QLatin1Char(' ');
}

void ServiceList::load(TDSDM& dm, const Visit& visit)
{
    pp_special_cds.load(QueryData(dm, rowsSql(visit.hn)));
    m_visit = visit;
}

namespace {

// Server error numbers.
constexpr unsigned int DuplicateEntry = 1062;

// What a failure to take the service number means, said after the server's own words.
QString serviceNumberFailed(const Error& e)
{
    QString text =
        e.text() + QStringLiteral("\rขอเลขลำดับบริการใหม่ (serial \"pp_special_id\") ไม่สำเร็จ");
    if (e.text().contains(QLatin1String("denied"), Qt::CaseInsensitive))
        text += QStringLiteral(": ผู้ใช้ฐานข้อมูลต้องมีสิทธิ์แก้ไขและ LOCK TABLES ตาราง serial "
                               "กรุณาแจ้งผู้ดูแลระบบ (IT)");
    return text;
}

// New rows' pp_special_ids from the serial of the same name. A failure says that it was the
// service number that could not be had, whatever the server's own words.
QVector<qint64> newIds(TDSDM& dm, int count)
{
    try {
        return NextSerialNumbers(dm, QStringLiteral("pp_special_id"), count);
    } catch (const ConnectionError&) {
        throw; // said as a lost connection, whatever the step
    } catch (const Error& e) {
        throw Error(serviceNumberFailed(e), e.code());
    }
}

} // namespace

void ServiceList::addService(TDSDM& dm, const QVariant& typeId, const ServiceEntry& entry)
{
    addService(dm, m_visit, typeId, entry);
}

void ServiceList::addService(TDSDM& dm, const Visit& visit, const QVariant& typeId,
                             const ServiceEntry& entry)
{
    addServices(dm, visit, {typeId}, entry);
}

void ServiceList::addServices(TDSDM& dm, const Visit& visit, const QVector<QVariant>& typeIds,
                              const ServiceEntry& entry)
{
    ClientDataSet& ds = pp_special_cds;
    // Not loaded when start-up found no HIS user here or stopped before the patient.
    if (!ds.isActive())
        throw Error(QStringLiteral("ยังไม่ได้โหลดรายการบริการของผู้ป่วย (เช่น ไม่พบผู้ใช้ HOSxP "
                                   "ที่เข้าระบบในเครื่องนี้) กรุณาปิดโปรแกรมแล้วเปิดใหม่ "
                                   "หรือแจ้งผู้ดูแลระบบ\nDataset is not open"));
    if (typeIds.isEmpty())
        return;
    const QVector<qint64> ids = newIds(dm, typeIds.size());
    for (int i = 0; i < typeIds.size(); ++i) {
        ds.insert();
        try {
            ds.setValue(QStringLiteral("pp_special_id"), ids[i]);
            ds.setValue(QStringLiteral("vn"), visit.vn);
            ds.setValue(QStringLiteral("hn"), visit.hn);
            ds.setValue(QStringLiteral("dest_hospcode"), dm.session.HospitalCode);
            ds.setValue(QStringLiteral("doctor"), entry.doctor);
            ds.setValue(QStringLiteral("pp_special_service_place_type_id"), entry.place);
            ds.setValue(QStringLiteral("pp_special_type_id"), typeIds[i]);
            ds.setValue(QStringLiteral("entry_datetime"), entry.when);
            ds.post();
        } catch (...) {
            ds.cancel(); // no half-filled row stays behind in the list
            throw;
        }
    }
}

namespace {

// "pp_special_id 3: ค่า "..." ของคอลัมน์ hn: <why>"; for a row written otherwise than given,
// each column with the value given and the value the table holds.
QString describe(const FailedChange& f)
{
    QString line = f.row.isEmpty() ? QString() : f.row + QStringLiteral(": ");
    if (!f.stored.isEmpty()) {
        for (const StoredValue& v : f.stored)
            line += QStringLiteral("คอลัมน์ %1 ให้ไว้ \"%2\" ในตารางเป็น \"%3\", ")
                        .arg(v.column, v.given.toString(),
                             isSqlNull(v.stored) || isUnset(v.stored) ? QStringLiteral("NULL")
                                                                      : v.stored.toString());
        return line + f.reason;
    }
    if (!f.column.isEmpty())
        line += QStringLiteral("ค่า \"%1\" ของคอลัมน์ %2: ").arg(f.value.toString(), f.column);
    return line + f.reason;
}

} // namespace

SaveResult ServiceList::saveAll(TDSDM& dm)
{
    ClientDataSet& ds = pp_special_cds;
    ds.post();
    SaveResult saved;
    if (ds.changeCount() == 0)
        return saved;
    dm.ensureConnected();
    const QString sql = QStringLiteral("select * from pp_special   where vn=") +
                        sqlValue(m_visit.vn) + QStringLiteral(" and hn=") + sqlValue(m_visit.hn);
    ApplyResult result;
    try {
        result = ApplyDelta(dm, ds.changeLog(), sql, m_unconfirmed);
    } catch (const ApplyDeltaError& e) {
        // The connection went, or a read it needed was refused: what was written leaves the
        // log, the rest waits.
        result = e.result;
        result.failed = ds.changeCount() - result.written.size();
        if (result.firstError.isEmpty())
            result.firstError = e.text();
        if (dm.DSDBConnection.isDown())
            saved.cause = SaveResult::Cause::ConnectionLost;
        saved.causeError = e.text();
    }
    ds.acceptChanges(result.written);
    // Rows whose fate is not known stay so until a Save all finds them in the table or writes
    // them; the next one reads which are there, by the values sent, before sending any.
    m_unconfirmed = result.unconfirmed;
    saved.written = result.written.size();
    saved.failed = result.failed;
    saved.firstError = result.firstError;
    saved.unconfirmed = result.unconfirmed.size();
    for (const FailedChange& f : result.altered)
        saved.alteredRows << describe(f);
    if (saved.cause == SaveResult::Cause::ConnectionLost)
        return saved;
    for (const FailedChange& f : result.failures) {
        if (f.gone)
            saved.goneRows << f.id;
        if (f.changed)
            saved.changedRows << describe(f);
    }
    if (!saved.changedRows.isEmpty() && saved.changedRows.size() == saved.failed) {
        saved.cause = SaveResult::Cause::RowsChanged;
        return saved;
    }
    if (!saved.goneRows.isEmpty() && saved.goneRows.size() == saved.failed) {
        saved.cause = SaveResult::Cause::RowsGone;
        saved.causeError = result.failures.constFirst().reason;
        return saved;
    }
    for (const FailedChange& f : result.failures) {
        // A new row whose id is in the table already: the serial counter is behind the table
        // (its row was missing or NULL), and every retry takes the same ids again.
        if (f.kind == ChangeKind::Inserted && f.code == DuplicateEntry &&
            f.reason.contains(QLatin1String("PRIMARY"))) {
            saved.cause = SaveResult::Cause::IdsTaken;
            saved.causeError = f.reason;
            break;
        }
        if (isUnstorableTextError(f.code) && f.column.isEmpty() &&
            saved.cause == SaveResult::Cause::Other) {
            saved.cause = SaveResult::Cause::ValueNotStorable;
            saved.causeError = f.reason;
        }
        if (f.permanent && !f.changed)
            saved.refusedRows << describe(f);
    }
    if (saved.cause == SaveResult::Cause::Other && !saved.refusedRows.isEmpty())
        saved.cause = SaveResult::Cause::ValueRefused;
    return saved;
}

void ServiceList::reload(TDSDM& dm)
{
    pp_special_cds.reload(QueryData(dm, rowsSql(m_visit.hn)));
}

int ServiceList::unsavedCount()
{
    ClientDataSet& ds = pp_special_cds;
    if (!ds.isActive())
        return 0;
    ds.post();
    return ds.changeCount();
}

void ServiceList::takeOut(const QVector<quint64>& rows)
{
    ClientDataSet& ds = pp_special_cds;
    for (const quint64 id : rows) {
        const int row = ds.rowOfId(id);
        if (row < 0)
            continue;
        ds.setRecNo(row);
        ds.deleteRow();
    }
    // Logged as deleted with their original values; nothing is left to delete in the table.
    ds.acceptChanges(rows);
}

QString SaveResult::report() const
{
    // Written, but not as given: never a silent success.
    const QString altered =
        alteredRows.isEmpty()
            ? QString()
            : QStringLiteral("บันทึกแล้ว %1 รายการ แต่ในตารางไม่ตรงกับที่ให้ไว้ "
                             "กรุณาแจ้งผู้ดูแลระบบ (IT) ให้ตรวจแถวต่อไปนี้\r")
                      .arg(alteredRows.size()) +
                  alteredRows.join(QLatin1Char('\r'));
    if (failed == 0)
        return altered;
    const QString count = QStringLiteral("บันทึกไม่สำเร็จ %1 รายการ").arg(failed);
    QString text;
    switch (cause) {
    case Cause::IdsTaken:
        text = count +
               QStringLiteral(": เลขลำดับบริการ (pp_special_id) ซ้ำกับที่มีอยู่แล้วในตาราง pp_special "
                              "เพราะตัวนับ serial \"pp_special_id\" ตามหลังข้อมูลในตาราง "
                              "กด \"บันทึก ทั้งหมด\" อีกก็ไม่สำเร็จ "
                              "กรุณาแจ้งผู้ดูแลระบบ (IT) ให้แก้ตัวนับนี้ก่อน\r") +
               causeError;
        break;
    case Cause::ValueNotStorable:
        text = count +
               QStringLiteral(": มีค่าที่ฐานข้อมูล HIS เก็บไม่ได้ กด \"บันทึก ทั้งหมด\" อีกก็ไม่สำเร็จ "
                              "(ลบรายการนั้นออก หรือแจ้งผู้ดูแลระบบ)\r") +
               causeError;
        break;
    case Cause::ValueRefused:
        text = count +
               QStringLiteral(": ฐานข้อมูล HIS ไม่รับค่าในรายการต่อไปนี้ กด \"บันทึก ทั้งหมด\" อีกก็ไม่สำเร็จ "
                              "ต้องแก้ไขหรือลบรายการนั้นออกก่อน (หรือแจ้งผู้ดูแลระบบ)\r") +
               refusedRows.join(QLatin1Char('\r'));
        break;
    case Cause::ConnectionLost: {
        // The reply to the row in flight was lost: the server may have stored it.
        const int notSent = failed - unconfirmed;
        text = QStringLiteral("การเชื่อมต่อกับฐานข้อมูล HIS ขาดหายระหว่างบันทึก: บันทึกแล้ว %1 รายการ")
                   .arg(written);
        if (unconfirmed > 0)
            text += QStringLiteral(", ยืนยันไม่ได้ %1 รายการ (ฐานข้อมูลอาจบันทึกไว้แล้ว)").arg(unconfirmed);
        if (notSent > 0)
            text += QStringLiteral(", ยังไม่ได้บันทึก %1 รายการ").arg(notSent);
        text += QStringLiteral(" รายการที่ยังไม่ยืนยันยังอยู่ในรายการ เมื่อเชื่อมต่อได้แล้วให้กด "
                               "\"บันทึก ทั้งหมด\" อีกครั้ง โปรแกรมจะตรวจก่อนว่ารายการใดบันทึกไว้แล้ว "
                               "จึงไม่บันทึกซ้ำ\r") +
                causeError;
        break;
    }
    case Cause::RowsGone:
        // A question: the rows are taken out of the list on Yes.
        return count +
               QStringLiteral(": รายการที่แก้ไขไว้ไม่มีในฐานข้อมูลแล้ว (ถูกลบจากเครื่องอื่น) "
                              "กด \"บันทึก ทั้งหมด\" อีกก็ไม่สำเร็จ "
                              "เอารายการนี้ออกจากรายการหรือไม่ ?\r") +
               causeError;
    case Cause::RowsChanged:
        text = count +
               QStringLiteral(": แถวต่อไปนี้ถูกแก้ไขจากเครื่องอื่นหลังจากที่เปิดไว้ "
                              "จึงไม่ได้บันทึกการแก้ไขหรือการลบ รายการแสดงตามข้อมูลในตารางแล้ว "
                              "ถ้ายังต้องการให้แก้ไขหรือลบใหม่\r") +
               changedRows.join(QLatin1Char('\r'));
        break;
    case Cause::Other:
        text = count + QStringLiteral(" (ยังอยู่ในรายการ กด \"บันทึก ทั้งหมด\" อีกครั้งได้)\r") +
               firstError;
        if (!changedRows.isEmpty())
            text += QLatin1Char('\r') + changedRows.join(QLatin1Char('\r'));
        break;
    }
    return altered.isEmpty() ? text : text + QLatin1Char('\r') + altered;
}
