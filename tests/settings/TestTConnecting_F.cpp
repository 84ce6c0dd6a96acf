// The connection dialog driven through its widgets, found by objectName, with the settings
// file in a temporary folder and a recorder for messages and for what it hands on.
#include "settings/SettingsFile.h"
#include "settings/TConnecting_F.h"
#include "support/RecordingMessages.h"
#include "support/SettingsFixtures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>
#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace {

// Searches all descendants of the dialog by objectName. A missing widget logs its name and returns
// null, so a renamed control is named in the log before the null pointer is used.
template <typename W> W* child(QWidget& dialog, const char* name)
{
    W* widget = dialog.findChild<W*>(QLatin1String(name));
    if (!widget)
        qWarning("no widget named %s", name);
    return widget;
}

#ifndef Q_OS_WIN
// While it lives, the folder takes no new file but its files may still be written: what the
// installers give the users on the program's folder. For root, whom modes do not stop, the
// folder is made immutable.
class FolderWithoutNewFiles
{
public:
    // Under root, permission bits do not stop writes, so the folder is made immutable with chattr.
    // Otherwise the owner keeps only read and search on the folder. This blocks new files while
    // the existing file's own mode still allows writing it.
    explicit FolderWithoutNewFiles(QString folder) : m_folder(std::move(folder))
    {
        if (geteuid() == 0)
            m_locked = QProcess::execute(QStringLiteral("chattr"), {"+i", m_folder}) == 0;
        else
            m_locked = QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::ExeOwner);
    }
    // Lifts the lock so that QTemporaryDir can delete the folder. For a non-root user, this
    // restores owner read, write and search.
    ~FolderWithoutNewFiles()
    {
        if (geteuid() == 0)
            QProcess::execute(QStringLiteral("chattr"), {"-i", m_folder});
        else
            QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Tests check this first: chattr can be missing or fail, and a lock that did nothing would let
    // the test pass without proving anything.
    bool locked() const { return m_locked; }

private:
    QString m_folder;
    // Stays false unless the constructor's chattr call or permission change reports success.
    bool m_locked = false;
};
#endif

} // namespace

// Before every slot, init resets the path, the message record and the handed-on list, so no slot
// sees another's file, messages or callbacks.
class TestTConnecting_F : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void showsPresetsWithoutFile();
    void fillsBoxesFromFile();
    void controlsCarryTheirCaptions_data();
    void controlsCarryTheirCaptions();
    void connectWritesNineEntriesAndHandsValuesOn_data();
    void connectWritesNineEntriesAndHandsValuesOn();
    void useUtf8IsStoredAndShownAgain_data();
    void useUtf8IsStoredAndShownAgain();
    void closeChangesNothing();
    void failedWriteKeepsDialogOpen();
    void savesWhereOnlyTheFileMayChange();
    void connectKeepsTheFilesTlsSettings();

private:
    // Builds and shows the dialog over m_path, recording what reaches onConnect.
    std::unique_ptr<TConnecting_F> openDialog();

    QTemporaryDir m_dir;
    // Points into m_dir after init. Two slots point it elsewhere before opening the dialog, and
    // the next init points it back.
    QString m_path;
    // Collects every message text the dialog shows; most slots expect it to stay empty.
    RecordingMessages m_messages;
    // The dialog's callback appends one entry per call, so the size counts how often values were
    // handed on.
    QList<ConnectionValues> m_handedOn;
};

// QtTest calls this before each slot. Removing the file makes "no file" the starting state unless
// a slot copies a fixture in.
void TestTConnecting_F::init()
{
    m_path = m_dir.filePath(QStringLiteral("KORVALEN-WIN32.INI"));
    QFile::remove(m_path);
    m_messages = RecordingMessages();
    m_handedOn.clear();
}

std::unique_ptr<TConnecting_F> TestTConnecting_F::openDialog()
{
    auto dialog = std::make_unique<TConnecting_F>(
        m_path, m_messages, [this](const ConnectionValues& v) { m_handedOn << v; });
    dialog->show();
    // Focus and visibility checks need a window that is really shown. A failed wait only warns, so
    // the later checks report what actually differs.
    if (!QTest::qWaitForWindowExposed(dialog.get()))
        qWarning("the dialog was not shown");
    return dialog;
}

