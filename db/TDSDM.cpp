#include "db/TDSDM.h"

#include "base/BusyScope.h"
#include "base/DailyLog.h"
#include "base/Error.h"
#include "base/Messages.h"
#include "base/ServerWait.h"
#include "db/Statements.h"

#include <QRegularExpression>
#include <errmsg.h>
#include <thread>

TDSDM::TDSDM(Messages& messages_, Platform& platform_) : messages(messages_), platform(platform_)
{
    DataModuleCreate();
}

void TDSDM::DataModuleCreate()
{
    // The image database's connection starts on a LAN default; start-up replaces it before use.
    UniImageServerConnection.setParams(
        ConnectionValues{QStringLiteral("192.168.0.250"), {}, {}, {}, QStringLiteral("3306")});
}

void TDSDM::setLimits(const ConnectionLimits& limits)
{
    for (DbConnection* c : {&DSDBConnection, &UniConnection_hos, &UniImageServerConnection})
        c->setLimits(limits);
}

int toInteger(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*[+-]?\\d+$"));
    bool ok = false;
    const int value = pattern.match(text).hasMatch() ? text.trimmed().toInt(&ok) : 0;
    if (!ok)
        throw Error(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

namespace {

// The client library's codes for a server it could not reach or that did not answer, as opposed
// to a server that answered and refused (a wrong password, an unknown database).
bool isUnreachable(unsigned int code)
{
    return code == CR_CONNECTION_ERROR || code == CR_CONN_HOST_ERROR || code == CR_UNKNOWN_HOST ||
           code == CR_SERVER_GONE_ERROR || code == CR_SERVER_LOST;
}

} // namespace

void TDSDM::configure(const ConnectionValues& values)
{
    ConnectionValues main = values;
    main.port = QString::number(toInteger(values.port));
    DSDBConnection.setParams(main);
    UniConnection_hos.setParams(main);
    // An attempt begun early with these values was noted when it began.
    const bool begun = m_connectingEarly && DSDBConnection.params() == main;
    m_connectingEarly = false;
    if (!begun)
        logNote(QStringLiteral("connect"), DSDBConnection.target());
    DSDBConnection.setOption(QStringLiteral("MySQL.CharSet"), QStringLiteral("UTF8"));
    DSDBConnection.setOption(QStringLiteral("UseUnicode"), QStringLiteral("True"));
}

void TDSDM::connectEarly(const ConnectionValues& values, const QStringList& reads)
{
    try {
        configure(values);
    } catch (const Error&) {
        return; // CheckConnection says what is wrong with the values
    }
    m_connectingEarly = true;
    DbConnection::initLibrary();
    // The reads go once both are open, as they would after CheckConnection.
    secondEarly.open({});
    mainEarly.open(sentReads(reads), &secondEarly);
}

void TDSDM::CheckConnection(const ConnectionValues& values)
{
    configure(values);
    const BusyScope busy;
    // The two connections are opened side by side: far from the server each costs several round
    // trips. The second one's failure is reported below, when its second attempt fails too.
    DbConnection::initLibrary();
    std::thread second([this] {
        try {
            secondEarly.openConnection();
        } catch (const Error&) {
        }
    });
    bool unreachable = false;
    QString mainError;
    try {
        mainEarly.openConnection();
    } catch (const Error& e) {
        mainError = e.text();
        unreachable = isUnreachable(e.code());
    }
    ServerWait::run([&second] { second.join(); });
    // Opened and lost since (the reads sent early met an outage): no connect error, the step
    // that takes their answers says what happened.
    const bool opened = DSDBConnection.isOpen() || DSDBConnection.isDown();
    if (!opened)
        messages.error(QStringLiteral("Connect Error DSDBConnection : ") + values.db +
                       QStringLiteral(" !!!\r") + mainError);
    try {
        UniConnection_hos.open();
    } catch (const Error& e) {
        // A server that cannot be reached at all was said once, just now.
        if (!unreachable)
            messages.error(QStringLiteral("Connect Error  UniConnection_hos : \r") + e.text());
    }
    if (opened)
        logNote(QStringLiteral("connected"), DSDBConnection.target());
}
