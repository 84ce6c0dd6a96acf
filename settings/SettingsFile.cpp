/*
 * Reads and writes the entries of the settings file's SECURITY section through IniFile. The five
 * connection values are stored enciphered by SettingsCipher and deciphered on read. The TLS
 * entries, scale, mode and the UTF-8 flag are plain text. Both readers give nothing unless the
 * file exists and has the section, and they differ only in the default user and in what they
 * collect. Each writeString call reads and rewrites the whole file, so a write of nine entries
 * rewrites it nine times.
 */
#include "settings/SettingsFile.h"

#include "his/HostUtils.h"
#include "settings/IniFile.h"
#include "settings/SettingsCipher.h"

#include <QDir>

namespace {

const QString section = QStringLiteral("SECURITY");
const QString hostKey = QStringLiteral("host_hosxp");
const QString userKey = QStringLiteral("user_hosxp");
const QString dbKey = QStringLiteral("db_hosxp");
const QString passwordKey = QStringLiteral("password_hosxp");
const QString portKey = QStringLiteral("port_hosxp");
const QString scaleKey = QStringLiteral("scale_opdcard");
const QString modeKey = QStringLiteral("mode_opdcard");
const QString printServerKey = QStringLiteral("open_printserver");
const QString useUtf8Key = QStringLiteral("use_UTF8");
const QString tlsRequiredKey = QStringLiteral("tls_required");
const QString tlsSha256Key = QStringLiteral("tls_server_sha256");
const QString tlsCaKey = QStringLiteral("tls_ca_file");

// A present value is deciphered; a default is already plain text.
QString readEncrypted(const IniFile& file, const QString& key, const QString& defaultValue)
{
    const std::optional<QString> stored = file.value(section, key);
    // A key that is present but empty deciphers to an empty string, not to the default. Decoding
    // gives no bytes, and RC4 over no bytes gives none.
    return stored ? SettingsCipher::decrypt(*stored) : defaultValue;
}

// The five connection values in the order both readers take them.
ConnectionValues readConnection(const IniFile& file, const QString& defaultUser)
{
    ConnectionValues values;
    values.password = readEncrypted(file, passwordKey, QString());
    values.user = readEncrypted(file, userKey, defaultUser);
    values.host = readEncrypted(file, hostKey, QStringLiteral("127.0.0.1"));
    values.db = readEncrypted(file, dbKey, QStringLiteral("hos"));
    values.port = readEncrypted(file, portKey, QStringLiteral("3306"));
    // The value is compared after upper-casing, so "y" counts as Y. Any other value, "YES" among
    // them, reads as false.
    values.tls.required = file.readString(section, tlsRequiredKey, QStringLiteral("N")).toUpper() ==
                          QLatin1String("Y");
    values.tls.serverSha256 = file.readString(section, tlsSha256Key, QString());
    values.tls.caFile = file.readString(section, tlsCaKey, QString());
    return values;
}

// Whether the file holds settings at all. One without the section, of no bytes above all (the
// installers make it so, for the users to write), is taken as absent by both readers: a first
// start still opens the connection dialog with its presets and asks for a restart.
bool holdsSettings(const IniFile& file)
{
    // exists() is a regular-file check, so a folder at the path counts as absent. When a file is
    // there but unreadable, hasSection throws Error, so both readers throw rather than give
    // nothing.
    return file.exists() && file.hasSection(section);
}

} // namespace

QString settingsFilePath(const QString& executableFolder)
{
#ifdef Q_OS_WIN
    const QString separator = QStringLiteral("\\");
#else
    const QString separator = QStringLiteral("/");
#endif
    QString folder = QDir::toNativeSeparators(executableFolder);
    // Separators are made native first, so on Windows a trailing "/" is trimmed as well. For
    // example, "C:/App/" becomes "C:\App" and the result is "C:\App\KORVALEN-WIN32.INI".
    while (folder.endsWith(separator))
        folder.chop(separator.size());
    return folder + separator + QStringLiteral("KORVALEN-WIN32.INI");
}

std::optional<ConnectionValues> readConnectionSettings(const QString& path)
{
    const IniFile file(path);
    if (!holdsSettings(file))
        return std::nullopt;
    return readConnection(file, QStringLiteral("xx"));
}

std::optional<DialogSettings> readDialogSettings(const QString& path)
{
    const IniFile file(path);
    if (!holdsSettings(file))
        return std::nullopt;
    DialogSettings settings;
    settings.connection = readConnection(file, QStringLiteral("sa"));
    settings.scale = file.readString(section, scaleKey, QStringLiteral("1.4"));
    settings.mode = file.readString(section, modeKey, QStringLiteral("1.พยาบาล"));
    settings.useUtf8 =
        file.readString(section, useUtf8Key, QStringLiteral("N")) == QLatin1String("Y");
    return settings;
}

void writeSettings(const QString& path, const DialogSettings& settings)
{
    const ConnectionValues& c = settings.connection;
    IniFile file(path);
    file.writeString(section, hostKey, SettingsCipher::encrypt(c.host));
    file.writeString(section, userKey, SettingsCipher::encrypt(c.user));
    file.writeString(section, dbKey, SettingsCipher::encrypt(c.db));
    file.writeString(section, passwordKey, SettingsCipher::encrypt(c.password));
    file.writeString(section, portKey, SettingsCipher::encrypt(c.port));
    file.writeString(section, scaleKey, settings.scale);
    file.writeString(section, modeKey, settings.mode);
    // The print-server entry is always written as "N", whatever the dialog showed.
    file.writeString(section, printServerKey, QStringLiteral("N"));
    file.writeString(section, useUtf8Key, BoolToYN(settings.useUtf8));
}

void writeTlsSettings(const QString& path, const TlsSettings& tls)
{
    IniFile file(path);
    // An empty fingerprint or CA path is still written, as a "key=" line. It reads back as an
    // empty string, the same as the readers' default.
    file.writeString(section, tlsRequiredKey, BoolToYN(tls.required));
    file.writeString(section, tlsSha256Key, tls.serverSha256);
    file.writeString(section, tlsCaKey, tls.caFile);
}
