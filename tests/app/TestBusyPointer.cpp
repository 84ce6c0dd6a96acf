// The busy pointer of the real window: shown while the program connects and while Save all
// writes, back to normal however the work ends, and never over a box that waits for the user.
#include "app/QtMessages.h"
#include "support/ModalHelper.h"
#include "support/StartFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

namespace {

// The pointer over the program at this moment: the override's shape, or -1 for the normal one.
int pointer()
{
    const QCursor* over = QGuiApplication::overrideCursor();
    return over ? int(over->shape()) : -1;
}

} // namespace

class TestBusyPointer : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void busyWhileConnecting();
    void busyWhileSavingAll_data();
    void busyWhileSavingAll();
    void messageBoxShowsNormalPointer();
};

void TestBusyPointer::cleanup()
{
    while (QWidget* w = QApplication::activeModalWidget())
        w->close();
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

void TestBusyPointer::busyWhileConnecting()
{
    StartFixture f;
    ConnectionValues closed = f.db.params();
    closed.port = "1"; // nothing listens there: refused at once
    f.writeSettings(closed);
    QList<int> pointers;
    f.messages.onMessage = [&](const QString&) { pointers << pointer(); };
    int pointerInDialog = 0;
    whenModalOpens([&](QWidget* dialog) {
        pointerInDialog = pointer();
        dialog->findChild<QPushButton*>("cxButton2")->click();
    });
    QVERIFY(f.startAndWait());

    // The connection error comes while connecting (a server that cannot be reached is said once
    // for both connections); the next, from the user lookup, after.
    QCOMPARE(f.messages.texts.size(), 2);
    QVERIFY(f.messages.texts[0].startsWith("Connect Error DSDBConnection"));
    QCOMPARE(pointers, (QList<int>{Qt::WaitCursor, -1}));
    QCOMPARE(pointerInDialog, -1);
    QCOMPARE(pointer(), -1);
    // The status bar keeps its own texts.
    QCOMPARE(f.window().panelText(6), QString("status :"));
}

void TestBusyPointer::busyWhileSavingAll_data()
{
    QTest::addColumn<bool>("refused");
    QTest::newRow("written") << false;
    QTest::newRow("refused by the server") << true;
}

void TestBusyPointer::busyWhileSavingAll()
{
    QFETCH(bool, refused);
    StartFixture f;
    if (refused)
        f.db.exec("UPDATE serial SET serial_no=0"); // the next id is one the table already has
    QVERIFY(f.startAndWait());
    f.find<QCheckBox>("Auto_close")->setChecked(false);
    auto* services = f.find<QComboBox>("cxLookupComboBox3");
    services->setCurrentIndex(services->findText("ให้สุขศึกษารายบุคคล"));
    QTest::mouseClick(f.find<QPushButton>("cxButton5"), Qt::LeftButton);
    QCOMPARE(f.messages.texts, QStringList());

    QList<int> atInsert;
    f.window().DSDM().DSDBConnection.setObserver([&](const QString& sql) {
        if (sql.startsWith("INSERT"))
            atInsert << pointer();
    });
    QList<int> atMessage;
    f.messages.onMessage = [&](const QString&) { atMessage << pointer(); };
    QTest::mouseClick(f.find<QPushButton>("cxButton16"), Qt::LeftButton);
    f.window().DSDM().DSDBConnection.setObserver(nullptr);

    QVERIFY(!atInsert.isEmpty());
    QCOMPARE(atInsert, QList<int>(atInsert.size(), Qt::WaitCursor));
    // The report of a refused row waits for the nurse under the normal pointer.
    QCOMPARE(atMessage, refused ? QList<int>{-1} : QList<int>{});
    QCOMPARE(pointer(), -1);
}

void TestBusyPointer::messageBoxShowsNormalPointer()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    int inBox = 0;
    whenModalOpens([&](QWidget* box) {
        inBox = pointer();
        static_cast<QMessageBox*>(box)->button(QMessageBox::Yes)->click();
    });
    QtMessages messages;
    QVERIFY(messages.askYesNo("ลบรายการนี้ ?"));
    QCOMPARE(inBox, int(Qt::ArrowCursor));
    QCOMPARE(pointer(), int(Qt::WaitCursor)); // the work under the box is still busy
    QGuiApplication::restoreOverrideCursor();
}

QTEST_MAIN(TestBusyPointer)
#include "TestBusyPointer.moc"
