#pragma once
// Fetches one http or https address into memory or into a file on the calling thread and reports
// the bytes as they arrive. While it waits the thread runs only a local event loop that takes no user
// input, so the window stays painted but cannot be used.
#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <memory>

class QIODevice;
class QNetworkReply;
class QUrl;

// The address as the daily log and messages show it: without the user name and password and
// without the query, where a token may stand.
QString shownAddress(const QUrl& url);
QString shownAddress(const QString& address);

// Which way the bytes of a progress report go.
enum class WorkMode { Read, Write };

class Downloader : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultStallTimeoutMs = 60000;
    static constexpr int MaxRedirects = 5;
    // A setup program is tens of megabytes; what is held in memory stays bounded whatever the
    // server sends.
    static constexpr qint64 DefaultMaxBytes = qint64(256) * 1024 * 1024;

    // stallTimeoutMs: how long the transfer may go without any byte arriving.
    explicit Downloader(int stallTimeoutMs = DefaultStallTimeoutMs, QObject* parent = nullptr);

    // The most bytes an answer may have: a larger one (announced, or as it arrives) is broken
    // off and get() fails.
    void setMaxBytes(qint64 maxBytes) { m_maxBytes = maxBytes; }

    // The whole body of a successful (2xx) answer, after following at most MaxRedirects
    // redirects to http or https (never from https down to http). Throws Error, with the reason
    // and the address in its text, when the address is not http or https (nothing is sent
    // then), on a network failure, an error status, a refused redirect, a stall, or an answer
    // larger than the most allowed.
    QByteArray get(const QString& address);
    // The same, the body written into `out` as it arrives rather than held (nothing of a
    // redirect's or an error's body). Throws as get(), and when `out` refuses a write; `out`
    // may then hold part of the body.
    void getInto(const QString& address, QIODevice& out);

signals:
    // The body's expected size as the server announces it; 0 when it announces none.
    void workBegin(WorkMode mode, qint64 expected);
    // Bytes of the body received so far.
    void work(WorkMode mode, qint64 done);

private:
    // One request, run to its end in the local event loop, a successful answer's body written
    // into `out`; throws Error on a stall, a body too large or a refused write.
    std::unique_ptr<QNetworkReply> fetch(const QUrl& url, QIODevice& out);

    QNetworkAccessManager m_manager;
    int m_stallTimeoutMs;
    qint64 m_maxBytes = DefaultMaxBytes;
    qint64 m_written = 0; // of the last answer's body
};
