#pragma once
// One MySQL connection over MariaDB Connector/C. Failures become Error with the client
// library's or the server's own message text.
#include "base/ConnectionValues.h"
#include "base/Error.h"
#include "db/ConnectionTls.h"
#include "db/DataPacket.h"

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>
#include <atomic>
#include <exception>
#include <functional>
#include <future>
#include <optional>

struct st_mysql;

// How long a connection waits for the server. A server that stops answering costs a bounded
// wait, never a frozen window.
struct ConnectionLimits
{
    // A server on the hospital's network answers a connect in milliseconds; five seconds
    // allow for a busy one, and a start-up tries to connect three times.
    unsigned int connectSeconds = 5;
    // The longest a single statement may take. The program's statements are small lookups
    // and single-row writes; fifteen seconds cover a loaded server, and stay above the lock
    // wait, so a statement waiting for a lock gets the server's lock error, not a time-out.
    unsigned int readSeconds = 15;
    unsigned int writeSeconds = 15;
    // How long a statement waits for a table lock another session holds (LOCK TABLES of a
    // serial number takes milliseconds, so a longer wait means that session is stuck).
    unsigned int lockWaitSeconds = 5;
};

// What the server said about a statement it ran: a value it changed to fit, a column left to
// its default, ...
struct ServerWarning
{
    unsigned int code = 0;
    QString message;
};

// One statement's answer within a batch.
struct StatementResult
{
    DataPacket packet;    // a query's rows; no columns for a command
    quint64 affected = 0; // rows a command changed
    unsigned int warnings = 0;
};

// A statement of a batch failed; the ones before it ran, the ones after it did not.
class BatchError : public Error
{
public:
    BatchError(const Error& e, int failedAt, QVector<StatementResult> done)
        : Error(e.text(), e.code()), failedAt(failedAt), done(std::move(done))
    {
    }
    int failedAt;
    QVector<StatementResult> done;
};

class DbConnection
{
public:
    DbConnection() = default;
    ~DbConnection();
    DbConnection(const DbConnection&) = delete;
    DbConnection& operator=(const DbConnection&) = delete;

    // Giving an open connection other parameters closes it; the same ones leave it open.
    void setParams(const ConnectionValues& params);
    const ConnectionValues& params() const { return m_params; }
    // Provider options by name: "MySQL.CharSet" (a character set such as "UTF8") and "UseUnicode".
    void setOption(const QString& name, const QString& value);

    // Takes effect at the next open.
    void setLimits(const ConnectionLimits& limits) { m_limits = limits; }
    const ConnectionLimits& limits() const { return m_limits; }

    // One call at a time: a call made on the connection while another is in the middle of its
    // exchange with the server (a posted call run while the window waits, another thread) is
    // refused with Error(inUseText()) and leaves the other call and the connection as they were.
    // A call is open, close, ensureAlive, execute, query, batch, warnings, and setParams when it
    // closes the connection.
    static QString inUseText();

    // Opens the connection; does nothing when it is open. Every session runs with autocommit
    // on, the server's sql_mode without the flags that change how a statement's text is read
    // (NO_BACKSLASH_ESCAPES, ANSI_QUOTES and the modes that imply them; every other flag, strict
    // or loose, stays the server's) and the short lock wait; how long a quiet session lasts stays
    // the server's (its wait_timeout, read when opening). A session that has been quiet for
    // about that long is renewed before the next statement is sent, without a word to the user:
    // the server ending it is no outage. Throws Error.
    void open();
    void close();
    bool isOpen() const { return m_mysql != nullptr; }

    // Lends the connection to work a unit above runs on a thread of its own (EarlyWork: the open
    // and the reads sent early, while the program waits for its next step): until that work
    // ends, a call made on any other thread first waits for it, as it waits for the server. The
    // work makes its own calls inside a Lent scope on its thread, where they go straight on.
    void lendTo(std::shared_future<void> work);
    class Lent
    {
    public:
        explicit Lent(const DbConnection& connection);
        ~Lent();
        Lent(const Lent&) = delete;
        Lent& operator=(const Lent&) = delete;

    private:
        const DbConnection* m_outer;
    };
    // Changes with every call that sends something (a statement, close, other parameters or
    // options): answers read at one generation still hold while it lasts, since nothing sent
    // since could have changed them.
    quint64 generation() const { return m_generation; }

    // "user@server:port/database", for the log; never the password.
    QString target() const;

    // How the open connection is protected on its way (ConnectionTls): a connection whose
    // settings demand TLS is refused when it cannot have it.
    const TlsState& tls() const { return m_tls; }

    // Before a user's action: a ping (not a statement) tells whether the open connection still
    // answers; a connection found dead, or lost earlier, is opened once more. Does nothing on a
    // connection never opened. Throws ConnectionError when the server cannot be reached.
    void ensureAlive();

