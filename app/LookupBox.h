#pragma once
// A combo box over a list dataset: it shows one column of the chosen row, its value is another.
// Typing in it offers the rows whose shown text or key holds every typed word, as a search box
// does; what stays chosen is always a row of the list, or nothing.
#include <QComboBox>
#include <QVariant>

class ClientDataSet;
class QSortFilterProxyModel;

class LookupBox : public QComboBox
{
    Q_OBJECT
public:
    // typeToFilter false: a plain drop-down list that takes no typing.
    explicit LookupBox(QWidget* parent = nullptr, bool typeToFilter = true);
    // Fills the box from the dataset's rows; nothing is chosen afterwards. Typed words are looked
    // for in the shown text, the key and the searched field (when given).
    void setList(const ClientDataSet& list, const QString& keyField, const QString& showField,
                 const QString& searchedField = QString());
    // The key of the chosen row; invalid when nothing is chosen.
    QVariant keyValue() const;
    // Chooses the row whose key equals the value as text; nothing when there is none.
    void setKeyValue(const QVariant& key);

    // The rows offered for the text typed so far: every row when nothing is typed.
    QSortFilterProxyModel* offered() const { return m_offered; }
    // Ends typing: an emptied box chooses nothing; a text that names one row chooses it: a
    // row's whole key first, then the only row whose whole shown text it is (letter case counts
    // only between names that differ in nothing else), then the only row offered. A text that
    // fits several rows or none chooses nothing and stays as typed (with the focus, the offered
    // rows stay open). Runs by itself on Enter and when the box loses the focus.
    void settle();

protected:
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void offerRowsFor(const QString& text);
    // The row the text names, -1 for none or several.
    int rowNamedBy(const QString& text);

    QSortFilterProxyModel* m_offered = nullptr;
    bool m_typed = false;     // text typed since a row was last chosen
    bool m_rowMarked = false; // the user moved to a row of the offered list
};

// Edits a grid column by choosing from a list dataset.
#include <QStyledItemDelegate>

class LookupDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    LookupDelegate(const ClientDataSet& list, QString keyField, QString showField, QObject* parent);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;

private:
    const ClientDataSet& m_list;
    QString m_keyField;
    QString m_showField;
};
