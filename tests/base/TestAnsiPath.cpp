// Folders named in characters of the workstation's code page and outside it, as a library that
// opens files by ANSI name (Connector/C's plugins) is given them: the file in it opens by that
// name. Under Wine the code page is Thai (874).
#include "base/AnsiPath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>

class TestAnsiPath : public QObject
{
    Q_OBJECT
private slots:
    void namesTheFolderForAnsiCalls_data();
    void namesTheFolderForAnsiCalls();
};

void TestAnsiPath::namesTheFolderForAnsiCalls_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("plain") << "Korvalen/plugin";
    QTest::newRow("thai") << "โปรแกรมพยาบาล/plugin";
    QTest::newRow("outside the thai code page") << "Café 程序 ผู้ป่วย/plugin";
}

void TestAnsiPath::namesTheFolderForAnsiCalls()
{
    QFETCH(QString, folder);
    QTemporaryDir dir;
    const QString path = dir.filePath(folder);
    QVERIFY(QDir().mkpath(path));
    QFile plugin(path + "/caching_sha2_password.dll");
    QVERIFY(plugin.open(QIODevice::WriteOnly));
    plugin.write("plugin");
    plugin.close();

    const QByteArray ansi = ansiPath(path);
    QVERIFY(!ansi.isEmpty());
    QVERIFY2(!ansi.contains('?'), ansi.constData());
    // fopen takes the name in the code page, as the library's plugin loader does.
    FILE* opened = std::fopen(
        (ansi + QDir::separator().toLatin1() + "caching_sha2_password.dll").constData(), "rb");
    QVERIFY2(opened, ansi.constData());
    char text[7] = {};
    const size_t read = std::fread(text, 1, 6, opened);
    std::fclose(opened);
    QCOMPARE(QByteArray(text, int(read)), QByteArray("plugin"));
}

QTEST_GUILESS_MAIN(TestAnsiPath)
#include "TestAnsiPath.moc"
