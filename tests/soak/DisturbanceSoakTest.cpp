// The disturbance soak: the real station on Xvfb with every simulator as a process and the real
// MariaDB, remote starts every few seconds, and ordinary faults at seeded random moments (tabs,
// product selections, F2 and F4, the database stopped, frozen and restarted, the control server
// restarted or not reading, the camera restarted, the head's port gone, the station killed). At
// the end one invariant is checked over the whole history: every acknowledged start has exactly
// one final report, every completion one row and one picture blob, the day counters match the
// rows and every recorded picture decodes.
//
// It stops MariaDB, so it runs alone (RUN_SERIAL). STATION_SOAK_SEED repeats a soak,
// STATION_SOAK_SECONDS sets its length (150 s unless given); the logs and summary.txt are in
// STATION_SOAK_OUT (/tmp/station-soak unless given).
#include "app/ConfigStore.h"
#include "tests/e2e/EndToEndRig.h"
#include "tests/soak/SoakHistory.h"
#include "tests/soak/SoakProcess.h"
#include "tests/soak/SoakRig.h"

#include <QDate>
#include <QImageReader>
#include <QSettings>
#include <QThread>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <random>

namespace {

using namespace soak;

// Inspection times of the soak's two products, seconds.
constexpr int kNgSeconds = 5;
// readRecords subtracts these inspection times from the gap between a row's datetime and its
// created_at, so they must match the time column written for each product in addProducts.
constexpr int kOkSeconds = 7;
// A start every 2 to 9 s: some come less than 3 s into a run (ignored), most end the run before.
constexpr int kStartGapMinMs = 2000;
constexpr int kStartGapMaxMs = 9000;
// disturb schedules its next turn after a gap drawn from 3000 to 9000 ms, measured from when the
// previous turn ran rather than from when its disturbance ended; a disturbance still under way
// only keeps its resource's kinds out of the next turns.
constexpr int kDisturbanceGapMinMs = 3000;
constexpr int kDisturbanceGapMaxMs = 9000;
// How long the final reports of the last starts may take once the starts have stopped.
constexpr int kLastReportsMs = 25000;
// Limit for the station's main window to appear, used in SetUp, after each station kill and in
// restoreEverything; the kill branch's log text "within 40 s" repeats this value.
constexpr int kWindowShownMs = 40000;

// Each disturbance occupies one resource until its last scheduled step frees it, so two kinds on
// the same resource never overlap (the database is never stopped while frozen, for example); Count
// sizes the busy array.
enum class Resource { Screen, Database, Control, Camera, Head, Station, Count };

// The order here must be the order of kKinds, because Info finds a kind's entry by its enum value;
// Count sizes the kKinds and done arrays and is never put in the bag.
enum class Kind {
    TabSwitch,
    ProductRow,
    AreaSave,
    KeyF2,
    KeyF4,
    DatabaseStop,
    DatabaseFreeze,
    DatabaseRestart,
    ControlRestart,
    ControlPause,
    CameraRestart,
    HeadVanish,
    StationKill,
    Count
};

// One row of the kind table: the name shown in the log and summary, and the resource the kind
// holds while it runs.
struct KindInfo {
    Kind kind;
    const char* name;
    Resource resource;
};

// Entry i must describe kind i for Info to work; disturb refills its bag from this table and
// summary lists the counts in this order.
constexpr std::array<KindInfo, static_cast<size_t>(Kind::Count)> kKinds{{
    {Kind::TabSwitch, "tab switch", Resource::Screen},
    {Kind::ProductRow, "engine list row", Resource::Screen},
    {Kind::AreaSave, "area page save", Resource::Screen},
    {Kind::KeyF2, "F2", Resource::Screen},
    {Kind::KeyF4, "F4", Resource::Screen},
    {Kind::DatabaseStop, "mariadb stop", Resource::Database},
    {Kind::DatabaseFreeze, "mariadb freeze", Resource::Database},
    {Kind::DatabaseRestart, "mariadb restart", Resource::Database},
    {Kind::ControlRestart, "control server restart", Resource::Control},
    {Kind::ControlPause, "control server pause", Resource::Control},
    {Kind::CameraRestart, "camera restart", Resource::Camera},
    {Kind::HeadVanish, "head port vanish", Resource::Head},
    {Kind::StationKill, "station kill", Resource::Station},
}};

// Index lookup with no range check, so it is only called with kinds taken from the table, never
// with Kind::Count.
const KindInfo& Info(Kind kind) {
    return kKinds[static_cast<size_t>(kind)];
}

// Kills what the soak started and lets a frozen MariaDB go on when the soak itself dies.
const char* const kWatchdog = R"(
parent=$1 pids=$2 frozen=$3
while kill -0 "$parent" 2>/dev/null; do sleep 1; done
[ -e "$pids" ] || exit 0
[ -s "$frozen" ] && kill -CONT $(cat "$frozen") 2>/dev/null
[ -s "$pids" ] && kill -KILL $(cat "$pids") 2>/dev/null
mysqladmin --protocol=socket --connect-timeout=3 ping >/dev/null 2>&1 ||
    service mariadb start >/dev/null 2>&1
rm -f "$pids" "$frozen"
)";

// Returns an empty string when the picture exists, is read as JPEG and decodes, otherwise a short
// reason; the final Check gets this function, while waitForHeldResults passes one that never finds
// a problem so pictures are not decoded on every poll.
QString PictureProblem(const QString& path) {
    if (!QFileInfo::exists(path)) {
        return QStringLiteral("no such file");
    }
    QImageReader reader(path);
    if (reader.format() != "jpeg") {
        return QStringLiteral("not a JPEG (format '%1')").arg(QString::fromLatin1(reader.format()));
    }
    // A null image means decoding failed, and errorString then holds the reader's reason.
    if (reader.read().isNull()) {
        return QStringLiteral("does not decode: ") + reader.errorString();
    }
    return {};
}

// Everything runs on the test thread: disturbances and starts are lambdas queued on timeline and
// run only inside timeline.pump, so the fields below are shared between those lambdas and the test
// body without locking.
class DisturbanceSoakTest : public ::testing::Test {
  protected:
    // Brings up folder, log, watchdog, MariaDB, products, simulators and station in that order;
    // any assertion failure here skips the test body, and TearDown still cleans up what exists.
    void SetUp() override;
    void TearDown() override;

    // The world: peers, station, products.
    void prepareFolder();
    void addProducts();
    void startPeers();
    void writeStationSettings();
    // Starts a station only if none runs, first moving the log offset and the baselines so checks
    // see only the new run.
    bool startStation();
    bool stationShown() const;
    bool startControl();
    // Counts INSPECTION_START_ACK frames over the whole control log, across every restart of the
    // control server.
    int acknowledgedSoFar() const;
    // An operator closes the message boxes that wait for their OK (they would hold every click).
    void closeMessageBoxes();
    // The product's row in the engine list, asked again while the database answers.
    int engineRowNow(const QString& product);

