// Start-up as a user sees it: the program itself (its executable, copied beside a settings file
// of its own) started as a process, timed from the process's start until the server has answered
// the start-up chain's last statement, through a relay that delays everything the program sends,
// its connections' own set-up included, by 0, 20 and 50 ms. With --against PROGRAM an earlier
// build runs beside it, start for start, in the same run: its figures are then the floors, and a
// regression shows as a ratio above 1. Without one, the floor at 0 ms is the chain's fixed timer
// delays, a bare Qt window with the same kinds of widgets and the start-up's own statements
// replayed by plain Connector/C in the round trips the program sent them in.
// Also a patient with 2,000 earlier rows in a pp_special table of 1,000,000 rows, and the
// process's peak memory.
//   BenchStartUp [--against PROGRAM]  runs everything and prints the table
//   BenchStartUp --child DB STMTFILE  one start of the main window in this process, recording
//                                     its statements (prints "ready <peak KiB>")
//   BenchStartUp --bare               one bare window start
#include "BenchSupport.h"

#include "app/TStart_f.h"
#include "db/SqlLiteral.h"
#include "settings/SettingsFile.h"
#include "support/LatencyRelay.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QProcess>
#include <QProcessEnvironment>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QSysInfo>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cstdio>
#ifdef _WIN32
#include <windows.h>
// psapi.h needs windows.h first
#include <psapi.h>
#endif

namespace {

int runProgram(const QString& database, const QString& statementFile)
{
    QApplication app(
        *new int(1), new char* [1] { const_cast<char*>("bench") });
    QTemporaryDir folder;
    writeSettings(settingsFilePath(folder.path()),
                  DialogSettings{bench::serverParams(database), QStringLiteral("1.4"),
                                 QStringLiteral("1.พยาบาล"), false});
    RecordingMessages messages;
    FakePlatform platform;
    platform.host = HostLookup{platform.computer, QStringLiteral("127.0.0.1")};
    platform.executable = folder.filePath(QStringLiteral("Korvalen"));
    platform.temp = folder.path() + QLatin1Char('/');
    TStart_f window(messages, platform);
    // Each round trip as the program sent it: its statements together.
    QStringList statements;
    window.DSDM().DSDBConnection.setRoundTripObserver(
        [&](const QStringList& trip) { statements << trip.join(QStringLiteral(";\n")); });
    window.show();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (window.isIdle())
            app.quit();
    });
    poll.start(1);
    app.exec();
    std::printf("ready %ld\n", bench::peakKiB());
    std::fflush(stdout);
    for (const QString& text : messages.texts)
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    if (!statementFile.isEmpty()) {
        QFile out(statementFile);
        out.open(QIODevice::WriteOnly);
        out.write(statements.join(QStringLiteral("\n;;\n")).toUtf8());
    }
    return 0;
}

int runBare()
{
    QApplication app(
        *new int(1), new char* [1] { const_cast<char*>("bench") });
    QMainWindow window;
    auto* central = new QWidget(&window);
    auto* column = new QVBoxLayout(central);
    auto* header = new QLabel(QStringLiteral("10669 : โรงพยาบาล"), central);
    column->addWidget(header);
    auto* boxes = new QHBoxLayout;
    for (int i = 0; i < 3; ++i)
        boxes->addWidget(new QComboBox(central));
    boxes->addWidget(new QDateTimeEdit(central));
    for (int i = 0; i < 6; ++i)
        boxes->addWidget(new QPushButton(QStringLiteral("ปุ่ม"), central));
    column->addLayout(boxes);
    auto* model = new QStandardItemModel(2, 5, central);
    auto* grid = new QTableView(central);
    grid->setModel(model);
    column->addWidget(grid, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QCheckBox(QStringLiteral("ปิดหน้าจอ หลังบันทึก"), central));
    bottom->addWidget(new QProgressBar(central));
    bottom->addWidget(new QPushButton(QStringLiteral("บันทึก ทั้งหมด"), central));
    column->addLayout(bottom);
    window.setCentralWidget(central);
    for (int i = 0; i < 8; ++i)
        window.statusBar()->addWidget(new QLabel(QStringLiteral("panel"), &window));
    window.resize(1023, 650);
    window.show();
    QTimer::singleShot(0, &app, &QApplication::quit);
    app.exec();
    std::printf("ready %ld\n", bench::peakKiB());
    return 0;
}

struct Start
{
    double ms = 0;
    long kib = 0;
};

