// The profile file: how entries are found and read, how a write changes the file's bytes, what a
// failed write reports, and that a rewrite in place that cannot finish leaves the old file.
#include "base/Error.h"
#include "settings/InPlaceRewrite.h"
#include "settings/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

namespace {

// Gives an empty array when the file cannot be opened, so a missing file compares the same as an
// empty one.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncates the file and writes the whole content; a failed QVERIFY here returns only from this
// helper, recording the failure.
void putFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A rewrite of the host's entry, as the settings tool makes it.
const QByteArray cutBefore = "[SECURITY]\r\nhost_hosxp=10.0.0.5\r\nuser_hosxp=pp\r\n";
// Longer than cutBefore, so an interrupted rewrite can leave the new bytes followed by the old
// tail.
const QByteArray cutAfter = "[SECURITY]\r\nhost_hosxp=hospital-his.local\r\nuser_hosxp=pp\r\n";

} // namespace

// Each test works on its own file name inside one temporary folder and puts that file's content in
// place first, so the tests do not depend on each other's order.
class TestIniFile : public QObject
{
    Q_OBJECT
private slots:
    // Test mode sends standard-location lookups to test folders instead of the user's real ones.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void readsEntry_data();
    void readsEntry();
    void readingMissingFileCreatesNothing();
    void writeChangesOnlyItsEntry_data();
    void writeChangesOnlyItsEntry();
    void writeGoesToTheFileAtOnce();
    void failedWriteNamesThePath_data();
    void failedWriteNamesThePath();
    void rewriteInPlaceLeavesBeforeOrAfter_data();
    void rewriteInPlaceLeavesBeforeOrAfter();
    void cutRewriteIsFinishedAtTheNextRead_data();
    void cutRewriteIsFinishedAtTheNextRead();

private:
    // Removed with its contents when the test object is destroyed.
    QTemporaryDir m_dir;
};

// Each row gives the file's bytes, the key looked up in SECURITY, whether it must be found and its
// value: section and key match in any case, blanks and tabs around key and value are dropped, the
// value is cut at 2047 characters and the first of two equal keys wins.
void TestIniFile::readsEntry_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("expected");

    // 2100 characters, more than the 2047 kept, so the row shows the cut.
    const QByteArray longValue(2100, 'v');
    QTest::newRow("plain entry") << QByteArray("[SECURITY]\r\nhost_hosxp=abc\r\n")
                                 << QStringLiteral("host_hosxp") << true << QStringLiteral("abc");
    QTest::newRow("section name in other case")
        << QByteArray("[security]\r\nhost_hosxp=abc\r\n") << QStringLiteral("host_hosxp") << true
        << QStringLiteral("abc");
    QTest::newRow("key name in other case")
        << QByteArray("[SECURITY]\r\nHost_HOSXP=abc\r\n") << QStringLiteral("host_hosxp") << true
        << QStringLiteral("abc");
    QTest::newRow("blanks around key and value")
        << QByteArray("[SECURITY]\r\n  host_hosxp \t= \t a b \t \r\n")
        << QStringLiteral("host_hosxp") << true << QStringLiteral("a b");
    // Byte A0 is read as U+00A0 and, not being a blank, stays on both sides of the value.
    QTest::newRow("no-break space is text, not blank")
        << QByteArray("[SECURITY]\r\nhost_hosxp=\xA0x\xA0\r\n") << QStringLiteral("host_hosxp")
        << true << QStringLiteral("\u00A0x\u00A0");
    QTest::newRow("value cut to 2047 characters")
        << QByteArray("[SECURITY]\r\nk=" + longValue + "\r\n") << QStringLiteral("k") << true
        << QString(2047, QLatin1Char('v'));
    QTest::newRow("empty value is present")
        << QByteArray("[SECURITY]\r\nk=\r\n") << QStringLiteral("k") << true << QString();
    QTest::newRow("equals sign inside the value")
        << QByteArray("[SECURITY]\r\nk=a=b==\r\n") << QStringLiteral("k") << true
        << QStringLiteral("a=b==");
    QTest::newRow("Thai value in Windows-874")
        << QByteArray("[SECURITY]\r\nk=1.\xbe\xc2\xd2\xba\xd2\xc5\r\n") << QStringLiteral("k")
        << true << QStringLiteral("1.พยาบาล");
    QTest::newRow("LF line ends") << QByteArray("[SECURITY]\nk=v\n") << QStringLiteral("k") << true
                                  << QStringLiteral("v");
    QTest::newRow("last line without line end")
        << QByteArray("[SECURITY]\r\nk=v") << QStringLiteral("k") << true << QStringLiteral("v");
    // K and k are the same key, so only the first line counts: 1, not 2.
    QTest::newRow("first of two equal keys") << QByteArray("[SECURITY]\r\nk=1\r\nK=2\r\n")
                                             << QStringLiteral("k") << true << QStringLiteral("1");
    QTest::newRow("key in another section") << QByteArray("[OTHER]\r\nk=v\r\n[SECURITY]\r\n")
                                            << QStringLiteral("k") << false << QString();
    QTest::newRow("key before any section")
        << QByteArray("k=v\r\n[SECURITY]\r\n") << QStringLiteral("k") << false << QString();
    QTest::newRow("line without equals sign")
        << QByteArray("[SECURITY]\r\nk\r\n") << QStringLiteral("k") << false << QString();
    QTest::newRow("no section") << QByteArray("k=v\r\n") << QStringLiteral("k") << false
                                << QString();
}

