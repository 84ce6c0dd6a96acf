/*
 * Gives each test its own database on the shared test server, built from the schema and a seed. An
 * admin connection stays open for the object's life and carries every later statement. Fixture SQL
 * files are split into statements line by line, and the same loader also serves other connections.
 */
#include "support/TestDatabase.h"

#include "base/Error.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

namespace {
QAtomicInt counter;
}

int TestDatabase::serverPort()
{
    QFile file(QStringLiteral(TEST_DB_DIR "/port"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("The test MariaDB server is not running (no %s/port): run the tests through ctest",
               TEST_DB_DIR);
    return file.readAll().trimmed().toInt();
}

QString TestDatabase::fixturePath(const QString& fileName)
{
    return QStringLiteral(TEST_FIXTURES_DIR "/") + fileName;
}

TestDatabase::TestDatabase(const QString& seedFile)
{
    // The process id plus a per-process counter keeps names apart across parallel test programs
    // and objects. In process 4321 the first two are t_4321_0 and t_4321_1. The DROP below clears
    // a database left by an earlier process with the same id.
    m_name = QStringLiteral("t_%1_%2")
                 .arg(QCoreApplication::applicationPid())
                 .arg(counter.fetchAndAddRelaxed(1));
    // The admin connection opens with no default database, because the database does not exist
    // yet; USE selects it once it has been created.
    ConnectionValues p = params();
    p.db.clear();
    m_admin.setParams(p);
    m_admin.setOption(QStringLiteral("MySQL.CharSet"), QStringLiteral("UTF8"));
    try {
        m_admin.open();
        m_admin.execute(QStringLiteral("DROP DATABASE IF EXISTS ") + m_name);
        m_admin.execute(QStringLiteral("CREATE DATABASE ") + m_name +
                        QStringLiteral(" CHARACTER SET utf8mb4"));
        m_admin.execute(QStringLiteral("USE ") + m_name);
        runFile(QStringLiteral("his_schema.sql"));
        if (!seedFile.isEmpty())
            runFile(seedFile);
    } catch (const Error& e) {
        qFatal("Cannot build the test database %s: %s", qPrintable(m_name), e.what());
    }
}

TestDatabase::~TestDatabase()
{
    try {
        m_admin.execute(QStringLiteral("DROP DATABASE IF EXISTS ") + m_name);
    } catch (const Error&) {
        // a stopped server takes the database with it
    }
}

ConnectionValues TestDatabase::params() const
{
    return ConnectionValues{QStringLiteral("127.0.0.1"), QStringLiteral("his"),
                            QStringLiteral("his-pass"), m_name, QString::number(serverPort())};
}

void TestDatabase::exec(const QString& sql)
{
    m_admin.execute(sql);
}

DataPacket TestDatabase::query(const QString& sql)
{
    return m_admin.query(sql);
}

QVariant TestDatabase::value(const QString& sql)
{
    const DataPacket p = m_admin.query(sql);
    return p.rows.isEmpty() ? QVariant() : p.rows.first().value(0);
}

void TestDatabase::runFile(const QString& fileName)
{
    runFileOn(m_admin, fileName);
}

void TestDatabase::runFileOn(DbConnection& connection, const QString& fileName)
{
    QFile file(fixturePath(fileName));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("No fixture %s", qPrintable(file.fileName()));
    const QString text = QString::fromUtf8(file.readAll());
    QString statement;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        // Comment lines are skipped only between statements; inside a statement they are kept with
        // it.
        if (trimmed.startsWith(QLatin1String("--")) && statement.isEmpty())
            continue;
        statement += line + QLatin1Char('\n');
        // A statement ends at a line whose trimmed text ends in ';', and that ';' is cut off. For
        // example, "INSERT INTO t" followed by "VALUES (1);" is sent as one statement without the
        // ';'. Text after the last ';' is sent as it is.
        if (trimmed.endsWith(QLatin1Char(';'))) {
            statement = statement.trimmed();
            statement.chop(1);
            connection.execute(statement);
            statement.clear();
        }
    }
    if (!statement.trimmed().isEmpty())
        connection.execute(statement);
}
