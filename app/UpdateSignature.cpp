/*
 * Checks a downloaded setup program against a signed release statement before the updater may run
 * it. check starts libsodium, requires a key of keyBytes, parses the statement's fixed text form,
 * verifies the detached signature over its first four lines, then compares the caller's measured
 * size and SHA-256 with the stated ones, and finally asks whether the stated build is newer than
 * the running one. Digest lets the caller hash the setup program piece by piece through add, then
 * take result once.
 */
#include "app/UpdateSignature.h"

#include "KorvalenUpdateKey.h"

#include <QList>
#include <QRegularExpression>
#include <sodium.h>

// The header's sizes must equal libsodium's, so a key that passes the keyBytes check is the length
// crypto_sign reads.
static_assert(UpdateSignature::keyBytes == crypto_sign_PUBLICKEYBYTES);
static_assert(UpdateSignature::signatureBytes == crypto_sign_BYTES);

namespace UpdateSignature {

namespace {

// What a release statement says, once its form is right.
struct Statement
{
    QByteArray signedPart; // the four lines the signature covers, with their line ends
    qint64 build = 0;
    qint64 size = 0;
    QByteArray sha256;    // raw, 32 bytes
    QByteArray signature; // raw, 64 bytes
};

// False unless the statement is exactly the four lines and the signature line.
bool parse(const QByteArray& text, Statement& statement)
{
    // \A and \z anchor the whole text, so no extra line or trailing byte passes; hex is lower case
    // only. The build starts with a nonzero digit, and both numbers have at most 18 digits, so
    // toLongLong cannot overflow qint64.
    static const QRegularExpression form(QStringLiteral(
        "\\A(Korvalen update\\nbuild ([1-9][0-9]{0,17})\\nsize ([0-9]{1,18})\\n"
        "sha256 ([0-9a-f]{64})\\n)signature ([0-9a-f]{128})\\n\\z"));
    const QRegularExpressionMatch match = form.match(QString::fromLatin1(text));
    // A NUL byte anywhere refuses the text, whatever the match over its conversion said.
    if (!match.hasMatch() || text.contains('\0'))
        return false;
    // Group 1 runs from the first line through the sha256 line's end; the pattern allows only
    // ASCII, so Latin-1 gives back the exact bytes that were signed.
    statement.signedPart = match.captured(1).toLatin1();
    statement.build = match.captured(2).toLongLong();
    statement.size = match.captured(3).toLongLong();
    // 64 hex digits give 32 bytes, and 128 give 64.
    statement.sha256 = QByteArray::fromHex(match.captured(4).toLatin1());
    statement.signature = QByteArray::fromHex(match.captured(5).toLatin1());
    return true;
}

bool signatureMatches(const QByteArray& publicKey, const Statement& statement)
{
    // Zero only when the signature is valid for these bytes under the key.
    return crypto_sign_verify_detached(
               reinterpret_cast<const unsigned char*>(statement.signature.constData()),
               reinterpret_cast<const unsigned char*>(statement.signedPart.constData()),
               static_cast<unsigned long long>(statement.signedPart.size()),
               reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}

Check refused(const QString& reason)
{
    // A refusal never reports a build.
    return Check{Verdict::NotVerified, reason, 0};
}

} // namespace

QByteArray builtInKey()
{
    // CMake allows only 64 hexadecimal digits or nothing.
    return QByteArray::fromHex(QByteArrayLiteral(KORVALEN_UPDATE_KEY));
}

QString releaseAddress(const QString& programAddress)
{
    return programAddress + QLatin1String(".release");
}

// The hash state is owned by m_state and starts ready for add.
Digest::Digest() : m_state(new crypto_hash_sha256_state)
{
    crypto_hash_sha256_init(m_state.get());
}

Digest::~Digest() = default;

void Digest::add(const char* data, qint64 size)
{
    crypto_hash_sha256_update(m_state.get(), reinterpret_cast<const unsigned char*>(data),
                              static_cast<unsigned long long>(size));
}

QByteArray Digest::result()
{
    QByteArray digest(crypto_hash_sha256_BYTES, Qt::Uninitialized);
    // Finalises the running hash into 32 bytes, after the last add.
    crypto_hash_sha256_final(m_state.get(), reinterpret_cast<unsigned char*>(digest.data()));
    return digest;
}

Check check(const QByteArray& publicKey, const QByteArray& statement, qint64 ownBuild,
            qint64 size, const QByteArray& sha256)
{
    // libsodium's functions are used only after it; a second call does nothing.
    if (sodium_init() < 0)
        return refused(QStringLiteral("the signature library could not start"));
    // Checked before the key reaches libsodium.
    if (publicKey.size() != keyBytes)
        return refused(QStringLiteral("this build's publisher key is not a key (%1 bytes, %2 "
                                      "expected)")
                           .arg(publicKey.size())
                           .arg(keyBytes));
    Statement said;
    if (!parse(statement, said))
        return refused(QStringLiteral("the release file is not a release statement (%1 bytes)")
                           .arg(statement.size()));
    if (!signatureMatches(publicKey, said))
        return refused(QStringLiteral("the release statement's signature does not match this "
                                      "build's publisher key (signed with another key, or "
                                      "changed after signing)"));
    if (size != said.size || sha256 != said.sha256)
        return refused(QStringLiteral("the setup program (%1 bytes) is not the one the release "
                                      "statement of build %2 describes (%3 bytes): changed after "
                                      "signing, or another build's")
                           .arg(size)
                           .arg(said.build)
                           .arg(said.size));
    // A stated build of 120 with ownBuild 120 gives NotNewer; 121 gives Verified with build 121.
    if (said.build <= ownBuild)
        return Check{Verdict::NotNewer,
                     QStringLiteral("the setup program is build %1, not newer than this build %2")
                         .arg(said.build)
                         .arg(ownBuild),
                     said.build};
    return Check{Verdict::Verified, QString(), said.build};
}

} // namespace UpdateSignature
