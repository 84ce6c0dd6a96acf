// The downloader against a web server of the test's own on 127.0.0.1: bodies of known and
// unknown size, redirects, error statuses, broken and stalled transfers, refused addresses.
#include "app/Downloader.h"
#include "base/Error.h"
#include "support/LocalHttpServer.h"

#include <QNetworkProxy>
#include <QtTest>
#include <memory>

namespace {
// Binary content with every byte value, so nothing gets away with treating it as text.
QByteArray makeBody(int size)
{
    // Left uninitialized because the loop writes every byte.
    QByteArray body(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        body[i] = char((i * 31 + i / 256) % 256);
    return body;
}
} // namespace

class TestDownloader : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void fetchesWholeBody_data();
    void fetchesWholeBody();
    void reportsFailure_data();
    void reportsFailure();
    void refusesAnswerLargerThanTheMost_data();
    void refusesAnswerLargerThanTheMost();
    void writesTheBodyAsItArrives_data();
    void writesTheBodyAsItArrives();
    void refusesAddressesOtherThanHttp_data();
    void refusesAddressesOtherThanHttp();

private:
    std::unique_ptr<LocalHttpServer> server;
    // This is 300000 bytes, which the limits of 300000 and 299999 in
    // refusesAnswerLargerThanTheMost_data are set against.
    QByteArray body = makeBody(300000);
};

void TestDownloader::initTestCase()
{
    // Never let a proxy setting of the machine send test traffic anywhere but the loopback.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

// A new server for every case: Qt Network may send a request once more after its reply has
// finished, and that late request must not count for the next case.
void TestDownloader::init()
{
    // Assigning the new server destroys the previous case's server.
    server = std::make_unique<LocalHttpServer>();
    server->serve("/file", body);
    server->serveChunked("/chunked", body);
    server->serveUntilClose("/until-close", body);
    server->redirect("/moved", server->url("/file"));
    // This builds the chain hop1 → hop2 → … → hop5 → /file, five redirects in all, alternating 302
    // for odd i and 301 for even i. Five is the number the "redirect loop" case must exceed.
    for (int i = 1; i <= 5; ++i)
        server->redirect(QString("/hop%1").arg(i),
                         server->url(i < 5 ? QString("/hop%1").arg(i + 1) : QString("/file")),
                         i % 2 ? 302 : 301);
    server->redirect("/loop", server->url("/loop"));
    server->redirect("/to-ftp", "ftp://127.0.0.1/file");
    server->redirect("/to-file", "file:///bin/sh");
    server->serveStatus("/broken", 500, "Internal Server Error");
    // The server sends 100000 of the 300000 bytes and then closes. stallAfter sends 1000 bytes and
    // then holds back the rest.
    server->dropAfter("/dropped", body, 100000);
    server->stallAfter("/stalled", body, 1000);
}

void TestDownloader::fetchesWholeBody_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("announced");
    QTest::addColumn<QStringList>("requests");
    // A known size is announced through workBegin; a chunked or close-ended body announces 0.
    QTest::newRow("known size") << "/file" << qint64(body.size()) << QStringList{"/file"};
    QTest::newRow("chunked, size unknown") << "/chunked" << qint64(0) << QStringList{"/chunked"};
    QTest::newRow("ended by closing, size unknown")
        << "/until-close" << qint64(0) << QStringList{"/until-close"};
    QTest::newRow("after a redirect")
        << "/moved" << qint64(body.size()) << QStringList{"/moved", "/file"};
    QTest::newRow("after five redirects")
        << "/hop1" << qint64(body.size())
        << QStringList{"/hop1", "/hop2", "/hop3", "/hop4", "/hop5", "/file"};
}