// Checks both readers: value tells whether the key is present, and readString gives the default
// only when it is absent, so an empty value reads as an empty string.
void TestIniFile::readsEntry()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, key);
    QFETCH(bool, present);
    QFETCH(QString, expected);
    const QString path = m_dir.filePath(QStringLiteral("read.ini"));
    putFile(path, content);
    const IniFile file(path);
    const std::optional<QString> value = file.value(QStringLiteral("SECURITY"), key);
    QCOMPARE(value.has_value(), present);
    if (present)
        QCOMPARE(*value, expected);
    QCOMPARE(file.readString(QStringLiteral("SECURITY"), key, QStringLiteral("default")),
             present ? expected : QStringLiteral("default"));
}

// Reading a missing file gives the default and must not create the file.
void TestIniFile::readingMissingFileCreatesNothing()
{
    const QString path = m_dir.filePath(QStringLiteral("missing.ini"));
    const IniFile file(path);
    QVERIFY(!file.exists());
    QCOMPARE(file.readString(QStringLiteral("SECURITY"), QStringLiteral("k"), QStringLiteral("d")),
             QStringLiteral("d"));
    QVERIFY(!QFile::exists(path));
}

// Each row gives the file as it was, or none, the key written in SECURITY and the exact bytes
// expected after; every row expects CR LF line ends and other lines kept byte for byte.
void TestIniFile::writeChangesOnlyItsEntry_data()
{
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("file and section created")
        << false << QByteArray() << QStringLiteral("k") << QStringLiteral("v")
        << QByteArray("[SECURITY]\r\nk=v\r\n");
    QTest::newRow("section added after other sections")
        << true << QByteArray("[OTHER]\r\nx=1\r\n") << QStringLiteral("k") << QStringLiteral("v")
        << QByteArray("[OTHER]\r\nx=1\r\n[SECURITY]\r\nk=v\r\n");
    QTest::newRow("value replaced in place, order kept")
        << true << QByteArray("[SECURITY]\r\na=1\r\nk=old\r\nb=2\r\n") << QStringLiteral("k")
        << QStringLiteral("new") << QByteArray("[SECURITY]\r\na=1\r\nk=new\r\nb=2\r\n");
    // The line is rewritten with the written key's case and no blanks around the equals sign,
    // while the header keeps its own case.
    QTest::newRow("key found in other case")
        << true << QByteArray("[security]\r\nK = old\r\n") << QStringLiteral("k")
        << QStringLiteral("new") << QByteArray("[security]\r\nk=new\r\n");
    // The new key goes right after a=1, before the blank line, and the k under OTHER is left
    // alone.
    QTest::newRow("appended after the section's last entry")
        << true << QByteArray("[SECURITY]\r\na=1\r\n\r\n[OTHER]\r\nk=9\r\n") << QStringLiteral("k")
        << QStringLiteral("v") << QByteArray("[SECURITY]\r\na=1\r\nk=v\r\n\r\n[OTHER]\r\nk=9\r\n");
    // Lines that are no entry and bytes in another key must come back unchanged.
    QTest::newRow("unknown keys and lines kept")
        << true << QByteArray("; note\r\n[SECURITY]\r\nzz=\xDB\xFF\r\nk=1\r\n")
        << QStringLiteral("k") << QStringLiteral("2")
        << QByteArray("; note\r\n[SECURITY]\r\nzz=\xDB\xFF\r\nk=2\r\n");
    QTest::newRow("LF file rewritten with CR LF")
        << true << QByteArray("[SECURITY]\na=1\n") << QStringLiteral("k") << QStringLiteral("v")
        << QByteArray("[SECURITY]\r\na=1\r\nk=v\r\n");
    QTest::newRow("empty value") << false << QByteArray() << QStringLiteral("password_hosxp")
                                 << QString() << QByteArray("[SECURITY]\r\npassword_hosxp=\r\n");
    QTest::newRow("Thai value in Windows-874")
        << false << QByteArray() << QStringLiteral("mode_opdcard") << QStringLiteral("2.แพทย์")
        << QByteArray("[SECURITY]\r\nmode_opdcard=2.\xe1\xbe\xb7\xc2\xec\r\n");
    QTest::newRow("character outside the code page becomes ?")
        << false << QByteArray() << QStringLiteral("k") << QStringLiteral("a日b")
        << QByteArray("[SECURITY]\r\nk=a?b\r\n");
}