Start startChild(const QStringList& args)
{
    QProcess child;
    QElapsedTimer clock;
    clock.start();
    child.start(QCoreApplication::applicationFilePath(), args);
    child.waitForFinished(120000);
    const QByteArray out = child.readAllStandardOutput();
    const int at = out.indexOf("ready ");
    if (at < 0 || child.exitCode() != 0)
        qFatal("start failed: %s", child.readAllStandardError().constData());
    Start s;
    s.ms = clock.nsecsElapsed() / 1e6;
    s.kib = out.mid(at + 6).trimmed().toLong();
    return s;
}

// The start of median time, with the highest peak memory of them all.
Start medianOf(QVector<Start> all)
{
    std::sort(all.begin(), all.end(), [](const Start& a, const Start& b) { return a.ms < b.ms; });
    Start m = all[all.size() / 2];
    for (const Start& s : all)
        m.kib = std::max(m.kib, s.kib);
    return m;
}

Start medianStart(int runs, const QStringList& args)
{
    QVector<Start> all;
    for (int i = 0; i < runs; ++i)
        all << startChild(args);
    return medianOf(all);
}

double replayMs(const QString& database, const QString& statementFile)
{
    QFile in(statementFile);
    in.open(QIODevice::ReadOnly);
    const QList<QByteArray> statements = in.readAll().split('\n');
    QList<QByteArray> joined;
    QByteArray current;
    for (const QByteArray& line : statements) {
        if (line == ";;") {
            joined << current;
            current.clear();
        } else {
            current += (current.isEmpty() ? "" : "\n") + line;
        }
    }
    if (!current.isEmpty())
        joined << current;
    bench::RoundTrips trips;
    for (const QByteArray& trip : joined)
        trips << QList<QByteArray>{trip};
    bench::RawConnection raw(bench::serverParams(database));
    return bench::medianMicros(5, 1, [&] { raw.replay(trips, true); }) / 1000.0;
}

// The peak resident memory of a running child process, in KiB (its peak working set on Windows).
long childPeakKiB(qint64 pid)
{
#ifdef _WIN32
    const HANDLE process =
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_VM_READ, FALSE, DWORD(pid));
    if (!process)
        return 0;
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    const bool read = GetProcessMemoryInfo(process, &counters, sizeof counters);
    CloseHandle(process);
    return read ? long(counters.PeakWorkingSetSize / 1024) : 0;
#else
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
#endif
}

