#include "support/LatencyRelay.h"

#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <future>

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
                auto* server = new QTcpSocket(client);
                server->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                // The server speaks first (its greeting); the client's next bytes are a new
                // round trip once the server has answered since the client last spoke.
                auto answered = std::make_shared<bool>(true);
                QObject::connect(client, &QTcpSocket::readyRead, client, [=] {
                    const QByteArray bytes = client->readAll();
                    if (*answered) {
                        ++m_roundTrips;
                        *answered = false;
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
                QObject::connect(server, &QTcpSocket::readyRead, server, [=] {
                    *answered = true;
                    client->write(server->readAll());
                });
                QObject::connect(client, &QTcpSocket::disconnected, client, [=] {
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

LatencyRelay::~LatencyRelay()
{
    QMetaObject::invokeMethod(m_loop, &QEventLoop::quit, Qt::QueuedConnection);
    m_thread->wait();
}
