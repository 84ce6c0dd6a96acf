#pragma once
// The check that a downloaded setup program is the publisher's, and newer than this build. The
// publisher puts a release statement beside it: the build, the file's size and its SHA-256, and
// an Ed25519 signature of those lines (scripts/sign-update writes it). The program verifies the
// statement with the publisher's public key that the build carries, then the file against it.
// The cryptography is libsodium's.
#include <QByteArray>
#include <QString>

#include <memory>

struct crypto_hash_sha256_state;

namespace UpdateSignature {

// Sizes of the raw key and of a raw signature.
constexpr int keyBytes = 32;
constexpr int signatureBytes = 64;
// A release statement is a few hundred bytes; anything much larger is not one, and is not held.
constexpr qint64 statementMaxBytes = 4096;

// The public key this build was made with (keyBytes raw bytes); empty when it was made without.
QByteArray builtInKey();

// The address the release statement is published at: the setup program's with ".release"
// appended.
QString releaseAddress(const QString& programAddress);

// SHA-256 of bytes given in pieces.
class Digest
{
public:
    Digest();
    ~Digest();
    void add(const char* data, qint64 size);
    // The 32 bytes of the digest of everything added.
    QByteArray result();

private:
    std::unique_ptr<crypto_hash_sha256_state> m_state;
};

enum class Verdict {
    Verified, // the publisher's file, of a newer build
    NotVerified,
    NotNewer // the publisher's, but of this build or an older one
};

struct Check
{
    Verdict verdict = Verdict::NotVerified;
    QString reason; // which check failed, in words for the daily log and the IT staff
    qint64 build = 0; // the build the statement names, once its signature verified
};

// Checks the release `statement` against `publicKey`, then the setup program (its `size` and
// `sha256`) against the statement, then the statement's build against `ownBuild`.
Check check(const QByteArray& publicKey, const QByteArray& statement, qint64 ownBuild,
            qint64 size, const QByteArray& sha256);

} // namespace UpdateSignature
