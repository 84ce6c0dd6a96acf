// A setup program's download as the update makes it: a 500 MB file from a web server on
// 127.0.0.1 written to the disk as it arrives, beside the floor, the same file held in memory
// (what holding it costs). The server runs on a thread of its own and sends zeros as the
// connection takes them, holding none itself. Prints the growth of the process's peak memory for
// each; streamed first, as the peak only rises.
#include "BenchSupport.h"

#include "app/Downloader.h"

#include <QCoreApplication>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <atomic>
#include <cstdio>
#include <thread>

namespace {

constexpr qint64 FileBytes = qint64(500) * 1024 * 1024;

// Answers every request with FileBytes zeros, keeping at most a megabyte unsent.
class ZeroServer
{
public:
    ZeroServer()
        : m_thread([this] {
              QTcpServer server;
              server.listen(QHostAddress::LocalHost);
              m_port = server.serverPort();
              while (!m_stop) {
                  if (!server.waitForNewConnection(100))
                      continue;
                  serve(*server.nextPendingConnection());
              }
          })
    {
        while (m_port == 0)
            std::this_thread::yield();
    }
    ~ZeroServer()
    {
        m_stop = true;
        m_thread.join();
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/setup.exe").arg(m_port); }

private:
    static void serve(QTcpSocket& socket)
    {
        QByteArray request;
        while (!request.contains("\r\n\r\n") && socket.waitForReadyRead(5000))
            request += socket.readAll();
        socket.write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(FileBytes) +
                     "\r\nConnection: close\r\n\r\n");
        const QByteArray zeros(64 * 1024, '\0');
        for (qint64 sent = 0; sent < FileBytes && socket.state() == QAbstractSocket::ConnectedState;
             sent += zeros.size()) {
            socket.write(zeros);
            while (socket.bytesToWrite() > 1024 * 1024)
                if (!socket.waitForBytesWritten(5000))
                    break;
        }
        socket.flush();
        while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(5000)) {
        }
        socket.disconnectFromHost();
        delete &socket;
    }

    std::atomic<quint16> m_port{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    ZeroServer server;
    const long before = bench::peakKiB();

    QTemporaryFile file;
    if (!file.open())
        return 1;
    Downloader streamed;
    streamed.setMaxBytes(FileBytes);
    streamed.getInto(server.url(), file);
    const long afterStreamed = bench::peakKiB();
    if (file.size() != FileBytes)
        return 1;

    Downloader held;
    held.setMaxBytes(FileBytes);
    const qint64 heldBytes = held.get(server.url()).size();
    const long afterHeld = bench::peakKiB();
    if (heldBytes != FileBytes)
        return 1;

    bench::header();
    bench::report(QStringLiteral("500 MB download to disk: peak memory growth"),
                  double(afterStreamed - before) / 1024, double(afterHeld - afterStreamed) / 1024,
                  QStringLiteral("MiB"));
    std::printf("(the floor is the same download held in memory)\n");
    return 0;
}
