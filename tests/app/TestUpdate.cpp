// The self-update at start-up, with a newer build published: the offer, the address from patch,
// the download from a web server of the test's own on 127.0.0.1 into the temporary folder, the
// progress bar, the check of the updater's signature, the updater's start and the window
// closing; and every way it stops early.
#include "app/SelfUpdate.h"
#include "base/DailyLog.h"
#include "db/SqlLiteral.h"
#include "support/LocalHttpServer.h"
#include "support/StartFixture.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QNetworkProxy>
#include <QProgressBar>
#include <QSaveFile>
#include <QtTest>
#include <memory>
#include <sodium.h>

namespace {
const QString confirmation = QStringLiteral("Please confirm Download New Version and install  ?");
const QString offline = QStringLiteral("โปรตตรวจสอบ Internet ! ");
const QString patient = QStringLiteral("000012345 : นางบุญมี ศรีสุข");
// Without pages, into the folder the program runs from.
QString silentInPlace(const FakePlatform& platform)
{
    return "/S /update /D=" + QDir::toNativeSeparators(QFileInfo(platform.executable).path());
}

QByteArray makeBody(int size)
{
    QByteArray body(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        body[i] = char((i * 31 + i / 256) % 256);
    return body;
}

// The operating system's reason, in its own words, why a file cannot be written there.
QString writeFailure(const QString& path)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) ? QStringLiteral("(writable)") : file.errorString();
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(no file)");
}

// An Ed25519 key pair of libsodium's making, new for each test run.
struct KeyPair
{
    KeyPair()
    {
        if (sodium_init() < 0)
            qFatal("libsodium did not start");
        publicKey.resize(crypto_sign_PUBLICKEYBYTES);
        secretKey.resize(crypto_sign_SECRETKEYBYTES);
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                            reinterpret_cast<unsigned char*>(secretKey.data()));
    }
    // The detached signature of the bytes.
    QByteArray sign(const QByteArray& file) const
    {
        QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(file.constData()),
                             static_cast<unsigned long long>(file.size()),
                             reinterpret_cast<const unsigned char*>(secretKey.constData()));
        return signature;
    }
    // The release statement the publisher puts beside the setup program of that build.
    QByteArray release(const QByteArray& file, qint64 build) const
    {
        QByteArray digest(crypto_hash_sha256_BYTES, Qt::Uninitialized);
        crypto_hash_sha256(reinterpret_cast<unsigned char*>(digest.data()),
                           reinterpret_cast<const unsigned char*>(file.constData()),
                           static_cast<unsigned long long>(file.size()));
        const QByteArray lines = "Korvalen update\nbuild " + QByteArray::number(build) + "\nsize " +
                                 QByteArray::number(file.size()) + "\nsha256 " + digest.toHex() +
                                 "\n";
        return lines + "signature " + sign(lines).toHex() + "\n";
    }
    QByteArray publicKey;
    QByteArray secretKey;
};

// The daily log's "update" lines, without their time and process.
QStringList updateSteps(const DailyLog& log, const QDate& day)
{
    QStringList steps; // the log's lines end in CR LF on Windows
    const QString text = QString::fromUtf8(contents(log.fileOf(day)));
    for (const QString& line : QString(text).replace(QLatin1String("\r\n"), "\n").split('\n'))
        if (line.contains("] update: "))
            steps << line.mid(line.indexOf("] update: ") + 10);
    return steps;
}

// A start-up that finds build 3680717 published and the updater's address in patch; the
// temporary folder is one of the test's own (empty: the system gave none).
struct UpdateStart
{
    explicit UpdateStart(const QString& tempFolder)
    {
        f.platform.temp = tempFolder.isEmpty() ? QString() : tempFolder + "/";
        f.db.exec("INSERT INTO sys_var VALUES ('application_korvalen', '3680717')");
        // As a build made without a publisher key, whatever key this one was made with.
        f.window().setUpdateKey(QByteArray());
    }
    void setAddress(const QVariant& url, const QString& fileName = "Korvalen.exe")
    {
        f.db.exec("INSERT INTO patch VALUES (" + sqlLiteral(fileName) + ", " + sqlLiteral(url) +
                  ")");
    }
    QString target() const { return f.platform.temp + "Quorbel_for_HOSxP_update.exe"; }
    QProgressBar* bar() { return f.find<QProgressBar>("ProgressBar1"); }
    QString published()
    {
        return f.db.value("select sys_value from sys_var where sys_name='application_korvalen'")
            .toString();
    }

