// The staff, place and service boxes as search boxes: typed words offer the rows that hold them,
// and what stays chosen is one row of the list that the text names, or nothing.
#include "app/LookupBox.h"
#include "db/ClientDataSet.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QtTest>

namespace {

// Services as the HIS names them; two rows share a name, as staff of the same name do.
DataPacket services()
{
    DataPacket p;
    Column id;
    id.name = QStringLiteral("pp_special_type_id");
    id.type = FieldType::Integer32;
    Column name;
    name.name = QStringLiteral("pp_special_type_name");
    p.columns = {id, name};
    const QList<QPair<int, QString>> rows = {
        {1, QStringLiteral("คัดกรองมะเร็งเต้านม 1B0030")},
        {2, QStringLiteral("คัดกรองมะเร็งเต้านม 1B0031")},
        {8, QStringLiteral("ผลการตรวจคัดกรองมะเร็งปากมดลูก 1B30")},
        {22, QStringLiteral("คัดกรองโรคซึมเศร้า 2Q 9Q 1B0280")},
        {901, QStringLiteral("ให้คำปรึกษาเลิกบุหรี่")},
        {902, QStringLiteral("ให้คำปรึกษาเลิกบุหรี่")},
    };
    for (const auto& [id, name] : rows)
        p.rows.append({id, name});
    return p;
}

// Keys that start one another, names that two rows share or that differ only in letter case,
// and a code that is not part of its name.
DataPacket namesAndCodes()
{
    DataPacket p;
    Column id;
    id.name = QStringLiteral("pp_special_type_id");
    id.type = FieldType::Integer32;
    Column name;
    name.name = QStringLiteral("pp_special_type_name");
    Column code;
    code.name = QStringLiteral("pp_special_code");
    p.columns = {id, name, code};
    const QList<std::tuple<int, QString, QString>> rows = {
        {1, QStringLiteral("ตรวจคัดกรองความดันโลหิตสูง"), QStringLiteral("1B0001")},
        {10, QStringLiteral("ตรวจคัดกรองเบาหวาน"), QStringLiteral("1B0010")},
        {11, QStringLiteral("ตรวจคัดกรองสายตา"), QStringLiteral("1B0011")},
        {21, QStringLiteral("Dr. Lee"), QStringLiteral("0021")},
        {22, QStringLiteral("DR. LEE"), QStringLiteral("0022")},
        {31, QStringLiteral("พยาบาลสมศรี มีสุข"), QStringLiteral("0031")},
        {32, QStringLiteral("พยาบาลสมศรี มีสุข"), QStringLiteral("0032")},
        {41, QStringLiteral("ให้คำปรึกษาเลิกสุรา"), QStringLiteral("Z9004")},
        {51, QStringLiteral("Home Visit"), QStringLiteral("Z9051")},
    };
    for (const auto& [key, shown, c] : rows)
        p.rows.append({key, shown, c});
    return p;
}

} // namespace

class TestLookupBox : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void offersRowsHoldingTheWords_data();
    void offersRowsHoldingTheWords();
    void pickedRowIsChosen_data();
    void pickedRowIsChosen();
    void leavingChoosesTheOnlyOfferedRow();
    void textNamingNoRowChoosesNothing();
    void typedTextNamesOneRowOrNone_data();
    void typedTextNamesOneRowOrNone();
    void clearingRestoresTheListAndChoosesNothing();
    void gridEditorTakesNoTyping();

private:
    // Types into the box as the user does: the box has the focus, the keys reach its text.
    void type(const QString& text);
    QList<int> offeredKeys() const;

    ClientDataSet m_list;
    QWidget* m_window = nullptr;
    LookupBox* m_box = nullptr;
    QLineEdit* m_next = nullptr; // where the focus goes on leaving the box
};

void TestLookupBox::init()
{
    m_list.load(services());
    m_window = new QWidget;
    m_box = new LookupBox(m_window);
    m_box->setGeometry(10, 10, 400, 24);
    m_next = new QLineEdit(m_window);
    m_next->setGeometry(10, 50, 100, 24);
    m_box->setList(m_list, QStringLiteral("pp_special_type_id"),
                   QStringLiteral("pp_special_type_name"));
    m_window->resize(450, 100);
    m_window->show();
    QApplication::setActiveWindow(m_window);
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    m_box->setFocus();
    QTRY_VERIFY(m_box->hasFocus());
}

void TestLookupBox::cleanup()
{
    delete m_window;
    m_window = nullptr;
}

void TestLookupBox::type(const QString& text)
{
    // Key by key with its text, as a Thai keyboard layout sends them.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, m_box, Qt::Key_unknown, QString(c), Qt::NoModifier);
    QCOMPARE(m_box->lineEdit()->text(), text);
}