void TestDownloader::fetchesWholeBody()
{
    QFETCH(QString, path);
    QFETCH(qint64, announced);
    QFETCH(QStringList, requests);
    Downloader http;
    QStringList begun;
    QList<qint64> done;
    // The expected size is recorded as a string, so the single workBegin can be compared as a
    // one-item list.
    connect(&http, &Downloader::workBegin, this, [&](WorkMode mode, qint64 expected) {
        QVERIFY(mode == WorkMode::Read);
        QVERIFY2(done.isEmpty(), "progress before the start of the body");
        begun << QString::number(expected);
    });
    // Counts must never go down, and the last one must equal the whole body.
    connect(&http, &Downloader::work, this, [&](WorkMode mode, qint64 count) {
        QVERIFY(mode == WorkMode::Read);
        QVERIFY(done.isEmpty() || count >= done.last());
        done << count;
    });
    QCOMPARE(http.get(server->url(path)), body);
    QCOMPARE(begun, QStringList{QString::number(announced)});
    QVERIFY(!done.isEmpty());
    QCOMPARE(done.last(), qint64(body.size()));
    // The paths in the order asked show each redirect was followed exactly once.
    QCOMPARE(server->pathsAsked(), requests);
}

void TestDownloader::refusesAnswerLargerThanTheMost_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<bool>("taken");
    // The limit is inclusive: a body of exactly the most is taken, and one byte less refuses it.
    QTest::newRow("known size, exactly the most") << "/file" << qint64(300000) << true;
    QTest::newRow("known size, one byte over") << "/file" << qint64(299999) << false;
    // With no size announced, the refusal can only come while bytes arrive.
    QTest::newRow("chunked, over as it arrives") << "/chunked" << qint64(100000) << false;
    QTest::newRow("until closed, over as it arrives") << "/until-close" << qint64(100000) << false;
}

void TestDownloader::refusesAnswerLargerThanTheMost()
{
    QFETCH(QString, path);
    QFETCH(qint64, maxBytes);
    QFETCH(bool, taken);
    Downloader http;
    http.setMaxBytes(maxBytes);
    qint64 progress = 0;
    connect(&http, &Downloader::work, this, [&](WorkMode, qint64 count) { progress = count; });
    if (taken) {
        QCOMPARE(http.get(server->url(path)), body);
        return;
    }
    try {
        http.get(server->url(path));
        QFAIL("an answer larger than the most was taken");
    } catch (const Error& e) {
        QCOMPARE(e.text(), QString("Download failed, the file is larger than %1 bytes: %2")
                               .arg(maxBytes)
                               .arg(server->url(path)));
    }
    // Progress never reports more than the most, so reading stops at the limit.
    QVERIFY(progress <= maxBytes);
}

void TestDownloader::reportsFailure_data()
{
    QTest::addColumn<QString>("path"); // on the test's server, or a whole address
    QTest::addColumn<int>("stallTimeoutMs");
    QTest::addColumn<QString>("expected"); // "{url}": the address asked for

    // 60000 ms is long enough that only the stalled case, with 300, can time out.
    QTest::newRow("404") << "/missing" << 60000
                         << "Download failed, the server answered HTTP 404 Not Found: {url}";
    QTest::newRow("500") << "/broken" << 60000
                         << "Download failed, the server answered HTTP 500 Internal Server Error: "
                            "{url}";
    const QString cutShort =
        "Download failed, the connection closed before the whole file arrived: {url}";
    QTest::newRow("connection dropped half-way") << "/dropped" << 60000 << cutShort;
    // 300 ms appears in the text as "0.3 s".
    QTest::newRow("no byte for the time-out")
        << "/stalled" << 300 << "Download failed, no data arrived for 0.3 s: {url}";
    QTest::newRow("redirect loop")
        << "/loop" << 60000 << "Download failed, more than 5 redirects: {url}";
    QTest::newRow("redirect to ftp")
        << "/to-ftp" << 60000
        << "Download failed, redirect refused from {url} to ftp://127.0.0.1/file";
    QTest::newRow("redirect to a local file")
        << "/to-file" << 60000 << "Download failed, redirect refused from {url} to file:///bin/sh";
    // Listening and then closing yields a local port that refuses connections.
    QTcpServer closed; // a port on which nothing listens any more
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const QString nowhere = QString("http://127.0.0.1:%1/file").arg(closed.serverPort());
    closed.close();
    QTest::newRow("nothing listening") << nowhere << 60000 << "Download failed: Connection refused";
}