    StartFixture f;
};
} // namespace

class TestUpdate : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void installsUpdaterAndCloses_data();
    void installsUpdaterAndCloses();
    void readsAddressForExecutableName_data();
    void readsAddressForExecutableName();
    void declinedUpdateLetsStartUpGoOn_data();
    void declinedUpdateLetsStartUpGoOn();
    void failedUpdateStopsTheTick_data();
    void failedUpdateStopsTheTick();
    void secondDownloadReplacesFirstFile();
    void updaterThatCannotStartIsReported();
    void updateStepsAreLogged();
    void startsOnlyThePublishersUpdater_data();
    void startsOnlyThePublishersUpdater();
    void updaterLeftBehindGoesAtTheNextStart();

private:
    std::unique_ptr<LocalHttpServer> server;
    std::unique_ptr<QTemporaryDir> temp;
    QByteArray body = makeBody(300000);
};

void TestUpdate::initTestCase()
{
    // Never let a proxy setting of the machine send test traffic anywhere but the loopback.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

// A new server for every case: Qt Network may send a request once more after its reply has
// finished, and that late request must not count for the next case.
void TestUpdate::init()
{
    server = std::make_unique<LocalHttpServer>();
    server->serve("/file", body);
    server->serveChunked("/chunked", body);
    server->redirect("/moved", server->url("/file"));
    server->dropAfter("/dropped", body, 100000);
    server->redirect("/to-file", "file:///bin/sh");
    server->serve("/second", "the second build's updater");
    server->serve("/file?token=abc", body);
    temp = std::make_unique<QTemporaryDir>();
    QVERIFY(temp->isValid());
}

void TestUpdate::installsUpdaterAndCloses_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("maximum");
    QTest::newRow("known size") << "/file" << int(body.size());
    QTest::newRow("size unknown") << "/chunked" << 0; // what the client reports
    QTest::newRow("after a redirect") << "/moved" << int(body.size());
}

void TestUpdate::installsUpdaterAndCloses()
{
    QFETCH(QString, path);
    QFETCH(int, maximum);
    UpdateStart u(temp->path());
    u.setAddress(server->url(path));
    u.f.messages.answers << true;
    QList<int> pointers; // the mouse pointer whenever the bar moves
    connect(u.bar(), &QProgressBar::valueChanged, this, [&pointers] {
        const QCursor* c = QGuiApplication::overrideCursor();
        pointers << (c ? int(c->shape()) : -1);
    });
    QVERIFY(u.f.startAndWait());

    QCOMPARE(u.f.messages.texts, QStringList{confirmation});
    QCOMPARE(contents(u.target()), body);
    QCOMPARE(u.bar()->maximum(), maximum);
    QCOMPARE(u.bar()->value(), int(body.size()));
    QVERIFY(!pointers.isEmpty());
    QCOMPARE(pointers, QList<int>(pointers.size(), int(Qt::WaitCursor)));
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QCOMPARE(u.f.platform.started, QStringList{"open " + u.target()});
    QCOMPARE(u.f.platform.parameters, QStringList{silentInPlace(u.f.platform)});
    QVERIFY(u.f.window().isHidden());
    // The window closed for the updater: no patient was loaded, nothing was published.
    QCOMPARE(u.f.window().panelText(7), QString());
    QCOMPARE(u.published(), QString("3680717"));
}

void TestUpdate::readsAddressForExecutableName_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("statement"); // as the server received it
    QTest::newRow("plain name") << "Korvalen.exe"
                                << "select url from patch where filename='Korvalen.exe'";
    // the quote doubled, which every sql_mode reads alike
    QTest::newRow("quote in the name") << "O'Brien.exe"
                                       << "select url from patch where filename='O''Brien.exe'";
}

