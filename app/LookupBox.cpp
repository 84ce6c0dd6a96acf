#include "app/LookupBox.h"

#include "db/ClientDataSet.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFocusEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSortFilterProxyModel>

namespace {

// Each row's shown text and key, which typed words are looked for in.
constexpr int SearchRole = Qt::UserRole + 1;

// Thai vowels typed in one or two code points (sara am) compare alike.
QString searchable(const QString& text)
{
    return text.normalized(QString::NormalizationForm_KC);
}

} // namespace

LookupBox::LookupBox(QWidget* parent, bool typeToFilter) : QComboBox(parent)
{
    setMaxVisibleItems(20);
    m_offered = new QSortFilterProxyModel(this);
    m_offered->setSourceModel(model());
    m_offered->setFilterRole(SearchRole);
    if (!typeToFilter) {
        setEditable(false);
        return;
    }
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    auto* completer = new QCompleter(m_offered, this);
    // The offered rows are filtered here, by words; the completer shows them all.
    completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setMaxVisibleItems(20);
    setCompleter(completer);
    connect(lineEdit(), &QLineEdit::textEdited, this, &LookupBox::offerRowsFor);
    connect(lineEdit(), &QLineEdit::returnPressed, this, &LookupBox::settle);
    connect(completer, qOverload<const QModelIndex&>(&QCompleter::activated), this,
            [this](const QModelIndex& picked) {
                // The popup shows the completer's own copy of the offered rows.
                const auto* shown =
                    qobject_cast<QAbstractProxyModel*>(this->completer()->completionModel());
                const QModelIndex offeredRow = shown ? shown->mapToSource(picked) : QModelIndex();
                if (!offeredRow.isValid())
                    return;
                const int row = m_offered->mapToSource(offeredRow).row();
                setCurrentIndex(row);
                lineEdit()->setText(itemText(row));
            });
}

void LookupBox::setList(const ClientDataSet& list, const QString& keyField,
                        const QString& showField)
{
    clear();
    const int key = list.fieldIndex(keyField);
    const int show = list.fieldIndex(showField);
    if (key >= 0 && show >= 0)
        for (int row = 0; row < list.rowCount(); ++row) {
            const QString shown = list.value(row, show).toString();
            addItem(shown, list.value(row, key));
            setItemData(count() - 1,
                        searchable(shown + QLatin1Char('\n') + list.value(row, key).toString()),
                        SearchRole);
        }
    setCurrentIndex(-1);
}

QVariant LookupBox::keyValue() const
{
    return currentIndex() < 0 ? QVariant() : currentData();
}

void LookupBox::setKeyValue(const QVariant& key)
{
    const QString wanted = key.toString();
    for (int i = 0; i < count(); ++i)
        if (itemData(i).toString() == wanted) {
            setCurrentIndex(i);
            return;
        }
    setCurrentIndex(-1);
}

void LookupBox::offerRowsFor(const QString& text)
{
    // Every word somewhere in the row, in any order: "เต้านม 31" finds "คัดกรองมะเร็งเต้านม 1B0031".
    QString pattern = QStringLiteral("^");
    const QStringList words =
        searchable(text).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (const QString& word : words)
        pattern += QStringLiteral("(?=.*") + QRegularExpression::escape(word) + QLatin1Char(')');
    m_offered->setFilterRegularExpression(
        QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption |
                                        QRegularExpression::DotMatchesEverythingOption |
                                        QRegularExpression::UseUnicodePropertiesOption));
}

void LookupBox::settle()
{
    if (!isEditable())
        return;
    const QString text = lineEdit()->text();
    int row = currentIndex();
    if (row >= 0 && text == itemText(row))
        return;
    if (text.trimmed().isEmpty()) {
        row = -1;
    } else if (const int whole = findText(text, Qt::MatchFixedString); whole >= 0) {
        row = whole;
    } else {
        offerRowsFor(text);
        if (m_offered->rowCount() == 1)
            row = m_offered->mapToSource(m_offered->index(0, 0)).row();
    }
    setCurrentIndex(row);
    lineEdit()->setText(row >= 0 ? itemText(row) : QString());
}

void LookupBox::focusOutEvent(QFocusEvent* event)
{
    // A popup (the list or the offered rows) takes the focus only while it is open.
    if (event->reason() != Qt::PopupFocusReason)
        settle();
    QComboBox::focusOutEvent(event);
}

LookupDelegate::LookupDelegate(const ClientDataSet& list, QString keyField, QString showField,
                               QObject* parent)
    : QStyledItemDelegate(parent), m_list(list), m_keyField(std::move(keyField)),
      m_showField(std::move(showField))
{
}

QWidget* LookupDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                      const QModelIndex&) const
{
    // A grid cell keeps the plain list: a key typed into the grid starts nothing half-typed.
    auto* box = new LookupBox(parent, false);
    box->setList(m_list, m_keyField, m_showField);
    return box;
}

void LookupDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    static_cast<LookupBox*>(editor)->setKeyValue(index.data(Qt::EditRole));
}

void LookupDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                  const QModelIndex& index) const
{
    const QVariant key = static_cast<LookupBox*>(editor)->keyValue();
    if (key.isValid())
        model->setData(index, key, Qt::EditRole);
}
