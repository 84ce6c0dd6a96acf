#pragma once
// The settings file beside the executable: the five connection values enciphered with
// SettingsCipher, and four plain entries that only the connection dialog shows again.
#include "base/ConnectionValues.h"

#include <QString>

#include <optional>

// What the connection dialog shows from the file and its connect button writes.
struct DialogSettings
{
    ConnectionValues connection;
    QString scale;
    QString mode;
    bool useUtf8 = false;
};

// The settings file's path in the executable's folder.
QString settingsFilePath(const QString& executableFolder);

// The start-up reader: nothing when the file does not exist or has no section SECURITY (a file
// of no bytes, as the installers leave it); an absent key gives its default.
std::optional<ConnectionValues> readConnectionSettings(const QString& path);

// The dialog reader: nothing when the start-up reader gives nothing; its defaults differ from
// the start-up reader's in the user name.
std::optional<DialogSettings> readDialogSettings(const QString& path);

// Writes the nine entries one at a time, each to the file at once. Throws Error("Unable to
// write to <path>") at the first entry that fails; the entries before it stay in the file.
// The connection's TLS settings are not among them: the dialog leaves them as IT set them.
void writeSettings(const QString& path, const DialogSettings& settings);

// IT's TLS settings, in keys of their own in the section SECURITY (tls_required=Y or N,
// tls_server_sha256, tls_ca_file; plain text, nothing secret), which a reader that does not know
// them passes over. Throws Error as writeSettings() does.
void writeTlsSettings(const QString& path, const TlsSettings& tls);