void TestUpdate::readsAddressForExecutableName()
{
    QFETCH(QString, executable);
    QFETCH(QString, statement);
    UpdateStart u(temp->path());
    u.f.platform.executable = u.f.folder.filePath(executable);
    u.setAddress(server->url("/file"), executable);
    u.setAddress(server->url("/not-this-one"), "Other.exe");
    u.f.messages.answers << true;
    QStringList sent;
    u.f.window().DSDM().DSDBConnection.setObserver([&sent](const QString& sql) { sent << sql; });
    QVERIFY(u.f.startAndWait());
    QVERIFY2(sent.contains(statement), qPrintable(sent.filter("patch").join('\n')));
    QCOMPARE(server->pathsAsked(), QStringList{"/file"});
    QCOMPARE(u.f.platform.started, QStringList{"open " + u.target()});
    QCOMPARE(u.f.platform.parameters, QStringList{silentInPlace(u.f.platform)});
}

void TestUpdate::declinedUpdateLetsStartUpGoOn_data()
{
    QTest::addColumn<bool>("online");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("offline") << false << QStringList{offline};
    QTest::newRow("answered No") << true << QStringList{confirmation};
}

void TestUpdate::declinedUpdateLetsStartUpGoOn()
{
    QFETCH(bool, online);
    QFETCH(QStringList, messages);
    UpdateStart u(temp->path());
    u.setAddress(server->url("/file"));
    u.f.platform.internet = online;
    u.f.messages.answers << false;
    QVERIFY(u.f.startAndWait());
    QCOMPARE(u.f.messages.texts, messages);
    QCOMPARE(server->requests, QStringList());
    QVERIFY(!QFile::exists(u.target()));
    QCOMPARE(u.f.platform.started, QStringList());
    QCOMPARE(u.published(), QString("3680717"));
    QVERIFY(u.f.window().isVisible());
    QCOMPARE(u.f.window().panelText(7), patient);
    QCOMPARE(u.f.window().serviceList().pp_special_cds.rowCount(), 2);
}

void TestUpdate::failedUpdateStopsTheTick_data()
{
    // "{server}": the test's web server, "{login}" the same with a user name and password in
    // the address; "{target}": where the updater would have gone.
    QTest::addColumn<QVariant>("address"); // invalid: no patch row
    QTest::addColumn<QString>("folder");   // the temporary folder; "{temp}": the test's own
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("requests");
    const QString invalid = QStringLiteral("Invalid Upgrade URL");
    // A failed download says in Thai what to do, then what went wrong.
    const QString failed =
        QStringLiteral("ดาวน์โหลดโปรแกรมรุ่นใหม่ไม่สำเร็จ กรุณาปิดโปรแกรมแล้วเปิดใหม่ หรือแจ้งผู้ดูแลระบบ\n");
    const QString refused =
        failed + "Address refused, only http and https addresses are downloaded: ";

    QTest::newRow("no patch row") << QVariant() << "{temp}" << invalid << QStringList();
    QTest::newRow("NULL address") << sqlNull() << "{temp}" << invalid << QStringList();
    QTest::newRow("empty address") << QVariant("") << "{temp}" << invalid << QStringList();
    QTest::newRow("blanks only") << QVariant("    ") << "{temp}" << invalid << QStringList();
    QTest::newRow("blanks and control characters")
        << QVariant(" \t\r\n\x01 ") << "{temp}" << invalid << QStringList();
    QTest::newRow("404") << QVariant("{server}/missing") << "{temp}"
                         << failed + "Download failed, the server answered HTTP 404 Not Found: "
                                     "{server}/missing"
                         << QStringList{"/missing"};
    QTest::newRow("user, password and token left out")
        << QVariant("{login}/missing?token=abc") << "{temp}"
        << failed + "Download failed, the server answered HTTP 404 Not Found: {server}/missing"
        << QStringList{"/missing?token=abc"};
    QTest::newRow("connection dropped half-way")
        << QVariant("{server}/dropped") << "{temp}"
        << failed + "Download failed, the connection closed before the whole file arrived: "
                    "{server}/dropped"
        << QStringList{"/dropped"};
    QTest::newRow("ftp address") << QVariant("ftp://127.0.0.1/file") << "{temp}"
                                 << refused + "ftp://127.0.0.1/file" << QStringList();
    QTest::newRow("local file address")
        << QVariant("file:///bin/sh") << "{temp}" << refused + "file:///bin/sh" << QStringList();
    QTest::newRow("redirect to a local file")
        << QVariant("{server}/to-file") << "{temp}"
        << failed + "Download failed, redirect refused from {server}/to-file to file:///bin/sh"
        << QStringList{"/to-file"};
    QTest::newRow("file cannot be written")
        << QVariant("{server}/file") << "{temp}/no-such-folder"
        << failed + "Cannot write the update file {target}: {reason}" << QStringList();
    QTest::newRow("larger than a setup program may be")
        << QVariant("{server}/huge") << "{temp}"
        << failed + QString("Download failed, the file is larger than %1 bytes: {server}/huge")
                        .arg(UpdaterMaxBytes)
        << QStringList{"/huge"};
    // Not a name in the working folder, which the shell would search for.
    QTest::newRow("no temporary folder")
        << QVariant("{server}/file") << QString() << "temporary folder not found" << QStringList();
}