QList<int> TestLookupBox::offeredKeys() const
{
    QList<int> keys;
    const QSortFilterProxyModel* offered = m_box->offered();
    for (int row = 0; row < offered->rowCount(); ++row)
        keys << offered->index(row, 0).data(Qt::UserRole).toInt();
    return keys;
}

void TestLookupBox::offersRowsHoldingTheWords_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<int>>("offered");
    QTest::newRow("Thai part of a name") << "ปากมดลูก" << QList<int>{8};
    QTest::newRow("Thai part of several names") << "คัดกรอง" << QList<int>{1, 2, 8, 22};
    QTest::newRow("code inside the name") << "1B0031" << QList<int>{2};
    QTest::newRow("code in lower case") << "1b0280" << QList<int>{22};
    QTest::newRow("start of a code") << "1B003" << QList<int>{1, 2};
    QTest::newRow("two words in any order") << "31 เต้านม" << QList<int>{2};
    QTest::newRow("the key") << "901" << QList<int>{901};
    QTest::newRow("no row holds it") << "1B9999" << QList<int>{};
    QTest::newRow("one word matches, the other not") << "เต้านม 9Q" << QList<int>{};
    QTest::newRow("characters of a pattern") << "1B.*" << QList<int>{};
}

void TestLookupBox::offersRowsHoldingTheWords()
{
    QFETCH(QString, typed);
    QFETCH(QList<int>, offered);
    type(typed);
    QCOMPARE(offeredKeys(), offered);
    // What the user sees: the offered rows, in a popup, only when there are some.
    QAbstractItemView* popup = m_box->completer()->popup();
    QTRY_COMPARE(popup->isVisible(), !offered.isEmpty());
    if (!offered.isEmpty())
        QCOMPARE(popup->model()->rowCount(), offered.size());
    // Typing alone chooses nothing.
    QCOMPARE(m_box->currentIndex(), -1);
}

void TestLookupBox::pickedRowIsChosen_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("position"); // of the picked row among those offered, from 0
    QTest::addColumn<int>("key");
    QTest::newRow("the only row offered") << "1B0031" << 0 << 2;
    QTest::newRow("the third of four") << "คัดกรอง" << 2 << 8;
    QTest::newRow("first of two of the same name") << "เลิกบุหรี่" << 0 << 901;
    QTest::newRow("second of two of the same name") << "เลิกบุหรี่" << 1 << 902;
}

void TestLookupBox::pickedRowIsChosen()
{
    QFETCH(QString, typed);
    QFETCH(int, position);
    QFETCH(int, key);
    type(typed);
    QAbstractItemView* popup = m_box->completer()->popup();
    QTRY_VERIFY(popup->isVisible());
    for (int i = 0; i <= position; ++i)
        QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Return);
    QTRY_VERIFY(!popup->isVisible());

    QCOMPARE(m_box->keyValue().toInt(), key);
    // The row the list itself holds for that key: the same row as choosing it unfiltered.
    const int row = m_list.fieldIndex(QStringLiteral("pp_special_type_id"));
    int listRow = -1;
    for (int r = 0; r < m_list.rowCount(); ++r)
        if (m_list.value(r, row).toInt() == key)
            listRow = r;
    QCOMPARE(m_box->currentIndex(), listRow);
    QCOMPARE(m_box->currentText(), m_box->itemText(listRow));
    // Leaving the box keeps the pick, also between two rows of the same name.
    m_next->setFocus();
    QTRY_VERIFY(m_next->hasFocus());
    QCOMPARE(m_box->keyValue().toInt(), key);
}

void TestLookupBox::leavingChoosesTheOnlyOfferedRow()
{
    type(QStringLiteral("ซึมเศร้า"));
    // The open list of offered rows takes the keys, as it does on screen.
    QAbstractItemView* popup = m_box->completer()->popup();
    QTRY_VERIFY(popup->isVisible());
    QTest::keyClick(popup, Qt::Key_Tab);
    QTRY_VERIFY(!m_box->hasFocus());
    QCOMPARE(m_box->keyValue().toInt(), 22);
    QCOMPARE(m_box->currentText(), QString("คัดกรองโรคซึมเศร้า 2Q 9Q 1B0280"));
}

