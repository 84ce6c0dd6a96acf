// Window titles as the window system shows them, which is not always windowTitle(): Qt's
// platform windows append the application's display name when one is set.
#include "app/Application.h"
#include "checklists/ChecklistForm.h"
#include "support/ModalHelper.h"
#include "support/StartFixture.h"

#include <QAbstractButton>
#include <QWindow>
#include <QtGui/qpa/qplatformwindow.h>
#include <QtTest>

namespace {
// The title that the X11 and Windows platform windows hand to the window system.
struct ShownTitle : QPlatformWindow
{
    static QString of(QWidget* widget)
    {
        QWindow* window = widget->windowHandle();
        return window ? formatWindowTitle(window->title(), QStringLiteral(" \u2014 "))
                      : QStringLiteral("(no window)");
    }
};
} // namespace

class TestWindowTitles : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void mainWindowEndsWithTheBuild();
    void dialogsKeepTheirTitles_data();
    void dialogsKeepTheirTitles();
};

void TestWindowTitles::initTestCase()
{
    setUpApplication(); // as the program does before it makes its window
}

void TestWindowTitles::cleanup()
{
    while (QWidget* w = QApplication::activeModalWidget())
        w->close();
}

void TestWindowTitles::mainWindowEndsWithTheBuild()
{
    StartFixture f;
    QVERIFY(f.startAndWait());
    QCOMPARE(ShownTitle::of(&f.window()),
             QString(" บันทึกข้อมูลส่งเสริมป้องกันโรคผู้ที่มารับบริการ และการให้บริการในชุมชน  For HOSxP : "
                     "Version : 3680716"));
}

void TestWindowTitles::dialogsKeepTheirTitles_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("title");
    QTest::newRow("checklist form") << "cxButton11"
                                    << "บันทึกข้อมูลส่งเสริมสุขภาพป้องกันโรค (การสูบบุหรี่)";
    QTest::newRow("connection dialog") << "dxNavBar1Item8"
                                       << "Connecting";
}

void TestWindowTitles::dialogsKeepTheirTitles()
{
    QFETCH(QString, button);
    QFETCH(QString, title);
    StartFixture f;
    QVERIFY(f.startAndWait());
    QString shown;
    whenModalOpens([&](QWidget* modal) {
        shown = ShownTitle::of(modal);
        modal->close();
    });
    QTest::mouseClick(f.find<QAbstractButton>(qPrintable(button)), Qt::LeftButton);
    QCOMPARE(shown, title);
}

QTEST_MAIN(TestWindowTitles)
#include "TestWindowTitles.moc"
