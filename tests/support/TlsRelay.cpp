#include "support/TlsRelay.h"

#include "db/ServerCertificate.h"

#include <QEventLoop>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QtEndian>
#include <future>

namespace {

// Hands out each connection as a TLS-capable socket.
class Listener : public QTcpServer
{
protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QSslSocket(this);
        if (socket->setSocketDescriptor(descriptor))
            addPendingConnection(socket);
        else
            delete socket;
    }
};

// One whole packet, read exactly; empty while it has not all come.
QByteArray takePacket(QAbstractSocket& socket)
{
    if (socket.bytesAvailable() < 4)
        return {};
    const qint64 length = MySqlPacket::payloadLength(socket.peek(4));
    if (socket.bytesAvailable() < 4 + length)
        return {};
    return socket.read(4 + length);
}

// Passes what either socket reads on to the other.
void join(QAbstractSocket* a, QAbstractSocket* b)
{
    QObject::connect(a, &QIODevice::readyRead, b, [a, b] { b->write(a->readAll()); });
    QObject::connect(b, &QIODevice::readyRead, a, [a, b] { a->write(b->readAll()); });
}

} // namespace

TlsRelay::TlsRelay(int serverPort, const QString& certificate, const QString& key)
    : m_serverPort(serverPort)
{
    std::promise<void> ready;
    std::future<void> started = ready.get_future();
    m_thread.reset(QThread::create([this, &ready, certificate, key] {
        QEventLoop loop;
        QTcpServer listener;
        // The relay's own TLS end: the client's handshake bytes, whenever they came, reach it
        // through a connection of its own, so none is lost in a buffer between the two stages.
        Listener tlsEnd;
        if (!listener.listen(QHostAddress::LocalHost, 0) ||
            !tlsEnd.listen(QHostAddress::LocalHost, 0))
            qFatal("the relay cannot listen");
        m_port = listener.serverPort();
        m_loop = &loop;
        QFile certificateFile(certificate);
        QFile keyFile(key);
        if (!certificateFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
            qFatal("the relay cannot read its certificate");
        const QSslCertificate own(certificateFile.readAll());
        const QSslKey ownKey(keyFile.readAll(), QSsl::Rsa);
        // Each client's server side, waiting for its TLS end to be accepted.
        auto waiting = std::make_shared<QList<QSslSocket*>>();
        QObject::connect(&tlsEnd, &QTcpServer::newConnection, &tlsEnd, [&, waiting] {
            while (auto* end = static_cast<QSslSocket*>(tlsEnd.nextPendingConnection())) {
                if (waiting->isEmpty()) {
                    end->abort();
                    continue;
                }
                QSslSocket* server = waiting->takeFirst();
                end->setParent(server);
                end->setLocalCertificate(own);
                end->setPrivateKey(ownKey);
                end->startServerEncryption();
                server->setPeerVerifyMode(QSslSocket::VerifyNone);
                server->startClientEncryption();
                // What the client says inside its TLS, which the relay reads: the login first.
                QObject::connect(end, &QIODevice::readyRead, end,
                                 [this, end] { m_read += int(end->bytesAvailable()); });
                join(end, server);
            }
        });
        QObject::connect(&listener, &QTcpServer::newConnection, &listener, [&, this, waiting] {
            while (QTcpSocket* client = listener.nextPendingConnection()) {
                auto* server = new QSslSocket(client);
                auto stage = std::make_shared<int>(0); // greeting, first answer, relaying
                QObject::connect(server, &QSslSocket::readyRead, client, [=] {
                    if (*stage != 0)
                        return;
                    const QByteArray greeting = takePacket(*server);
                    if (greeting.isEmpty())
                        return;
                    client->write(greeting);
                    *stage = 1;
                });
                QObject::connect(client, &QTcpSocket::readyRead, client, [=, this, &tlsEnd] {
                    if (*stage != 1)
                        return;
                    const QByteArray answer = takePacket(*client);
                    if (answer.isEmpty())
                        return;
                    server->write(answer);
                    *stage = 2;
                    if (answer.size() >= 8 && (qFromLittleEndian<quint32>(answer.constData() + 4) &
                                               MySqlPacket::ClientSsl)) {
                        auto* raw = new QTcpSocket(client);
                        waiting->append(server);
                        QObject::connect(raw, &QTcpSocket::connected, client, [client, raw] {
                            raw->write(client->readAll());
                            join(client, raw);
                        });
                        raw->connectToHost(QHostAddress::LocalHost, tlsEnd.serverPort());
                        return;
                    }
                    server->write(client->readAll());
                    join(client, server);
                });
                QObject::connect(client, &QTcpSocket::disconnected, client, [client, server] {
                    server->disconnectFromHost();
                    client->deleteLater();
                });
                QObject::connect(server, &QSslSocket::disconnected, client,
                                 [client] { client->disconnectFromHost(); });
                server->connectToHost(QHostAddress::LocalHost, quint16(m_serverPort));
            }
        });
        ready.set_value();
        loop.exec();
    }));
    m_thread->start();
    started.wait();
}

TlsRelay::~TlsRelay()
{
    QMetaObject::invokeMethod(m_loop, &QEventLoop::quit, Qt::QueuedConnection);
    m_thread->wait();
}
