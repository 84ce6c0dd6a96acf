#pragma once
// The check that a downloaded setup program is the publisher's: an Ed25519 signature of the
// whole file, published beside it, verified with the publisher's public key that the build
// carries. The cryptography is libsodium's.
#include <QByteArray>
#include <QString>

namespace UpdateSignature {

// Sizes of the raw key and of the raw signature file.
constexpr int keyBytes = 32;
constexpr int signatureBytes = 64;

// The public key this build was made with (keyBytes raw bytes); empty when it was made without.
QByteArray builtInKey();

// The address the signature is published at: the setup program's with ".sig" appended.
QString signatureAddress(const QString& programAddress);

// Empty when `signature` is the publisher's signature of `program` under `publicKey`; otherwise
// which check failed, in words for the daily log and the IT staff.
QString failure(const QByteArray& publicKey, const QByteArray& program,
                const QByteArray& signature);

} // namespace UpdateSignature
