#include "db/DbConnection.h"

#include "base/AnsiPath.h"
#include "base/DailyLog.h"
#include "base/Error.h"
#include "base/ServerWait.h"
#include "db/ConnectionTls.h"
#include "db/ResultPacket.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QSslSocket>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <errmsg.h>
#include <mysql.h>
#include <utility>

namespace {

// Errors after which the connection cannot be trusted with another statement: every error of
// the client library (lost, timed out, out of sync), and the server's own ending of a session.
bool connectionFailed(unsigned int code)
{
    return (code >= CR_MIN_ERROR && code <= CR_MAX_ERROR) || code == 1053 /* shutdown */ ||
           code == 1927 /* connection killed */ || code == 4031 /* idle session ended */;
}

// The flags that change how a statement's text is read: with them a backslash in a value, or
// a double quote, would mean something else than what our escaping wrote. The combination
// modes that switch ANSI_QUOTES on go too; every other flag of the server's stays.
const char* const ForeignReadingFlags[] = {
    "NO_BACKSLASH_ESCAPES", "ANSI_QUOTES", "ANSI", "DB2", "MAXDB", "MSSQL", "ORACLE", "POSTGRESQL"};

// The session's settings, whatever the server's defaults, in one statement: what we report as
// written is committed, and the text is read as written. Whether the server is strict or loose
// stays the server's choice (the HIS may rely on it), and so does how long it keeps a session
// that says nothing: nothing of ours is held on the server between two round trips.
QByteArray sessionSetup()
{
    QByteArray mode = "CONCAT(',', @@SESSION.sql_mode, ',')";
    for (const char* flag : ForeignReadingFlags)
        mode = "REPLACE(" + mode + ", '," + flag + ",', ',')";
    return "SET SESSION autocommit=1, SESSION sql_mode=TRIM(BOTH ',' FROM " + mode + ")";
}

// How long the server keeps a session that says nothing, read with the session's settings.
const char* const IdleLimitRead = "SELECT @@SESSION.wait_timeout";

QByteArray lockWaitSetup(const char* variable, const ConnectionLimits& limits)
{
    return QByteArray("SET SESSION ") + variable + '=' + QByteArray::number(limits.lockWaitSeconds);
}

} // namespace

void DbConnection::initLibrary()
{
    static const bool ready = mysql_library_init(0, nullptr, nullptr) == 0;
    Q_UNUSED(ready);
    // Qt's TLS, which reads a server's certificate before a connection (ServerCertificate), is
    // loaded here, on the thread that opens connections side by side, not by two at once.
    static const bool tls = QSslSocket::supportsSsl();
    Q_UNUSED(tls);
}

QString DbConnection::clientPluginFolder()
{
    if (!QCoreApplication::instance())
        return QString();
    const QDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/plugin"));
    return folder.exists() ? QDir::toNativeSeparators(folder.absolutePath()) : QString();
}

class DbConnection::Use
{
public:
    explicit Use(DbConnection& c) : m_connection(c)
    {
        if (m_connection.m_inUse.exchange(true)) {
            logNote(QStringLiteral("statement refused"),
                    QStringLiteral("%1: a call is still in progress on the connection")
                        .arg(m_connection.target()));
            throw Error(inUseText());
        }
    }
    ~Use() { m_connection.m_inUse = false; }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

private:
    DbConnection& m_connection;
};

QString DbConnection::inUseText()
{
    return QStringLiteral(
        "โปรแกรมยังรอคำตอบจากฐานข้อมูล HIS ของงานที่ทำอยู่ งานนี้จึงยังไม่ได้ทำ กรุณารอให้งานนั้นเสร็จแล้วลองใหม่\n"
        "Refused: the database connection is in use by a call still waiting for its answer");
}

namespace {

// The connection whose lent work runs on this thread, if any.
thread_local const DbConnection* t_lentTo = nullptr;

} // namespace

DbConnection::Lent::Lent(const DbConnection& connection) : m_outer(t_lentTo)
{
    t_lentTo = &connection;
}

DbConnection::Lent::~Lent()
{
    t_lentTo = m_outer;
}

void DbConnection::lendTo(std::shared_future<void> work)
{
    m_lent = std::move(work);
}

