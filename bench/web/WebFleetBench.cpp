// station-web at fleet scale. The first run fills a database of its own (bench_web_fleet) with
// 1,000,000 results from 50 vehicles over the last year, through the station's own result
// statement, and keeps it for later runs. Each page is then asked for by the real station-web
// program over loopback, one request at a time; the counters give p50 and p95 in milliseconds.
// BM_FiftyStationsRecording lets 50 simulated stations record a run a second each for
// STATION_FLEET_SECONDS (default 30) through CResultRecorder::ApplyResultRow into one database
// and reports the latency of each recording and the rows that arrived.
#include "storage/DbConnection.h"
#include "storage/ResultRecorder.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QThread>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

// Rows the fleet database must hold exactly for EnsureFleet to keep it; split evenly, each of the
// kFillThreads threads writes 500,000.
constexpr int kFleetRows = 1000000;
constexpr int kVehicles = 50;
constexpr int kFillThreads = 2;
// Each filling thread commits after this many rows, so 500,000 rows make 250 commits per thread.
constexpr int kRowsPerTransaction = 2000;
const char* const kFleetDatabase = "bench_web_fleet";
const char* const kStationsDatabase = "bench_web_stations";

// A product name is picked uniformly for each fleet row; some are in Hangul, stored in the utf8mb4
// database.
const char* const kProducts[] = {"DEMO-A1", "엔진-B2", "LOOP-A",  "루프-B",
                                 "P-100",   "P-200",   "엔진-C3", "GEARBOX-7"};

// The local connection settings with only the database name replaced.
DbProfile Profile(const char* database) {
    DbProfile profile = LocalDbProfile();
    profile.database = QString::fromLatin1(database);
    return profile;
}

// Drops every line whose trimmed text starts with "--", joins the rest and runs each ';'-separated
// piece that is not blank with a 65536-byte buffer. The first failing statement is printed with
// the connection's error text and stops the script; a script that cannot be opened returns false
// before anything runs.
bool RunScript(CDbConnection& c, const QString& file) {
    QFile script(QStringLiteral(STATION_DEPLOY_DIR "/") + file);
    if (!script.open(QIODevice::ReadOnly)) {
        return false;
    }
    QStringList lines;
    for (const QString& line : QString::fromUtf8(script.readAll()).split('\n')) {
        if (!line.trimmed().startsWith(QLatin1String("--"))) {
            lines << line;
        }
    }
    for (const QString& statement : lines.join('\n').split(';')) {
        if (!statement.trimmed().isEmpty() && !c.execute(statement.toUtf8(), 65536)) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(file), qPrintable(c.errorText()));
            return false;
        }
    }
    return true;
}

// The database made from deploy/results.sql (its indexes included), empty.
bool MakeDatabase(const char* database) {
    // The admin connection uses the default profile, so the target database can be dropped and
    // made again; success is judged only by connecting to the new database and running
    // results.sql.
    auto admin = CDbConnection::Open(LocalDbProfile());
    if (!admin) {
        return false;
    }
    admin->execute(QByteArray("DROP DATABASE IF EXISTS ") + database);
    admin->execute(QByteArray("CREATE DATABASE ") + database +
                   " CHARACTER SET utf8mb4 COLLATE utf8mb4_bin");
    auto c = CDbConnection::Open(Profile(database));
    return c && RunScript(*c, QStringLiteral("results.sql"));
}

// -1 when the connection, the query or its result fails. where is appended after the table name,
// so it must begin with WHERE; the default counts every row.
long long CountRows(const char* database, const QByteArray& where = {}) {
    auto c = CDbConnection::Open(Profile(database));
    std::vector<DbRow> rows;
    if (!c || !c->select("SELECT COUNT(*) FROM t_inspection " + where, rows) || rows.empty()) {
        return -1;
    }
    return rows.front().front().toLongLong();
}

