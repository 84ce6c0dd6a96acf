/*
 * Runs a private MariaDB server through a shell script, restarts it on the port it first got,
 * freezes and thaws its process with signals, and opens short-lived connections for tests. On
 * Linux, commands run through /bin/sh and are waited for directly. Under Wine, a script is written
 * into the server's folder and its end is seen through a result file. pause() and resume() share a
 * mutex, a flag and a watchdog thread that thaws the server if nobody resumes it in time.
 */
#include "support/PrivateServer.h"

#include "support/TestDatabase.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <chrono>
#include <csignal>

#ifdef Q_OS_WIN
#include <windows.h>

// The Windows test programs run under Wine, and the server and its script are Linux programs.
// Wine starts a Linux program but cannot wait for it, so a command's end is signalled by a file,
// in a folder that both sides name: Wine's kernel32 translates the names.
namespace {
// Looks a function up by name in kernel32. The result is null where the export does not exist,
// which serverFolderTemplate takes as not running under Wine.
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
    // The DOS name is allocated on the process heap, so it is freed with HeapFree once it has been
    // copied.
    WCHAR* tmp = toDos("/tmp");
    const QString folder = QString::fromWCharArray(tmp);
    HeapFree(GetProcessHeap(), 0, tmp);
    return folder + QStringLiteral("\\korvalen-server-XXXXXX");
}

// The server runs on Linux: its signals by their Linux numbers.
constexpr int SIGCONT = 18;
constexpr int SIGSTOP = 19;
} // namespace

PrivateServer::PrivateServer(Tls tls) : m_dir(serverFolderTemplate()), m_tls(tls)
{
    start();
}

QString PrivateServer::unixFolder() const
{
    return QStringLiteral("/tmp/") + QDir(m_dir.path()).dirName();
}

void PrivateServer::runShell(const QString& command)
{
    QFile script(m_dir.filePath(QStringLiteral("run.sh")));
    // A result file left by the previous command would end the wait at once, so it is removed
    // first. The script writes the exit code to a temporary file and renames it, so run.rc never
    // appears half-written.
    QFile::remove(m_dir.filePath(QStringLiteral("run.rc")));
    if (!script.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(script.fileName()));
    script.write(QStringLiteral("cd '%1'\n"
                                "%2 >run.log 2>&1\n"
                                "echo $? >run.rc.tmp && mv run.rc.tmp run.rc\n")
                     .arg(unixFolder(), command)
                     .toUtf8());
    script.close();
    if (!QProcess::startDetached(QStringLiteral("/bin/sh"),
                                 {unixFolder() + QStringLiteral("/run.sh")}))
        qFatal("Wine did not start /bin/sh");
    QFile rc(m_dir.filePath(QStringLiteral("run.rc")));
    // Polls every 20 ms, for at most a minute, because the detached shell cannot be waited for.
    for (QDeadlineTimer deadline(60000); !rc.exists(); QThread::msleep(20)) {
        if (deadline.hasExpired())
            qFatal("%s did not end within a minute", qPrintable(command));
    }
    if (!rc.open(QIODevice::ReadOnly) || rc.readAll().trimmed() != "0") {
        QFile log(m_dir.filePath(QStringLiteral("run.log")));
        log.open(QIODevice::ReadOnly);
        qFatal("%s failed: %s", qPrintable(command), log.readAll().constData());
    }
}
#else
PrivateServer::PrivateServer(Tls tls) : m_tls(tls)
{
    start();
}

QString PrivateServer::unixFolder() const
{
    return m_dir.path();
}

void PrivateServer::runShell(const QString& command)
{
    QProcess p;
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    // A timeout, a crash or a non-zero exit code each end the test, and the command's standard
    // error is printed.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(command), p.readAllStandardError().constData());
}
#endif

PrivateServer::~PrivateServer()
{
    // Thaws the server first so the stop command meets a running process. resume() also joins the
    // watchdog, which would call std::terminate if destroyed while still joinable.
    resume();
    stop();
}

qint64 PrivateServer::signalServer(int signal)
{
    QFile file(m_dir.filePath(QStringLiteral("mysqld.pid")));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("the private server has no pid file");
    // The pid file is read on each call rather than kept. A missing file, or a pid that does not
    // parse to a positive number, ends the test.
    const qint64 pid = file.readAll().trimmed().toLongLong();
#ifdef Q_OS_WIN
    if (pid <= 0)
        qFatal("the private server's pid file names no process");
    runShell(QStringLiteral("kill -%1 %2").arg(signal).arg(pid));
#else
    if (pid <= 0 || ::kill(pid_t(pid), signal) != 0)
        qFatal("cannot signal the private server's process %lld", pid);
#endif
    return pid;
}

namespace {
// Whether every thread of the process has stopped: a signal is delivered after kill() returns,
// and a thread still running meanwhile could answer one more statement.
bool allThreadsStopped(qint64 pid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue; // a thread that has ended
        const QByteArray line = stat.readAll();
        // The state is read after the last ')', since the name in parentheses may hold one itself.
        // In "1234 (mysqld) T 1 ..." the state is two characters after it. A short line gives '?',
        // which counts as running.
        const int afterName = line.lastIndexOf(')');
        const char state =
            afterName >= 0 && afterName + 2 < line.size() ? line[afterName + 2] : '?';
        // Stopped, or a thread that is ending and will answer nothing more.
        if (state != 'T' && state != 't' && state != 'Z' && state != 'X')
            return false;
    }
    return true;
}
} // namespace