void DbConnection::enter(Sends sends)
{
    if (t_lentTo != this)
        ServerWait::waitFor(std::exchange(m_lent, {}));
    if (sends == Sends::Yes)
        ++m_generation;
}

DbConnection::~DbConnection()
{
    if (m_lent.valid())
        m_lent.wait();
    closeNow();
}

void DbConnection::setParams(const ConnectionValues& params)
{
    if (params == m_params)
        return;
    close();
    m_params = params;
}

void DbConnection::setOption(const QString& name, const QString& value)
{
    if (m_options.value(name) == value)
        return;
    enter(Sends::Yes); // an open begun early reads the options
    m_options.insert(name, value);
}

void DbConnection::open()
{
    enter(Sends::No);
    const Use use(*this);
    openNow();
}

void DbConnection::openNow()
{
    if (m_mysql)
        return;
    ConnectionTls tls(m_params, m_limits.connectSeconds, target());
    Connected connected;
    try {
        tls.prepare();
        connected = connect(tls);
        if (!connected.mysql && tls.asks() && connected.code == CR_SSL_CONNECTION_ERROR) {
            tls.handshakeFailed(connected.error, connected.code);
            connected = connect(tls);
        }
        if (!connected.mysql)
            throw ConnectionError(connected.error, connected.code);
        m_tls = tls.connected(connected.mysql);
    } catch (const Error& e) {
        if (connected.mysql)
            mysql_close(connected.mysql);
        logNote(QStringLiteral("connect failed"), target() + QStringLiteral(": ") + e.text());
        throw;
    }
    m_serverVersion = mysql_get_server_version(connected.mysql);
    m_mysql = connected.mysql;
    m_wanted = true;
    m_lost.clear();
    m_idleLimitSeconds =
        connected.idleLimit > 0 ? connected.idleLimit : 28800; // the servers' default
    m_quiet.start();
}

DbConnection::Connected DbConnection::connect(const ConnectionTls& tls) const
{
    Connected result;
    MYSQL* mysql = mysql_init(nullptr);
    if (!mysql) {
        result.error = QStringLiteral("Out of memory");
        return result;
    }
    mysql_options(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &m_limits.connectSeconds);
    mysql_options(mysql, MYSQL_OPT_READ_TIMEOUT, &m_limits.readSeconds);
    mysql_options(mysql, MYSQL_OPT_WRITE_TIMEOUT, &m_limits.writeSeconds);
    const QString plugins = clientPluginFolder();
    if (!plugins.isEmpty()) { // the library opens plugin files by ANSI name on Windows
        const QByteArray folder = ansiPath(plugins);
        if (!folder.isEmpty())
            mysql_options(mysql, MYSQL_PLUGIN_DIR, folder.constData());
        else
            logNote(QStringLiteral("connect"),
                    QStringLiteral("the plugin folder %1 has no name in the system's code page; "
                                   "accounts that need a client plugin cannot log in")
                        .arg(plugins));
    }
    tls.apply(mysql);
    // UTF8 is asked for as utf8, which every server knows: a server that does not know the
    // character set named in the greeting silently takes its own default instead.
    const QString charset = m_options.value(QStringLiteral("MySQL.CharSet"));
    const bool unicode = charset.compare(QStringLiteral("UTF8"), Qt::CaseInsensitive) == 0;
    if (!charset.isEmpty())
        mysql_options(mysql, MYSQL_SET_CHARSET_NAME,
                      unicode ? "utf8" : charset.toLatin1().constData());
    const QByteArray server = m_params.host.toUtf8();
    const QByteArray user = m_params.user.toUtf8();
    const QByteArray password = m_params.password.toUtf8();
    const QByteArray database = m_params.db.toUtf8();
    // Several statements in one round trip (batch()) need the multi-statement capability. Every
    // value in our statements goes through the one escaping function, and a session whose
    // escapes could be misread is refused (send()), so a value cannot open a statement of its
    // own.
    const QByteArray setup = sessionSetup() + ";\n" + IdleLimitRead + ";\n" +
                             lockWaitSetup("lock_wait_timeout", m_limits) + ";\n" +
                             lockWaitSetup("innodb_lock_wait_timeout", m_limits);
    const unsigned int port = m_params.port.toUInt();
    const bool connected = ServerWait::result<bool>([&] {
        if (!mysql_real_connect(mysql, server.constData(), user.constData(), password.constData(),
                                database.constData(), port, nullptr,
                                CLIENT_FOUND_ROWS | CLIENT_MULTI_STATEMENTS) ||
            mysql_real_query(mysql, setup.constData(), setup.size()) != 0)
            return false;
        result.idleLimit = finishSetup(mysql, unicode);
        return true;
    });
    if (!connected) {
        result.error = QString::fromUtf8(mysql_error(mysql));
        result.code = mysql_errno(mysql);
        mysql_close(mysql);
        return result;
    }
    result.mysql = mysql;
    return result;
}

