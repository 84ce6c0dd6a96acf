#pragma once
// The five connection values: what the settings file and the connection dialog give, what the
// main window keeps and what a connection is configured with. The port stays text until the
// connection converts it. With them, how the connection is to be protected on its way, as the
// hospital's IT set it in the settings file.
#include <QString>

// Every connection asks the server for TLS and uses it when the server offers it; these make it
// a condition. A connection that does not meet it is refused before anything is sent.
struct TlsSettings
{
    bool required = false; // refuse a connection that is not encrypted
    // The server certificate's SHA-256 fingerprint (64 hexadecimal digits, colons and case as
    // any tool prints them): only a server presenting that certificate is used. Implies required.
    QString serverSha256;
    // A file of CA certificates the server's certificate must chain to, naming the host
    // connected to. Implies required.
    QString caFile;
    bool demanded() const { return required || !serverSha256.isEmpty() || !caFile.isEmpty(); }
    bool operator==(const TlsSettings& o) const
    {
        return required == o.required && serverSha256 == o.serverSha256 && caFile == o.caFile;
    }
};

struct ConnectionValues
{
    QString host;
    QString user;
    QString password;
    QString db;
    QString port;
    TlsSettings tls{};
    bool operator==(const ConnectionValues& o) const
    {
        return host == o.host && user == o.user && password == o.password && db == o.db &&
               port == o.port && tls == o.tls;
    }
};