// One filling thread: its share of the fleet's year, in transactions.
void FillShare(int share, int rows) {
    auto c = CDbConnection::Open(Profile(kFleetDatabase));
    if (!c) {
        return;
    }
    // A fixed seed per share (share 0 seeds 1, share 1 seeds 7920), so a fresh fill on the same
    // day draws the same sequence of choices.
    std::mt19937 random(static_cast<unsigned>(share * 7919 + 1));
    const QDate today = QDate::currentDate();
    c->execute("START TRANSACTION");
    for (int i = 0; i < rows; ++i) {
        const int vehicle = static_cast<int>(random() % kVehicles) + 1;
        // Any of the 365 days from today back to 364 days ago.
        const QDate day = today.addDays(-static_cast<int>(random() % 365));
        const int second = static_cast<int>(random() % 86400);
        // A day's NG rate drifts between vehicles and over the year (2 … 12 %).
        const int ngPercent = 2 + (vehicle * 7 + day.dayOfYear()) % 11;
        RunOutcome run;
        run.sensor_name = QStringLiteral("Top");
        // The second of the day is split into hours, minutes and seconds: 3725 becomes "
        // 01-02-05".
        run.run_stamp =
            day.toString(QStringLiteral("yyyy-MM-dd")) +
            QString::asprintf(" %02d-%02d-%02d", second / 3600, second / 60 % 60, second % 60);
        run.barcode = QStringLiteral("[Vorn]") + run.run_stamp;
        run.top_inspection_mode = 1;
        // A draw of 0…99 below ngPercent latches NG, so the share of NG rows follows that day's
        // rate.
        run.top_ng_latch = static_cast<int>(random() % 100) < ngPercent ? 1 : 0;
        run.top_ng_time = 5.1f;
        run.top_peak_level = 71.5f;
        run.product_name = QString::fromUtf8(kProducts[random() % std::size(kProducts)]);
        run.ugv_id = QString::asprintf("UGV-%02d", vehicle);
        run.plant_id = QStringLiteral("PLANT-1");
        const QString dated = day.toString(QStringLiteral("yyyy/MM/dd"));
        // NG rows go under an NG folder with an "_NG" suffix, others under PASS with none; the
        // date folder uses slashes, the stamp dashes.
        run.top_image_path =
            QStringLiteral("/var/lib/acoustic-station/results/%1/Image/%2/%3_%4_TOP%5.jpg")
                .arg(run.ng() ? "NG" : "PASS", dated, run.run_stamp, run.barcode,
                     run.ng() ? "_NG" : "");
        // The station's own insert statement, so fleet rows have the shape stations write.
        c->execute(CResultRecorder::ResultInsertStatement(*c, run), kResultInsertBufferSize);
        // Rows 0, 3, 6, … get a mission; LAST_INSERT_ID refers to the result row just inserted on
        // this connection, so the mission is tied to it. Each vehicle draws from 40 mission
        // numbers.
        if (i % 3 == 0) {
            c->execute(
                SqlFormat("INSERT INTO t_inspection_mission(inspection_num, mission_id) "
                          "VALUES (LAST_INSERT_ID(), '%s');",
                          c->escape(QString::asprintf("MISSION-UGV-%02d-%d", vehicle,
                                                      static_cast<int>(random() % 40)))
                              .constData()));
        }
        // Commits every 2000 rows and opens the next transaction; the COMMIT after the loop closes
        // the last one, which holds nothing when rows is a multiple of 2000.
        if ((i + 1) % kRowsPerTransaction == 0) {
            c->execute("COMMIT");
            c->execute("START TRANSACTION");
        }
    }
    c->execute("COMMIT");
}