qint64 DbConnection::finishSetup(st_mysql* mysql, bool unicode) const
{
    qint64 idleLimit = 0;
    if (mysql_next_result(mysql) == 0) {
        if (MYSQL_RES* res = mysql_store_result(mysql)) {
            if (MYSQL_ROW row = mysql_fetch_row(res); row && row[0])
                idleLimit = QByteArray(row[0]).toLongLong();
            mysql_free_result(res);
        }
    }
    // The lock waits went in the same round trip as the session's settings, and are best
    // effort: a server that does not know one (older than 5.5, or without InnoDB) refuses it,
    // and what followed it is set alone.
    const char* const lockWaits[] = {"lock_wait_timeout", "innodb_lock_wait_timeout"};
    for (int i = 0; i < 2; ++i) {
        if (mysql_next_result(mysql) == 0)
            continue;
        for (int j = i + 1; j < 2; ++j) {
            const QByteArray alone = lockWaitSetup(lockWaits[j], m_limits);
            mysql_real_query(mysql, alone.constData(), alone.size());
        }
        break;
    }
    // Then utf8mb4 where the server has it (MySQL 5.5.3 and later), for text beyond the
    // three-byte range; a server without it refuses, and the connection stays on utf8.
    if (unicode)
        mysql_set_character_set(mysql, "utf8mb4");
    return idleLimit;
}

void DbConnection::close()
{
    enter(Sends::Yes);
    const Use use(*this);
    closeNow();
}

void DbConnection::closeNow()
{
    if (m_mysql)
        mysql_close(m_mysql);
    m_mysql = nullptr;
    m_wanted = false;
    m_lost.clear();
}

void DbConnection::drop(const QString& reason)
{
    if (m_mysql)
        mysql_close(m_mysql);
    m_mysql = nullptr;
    m_lost = reason;
}

bool DbConnection::quietTooLong() const
{
    // A margin before the server's limit: its clock starts at its last reply, ours at our send.
    const qint64 limitMs = m_idleLimitSeconds * 1000;
    return m_mysql && m_quiet.isValid() &&
           m_quiet.elapsed() >= limitMs - std::min<qint64>(10000, limitMs / 4);
}

void DbConnection::renewQuietSession()
{
    const qint64 quiet = m_quiet.elapsed();
    if (ServerWait::result<int>([this] { return mysql_ping(m_mysql); }) == 0) {
        m_quiet.start();
        return;
    }
    // The server ended a session that said nothing for its idle time: no outage, nothing lost
    // (nothing of ours is held between round trips). A new one takes its place.
    logNote(QStringLiteral("session renewed"),
            QStringLiteral("%1: quiet for %2 s, the server keeps a quiet session %3 s")
                .arg(target())
                .arg(quiet / 1000)
                .arg(m_idleLimitSeconds));
    mysql_close(m_mysql);
    m_mysql = nullptr;
    try {
        openNow();
    } catch (const Error& e) {
        m_lost = e.text();
        throw ConnectionError(e.text());
    }
}

void DbConnection::ensureAlive()
{
    enter(Sends::No);
    const Use use(*this);
    if (!m_wanted)
        return;
    if (quietTooLong()) {
        renewQuietSession();
        return;
    }
    if (m_mysql) {
        QElapsedTimer pinging;
        pinging.start();
        if (ServerWait::result<int>([this] { return mysql_ping(m_mysql); }) == 0) {
            m_quiet.start();
            return;
        }
        const QString reason = QString::fromUtf8(mysql_error(m_mysql));
        logNote(QStringLiteral("connection lost"), target() + QStringLiteral(": ") + reason);
        drop(reason);
        // A ping that waited the whole read time-out met a server that accepts but does not
        // answer: opening again would only wait the connect time-out on top. The next action
        // tries again.
        if (pinging.elapsed() >= qint64(m_limits.readSeconds) * 1000)
            throw ConnectionError(reason);
    }
    try {
        openNow();
    } catch (const Error& e) {
        m_lost = e.text();
        throw ConnectionError(e.text());
    }
}