void TestUpdate::failedUpdateStopsTheTick()
{
    QFETCH(QVariant, address);
    QFETCH(QString, folder);
    QFETCH(QString, error);
    QFETCH(QStringList, requests);
    if (address == QVariant("{server}/huge"))
        server->serve("/huge", QByteArray(UpdaterMaxBytes + 1, 'x'));
    UpdateStart u(folder.replace("{temp}", temp->path()));
    const QString base = server->url(QString());
    const QString login = QString(base).replace("http://", "http://upd:s3cret@");
    if (address.isValid())
        u.setAddress(isSqlNull(address)
                         ? address
                         : address.toString().replace("{server}", base).replace("{login}", login));
    u.f.messages.answers << true;
    QVERIFY(u.f.startAndWait());

    error.replace("{server}", base)
        .replace("{target}", QDir::toNativeSeparators(u.target()))
        .replace("{reason}", writeFailure(u.target()));
    QCOMPARE(u.f.messages.texts, (QStringList{confirmation, error}));
    QCOMPARE(server->pathsAsked(), requests);
    QVERIFY(!QFile::exists(u.target()));
    if (QDir(temp->path()).exists()) // nothing left, not even part of the download
        QCOMPARE(QDir(temp->path()).entryList(QDir::Files), QStringList());
    QCOMPARE(u.f.platform.started, QStringList());
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QCOMPARE(u.published(), QString("3680717"));
    // The error ended the tick: the window stays, without the visit context.
    QVERIFY(u.f.window().isVisible());
    QCOMPARE(u.f.window().panelText(7), QString());
    QVERIFY(!u.f.window().serviceList().pp_special_cds.isActive());
}

void TestUpdate::secondDownloadReplacesFirstFile()
{
    for (const char* path : {"/file", "/second"}) {
        UpdateStart u(temp->path());
        u.setAddress(server->url(path));
        u.f.messages.answers << true;
        QVERIFY(u.f.startAndWait());
        QCOMPARE(u.f.platform.started, QStringList{"open " + u.target()});
        QCOMPARE(u.f.platform.parameters, QStringList{silentInPlace(u.f.platform)});
    }
    QCOMPARE(contents(temp->filePath("Quorbel_for_HOSxP_update.exe")),
             QByteArray("the second build's updater"));
    QCOMPARE(QDir(temp->path()).entryList(QDir::Files),
             QStringList{"Quorbel_for_HOSxP_update.exe"});
}

void TestUpdate::updateStepsAreLogged()
{
    QTemporaryDir folder;
    DailyLog log(folder.path());
    log.setClock([] { return QDateTime(QDate(2026, 3, 4), QTime(8, 0)); });
    DailyLog::install(&log);
    UpdateStart u(temp->path());
    // Logged without the user name, the password and the query.
    u.setAddress(server->url("/file?token=abc").replace("http://", "http://upd:s3cret@"));
    u.f.messages.answers << true;
    QVERIFY(u.f.startAndWait());
    DailyLog::install(nullptr);

    QCOMPARE(updateSteps(log, QDate(2026, 3, 4)),
             (QStringList{"published build 3680717, this build 3680716",
                          "downloading " + server->url("/file") + " to " +
                              QDir::toNativeSeparators(u.target()),
                          QString("%1 bytes saved").arg(body.size()),
                          "not verified: this build was made without a publisher key",
                          "updater started; the program closes"}));
}

