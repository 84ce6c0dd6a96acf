/*
 * Shows the patient's service list in a table view and wires it to a navigator of tool buttons and
 * to keys caught by an event filter. attach supplies the list, the lookup lists, the messages and
 * the window's action runners; it builds the model, the lookup delegate for the service column and
 * the filter. It also keeps the grid's current row and the list's current row in step. Every
 * navigator click and every key or row change goes through the window's press or handle, so the
 * window decides when grid work may run. Column widths and the footer's count and position are
 * recomputed whenever the viewport resizes or rows change.
 */
#include "app/ServiceGrid.h"

#include "app/LookupBox.h"
#include "base/Messages.h"
#include "db/ClientDataSet.h"
#include "db/DataSetModel.h"

#include "ui_ServiceGrid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <algorithm>
#include <utility>

namespace {

// Keeps a table's columns at fixed proportions of its width; moves Enter like Tab, row by row in
// the one column that takes the focus; Tab on the last row leaves the grid; Delete deletes.
class GridKeys : public QObject
{
public:
    // Parented to the view, so the filter is destroyed with it.
    GridKeys(QTableView* view, std::function<void()> relayout, std::function<void()> deleteRow)
        : QObject(view), m_view(view), m_relayout(std::move(relayout)),
          m_deleteRow(std::move(deleteRow))
    {
        view->installEventFilter(this);
        // Resize events arrive on the viewport, whose width is what the columns share; key presses
        // arrive on the view itself.
        view->viewport()->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_view->viewport() && event->type() == QEvent::Resize)
            m_relayout();
        if (watched != m_view || event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const auto chords = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
        // Only a bare Delete deletes; with Shift, Ctrl or Alt held the key goes on to the view.
        if (key->key() == Qt::Key_Delete && !(key->modifiers() & chords)) {
            m_deleteRow();
            return true;
        }
        const bool tab = key->key() == Qt::Key_Tab;
        if (!tab && key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        const QModelIndex at = m_view->currentIndex();
        const int rows = m_view->model()->rowCount();
        // Left to the view, Tab moves the focus on to the next control.
        if (tab && (rows == 0 || at.row() == rows - 1))
            return false;
        if (rows > 0) {
            // Enter on the last row wraps to the first, so with 3 rows row 2 goes to row 0; Tab
            // never gets here on the last row. Column 2 is the service column, the one with the
            // lookup delegate.
            const int next = at.isValid() ? (at.row() + 1) % rows : 0;
            m_view->setCurrentIndex(m_view->model()->index(next, 2));
        }
        // Swallowed even on an empty list, so Enter does nothing there rather than reaching the
        // view.
        return true;
    }

private:
    QTableView* m_view;
    std::function<void()> m_relayout;
    std::function<void()> m_deleteRow;
};

} // namespace

ServiceGrid::ServiceGrid(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::ServiceGrid>())
{
    m_ui->setupUi(this);
    m_view = m_ui->cxGrid1;
    m_footer = m_ui->cxGrid1Footer;

    // The navigator: move, append, delete, post, cancel. On an empty list there is nowhere to
    // move. A new row is Add item's row: with its id, visit, HN, staff, place and date; a bare
    // row would reach the table without its key.
    const std::pair<QToolButton*, std::function<void()>> navigator[] = {
        {m_ui->navFirst,
         [this] {
             if (m_list->rowCount() > 0)
                 m_list->setRecNo(0);
         }},
        {m_ui->navPrior,
         [this] {
             if (m_list->rowCount() > 0)
                 m_list->setRecNo(std::max(0, m_list->recNo() - 1));
         }},
        {m_ui->navNext,
         [this] {
             if (m_list->rowCount() > 0)
                 m_list->setRecNo(std::min(m_list->rowCount() - 1, m_list->recNo() + 1));
         }},
        {m_ui->navLast,
         [this] {
             if (m_list->rowCount() > 0)
                 m_list->setRecNo(m_list->rowCount() - 1);
         }},
        {m_ui->navAppend,
         [this] {
             // The row count is compared after addRow because the window's Add item may add
             // nothing; the focus moves to the new row's service cell only when a row was really
             // added.
             const int rows = m_list->rowCount();
             m_actions.addRow();
             if (m_list->rowCount() > rows) {
                 m_view->setFocus();
                 m_view->setCurrentIndex(m_model->index(m_list->recNo(), 2));
             }
         }},
        {m_ui->navDelete, [this] { deleteRow(); }},
        {m_ui->navPost, [this] { m_list->post(); }},
        {m_ui->navCancel, [this] { m_list->cancel(); }}};
    // Each action is copied into its connection; press ignores it while another action runs.
    for (const auto& [button, action] : navigator)
        connect(button, &QToolButton::clicked, this,
                [this, action = action] { m_actions.press(action); });
}

ServiceGrid::~ServiceGrid() = default;

void ServiceGrid::attach(ClientDataSet& list, const Lookups& lookups, Messages& messages,
                         Actions actions)
{
    m_list = &list;
    m_messages = &messages;
    m_actions = std::move(actions);
    // The model is a child of this grid. Its columns follow this order, so index 2 is the service
    // type, which later code addresses by number.
    m_model = new DataSetModel(
        &list,
        {
            {QStringLiteral("pp_special_id"), QStringLiteral("ลำดับ")},
            {QStringLiteral("dest_hospcode"), QStringLiteral("รหัสหน่วยงาน")},
            {QStringLiteral("pp_special_type_id"), QStringLiteral("งานที่ให้บริการ"),
             &lookups.serviceTypes, QStringLiteral("pp_special_type_id"),
             QStringLiteral("pp_special_type_name"), true},
            {QStringLiteral("pp_special_service_place_type_id"), QStringLiteral("สถานที่"),
             &lookups.places, QStringLiteral("pp_special_service_place_type_id"),
             QStringLiteral("pp_special_service_place_type_name")},
            {QStringLiteral("doctor"), QStringLiteral("เจ้าหน้าที่"), &lookups.staff,
             QStringLiteral("code"), QStringLiteral("name")},
        },
        this);
    m_view->setModel(m_model);
    m_view->setItemDelegateForColumn(
        2, new LookupDelegate(lookups.serviceTypes, QStringLiteral("pp_special_type_id"),
                              QStringLiteral("pp_special_type_name"), m_view));
    // Fixed sections: the user cannot drag the widths, which layOutColumns alone sets.
    m_view->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    new GridKeys(
        m_view, [this] { layOutColumns(); }, [this] { m_actions.handle([this] { deleteRow(); }); });

    // The grid's current row and the list's current row follow each other.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& now) {
                // The row comparison stops the two connections from echoing each other: a row set
                // from the list arrives here equal to recNo and is not set again.
                if (now.isValid() && now.row() != m_list->recNo())
                    m_actions.handle([this, row = now.row()] { m_list->setRecNo(row); });
            });
    connect(&list, &ClientDataSet::currentRowChanged, this, [this](int row) {
        // A row below 0 means the list has no current row; the grid's selection is then left as it
        // is.
        if (row >= 0 && m_view->currentIndex().row() != row)
            m_view->setCurrentIndex(m_model->index(row, 2));
    });
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_model, signal, this, [this] { updateFooter(); });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { updateFooter(); });
}

