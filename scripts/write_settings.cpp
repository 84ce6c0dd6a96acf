// The settings tool IT installs with the program:
//   korvalen-settings FILE HOST PORT DB USER PASSWORD   writes the connection, enciphered
//   korvalen-settings FILE --fingerprint                prints the SHA-256 fingerprint of the
//                                                        certificate FILE's server presents
//   korvalen-settings FILE --pin SHA256                 only that certificate's server is used
//   korvalen-settings FILE --require-tls                only an encrypted connection is used
//   korvalen-settings FILE --ca CAFILE                  the server's certificate must chain to
//                                                        CAFILE and name the host
//   korvalen-settings FILE --tls-as-offered             TLS when the server offers it (default)
#include "base/Error.h"
#include "db/ServerCertificate.h"
#include "settings/SettingsFile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: korvalen-settings FILE HOST PORT DB USER PASSWORD\n"
                 "       korvalen-settings FILE --fingerprint\n"
                 "       korvalen-settings FILE --pin SHA256 | --require-tls | --ca CAFILE | "
                 "--tls-as-offered\n");
    return 2;
}

int fail(const QString& text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
    return 1;
}

// The settings' server, as the program reaches it.
std::optional<ConnectionValues> connectionOf(const QString& file)
{
    return readConnectionSettings(file);
}

int printFingerprint(const QString& file)
{
    const std::optional<ConnectionValues> values = connectionOf(file);
    if (!values)
        return fail(QStringLiteral("%1 holds no connection settings").arg(file));
    const ServerCertificate certificate =
        fetchServerCertificate(values->host, quint16(values->port.toUInt()), 10000);
    if (certificate.der.isEmpty())
        return fail(QStringLiteral("%1:%2: %3").arg(values->host, values->port, certificate.error));
    std::printf(
        "%s:%s presents the certificate (%s)\nSHA-256 %s\n"
        "Compare it on the server with: openssl x509 -in SERVER-CERT.pem -noout "
        "-fingerprint -sha256\n"
        "then pin it with: korvalen-settings FILE --pin %s\n",
        qPrintable(values->host), qPrintable(values->port), qPrintable(certificate.protocol),
        qPrintable(printedFingerprint(certificate.sha256())), certificate.sha256().constData());
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    try {
        if (args.size() == 7) {
            DialogSettings entries;
            entries.connection = ConnectionValues{args[2], args[5], args[6], args[4], args[3]};
            entries.scale = QStringLiteral("1.4");
            entries.mode = QStringLiteral("1.พยาบาล");
            writeSettings(args[1], entries);
            return 0;
        }
        if (args.size() < 3)
            return usage();
        const QString file = args[1];
        const QString option = args[2];
        if (option == QLatin1String("--fingerprint") && args.size() == 3)
            return printFingerprint(file);
        const std::optional<ConnectionValues> values = connectionOf(file);
        if (!values)
            return fail(
                QStringLiteral("%1 holds no connection settings: write them first").arg(file));
        TlsSettings tls = values->tls;
        if (option == QLatin1String("--pin") && args.size() == 4) {
            if (normalizedSha256(args[3]).isEmpty())
                return fail(QStringLiteral("not a SHA-256 fingerprint (64 hexadecimal digits): ") +
                            args[3]);
            tls.serverSha256 = printedFingerprint(normalizedSha256(args[3]));
        } else if (option == QLatin1String("--require-tls") && args.size() == 3) {
            tls.required = true;
        } else if (option == QLatin1String("--ca") && args.size() == 4) {
            if (!QFileInfo(args[3]).isFile())
                return fail(QStringLiteral("no such file: ") + args[3]);
            tls.caFile = QFileInfo(args[3]).absoluteFilePath();
        } else if (option == QLatin1String("--tls-as-offered") && args.size() == 3) {
            tls = TlsSettings();
        } else {
            return usage();
        }
        writeTlsSettings(file, tls);
        return 0;
    } catch (const Error& e) {
        return fail(e.text());
    }
}
