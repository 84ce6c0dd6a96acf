// A file held open after it was checked: what is read through it is the file, and on Windows
// nobody can change, rename or delete it meanwhile, while it can still be started.
#include "base/HeldFile.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestHeldFile : public QObject
{
    Q_OBJECT
private slots:
    void readsTheWholeFileInPieces_data();
    void readsTheWholeFileInPieces();
    void missingFileSaysWhy();
    void nobodyChangesItWhileHeld();
    void heldProgramStillStarts();
};

void TestHeldFile::readsTheWholeFileInPieces_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("empty") << 0;
    QTest::newRow("one byte") << 1;
    QTest::newRow("several pieces and a part") << 3 * 1024 * 1024 + 17;
}

void TestHeldFile::readsTheWholeFileInPieces()
{
    QFETCH(int, size);
    QTemporaryDir folder;
    const QString path = folder.filePath("setup.exe");
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + i / 4096);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(size));
    file.close();

    HeldFile held(path);
    QVERIFY2(held.isOpen(), qPrintable(held.errorString()));
    for (int round = 0; round < 2; ++round) { // each read starts at the start
        QByteArray read;
        QVERIFY(held.readWhole([&](const char* data, qint64 n) { read.append(data, n); }));
        QCOMPARE(read.size(), bytes.size());
        QVERIFY(read == bytes);
    }
}

void TestHeldFile::missingFileSaysWhy()
{
    QTemporaryDir folder;
    HeldFile held(folder.filePath("no such file.exe"));
    QVERIFY(!held.isOpen());
    QVERIFY(!held.errorString().isEmpty());
    QVERIFY(!held.readWhole([](const char*, qint64) {}));
}

void TestHeldFile::nobodyChangesItWhileHeld()
{
#ifndef Q_OS_WIN
    QSKIP("only Windows keeps others from a file that is open; here the folder's rights do");
#else
    QTemporaryDir folder;
    const QString path = folder.filePath("setup.exe");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("checked");
    file.close();
    {
        HeldFile held(path);
        QVERIFY(held.isOpen());
        QFile writer(path);
        QVERIFY(!writer.open(QIODevice::WriteOnly | QIODevice::Append));
        QVERIFY(!QFile::rename(path, folder.filePath("moved.exe")));
        QVERIFY(!QFile::remove(path));
        QFile reader(path); // reading, as starting it does, stays possible
        QVERIFY(reader.open(QIODevice::ReadOnly));
        QCOMPARE(reader.readAll(), QByteArray("checked"));
    }
    QVERIFY(QFile::remove(path)); // free again once let go
#endif
}

void TestHeldFile::heldProgramStillStarts()
{
    QTemporaryDir folder;
    const QString record = folder.filePath("started.txt");
    HeldFile held(QStringLiteral(START_PROBE));
    QVERIFY2(held.isOpen(), qPrintable(held.errorString()));
    QProcess probe;
    probe.start(QStringLiteral(START_PROBE), {record, "held"});
    QVERIFY2(probe.waitForFinished(30000), qPrintable(probe.errorString()));
    QCOMPARE(probe.exitCode(), 0);
    QFile started(record);
    QVERIFY(started.open(QIODevice::ReadOnly));
    QVERIFY(started.readAll().contains("held"));
}

QTEST_GUILESS_MAIN(TestHeldFile)
#include "TestHeldFile.moc"
