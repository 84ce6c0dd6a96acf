#include "support/PrivateServer.h"

#include "support/TestDatabase.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#ifdef Q_OS_WIN
#include <windows.h>

// The Windows test programs run under Wine, and the server and its script are Linux programs.
// Wine starts a Linux program but cannot wait for it, so the script's end is signalled by a file,
// and the folder is one that both sides name: Wine's kernel32 translates the names.
namespace {
template <typename Function> Function wineFunction(const char* name)
{
    const FARPROC found = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name);
    return reinterpret_cast<Function>(reinterpret_cast<void*>(found));
}

QString serverFolderTemplate()
{
    using ToDos = WCHAR*(CDECL*)(const char*);
    const auto toDos = wineFunction<ToDos>("wine_get_dos_file_name");
    if (!toDos)
        qFatal("Stopping and starting a MariaDB server of the test's own needs Linux under Wine");
    WCHAR* tmp = toDos("/tmp");
    const QString folder = QString::fromWCharArray(tmp);
    HeapFree(GetProcessHeap(), 0, tmp);
    return folder + QStringLiteral("\\korvalen-server-XXXXXX");
}
} // namespace

PrivateServer::PrivateServer() : m_dir(serverFolderTemplate())
{
    start();
}

void PrivateServer::run(const QString& command)
{
    const QString unixFolder = QStringLiteral("/tmp/") + QDir(m_dir.path()).dirName();
    const QString port = m_port ? QStringLiteral("DB_PORT=%1 ").arg(m_port) : QString();
    QFile script(m_dir.filePath(QStringLiteral("run.sh")));
    QFile::remove(m_dir.filePath(QStringLiteral("run.rc")));
    if (!script.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(script.fileName()));
    script.write(QStringLiteral("cd '%1'\n"
                                "%2'" TEST_SCRIPTS_DIR "/db' %3 '%1' >run.log 2>&1\n"
                                "echo $? >run.rc.tmp && mv run.rc.tmp run.rc\n")
                     .arg(unixFolder, port, command)
                     .toUtf8());
    script.close();
    if (!QProcess::startDetached(QStringLiteral("/bin/sh"),
                                 {unixFolder + QStringLiteral("/run.sh")}))
        qFatal("Wine did not start /bin/sh");
    QFile rc(m_dir.filePath(QStringLiteral("run.rc")));
    for (QDeadlineTimer deadline(60000); !rc.exists(); QThread::msleep(100)) {
        if (deadline.hasExpired())
            qFatal("scripts/db %s did not end within a minute", qPrintable(command));
    }
    if (!rc.open(QIODevice::ReadOnly) || rc.readAll().trimmed() != "0") {
        QFile log(m_dir.filePath(QStringLiteral("run.log")));
        log.open(QIODevice::ReadOnly);
        qFatal("scripts/db %s failed: %s", qPrintable(command), log.readAll().constData());
    }
}
#else
PrivateServer::PrivateServer()
{
    start();
}

void PrivateServer::run(const QString& command)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (m_port)
        env.insert(QStringLiteral("DB_PORT"), QString::number(m_port));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TEST_SCRIPTS_DIR "/db"), {command, m_dir.path()});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        qFatal("scripts/db %s failed: %s", qPrintable(command),
               p.readAllStandardError().constData());
}
#endif

PrivateServer::~PrivateServer()
{
    stop();
}

void PrivateServer::start()
{
    run(QStringLiteral("start"));
    QFile file(m_dir.filePath(QStringLiteral("port")));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("the private server wrote no port");
    m_port = file.readAll().trimmed().toInt();
}

void PrivateServer::stop()
{
    run(QStringLiteral("stop"));
}

namespace {
void openOn(DbConnection& c, int port, const QString& database)
{
    c.setParams({QStringLiteral("127.0.0.1"), port, database, QStringLiteral("his"),
                 QStringLiteral("his-pass")});
    c.setOption(QStringLiteral("MySQL.CharSet"), QStringLiteral("UTF8"));
    c.open();
}
} // namespace

ConnectionParams PrivateServer::createDatabase(const QString& name, const QString& seedFile)
{
    DbConnection c;
    openOn(c, m_port, QString());
    c.execute(QStringLiteral("CREATE DATABASE ") + name + QStringLiteral(" CHARACTER SET utf8mb4"));
    c.execute(QStringLiteral("USE ") + name);
    for (const QString& file : {QStringLiteral("his_schema.sql"), seedFile})
        TestDatabase::runFileOn(c, file);
    return ConnectionParams{QStringLiteral("127.0.0.1"), m_port, name, QStringLiteral("his"),
                            QStringLiteral("his-pass")};
}

QVariant PrivateServer::value(const QString& database, const QString& sql)
{
    DbConnection c;
    openOn(c, m_port, database);
    const DataPacket p = c.query(sql);
    return p.rows.isEmpty() ? QVariant() : p.rows.first().value(0);
}

void PrivateServer::exec(const QString& database, const QString& sql)
{
    DbConnection c;
    openOn(c, m_port, database);
    c.execute(sql);
}
