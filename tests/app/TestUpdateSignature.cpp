// The release check against what the publisher's own tool makes: scripts/sign-update (OpenSSL)
// made a key pair and signed a file as build 3680717 before this test (CTest's fixture), and
// the check must accept exactly that file with exactly that key, for an older build only.
#include "app/UpdateSignature.h"

#include <QFile>
#include <QtTest>

namespace {
QByteArray contents(const QString& name)
{
    QFile file(QStringLiteral(SIGNED_UPDATE_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("%s is missing: the fixture sign_update makes it", qPrintable(file.fileName()));
    return file.readAll();
}
} // namespace

class TestUpdateSignature : public QObject
{
    Q_OBJECT
private slots:
    void checksWhatThePublishersToolSigned_data();
    void checksWhatThePublishersToolSigned();
    void buildCarriesTheConfiguredKey();
};

void TestUpdateSignature::checksWhatThePublishersToolSigned_data()
{
    // The fixture signed setup.exe as build 3680717.
    QTest::addColumn<QString>("change"); // what is done to the signed material before the check
    QTest::addColumn<qint64>("ownBuild");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<QString>("reason");
    const QString badSignature = QStringLiteral(
        "the release statement's signature does not match this build's publisher key (signed "
        "with another key, or changed after signing)");
    const QString otherFile =
        QStringLiteral("the setup program (%1 bytes) is not the one the release statement of "
                       "build 3680717 describes (200000 bytes): changed after signing, or another "
                       "build's");
    const int verified = int(UpdateSignature::Verdict::Verified);
    const int notVerified = int(UpdateSignature::Verdict::NotVerified);
    const int notNewer = int(UpdateSignature::Verdict::NotNewer);
    QTest::newRow("as signed") << "nothing" << qint64(3680716) << verified << QString();
    QTest::newRow("as signed, far older build") << "nothing" << qint64(1) << verified << QString();
    QTest::newRow("last byte of the program changed")
        << "program" << qint64(3680716) << notVerified << otherFile.arg(200000);
    QTest::newRow("program one byte longer")
        << "longer" << qint64(3680716) << notVerified << otherFile.arg(200001);
    QTest::newRow("another key") << "key" << qint64(3680716) << notVerified << badSignature;
    QTest::newRow("build raised in the statement")
        << "build" << qint64(3680716) << notVerified << badSignature;
    QTest::newRow("the same build")
        << "nothing" << qint64(3680717) << notNewer
        << "the setup program is build 3680717, not newer than this build 3680717";
    QTest::newRow("an older build")
        << "nothing" << qint64(3680718) << notNewer
        << "the setup program is build 3680717, not newer than this build 3680718";
    QTest::newRow("statement with CR LF line ends")
        << "crlf" << qint64(3680716) << notVerified
        << "the release file is not a release statement (258 bytes)";
    QTest::newRow("signature line cut short")
        << "cut" << qint64(3680716) << notVerified
        << "the release file is not a release statement (252 bytes)";
    QTest::newRow("key cut short")
        << "short key" << qint64(3680716) << notVerified
        << "this build's publisher key is not a key (31 bytes, 32 expected)";
}

void TestUpdateSignature::checksWhatThePublishersToolSigned()
{
    QFETCH(QString, change);
    QFETCH(qint64, ownBuild);
    QFETCH(int, verdict);
    QFETCH(QString, reason);
    QByteArray key = QByteArray::fromHex(contents("public.hex").trimmed());
    QByteArray program = contents("setup.exe");
    QByteArray statement = contents("setup.exe.release");
    QCOMPARE(key.size(), UpdateSignature::keyBytes);
    QCOMPARE(program.size(), 200000);
    if (change == "program")
        program[program.size() - 1] = char(program.back() ^ 0x80);
    else if (change == "longer")
        program += '\0';
    else if (change == "key")
        key = QByteArray::fromHex(contents("other-public.hex").trimmed());
    else if (change == "build")
        statement.replace("build 3680717", "build 3680799");
    else if (change == "crlf")
        statement.replace("\n", "\r\n");
    else if (change == "cut")
        statement.remove(statement.size() - 2, 1);
    else if (change == "short key")
        key.chop(1);
    UpdateSignature::Digest digest;
    // In pieces, as the file is read.
    for (qsizetype at = 0; at < program.size(); at += 65536)
        digest.add(program.constData() + at, qMin<qsizetype>(65536, program.size() - at));
    const UpdateSignature::Check check =
        UpdateSignature::check(key, statement, ownBuild, program.size(), digest.result());
    QCOMPARE(int(check.verdict), verdict);
    QCOMPARE(check.reason, reason);
    QCOMPARE(check.build, verdict == int(UpdateSignature::Verdict::NotVerified) ? 0 : 3680717);
}

// The key this build was configured with (KORVALEN_UPDATE_KEY, handed to this test as text) is
// the one the program checks with: 32 bytes when one was given, none when not.
void TestUpdateSignature::buildCarriesTheConfiguredKey()
{
    const QByteArray configured = QByteArrayLiteral(CONFIGURED_UPDATE_KEY);
    const QByteArray key = UpdateSignature::builtInKey();
    QCOMPARE(key.size(), configured.isEmpty() ? 0 : UpdateSignature::keyBytes);
    QCOMPARE(key.toHex(), configured.toLower());
}

QTEST_GUILESS_MAIN(TestUpdateSignature)
#include "TestUpdateSignature.moc"
