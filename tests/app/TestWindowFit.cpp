// Every window opens inside the available area of the screen it opens on: the main window, the
// connection dialog and the five checklist forms, on small and large screens at 100, 125 and
// 150 %. A screen and a scale factor are fixed when the application starts, so each screen runs
// in a child process of this program (offscreen platform with one virtual screen of that size,
// QT_SCALE_FACTOR) that opens every window as a nurse does and writes down where it stood.
#include "support/ModalHelper.h"
#include "support/StartFixture.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScreen>
#include <QTabBar>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

namespace {

constexpr char ReportVariable[] = "KORVALEN_WINDOW_FIT_REPORT";

QJsonArray fromRect(const QRect& r)
{
    return QJsonArray{r.x(), r.y(), r.width(), r.height()};
}

QRect toRect(const QJsonValue& v)
{
    const QJsonArray a = v.toArray();
    return QRect(a.at(0).toInt(), a.at(1).toInt(), a.at(2).toInt(), a.at(3).toInt());
}

QString describe(const QRect& r)
{
    return QStringLiteral("%1x%2 at (%3,%4)").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

// The part of a widget that its window shows, in screen coordinates: its rectangle cut by every
// widget it stands in.
QRect shownPart(const QWidget& widget)
{
    QRect shown(widget.mapToGlobal(QPoint(0, 0)), widget.size());
    for (const QWidget* w = widget.parentWidget(); w; w = w->parentWidget()) {
        shown &= QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
        if (w->isWindow())
            break;
    }
    return shown;
}

// Where a window stands and its buttons: those a user presses, not the inner arrows of tab strips
// and grids.
QJsonObject measure(QWidget& window)
{
    QJsonArray buttons;
    for (QAbstractButton* b : window.findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(&window))
            continue;
        bool inner = false;
        for (QWidget* w = b->parentWidget(); w && w != &window; w = w->parentWidget())
            inner = inner || qobject_cast<QTabBar*>(w) || qobject_cast<QAbstractItemView*>(w);
        if (inner)
            continue;
        buttons.append(
            QJsonObject{{"name", b->objectName().isEmpty() ? b->text() : b->objectName()},
                        {"rect", fromRect(QRect(b->mapToGlobal(QPoint(0, 0)), b->size()))},
                        {"shown", fromRect(shownPart(*b))}});
    }
    const QScreen* screen = window.screen();
    return QJsonObject{{"frame", fromRect(window.frameGeometry())},
                       {"client", fromRect(window.geometry())},
                       {"available", fromRect(screen ? screen->availableGeometry() : QRect())},
                       {"maximised", window.isMaximized()},
                       {"minimum", fromRect(QRect(QPoint(), window.minimumSize()))},
                       {"maximum", fromRect(QRect(QPoint(), window.maximumSize()))},
                       {"buttons", buttons}};
}

// The child's part: starts the main window, opens the connection dialog from the menu and each
// form from its button, and writes what it measured to the report file.
int measureEveryWindow(const QString& reportPath)
{
    QJsonObject windows;
    {
        StartFixture f;
        f.db.runFile(QStringLiteral("service_types.sql"));
        if (!f.startAndWait())
            qFatal("the main window did not start");
        windows.insert(QStringLiteral("Start_f"), measure(f.window()));
        // The menu the logo opens holds the connection dialog's entry.
        QTest::mouseClick(f.find<QAbstractButton>("Image1"), Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return f.find<QWidget>("dxNavBar1")->isVisible(); }))
            qFatal("the menu did not open");

        for (const char* button : {"dxNavBar1Item8", "cxButton4", "cxButton7", "cxButton11",
                                   "cxButton12", "cxButton17"}) {
            bool measured = false;
            whenModalOpens([&](QWidget* modal) {
                if (QTest::qWaitForWindowExposed(modal))
                    windows.insert(modal->objectName(), measure(*modal));
                measured = true;
                modal->close();
            });
            QTest::mouseClick(f.find<QAbstractButton>(button), Qt::LeftButton);
            if (!measured)
                qFatal("%s opened no window", button);
        }
    }
    QFile report(reportPath);
    if (!report.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(reportPath));
    report.write(QJsonDocument(windows).toJson());
    return 0;
}

} // namespace

class TestWindowFit : public QObject
{
    Q_OBJECT
private slots:
    void opensInsideAvailableArea_data();
    void opensInsideAvailableArea();

private:
    // What the child measured on one screen at one scale, run once for all its windows.
    QJsonObject windowsOn(const QSize& screen, const QString& scale);
    QHash<QString, QJsonObject> m_reports;
};

void TestWindowFit::opensInsideAvailableArea_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QString>("scale");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QSize>("given"); // the inner size it opens at when it fits; empty: maximised
    const struct
    {
        const char* name;
        QSize given;
    } windows[] = {
        {"Start_f", QSize(1023, 627 + 23)}, // with its status bar
        {"TConnecting_F", QSize(555, 273)},         {"TSpecial_pp_edit_f", QSize()},
        {"TSpecial_pp_edit_2_f", QSize(926, 628)},  {"TSpecial_pp_edit_3_f", QSize(1013, 666)},
        {"TSpecial_pp_edit_4_f", QSize(1008, 657)}, {"TSpecial_pp_edit_5_f", QSize(1001, 653)}};
    for (const QSize screen : {QSize(1024, 768), QSize(1366, 768), QSize(1920, 1080)})
        for (const char* scale : {"1.0", "1.25", "1.5"})
            for (const auto& w : windows)
                QTest::addRow("%dx%d %s %s", screen.width(), screen.height(), scale, w.name)
                    << screen << QString::fromLatin1(scale) << QString::fromLatin1(w.name)
                    << w.given;
}