bool DbConnection::noBackslashEscapes() const
{
    unsigned int status = 0;
    if (m_mysql)
        mariadb_get_infov(m_mysql, MARIADB_CONNECTION_SERVER_STATUS, &status);
    return status & SERVER_STATUS_NO_BACKSLASH_ESCAPES;
}

QString DbConnection::target() const
{
    return QStringLiteral("%1@%2:%3/%4")
        .arg(m_params.user, m_params.host, m_params.port, m_params.db);
}

void DbConnection::fail(const QString& sql)
{
    const unsigned int code = mysql_errno(m_mysql);
    const QString message = QString::fromUtf8(mysql_error(m_mysql));
    // Every failed statement, with the server's own words, passes here.
    logNote(QStringLiteral("statement failed"),
            QStringLiteral("%1 (%2) on %3\n%4").arg(message).arg(code).arg(target(), sql));
    if (connectionFailed(code)) {
        // Whether the server ran the statement is unknown: it is not sent again, and nothing
        // else is sent on this connection until it is opened again.
        drop(message);
        throw ConnectionError(message, code);
    }
    throw Error(message, code);
}

void DbConnection::send(const QString& sql, const QStringList& observed)
{
    // After a wait long enough for the server to have ended the session (a question left open
    // at start-up, say), a new session first: nothing has been sent yet, so nothing goes twice.
    if (quietTooLong())
        renewQuietSession();
    if (!m_mysql) {
        const QString reason =
            m_lost.isEmpty() ? QStringLiteral("ยังไม่ได้เชื่อมต่อกับฐานข้อมูล HOSxP กรุณาตรวจสอบค่าที่เมนู "
                                              "\"กำหนดค่าเชื่อมต่อ\" แล้วเปิดโปรแกรมใหม่ หรือแจ้งผู้ดูแลระบบ\n"
                                              "Not connected to the database server")
                             : m_lost;
        logNote(QStringLiteral("statement failed"),
                QStringLiteral("not connected to %1: %2\n%3").arg(target(), reason, sql));
        throw ConnectionError(reason, 0, !m_wanted);
    }
    // Our values are escaped for a session that reads backslashes as escapes; a session that
    // does not (its mode changed behind our back) would store them otherwise.
    if (noBackslashEscapes()) {
        const QString reason = QStringLiteral(
            "โปรแกรมไม่ส่งคำสั่งไปยังฐานข้อมูล HIS เพราะการเชื่อมต่อนี้ตั้ง sql_mode เป็น "
            "NO_BACKSLASH_ESCAPES ค่าที่ส่งอาจถูกอ่านผิด กรุณาปิดแล้วเปิดโปรแกรมใหม่ หรือแจ้งผู้ดูแลระบบ (IT)\n"
            "Refused to send: the session runs with NO_BACKSLASH_ESCAPES");
        logNote(QStringLiteral("statement failed"),
                QStringLiteral("%1 on %2\n%3").arg(reason, target(), sql));
        throw Error(reason);
    }
    if (m_observer) {
        // A batch is seen statement by statement, as the statements would go one at a time.
        if (observed.isEmpty())
            m_observer(sql);
        for (const QString& statement : observed)
            m_observer(statement);
    }
    if (m_roundTripObserver)
        m_roundTripObserver(observed.isEmpty() ? QStringList{sql} : observed);
    const QByteArray bytes = sql.toUtf8();
    m_quiet.start();
    if (ServerWait::result<int>(
            [&] { return mysql_real_query(m_mysql, bytes.constData(), bytes.size()); }) != 0)
        fail(sql);
}

