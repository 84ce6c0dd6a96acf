/*
 * Shows one tab's table as a two-column grid with a row count beneath it. A ChecklistTickModel
 * wraps the table. TickDelegate draws each column-0 cell as a centred tick box and ticks it on a
 * left-button release inside the cell, while the view's event filter ticks the current row on
 * Space or Select. Both paths go through toggle, which writes through the model's setData. Column
 * widths follow the viewport width on every resize and model reset, and the footer count is redone
 * on reset, insert and remove.
 */
#include "checklists/ChecklistList.h"

#include "checklists/ChecklistTickModel.h"
#include "db/ClientDataSet.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Relative widths of "Check" and the name column.
constexpr int CheckWidth = 44;
// At a viewport of 429 pixels these give exactly 44 and 385; layOutColumns scales both to any
// other width.
constexpr int NameWidth = 385;

// Ticks a dimmed or empty box, empties a ticked one.
bool toggle(QAbstractItemModel* model, const QModelIndex& index)
{
    // Anything other than Qt::Checked reads as not ticked, so a dimmed box goes to Checked and
    // never to Unchecked.
    const bool ticked = index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
    return model->setData(index, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

// Draws the tick box in the middle of its cell and turns a click anywhere in the cell into one
// tick or untick (the space bar is the list's, for whichever column is current).
class TickDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        // The item is drawn without its own indicator or text, keeping its background and
        // selection, so the box drawn below is the only one in the cell.
        cell.features &= ~QStyleOptionViewItem::HasCheckIndicator;
        cell.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);

        QStyleOptionButton box;
        if (widget)
            box.initFrom(widget);
        const int w = style->pixelMetric(QStyle::PM_IndicatorWidth, &box, widget);
        const int h = style->pixelMetric(QStyle::PM_IndicatorHeight, &box, widget);
        // Centres the indicator. In a cell at (0,0) that is 44 by 40, with a 13 by 13 box, the
        // centre is (21,19), so the box's top-left corner is (15,13).
        box.rect = QRect(option.rect.center() - QPoint(w / 2, h / 2), QSize(w, h));
        box.state = QStyle::State_Enabled;
        // A dimmed row, whose check state is neither Checked nor Unchecked, is drawn with the
        // no-change state.
        switch (index.data(Qt::CheckStateRole).value<Qt::CheckState>()) {
        case Qt::Checked:
            box.state |= QStyle::State_On;
            break;
        case Qt::Unchecked:
            box.state |= QStyle::State_Off;
            break;
        default:
            box.state |= QStyle::State_NoChange;
        }
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, widget);
    }

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        // Cells the model does not mark as user-checkable take no clicks here.
        if (!(index.flags() & Qt::ItemIsUserCheckable))
            return false;
        switch (event->type()) {
        // A press or double click inside the cell is consumed without any change, so that only the
        // release toggles the box.
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            return mouse->button() == Qt::LeftButton &&
                   option.rect.contains(mouse->position().toPoint());
        }
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton ||
                !option.rect.contains(mouse->position().toPoint()))
                return false;
            toggle(model, index);
            return true;
        }
        default:
            return false;
        }
    }
};

} // namespace

ChecklistList::ChecklistList(ClientDataSet& table, int number, int rowHeight, QWidget* parent)
    : QWidget(parent), m_table(table)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The model reads and writes the given table directly; the list does not own the table, and
    // the table must outlive the list.
    m_model = new ChecklistTickModel(&table, this);
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("cxGrid%1").arg(number));
    m_view->setModel(m_model);
    m_view->setItemDelegateForColumn(0, new TickDelegate(m_view));
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    // No editor ever opens; ticks change only through toggle.
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setWordWrap(true);
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setDefaultSectionSize(rowHeight);
    m_view->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The filter on the view catches keys, and the one on the viewport catches resizes, which
    // decide the column widths.
    m_view->installEventFilter(this);
    m_view->viewport()->installEventFilter(this);
    column->addWidget(m_view, 1);

    auto* footer = new QFrame(this);
    footer->setObjectName(QStringLiteral("cxGrid%1Footer").arg(number));
    footer->setFrameShape(QFrame::StyledPanel);
    footer->setFixedHeight(22);
    m_count = new QLabel(QStringLiteral("0"), footer);
    m_count->setObjectName(QStringLiteral("cxGrid%1Count").arg(number));
    m_count->setAccessibleName(QStringLiteral("จำนวนรายการ"));
    m_count->setAlignment(Qt::AlignCenter);
    column->addWidget(footer);

    // A reset, as after a load, may change every row, so both the columns and the count are
    // redone.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        layOutColumns();
        updateFooter();
    });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &ChecklistList::updateFooter);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &ChecklistList::updateFooter);
    layOutColumns();
    updateFooter();
}

bool ChecklistList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view->viewport() && event->type() == QEvent::Resize)
        layOutColumns();
    // The space bar ticks the current row's box from either column: the row is one line.
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QModelIndex at = m_view->currentIndex();
        // Space is handled before the view sees it; returning true stops the view's own handling
        // of the key.
        if ((key->key() == Qt::Key_Space || key->key() == Qt::Key_Select) && at.isValid()) {
            toggle(m_model, m_model->index(at.row(), 0));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ChecklistList::layOutColumns()
{
    const int available = m_view->viewport()->width();
    // At 600 pixels this gives 600 * 44 / 429 = 61 for the box column and 539 for the names. At
    // 200 the product is 20, which is raised to the floor of 24, leaving 176.
    const int check = std::max(available * CheckWidth / (CheckWidth + NameWidth), 24);
    m_view->setColumnWidth(0, check);
    m_view->setColumnWidth(1, std::max(available - check, 40));
    // The count stands under "Check", whatever its width.
    m_count->setGeometry(m_view->frameWidth() + m_view->columnViewportPosition(0), 2,
                         std::max(m_view->columnWidth(0) - 4, 20), 18);
}

void ChecklistList::updateFooter()
{
    // The values of the key pp_special_type_id: one per row.
    int count = 0;
    // A table without that field makes key -1, so the loop never runs and the footer shows 0.
    const int key = m_table.fieldIndex(QStringLiteral("pp_special_type_id"));
    // Rows whose key is NULL are not counted, so the figure can be lower than rowCount.
    for (int row = 0; key >= 0 && row < m_table.rowCount(); ++row)
        if (!isSqlNull(m_table.value(row, key)))
            ++count;
    m_count->setText(QString::number(count));
}
