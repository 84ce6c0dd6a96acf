// The program's command line: --version and --help answer on the console and end the program
// before any window, so they work on a machine without a display.
#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void answersWithoutDisplay_data();
    void answersWithoutDisplay();
};

void TestCommandLine::answersWithoutDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("said"); // lines the answer holds
    const QStringList version{"Korvalen build 3680716"};
    const QStringList help{
        "Usage: ",     "-v, --version", "-h, --help", "Settings file: ", "KORVALEN-WIN32.INI",
        "Daily log: ", "Korvalen"};
    QTest::newRow("--version") << QStringList{"--version"} << version;
    QTest::newRow("-v") << QStringList{"-v"} << version;
    QTest::newRow("after an option of Qt's") << QStringList{"-reverse", "--version"} << version;
    QTest::newRow("--help") << QStringList{"--help"} << help;
    QTest::newRow("-h") << QStringList{"-h"} << help;
}

void TestCommandLine::answersWithoutDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, said);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.remove("QT_QPA_PLATFORM");
    program.setProcessEnvironment(environment);
    program.start(PROGRAM_EXE, arguments);
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // A console line ends in CR LF on Windows.
    const QString out =
        QString::fromUtf8(program.readAllStandardOutput()).replace(QLatin1String("\r\n"), "\n");
    if (said.size() == 1)
        QCOMPARE(out, said.first() + "\n");
    for (const QString& part : said)
        QVERIFY2(out.contains(part), qPrintable(part + " not in:\n" + out));
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "TestCommandLine.moc"
