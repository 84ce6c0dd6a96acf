#pragma once
// The five connection values: what the settings file and the connection dialog give, what the
// main window keeps and what a connection is configured with. The port stays text until the
// connection converts it.
#include <QString>

struct ConnectionValues
{
    QString host;
    QString user;
    QString password;
    QString db;
    QString port;
    bool operator==(const ConnectionValues& o) const
    {
        return host == o.host && user == o.user && password == o.password && db == o.db &&
               port == o.port;
    }
};