void TestIniFile::writeChangesOnlyItsEntry()
{
    QFETCH(bool, fileExists);
    QFETCH(QByteArray, before);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    const QString path = m_dir.filePath(QStringLiteral("write.ini"));
    // Removed first, so rows without a file really start without one, whatever an earlier row left
    // there.
    QFile::remove(path);
    if (fileExists)
        putFile(path, before);
    IniFile file(path);
    file.writeString(QStringLiteral("SECURITY"), key, value);
    QCOMPARE(fileBytes(path), after);
}

// Nothing is kept between calls: what another program changes in between is seen and kept.
void TestIniFile::writeGoesToTheFileAtOnce()
{
    const QString path = m_dir.filePath(QStringLiteral("shared.ini"));
    QFile::remove(path);
    IniFile file(path);
    file.writeString(QStringLiteral("SECURITY"), QStringLiteral("a"), QStringLiteral("1"));
    QCOMPARE(fileBytes(path), QByteArray("[SECURITY]\r\na=1\r\n"));

    // Another writer appends b=2 behind the object's back; the next read and the next write must
    // both see it.
    putFile(path, fileBytes(path) + "b=2\r\n");
    QCOMPARE(file.readString(QStringLiteral("SECURITY"), QStringLiteral("b"), QString()),
             QStringLiteral("2"));
    file.writeString(QStringLiteral("SECURITY"), QStringLiteral("c"), QStringLiteral("3"));
    QCOMPARE(fileBytes(path), QByteArray("[SECURITY]\r\na=1\r\nb=2\r\nc=3\r\n"));
}

void TestIniFile::failedWriteNamesThePath_data()
{
    QTest::addColumn<QString>("path");
    // Tests run as root, which file modes do not stop; these two fail for anyone.
    QTest::newRow("folder does not exist")
        << m_dir.filePath(QStringLiteral("no-such-folder/KORVALEN-WIN32.INI"));
    // The temporary folder itself, which cannot be opened for writing as a file.
    QTest::newRow("path is a folder") << m_dir.path();
}

// The write must throw Error with the path in its text and leave no regular file at that path.
void TestIniFile::failedWriteNamesThePath()
{
    QFETCH(QString, path);
    IniFile file(path);
    try {
        file.writeString(QStringLiteral("SECURITY"), QStringLiteral("k"), QStringLiteral("v"));
        QFAIL("the write did not fail");
    } catch (const Error& e) {
        QCOMPARE(e.text(), QStringLiteral("Unable to write to ") + path);
    }
    QVERIFY(!QFileInfo(path).isFile());
}

// room is the size limit put on the process's files; a row without a limit must end as after, a
// row with one as before, with the rewrite reported as failed.
void TestIniFile::rewriteInPlaceLeavesBeforeOrAfter_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<qint64>("room"); // the most bytes the file may grow to; 0: no limit
    const QByteArray settings = "[SECURITY]\r\nServer=10.0.0.5\r\nUser=pp\r\nPassword=A1B2C3\r\n"
                                "[OTHER]\r\nkept=yes\r\n";
    const QByteArray longer = settings + "Database=" + QByteArray(300, 'x') + "\r\n";
    QTest::newRow("shorter") << longer << settings << qint64(0);
    QTest::newRow("longer") << settings << longer << qint64(0);
