// The settings file's readers and writer, against files written by an independent tool
// (tests/fixtures/settings/make_fixtures.py) and broken files that hold one fault each.
#include "base/Error.h"
#include "settings/SettingsFile.h"
#include "support/SettingsFixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Registering both types lets QTest data columns hold them; the optional form lets a row say that
// a reader must give nothing at all.
Q_DECLARE_METATYPE(ConnectionValues)
Q_DECLARE_METATYPE(std::optional<ConnectionValues>)

namespace {

// Takes the five fields in the same order as the aggregate it fills: host, user, password, db,
// port. The password is a QString so that rows can pass an empty QString() or text outside ASCII,
// while the other four come from UTF-8 literals.
ConnectionValues connection(const char* host, const char* user, const QString& password,
                            const char* db, const char* port)
{
    return {QString::fromUtf8(host), QString::fromUtf8(user), password, QString::fromUtf8(db),
            QString::fromUtf8(port)};
}

} // namespace

// Every slot here reads fixtures or writes into the one temporary folder. A slot that writes
// removes or truncates its own file first, so the slots do not depend on the order they run in.
class TestSettingsFile : public QObject
{
    Q_OBJECT
private slots:
    void pathIsBesideTheExecutable_data();
    void pathIsBesideTheExecutable();
    void readersGiveNothingWithoutFile();
    void startupReaderCopesWithFile_data();
    void startupReaderCopesWithFile();
    void dialogReaderTakesItsOwnDefaults();
    void useUtf8IsOnOnlyForY_data();
    void useUtf8IsOnOnlyForY();
    void readsFileWrittenByOtherTool();
    void writesSameBytesAsOtherTool();
    void writtenValuesReadBack_data();
    void writtenValuesReadBack();
    void failedWriteNamesThePath();
    void tlsSettingsSurviveTheDialog();

private:
    // Made once with the test object and removed with it. Slots choose distinct file names inside
    // it, except readersGiveNothingWithoutFile, whose file is never created.
    QTemporaryDir m_dir;
};

// The rows depend on the platform because the expected paths use native separators. On Windows, a
// folder given with forward slashes and a trailing slash still yields one backslash before the
// file name. On either platform, a root folder does not get a doubled separator.
void TestSettingsFile::pathIsBesideTheExecutable_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("path");
#ifdef Q_OS_WIN
    QTest::newRow("folder") << QStringLiteral("C:\\HOSxP")
                            << QStringLiteral("C:\\HOSxP\\KORVALEN-WIN32.INI");
    QTest::newRow("Qt's slashes") << QStringLiteral("C:/HOSxP/")
                                  << QStringLiteral("C:\\HOSxP\\KORVALEN-WIN32.INI");
    QTest::newRow("drive root") << QStringLiteral("C:\\")
                                << QStringLiteral("C:\\KORVALEN-WIN32.INI");
#else
    QTest::newRow("folder") << QStringLiteral("/opt/korvalen")
                            << QStringLiteral("/opt/korvalen/KORVALEN-WIN32.INI");
    QTest::newRow("trailing separator")
        << QStringLiteral("/opt/korvalen/") << QStringLiteral("/opt/korvalen/KORVALEN-WIN32.INI");
    QTest::newRow("root") << QStringLiteral("/") << QStringLiteral("/KORVALEN-WIN32.INI");
#endif
}

void TestSettingsFile::pathIsBesideTheExecutable()
{
    QFETCH(QString, folder);
    QFETCH(QString, path);
    // Only the folder goes in; settingsFilePath adds the fixed file name itself. For example,
    // "/opt/korvalen/" gives "/opt/korvalen/KORVALEN-WIN32.INI" and not a path with "//".
    QCOMPARE(settingsFilePath(folder), path);
}

void TestSettingsFile::readersGiveNothingWithoutFile()
{
    // The path lies in the temporary folder, but nothing here creates it, so both readers face a
    // missing file.
    const QString path = m_dir.filePath(QStringLiteral("KORVALEN-WIN32.INI"));
    QVERIFY(!readConnectionSettings(path));
    QVERIFY(!readDialogSettings(path));
    // Neither reader may create the file as a side effect of looking for it.
    QVERIFY(!QFile::exists(path));
}