    // The soak itself.
    void sendStart();
    void disturb();
    void perform(Kind kind);
    // Called by the last step of each disturbance, including its timeout paths, so a kind whose
    // wait runs out still frees its resource.
    void release(Resource resource) { busy[static_cast<size_t>(resource)] = false; }
    bool isBusy(Resource resource) const { return busy[static_cast<size_t>(resource)]; }
    // Both bounds are inclusive; every draw advances the seeded generator, so a seed repeats a
    // soak only while the calls come in the same order.
    int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }

    // The end.
    void restoreEverything();
    void waitForLastReports();
    void waitForHeldResults();
    // A new administrator connection to a server that answers (something else may have stopped
    // it meanwhile); fails the test when there is none, rather than read nothing.
    void readDatabasesAgain();
    Records readRecords(const History& history);
    QString summary(const Verdict& verdict, qint64 totalMs) const;

    // Read from the environment when the fixture is built, before SetUp seeds random with its
    // seed.
    SoakSettings settings = SoakSettings::FromEnvironment();
    Timeline timeline;
    std::unique_ptr<SoakLog> log;
    std::unique_ptr<PidFile> pids;
    std::unique_ptr<DatabaseService> database;
    std::unique_ptr<AdminDb> db;
    std::unique_ptr<e2e::XServer> x;
    std::unique_ptr<Screen> screen;
    std::unique_ptr<SoakProcess> camera;
    std::unique_ptr<SoakProcess> control;
    std::unique_ptr<SoakProcess> streaming;
    std::unique_ptr<SoakProcess> head;
    std::unique_ptr<SoakProcess> station;
    // Seeded in SetUp from settings.seed; the start products, gaps, bag shuffles and disturbance
    // lengths all draw from it.
    std::mt19937 random;
    // The kinds not yet taken in the current round; disturb refills and shuffles it once it is
    // empty.
    std::vector<Kind> bag;

    QString prefix;
    QString ngProduct;
    QString okProduct;
    QMap<QString, int> engineRow;  // product -> its row in the engine list
    QString day;
    Counters todayBefore;
    // Base of this soak's inspection ids: starts use idBase + 1 upward, and idBase to idBase +
    // 9999 is the range read and deleted afterwards.
    int idBase = 0;
    int cameraPort = 0;
    int controlPort = 0;

    bool running = false;
    // One flag per Resource, set by perform and cleared by release; restoreEverything waits until
    // all are false.
    std::array<bool, static_cast<size_t>(Resource::Count)> busy{};
    // Counted when perform begins, so a freeze that finds no server pid still counts as done.
    std::array<int, static_cast<size_t>(Kind::Count)> done{};
    int skippedDisturbances = 0;
    int startsTyped = 0;
    int startsSkipped = 0;
    int keyStarts = 0;
    // Lets restoreEverything make the port appear again if the soak ended during a vanish.
    bool headVanished = false;
    // Set for the whole control restart, from SIGTERM until the server is started again, so
    // sendStart does not type into a process that is going away.
    bool controlRestarting = false;
    // How many "[MessageBox] " lines of the current station run have already been answered;
    // startStation resets it because the log offset moves at the same time.
    int boxesSeen = 0;  // message boxes of the running station
    int boxesClosed = 0;
    QStringList peersEnded;  // peers the soak did not stop that were gone at the end
    // Byte offset of the station log where the current station run began; stationShown and
    // closeMessageBoxes read only from here on.
    qint64 stationLogOffset = 0;
    // Acknowledgement count when the current station started; F2 is allowed only once the count
    // has grown past it.
    int acknowledgedAtStationStart = 0;
};

void DisturbanceSoakTest::SetUp() {
    // Seeded before anything draws a number, so the whole sequence follows from the seed.
    random.seed(settings.seed);
    ASSERT_NO_FATAL_FAILURE(prepareFolder());
    log = std::make_unique<SoakLog>(settings.out + QStringLiteral("/soak.log"), timeline);
    log->say(QStringLiteral("seed %1 (STATION_SOAK_SEED=%1 repeats this soak), %2 s of starts and "
                            "disturbances, logs and summary.txt in %3")
                 .arg(settings.seed)
                 .arg(settings.seconds)
                 .arg(settings.out));
    pids = std::make_unique<PidFile>(settings.out + QStringLiteral("/pids"));
    const QString frozen = settings.out + QStringLiteral("/mariadb-frozen");
    // The script receives the test process id, the pid file and the freeze marker as $1 to $3
    // ("soak-watchdog" is its $0); it is started detached so it outlives a test process that
    // crashes or is killed.
    ASSERT_TRUE(QProcess::startDetached(
        QStringLiteral("bash"),
        {QStringLiteral("-c"), QString::fromLatin1(kWatchdog), QStringLiteral("soak-watchdog"),
         QString::number(QCoreApplication::applicationPid()), pids->path(), frozen}));
    database = std::make_unique<DatabaseService>(timeline, *log, frozen);
    // The soak needs a running MariaDB before it can add products; ensureUp may take up to 90 s to
    // get a stopped server back.
    ASSERT_TRUE(database->ensureUp(90000)) << "MariaDB does not answer";
    db = std::make_unique<AdminDb>();
    ASSERT_TRUE(db->ok());
    ASSERT_NO_FATAL_FAILURE(addProducts());
    ASSERT_NO_FATAL_FAILURE(startPeers());
    // Must follow startPeers: it reads the streaming simulator's log to learn the view ports the
    // station is given.
    writeStationSettings();
    ASSERT_TRUE(startStation());
    ASSERT_TRUE(WaitUntil([&] { return stationShown(); }, kWindowShownMs))
        << ReadFrom(station->logPath()).toStdString();
    // The UGV_INFOR_RESPONSE line shows the station has exchanged its first frames with the
    // control server, so starts typed from here on have someone to reach.
    ASSERT_TRUE(WaitUntil(
        [&] { return ReadFrom(control->logPath()).contains(QLatin1String("UGV_INFOR_RESPONSE")); },
        20000))
        << ReadFrom(control->logPath()).toStdString();
}

