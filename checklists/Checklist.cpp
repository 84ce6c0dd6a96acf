/*
 * Holds one ClientDataSet per tab of a checklist definition together with that tab's query, and
 * moves ticked codes into a service list. load runs every tab query in one batch and fills the
 * tables in tab order. save gathers the ticked rows, tests each one for a record of the same
 * visit, day and type in a second batch, passes only the new types to ServiceList::addServices,
 * and then unticks those rows. A tick is stored as the text "1" and an untick as "False";
 * tickState reads any other non-empty text as a partial tick.
 */
#include "checklists/Checklist.h"

#include "base/Messages.h"
#include "db/QueryLayer.h"
#include "db/SqlValue.h"
#include "his/ServiceList.h"

const QString Checklist::Ticked = QStringLiteral("1");
const QString Checklist::Unticked = QStringLiteral("False");
const QString Checklist::AlreadyRecordedMessage = QStringLiteral("มีข้อมูลอยู่แล้วไม่เพิ่มข้อมูล !");

namespace {

const QString CodeField = QStringLiteral("pp_special_code");
const QString TypeIdField = QStringLiteral("pp_special_type_id");

// Unset and SQL NULL both become an empty string, which never equals Ticked.
QString asText(const QVariant& value)
{
    if (isUnset(value) || isSqlNull(value))
        return QString();
    return value.toString();
}

// Each change is its own move, edit and post cycle on the given row.
void setCode(ClientDataSet& table, int row, const QString& value)
{
    table.setRecNo(row);
    table.edit();
    table.setValue(CodeField, value);
    table.post();
}

} // namespace

Checklist::Checklist(const ChecklistDefinition& definition)
{
    for (int tab = 0; tab < definition.tabs.size(); ++tab) {
        auto table = std::make_unique<ClientDataSet>();
        // Table names count from 1, so tab 0 is named pp_special_type1_cds.
        table->setObjectName(QStringLiteral("pp_special_type%1_cds").arg(tab + 1));
        m_tables.push_back(std::move(table));
        m_queries << definition.tabs[tab].query;
    }
    pp_special_insert_cds.setObjectName(QStringLiteral("pp_special_insert_cds"));
}

void Checklist::load(TDSDM& dm)
{
    // The tabs' queries do not depend on each other: one round trip for all of them.
    const QVector<DataPacket> packets = QueryBatch(dm, m_queries);
    // packets line up with m_queries, and so with the tabs, by index.
    for (int tab = 0; tab < tabCount(); ++tab)
        table(tab).load(packets[tab]);
}

void Checklist::save(TDSDM& dm, ServiceList& services, const Visit& visit,
                     const ServiceEntry& entry, Messages& messages)
{
    // The same-day tests of every ticked code do not depend on each other: they go together, and
    // the codes not yet on record take their service numbers together.
    struct TickedRow
    {
        int tab;
        int row;
        QString type;
    };
    QVector<TickedRow> ticked;
    // The empty first query loads the pp_special column layout, which shifts every test by one:
    // found[i + 1] answers ticked[i].
    QStringList tests{QStringLiteral("select * from pp_special limit 0")};
    for (int tab = 0; tab < tabCount(); ++tab) {
        ClientDataSet& codes = table(tab);
        const int code = codes.fieldIndex(CodeField);
        const int typeId = codes.fieldIndex(TypeIdField);
        for (int row = 0; row < codes.rowCount(); ++row) {
            if (asText(codes.value(row, code)) != Ticked)
                continue;
            const QString type = asText(codes.value(row, typeId));
            ticked << TickedRow{tab, row, type};
            tests << duplicateTestSql(visit.vn, visit.hn, QDate::currentDate(), type);
        }
    }
    const QVector<DataPacket> found = QueryBatch(dm, tests);
    pp_special_insert_cds.load(found[0]);
    QVector<TickedRow> adding;
    QVector<QVariant> types;
    for (int i = 0; i < ticked.size(); ++i) {
        // Each test reuses the same dataset. A code that already has a record that day only raises
        // the info message, and its row stays ticked.
        pp_special_insert_cds.load(found[i + 1]);
        if (pp_special_insert_cds.rowCount() > 0) {
            messages.info(AlreadyRecordedMessage);
            continue;
        }
        adding << ticked[i];
        // types stays parallel to adding, so the type sent for each service matches the row
        // unticked afterwards.
        types << ticked[i].type;
    }
    services.addServices(dm, visit, types, entry);
    // A tick is cleared once its row is in the service list, so saving again after a failure
    // adds only what is still ticked.
    for (const TickedRow& t : adding)
        setCode(table(t.tab), t.row, Unticked);
}

int Checklist::tickedCount() const
{
    int ticked = 0;
    for (const auto& codes : m_tables) {
        const int code = codes->fieldIndex(CodeField);
        // Tables without the code field are skipped rather than counted.
        if (code < 0)
            continue;
        for (int row = 0; row < codes->rowCount(); ++row)
            if (asText(codes->value(row, code)) == Ticked)
                ++ticked;
    }
    return ticked;
}

void Checklist::setAllCodes(int tab, const QString& value)
{
    ClientDataSet& codes = table(tab);
    for (int row = 0; row < codes.rowCount(); ++row)
        setCode(codes, row, value);
}

Qt::CheckState Checklist::tickState(const QVariant& code)
{
    if (isUnset(code) || isSqlNull(code))
        return Qt::Unchecked;
    const QString text = code.toString();
    if (text == Ticked)
        return Qt::Checked;
    if (text == Unticked)
        return Qt::Unchecked;
    // Text that is neither Ticked nor Unticked gives PartiallyChecked.
    return Qt::PartiallyChecked;
}

QString Checklist::duplicateTestSql(const QString& vn, const QString& hn, const QDate& day,
                                    const QString& typeId)
{
    // The day covers 00:00:00 through 23:59:59 of that date. The date text is inserted directly,
    // while vn, hn and the type go through sqlValue.
    const QString d = day.toString(QStringLiteral("yyyy-MM-dd"));
    return QStringLiteral("select * from pp_special where vn=") + sqlValue(vn) +
           QStringLiteral(" ") + QStringLiteral(" and hn=") + sqlValue(hn) + QStringLiteral("  ") +
           QStringLiteral(" and entry_datetime between \"") + d +
           QStringLiteral(" 00:00:00\" and ") + QStringLiteral(" \"") + d +
           QStringLiteral(" 23:59:59\" ") + QStringLiteral(" and pp_special_type_id =") +
           sqlValue(typeId) + QStringLiteral(" ");
}