void TestDownloader::reportsFailure()
{
    QFETCH(QString, path);
    QFETCH(int, stallTimeoutMs);
    QFETCH(QString, expected);
    // Whole addresses, as in the "nothing listening" case, are used as they stand.
    const QString address = path.startsWith("http:") ? path : server->url(path);
    expected.replace("{url}", address);
    // The constructor argument is the stall time-out in milliseconds.
    Downloader http(stallTimeoutMs);
    try {
        const QByteArray got = http.get(address);
        QFAIL(qPrintable(QString("no error, %1 bytes").arg(got.size())));
    } catch (const Error& e) {
        QCOMPARE(e.text(), expected);
    }
}

namespace {
// A file that takes so many bytes and then refuses, as a full disk does.
class FillingDevice : public QIODevice
{
public:
    // It opens itself write-only so that QIODevice::write reaches writeData.
    explicit FillingDevice(qint64 room) : m_room(room) { open(QIODevice::WriteOnly); }
    QByteArray written;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        // A piece that would pass the room is refused whole, so written holds only complete pieces
        // that fitted.
        if (written.size() + size > m_room) {
            setErrorString("disk full");
            return -1;
        }
        written.append(data, size);
        return size;
    }

private:
    qint64 m_room;
};
} // namespace

void TestDownloader::writesTheBodyAsItArrives_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("room"); // what the file takes before it refuses
    QTest::addColumn<int>("written"); // bytes of the body in the file afterwards
    QTest::addColumn<QString>("failure");
    QTest::newRow("after a redirect, its own body left out")
        << "/moved" << qint64(1) << 300000 << QString();
    QTest::newRow("chunked") << "/chunked" << qint64(1) << 300000 << QString();
    // The first 1000 bytes are in the file while the server still holds back the rest.
    QTest::newRow("stalled after 1000 bytes")
        << "/stalled" << qint64(1) << 1000 << "Download failed, no data arrived for 0.5 s: {url}";
    QTest::newRow("the file full after 100000 bytes")
        << "/file" << qint64(100000) << -1
        << "Download failed, the file could not be written (disk full): {url}";
    // The 500 page's own body must not be written.
    QTest::newRow("an error page, not written")
        << "/broken" << qint64(1) << 0
        << "Download failed, the server answered HTTP 500 Internal Server Error: {url}";
}

void TestDownloader::writesTheBodyAsItArrives()
{
    QFETCH(QString, path);
    QFETCH(qint64, room);
    QFETCH(int, written);
    QFETCH(QString, failure);
    FillingDevice file(room > 1 ? room : body.size());
    Downloader http(500);
    QString error;
    try {
        http.getInto(server->url(path), file);
    } catch (const Error& e) {
        error = e.text();
    }
    // On success both strings are empty: error is never set, and replace on an empty QString
    // leaves it empty.
    QCOMPARE(error, failure.replace("{url}", server->url(path)));
    if (written < 0) // what came in the pieces that still fitted
        QVERIFY(file.written.size() <= room);
    else
        QCOMPARE(file.written.size(), written);
    // Whatever was written is the start of the body in order, so no redirect or error page body
    // slipped in.
    QCOMPARE(file.written, body.left(file.written.size()));
}

void TestDownloader::refusesAddressesOtherThanHttp_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("ftp") << "ftp://127.0.0.1/file";
    QTest::newRow("local file") << "file:///bin/sh";
    QTest::newRow("no scheme") << "127.0.0.1/file";
    QTest::newRow("no host") << "http:///file";
    // An empty address must be refused like the others.
    QTest::newRow("empty") << "";
}

void TestDownloader::refusesAddressesOtherThanHttp()
{
    QFETCH(QString, address);
    Downloader http;
    bool progress = false;
    // The lambda takes no arguments; Qt drops the signal's arguments for it.
    connect(&http, &Downloader::workBegin, this, [&] { progress = true; });
    try {
        http.get(address);
        QFAIL("no error");
    } catch (const Error& e) {
        QCOMPARE(e.text(),
                 "Address refused, only http and https addresses are downloaded: " + address);
    }
    // No workBegin and no request reached the server: the address is refused before any network
    // use.
    QVERIFY(!progress);
    QCOMPARE(server->requests, QStringList());
}

QTEST_MAIN(TestDownloader)
#include "TestDownloader.moc"
