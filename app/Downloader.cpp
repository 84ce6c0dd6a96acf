#include "app/Downloader.h"

#include "base/Error.h"

#include <QBuffer>
#include <QEventLoop>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <memory>

namespace {

constexpr qint64 ReadBufferBytes = 1024 * 1024;

bool isHttp(const QUrl& url)
{
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

int statusOf(const QNetworkReply& reply)
{
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QString statusFailure(const QNetworkReply& reply)
{
    const QUrl url = reply.url();
    return QStringLiteral("Download failed, the server answered HTTP %1 %2: %3")
        .arg(statusOf(reply))
        .arg(reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString(),
             shownAddress(url));
}

} // namespace

QString shownAddress(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery).toString();
}

QString shownAddress(const QString& address)
{
    return shownAddress(QUrl(address));
}

Downloader::Downloader(int stallTimeoutMs, QObject* parent)
    : QObject(parent), m_stallTimeoutMs(stallTimeoutMs)
{
}

QByteArray Downloader::get(const QString& address)
{
    QBuffer body;
    body.open(QIODevice::WriteOnly);
    getInto(address, body);
    return body.data();
}

void Downloader::getInto(const QString& address, QIODevice& out)
{
    QUrl url(address);
    if (!isHttp(url))
        throw Error(
            QStringLiteral("Address refused, only http and https addresses are downloaded: ") +
            shownAddress(url));
    // Redirects are followed here rather than by the network layer, so each one is checked
    // and gets a request of its own.
    for (int redirects = 0;; ++redirects) {
        const std::unique_ptr<QNetworkReply> reply = fetch(url, out);
        const int status = statusOf(*reply);
        if (reply->error() == QNetworkReply::NoError && isRedirect(status) &&
            reply->hasRawHeader("Location")) {
            const QUrl target = url.resolved(QUrl::fromEncoded(reply->rawHeader("Location")));
            const bool downgrade =
                url.scheme() == QLatin1String("https") && target.scheme() != QLatin1String("https");
            if (!isHttp(target) || downgrade)
                throw Error(QStringLiteral("Download failed, redirect refused from %1 to %2")
                                .arg(shownAddress(url), shownAddress(target)));
            if (redirects == MaxRedirects)
                throw Error(QStringLiteral("Download failed, more than %1 redirects: %2")
                                .arg(MaxRedirects)
                                .arg(shownAddress(url)));
            url = target;
            continue;
        }
        if (status >= 300)
            throw Error(statusFailure(*reply));
        const QString cutShort =
            QStringLiteral("Download failed, the connection closed before the whole file "
                           "arrived: ") +
            shownAddress(url);
        if (isSuccess(status) && reply->error() == QNetworkReply::RemoteHostClosedError)
            throw Error(cutShort);
        if (reply->error() != QNetworkReply::NoError)
            throw Error(QStringLiteral("Download failed: ") +
                        reply->errorString().replace(url.toString(), shownAddress(url)));
        if (!isSuccess(status))
            throw Error(QStringLiteral("Download failed, no complete answer from the server: ") +
                        shownAddress(url));
        // The network layer may take a connection closed early for the end of the body.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && m_written != length.toLongLong())
            throw Error(cutShort);
        return;
    }
}

std::unique_ptr<QNetworkReply> Downloader::fetch(const QUrl& url, QIODevice& out)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // Uncompressed, so the announced length is the length of the body received.
    request.setRawHeader("Accept-Encoding", "identity");
    std::unique_ptr<QNetworkReply> reply(m_manager.get(request));
    // The network layer reads on a thread of its own, as fast as the data comes; with a bound
    // it stops reading until this thread has taken what it holds, so the memory stays small
    // however large the file.
    reply->setReadBufferSize(ReadBufferBytes);

    bool stalled = false;
    bool tooLarge = false;
    QString writeFailure;
    m_written = 0;
    const auto limit = [&](qint64 bytes) {
        if (bytes <= m_maxBytes || tooLarge)
            return;
        tooLarge = true;
        reply->abort();
    };
    QEventLoop loop;
    QTimer stall;
    stall.setSingleShot(true);
    stall.setInterval(m_stallTimeoutMs);
    connect(&stall, &QTimer::timeout, reply.get(), [&] {
        stalled = true;
        reply->abort();
    });
    // The body of a redirect or of an error page is not what was asked for: no progress.
    bool wanted = false;
    connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), [&] {
        stall.start();
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            limit(length.toLongLong());
        if (tooLarge || wanted || !isSuccess(statusOf(*reply)))
            return;
        wanted = true;
        emit workBegin(WorkMode::Read, length.isValid() ? length.toLongLong() : 0);
    });
    connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(), [&](qint64 received) {
        stall.start();
        limit(received);
        if (wanted && !tooLarge)
            emit work(WorkMode::Read, received);
    });
    // Written as it comes, so the network layer holds no more than it has just received.
    const auto take = [&] {
        if (!wanted || tooLarge || !writeFailure.isEmpty())
            return;
        const QByteArray piece = reply->readAll();
        if (piece.isEmpty())
            return;
        if (out.write(piece) != piece.size()) {
            writeFailure = out.errorString();
            reply->abort();
            return;
        }
        m_written += piece.size();
    };
    connect(reply.get(), &QNetworkReply::readyRead, reply.get(), take);
    connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    stall.start();
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    stall.stop();
    take();
    // The handlers above see this call's locals: none may run once it has returned.
    QObject::disconnect(reply.get(), nullptr, reply.get(), nullptr);
    if (!writeFailure.isEmpty())
        throw Error(QStringLiteral("Download failed, the file could not be written (%1): %2")
                        .arg(writeFailure, shownAddress(url)));
    if (stalled)
        throw Error(QStringLiteral("Download failed, no data arrived for %1 s: %2")
                        .arg(m_stallTimeoutMs / 1000.0)
                        .arg(shownAddress(url)));
    if (tooLarge)
        throw Error(QStringLiteral("Download failed, the file is larger than %1 bytes: %2")
                        .arg(m_maxBytes)
                        .arg(shownAddress(url)));
    return reply;
}