void TestWindowFit::opensInsideAvailableArea()
{
    QFETCH(QSize, screen);
    QFETCH(QString, scale);
    QFETCH(QString, window);
    QFETCH(QSize, given);
    const QJsonObject windows = windowsOn(screen, scale);
    QVERIFY2(windows.contains(window), qPrintable(window + " was not opened"));
    const QJsonObject w = windows.value(window).toObject();
    const QRect available = toRect(w.value("available"));
    const QRect frame = toRect(w.value("frame"));
    const QRect client = toRect(w.value("client"));
    QVERIFY2(available.isValid(), "no screen");
    // At 125 and 150 % a frame of two device pixels is rounded to whole units: one unit of it
    // may stand past the area's edge.
    const QRect area = scale == "1.0" ? available : available.adjusted(-1, -1, 1, 1);

    QVERIFY2(area.contains(frame),
             qPrintable(QStringLiteral("frame %1 outside the area %2 (least size %3)")
                            .arg(describe(frame), describe(available),
                                 describe(toRect(w.value("minimum"))))));
    const QJsonArray buttons = w.value("buttons").toArray();
    QVERIFY2(!buttons.isEmpty(), "no button");
    for (const QJsonValue& b : buttons) {
        const QString name = b.toObject().value("name").toString();
        const QRect rect = toRect(b.toObject().value("rect"));
        const QRect shown = toRect(b.toObject().value("shown"));
        QVERIFY2(shown == rect, qPrintable(QStringLiteral("button %1 at %2 is shown only as %3")
                                               .arg(name, describe(rect), describe(shown))));
        QVERIFY2(area.contains(rect),
                 qPrintable(QStringLiteral("button %1 at %2 outside the area %3")
                                .arg(name, describe(rect), describe(available))));
    }

    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(),
                           frame.right() - client.right(), frame.bottom() - client.bottom());
    if (given.isEmpty()) {
        QVERIFY(w.value("maximised").toBool());
        qInfo("%s: maximised, %s", qPrintable(window), qPrintable(describe(client)));
        return;
    }
    // The given size whenever the area holds it, else as much of it as the area holds.
    const QSize room = available.size().shrunkBy(margins);
    QCOMPARE(client.size(), given.boundedTo(room));
    // A window fitted to a small screen can still be dragged out to its whole size.
    const QSize maximum = toRect(w.value("maximum")).size();
    QVERIFY2(
        maximum.width() >= given.width() && maximum.height() >= given.height(),
        qPrintable(
            QStringLiteral("cannot grow beyond %1x%2").arg(maximum.width()).arg(maximum.height())));
    // Centred on the screen, or over the main window, which is centred on the screen itself (to
    // a few units: halves of odd sizes and frames round either way).
    const QPoint off = frame.center() - available.center();
    QVERIFY2(qAbs(off.x()) <= 4 && qAbs(off.y()) <= 4,
             qPrintable(QStringLiteral("frame %1 not centred in %2")
                            .arg(describe(frame), describe(available))));
    qInfo("%s: %s, %s", qPrintable(window),
          client.size() == given ? "given size" : "fitted to the screen",
          qPrintable(describe(client)));
}

QJsonObject TestWindowFit::windowsOn(const QSize& screen, const QString& scale)
{
    const QString key =
        QStringLiteral("%1x%2@%3").arg(screen.width()).arg(screen.height()).arg(scale);
    if (m_reports.contains(key))
        return m_reports.value(key);
    m_reports.insert(key, {}); // a failed run is not repeated for every window

    // In the test's own folder, so the child, which works there too, names the file without a
    // drive: a colon of a Windows path would end the platform's parameter.
    QTemporaryDir folder(QStringLiteral("window-fit-XXXXXX"));
    [&] { QVERIFY(folder.isValid()); }();
    // One virtual screen.
    QFile config(folder.filePath(QStringLiteral("screen.json")));
    config.open(QIODevice::WriteOnly);
    config.write(
        QJsonDocument(QJsonObject{{"screens", QJsonArray{QJsonObject{{"name", "screen"},
                                                                     {"x", 0},
                                                                     {"y", 0},
                                                                     {"width", screen.width()},
                                                                     {"height", screen.height()},
                                                                     {"logicalDpi", 96},
                                                                     {"logicalBaseDpi", 96},
                                                                     {"dpr", 1.0}}}}})
            .toJson());
    config.close();

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(
        QStringLiteral("QT_QPA_PLATFORM"),
        QStringLiteral("offscreen:configfile=") +
            QDir::current().relativeFilePath(folder.filePath(QStringLiteral("screen.json"))));
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
    environment.insert(QString::fromLatin1(ReportVariable), folder.filePath("report.json"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {});
    const bool ended = child.waitForFinished(120000);
    const QString output = QString::fromUtf8(child.readAll());
    [&] {
        QVERIFY2(ended, qPrintable("the child did not end:\n" + output));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 qPrintable("the child failed:\n" + output));
    }();
    QFile report(folder.filePath("report.json"));
    report.open(QIODevice::ReadOnly);
    const QJsonObject windows = QJsonDocument::fromJson(report.readAll()).object();
    m_reports.insert(key, windows);
    return windows;
}

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QString report = qEnvironmentVariable(ReportVariable);
    if (!report.isEmpty())
        return measureEveryWindow(report);
    TestWindowFit test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "TestWindowFit.moc"
