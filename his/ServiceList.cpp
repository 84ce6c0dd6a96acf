#include "his/ServiceList.h"

#include "base/Error.h"
#include "db/QueryLayer.h"
#include "db/SqlValue.h"
#include "db/TDSDM.h"
#include "his/HostUtils.h"

void ServiceList::load(TDSDM& dm, const Visit& visit)
{
    pp_special_cds.load(QueryData(dm, QStringLiteral("select * from pp_special  where  hn=") +
                                          sqlValue(visit.hn) + QLatin1Char(' ')));
    m_visit = visit;
}

void ServiceList::addService(TDSDM& dm, const QVariant& typeId, const ServiceEntry& entry)
{
    addService(dm, m_visit, typeId, entry);
}

void ServiceList::addService(TDSDM& dm, const Visit& visit, const QVariant& typeId,
                             const ServiceEntry& entry)
{
    ClientDataSet& ds = pp_special_cds;
    // Not loaded when start-up found no HIS user here or stopped before the patient.
    if (!ds.isActive())
        throw Error(QStringLiteral("ยังไม่ได้โหลดรายการบริการของผู้ป่วย (เช่น ไม่พบผู้ใช้ HOSxP "
                                   "ที่เข้าระบบในเครื่องนี้) กรุณาปิดโปรแกรมแล้วเปิดใหม่ "
                                   "หรือแจ้งผู้ดูแลระบบ\nDataset is not open"));
    ds.insert();
    try {
        ds.setValue(QStringLiteral("pp_special_id"),
                    NextSerialNumber(dm, QStringLiteral("pp_special_id")));
        ds.setValue(QStringLiteral("vn"), visit.vn);
        ds.setValue(QStringLiteral("hn"), visit.hn);
        ds.setValue(QStringLiteral("dest_hospcode"), dm.session.HospitalCode);
        ds.setValue(QStringLiteral("doctor"), entry.doctor);
        ds.setValue(QStringLiteral("pp_special_service_place_type_id"), entry.place);
        ds.setValue(QStringLiteral("pp_special_type_id"), typeId);
        ds.setValue(QStringLiteral("entry_datetime"), entry.when);
        ds.post();
    } catch (...) {
        // No half-filled row stays behind in the list.
        if (ds.state() == DataSetState::Insert)
            ds.cancel();
        throw;
    }
}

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
        result = ApplyDelta(dm, ds.changeLog(), sql);
    } catch (const ApplyDeltaError& e) {
        // The connection went while writing: what was written leaves the log, the rest waits.
        result = e.result;
        result.failed = ds.changeCount() - result.written.size();
        if (result.firstError.isEmpty())
            result.firstError = e.text();
    }
    ds.acceptChanges(result.written);
    saved.written = result.written.size();
    saved.failed = result.failed;
    saved.firstError = result.firstError;
    return saved;
}