// The database is kept only when it holds exactly kFleetRows; any other count, -1 included, drops
// it and fills it again from empty.
bool EnsureFleet() {
    if (CountRows(kFleetDatabase) == kFleetRows) {
        std::fprintf(stderr, "fleet database %s: %d rows kept from an earlier run\n",
                     kFleetDatabase, kFleetRows);
        return true;
    }
    if (!MakeDatabase(kFleetDatabase)) {
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    std::vector<std::thread> threads;
    for (int t = 0; t < kFillThreads; ++t) {
        // Each thread opens its own connection inside FillShare and writes kFleetRows /
        // kFillThreads rows.
        threads.emplace_back(FillShare, t, kFleetRows / kFillThreads);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::fprintf(stderr, "fleet database %s: %lld rows written in %.0f s\n", kFleetDatabase,
                 CountRows(kFleetDatabase), clock.elapsed() / 1000.0);
    // Counted again: true only when both shares landed in full.
    return CountRows(kFleetDatabase) == kFleetRows;
}

// The real program, on a free port, reading the fleet database.
class WebProgram {
  public:
    // Port 0 lets station-web pick a free port, which is then read back from its first line of
    // standard output.
    bool start() {
        m_process.setProgram(QStringLiteral(STATION_WEB_PATH));
        m_process.setArguments({"--port", "0", "--db-user", "root", "--db-password",
                                LocalDbProfile().password, "--results-database", kFleetDatabase,
                                "--products-host", "127.0.0.1", "--station-config",
                                "/nonexistent"});
        m_process.start();
        if (!m_process.waitForStarted()) {
            return false;
        }
        QString out;
        // Collects output until it holds a newline, or until 10 s pass with nothing new.
        while (!out.contains('\n') && m_process.waitForReadyRead(10000)) {
            out += QString::fromUtf8(m_process.readAllStandardOutput());
        }
        const auto match = QRegularExpression(QStringLiteral("127\\.0\\.0\\.1:(\\d+)/")).match(out);
        port = match.hasMatch() ? static_cast<quint16>(match.captured(1).toInt()) : 0;
        return port != 0;
    }
    ~WebProgram() {
        // Asks the child to end and waits up to 3 s for it, on every return from main once it
        // started.
        m_process.terminate();
        m_process.waitForFinished(3000);
    }
    quint16 port = 0;

  private:
    QProcess m_process;
};

// Stays null when station-web did not start; every page benchmark then skips.
WebProgram* g_web = nullptr;

// One GET over a new connection, as a browser's first request is; the status and body size.
int Get(const QByteArray& path, qint64& bytes) {
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), g_web->port);
    if (!socket.waitForConnected(5000)) {
        return 0;
    }
    // Connection: close makes the server end the connection after its reply, so the loop also
    // stops when the socket closes.
    socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray reply;
    // Reads until the headers are complete and the body has Content-Length bytes, or until 10 s
    // pass without data: headers ending at 200 with length 1000 finish at 1204 bytes.
    while (socket.waitForReadyRead(10000)) {
        reply += socket.readAll();
        const int end = reply.indexOf("\r\n\r\n");
        if (end > 0) {
            const auto length = QRegularExpression(QStringLiteral("(?i)content-length: *(\\d+)"))
                                    .match(QString::fromLatin1(reply.left(end)));
            if (length.hasMatch() && reply.size() >= end + 4 + length.captured(1).toLongLong()) {
                break;
            }
        }
    }
    // The size counts headers as well as body.
    bytes = reply.size();
    // The status code sits at characters 9–11 of "HTTP/1.1 200 OK"; an empty reply gives 0.
    return reply.mid(9, 3).toInt();
}

// Nearest rank with rounding on a sorted copy: of 60 values, p 0.95 gives 0.95 × 59 + 0.5 = 56.55,
// index 56; p 1.0 gives the largest. An empty list gives 0.
double Percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

void BM_Page(benchmark::State& state, const char* path) {
    if (g_web == nullptr) {
        state.SkipWithError("no station-web");
        return;
    }
    std::vector<double> times;
    qint64 bytes = 0;
    // Two requests before the timed loop are not measured.
    for (int warm = 0; warm < 2; ++warm) {
        Get(path, bytes);
    }
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const int status = Get(path, bytes);
        times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        // Any status other than 200 ends the benchmark with an error; the time of that request
        // stays in the list.
        if (status != 200) {
            state.SkipWithError(qPrintable(QStringLiteral("status %1").arg(status)));
            break;
        }
    }
    state.counters["p50_ms"] = Percentile(times, 0.50);
    state.counters["p95_ms"] = Percentile(times, 0.95);
    state.counters["max_ms"] = Percentile(times, 1.0);
    // The size of the last reply only.
    state.counters["bytes"] = static_cast<double>(bytes);
}