DataPacket DbConnection::readResult(const QString& sql, quint64* affected)
{
    DataPacket packet;
    MYSQL_RES* result =
        ServerWait::result<MYSQL_RES*>([this] { return mysql_store_result(m_mysql); });
    if (!result) {
        if (mysql_field_count(m_mysql) != 0)
            fail(sql);
        if (affected)
            *affected = mysql_affected_rows(m_mysql);
        return packet;
    }
    struct Free
    {
        MYSQL_RES* r;
        ~Free() { mysql_free_result(r); }
    } guard{result};

    MY_CHARSET_INFO charset{};
    mysql_get_character_set_info(m_mysql, &charset);
    packet = packetOf(result, charset.mbmaxlen);
    if (affected)
        *affected = 0;
    return packet;
}

void DbConnection::discardMoreResults()
{
    // A text with a statement after its first (a trailing ";" and more) answers each; they are
    // read and dropped so the connection stays in step.
    if (!m_mysql || !mysql_more_results(m_mysql))
        return;
    ServerWait::run([this] {
        while (mysql_more_results(m_mysql)) {
            if (mysql_next_result(m_mysql) > 0)
                return; // its error stays for the next statement to meet; nothing more to read
            if (MYSQL_RES* r = mysql_store_result(m_mysql))
                mysql_free_result(r);
        }
    });
}

quint64 DbConnection::execute(const QString& sql)
{
    enter(Sends::Yes);
    const Use use(*this);
    send(sql);
    quint64 affected = 0;
    readResult(sql, &affected);
    const unsigned int warned = mysql_warning_count(m_mysql);
    discardMoreResults();
    m_warnings = warned;
    return affected;
}

unsigned int DbConnection::warningCount() const
{
    return m_mysql ? m_warnings : 0;
}

QVector<ServerWarning> DbConnection::warnings()
{
    QVector<ServerWarning> found;
    if (warningCount() == 0)
        return found;
    return warningsIn(query(QStringLiteral("SHOW WARNINGS")));
}

QVector<ServerWarning> DbConnection::warningsIn(const DataPacket& p)
{
    QVector<ServerWarning> found;
    const int code = p.columnIndex(QStringLiteral("Code"));
    const int message = p.columnIndex(QStringLiteral("Message"));
    for (const QVector<QVariant>& row : p.rows)
        found << ServerWarning{row.value(code).toUInt(), row.value(message).toString()};
    return found;
}

DataPacket DbConnection::query(const QString& sql)
{
    enter(Sends::Yes);
    const Use use(*this);
    send(sql);
    DataPacket packet = readResult(sql);
    const unsigned int warned = mysql_warning_count(m_mysql);
    discardMoreResults();
    m_warnings = warned;
    return packet;
}

QVector<StatementResult> DbConnection::batch(const QStringList& statements)
{
    QVector<StatementResult> answers;
    batch(statements, answers);
    return answers;
}

void DbConnection::batch(const QStringList& statements, QVector<StatementResult>& answers)
{
    enter(Sends::Yes);
    const Use use(*this);
    answers.clear();
    if (statements.isEmpty())
        return;
    try {
        send(statements.join(QStringLiteral(";\n")), statements);
    } catch (const ConnectionError&) {
        throw;
    } catch (const Error& e) {
        throw BatchError(e, 0, answers);
    }
    for (int i = 0; i < statements.size(); ++i) {
        if (i > 0) {
            // The server stops at a failed statement: it reports no further answer then.
            const int next =
                mysql_more_results(m_mysql)
                    ? ServerWait::result<int>([this] { return mysql_next_result(m_mysql); })
                    : -1;
            if (next > 0) {
                try {
                    fail(statements[i]);
                } catch (const ConnectionError&) {
                    throw;
                } catch (const Error& e) {
                    throw BatchError(e, i, answers);
                }
            }
            if (next < 0)
                throw BatchError(Error(QStringLiteral("The server answered %1 of %2 statements")
                                           .arg(i)
                                           .arg(statements.size())),
                                 i, answers);
        }
        StatementResult r;
        try {
            r.packet = readResult(statements[i], &r.affected);
        } catch (const ConnectionError&) {
            throw;
        } catch (const Error& e) {
            throw BatchError(e, i, answers);
        }
        r.warnings = mysql_warning_count(m_mysql);
        m_warnings = r.warnings;
        answers << r;
    }
    discardMoreResults();
}