void DisturbanceSoakTest::prepareFolder() {
    QDir folder(settings.out);
    // Only an empty folder or one an earlier soak left is cleared.
    if (folder.exists() && !folder.isEmpty() && !folder.exists(QStringLiteral("soak.log"))) {
        FAIL() << settings.out.toStdString()
               << " holds files that are not a soak's; choose another STATION_SOAK_OUT";
    }
    folder.removeRecursively();
    ASSERT_TRUE(QDir().mkpath(settings.out));
    for (const char* sub :
         {"home/config", "home/run", "home/state", "serial", "results", "views"}) {
        ASSERT_TRUE(folder.mkpath(QString::fromLatin1(sub)));
    }
    // XDG_RUNTIME_DIR is expected to be owned by the user with mode 0700, and Qt warns about a
    // runtime directory with looser rights.
    QFile::setPermissions(folder.filePath(QStringLiteral("home/run")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void DisturbanceSoakTest::addProducts() {
    prefix = UniqueName(QStringLiteral("soak"));
    ngProduct = prefix + QStringLiteral("-NG");
    okProduct = prefix + QStringLiteral("-OK");
    // Seconds since the epoch modulo 100000, times 10000: at a remainder of 12345 the base is
    // 1123450000; the largest base, 1999990000, plus 9999 still fits below the int limit of
    // 2147483647.
    idBase = 1000000000 + static_cast<int>(QDateTime::currentSecsSinceEpoch() % 100000) * 10000;
    cameraPort = UnusedPort().toInt();
    controlPort = UnusedPort().toInt();
    // NG: all five filters on the camera's defect tone (85 dB at 5 - 8 kHz) at 75 dB. OK: all five
    // at 9.5 - 11 kHz, where only the 20 dB background sounds. Alarm levels equal the inspection
    // levels, so a save on the area page keeps the verdicts.
    struct Product {
        QString name;
        int seconds;
        int low;
        int high;
    };
    for (const Product& product : {Product{ngProduct, kNgSeconds, 5000, 8000},
                                   Product{okProduct, kOkSeconds, 9500, 11000}}) {
        // Both databases get the same product and sensor rows, so the station finds them whichever
        // one it reads.
        for (const char* database : {"vorn_web_db_v1", "vorn_local_db"}) {
            db->query(QStringLiteral("INSERT INTO %1.t_product(product_name, sensor_type, time, "
                                     "time_max, reserved_str_01) VALUES (%2, 'TOP_BOTTOM', %3, 0, "
                                     "'SOAK')")
                          .arg(QString::fromLatin1(database), Quoted(product.name))
                          .arg(product.seconds));
            QString filters;
            // Builds ", filter_01_enable = 1, ..." through filter_05; the string starts with a
            // comma because it is appended after reserved_int_09 = 0 in the UPDATE below.
            for (int n = 1; n <= 5; ++n) {
                filters += QStringLiteral(
                               ", filter_0%1_enable = 1, filter_0%1_freq_min = %2, "
                               "filter_0%1_freq_max = %3, filter_0%1_level = 75, "
                               "filter_0%1_inspection_level = 75")
                               .arg(n)
                               .arg(product.low)
                               .arg(product.high);
            }
            db->query(QStringLiteral("INSERT INTO %1.t_sensor(product_name, sensor_type) VALUES "
                                     "(%2, 'Top')")
                          .arg(QString::fromLatin1(database), Quoted(product.name)));
            // The first arg call fills %1 (database) and %2 (quoted name), then the camera port
            // fills %3 and the filter list %4.
            db->query(QStringLiteral("UPDATE %1.t_sensor SET port = %3, ip_addr = '', "
                                     "inspection_mode = 1, acoustic_level = 30, area_mode = 0, "
                                     "area_rect_x1 = 10, area_rect_y1 = 10, area_rect_x2 = 309, "
                                     "area_rect_y2 = 229, freq_min = 2000, freq_max = 12000, "
                                     "reserved_int_01 = 50, reserved_int_02 = 2, reserved_int_04 = "
                                     "0, reserved_int_05 = 10, reserved_int_08 = 1, "
                                     "reserved_int_09 = 0%4 WHERE product_name = %2")
                          .arg(QString::fromLatin1(database), Quoted(product.name))
                          .arg(cameraPort)
                          .arg(filters));
        }
        // Counts the products whose num is not above this product's: with three older products in
        // the table, the new one gets row 4.
        const std::string row = db->value(
            QStringLiteral("SELECT COUNT(*) FROM vorn_local_db.t_product WHERE num <= (SELECT num "
                           "FROM vorn_local_db.t_product WHERE product_name = %1)")
                .arg(Quoted(product.name)));
        // An empty answer gives row 0; engineRowNow refreshes the row later while the database
        // answers.
        engineRow.insert(product.name, std::stoi(row.empty() ? "0" : row));
    }
    // Remembered so readRecords and TearDown touch the 'Today' counters only while the date is
    // still the one they were read on.
    day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const auto today = db->query(QStringLiteral("SELECT total_count, pass_count, error_count FROM "
                                                "vorn_alpha_v1_ch2.t_summary WHERE product_name = "
                                                "'Today' AND date = '%1' ORDER BY num DESC LIMIT 1")
                                     .arg(day));
    // With no 'Today' row for the date, todayBefore keeps its initial value.
    if (!today.empty()) {
        todayBefore = {std::stoll(today[0][0].value_or("0")), std::stoll(today[0][1].value_or("0")),
                       std::stoll(today[0][2].value_or("0"))};
    }
    log->write(QStringLiteral("products %1 (%2 s, row %3) and %4 (%5 s, row %6); inspection ids "
                              "from %7; 'Today' before: %8 total")
                   .arg(ngProduct)
                   .arg(kNgSeconds)
                   .arg(engineRow.value(ngProduct))
                   .arg(okProduct)
                   .arg(kOkSeconds)
                   .arg(engineRow.value(okProduct))
                   .arg(idBase + 1)
                   .arg(todayBefore.total));
}

void DisturbanceSoakTest::startPeers() {
    const QString out = settings.out;
    x = std::make_unique<e2e::XServer>();
    ASSERT_FALSE(x->display().isEmpty());
    screen = std::make_unique<Screen>(x->display());

    // Model 2 keeps two cores free enough; its defect tone sounds all the time.
    camera = std::make_unique<SoakProcess>(
        QStringLiteral("camera"), QStringLiteral(CAMERA_SIM_PATH),
        QStringList{"--port", QString::number(cameraPort), "--model", "2", "--defect",
                    "0,1000000000,5000,8000,30,20", "--defect-tone-level", "85"},
        out + QStringLiteral("/camera.log"), *pids);
    ASSERT_TRUE(camera->start());
    // Ports 0 are passed for both views; writeStationSettings then reads the ports actually
    // listened on from this simulator's log.
    streaming = std::make_unique<SoakProcess>(
        QStringLiteral("streaming"), QStringLiteral(STREAMING_SIM_PATH),
        QStringList{"--port-top", "0", "--port-bottom", "0", "--out", out + "/views",
                    "--report-seconds", "30"},
        out + QStringLiteral("/streaming.log"), *pids);
    ASSERT_TRUE(streaming->start());
    head = std::make_unique<SoakProcess>(
        QStringLiteral("head"), QStringLiteral(PANTILT_SIM_PATH),
        QStringList{"--dir", out + "/serial", "--port", "1", "--address", "1", "--speed", "90"},
        out + QStringLiteral("/pantilt.log"), *pids);
    ASSERT_TRUE(head->start());
    control = std::make_unique<SoakProcess>(
        QStringLiteral("control"), QStringLiteral(CONTROL_SIM_PATH),
        QStringList{"--port", QString::number(controlPort), "--ugv-code", "UGV-SOAK", "--ugv-name",
                    "SOAK", "--quiet-status"},
        out + QStringLiteral("/control.log"), *pids);
    // startControl rather than start: it also waits for the server to listen before SetUp goes on.
    ASSERT_TRUE(startControl());

    // Matched against the camera's log to know it listens before the station is started.
    static const QRegularExpression listening(
        QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
    ASSERT_TRUE(
        WaitUntil([&] { return listening.match(ReadFrom(camera->logPath())).hasMatch(); }, 20000));
    ASSERT_TRUE(WaitUntil(
        [&] { return ReadFrom(streaming->logPath()).contains(QLatin1String("bottom listening")); },
        20000));
    log->addMarkedLog(control->logPath());
}

// Returns true at once if the server runs; otherwise it starts it and waits up to 10 s for a
// "listening on" line written after the log's old end, since an earlier run's line would otherwise
// count.
bool DisturbanceSoakTest::startControl() {
    if (control->running()) {
        return true;
    }
    const qint64 offset = FileSize(control->logPath());
    if (!control->start()) {
        return false;
    }
    // Its port may still be held for a moment by the one before.
    return WaitUntil(
               [&] {
                   // Stops waiting early when the new process has already exited, for instance
                   // because the previous one still held the port; the running check after the
                   // wait then gives false.
                   return ReadFrom(control->logPath(), offset)
                              .contains(QLatin1String("listening on")) ||
                          !control->running();
               },
               10000) &&
           control->running();
}

void DisturbanceSoakTest::writeStationSettings() {
    const QString home = settings.out + QStringLiteral("/home");
    // The settings file goes under the XDG_CONFIG_HOME given to the station below, in a folder
    // named by ConfigStore's company key.
    const QString file = home + QStringLiteral("/config/") +
                         QString::fromUtf8(ConfigStore::kCompanyKey) +
                         QStringLiteral("/acoustic-station.conf");
    QDir().mkpath(QFileInfo(file).path());
    QSettings store(file, QSettings::IniFormat);
    store.beginGroup(QString::fromLatin1(ConfigStore::kSection));
    store.setValue(QStringLiteral("Product_Name"), ngProduct);
    store.setValue(QStringLiteral("Sensor_Default_Ip_0"), QStringLiteral("127.0.0.1"));
    store.setValue(QStringLiteral("Motor_Port"), 1);
    store.setValue(QStringLiteral("FolderName_Result"), settings.out + QStringLiteral("/results"));
    store.setValue(QStringLiteral("FolderName_Network"), settings.out + QStringLiteral("/network"));
    store.endGroup();
    store.sync();

    static const QRegularExpression views(
        QStringLiteral("(top|bottom) listening on [0-9.]+:(\\d+)"));
    QStringList ports;
    // Collects the captured ports in the order the streaming log lists them and passes them
    // comma-separated, for example "40123,40124".
    for (auto it = views.globalMatch(ReadFrom(streaming->logPath())); it.hasNext();) {
        ports << it.next().captured(2);
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + QStringLiteral("/config"));
    env.insert("XDG_RUNTIME_DIR", home + QStringLiteral("/run"));
    // The station's result journal lives here; a restarted station finds it again.
    env.insert("XDG_STATE_HOME", home + QStringLiteral("/state"));
    // Removed so the journal location comes from XDG_STATE_HOME, which a restarted station sees
    // unchanged.
    env.remove("STATION_RESULT_JOURNAL");
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", x->display());
    env.insert("STATION_CONTROL_PORT", QString::number(controlPort));
    env.insert("STATION_STREAMING_PORTS", ports.join(u','));
    env.insert("STATION_SERIAL_DIR", settings.out + QStringLiteral("/serial"));
    env.insert("STATION_TOWER_LIB", QStringLiteral(STATION_TOWER_SIM_PATH));
    env.insert("STATION_TOWER_SIM_LOG", settings.out + QStringLiteral("/tower.log"));
    // Only configured here; startStation starts it, and each start after a kill reuses this
    // environment.
    station = std::make_unique<SoakProcess>(QStringLiteral("station"),
                                            QStringLiteral(STATION_PROGRAM_PATH), QStringList{},
                                            settings.out + QStringLiteral("/station.log"), *pids);
    station->setEnvironment(env);
    log->addMarkedLog(station->logPath());
}

// Moving the log offset, resetting boxesSeen and taking the acknowledgement baseline before the
// start makes window, message box and F2 checks look only at the new run.
bool DisturbanceSoakTest::startStation() {
    if (station->running()) {
        return true;
    }
    stationLogOffset = FileSize(station->logPath());
    boxesSeen = 0;
    acknowledgedAtStationStart = acknowledgedSoFar();
    return station->start();
}

// True only while the process runs and its current run has logged that the main window was shown.
bool DisturbanceSoakTest::stationShown() const {
    return station->running() && ReadFrom(station->logPath(), stationLogOffset)
                                     .contains(QLatin1String("[System] Main window shown"));
}

// Rereads the whole control log on each call; disturb calls it once per F2 it considers.
int DisturbanceSoakTest::acknowledgedSoFar() const {
    return static_cast<int>(
        ReadFrom(control->logPath()).count(QLatin1String("<CMD_ID>INSPECTION_START_ACK</CMD_ID>")));
}

// Asks through the mysql command line with a 2 s connect timeout and a 5 s run limit, so a stopped
// or frozen server costs at most that wait; without a positive answer the row cached in engineRow
// is kept.
int DisturbanceSoakTest::engineRowNow(const QString& product) {
    QString output;
    if (database->up() &&
        Commands::RunNow(
            QStringLiteral("mysql"),
            {QStringLiteral("--protocol=socket"), QStringLiteral("--connect-timeout=2"),
             QStringLiteral("--default-character-set=utf8mb4"), QStringLiteral("-N"),
             QStringLiteral("-e"),
             QStringLiteral("SELECT COUNT(*) FROM vorn_local_db.t_product WHERE num "
                            "<= (SELECT num FROM vorn_local_db.t_product WHERE "
                            "product_name = %1)")
                 .arg(Quoted(product))},
            5000, &output) &&
        output.trimmed().toInt() > 0) {
        engineRow[product] = output.trimmed().toInt();
    }
    return engineRow.value(product);
}

// Reschedules itself after each call, typed or skipped, until running turns false; the first call
// comes 1 s into the test.
void DisturbanceSoakTest::sendStart() {
    if (!running) {
        return;
    }
    // A server that pauses its reads still sends; one that is restarting has nobody to type to.
    if (control->running() && !controlRestarting) {
        ++startsTyped;
        // startsTyped grows before use, so ids start at idBase + 1; with seed 7 the third typed
        // start reads "start <product> <idBase + 3> SOAK-7-3", with the product drawn by a coin
        // toss.
        const QString line = QStringLiteral("start %1 %2 SOAK-%3-%4")
                                 .arg(uniform(0, 1) == 0 ? ngProduct : okProduct)
                                 .arg(idBase + startsTyped)
                                 .arg(settings.seed)
                                 .arg(startsTyped);
        control->type(line);
        log->write(line);
    } else {
        // Counted apart from typed starts so the summary can show how many starts fell into
        // control restarts.
        ++startsSkipped;
        log->write(QStringLiteral("start skipped: the control server is restarting"));
    }
    timeline.after(uniform(kStartGapMinMs, kStartGapMaxMs), [this] { sendStart(); });
}

// Presses Return once for each message box the current station run has logged beyond those already
// answered.
void DisturbanceSoakTest::closeMessageBoxes() {
    if (!station->running()) {
        return;
    }
    const int shown = static_cast<int>(
        ReadFrom(station->logPath(), stationLogOffset).count(QLatin1String("[MessageBox] ")));
    // With two boxes answered and four logged, two more Returns are pressed and boxesSeen ends at
    // 4.
    for (; boxesSeen < shown; ++boxesSeen) {
        log->write(QStringLiteral("a message box waits for its OK: Return"));
        screen->closeMessageBox();
        ++boxesClosed;
    }
}

void DisturbanceSoakTest::disturb() {
    if (!running) {
        return;
    }
    // Skipped while a screen disturbance is under way, because the Return presses would land in
    // the middle of its clicks.
    if (!isBusy(Resource::Screen)) {
        closeMessageBoxes();
    }
    // Kinds come from a shuffled bag, so that every kind has its turn before any comes again.
    if (bag.empty()) {
        for (const KindInfo& info : kKinds) {
            bag.push_back(info.kind);
        }
        std::shuffle(bag.begin(), bag.end(), random);
    }
    // Takes the first eligible kind in bag order; kinds passed over stay in the bag for later
    // turns.
    const auto possible = std::find_if(bag.begin(), bag.end(), [&](Kind kind) {
        const KindInfo& info = Info(kind);
        if (isBusy(info.resource)) {
            return false;
        }
        // The screen is there only while the station runs; F2 reports the last remote id, so it
        // waits for a remote start of this station.
        if (info.resource == Resource::Screen && (isBusy(Resource::Station) || !stationShown())) {
            return false;
        }
        return kind != Kind::KeyF2 || acknowledgedSoFar() > acknowledgedAtStationStart;
    });
    // A turn with nothing free leaves the bag as it is and only counts the skip.
    if (possible == bag.end()) {
        ++skippedDisturbances;
        log->write(QStringLiteral("no disturbance free"));
    } else {
        const Kind kind = *possible;
        bag.erase(possible);
        perform(kind);
    }
    timeline.after(uniform(kDisturbanceGapMinMs, kDisturbanceGapMaxMs), [this] { disturb(); });
}

// Marks the resource busy and starts the kind; every branch ends by freeing the resource from its
// last scheduled step, and the free after the switch is reached only for Kind::Count.
void DisturbanceSoakTest::perform(Kind kind) {
    const KindInfo& info = Info(kind);
    busy[static_cast<size_t>(info.resource)] = true;
    ++done[static_cast<size_t>(kind)];
    const Resource resource = info.resource;
    // Captures the resource by value, so the lambda can be copied into the nested timeline steps
    // below.
    auto free = [this, resource] { release(resource); };
    switch (kind) {
        case Kind::TabSwitch: {
            // The Setup page stays up between 300 and 3000 ms before the inspection page returns.
            const int ms = uniform(300, 3000);
            log->write(QStringLiteral("tab switch: Setup for %1 ms").arg(ms));
            screen->showSetup();
            timeline.after(ms, [this, free] {
                screen->showInspection();
                free();
            });
            return;
        }
        case Kind::ProductRow: {
            const QString product = uniform(0, 1) == 0 ? ngProduct : okProduct;
            // The row is asked now, because another product may have been added or removed since
            // addProducts.
            const int row = engineRowNow(product);
            log->write(QStringLiteral("engine list row %1 (%2)").arg(row).arg(product));
            screen->showSetup();
            // The 800 ms gives the Setup page time to appear before the row is clicked.
            timeline.after(800, [this, row, free] {
                screen->clickEngineRow(row);
                timeline.after(uniform(500, 2500), [this, free] {
                    screen->showInspection();
                    free();
                });
            });
            return;
        }
        // Save, then confirm the question 800 ms later, cancel anything still open 1.5 s after
        // that, and go back to the inspection page.
        case Kind::AreaSave:
            log->write(QStringLiteral("area page save"));
            screen->showSetup();
            timeline.after(800, [this, free] {
                screen->clickSave();
                timeline.after(800, [this, free] {
                    screen->confirmQuestion();
                    // Should the question still be open (the click came too early), it goes.
                    timeline.after(1500, [this, free] {
                        screen->cancelQuestion();
                        timeline.after(500, [this, free] {
                            screen->showInspection();
                            free();
                        });
                    });
                });
            });
            return;
        case Kind::KeyF2:
            // Counted for readRecords and the summary, which compare F2 presses with completions
            // that carry an empty MISSION_ID.
            ++keyStarts;
            log->write(QStringLiteral("F2"));
            screen->key(QStringLiteral("F2"));
            timeline.after(300, free);
            return;
        case Kind::KeyF4:
            log->write(QStringLiteral("F4"));
            screen->key(QStringLiteral("F4"));
            timeline.after(300, free);
            return;
        // Waits up to 70 s for the server to be down, keeps it down for 3 to 8 s, then starts it
        // and waits up to 90 s for it to answer; either timeout frees the resource and leaves the
        // rest to restoreEverything's ensureUp.
        case Kind::DatabaseStop: {
            const int ms = uniform(3000, 8000);
            log->write(QStringLiteral("mariadb stop for %1 ms").arg(ms));
            database->stop();
            timeline.when(
                [this] { return database->state() == DatabaseService::State::Down; }, 70000,
                [this, ms, free] {
                    timeline.after(ms, [this, free] {
                        database->start();
                        timeline.when([this] { return database->up(); }, 90000, free, free);
                    });
                },
                free);
            return;
        }
        case Kind::DatabaseFreeze: {
            const int ms = uniform(2000, 7000);
            log->write(QStringLiteral("mariadb freeze for %1 ms").arg(ms));
            // Without a server pid nothing is frozen, so the resource is freed at once and no thaw
            // is scheduled.
            if (!database->freeze()) {
                log->write(QStringLiteral("mariadb freeze: no server pid"));
                free();
                return;
            }
            // The thaw always comes from this timer, and the watchdog's freeze file lets MariaDB
            // continue if the soak dies before it.
            timeline.after(ms, [this, free] {
                database->thaw();
                free();
            });
            return;
        }
        case Kind::DatabaseRestart:
            log->write(QStringLiteral("mariadb restart"));
            database->restart();
            // Frees the resource when the server answers again or after 120 s, whichever comes
            // first.
            timeline.when([this] { return database->up(); }, 120000, free, free);
            return;
        case Kind::ControlRestart: {
            const int ms = uniform(200, 2000);
            log->write(
                QStringLiteral("control server restart (SIGTERM, back after %1 ms)").arg(ms));
            // Set before the signal so no start is typed while the server shuts down.
            controlRestarting = true;
            control->signal(SIGTERM);
            // Waits 200 to 2000 ms, then starts the server and tries once more if that fails;
            // controlRestarting is cleared even when both tries fail, and sendStart then still
            // checks control->running().
            auto again = [this, ms, free] {
                timeline.after(ms, [this, free] {
                    if (!startControl()) {
                        log->write(QStringLiteral("control server did not start; trying again"));
                        startControl();
                    }
                    controlRestarting = false;
                    free();
                });
            };
            // SIGTERM gets 8 s to end the server; after that it is killed and the restart goes on
            // the same way.
            timeline.when([this] { return !control->running(); }, 8000, again,
                          [this, again] {
                              log->write(
                                  QStringLiteral("control server still running after "
                                                 "8 s; killed"));
                              control->kill();
                              again();
                          });
            return;
        }
        case Kind::ControlPause: {
            const int ms = uniform(2000, 8000);
            log->write(QStringLiteral("control server pauses its reads for %1 ms").arg(ms));
            // The pause is sent in seconds with a fraction, 3500 ms giving "pause-reads 3.5"; the
            // resource stays busy 200 ms past the pause.
            control->type(QStringLiteral("pause-reads %1").arg(ms / 1000.0));
            timeline.after(ms + 200, free);
            return;
        }
        case Kind::CameraRestart: {
            const int ms = uniform(500, 3000);
            log->write(QStringLiteral("camera restart (back after %1 ms)").arg(ms));
            // Stops the camera, allowing it up to 3000 ms, then starts it again after 500 to 3000
            // ms.
            camera->stop(3000);
            timeline.after(ms, [this, free] {
                camera->start();
                free();
            });
            return;
        }
        case Kind::HeadVanish: {
            const int ms = uniform(2000, 8000);
            log->write(QStringLiteral("head port vanishes for %1 ms").arg(ms));
            // The head simulator's port stays gone for 2 to 8 s; headVanished records this so
            // restoreEverything can bring it back.
            head->type(QStringLiteral("vanish"));
            headVanished = true;
            timeline.after(ms, [this, free] {
                head->type(QStringLiteral("appear"));
                headVanished = false;
                free();
            });
            return;
        }
        case Kind::StationKill: {
            const int ms = uniform(500, 2000);
            log->write(QStringLiteral("station kill (SIGKILL, started again after %1 ms)").arg(ms));
            // SIGKILL gives the station no chance to finish; it is started again 0.5 to 2 s later,
            // and the Station resource stays busy, which also holds back screen kinds, until its
            // window shows or 40 s pass.
            station->kill();
            timeline.after(ms, [this, free] {
                startStation();
                timeline.when([this] { return stationShown(); }, kWindowShownMs, free,
                              [this, free] {
                                  log->write(
                                      QStringLiteral("the station showed no window "
                                                     "within 40 s"));
                                  free();
                              });
            });
            return;
        }
        case Kind::Count:
            break;
    }
    free();
}

// Pumps the timeline in 20 ms slices so pending disturbance steps can finish; with running false,
// sendStart and disturb return without rescheduling, so no new ones begin.
void DisturbanceSoakTest::restoreEverything() {
    // The disturbances under way end as planned (their waits are bounded)...
    const bool settled = WaitUntil(
        [&] {
            timeline.pump(20);
            return std::none_of(busy.begin(), busy.end(), [](bool b) { return b; });
        },
        150000);
    if (!settled) {
        log->write(QStringLiteral("some disturbances had not ended after 150 s"));
    }
    // ...and whatever is still off is brought back.
    EXPECT_TRUE(database->ensureUp(90000)) << "MariaDB does not answer";
    if (headVanished) {
        head->type(QStringLiteral("appear"));
        headVanished = false;
    }
    if (!camera->running()) {
        camera->start();
    }
    // Ends any read pause at once, in case the soak stopped in the middle of one.
    control->type(QStringLiteral("pause-reads 0"));
    startControl();
    controlRestarting = false;
    if (!station->running()) {
        startStation();
    }
    EXPECT_TRUE(WaitUntil([&] { return stationShown(); }, kWindowShownMs));
    // Lets any last queued callbacks run before the reports are awaited.
    timeline.pump(1000);
}

// Polls the control log every 500 ms until every acknowledged mission has at least one final
// report with its mission, or 25 s pass; the result is only logged, and the final Check judges.
void DisturbanceSoakTest::waitForLastReports() {
    const bool reported = WaitUntil(
        [&] {
            timeline.pump(500);
            const History history = ReadHistory(ReadFrom(control->logPath()));
            QSet<QString> reportedMissions;
            for (const FinalReport& report : history.reports) {
                reportedMissions.insert(report.mission);
            }
            return std::all_of(history.acknowledged.begin(), history.acknowledged.end(),
                               [&](const QString& m) { return reportedMissions.contains(m); });
        },
        kLastReportsMs);
    log->say(reported ? QStringLiteral("every acknowledged start has a final report")
                      : QStringLiteral("some acknowledged starts have no final report after %1 s")
                            .arg(kLastReportsMs / 1000));
}

// Polls until the numbers of rows and of blobs both equal the number of completions, or
// settleSeconds pass; pictures are not decoded here, only in the final check.
void DisturbanceSoakTest::waitForHeldResults() {
    const bool recorded = WaitUntil(
        [&] {
            timeline.pump(1000);
            const History history = ReadHistory(ReadFrom(control->logPath()));
            const Records records = readRecords(history);
            const Verdict verdict =
                Check(history, records, [](const QString&) { return QString(); });
            return verdict.rows == verdict.completions && verdict.blobs == verdict.completions;
        },
        settings.settleSeconds * 1000);
    log->say(recorded ? QStringLiteral("rows and blobs match the completions")
                      : QStringLiteral("rows or blobs still differ from the completions after %1 s")
                            .arg(settings.settleSeconds));
}

// The database may have been stopped by a disturbance that ran out its wait, so it is brought up
// and the administrator connection renewed before any read.
void DisturbanceSoakTest::readDatabasesAgain() {
    ASSERT_TRUE(database->ensureUp(90000)) << "MariaDB does not answer: the records cannot be read";
    db->reconnect();
    ASSERT_TRUE(db->ok()) << "no administrator connection: the records cannot be read";
}

// Gathers this soak's t_inspection rows, its t_inspection_result blobs, the summed product
// counters and the change of the 'Today' counters since addProducts.
Records DisturbanceSoakTest::readRecords(const History& history) {
    Records records;
    records.keyStarts = keyStarts;
    const QString products = Quoted(ngProduct) + u',' + Quoted(okProduct);
    for (const AdminRow& row : db->query(
             QStringLiteral("SELECT product_name, error, t_filename_img, b_filename_img, "
                            "TIMESTAMPDIFF(SECOND, datetime, created_at) FROM "
                            "vorn_alpha_v1_ch2.t_inspection WHERE product_name IN (%1) ORDER BY "
                            "num")
                 .arg(products))) {
        RecordedRow recorded;
        recorded.product = QString::fromStdString(row[0].value_or(""));
        recorded.error = std::stoi(row[1].value_or("0"));
        recorded.pictureTop = QString::fromStdString(row[2].value_or(""));
        recorded.pictureBottom = QString::fromStdString(row[3].value_or(""));
        // The lag is the row's creation time after its datetime, minus the product's inspection
        // time: an NG row created 9 s after its datetime lags 9 - 5 = 4 s.
        if (row[4]) {
            const int seconds = recorded.product == ngProduct ? kNgSeconds : kOkSeconds;
            recorded.lagSeconds = std::stod(*row[4]) - seconds;
        }
        records.rows.push_back(recorded);
    }
    // Starting the list with idBase keeps the IN clause from ever being empty.
    QStringList ids{QString::number(idBase)};
    for (const FinalReport& report : history.reports) {
        bool ok = false;
        // Also finds blobs of completions whose numeric id lies outside idBase to idBase + 9999;
        // ids that are 0 or not numbers are left out.
        if (report.isCompletion() && report.inspectionId.toInt(&ok) != 0 && ok) {
            ids << report.inspectionId;
        }
    }
    for (const AdminRow& row : db->query(
             QStringLiteral("SELECT inspection_id, inspection_result FROM "
                            "vorn_local_db.t_inspection_result WHERE inspection_id BETWEEN %1 AND "
                            "%2 OR inspection_id IN (%3)")
                 .arg(idBase)
                 .arg(idBase + 9999)
                 .arg(ids.join(u',')))) {
        records.blobs.push_back(
            {QString::fromStdString(row[0].value_or("")), std::stoi(row[1].value_or("0"))});
    }
    // COALESCE makes the sums 0 rather than NULL when no summary row exists for the products.
    const auto summary = db->query(QStringLiteral("SELECT COALESCE(SUM(total_count), 0), "
                                                  "COALESCE(SUM(pass_count), 0), "
                                                  "COALESCE(SUM(error_count), 0) FROM "
                                                  "vorn_alpha_v1_ch2.t_summary WHERE product_name "
                                                  "IN (%1)")
                                       .arg(products));
    if (!summary.empty()) {
        records.productSummary = {std::stoll(summary[0][0].value_or("0")),
                                  std::stoll(summary[0][1].value_or("0")),
                                  std::stoll(summary[0][2].value_or("0"))};
    }
    // Across midnight the 'Today' row of the old date is not compared, and todayChange keeps its
    // default.
    if (QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) == day) {
        const auto today = db->query(QStringLiteral("SELECT total_count, pass_count, error_count "
                                                    "FROM vorn_alpha_v1_ch2.t_summary WHERE "
                                                    "product_name = 'Today' AND date = '%1' ORDER "
                                                    "BY num DESC LIMIT 1")
                                         .arg(day));
        Counters now;
        if (!today.empty()) {
            now = {std::stoll(today[0][0].value_or("0")), std::stoll(today[0][1].value_or("0")),
                   std::stoll(today[0][2].value_or("0"))};
        }
        records.todayChange = Counters{now.total - todayBefore.total, now.pass - todayBefore.pass,
                                       now.ng - todayBefore.ng};
    }
    return records;
}

// Builds summary.txt: the seed, counts of starts, final reports, records and disturbances, peer
// restarts and the invariant's result, with each violation listed after per-kind counts.
QString DisturbanceSoakTest::summary(const Verdict& verdict, qint64 totalMs) const {
    QStringList lines;
    lines << QStringLiteral(
                 "disturbance soak: seed %1, %2 s of starts and disturbances, %3 s in "
                 "all, %4 cores")
                 .arg(settings.seed)
                 .arg(settings.seconds)
                 .arg(totalMs / 1000)
                 .arg(QThread::idealThreadCount());
    lines << QStringLiteral(
                 "starts: %1 typed, %2 sent, %3 acknowledged, %4 never acknowledged, "
                 "%5 not typed while the control server restarted")
                 .arg(startsTyped)
                 .arg(verdict.startsSent)
                 .arg(verdict.acknowledged)
                 .arg(verdict.unacknowledgedStarts)
                 .arg(startsSkipped);
    lines << QStringLiteral(
                 "final reports: %1 INSPECTION_COMPLETE (%2 NG, %3 OK; %4 with an "
                 "empty MISSION_ID, after %5 F2 presses), %6 INSPECTION_STOP_ACK "
                 "(not completed), %7 for starts whose ACK was not logged")
                 .arg(verdict.completions)
                 .arg(verdict.ngCompletions)
                 .arg(verdict.completions - verdict.ngCompletions)
                 .arg(verdict.keyCompletions)
                 .arg(keyStarts)
                 .arg(verdict.stopAcks)
                 .arg(verdict.reportsWithoutLoggedAck);
    lines << QStringLiteral(
                 "records: %1 t_inspection rows (%2 NG, %3 OK), %4 t_inspection_result "
                 "blobs")
                 .arg(verdict.rows)
                 .arg(verdict.ngRows)
                 .arg(verdict.rows - verdict.ngRows)
                 .arg(verdict.blobs);
    // The lag can be negative when a row is created before its full-length end; such values show
    // as 0.
    lines << (verdict.longestLagSeconds
                  ? QStringLiteral("longest time from a run's end to its row: %1 s (row creation "
                                   "against its start plus the inspection time; a run cut short "
                                   "counts from its full-length end)")
                        .arg(std::max(0.0, *verdict.longestLagSeconds))
                  : QStringLiteral("longest time from a run's end to its row: no row tells"));
    QStringList kinds;
    int total = 0;
    for (const KindInfo& info : kKinds) {
        const int count = done[static_cast<size_t>(info.kind)];
        kinds << QStringLiteral("%1 %2").arg(QString::fromLatin1(info.name)).arg(count);
        total += count;
    }
    lines << QStringLiteral(
                 "disturbances: %1 (%2 in all; %3 turns found none free); %4 message "
                 "boxes closed with Return")
                 .arg(kinds.join(QStringLiteral(", ")))
                 .arg(total)
                 .arg(skippedDisturbances)
                 .arg(boxesClosed);
    lines << QStringLiteral("station started %1 times, control server %2, camera %3; %4")
                 .arg(station->starts())
                 .arg(control->starts())
                 .arg(camera->starts())
                 .arg(peersEnded.isEmpty() ? QStringLiteral("no other peer ended by itself")
                                           : peersEnded.join(QStringLiteral(", ")));
    if (verdict.violations.empty()) {
        lines << QStringLiteral("invariant: holds");
    } else {
        QMap<QString, int> perKind;
        for (const Violation& v : verdict.violations) {
            ++perKind[v.kind];
        }
        lines << QStringLiteral("invariant: %1 violations").arg(verdict.violations.size());
        // Per-kind counts follow the order ViolationKinds gives, and kinds without a violation are
        // left out.
        for (const QString& kind : ViolationKinds()) {
            if (perKind.contains(kind)) {
                lines << QStringLiteral("  %1: %2").arg(kind).arg(perKind.value(kind));
            }
        }
        for (const Violation& v : verdict.violations) {
            lines << QStringLiteral("VIOLATION [%1] %2").arg(v.kind, v.detail);
        }
    }
    return lines.join(u'\n');
}

// Stops every simulator and the station with 5 s each, closes the X server, brings MariaDB back
// and then deletes this soak's rows and blobs unless keepRows is set.
void DisturbanceSoakTest::TearDown() {
    running = false;
    for (SoakProcess* process :
         {station.get(), control.get(), camera.get(), streaming.get(), head.get()}) {
        if (process != nullptr) {
            process->stop(5000);
        }
    }
    x.reset();
    if (database != nullptr) {
        database->ensureUp(90000);
    }
    if (db != nullptr && !prefix.isEmpty() && !settings.keepRows) {
        db->reconnect();
        // Only a message is printed; the deletes below are still tried.
        if (!db->ok()) {
            std::printf(
                "[soak] no database connection: products %s*, their rows and the blobs of "
                "inspection ids %d to %d are left\n",
                prefix.toUtf8().constData(), idBase, idBase + 9999);
        }
        db->query(QStringLiteral("DELETE FROM vorn_local_db.t_inspection_result WHERE "
                                 "inspection_id BETWEEN %1 AND %2")
                      .arg(idBase)
                      .arg(idBase + 9999));
        DeleteTestRows(*db, prefix);
        // Puts the 'Today' counters back to the values read in addProducts, but only on the day
        // they were read.
        if (QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) == day) {
            db->query(QStringLiteral("UPDATE vorn_alpha_v1_ch2.t_summary SET total_count = %1, "
                                     "pass_count = %2, error_count = %3 WHERE product_name = "
                                     "'Today' AND date = '%4'")
                          .arg(todayBefore.total)
                          .arg(todayBefore.pass)
                          .arg(todayBefore.ng)
                          .arg(day));
        }
    }
    database.reset();
    if (pids != nullptr) {
        pids->disarm();
    }
}

// Pumps the timeline in 50 ms slices for the soak's length, with a progress line every 30 s; then
// it restores, waits for reports and records, stops station and control server, and checks the
// invariant.
TEST_F(DisturbanceSoakTest, EveryAcknowledgedStartEndsInOneReportAndOneRecord) {
    const qint64 began = timeline.nowMs();
    running = true;
    const qint64 end = timeline.nowMs() + settings.seconds * 1000LL;
    timeline.after(1000, [this] { sendStart(); });
    timeline.after(uniform(kDisturbanceGapMinMs, kDisturbanceGapMaxMs), [this] { disturb(); });
    qint64 nextProgress = timeline.nowMs() + 30000;
    while (timeline.nowMs() < end) {
        timeline.pump(50);
        if (timeline.nowMs() >= nextProgress) {
            int total = 0;
            for (const int count : done) {
                total += count;
            }
            log->say(QStringLiteral("%1 s: %2 starts typed, %3 disturbances")
                         .arg((timeline.nowMs() - began) / 1000)
                         .arg(startsTyped)
                         .arg(total));
            nextProgress += 30000;
        }
    }
    running = false;
    log->say(QStringLiteral("starts and disturbances stopped; every peer comes back"));
    // The soak never stops these two peers, so one that is not running at the end ended by itself
    // and is named in the summary.
    for (SoakProcess* peer : {streaming.get(), head.get()}) {
        if (!peer->running()) {
            peersEnded << QStringLiteral("%1 %2").arg(peer->name(), peer->ending());
        }
    }
    restoreEverything();
    waitForLastReports();
    ASSERT_NO_FATAL_FAILURE(readDatabasesAgain());
    // Gives results the station still holds time to reach the database before the station is
    // stopped.
    waitForHeldResults();

    // A station stopped in order and a server that has read every last frame.
    station->stop(20000);
    log->write(QStringLiteral("station stopped: it %1").arg(station->ending()));
    // Stopped before the history is read, so the control log is complete when the invariant is
    // checked.
    control->stop(8000);

    ASSERT_NO_FATAL_FAILURE(readDatabasesAgain());
    const History history = ReadHistory(ReadFrom(control->logPath()));
    const Records records = readRecords(history);
    // The only check that decodes every recorded picture, through PictureProblem.
    const Verdict verdict = Check(history, records, PictureProblem);
    const QString text = summary(verdict, timeline.nowMs() - began);
    QFile file(settings.out + QStringLiteral("/summary.txt"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(text.toUtf8() + '\n');
    }
    std::printf("%s\n[soak] summary: %s/summary.txt\n", text.toUtf8().constData(),
                settings.out.toUtf8().constData());
    std::fflush(stdout);

    // A soak in which nothing was acknowledged would satisfy the invariant trivially, so it fails
    // here.
    EXPECT_GT(verdict.acknowledged, 0) << "no start was acknowledged: the soak did not run";
    EXPECT_TRUE(verdict.violations.empty())
        << verdict.violations.size() << " violations of the invariant (listed above and in "
        << settings.out.toStdString() << "/summary.txt)";
}

}  // namespace