// Every fixture but the first four holds the values host "his-db.local", user "nurse1",
// password "pw", db "hosxp", port "3307" with one fault. A file without the section SECURITY
// (the installers leave one of no bytes for the users to write) is read as no file by both
// readers, so a first start takes the same route as without one.
void TestSettingsFile::startupReaderCopesWithFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<std::optional<ConnectionValues>>("expected");
    // These are the startup reader's fallbacks for keys missing from a present section. Its user
    // fallback is "xx", while the dialog reader falls back to "sa" (see
    // dialogReaderTakesItsOwnDefaults).
    const ConnectionValues defaults = connection("127.0.0.1", "xx", QString(), "hos", "3306");
    const ConnectionValues full = connection("his-db.local", "nurse1", "pw", "hosxp", "3307");
    // An empty optional marks the rows where both readers must report no file.
    const std::optional<ConnectionValues> none;

    // A section heading with no keys still counts as a file and yields every fallback. Empty or
    // blank files, and keys under another section, count as no file.
    QTest::newRow("section without keys: defaults")
        << QStringLiteral("section_without_keys.ini") << std::optional(defaults);
    QTest::newRow("empty file: no file") << QStringLiteral("empty_file.ini") << none;
    QTest::newRow("blank lines only: no file") << QStringLiteral("blank_lines_only.ini") << none;
    QTest::newRow("keys in another section: no file")
        << QStringLiteral("keys_in_other_section.ini") << none;
    // Section and key names are matched regardless of case, so the upper-case and lower-case
    // spellings read the same values.
    QTest::newRow("names in other case")
        << QStringLiteral("section_and_keys_in_other_case.ini") << std::optional(full);
    QTest::newRow("LF line ends") << QStringLiteral("lf_line_ends.ini") << std::optional(full);
    QTest::newRow("blanks around values")
        << QStringLiteral("blanks_around_values.ini") << std::optional(full);
    // When a key occurs twice, the first occurrence is the one that must come out.
    QTest::newRow("key written twice: first counts")
        << QStringLiteral("key_written_twice.ini") << std::optional(full);
    // A missing db key takes the reader's fallback "hos", and the other four values still come
    // from the file.
    QTest::newRow("db key missing: plain default")
        << QStringLiteral("db_key_missing.ini")
        << std::optional(connection("his-db.local", "nurse1", "pw", "hos", "3307"));
    // A stored value too short to decipher reads as an empty string. It is not replaced by the
    // fallback and raises no error.
    QTest::newRow("stored value too short: empty")
        << QStringLiteral("stored_value_too_short.ini")
        << std::optional(connection("his-db.local", "", "pw", "hosxp", "3307"));
    // A key that is present with an empty value stays empty; the fallback "xx" applies only when
    // the key is absent.
    QTest::newRow("user value empty: empty, not default")
        << QStringLiteral("user_value_empty.ini")
        << std::optional(connection("his-db.local", "", "pw", "hosxp", "3307"));
    // "localhost!" read as "loca" "lhos" with "t!" ignored, then deciphered; computed by the
    // same Python tool: rc4(key, base64.b64decode("localhos")).decode("cp874")
    const QString meaningless =
        QChar(0x0E57) + QStringLiteral("7") + QChar(0x02) + QChar(0x0E4C) + QStringLiteral("e>");
    // Only the host differs from the full values. A hand-edited value that is not Base64 still
    // gives some text instead of failing the read.
    ConnectionValues handEdited = full;
    handEdited.host = meaningless;
    QTest::newRow("value not Base64: meaningless, no error")
        << QStringLiteral("value_not_base64.ini") << std::optional(handEdited);
}

void TestSettingsFile::startupReaderCopesWithFile()
{
    QFETCH(QString, file);
    QFETCH(std::optional<ConnectionValues>, expected);
    const std::optional<ConnectionValues> values = readConnectionSettings(fixture(file));
    // QCOMPARE returns from the slot on a mismatch. The dereferences below therefore run only when
    // both sides hold a value.
    QCOMPARE(bool(values), bool(expected));
    // The dialog reader tells a file that holds settings from one that does not alike.
    QCOMPARE(bool(readDialogSettings(fixture(file))), bool(expected));
    if (expected)
        QCOMPARE(describe(*values), describe(*expected));
}