void TestTConnecting_F::showsPresetsWithoutFile()
{
    auto dialog = openDialog();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Connecting"));
    QCOMPARE(child<QLineEdit>(*dialog, "host_hosxp")->text(), QStringLiteral("127.0.0.1"));
    QCOMPARE(child<QLineEdit>(*dialog, "db_hosxp")->text(), QStringLiteral("hosxp_pcu"));
    QCOMPARE(child<QLineEdit>(*dialog, "user_hosxp")->text(), QStringLiteral("sa"));
    auto* password = child<QLineEdit>(*dialog, "password_hosxp");
    // The preset password is checked only by its length and by being masked.
    QCOMPARE(password->text().size(), 2);
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    QCOMPARE(child<QSpinBox>(*dialog, "port_hosxp")->value(), 3306);
    QVERIFY(!child<QCheckBox>(*dialog, "use_UTF8")->isChecked());
    // The three defaults are carried, never shown.
    for (const char* name : {"open_printserver", "scale_opdcard", "mode_opdcard"})
        QVERIFY2(!child<QWidget>(*dialog, name)->isVisibleTo(dialog.get()), name);
    QVERIFY(!child<QCheckBox>(*dialog, "open_printserver")->isEnabled());
    QCOMPARE(child<QComboBox>(*dialog, "mode_opdcard")->currentText(), QStringLiteral("1.พยาบาล"));
    QCOMPARE(child<QComboBox>(*dialog, "scale_opdcard")->currentText(), QStringLiteral("1.4"));
    QVERIFY(!(dialog->windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
    // Focus arrives through the event loop after showing, so the check retries until the connect
    // button holds it.
    QTRY_COMPARE(QApplication::focusWidget(), child<QWidget>(*dialog, "cxButton1"));
    // Opening the dialog without a file must not create one.
    QVERIFY(!QFile::exists(m_path));
    QVERIFY(m_messages.texts.isEmpty());
}

// The file lacks db_hosxp, so the database box shows the default, not the preset.
void TestTConnecting_F::fillsBoxesFromFile()
{
    QVERIFY(QFile::copy(fixture(QStringLiteral("db_key_missing.ini")), m_path));
    auto dialog = openDialog();
    QCOMPARE(child<QLineEdit>(*dialog, "host_hosxp")->text(), QStringLiteral("his-db.local"));
    QCOMPARE(child<QLineEdit>(*dialog, "db_hosxp")->text(), QStringLiteral("hos"));
    QCOMPARE(child<QLineEdit>(*dialog, "user_hosxp")->text(), QStringLiteral("nurse1"));
    QCOMPARE(child<QLineEdit>(*dialog, "password_hosxp")->text(), QStringLiteral("pw"));
    QCOMPARE(child<QSpinBox>(*dialog, "port_hosxp")->value(), 3307);
    QVERIFY(m_messages.texts.isEmpty());
}

void TestTConnecting_F::controlsCarryTheirCaptions_data()
{
    // Each control's accessible name must equal the caption. Buttons must also show the caption as
    // their text.
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QString>("caption");
    QTest::newRow("host") << QStringLiteral("host_hosxp") << QStringLiteral("HOST");
    QTest::newRow("db") << QStringLiteral("db_hosxp") << QStringLiteral("DB");
    QTest::newRow("user") << QStringLiteral("user_hosxp") << QStringLiteral("User");
    QTest::newRow("password") << QStringLiteral("password_hosxp") << QStringLiteral("Pass");
    QTest::newRow("port") << QStringLiteral("port_hosxp") << QStringLiteral("PORT");
    QTest::newRow("use UTF8") << QStringLiteral("use_UTF8") << QStringLiteral("use UTF8");
    QTest::newRow("connect") << QStringLiteral("cxButton1") << QStringLiteral("เชื่อมต่อ");
    QTest::newRow("close") << QStringLiteral("cxButton2") << QStringLiteral("Close");
    QTest::newRow("print server") << QStringLiteral("open_printserver")
                                  << QStringLiteral("เปิด Print Server หลังเข้าใช้งาน");
    QTest::newRow("scale") << QStringLiteral("scale_opdcard") << QStringLiteral("Scale OPDCARD");
    QTest::newRow("mode") << QStringLiteral("mode_opdcard") << QStringLiteral("Mode");
}

void TestTConnecting_F::controlsCarryTheirCaptions()
{
    QFETCH(QString, objectName);
    QFETCH(QString, caption);
    auto dialog = openDialog();
    QWidget* widget = dialog->findChild<QWidget*>(objectName);
    QVERIFY2(widget, qPrintable(objectName));
    QCOMPARE(widget->accessibleName(), caption);
    // QCheckBox derives from QAbstractButton, so the use UTF8 and print server boxes have their
    // text checked too.
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        QCOMPARE(button->text(), caption);
}

// Expected stored texts from the independent Python tool (see TestSettingsCipher).
void TestTConnecting_F::connectWritesNineEntriesAndHandsValuesOn_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("storedPassword");
    // An empty password is stored as an empty value; the Thai one must match the stored text the
    // other tool computed.
    QTest::newRow("empty password") << QString() << QByteArray();
    QTest::newRow("Thai password") << QStringLiteral("สมศรี") << QByteArray("q3HQuao=");
}

void TestTConnecting_F::connectWritesNineEntriesAndHandsValuesOn()
{
    QFETCH(QString, password);
    QFETCH(QByteArray, storedPassword);
    auto dialog = openDialog();
    // The db box is the only preset changed. Every other value written comes from the dialog's
    // presets or hidden defaults.
    child<QLineEdit>(*dialog, "db_hosxp")->setText(QStringLiteral("hos"));
    auto* passwordBox = child<QLineEdit>(*dialog, "password_hosxp");
    // QTest types Latin-1 only, so the Thai text is put in directly.
    passwordBox->setText(password);
    // One click must do three things: write the file, pass the values on once, and accept the
    // dialog.
    QTest::mouseClick(child<QPushButton>(*dialog, "cxButton1"), Qt::LeftButton);

    // The heading is followed by nine entries in a fixed order. Host, user, db, password and port
    // are ciphered. Scale, mode, print server and UTF-8 are plain, with the mode's Thai text
    // compared as raw bytes. Nothing else may appear in the file.
    const QList<QByteArray> expected{"[SECURITY]",
                                     "host_hosxp=UIIvVE88kmLy",
                                     "user_hosxp=EtE=",
                                     "db_hosxp=Cd9r",
                                     "password_hosxp=" + storedPassword,
                                     "port_hosxp=UoMoTA==",
                                     "scale_opdcard=1.4",
                                     "mode_opdcard=1.\xbe\xc2\xd2\xba\xd2\xc5",
                                     "open_printserver=N",
                                     "use_UTF8=N"};
    QByteArray expectedBytes;
    for (const QByteArray& line : expected)
        expectedBytes += line + "\r\n";
    // The comparison is byte for byte, so each line, the last one included, must end in CR LF.
    QCOMPARE(fileBytes(m_path), expectedBytes);

    QCOMPARE(m_handedOn.size(), 1);
    // What is handed on are the plain texts, not the stored ones; the spin box's port arrives as
    // the text "3306".
    const ConnectionValues sent{QStringLiteral("127.0.0.1"), QStringLiteral("sa"), password,
                                QStringLiteral("hos"), QStringLiteral("3306")};
    QCOMPARE(describe(m_handedOn.first()), describe(sent));
    // The hidden print server box stays unchecked, matching the stored N.
    QVERIFY(!child<QCheckBox>(*dialog, "open_printserver")->isChecked());
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QVERIFY(!dialog->isVisible());
    QVERIFY(m_messages.texts.isEmpty());
}

void TestTConnecting_F::useUtf8IsStoredAndShownAgain_data()
{
    QTest::addColumn<bool>("check");
    QTest::addColumn<QByteArray>("storedLine");
    // Each line keeps its "\r" because the file is later split on LF only.
    QTest::newRow("checked") << true << QByteArray("use_UTF8=Y\r");
    QTest::newRow("unchecked") << false << QByteArray("use_UTF8=N\r");
}

void TestTConnecting_F::useUtf8IsStoredAndShownAgain()
{
    QFETCH(bool, check);
    QFETCH(QByteArray, storedLine);
    {
        auto dialog = openDialog();
        if (check) {
            // On the indicator: the box is wider than its indicator and caption.
            auto* box = child<QCheckBox>(*dialog, "use_UTF8");
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
            QVERIFY(box->isChecked());
        }
        QTest::mouseClick(child<QPushButton>(*dialog, "cxButton1"), Qt::LeftButton);
    }
    // The line shows that the click changed what was saved, not just the box.
    QVERIFY(fileBytes(m_path).split('\n').contains(storedLine));
    auto reopened = openDialog();
    QCOMPARE(child<QCheckBox>(*reopened, "use_UTF8")->isChecked(), check);
    QVERIFY(m_messages.texts.isEmpty());
}

void TestTConnecting_F::closeChangesNothing()
{
    // Starting from a full file means any write would show up as changed bytes.
    QVERIFY(QFile::copy(fixture(QStringLiteral("written_by_other_tool.ini")), m_path));
    const QByteArray before = fileBytes(m_path);
    auto dialog = openDialog();
    // An edit is made before closing, so a close that saved anything would alter the file.
    child<QLineEdit>(*dialog, "host_hosxp")->setText(QStringLiteral("elsewhere"));
    QTest::mouseClick(child<QPushButton>(*dialog, "cxButton2"), Qt::LeftButton);
    QCOMPARE(fileBytes(m_path), before);
    QVERIFY(m_handedOn.isEmpty());
    // Close rejects and hides the dialog without calling the callback.
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    QVERIFY(!dialog->isVisible());
    QVERIFY(m_messages.texts.isEmpty());
}

void TestTConnecting_F::failedWriteKeepsDialogOpen()
{
    // The missing subfolder makes the connect write fail before anything is handed on.
    m_path = m_dir.filePath(QStringLiteral("no-such-folder/KORVALEN-WIN32.INI"));
    auto dialog = openDialog();
    QTest::mouseClick(child<QPushButton>(*dialog, "cxButton1"), Qt::LeftButton);
    // Exactly one message is expected, and it names the path that could not be written.
    QCOMPARE(m_messages.texts, QStringList{QStringLiteral("Unable to write to ") + m_path});
    QVERIFY(m_handedOn.isEmpty());
    QVERIFY(dialog->isVisible());
    // The failed write leaves no file behind.
    QVERIFY(!QFile::exists(m_path));
}

// As installed: the folder is the administrators', only the (empty) settings file the users'.
void TestTConnecting_F::savesWhereOnlyTheFileMayChange()
{
#ifdef Q_OS_WIN
    QSKIP("Wine gives every program every right; scripts/check-installer locks the installed "
          "folder from Linux and writes the settings file there");
#else
    // A separate folder is used so that the lock covers only it, while m_dir stays writable for
    // the other slots.
    QTemporaryDir folder;
    m_path = folder.filePath(QStringLiteral("KORVALEN-WIN32.INI"));
    {
        // The empty file is made before the lock, as installers leave it; the scope closes it
        // before locking.
        QFile empty(m_path);
        QVERIFY(empty.open(QIODevice::WriteOnly));
    }
    FolderWithoutNewFiles lock(folder.path());
    // If the lock did not take, the slot stops here instead of passing without testing anything.
    QVERIFY(lock.locked());
    {
        // The probe confirms that the folder really refuses a new file.
        QFile probe(folder.filePath(QStringLiteral("probe")));
        QVERIFY2(!probe.open(QIODevice::WriteOnly), "the folder still takes new files");
    }
    auto dialog = openDialog();
    child<QLineEdit>(*dialog, "db_hosxp")->setText(QStringLiteral("hos"));
    QTest::mouseClick(child<QPushButton>(*dialog, "cxButton1"), Qt::LeftButton);

    // No message and one handoff mean the save worked by rewriting the existing file in place,
    // since any extra file in this folder would fail to be created.
    QCOMPARE(m_messages.texts, QStringList());
    QCOMPARE(m_handedOn.size(), 1);
    QVERIFY(fileBytes(m_path).startsWith("[SECURITY]\r\nhost_hosxp=UIIvVE88kmLy\r\n"));
    // Ten line ends: one for the heading and one for each of the nine entries.
    QCOMPARE(fileBytes(m_path).count("\r\n"), 10);
    // Hidden files are listed too, so a leftover temporary or backup file would show up here.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{"KORVALEN-WIN32.INI"});
#endif
}

// A file where IT required TLS and pinned the server: the dialog's connect writes its nine
// entries and the connection it hands on still demands what the file says.
void TestTConnecting_F::connectKeepsTheFilesTlsSettings()
{
    // The file is set up with the library's own writers: writeSettings for the nine entries, then
    // writeTlsSettings to add the TLS keys beside them.
    writeSettings(
        m_path,
        DialogSettings{ConnectionValues{QStringLiteral("10.0.0.5"), QStringLiteral("sa"), QString(),
                                        QStringLiteral("hos"), QStringLiteral("3306")},
                       QStringLiteral("1.4"), QStringLiteral("1.พยาบาล"), false});
    TlsSettings tls;
    tls.required = true;
    // 64 characters is the length of a SHA-256 digest written in hex.
    tls.serverSha256 = QString(64, QLatin1Char('a'));
    writeTlsSettings(m_path, tls);
    auto dialog = openDialog();
    QTest::mouseClick(child<QPushButton>(*dialog, "cxButton1"), Qt::LeftButton);
    QCOMPARE(m_handedOn.size(), 1);
    // Both the handed-on values and the file after the dialog's write keep the TLS settings.
    QCOMPARE(m_handedOn.first().tls, tls);
    QCOMPARE(readConnectionSettings(m_path)->tls, tls);
}

// The full application main is used because these tests show real widgets.
QTEST_MAIN(TestTConnecting_F)
#include "TestTConnecting_F.moc"