    // Runs a statement that returns no rows; returns the number of rows it changed. Throws Error,
    // ConnectionError when the connection failed: it is then down, and every later statement
    // fails at once until open() or ensureAlive() opens it again. No statement is sent twice.
    quint64 execute(const QString& sql);
    // The number of warnings of the last statement (a value the server adjusted to fit, for one).
    unsigned int warningCount() const;
    // The warnings themselves, read from the server (one round trip) when there are any.
    QVector<ServerWarning> warnings();
    // The warnings a SHOW WARNINGS answered (one sent in a batch, say).
    static QVector<ServerWarning> warningsIn(const DataPacket& showWarnings);
    // Sends the statements in one round trip and reads their answers in order; the server runs
    // them one after the other without waiting for us. A statement that fails ends the batch:
    // BatchError names it and carries the answers before it, and the statements after it were
    // not run. Throws ConnectionError as execute() does.
    QVector<StatementResult> batch(const QStringList& statements);
    // The same, the answers kept in `answers` as they are read, so that after a failure the
    // caller knows which statements the server answered.
    void batch(const QStringList& statements, QVector<StatementResult>& answers);
    // Runs a statement and fetches its whole result (a packet without columns when it has
    // none). Throws Error as execute() does.
    DataPacket query(const QString& sql);
    // Whether the session reads backslashes as plain characters (the server reports its
    // sql_mode's NO_BACKSLASH_ESCAPES with every reply). Our sessions never do: a statement is
    // refused rather than sent on a session that does, since its values' escapes would be read
    // as characters.
    bool noBackslashEscapes() const;
    // Opened once and lost since: the statements that follow fail at once.
    bool isDown() const { return m_wanted && !m_mysql; }
    // Whether the server answers an INSERT with the row it stored (INSERT ... RETURNING, MariaDB
    // 10.5 and later), as far as known from the last open.
    bool insertReturning() const { return m_returningAllowed && m_serverVersion >= 100500; }
    // Tests: act as with a server without it (MySQL, older MariaDB).
    void allowInsertReturning(bool allowed) { m_returningAllowed = allowed; }

    // Sees every statement text just before it is sent (tests and benchmarks).
    void setObserver(std::function<void(const QString&)> observer)
    {
        m_observer = std::move(observer);
    }
    // Sees the statements of each round trip together, just before they are sent (benchmarks:
    // a floor sends the same round trips).
    void setRoundTripObserver(std::function<void(const QStringList&)> observer)
    {
        m_roundTripObserver = std::move(observer);
    }

    // Readies the client library once, before connections are opened on several threads.
    static void initLibrary();

    // Where connections load Connector/C's client plugins (caching_sha2_password for MySQL 8
    // accounts, and others): the folder "plugin" beside the program when there is one, as the
    // Windows installation has it; otherwise empty, and the library looks in its own folder.
    static QString clientPluginFolder();

private:
    // Marks the connection in use for the length of one call.
    class Use;
    void openNow();
    // One attempt at connecting, TLS asked for or not; the handle, or the library's error.
    struct Connected
    {
        st_mysql* mysql = nullptr;
        qint64 idleLimit = 0;
        QString error;
        unsigned int code = 0;
    };
    Connected connect(const ConnectionTls& tls) const;
    void closeNow();
    // Before each call: waits for work the connection is lent to (unless the call is that
    // work's), and starts a new generation when the call sends something.
    enum class Sends { No, Yes };
    void enter(Sends sends);

    // observed: the statements the text holds, for the observer, when it holds several.
    void send(const QString& sql, const QStringList& observed = {});
    // The answer of the statement just sent, and what the server says after it; drops the
    // answers of statements that a text held beyond its first.
    DataPacket readResult(const QString& sql, quint64* affected = nullptr);
    void discardMoreResults();
    // Reads the rest of a new session's settings (sent with the connect) and asks for utf8mb4;
    // returns the server's idle limit for the session in seconds (0 when not told).
    qint64 finishSetup(st_mysql* mysql, bool unicode) const;
    // Whether the session has been quiet for about as long as the server keeps a quiet one.
    bool quietTooLong() const;
    // A ping; a session the server ended is replaced by a new one. Throws ConnectionError when
    // none can be opened.
    void renewQuietSession();
    // Throws the client library's error for the statement, after noting it in the daily log.
    [[noreturn]] void fail(const QString& sql);
    void drop(const QString& reason);

    // Atomic: whether the connection is open may be asked while work started early runs.
    std::atomic<st_mysql*> m_mysql{nullptr};
    ConnectionValues m_params;
    ConnectionLimits m_limits;
    QHash<QString, QString> m_options;
    std::atomic<unsigned long> m_serverVersion{0}; // 100511 for MariaDB 10.5.11, 80036, ...
    TlsState m_tls;
    bool m_returningAllowed = true;
    // Opened explicitly: ensureAlive() may open it again when lost.
    std::atomic<bool> m_wanted{false};
    QString m_lost;              // why the connection went down, for the statements that follow
    unsigned int m_warnings = 0; // of the last statement read
    qint64 m_idleLimitSeconds = 28800; // how long the server keeps a quiet session
    QElapsedTimer m_quiet;             // since our last word to the server
    std::function<void(const QString&)> m_observer;
    std::function<void(const QStringList&)> m_roundTripObserver;
    std::atomic<bool> m_inUse{false};
    std::shared_future<void> m_lent; // the work the connection is lent to, while it may run
    std::atomic<quint64> m_generation{0};
};