void TestUpdate::updaterThatCannotStartIsReported()
{
    UpdateStart u(temp->path());
    u.setAddress(server->url("/file"));
    u.f.messages.answers << true;
    u.f.platform.startSucceeds = false;
    QVERIFY(u.f.startAndWait());

    QCOMPARE(u.f.messages.texts,
             (QStringList{confirmation,
                          QStringLiteral("เปิดโปรแกรมปรับปรุงรุ่นไม่ได้ แจ้งผู้ดูแลระบบ\r") + u.target()}));
    QCOMPARE(u.f.platform.started, QStringList{"open " + u.target()});
    QCOMPARE(u.f.platform.parameters, QStringList{silentInPlace(u.f.platform)});
    // The window stays, and start-up goes on to the patient.
    QVERIFY(u.f.window().isVisible());
    QCOMPARE(u.f.window().panelText(7), patient);
}

void TestUpdate::startsOnlyThePublishersUpdater_data()
{
    // This build is 3680716; 3680717 is published in sys_var.
    // key: the publisher key the program carries, "publisher" or "none" (a build made without).
    // release: what is served beside the updater as "/update.exe.release": the publisher's
    // statement of `build` for the file as signed, "other key" (the same signed with another),
    // "other file" (the publisher's, for another setup program), "not a statement", or "none"
    // (404).
    // served: the updater as served, "as signed" or "changed after signing" (one byte other).
    // check: the daily log's line about the check; "{server}" is the test's web server.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("release");
    QTest::addColumn<qint64>("build");
    QTest::addColumn<QString>("served");
    QTest::addColumn<bool>("started");
    QTest::addColumn<QString>("check");
    const QString badSignature = QStringLiteral(
        "refused, not verified: the release statement's signature does not match this build's "
        "publisher key (signed with another key, or changed after signing)");
    const QString otherFile = QStringLiteral(
        "refused, not verified: the setup program (300000 bytes) is not the one the release "
        "statement of build 3680717 describes (%1 bytes): changed after signing, or another "
        "build's");
    QTest::newRow("a newer build, signed")
        << "publisher"
        << "publisher" << qint64(3680717) << "as signed" << true
        << "build 3680717 verified with this build's publisher key";
    QTest::newRow("far newer than published, signed")
        << "publisher"
        << "publisher" << qint64(3690000) << "as signed" << true
        << "build 3690000 verified with this build's publisher key";
    QTest::newRow("this same build, signed")
        << "publisher"
        << "publisher" << qint64(3680716) << "as signed" << false
        << "refused: the setup program is build 3680716, not newer than this build 3680716";
    QTest::newRow("an older build, signed, under the newer published number")
        << "publisher"
        << "publisher" << qint64(3680715) << "as signed" << false
        << "refused: the setup program is build 3680715, not newer than this build 3680716";
    QTest::newRow("signed with another key")
        << "publisher"
        << "other key" << qint64(3680717) << "as signed" << false << badSignature;
    QTest::newRow("no release statement")
        << "publisher"
        << "none" << qint64(3680717) << "as signed" << false
        << "refused, not verified: no release statement (Download failed, the server answered "
           "HTTP 404 Not Found: {server}/update.exe.release)";
    QTest::newRow("setup program changed after signing")
        << "publisher"
        << "publisher" << qint64(3680717) << "changed after signing" << false
        << otherFile.arg(300000);
    QTest::newRow("the statement of another setup program")
        << "publisher"
        << "other file" << qint64(3680717) << "as signed" << false << otherFile.arg(26);
    QTest::newRow("release file that is not a statement")
        << "publisher"
        << "not a statement" << qint64(3680717) << "as signed" << false
        << "refused, not verified: the release file is not a release statement (22 bytes)";
    QTest::newRow("build without a key")
        << "none"
        << "none" << qint64(3680717) << "as signed" << true
        << "not verified: this build was made without a publisher key";
}

