#include "support/LatencyRelay.h"

#include "db/ServerCertificate.h"

#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <future>

namespace {

// The greeting with the TLS flag cleared in its capabilities (the bytes hold the packet's header).
void withoutTlsOffer(QByteArray& greeting)
{
    const qsizetype at = MySqlPacket::capabilitiesAt(greeting.mid(4));
    if (at >= 0)
        greeting[4 + at + 1] = char(greeting[4 + at + 1] & ~(MySqlPacket::ClientSsl >> 8));
}

} // namespace

LatencyRelay::LatencyRelay(int serverPort, int delayMs)
    : m_serverPort(serverPort), m_delayMs(delayMs)
{
    std::promise<void> ready;
    std::future<void> started = ready.get_future();
    m_thread.reset(QThread::create([this, &ready] {
        QEventLoop loop;
        QTcpServer listener;
        if (!listener.listen(QHostAddress::LocalHost, 0))
            qFatal("the relay cannot listen");
        m_port = listener.serverPort();
        m_loop = &loop;
        QObject::connect(&listener, &QTcpServer::newConnection, &listener, [this, &listener] {
            while (QTcpSocket* client = listener.nextPendingConnection()) {
                // The server's side belongs to the relay, not to the client's side: a cut link
                // leaves it open when the client goes.
                auto* server = new QTcpSocket(&listener);
                server->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                // The server speaks first (its greeting); the client's next bytes are a new
                // round trip once the server has answered since the client last spoke.
                auto answered = std::make_shared<bool>(true);
                auto greeted = std::make_shared<bool>(false);
                auto lost = std::make_shared<bool>(false);
                auto cut = std::make_shared<bool>(false);
                QObject::connect(client, &QTcpSocket::readyRead, client, [=] {
                    const QByteArray bytes = client->readAll();
                    if (*cut)
                        return;
                    if (*answered) {
                        ++m_roundTrips;
                        *answered = false;
                    }
                    Failure failure = ReplyLost;
                    if (losesReply(bytes, failure)) {
                        *lost = true;
                        *cut = failure == LinkCut;
                        // A network that lost a reply fails for good sooner or later.
                        if (!*cut)
                            QTimer::singleShot(5000, client, [=] { client->abort(); });
                    }
                    const int delay = m_delayMs;
                    if (delay <= 0) {
                        server->write(bytes);
                        return;
                    }
                    // Equal delays keep the order in which the bytes came.
                    QTimer::singleShot(delay, Qt::PreciseTimer, server,
                                       [server, bytes] { server->write(bytes); });
                });
                QObject::connect(server, &QTcpSocket::readyRead, client, [=] {
                    m_lastAnswer = std::chrono::steady_clock::now().time_since_epoch().count();
                    *answered = true;
                    QByteArray bytes = server->readAll();
                    if (!*greeted) {
                        *greeted = true;
                        if (m_hideTls)
                            withoutTlsOffer(bytes);
                    }
                    if (!*lost)
                        client->write(bytes);
                });
                QObject::connect(client, &QTcpSocket::disconnected, client, [=] {
                    if (!*cut)
                        server->disconnectFromHost();
                    client->deleteLater();
                });
                QObject::connect(server, &QTcpSocket::disconnected, client,
                                 [=] { client->disconnectFromHost(); });
                // A real link takes the delay for the connection too: the server's greeting comes
                // that much after the client connected.
                const int delay = m_delayMs;
                if (delay <= 0)
                    server->connectToHost(QHostAddress::LocalHost, quint16(m_serverPort));
                else
                    QTimer::singleShot(delay, Qt::PreciseTimer, client, [this, server] {
                        server->connectToHost(QHostAddress::LocalHost, quint16(m_serverPort));
                    });
            }
        });
        ready.set_value();
        loop.exec();
    }));
    m_thread->start();
    started.wait();
}

LatencyRelay::~LatencyRelay()
{
    QMetaObject::invokeMethod(m_loop, &QEventLoop::quit, Qt::QueuedConnection);
    m_thread->wait();
}

void LatencyRelay::dropReplyTo(const QByteArray& statementPart, Failure failure)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_armed = statementPart;
    m_failure = failure;
}

bool LatencyRelay::losesReply(const QByteArray& clientBytes, Failure& failure)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_armed.isEmpty() || !clientBytes.contains(m_armed))
        return false;
    m_armed.clear();
    failure = m_failure;
    return true;
}