void TestSettingsFile::dialogReaderTakesItsOwnDefaults()
{
    // This is the same key-less fixture as the startup row, but the dialog reader fills in its own
    // set of fallbacks, including scale and mode, which the startup reader does not return.
    const std::optional<DialogSettings> settings =
        readDialogSettings(fixture(QStringLiteral("section_without_keys.ini")));
    QVERIFY(settings);
    QCOMPARE(describe(settings->connection),
             describe(connection("127.0.0.1", "sa", QString(), "hos", "3306")));
    QCOMPARE(settings->scale, QStringLiteral("1.4"));
    QCOMPARE(settings->mode, QStringLiteral("1.พยาบาล"));
    QVERIFY(!settings->useUtf8);
}

void TestSettingsFile::useUtf8IsOnOnlyForY_data()
{
    // Each row writes one line under a SECURITY heading, so the file always counts as present.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("on");
    // Only an exact upper-case Y, after blanks around it are trimmed, turns the flag on. The key
    // name itself is matched regardless of case.
    QTest::newRow("Y") << QByteArray("use_UTF8=Y") << true;
    QTest::newRow("Y with blanks") << QByteArray("use_UTF8= Y ") << true;
    QTest::newRow("key in other case") << QByteArray("USE_utf8=Y") << true;
    QTest::newRow("N") << QByteArray("use_UTF8=N") << false;
    QTest::newRow("lower-case y") << QByteArray("use_UTF8=y") << false;
    QTest::newRow("Yes") << QByteArray("use_UTF8=Yes") << false;
    // The empty row writes just the heading and a blank line, so the reader returns settings with
    // the flag off.
    QTest::newRow("absent") << QByteArray() << false;
}

void TestSettingsFile::useUtf8IsOnOnlyForY()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, on);
    const QString path = m_dir.filePath(QStringLiteral("utf8.ini"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The line ends are CR LF, like those of the fixtures.
    file.write("[SECURITY]\r\n" + line + "\r\n");
    file.close();
    const std::optional<DialogSettings> settings = readDialogSettings(path);
    QVERIFY(settings);
    QCOMPARE(settings->useUtf8, on);
}

void TestSettingsFile::readsFileWrittenByOtherTool()
{
    // This file was written by the independent tool with every key present. Both readers must
    // agree on the connection values it holds.
    const QString path = fixture(QStringLiteral("written_by_other_tool.ini"));
    const ConnectionValues expected =
        connection("his-db.local", "nurse1", QStringLiteral("รหัส€ผ่าน"), "hosxp_pcu", "3307");
    const std::optional<ConnectionValues> startup = readConnectionSettings(path);
    QVERIFY(startup);
    QCOMPARE(describe(*startup), describe(expected));
    const std::optional<DialogSettings> dialog = readDialogSettings(path);
    QVERIFY(dialog);
    QCOMPARE(describe(dialog->connection), describe(expected));
    QCOMPARE(dialog->scale, QStringLiteral("1.4"));
    QCOMPARE(dialog->mode, QStringLiteral("2.แพทย์"));
    QVERIFY(dialog->useUtf8);
}

void TestSettingsFile::writesSameBytesAsOtherTool()
{
    const QString path = m_dir.filePath(QStringLiteral("new.ini"));
    // Removing any earlier copy makes this a write from scratch rather than an update.
    QFile::remove(path);
    DialogSettings entries;
    entries.connection.host = QStringLiteral("his-db.local");
    entries.connection.user = QStringLiteral("nurse1");
    entries.connection.db = QStringLiteral("hos");
    entries.connection.password = QStringLiteral("สมศรี");
    entries.connection.port = QStringLiteral("3307");
    entries.scale = QStringLiteral("1.4");
    entries.mode = QStringLiteral("2.แพทย์");
    entries.useUtf8 = true;
    writeSettings(path, entries);
    // The comparison is byte for byte, so key order, line ends, and the encoding of the Thai mode
    // and password all have to match the other tool's output exactly.
    QCOMPARE(fileBytes(path), fileBytes(fixture(QStringLiteral("expected_new_file.ini"))));
}

void TestSettingsFile::writtenValuesReadBack_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("readBack");
    QTest::newRow("empty password") << QString() << QString();
    QTest::newRow("Thai password") << QStringLiteral("รหัสผ่าน") << QStringLiteral("รหัสผ่าน");
    // A character that the file's code page cannot hold comes back as "?", so a written value and
    // its read-back can differ.
    QTest::newRow("character outside the code page")
        << QStringLiteral("pass日") << QStringLiteral("pass?");
}