void TestUpdate::startsOnlyThePublishersUpdater()
{
    QFETCH(QString, key);
    QFETCH(QString, release);
    QFETCH(qint64, build);
    QFETCH(QString, served);
    QFETCH(bool, started);
    QFETCH(QString, check);
    const KeyPair publisher;
    const KeyPair other;
    QByteArray updater = body;
    if (served == "changed after signing")
        updater[1000] = char(updater[1000] ^ 0x01);
    server->serve("/update.exe", updater);
    if (release == "publisher")
        server->serve("/update.exe.release", publisher.release(body, build));
    else if (release == "other key")
        server->serve("/update.exe.release", other.release(body, build));
    else if (release == "other file")
        server->serve("/update.exe.release",
                      publisher.release("the second build's updater", build));
    else if (release == "not a statement")
        server->serve("/update.exe.release", "<html>moved</html>\r\n\r\n");

    QTemporaryDir folder;
    DailyLog log(folder.path());
    log.setClock([] { return QDateTime(QDate(2026, 3, 4), QTime(8, 0)); });
    DailyLog::install(&log);
    UpdateStart u(temp->path());
    u.f.window().setUpdateKey(key == "publisher" ? publisher.publicKey : QByteArray());
    u.setAddress(server->url("/update.exe"));
    u.f.messages.answers << true;
    QVERIFY(u.f.startAndWait());
    DailyLog::install(nullptr);

    const QString base = server->url(QString());
    check.replace("{server}", base);
    const QString downloading =
        "downloading " + server->url("/update.exe") + " to " + QDir::toNativeSeparators(u.target());
    const QString published = "published build 3680717, this build 3680716";
    const QString saved = QString("%1 bytes saved").arg(updater.size());
    QCOMPARE(server->pathsAsked(), key == "none"
                                       ? QStringList{"/update.exe"}
                                       : (QStringList{"/update.exe", "/update.exe.release"}));
    if (started) {
        QCOMPARE(u.f.messages.texts, QStringList{confirmation});
        QCOMPARE(contents(u.target()), updater);
        QCOMPARE(QDir(temp->path()).entryList(QDir::Files),
                 QStringList{"Quorbel_for_HOSxP_update.exe"});
        QCOMPARE(u.f.platform.started, QStringList{"open " + u.target()});
        QCOMPARE(u.f.platform.parameters, QStringList{silentInPlace(u.f.platform)});
        QVERIFY(u.f.window().isHidden());
        QCOMPARE(updateSteps(log, QDate(2026, 3, 4)),
                 (QStringList{published, downloading, saved, check,
                              "updater started; the program closes"}));
    } else {
        // Not left in the folder, never started; the nurse is told to call IT, then the detail.
        const bool older = check.startsWith("refused: ");
        const QString refusal =
            older ? QStringLiteral("โปรแกรมที่ดาวน์โหลดมาไม่ใช่รุ่นที่ใหม่กว่ารุ่นที่ใช้อยู่ จึงไม่ได้ติดตั้ง "
                                   "กรุณาแจ้งเจ้าหน้าที่ IT\nThe update was refused: ") +
                        check.mid(QStringLiteral("refused: ").size())
                  : QStringLiteral("ตรวจสอบไม่ได้ว่าโปรแกรมรุ่นใหม่มาจากผู้พัฒนาจริง จึงไม่ได้ติดตั้ง "
                                   "กรุณาแจ้งเจ้าหน้าที่ IT\nThe update was not verified: ") +
                        check.mid(QStringLiteral("refused, not verified: ").size());
        QCOMPARE(u.f.messages.texts, (QStringList{confirmation, refusal}));
        QCOMPARE(QDir(temp->path()).entryList(QDir::Files), QStringList());
        QCOMPARE(u.f.platform.started, QStringList());
        QCOMPARE(updateSteps(log, QDate(2026, 3, 4)),
                 (QStringList{published, downloading, saved, check}));
        // Start-up goes on to the patient; the published build stays for the next start.
        QVERIFY(u.f.window().isVisible());
        QCOMPARE(u.f.window().panelText(7), patient);
        QCOMPARE(u.published(), QString("3680717"));
    }
}

// The updater that ran last time is no longer needed once this build is the published one.
void TestUpdate::updaterLeftBehindGoesAtTheNextStart()
{
    StartFixture f;
    f.platform.temp = temp->path() + "/";
    QFile left(temp->filePath("Quorbel_for_HOSxP_update.exe"));
    QVERIFY(left.open(QIODevice::WriteOnly));
    left.write(body);
    left.close();
    QFile other(temp->filePath("another program's file.exe"));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.close();
    QVERIFY(f.startAndWait());
    QCOMPARE(f.messages.texts, QStringList());
    QCOMPARE(QDir(temp->path()).entryList(QDir::Files), QStringList{"another program's file.exe"});
    QCOMPARE(f.window().panelText(7), patient);
}

QTEST_MAIN(TestUpdate)
#include "TestUpdate.moc"
