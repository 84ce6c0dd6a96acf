#pragma once
// A MariaDB server of one test's own, for tests that stop and restart the server under the
// program. It keeps its port across restarts, so the program's connection values stay valid.
#include "db/DbConnection.h"

#include <QTemporaryDir>
#include <condition_variable>
#include <mutex>
#include <thread>

class PrivateServer
{
public:
    // What the server offers: no TLS (as the shared test server), TLS, TLS 1.0 only, which
    // today's clients refuse (a server of MySQL 5.5's or 5.6's time), or TLS with another
    // authority's certificate (other.pem), as an impostor presents.
    enum class Tls { None, On, Tls10Only, Other };
    explicit PrivateServer(Tls tls = Tls::None);
    ~PrivateServer();
    void start();
    void stop();
    int port() const { return m_port; }
    // The certificates of a server with TLS (scripts/tls-certs): ca.pem, server.pem, and
    // other.pem with other-key.pem, another authority's certificate for the same names.
    QString tlsFile(const QString& name) const;
    // Freezes the server's process (SIGSTOP, found through its pid file), as a server that
    // stops answering: it still accepts connections but says nothing. It goes on by itself after
    // resumeAfterMs at the latest, so a test that waits for it cannot hang.
    void pause(int resumeAfterMs = 20000);
    void resume();
    // A database built from the schema and the seed, reached as the program reaches it.
    ConnectionValues createDatabase(const QString& name, const QString& seedFile);
    // A connection of the test's own to that database.
    QVariant value(const QString& database, const QString& sql);
    DataPacket query(const QString& database, const QString& sql);
    void exec(const QString& database, const QString& sql);
    void runFile(const QString& database, const QString& fileName);

private:
    void run(const QString& command);
    // Runs a shell command on the machine's Linux side (the server's), and waits for it.
    void runShell(const QString& command);
    // The server's folder as the Linux side names it.
    QString unixFolder() const;
    qint64 signalServer(int signal); // returns the process id
    QTemporaryDir m_dir;
    Tls m_tls = Tls::None;
    int m_port = 0;
    std::thread m_watchdog;
    std::mutex m_mutex;
    std::condition_variable m_resumed;
    bool m_paused = false;
};
