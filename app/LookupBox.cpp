#include "app/LookupBox.h"

#include "db/ClientDataSet.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFocusEvent>
#include <QKeyEvent>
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
    // The combo box's own ending of an edit chooses the first row whose name the text is, in any
    // letter case; settle() decides here.
    disconnect(lineEdit(), SIGNAL(editingFinished()), this, nullptr);
    disconnect(lineEdit(), SIGNAL(returnPressed()), this, nullptr);
    auto* completer = new QCompleter(m_offered, this);
    // The offered rows are filtered here, by words; the completer shows them all.
    completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setMaxVisibleItems(20);
    setCompleter(completer);
    // Sees the offered list's keys before the completer does.
    completer->popup()->installEventFilter(this);
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        m_typed = true;
        m_rowMarked = false;
        offerRowsFor(text);
    });
    connect(this, qOverload<int>(&QComboBox::activated), this, [this] { m_typed = false; });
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
                m_typed = false;
                setCurrentIndex(row);
                lineEdit()->setText(itemText(row));
            });
}

void LookupBox::setList(const ClientDataSet& list, const QString& keyField,
                        const QString& showField, const QString& searchedField)
{
    clear();
    const int key = list.fieldIndex(keyField);
    const int show = list.fieldIndex(showField);
    const int searched = searchedField.isEmpty() ? -1 : list.fieldIndex(searchedField);
    if (key >= 0 && show >= 0)
        for (int row = 0; row < list.rowCount(); ++row) {
            const QString shown = list.value(row, show).toString();
            QString words = shown + QLatin1Char('\n') + list.value(row, key).toString();
            if (searched >= 0)
                words += QLatin1Char('\n') + list.value(row, searched).toString();
            addItem(shown, list.value(row, key));
            setItemData(count() - 1, searchable(words), SearchRole);
        }
    setCurrentIndex(-1);
}

QVariant LookupBox::keyValue() const
{
    return currentIndex() < 0 ? QVariant() : currentData();
}

void LookupBox::setKeyValue(const QVariant& key)
{
    m_typed = false;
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
    if (!m_typed && (currentIndex() < 0 ? text.isEmpty() : text == itemText(currentIndex())))
        return; // what shows is what was chosen
    m_typed = false;
    const int row = text.trimmed().isEmpty() ? -1 : rowNamedBy(text);
    setCurrentIndex(row);
    if (row >= 0) {
        lineEdit()->setText(itemText(row));
        return;
    }
    // Nothing chosen, and nothing the nurse typed is overwritten: the required-box test stops
    // whatever needed this box.
    lineEdit()->setText(text);
    // The rows it fits stay offered, once the key or click that settled has been handled.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (hasFocus() && !keyValue().isValid() && !lineEdit()->text().trimmed().isEmpty() &&
                m_offered->rowCount() > 1)
                completer()->complete();
        },
        Qt::QueuedConnection);
}

int LookupBox::rowNamedBy(const QString& text)
{
    for (int i = 0; i < count(); ++i)
        if (itemData(i).toString() == text)
            return i;
    const auto onlyRowNamed = [this, &text](Qt::CaseSensitivity cs) {
        int found = -1;
        int names = 0;
        for (int i = 0; i < count(); ++i)
            if (itemText(i).compare(text, cs) == 0) {
                found = i;
                ++names;
            }
        return std::pair{found, names};
    };
    const auto [exact, exactNames] = onlyRowNamed(Qt::CaseSensitive);
    if (exactNames == 1)
        return exact;
    if (exactNames > 1)
        return -1; // two staff of one name: which one is the nurse's to pick
    const auto [alike, alikeNames] = onlyRowNamed(Qt::CaseInsensitive);
    if (alikeNames == 1)
        return alike;
    if (alikeNames > 1)
        return -1;
    offerRowsFor(text);
    return m_offered->rowCount() == 1 ? m_offered->mapToSource(m_offered->index(0, 0)).row() : -1;
}

bool LookupBox::eventFilter(QObject* watched, QEvent* event)
{
    if (completer() && watched == completer()->popup() && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            m_rowMarked = true;
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            // The list marks the first row that starts with the typed text by itself: that is
            // no pick (of two staff of one name it would be the first), the text decides.
            if (!m_rowMarked)
                completer()->popup()->setCurrentIndex(QModelIndex());
            break;
        default:
            break;
        }
    }
    return QComboBox::eventFilter(watched, event);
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
