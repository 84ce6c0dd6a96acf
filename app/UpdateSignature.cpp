#include "app/UpdateSignature.h"

#include "KorvalenUpdateKey.h"

#include <sodium.h>

static_assert(UpdateSignature::keyBytes == crypto_sign_PUBLICKEYBYTES);
static_assert(UpdateSignature::signatureBytes == crypto_sign_BYTES);

namespace UpdateSignature {

QByteArray builtInKey()
{
    // CMake allows only 64 hexadecimal digits or nothing.
    return QByteArray::fromHex(QByteArrayLiteral(KORVALEN_UPDATE_KEY));
}

QString signatureAddress(const QString& programAddress)
{
    return programAddress + QLatin1String(".sig");
}

QString failure(const QByteArray& publicKey, const QByteArray& program, const QByteArray& signature)
{
    // libsodium's functions are used only after it; a second call does nothing.
    if (sodium_init() < 0)
        return QStringLiteral("the signature library could not start");
    if (publicKey.size() != keyBytes)
        return QStringLiteral("this build's publisher key is not a key (%1 bytes, %2 expected)")
            .arg(publicKey.size())
            .arg(keyBytes);
    if (signature.size() != signatureBytes)
        return QStringLiteral("the signature file is not a signature (%1 bytes, %2 expected)")
            .arg(signature.size())
            .arg(signatureBytes);
    if (crypto_sign_verify_detached(
            reinterpret_cast<const unsigned char*>(signature.constData()),
            reinterpret_cast<const unsigned char*>(program.constData()),
            static_cast<unsigned long long>(program.size()),
            reinterpret_cast<const unsigned char*>(publicKey.constData())) != 0)
        return QStringLiteral("the signature does not match the setup program with this build's "
                              "publisher key (signed with another key, or changed after "
                              "signing)");
    return QString();
}

} // namespace UpdateSignature