// One start of the program as a user starts it: its executable in a folder of its own with the
// settings file beside it (the program reads it there), the connection going through the relay.
// Timed from starting the process until the server's last answer, once nothing has passed for
// a while; the chain's timers leave gaps of a few hundred milliseconds at most.
Start startProgram(const QString& program, const QString& database, LatencyRelay& relay)
{
    using Clock = std::chrono::steady_clock;
    const auto quietEnough = std::chrono::milliseconds(1500);
    const auto giveUp = std::chrono::seconds(60);
    QTemporaryDir folder;
    const QString copy = folder.filePath(QFileInfo(program).fileName());
    if (!QFile::copy(program, copy))
        qFatal("cannot copy %s", qPrintable(program));
    writeSettings(settingsFilePath(folder.path()),
                  DialogSettings{relay.through(bench::serverParams(database)),
                                 QStringLiteral("1.4"), QStringLiteral("1.พยาบาล"), false});
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The daily log and any other file of the user's goes to the folder, not to this account.
    environment.insert(QStringLiteral("HOME"), folder.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                       folder.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const Clock::time_point started = Clock::now();
    child.start(copy, {});
    if (!child.waitForStarted())
        qFatal("%s did not start", qPrintable(program));
    Start s;
    for (;;) {
        // Waiting on the process itself also notices it ending, with no event loop running.
        if (child.waitForFinished(20))
            qFatal("%s ended during its start-up", qPrintable(program));
        const Clock::time_point last = relay.lastAnswer();
        const Clock::time_point now = Clock::now();
        if (last > started && now - last > quietEnough) {
            s.ms = std::chrono::duration<double, std::milli>(last - started).count();
            break;
        }
        if (now - started > giveUp)
            qFatal("%s: no start-up within a minute", qPrintable(program));
    }
    s.kib = childPeakKiB(child.processId());
    child.kill();
    child.waitForFinished();
    // A start that said something to the user (an error, a question) is no start-up to time.
    QDirIterator found(folder.path(), {QStringLiteral("*.log")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (found.hasNext()) {
        QFile log(found.next());
        if (!log.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(log.fileName()));
        const QByteArray text = log.readAll();
        for (const char* said : {"] message:", "] error message:", "] question:"})
            if (text.contains(said))
                qFatal("%s said something during its start-up:\n%s", qPrintable(program),
                       text.constData());
    }
    return s;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc >= 3 && QByteArray(argv[1]) == "--child")
        return runProgram(QString::fromUtf8(argv[2]),
                          argc > 3 ? QString::fromUtf8(argv[3]) : QString());
    if (argc >= 2 && QByteArray(argv[1]) == "--bare")
        return runBare();

    QCoreApplication app(argc, argv);
    QString earlier;
    if (argc >= 3 && QByteArray(argv[1]) == "--against") {
        earlier = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
        if (!QFileInfo(earlier).isExecutable())
            qFatal("no program %s", qPrintable(earlier));
    }
    const QString today = QStringLiteral(KORVALEN_PROGRAM);
    const QStringList seed{QStringLiteral("his_schema.sql"), QStringLiteral("his_basic.sql"),
                           QStringLiteral("service_types.sql")};
    ConnectionLimits fillLimits;
    fillLimits.readSeconds = fillLimits.writeSeconds = 600;
    bench::buildDatabase(QStringLiteral("bench_start"), seed);
    bench::buildDatabase(QStringLiteral("bench_start_big"), seed);
    {
        DbConnection c;
        c.setParams(bench::serverParams(QStringLiteral("bench_start_big")));
        c.setLimits(fillLimits);
        c.open();
        // A HIS-sized table: a million rows of 50,000 other patients, and 2,000 of this one.
        c.execute(QStringLiteral("INSERT INTO pp_special (pp_special_id, vn, hn, dest_hospcode, "
                                 "doctor, pp_special_service_place_type_id,"
                                 " pp_special_type_id, entry_datetime) SELECT seq + 100, LPAD(seq, "
                                 "12, '0'), CONCAT('HN', seq % 50000),"
                                 " '10669', '0001', 1, 901, '2025-01-01' + INTERVAL (seq % 700) "
                                 "DAY FROM seq_1_to_998000"));
        c.execute(QStringLiteral("INSERT INTO pp_special (pp_special_id, vn, hn, dest_hospcode, "
                                 "doctor, pp_special_service_place_type_id,"
                                 " pp_special_type_id, entry_datetime) SELECT seq + 2000000, "
                                 "'000000000000', '000012345',"
                                 " '10669', '0001', 2, 902, '2024-01-01' + INTERVAL (seq % 700) "
                                 "DAY FROM seq_1_to_1998"));
    }
    // The same size on a database shaped as hospitals have it: MyISAM with the HIS's audit
    // triggers, TIS-620, columns the program does not write.
    bench::buildDatabase(QStringLiteral("bench_start_hospital"),
                         {QStringLiteral("his_schema.sql"), QStringLiteral("hospital_shape.sql"),
                          QStringLiteral("hospital_defaults.sql"), QStringLiteral("his_basic.sql"),
                          QStringLiteral("service_types.sql"),
                          QStringLiteral("hospital_rows.sql")});
    {
        DbConnection c;
        c.setParams(bench::serverParams(QStringLiteral("bench_start_hospital")));
        c.setLimits(fillLimits); // a million rows through the HIS's triggers take a while
        c.open();
        c.execute(
            QStringLiteral("INSERT INTO pp_special (pp_special_id, vn, hn, dest_hospcode, "
                           "doctor, pp_special_service_place_type_id, pp_special_type_id, "
                           "entry_datetime, staff, update_datetime, export_flag) SELECT seq + "
                           "1000, LPAD(seq, 12, '0'), CONCAT('HN', seq % 50000), '10669', "
                           "'0001', 1, 901, '2025-01-01' + INTERVAL (seq % 700) DAY, 'his', "
                           "'2025-01-01', 'Y' FROM seq_1_to_998000"));
        c.execute(
            QStringLiteral("INSERT INTO pp_special (pp_special_id, vn, hn, dest_hospcode, "
                           "doctor, pp_special_service_place_type_id, pp_special_type_id, "
                           "entry_datetime, staff, update_datetime, export_flag) SELECT seq + "
                           "2000000, '000000000000', '000012345', '10669', '0001', 2, 902, "
                           "'2024-01-01' + INTERVAL (seq % 700) DAY, 'his', '2024-01-01', 'Y' "
                           "FROM seq_1_to_1998"));
    }
    // The real program logs in as the HIS user of this computer.
    for (const char* database : {"bench_start", "bench_start_big", "bench_start_hospital"}) {
        bench::RawConnection c(bench::serverParams(QString::fromLatin1(database)));
        c.run("INSERT INTO onlineuser (servername, kskloginname) VALUES (" +
              sqlLiteral(QSysInfo::machineHostName()).toUtf8() + ", 'nurse1')");
    }
    QTemporaryDir work;
    const QString statements = work.filePath(QStringLiteral("statements.sql"));
    const int runs = 5;
    startChild({QStringLiteral("--child"),
                QStringLiteral("bench_start")}); // first start: adds the HIS keys
    startChild({QStringLiteral("--child"), QStringLiteral("bench_start"), statements});
    const Start bare = medianStart(runs, {QStringLiteral("--bare")});
    const double statementFloor = replayMs(QStringLiteral("bench_start"), statements);

    LatencyRelay relay(bench::serverParams(QStringLiteral("bench_start")).port.toInt());
    // Each build's first start adds what it adds to the HIS (keys, its published number).
    startProgram(today, QStringLiteral("bench_start"), relay);
    if (!earlier.isEmpty())
        startProgram(earlier, QStringLiteral("bench_start"), relay);
    const int delays[] = {0, 20, 50};
    // The server offers TLS (scripts/bench starts it so), which the program uses; in clear is
    // the same server with its offer taken out of the greeting by the relay.
    QVector<Start> ours, theirs, clear;
    for (const int delay : delays) {
        relay.setDelay(delay);
        QVector<Start> mine, other, inClear;
        // Start for start, so that what the machine does meanwhile weighs on all alike.
        for (int i = 0; i < runs; ++i) {
            mine << startProgram(today, QStringLiteral("bench_start"), relay);
            if (!earlier.isEmpty())
                other << startProgram(earlier, QStringLiteral("bench_start"), relay);
            relay.hideTls(true);
            inClear << startProgram(today, QStringLiteral("bench_start"), relay);
            relay.hideTls(false);
        }
        ours << medianOf(mine);
        theirs << (earlier.isEmpty() ? Start{} : medianOf(other));
        clear << medianOf(inClear);
    }
    relay.setDelay(0);
    const auto programOn = [&](const QString& database) {
        startProgram(today, database, relay); // its keys
        QVector<Start> all;
        for (int i = 0; i < runs; ++i)
            all << startProgram(today, database, relay);
        return medianOf(all);
    };
    const Start big = programOn(QStringLiteral("bench_start_big"));
    const Start hospital = programOn(QStringLiteral("bench_start_hospital"));

    const double timerDelays = 300 + 100 + 100;
    const double allowed = timerDelays + bare.ms + 1.3 * statementFloor;
    bench::header();
    for (int i = 0; i < 3; ++i) {
        const QString name =
            i == 0
                ? (earlier.isEmpty() ? QStringLiteral("start-up, 0 ms (floor: delays+bare+1.3xSQL)")
                                     : QStringLiteral("start-up, 0 ms (floor: the earlier build)"))
                : QStringLiteral("  the same at %1 ms a round trip").arg(delays[i]);
        // Without an earlier build, a distant server is compared with the near one.
        const double floor = !earlier.isEmpty() ? theirs[i].ms : (i == 0 ? allowed : ours[0].ms);
        bench::report(name, ours[i].ms, floor, QStringLiteral("ms"));
    }
    for (int i = 0; i < 3; ++i)
        bench::report(
            QStringLiteral("  TLS at %1 ms (floor: in clear)").arg(delays[i]),
            ours[i].ms, clear[i].ms, QStringLiteral("ms"));
    bench::note(QStringLiteral("  fixed timer delays of the chain"), timerDelays,
                QStringLiteral("ms"));
    bench::note(QStringLiteral("  bare Qt window start"), bare.ms, QStringLiteral("ms"));
    bench::note(QStringLiteral("  start-up statements, plain client"), statementFloor,
                QStringLiteral("ms"));
    bench::report(QStringLiteral("start-up, 1,000,000-row pp_special"), big.ms, ours[0].ms,
                  QStringLiteral("ms"));
    bench::report(QStringLiteral("start-up, 1,000,000 rows, hospital-shaped"), hospital.ms,
                  ours[0].ms, QStringLiteral("ms"));
    bench::report(QStringLiteral("peak memory (floor: bare Qt window)"), ours[0].kib / 1024.0,
                  bare.kib / 1024.0, QStringLiteral("MiB"));
    if (!earlier.isEmpty())
        bench::report(QStringLiteral("peak memory (floor: the earlier build)"),
                      ours[0].kib / 1024.0, theirs[0].kib / 1024.0, QStringLiteral("MiB"));
    return 0;
}