// Over an existing file, as a second press of the connect button does.
void TestSettingsFile::writtenValuesReadBack()
{
    QFETCH(QString, password);
    QFETCH(QString, readBack);
    const QString path = m_dir.filePath(QStringLiteral("rewrite.ini"));
    QFile::remove(path);
    // The source file has use_UTF8 on and mode 2. After the write it must read back with the flag
    // off and mode 1, so old values are replaced rather than kept.
    QVERIFY(QFile::copy(fixture(QStringLiteral("written_by_other_tool.ini")), path));
    // The copy is made owner-writable so that writeSettings can replace it whatever permissions
    // the fixture carried.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    DialogSettings entries;
    entries.connection.host = QStringLiteral("hos");
    entries.connection.user = QStringLiteral("admin");
    entries.connection.db = QStringLiteral("hos");
    entries.connection.password = password;
    entries.connection.port = QStringLiteral("3306");
    entries.scale = QStringLiteral("1.4");
    entries.mode = QStringLiteral("1.พยาบาล");
    writeSettings(path, entries);

    const std::optional<ConnectionValues> values = readConnectionSettings(path);
    QVERIFY(values);
    QCOMPARE(describe(*values), describe(connection("hos", "admin", readBack, "hos", "3306")));
    // Splitting on LF alone leaves each CR in place, which is why the searched lines end in "\r".
    const QList<QByteArray> lines = fileBytes(path).split('\n');
    // Equal plain values give equal stored texts, whatever their key.
    QVERIFY(lines.contains("host_hosxp=Cd9r\r"));
    QVERIFY(lines.contains("db_hosxp=Cd9r\r"));
    // An empty password is stored as an empty value with nothing after the equals sign.
    if (password.isEmpty())
        QVERIFY(lines.contains("password_hosxp=\r"));
    const std::optional<DialogSettings> dialog = readDialogSettings(path);
    QVERIFY(dialog);
    // useUtf8 was never set on entries, and the fixture's Y must not survive the write.
    QVERIFY(!dialog->useUtf8);
    QCOMPARE(dialog->mode, QStringLiteral("1.พยาบาล"));
}

// IT's TLS keys: read back, written as plain keys of their own, and left as they are by the
// dialog's write; a file without them asks for nothing.
void TestSettingsFile::tlsSettingsSurviveTheDialog()
{
    const QString path = m_dir.filePath(QStringLiteral("tls.ini"));
    QFile::remove(path);
    QVERIFY(QFile::copy(fixture(QStringLiteral("written_by_other_tool.ini")), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    // The fixture has no TLS keys, so its TLS part equals a default-built TlsSettings.
    QCOMPARE(readConnectionSettings(path)->tls, TlsSettings());

    TlsSettings tls;
    tls.required = true;
    tls.serverSha256 = QStringLiteral("4C:BF:DF:FC:15:49:8E:2B:D2:98:92:CA:3F:1E:D6:83:65:0F:D2:18:"
                                      "C0:22:32:CF:4F:54:D0:81:BA:78:83:F4");
    tls.caFile = QStringLiteral("C:\\Korvalen\\his-ca.pem");
    // TLS keys have their own writer. The checks below show they are stored as plain text, unlike
    // the ciphered connection values.
    writeTlsSettings(path, tls);
    const QList<QByteArray> lines = fileBytes(path).split('\n');
    QVERIFY(lines.contains("tls_required=Y\r"));
    QVERIFY(lines.contains("tls_ca_file=C:\\Korvalen\\his-ca.pem\r"));

    // The dialog settings are read back, only the host is changed, and they are written again.
    // writeSettings receives no TLS data, so the keys written above must stay in the file
    // untouched.
    DialogSettings entries = *readDialogSettings(path);
    entries.connection.host = QStringLiteral("his-db.local");
    writeSettings(path, entries);
    const std::optional<ConnectionValues> values = readConnectionSettings(path);
    QCOMPARE(values->host, QStringLiteral("his-db.local"));
    QCOMPARE(values->tls, tls);
}

void TestSettingsFile::failedWriteNamesThePath()
{
    // The subfolder does not exist, so the write cannot succeed.
    const QString path = m_dir.filePath(QStringLiteral("no-such-folder/KORVALEN-WIN32.INI"));
    try {
        writeSettings(path, DialogSettings{});
        // Reached only if writeSettings returned without throwing.
        QFAIL("the write did not fail");
    } catch (const Error& e) {
        // The error text carries the full path that was tried.
        QCOMPARE(e.text(), QStringLiteral("Unable to write to ") + path);
    }
}

// No widget is involved, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestSettingsFile)
#include "TestSettingsFile.moc"