void PrivateServer::pause(int resumeAfterMs)
{
    // Ends any earlier pause and joins its watchdog first, because assigning to a joinable
    // m_watchdog would terminate the program.
    resume();
    const qint64 pid = signalServer(SIGSTOP);
    QElapsedTimer waited;
    waited.start();
    while (!allThreadsStopped(pid)) {
        // A thread in the middle of a disk write stops when the write is done; a busy machine
        // can take a while.
        if (waited.elapsed() > 20000)
            qFatal("the private server did not stop");
        QThread::msleep(1);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_paused = true;
    // The watchdog blocks on the lock until pause() returns, then waits up to resumeAfterMs. If
    // resume() has not cleared m_paused by then, the watchdog clears it and thaws the server
    // itself.
    m_watchdog = std::thread([this, resumeAfterMs] {
        std::unique_lock<std::mutex> wait(m_mutex);
        if (!m_resumed.wait_for(wait, std::chrono::milliseconds(resumeAfterMs),
                                [this] { return !m_paused; })) {
            m_paused = false;
            signalServer(SIGCONT);
        }
    });
}

void PrivateServer::resume()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The flag and the signal change together under the lock, so the watchdog and resume()
        // never both send SIGCONT. The notify comes after the lock is released so the woken
        // watchdog can take it.
        if (m_paused) {
            m_paused = false;
            signalServer(SIGCONT);
        }
    }
    m_resumed.notify_all();
    if (m_watchdog.joinable())
        m_watchdog.join();
}

QString PrivateServer::tlsFile(const QString& name) const
{
    return QDir::toNativeSeparators(m_dir.filePath(QStringLiteral("tls/") + name));
}

void PrivateServer::run(const QString& command)
{
    // Before the first start m_port is 0 and no DB_PORT is passed. Later calls pass it, so a
    // restart keeps the port. With port 3307 and Tls::On the command begins "DB_PORT=3307
    // DB_TLS=on '.../db' start", followed by the folder's Linux name.
    QString port = m_port ? QStringLiteral("DB_PORT=%1 ").arg(m_port) : QString();
    if (m_tls == Tls::On)
        port += QStringLiteral("DB_TLS=on ");
    else if (m_tls == Tls::Tls10Only)
        port += QStringLiteral("DB_TLS=tls1.0 ");
    else if (m_tls == Tls::Other)
        port += QStringLiteral("DB_TLS=other ");
    runShell(
        QStringLiteral("%1'" TEST_SCRIPTS_DIR "/db' %2 '%3'").arg(port, command, unixFolder()));
}

void PrivateServer::start()
{
    run(QStringLiteral("start"));
    QFile file(m_dir.filePath(QStringLiteral("port")));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("the private server wrote no port");
    // The script leaves the port in the folder. A missing file ends the test; text that does not
    // parse gives port 0.
    m_port = file.readAll().trimmed().toInt();
}

void PrivateServer::stop()
{
    run(QStringLiteral("stop"));
}

namespace {
void openOn(DbConnection& c, int port, const QString& database)
{
    // Each helper opens its own connection with the server's fixed account. An empty database name
    // opens it without a default database, as createDatabase needs before CREATE DATABASE exists.
    c.setParams(ConnectionValues{QStringLiteral("127.0.0.1"), QStringLiteral("his"),
                                 QStringLiteral("his-pass"), database, QString::number(port)});
    c.setOption(QStringLiteral("MySQL.CharSet"), QStringLiteral("UTF8"));
    c.open();
}
} // namespace

ConnectionValues PrivateServer::createDatabase(const QString& name, const QString& seedFile)
{
    DbConnection c;
    openOn(c, m_port, QString());
    c.execute(QStringLiteral("CREATE DATABASE ") + name + QStringLiteral(" CHARACTER SET utf8mb4"));
    c.execute(QStringLiteral("USE ") + name);
    for (const QString& file : {QStringLiteral("his_schema.sql"), seedFile})
        if (!file.isEmpty())
            TestDatabase::runFileOn(c, file);
    return ConnectionValues{QStringLiteral("127.0.0.1"), QStringLiteral("his"),
                            QStringLiteral("his-pass"), name, QString::number(m_port)};
}

QVariant PrivateServer::value(const QString& database, const QString& sql)
{
    DbConnection c;
    openOn(c, m_port, database);
    const DataPacket p = c.query(sql);
    return p.rows.isEmpty() ? QVariant() : p.rows.first().value(0);
}

DataPacket PrivateServer::query(const QString& database, const QString& sql)
{
    DbConnection c;
    openOn(c, m_port, database);
    return c.query(sql);
}

void PrivateServer::exec(const QString& database, const QString& sql)
{
    DbConnection c;
    openOn(c, m_port, database);
    c.execute(sql);
}

void PrivateServer::runFile(const QString& database, const QString& fileName)
{
    DbConnection c;
    openOn(c, m_port, database);
    TestDatabase::runFileOn(c, fileName);
}
