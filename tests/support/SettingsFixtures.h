#pragma once
// Settings files kept as fixtures, a file's bytes as written, and connection values as one
// comparable line.
#include "base/ConnectionValues.h"

#include <QFile>
#include <QString>
#include <QStringList>

inline QString fixture(const QString& name)
{
    return QStringLiteral(TEST_FIXTURES_DIR "/settings/") + name;
}

inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QString describe(const ConnectionValues& v)
{
    return QStringList{v.host, v.user, v.password, v.db, v.port}.join(QLatin1String(" | "));
}