void ServiceGrid::deleteRow()
{
    // No current row, nothing to delete, and no question asked.
    if (m_list->recNo() < 0)
        return;
    // The default answer is No, so Enter alone does not delete.
    if (m_messages->askYesNo(QStringLiteral("ลบรายการนี้ ?"), Messages::Answer::No))
        m_list->deleteRow();
}

void ServiceGrid::layOutColumns()
{
    static const int widths[] = {31, 72, 384, 88, 129};
    const int total = 31 + 72 + 384 + 88 + 129;
    const int available = m_view->viewport()->width();
    int used = 0;
    for (int i = 0; i < 5; ++i) {
        // Each column takes its share of the viewport, rounded down, and the last column takes
        // what is left. With a 352-pixel viewport: 15, 36, 192, 44, then 352 − 287 = 65.
        const int w = i == 4 ? available - used : available * widths[i] / total;
        // No column is narrower than 10 pixels.
        m_view->setColumnWidth(i, std::max(w, 10));
        used += w;
    }
    updateFooter();
}

void ServiceGrid::updateFooter()
{
    m_footer->setText(QString::number(m_list->rowCount()));
    // The footer sits under the service column: its viewport position plus the row header's width,
    // 2 pixels in, at least 40 wide and 18 high.
    const int x = m_view->columnViewportPosition(2) + m_view->verticalHeader()->width() + 2;
    m_footer->setGeometry(std::max(x, 0), 2, std::max(m_view->columnWidth(2), 40), 18);
}
