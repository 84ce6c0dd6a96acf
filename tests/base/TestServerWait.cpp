// The waiter serves only the thread that installed it: a call on another thread (work sent early
// while the window starts) runs in place and never reaches the waiter, so the window may take its
// waiter away, when it closes, while such a call is still running.
#include "base/ServerWait.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <thread>

class TestServerWait : public QObject
{
    Q_OBJECT
private slots:
    void waiterServesOnlyItsOwnThread();
};

void TestServerWait::waiterServesOnlyItsOwnThread()
{
    std::atomic<int> waitedElsewhere{0};
    std::atomic<int> waitedHere{0};
    QThread* const here = QThread::currentThread();
    const ServerWait::Waiter waiter = [&](const ServerWait::Call& call) {
        (QThread::currentThread() == here ? waitedHere : waitedElsewhere)++;
        call();
    };
    ServerWait::setWaiter(waiter);

    // Another thread's calls, while this one installs and takes away its waiter as windows open
    // and close.
    std::atomic<bool> stop{false};
    std::atomic<int> ranElsewhere{0};
    std::thread early([&] {
        while (!stop)
            ServerWait::run([&] { ++ranElsewhere; });
    });
    int ranHere = 0;
    QElapsedTimer bound;
    bound.start();
    for (int i = 0; i < 2000 || (ranElsewhere < 1000 && bound.elapsed() < 10000); ++i) {
        ServerWait::setWaiter(i % 2 ? ServerWait::Waiter() : waiter);
        ServerWait::run([&] { ++ranHere; });
    }
    stop = true;
    early.join();
    ServerWait::setWaiter(nullptr);

    QVERIFY(ranElsewhere >= 1000);
    QVERIFY(ranHere >= 2000);
    // The calls made while the waiter was there: every second one.
    QCOMPARE(waitedHere.load(), (ranHere + 1) / 2);
    QCOMPARE(waitedElsewhere.load(), 0); // never from the other thread
    // Without a waiter, calls run in place.
    QCOMPARE(ServerWait::result<int>([] { return 7; }), 7);
}

QTEST_GUILESS_MAIN(TestServerWait)
#include "TestServerWait.moc"