// paths is static because BM_Page is registered with path.constData(), a pointer that is read when
// the benchmarks run, after this function has returned.
void RegisterPages() {
    const QDate today = QDate::currentDate();
    static std::vector<QByteArray> paths;
    // From 364 days ago to today: 365 days with both ends included.
    const QByteArray year =
        "/results?from=" + today.addDays(-364).toString(QStringLiteral("yyyy-MM-dd")).toLatin1() +
        "&to=" + today.toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
    paths = {"/",
             "/results",
             "/results?vehicle=UGV-17",
             "/results?product=%EC%97%94%EC%A7%84-B2&verdict=ng",
             "/results?mission=MISSION-UGV-07-3",
             "/results?page=40",
             year,
             year + "&vehicle=UGV-33&verdict=ng&page=3",
             "/run/500000",
             "/results.csv?vehicle=UGV-17"};
    for (const QByteArray& path : paths) {
        // Each page is asked for 60 times, one request after another.
        benchmark::RegisterBenchmark(("page " + path).constData(), BM_Page, path.constData())
            ->Iterations(60)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
}

void BM_FiftyStationsRecording(benchmark::State& state) {
    // A positive STATION_FLEET_SECONDS wins; unset, zero or not a number gives 30.
    const int seconds = qEnvironmentVariableIntValue("STATION_FLEET_SECONDS") > 0
                            ? qEnvironmentVariableIntValue("STATION_FLEET_SECONDS")
                            : 30;
    constexpr int kStations = 50;
    for (auto _ : state) {
        if (!MakeDatabase(kStationsDatabase)) {
            state.SkipWithError("cannot make the database");
            return;
        }
        std::mutex mutex;
        std::vector<double> latencies;
        std::atomic<int> sent{0};
        std::atomic<int> failed{0};
        std::vector<std::thread> stations;
        const auto start = std::chrono::steady_clock::now();
        for (int s = 0; s < kStations; ++s) {
            stations.emplace_back([&, s] {
                const DbProfile profile = Profile(kStationsDatabase);
                // Spread over the first second, as stations are.
                auto next = start + std::chrono::milliseconds(s * 1000 / kStations);
                for (int run = 0; run < seconds; ++run) {
                    // Waking at absolute times keeps the one-second rhythm: a slow recording
                    // shortens the next wait instead of pushing later runs back.
                    std::this_thread::sleep_until(next);
                    next += std::chrono::seconds(1);
                    RunOutcome outcome;
                    outcome.sensor_name = QStringLiteral("Top");
                    outcome.run_stamp = QDateTime::currentDateTime().toString(
                        QStringLiteral("yyyy-MM-dd HH-mm-ss"));
                    outcome.day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
                    outcome.barcode = QStringLiteral("[Vorn]") + outcome.run_stamp;
                    outcome.top_inspection_mode = 1;
                    // Runs 0, 10, 20, … are NG.
                    outcome.top_ng_latch = run % 10 == 0 ? 1 : 0;
                    outcome.product_name = QStringLiteral("엔진-B2");
                    outcome.ugv_id = QString::asprintf("UGV-%02d", s + 1);
                    outcome.mission_id = QString::asprintf("MISSION-%02d-%d", s + 1, run);
                    // One key per run, given to every attempt of that run; AlreadyApplied counts
                    // as landed.
                    const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces);
                    QElapsedTimer clock;
                    clock.start();
                    // Tried again until it lands, as the result journal does.
                    ApplyStatus status = ApplyStatus::Failed;
                    // Up to 20 attempts with no pause between them; the latency below covers all
                    // of them.
                    for (int attempt = 0; attempt < 20; ++attempt) {
                        status = CResultRecorder::ApplyResultRow(profile, key, outcome).status;
                        if (status == ApplyStatus::Applied ||
                            status == ApplyStatus::AlreadyApplied) {
                            break;
                        }
                    }
                    const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
                    ++sent;
                    if (status != ApplyStatus::Applied && status != ApplyStatus::AlreadyApplied) {
                        ++failed;
                    }
                    // The 50 station threads share latencies, so each push is made under the
                    // mutex.
                    std::lock_guard lock(mutex);
                    latencies.push_back(ms);
                }
            });
        }
        for (std::thread& station : stations) {
            station.join();
        }
        // Counted after every station thread has joined; with the default 30 s, 50 × 30 = 1500
        // runs are sent and, say, 1498 rows found give lost = 2.
        const long long rows = CountRows(kStationsDatabase);
        state.counters["stations"] = kStations;
        state.counters["runs_sent"] = sent.load();
        state.counters["rows_found"] = static_cast<double>(rows);
        state.counters["lost"] = static_cast<double>(sent.load() - rows);
        state.counters["gave_up"] = failed.load();
        state.counters["p50_ms"] = Percentile(latencies, 0.50);
        state.counters["p95_ms"] = Percentile(latencies, 0.95);
        state.counters["max_ms"] = Percentile(latencies, 1.0);
    }
}
BENCHMARK(BM_FiftyStationsRecording)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // QProcess and QTcpSocket need an application object.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    std::fprintf(stderr, "web fleet bench: %u cores\n", std::thread::hardware_concurrency());
    // Made before the fill but started after it, so station-web reads a complete database.
    WebProgram web;
    if (!EnsureFleet()) {
        std::fprintf(stderr, "cannot fill %s\n", kFleetDatabase);
        return 1;
    }
    // If station-web fails to start, the pages are still registered and skip; the fifty-stations
    // benchmark runs either way.
    if (web.start()) {
        g_web = &web;
    } else {
        std::fprintf(stderr, "station-web did not start\n");
    }
    RegisterPages();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
