/*
 * Runs a QTcpServer on a thread of its own and pairs each accepted client socket with a new socket
 * to the server, copying bytes both ways. One armed piece of text marks the request whose answer
 * is to be lost; it is shared by all connections under a mutex. A flag per connection then drops
 * the server's output. The constructor blocks until the thread is listening, so port() is valid as
 * soon as it returns.
 */
#include "support/LostReplyProxy.h"

#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <future>

LostReplyProxy::LostReplyProxy(int serverPort, Mode mode) : m_serverPort(serverPort), m_mode(mode)
{
    std::promise<void> ready;
    std::future<void> started = ready.get_future();
    // ready is captured by reference. This holds because set_value runs before loop.exec() and the
    // constructor waits for it, so the promise outlives its use.
    m_thread.reset(QThread::create([this, &ready] {
        QEventLoop loop;
        QTcpServer listener;
        if (!listener.listen(QHostAddress::LocalHost, 0))
            qFatal("the proxy cannot listen");
        m_port = listener.serverPort();
        m_loop = &loop;
        QObject::connect(&listener, &QTcpServer::newConnection, &listener, [this, &listener] {
            while (QTcpSocket* client = listener.nextPendingConnection()) {
                // One flag per connection, shared by all of that connection's handlers.
                auto lost = std::make_shared<bool>(false);
                // The server's side is not a child of the client's when it must outlive it.
                auto* server = new QTcpSocket(m_mode == ServerSideStaysOpen
                                                  ? static_cast<QObject*>(&listener)
                                                  : static_cast<QObject*>(client));
                QObject::connect(client, &QTcpSocket::readyRead, client, [=] {
                    const QByteArray bytes = client->readAll();
                    if (*lost && m_mode == ServerSideStaysOpen)
                        return; // the link is cut
                    if (takesReply(bytes)) {
                        *lost = true;
                        // A network that lost a reply fails for good sooner or later.
                        QTimer::singleShot(5000, client, [=] { client->abort(); });
                    }
                    server->write(bytes);
                });
                QObject::connect(server, &QTcpSocket::readyRead, server, [=] {
                    const QByteArray bytes = server->readAll();
                    if (!*lost)
                        client->write(bytes);
                });
                // When the link is cut for good, the server's socket is not closed. It is a child
                // of the listener and goes only when the thread ends. The five-second abort is
                // armed in either mode.
                QObject::connect(client, &QTcpSocket::disconnected, client, [=] {
                    if (!*lost || m_mode != ServerSideStaysOpen)
                        server->disconnectFromHost();
                    client->deleteLater();
                });
                QObject::connect(server, &QTcpSocket::disconnected, client,
                                 [=] { client->disconnectFromHost(); });
                server->connectToHost(QHostAddress::LocalHost, quint16(m_serverPort));
            }
        });
        ready.set_value();
        loop.exec();
    }));
    m_thread->start();
    started.wait();
}

LostReplyProxy::~LostReplyProxy()
{
    QMetaObject::invokeMethod(m_loop, &QEventLoop::quit, Qt::QueuedConnection);
    m_thread->wait();
}

void LostReplyProxy::dropReplyTo(const QByteArray& statementPart)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_armed = statementPart;
}

bool LostReplyProxy::takesReply(const QByteArray& clientBytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The text fires once across all connections: the first match disarms it, and an empty text
    // never matches.
    if (m_armed.isEmpty() || !clientBytes.contains(m_armed))
        return false;
    m_armed.clear();
    return true;
}
