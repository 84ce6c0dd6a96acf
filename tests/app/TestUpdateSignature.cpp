// The signature check against what the publisher's own tool makes: scripts/sign-update (OpenSSL)
// made a key pair and signed a file before this test (CTest's fixture), and libsodium must
// accept exactly that file with exactly that key.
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
    void signatureLiesBesideTheProgram_data();
    void signatureLiesBesideTheProgram();
    void buildCarriesTheConfiguredKey();
};

void TestUpdateSignature::checksWhatThePublishersToolSigned_data()
{
    QTest::addColumn<QString>("change"); // what is done to the signed material before the check
    QTest::addColumn<QString>("failure");
    const QString mismatch = QStringLiteral(
        "the signature does not match the setup program with this build's publisher key (signed "
        "with another key, or changed after signing)");
    QTest::newRow("as signed") << "nothing" << QString();
    QTest::newRow("last byte of the program changed") << "program" << mismatch;
    QTest::newRow("program one byte longer") << "longer" << mismatch;
    QTest::newRow("another key") << "key" << mismatch;
    QTest::newRow("signature cut short")
        << "signature"
        << "the signature file is not a signature (63 bytes, 64 expected)";
    QTest::newRow("signature written as text")
        << "hex"
        << "the signature file is not a signature (128 bytes, 64 expected)";
    QTest::newRow("key cut short")
        << "short key"
        << "this build's publisher key is not a key (31 bytes, 32 expected)";
}

void TestUpdateSignature::checksWhatThePublishersToolSigned()
{
    QFETCH(QString, change);
    QFETCH(QString, failure);
    QByteArray key = QByteArray::fromHex(contents("public.hex").trimmed());
    QByteArray program = contents("setup.exe");
    QByteArray signature = contents("setup.exe.sig");
    QCOMPARE(key.size(), UpdateSignature::keyBytes);
    if (change == "program")
        program[program.size() - 1] = char(program.back() ^ 0x80);
    else if (change == "longer")
        program += '\0';
    else if (change == "key")
        key = QByteArray::fromHex(contents("other-public.hex").trimmed());
    else if (change == "signature")
        signature.chop(1);
    else if (change == "hex")
        signature = signature.toHex();
    else if (change == "short key")
        key.chop(1);
    QCOMPARE(UpdateSignature::failure(key, program, signature), failure);
}

void TestUpdateSignature::signatureLiesBesideTheProgram_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("signature");
    QTest::newRow("file name") << "Korvalen-setup.exe"
                               << "Korvalen-setup.exe.sig";
    QTest::newRow("path") << "/korvalen/build3680717/setup.exe"
                          << "/korvalen/build3680717/setup.exe.sig";
}

void TestUpdateSignature::signatureLiesBesideTheProgram()
{
    QFETCH(QString, program);
    QFETCH(QString, signature);
    QCOMPARE(UpdateSignature::signatureAddress(program), signature);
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