#ifdef Q_OS_UNIX
    // A full disk, as a file size limit of the process makes it: the write is refused partway
    // (the old bytes, kept first, fit), or the old bytes cannot even be kept.
    QTest::newRow("longer, the disk full partway")
        << settings << longer << qint64(longer.size() - 60);
    QTest::newRow("longer, the disk full from the start")
        << settings << longer << qint64(settings.size());
#endif
}

// The old limit is restored straight after the call and before any comparison, so a failing check
// cannot leave the rest of the run under the limit.
void TestIniFile::rewriteInPlaceLeavesBeforeOrAfter()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(qint64, room);
    const QString path = m_dir.filePath(QStringLiteral("inplace.ini"));
    putFile(path, before);
    bool rewritten = false;
#ifdef Q_OS_UNIX
    rlimit was{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &was) == 0);
    // With room 0 the limit is left as it was.
    if (room > 0) {
        std::signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead
        rlimit limit = was;
        limit.rlim_cur = rlim_t(room);
        QVERIFY(setrlimit(RLIMIT_FSIZE, &limit) == 0);
    }
    rewritten = rewriteInPlace(path, after);
    QVERIFY(setrlimit(RLIMIT_FSIZE, &was) == 0);
#else
    rewritten = rewriteInPlace(path, after);
#endif
    QCOMPARE(rewritten, room == 0);
    QCOMPARE(fileBytes(path), room == 0 ? after : before);
    // The kept copy of the old bytes must be gone whether the rewrite succeeded or failed.
    QVERIFY(!QFileInfo::exists(keptRewritePath(path)));
}

// Each row gives what an interrupted rewrite left in the file, whether the kept copy of the old
// bytes is whole, and what the file holds once read: with a whole copy, the full new content
// stays, and anything else goes back to the old bytes.
void TestIniFile::cutRewriteIsFinishedAtTheNextRead_data()
{
    QTest::addColumn<QByteArray>("left");  // the file as the cut rewrite left it
    QTest::addColumn<bool>("keptWhole");   // the old bytes were all on the disk before the cut
    QTest::addColumn<QByteArray>("reads"); // the file once read again
    const QByteArray& before = cutBefore;
    const QByteArray& after = cutAfter;
    QTest::newRow("cut midway: the start new, the end old")
        << after.left(30) + before.mid(30) << true << before;
    QTest::newRow("cut midway: the new bytes, not yet cut to length")
        << after + before.right(3) << true << before;
    QTest::newRow("cut before the write") << before << true << before;
    QTest::newRow("cut after the write") << after << true << after;
    // The file is rewritten only once the old bytes are kept whole, so a part of them means the
    // file was not touched: whatever it holds stays.
    QTest::newRow("cut while the old bytes were kept")
        << QByteArray("[SECURITY]\r\nhost_hosxp=set-by-it\r\n") << false
        << QByteArray("[SECURITY]\r\nhost_hosxp=set-by-it\r\n");
}

// keepBeforeRewrite records the old and new bytes beside the file; the test then cuts that record
// by 5 bytes when it must be partial, overwrites the file with the interrupted state, and reads it
// through a fresh IniFile, which must settle the file and remove the record.
void TestIniFile::cutRewriteIsFinishedAtTheNextRead()
{
    QFETCH(QByteArray, left);
    QFETCH(bool, keptWhole);
    QFETCH(QByteArray, reads);
    const QString path = m_dir.filePath(QStringLiteral("cut.ini"));
    putFile(path, cutBefore);
    QVERIFY(keepBeforeRewrite(path, cutBefore, cutAfter));
    const QString kept = keptRewritePath(path);
    if (!keptWhole) {
        const QByteArray record = fileBytes(kept);
        putFile(kept, record.left(record.size() - 5));
    }
    putFile(path, left);

    // This read is what finishes or drops the interrupted rewrite before the bytes are compared.
    QVERIFY(IniFile(path).hasSection(QStringLiteral("SECURITY")));
    QCOMPARE(fileBytes(path), reads);
    QVERIFY(!QFileInfo::exists(kept));
}

// No QApplication is made, since nothing here uses widgets.
QTEST_GUILESS_MAIN(TestIniFile)
#include "TestIniFile.moc"