void TestLookupBox::textNamingNoRowChoosesNothing()
{
    QAbstractItemView* popup = m_box->completer()->popup();
    m_box->setKeyValue(8);
    m_box->lineEdit()->selectAll();
    type(QStringLiteral("1B9999"));
    m_next->setFocus();
    QTRY_VERIFY(m_next->hasFocus());
    // The earlier choice is not kept behind a text that names something else.
    QVERIFY(!m_box->keyValue().isValid());
    QCOMPARE(m_box->currentText(), QString("1B9999"));

    // Several rows offered: no guess either, and they stay offered.
    m_box->setKeyValue(8);
    m_box->setFocus();
    QTRY_VERIFY(m_box->hasFocus());
    m_box->lineEdit()->selectAll();
    type(QStringLiteral("เต้านม"));
    QTRY_VERIFY(popup->isVisible());
    QTest::keyClick(popup, Qt::Key_Return);
    QVERIFY(!m_box->keyValue().isValid());
    QCOMPARE(m_box->currentText(), QString("เต้านม"));
    QTRY_VERIFY(popup->isVisible());
    QCOMPARE(popup->model()->rowCount(), 2);
}

void TestLookupBox::typedTextNamesOneRowOrNone_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("chosen"); // the key, -1 for nothing chosen
    QTest::newRow("a key that starts other keys") << "1" << 1;
    QTest::newRow("a longer key") << "10" << 10;
    QTest::newRow("a whole name") << "ให้คำปรึกษาเลิกสุรา" << 41;
    QTest::newRow("a name two rows share") << "พยาบาลสมศรี มีสุข" << -1;
    QTest::newRow("names differing in case: upper") << "DR. LEE" << 22;
    QTest::newRow("names differing in case: mixed") << "Dr. Lee" << 21;
    QTest::newRow("a name in other letter case") << "home visit" << 51;
    QTest::newRow("a code not in the name") << "z9004" << 41;
    QTest::newRow("part of several names") << "ตรวจคัดกรอง" << -1;
    QTest::newRow("no row at all") << "xyz-no-such" << -1;
    QTest::newRow("a misspelt name") << "ตรวจคัดกรองความดนั" << -1;
    QTest::newRow("a 10,000-character paste") << QString(10000, QChar(0x0E01)) << -1;
}

void TestLookupBox::typedTextNamesOneRowOrNone()
{
    QFETCH(QString, typed);
    QFETCH(int, chosen);
    ClientDataSet list;
    list.load(namesAndCodes());
    m_box->setList(list, QStringLiteral("pp_special_type_id"),
                   QStringLiteral("pp_special_type_name"), QStringLiteral("pp_special_code"));
    m_box->setKeyValue(11); // an earlier choice
    m_box->lineEdit()->selectAll();
    m_box->lineEdit()->insert(typed); // as pasted
    // Tab leaves the box; while rows are offered, their list takes the key.
    QAbstractItemView* popup = m_box->completer()->popup();
    QTest::keyClick(popup->isVisible() ? static_cast<QWidget*>(popup) : m_box, Qt::Key_Tab);
    QTRY_VERIFY(!m_box->hasFocus());
    if (chosen < 0) {
        QVERIFY(!m_box->keyValue().isValid());
        QCOMPARE(m_box->currentText(), typed); // what was typed stays
    } else {
        QCOMPARE(m_box->keyValue().toInt(), chosen);
        QCOMPARE(m_box->currentText(), m_box->itemText(m_box->currentIndex()));
    }
}

void TestLookupBox::clearingRestoresTheListAndChoosesNothing()
{
    m_box->setKeyValue(2);
    m_box->lineEdit()->selectAll();
    type(QStringLiteral("ปากมดลูก"));
    QCOMPARE(offeredKeys(), QList<int>{8});
    m_box->lineEdit()->selectAll();
    QTest::keyClick(m_box, Qt::Key_Backspace);
    QCOMPARE(m_box->lineEdit()->text(), QString());
    QCOMPARE(offeredKeys(), (QList<int>{1, 2, 8, 22, 901, 902}));
    // The drop-down list is never filtered.
    QCOMPARE(m_box->count(), 6);
    // An emptied box chooses nothing, so the required-box test sees it empty.
    m_next->setFocus();
    QTRY_VERIFY(m_next->hasFocus());
    QCOMPARE(m_box->currentIndex(), -1);
    QVERIFY(!m_box->keyValue().isValid());
    QCOMPARE(m_box->currentText(), QString());
}

void TestLookupBox::gridEditorTakesNoTyping()
{
    LookupBox editor(nullptr, false);
    editor.setList(m_list, QStringLiteral("pp_special_type_id"),
                   QStringLiteral("pp_special_type_name"));
    QVERIFY(!editor.isEditable());
    QCOMPARE(editor.lineEdit(), nullptr);
    editor.setKeyValue(902);
    QCOMPARE(editor.currentIndex(), 5);
    editor.settle();
    QCOMPARE(editor.keyValue().toInt(), 902);
}

QTEST_MAIN(TestLookupBox)
#include "TestLookupBox.moc"
