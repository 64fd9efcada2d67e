// The run controller driven tick by tick with a clock the test sets: the tower is the simulator
// library, the pictures are real files in a temporary folder, and the station around the run
// (product selection, camera link, recording) is a small recording stand-in.

#include "app/StationConfig.h"
#include "app/TimerTable.h"
#include "inspection/InspectionState.h"
#include "inspection/ResultPictures.h"
#include "inspection/RunClock.h"
#include "inspection/RunController.h"
#include "inspection/RunPlan.h"
#include "inspection/SensorEvaluation.h"
#include "tests/inspection/LatchNg.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RecordingDialogs.h"
#include "tests/support/ScopedLocale.h"
#include "tower/SignalTower.h"
#include "tower/TowerLibrary.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A clock driven only by advance(): tickMs is a millisecond counter, and localNow is a fixed wall
// time plus the milliseconds since the start tick.
class SetClock : public RunClock {
  public:
    uint32_t tickMs() const override { return m_tick.load(); }
    QDateTime localNow() const override {
        // Unsigned subtraction keeps the elapsed time right across the wrap: the start tick is
        // 2^32 − 4096, so after advancing 4106 ms the counter reads 10, and 10 − (2^32 − 4096)
        // modulo 2^32 is 4106.
        return m_start.addMSecs(static_cast<qint64>(m_tick.load() - m_tickAtStart));
    }
    // The first test runs for 10000 ms, so its run crosses the wrap.
    void advance(uint32_t ms) { m_tick += ms; }

  private:
    // Far from 0, so that the unsigned difference of the run clock is exercised near a wrap.
    static constexpr uint32_t m_tickAtStart = 0xFFFFF000u;
    std::atomic<uint32_t> m_tick{m_tickAtStart};
    // The wall time at the start tick; the expected stamps and barcodes in the tests are this time
    // plus the milliseconds advanced.
    QDateTime m_start{QDate(2026, 12, 10), QTime(9, 15, 0)};
};

// Keeps every result text shown, but only the latest progress values, and counts the spectrogram
// clears and graph resets.
class RecordingDisplay : public RunDisplay {
  public:
    void showResultText(const QString& text, int fontHeight, const QColor& colour) override {
        results.push_back({text, fontHeight, colour});
    }
    void showProgress(int rangeMax, int position, const QString& text) override {
        progressRange = rangeMax;
        progressPosition = position;
        progressText = text;
    }
    void showInspectionId(const QString& code) override { inspectionIds.push_back(code); }
    void showMissionInfo(const MissionInfo& info) override { mission = info; }
    void clearSpectrogram() override { ++spectrogramClears; }
    void resetGraph() override { ++graphResets; }

    struct Result {
        QString text;
        int height;
        QColor colour;
    };
    std::vector<Result> results;
    int progressRange = -1;
    int progressPosition = -1;
    QString progressText;
    QStringList inspectionIds;
    MissionInfo mission;
    int spectrogramClears = 0;
    int graphResets = 0;
};

// Stands in for the station around a run: it records product selections and journal calls, and
// reports the link and settings the test sets.
class StandInStation : public RunStation {
  public:
    bool selectProduct(const QString& productName, bool force) override {
        // A forced selection is recorded with a trailing "!", so "ENGINE-A!" in the tests means
        // forced.
        selections << QStringLiteral("%1%2").arg(productName, force ? "!" : "");
        // A forced or changed product puts the run back to ready and, if the link is down, takes
        // the link state from cameraAnswers.
        if (force || productName != selected) {
            run->inspectionState.store(kInspectionReady);
            if (!linkUp) {
                linkUp = cameraAnswers.load();
            }
        }
        // The name is stored even when productFound is false.
        selected = productName;
        return productFound;
    }
    int inspectionTimeLimit() const override { return timeLimit; }
    bool cameraLinkUp() const override { return linkUp.load(); }
    bool cameraConnected() const override { return linkUp.load(); }
    CSensorSettingsStore::Snapshot sensorSettings() const override { return settings.snapshot(); }
    void clearHistoryQueues() override { ++queueClears; }
    // Entries are numbered from 1 in start order; the journal test matches each end to its start
    // by this number.
    qint64 journalStart(bool remote, const QString& missionId, int inspectionId) override {
        // Only the journal calls lock the mutex; the selection and counters are not guarded by it.
        std::lock_guard lock(mutex);
        starts.push_back({remote, missionId, inspectionId});
        return static_cast<qint64>(starts.size());
    }
    void journalFinishedRun(qint64 entry, const RunOutcome& outcome) override {
        std::lock_guard lock(mutex);
        recorded.push_back(outcome);
        // A run with a verdict ends its entry as "finished", with the report due.
        ends.push_back({entry, QStringLiteral("finished"), true});
    }
    void journalRunWithoutVerdict(qint64 entry, const QString& reason, bool reportDue) override {
        std::lock_guard lock(mutex);
        ends.push_back({entry, reason, reportDue});
    }

    // Must be set before selectProduct runs, since that writes through it; SetUp does so.
    RunContext* run = nullptr;
    QStringList selections;
    QString selected;
    bool productFound = true;
    // linkUp is what the station reports now; cameraAnswers decides whether a later product
    // selection brings it back up.
    std::atomic<bool> linkUp{true};
    std::atomic<bool> cameraAnswers{true};
    int timeLimit = 10;
    CSensorSettingsStore settings;
    int queueClears = 0;
    std::vector<RunOutcome> recorded;
    struct Start {
        bool remote;
        QString missionId;
        int inspectionId;
    };
    struct End {
        qint64 entry;
        QString reason;  // "finished" for a run with a verdict
        bool reportDue;
    };
    std::mutex mutex;
    std::vector<Start> starts;
    std::vector<End> ends;
};

class RunControllerTest : public ::testing::Test {
  protected:
    // Loads the tower simulator library through environment variables; the simulator writes its
    // log into the temporary folder, which towerPatterns reads.
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        qputenv("STATION_TOWER_LIB", QByteArray(STATION_TOWER_SIM_PATH));
        qputenv("STATION_TOWER_SIM_LOG", folder.filePath("tower.log").toLocal8Bit());
        ASSERT_TRUE(towerLibrary.Load());
        config.FolderName_Result = folder.filePath("result");
        config.FolderName_Network = folder.filePath("network");
        config.Product_Name = QStringLiteral("ENGINE-A");
        config.Buzzer_Enable = 0;
        station.run = &run;
        // The configured product counts as selected, so an unforced selection of it is no change.
        station.selected = config.Product_Name;
        controller.SetProductName(config.Product_Name);
        // Inspection mode 1 and save time 0: by default a run saves no PASS pictures on the way.
        station.settings.update([](SensorSettings& s) {
            s.inspection_mode = 1;
            s.picture_save_time = 0;
        });
        run.inspectionState = kInspectionReady;
    }
    // The controller is shut down before the environment is reset; members are destroyed
    // afterwards in reverse declaration order.
    void TearDown() override {
        controller.Shutdown();
        qunsetenv("STATION_TOWER_LIB");
        qunsetenv("STATION_TOWER_SIM_LOG");
    }

    // Ticks the inspection clock every 10 ms of the set clock while it runs, at most `ms`.
    void runFor(uint32_t ms) {
        // Stops early once the inspection clock timer is off, so runFor(20000) ends on the tick
        // that reaches the time limit.
        for (uint32_t t = 0; t < ms && timers.isActive(CRunController::kTimerInspectionClock);
             t += 10) {
            clock.advance(10);
            controller.OnInspectionClock();
        }
    }
    // StartByKey hands the request to a worker; waiting for it lets the assertions see the result.
    void startByKey() {
        controller.StartByKey();
        controller.WaitForStartRequests();
    }
    // Latches an NG at the run's current elapsed seconds.
    void latchNg() { ASSERT_TRUE(LatchNg(evaluation, run.elapsed_s.load())); }
    QStringList towerPatterns() const {
        QFile file(folder.filePath("tower.log"));
        QStringList patterns;
        if (!file.open(QIODevice::ReadOnly)) {
            return patterns;
        }
        for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
            const int at = line.indexOf(QStringLiteral("pattern="));
            // Each tower write line yields the 11 characters after "pattern=" (8 characters): six
            // digits with spaces, such as "1 0 0 0 0 0".
            if (line.contains(QStringLiteral("Usb_Qu_write")) && at >= 0) {
                patterns << line.mid(at + 8, 11);
            }
        }
        return patterns;
    }

    QTemporaryDir folder;
    RecordingDialogs dialogs;
    StationConfig config;
    RunContext run;
    TimerTable timers;
    SetClock clock;
    CTowerLibrary towerLibrary;
    CSignalTower tower{towerLibrary, timers, config};
    QColor paneColour{200, 30, 30};
    // The store's day comes from the set clock, so dated folders follow the test's time.
    CResultPictures pictures{config, [this] { return clock.localNow().date(); },
                             [this](int) {
                                 QImage pane(640, 480, QImage::Format_RGB32);
                                 pane.fill(paneColour);
                                 return pane;
                             },
                             folder.filePath("Temp")};
    CSensorEvaluation evaluation;
    RecordingDisplay display;
    StandInStation station;
    // Declared last, so every part in Parts is built before it and it is destroyed first.
    CRunController controller{CRunController::Parts{run, timers, tower, pictures, evaluation,
                                                    display, station, config, clock}};
};

TEST_F(RunControllerTest, RunEndsOnTheTickThatReachesItsTimeLimitAndIsReadyTwoSecondsLater) {
    // A key start selects the product, starts the run and shows its barcode; the progress range is
    // 100 tenths for the 10 s limit.
    startByKey();
    ASSERT_EQ(run.state(), kInspectionRunning);
    EXPECT_EQ(controller.RunSensorName(), QStringLiteral("Top"));
    EXPECT_TRUE(run.positionMatch.load());
    EXPECT_EQ(display.results.back().text, QStringLiteral("검사진행 중"));
    EXPECT_EQ(display.results.back().height, 42);
    EXPECT_EQ(display.progressRange, 100);
    EXPECT_EQ(display.inspectionIds, QStringList{"[Vorn]2026-12-10 09-15-00"});
    EXPECT_EQ(controller.RunStamp(), QStringLiteral("2026-12-10 09-15-00"));
    EXPECT_EQ(timers.interval(CRunController::kTimerInspectionClock), 10);

    // After 9990 ms the run is at 99 tenths and still running; this also crosses the tick wrap of
    // SetClock.
    runFor(9990);
    EXPECT_EQ(run.state(), kInspectionRunning) << "9.99 s is 99 tenths";
    EXPECT_EQ(display.progressPosition, 99);
    EXPECT_EQ(display.progressText, QStringLiteral("10.0 Sec")) << "printed to one decimal";
    EXPECT_TRUE(station.recorded.empty());
    // The tick at 10000 ms reaches 100 tenths, the 10 s limit: the run finishes, the clock timer
    // stops and the outcome is recorded on that same tick.
    clock.advance(10);
    controller.OnInspectionClock();
    EXPECT_EQ(run.state(), kInspectionFinishing);
    EXPECT_FALSE(timers.isActive(CRunController::kTimerInspectionClock));
    ASSERT_EQ(station.recorded.size(), 1u);
    const RunOutcome& outcome = station.recorded[0];
    EXPECT_EQ(outcome.sensor_name, QStringLiteral("Top"));
    EXPECT_EQ(outcome.barcode, QStringLiteral("[Vorn]2026-12-10 09-15-00"));
    EXPECT_EQ(outcome.top_ng_latch, 0);
    EXPECT_EQ(display.results.back().text, QStringLiteral("OK"));
    EXPECT_EQ(display.results.back().colour, QColor(75, 225, 75));
    EXPECT_EQ(display.progressPosition, 0);
    EXPECT_EQ(display.progressText, QString());
    EXPECT_EQ(display.graphResets, 1);
    // Nothing was saved on the way: the blob's file is this run's picture, taken at the end.
    EXPECT_TRUE(
        outcome.top_picture_path.endsWith("2026-12-10 09-15-00_[Vorn]2026-12-10 09-15-00_TOP.jpg"));
    // The recorded picture is a real file.
    EXPECT_TRUE(QFile::exists(outcome.top_picture_path));

    // The ready timer is started for 2000 ms; the test calls OnReady directly instead of waiting
    // for it.
    EXPECT_TRUE(timers.isActive(CRunController::kTimerReady));
    EXPECT_EQ(timers.interval(CRunController::kTimerReady), 2000);
    controller.OnReady();
    EXPECT_EQ(run.state(), kInspectionReady);
    EXPECT_EQ(display.results.back().text, QStringLiteral("검사대기 중"));
    EXPECT_EQ(display.results.back().height, 48);
    EXPECT_EQ(display.results.back().colour, QColor(255, 255, 0));
}

TEST_F(RunControllerTest, NgRunRecordsItsNgPictureAndVerdict) {
    startByKey();
    // The NG is latched at 3 s, then the run goes on to its time limit.
    runFor(3000);
    latchNg();
    runFor(20000);
    ASSERT_EQ(station.recorded.size(), 1u);
    const RunOutcome& outcome = station.recorded[0];
    EXPECT_EQ(outcome.top_ng_latch, 1);
    EXPECT_EQ(outcome.top_inspection_mode, 1);
    // The NG copy lies under the set clock's day folder with the _TOP_NG suffix.
    EXPECT_TRUE(
        outcome.top_image_path.startsWith(config.FolderName_Result + "/NG/Image/2026/12/10/"))
        << outcome.top_image_path.toStdString();
    EXPECT_TRUE(outcome.top_image_path.endsWith("_TOP_NG.jpg"));
    EXPECT_TRUE(QFile::exists(outcome.top_image_path));
    EXPECT_TRUE(QFile::exists(outcome.top_picture_path));
    EXPECT_EQ(display.results.back().text, QStringLiteral("NG"));
    EXPECT_EQ(display.results.back().height, 90);
    EXPECT_EQ(display.graphResets, 0) << "the NG curve stays until the next run";
    // The tower's last write lights only the first lamp, and the lamp-off timer is running.
    EXPECT_EQ(towerPatterns().back(), QStringLiteral("1 0 0 0 0 0"));
    EXPECT_TRUE(timers.isActive(CSignalTower::kLampOffTimerId));
    // The latch is cleared when the page is ready again.
    controller.OnReady();
    EXPECT_FALSE(evaluation.NgLatched());
}

TEST_F(RunControllerTest, StartRequestsWithinThreeSecondsAreIgnoredLaterOnesFinishTheRun) {
    startByKey();
    // The first run's barcode, to tell it apart from a restarted run.
    const QString first = controller.Barcode();
    runFor(2000);
    // At 2 s a new start is ignored (a run must be at least 3 s old): same barcode, nothing
    // recorded.
    startByKey();
    EXPECT_EQ(controller.Barcode(), first);
    EXPECT_TRUE(station.recorded.empty());
    EXPECT_EQ(run.state(), kInspectionRunning);

    runFor(3000);
    // The id set now goes to the next run only.
    controller.SetInspectionId(77);
    // At 5 s a start finishes the first run, records it, and starts a new one in the same call.
    startByKey();
    ASSERT_EQ(station.recorded.size(), 1u);
    EXPECT_EQ(station.recorded[0].barcode, first);
    EXPECT_EQ(station.recorded[0].sensor_name, QStringLiteral("Top"));
    EXPECT_EQ(station.recorded[0].inspection_id, 0) << "the finished run keeps its own id";
    EXPECT_EQ(run.state(), kInspectionRunning);
    // The new barcode is stamped from the set clock, five seconds after the first.
    EXPECT_EQ(controller.Barcode(), QStringLiteral("[Vorn]2026-12-10 09-15-05"));
    EXPECT_EQ(display.inspectionIds.size(), 2);
    EXPECT_EQ(controller.ElapsedTenths(), 0);
    runFor(20000);
    ASSERT_EQ(station.recorded.size(), 2u);
    EXPECT_EQ(station.recorded[1].inspection_id, 77);
}

// Whatever happens to a start request, its journal entry ends exactly once, and the control
// server is told (reportDue) exactly when it asked for the start and no other reply told it.
TEST_F(RunControllerTest, EveryStartRequestEndsOnceInTheJournal) {
    // Each remote start opens one journal entry; the numbers in the comments below are entry
    // numbers 1 to 10.
    const auto remoteStart = [&](const char* mission) {
        controller.RequestRemoteStart(QString::fromLatin1(mission));
        controller.WaitForStartRequests();
    };
    remoteStart("M-FINISHED");
    runFor(4000);
    remoteStart("M-FINISHES-IT");  // finishes the first run and starts its own
    runFor(1000);
    // Entry 3 ends at once, since the run from entry 2 is 1 s old.
    remoteStart("M-TOO-EARLY");   // ignored: the run began 1 s ago
    // The operator's stop ends entry 2's run.
    controller.StopInspection();  // F4
    remoteStart("M-SERVER-STOP");
    runFor(4000);
    // Entry 4 is stopped by its own mission's stop, which itself answers the server, so no report
    // is due.
    controller.StopInspection(QStringLiteral("M-SERVER-STOP"));  // its own stop answers it
    remoteStart("M-OTHER-STOP");
    runFor(4000);
    // A stop naming another mission still leaves entry 5's report due.
    controller.StopInspection(QStringLiteral("M-SOMETHING-ELSE"));
    controller.OnReady();
    remoteStart("M-LINK-LOST");
    runFor(4000);
    // Entry 6 ends with the lost link; the link and the ready state are restored for the next
    // entry.
    controller.OnCameraLinkLost();
    station.linkUp = true;
    controller.OnReady();
    run.inspectionState = kInspectionReady;
    // Entry 7 cannot load its product.
    station.productFound = false;
    remoteStart("M-NO-PRODUCT");
    station.productFound = true;
    // Entry 8 is refused while starts are refused.
    controller.RefuseStarts(true);
    remoteStart("M-SETTINGS-OPEN");
    controller.RefuseStarts(false);
    // Entry 9 is a key start: no mission, not remote, and no report due when it is stopped.
    startByKey();  // the operator's: nobody waits for a report
    controller.StopInspection();
    // Entry 10 is still running when the controller shuts down.
    remoteStart("M-AT-SHUTDOWN");
    controller.Shutdown();

    ASSERT_EQ(station.starts.size(), 10u);
    // Groups the ends by entry, so an entry that ended twice shows as two items.
    std::map<qint64, std::vector<StandInStation::End>> ends;
    for (const auto& end : station.ends) {
        ends[end.entry].push_back(end);
    }
    struct Expected {
        const char* mission;
        const char* reason;
        bool reportDue;
    } expected[] = {
        {"M-FINISHED", "finished", true},
        {"M-FINISHES-IT", "stopped on the station", true},
        {"M-TOO-EARLY", "a run began less than 3 s before", true},
        {"M-SERVER-STOP", "stopped by the control server", false},
        {"M-OTHER-STOP", "stopped by the control server", true},
        {"M-LINK-LOST", "camera link lost", true},
        {"M-NO-PRODUCT", "the product could not be loaded", true},
        {"M-SETTINGS-OPEN", "the settings dialog is open", true},
        {"", "stopped on the station", false},
        {"M-AT-SHUTDOWN", "the station stopped during the run", true},
    };
    qint64 entry = 0;
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.mission);
        ++entry;
        const StandInStation::Start& start = station.starts.at(static_cast<size_t>(entry - 1));
        EXPECT_EQ(start.missionId, QString::fromLatin1(e.mission));
        // A start is remote exactly when it carries a mission.
        EXPECT_EQ(start.remote, *e.mission != '\0');
        ASSERT_EQ(ends[entry].size(), 1u);
        EXPECT_EQ(ends[entry][0].reason, QString::fromLatin1(e.reason));
        EXPECT_EQ(ends[entry][0].reportDue, e.reportDue);
    }
}

TEST_F(RunControllerTest, OnlyItsOwnRulesEndARun) {
    startByKey();
    runFor(2000);
    // A tab shown (or any other writer of the state but the runs) leaves a running run alone.
    run.storeUnlessRunning(kInspectionReady);
    EXPECT_EQ(run.state(), kInspectionRunning);
    // Even a plain write of the value is no end of the run.
    run.inspectionState = kInspectionSetupShown;
    // Even after a plain write of another state, the clock timer keeps ticking.
    runFor(1000);
    EXPECT_TRUE(timers.isActive(CRunController::kTimerInspectionClock));
    // A selection asked for meanwhile waits for the run's end, then goes through the worker.
    EXPECT_FALSE(controller.SelectProductOutsideRun(QStringLiteral("ENGINE-B"), true));
    EXPECT_EQ(station.selections, QStringList{"ENGINE-A"});
    runFor(20000);
    ASSERT_EQ(station.recorded.size(), 1u);
    // After the run ends the deferred selection goes through the worker, forced.
    controller.WaitForStartRequests();
    EXPECT_EQ(station.selections.back(), QStringLiteral("ENGINE-B!"));
    // Outside a run it is carried out at once.
    EXPECT_TRUE(controller.SelectProductOutsideRun(QStringLiteral("ENGINE-C"), false));
    EXPECT_EQ(station.selections.back(), QStringLiteral("ENGINE-C"));
}

TEST_F(RunControllerTest, StopEndsARunWithoutRecordingAndDoesNothingOutsideOne) {
    // A stop outside a run changes nothing and shows nothing.
    controller.StopInspection();
    EXPECT_EQ(run.state(), kInspectionReady);
    EXPECT_TRUE(display.results.empty());

    startByKey();
    runFor(4000);
    // A stop during a run leaves it finishing, with the clock timer off and the ready timer on.
    controller.StopInspection();
    EXPECT_EQ(run.state(), kInspectionFinishing);
    EXPECT_EQ(display.results.back().text, QStringLiteral("검사중지"));
    EXPECT_EQ(display.results.back().height, 42);
    EXPECT_FALSE(timers.isActive(CRunController::kTimerInspectionClock));
    EXPECT_TRUE(timers.isActive(CRunController::kTimerReady));
    // Nothing is recorded and no network picture is written.
    EXPECT_TRUE(station.recorded.empty());
    EXPECT_TRUE(QDir(config.FolderName_Network).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(towerPatterns().back(), QStringLiteral("0 0 0 0 0 0")) << "the running lamp is off";
}

TEST_F(RunControllerTest, PassPicturesAreSavedOnceOnTheFirstTickAfterTheSaveTime) {
    struct Case {
        int saveTime;
        int expectedAtTenths;  // -1: never
    } cases[] = {{25, 20}, {0, -1}, {10, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saveTime);
        station.settings.update([&](SensorSettings& s) { s.picture_save_time = c.saveTime; });
        // The network folder is removed first, so the two files counted below are this case's Top
        // and Bottom pictures.
        QDir(config.FolderName_Network).removeRecursively();
        run.inspectionState = kInspectionReady;
        controller.StartRun();
        int savedAt = -1;
        for (int tick = 0; tick < 400 && savedAt < 0; ++tick) {
            clock.advance(10);
            controller.OnInspectionClock();
            // Two files means both panes were saved; savedAt keeps the first tick this is true.
            if (QDir(config.FolderName_Network).entryList(QDir::Files).size() == 2) {
                savedAt = controller.ElapsedTenths();
            }
        }
        EXPECT_EQ(savedAt, c.expectedAtTenths);
        // Each case stops its run before the next starts from ready.
        controller.StopInspection();
    }
}

TEST_F(RunControllerTest, RunningLampIsOnForTheFirstFifthOfEverySecond) {
    startByKey();
    // Lamp writes from before the run are skipped.
    const int before = towerPatterns().size();
    runFor(2500);
    const QStringList patterns = towerPatterns().mid(before);
    // One tower write per 10 ms tick: 250 ticks in 2500 ms.
    ASSERT_EQ(patterns.size(), 250);
    for (int i = 0; i < patterns.size(); ++i) {
        // Pattern i is tick i + 1 at (i + 1) × 10 ms; the lamp is on while the tenths modulo 10
        // are 0 or 1: index 18 (190 ms, 1 tenth) is on, index 19 (200 ms, 2 tenths) is off.
        const int tenths = (i + 1) / 10;
        const bool on = tenths % 10 == 0 || tenths % 10 == 1;
        EXPECT_EQ(patterns[i], on ? QStringLiteral("0 0 1 0 0 0") : QStringLiteral("0 0 0 0 0 0"))
            << "tick " << i + 1;
    }
}

TEST_F(RunControllerTest, LostCameraLinkEndsTheRunAsStoppedWithNothingRecorded) {
    LogCapture log;
    startByKey();
    runFor(4000);
    // The device reports the lost link; its stop has put the state to idle before.
    station.linkUp = false;
    run.inspectionState = kInspectionIdle;
    // The lost link stops the clock, turns the running lamp off, records nothing, and logs the
    // barcode and elapsed time.
    controller.OnCameraLinkLost();
    EXPECT_FALSE(timers.isActive(CRunController::kTimerInspectionClock));
    EXPECT_EQ(towerPatterns().back(), QStringLiteral("0 0 0 0 0 0")) << "the running lamp is off";
    EXPECT_TRUE(station.recorded.empty());
    EXPECT_EQ(display.results.back().text, QStringLiteral("검사중지"));
    EXPECT_TRUE(
        log.contains(QStringLiteral("[Run] Camera link lost during the run [Vorn]2026-12-10 "
                                    "09-15-00 at 4.0 s: stopped, nothing recorded")))
        << log.lines().join('\n').toStdString();
    // With no camera the run stays idle instead of becoming ready.
    controller.OnReady();
    EXPECT_EQ(run.state(), kInspectionIdle) << "no camera: not ready";

    // The next start loads the product again as a forced selection; no camera, no run.
    station.cameraAnswers = false;
    // A start with the link down forces a reload of the product; the camera does not answer, so no
    // run starts, but the barcode is still shown.
    startByKey();
    EXPECT_EQ(station.selections.back(), QStringLiteral("ENGINE-A!"));
    EXPECT_EQ(run.state(), kInspectionIdle);
    EXPECT_EQ(display.inspectionIds.size(), 2) << "the barcode is still shown";
    EXPECT_FALSE(timers.isActive(CRunController::kTimerInspectionClock));

    // Once the camera answers again, a start brings the link back and runs.
    station.cameraAnswers = true;
    // The camera answers now, so the forced selection brings the link back up and the run starts.
    startByKey();
    EXPECT_TRUE(station.linkUp.load());
    EXPECT_EQ(run.state(), kInspectionRunning);
}

TEST_F(RunControllerTest, ShutdownAnswersAStartRequestWaitingForTheUiThread) {
    // The request's worker waits for this (UI) thread, which does not serve it before the
    // shutdown: the shutdown answers it, and nothing starts afterwards.
    controller.StartByKey();
    // Gives the request's worker time to reach its wait for the UI thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    QElapsedTimer took;
    took.start();
    controller.Shutdown();
    // The shutdown must answer the waiting request rather than block on it.
    EXPECT_LT(took.elapsed(), 2000);
    // Delivers any queued events, to show that nothing starts after the shutdown.
    QCoreApplication::processEvents();
    EXPECT_EQ(run.state(), kInspectionReady);
    EXPECT_TRUE(station.selections.isEmpty());
    controller.StartByKey();
    EXPECT_TRUE(station.selections.isEmpty()) << "no request is taken after the shutdown";
}

TEST_F(RunControllerTest, RunTextsKeepThePointUnderACommaLocale) {
    // A German locale writes decimals with a comma.
    ScopedLocale german("de_DE.UTF-8");
    ASSERT_TRUE(german.ok()) << "de_DE.UTF-8 is missing: the test set-up generates it";
    LogCapture log;
    startByKey();
    runFor(1250);
    // 1250 ms is 12 tenths, printed as "1.2" with a point despite the locale.
    EXPECT_EQ(display.progressText, QStringLiteral("1.2 Sec"));
    station.linkUp = false;
    run.inspectionState = kInspectionIdle;
    controller.OnCameraLinkLost();
    EXPECT_TRUE(
        log.contains(QStringLiteral("[Run] Camera link lost during the run [Vorn]2026-12-10 "
                                    "09-15-00 at 1.2 s: stopped, nothing recorded")))
        << log.lines().join('\n').toStdString();
}

TEST_F(RunControllerTest, ProductNotFoundStartsNothing) {
    station.productFound = false;
    startByKey();
    // A product that cannot be found shows no barcode and leaves the state at ready.
    EXPECT_TRUE(display.inspectionIds.isEmpty());
    EXPECT_EQ(run.state(), kInspectionReady);
}

TEST_F(RunControllerTest, EquipmentStatusReportsCpuZeroFirstAndTheHead) {
    int polls = 0;
    // The head link's functions: a poll counted here, two readings, and no move function.
    controller.SetHeadLink({[&] {
                                ++polls;
                                return true;
                            },
                            [] { return 90.25; },
                            [] { return 45.0; },
                            {}});
    std::vector<EquipmentStatus> sent;
    QObject::connect(&controller, &CRunController::equipmentStatusReady,
                     [&](const EquipmentStatus& s) { sent.push_back(s); });
    // The first status reports CPU 0 and temperature 0; the second has a CPU reading between 0 and
    // 100. Each status polls the head once.
    controller.OnEquipmentStatus();
    controller.OnEquipmentStatus();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].cpu, 0.0f);
    EXPECT_EQ(sent[0].temperature, 0.0f);
    EXPECT_EQ(sent[0].camera, 1);
    EXPECT_EQ(sent[0].panTilt, 1);
    EXPECT_EQ(sent[0].beacon, 1) << "the simulator tower reports a state";
    EXPECT_DOUBLE_EQ(sent[0].pan_deg, 90.25);
    EXPECT_GE(sent[1].cpu, 0.0f);
    EXPECT_LE(sent[1].cpu, 100.0f);
    EXPECT_EQ(polls, 2);
}

TEST_F(RunControllerTest, HeadInitialisationMovesOnTick45AndCompletesOnTick51) {
    LogCapture log;
    std::vector<int> movedAt;
    int completedAt = -1;
    // Only the move function is given; each call must be kind 'N', pan 0, tilt 45.
    controller.SetHeadLink({{}, {}, {}, [&](char kind, uint16_t pan, uint16_t tilt) {
                                EXPECT_EQ(kind, 'N');
                                EXPECT_EQ(pan, 0);
                                EXPECT_EQ(tilt, 45);
                                movedAt.push_back(controller.PanTiltInitCount());
                            }});
    QObject::connect(&controller, &CRunController::panTiltInitComplete,
                     [&] { completedAt = controller.PanTiltInitCount(); });
    controller.StartPanTiltInit();
    EXPECT_EQ(timers.interval(CRunController::kTimerPanTiltInit), 1000);
    // At most 60 ticks, or until the init timer stops; the move comes on count 45 only and the
    // completion on 51.
    for (int tick = 0; tick < 60 && timers.isActive(CRunController::kTimerPanTiltInit); ++tick) {
        controller.OnPanTiltInit();
    }
    EXPECT_EQ(movedAt, std::vector<int>{45});
    EXPECT_EQ(completedAt, 51);
    EXPECT_TRUE(log.contains(QStringLiteral("[ING] TIMER_MAIN_INIT_PAN_TILT : 44")));
    EXPECT_TRUE(log.contains(
        QStringLiteral("[ING] TIMER_MAIN_INIT_PAN_TILT : 45, Set PAN = 0, Tilt = 45")));
    EXPECT_TRUE(log.contains(QStringLiteral("[End] TIMER_MAIN_INIT_PAN_TILT : 51")));
}

TEST_F(RunControllerTest, StartUpKeepsItsOrderAndSelectsTheConfiguredProductAfter50Ms) {
    LogCapture log;
    QStringList order;
    // The ping, set-up and control-link steps record their order here.
    controller.Initialize({[&](const QString& host) {
                               order << "ping:" + host;
                               return host == config.Vorn_db_server;
                           },
                           [&] { order << "set-up"; }, [&] { order << "control-link"; }});
    // Set-up comes third, after two pings, and the control link comes last.
    EXPECT_EQ(order.last(), QStringLiteral("control-link"));
    EXPECT_EQ(order.indexOf("set-up"), 2);
    EXPECT_TRUE(log.contains(QStringLiteral("Vorn DB Server Ping : OK")));
    // Start-up also builds the result trees for the set clock's day and the temp folder, flashes
    // the tower and turns it off.
    EXPECT_TRUE(QDir(config.FolderName_Result + "/PASS/Wave/2026/12/10").exists());
    EXPECT_TRUE(QDir(folder.filePath("Temp")).exists());
    EXPECT_EQ(towerPatterns().mid(0, 2),
              (QStringList{QStringLiteral("1 0 1 0 0 0"), QStringLiteral("0 0 0 0 0 0")}));
    // The product selection is delayed 50 ms, and the equipment status runs every 1000 ms.
    EXPECT_EQ(timers.interval(CRunController::kTimerSelectProduct), 50);
    EXPECT_EQ(timers.interval(CRunController::kTimerEquipmentStatus), 1000);
    station.selected.clear();
    emit timers.fired(CRunController::kTimerSelectProduct);
    EXPECT_EQ(station.selections, QStringList{"ENGINE-A"});
    // The selection timer fires once and then stops.
    EXPECT_FALSE(timers.isActive(CRunController::kTimerSelectProduct));
}

}  // namespace

TEST(RunPlanTest, StateTable) {
    // Short names for the five states keep the table readable.
    const int I = kInspectionIdle, R = kInspectionReady, G = kInspectionRunning,
              F = kInspectionFinishing, S = kInspectionSetupShown;
    struct Case {
        int from;
        RunEvent event;
        int to;
    } cases[] = {
        {G, RunEvent::LinkStopped, I},
        {S, RunEvent::LinkStopped, I},
        {I, RunEvent::ProductLoaded, R},
        {G, RunEvent::ProductLoaded, R},
        {R, RunEvent::StartRun, G},
        {F, RunEvent::StartRun, G},
        {S, RunEvent::StartRun, G},
        {I, RunEvent::StartRun, I},
        {G, RunEvent::StartRun, G},
        {G, RunEvent::TimeLimit, F},
        {G, RunEvent::Stop, F},
        {R, RunEvent::Stop, R},
        {F, RunEvent::Stop, F},
        {G, RunEvent::RestartRequest, F},
        {F, RunEvent::ReadyTimer, R},
        {I, RunEvent::ReadyTimer, I},
        {S, RunEvent::ReadyTimer, S},
        {R, RunEvent::SetupShown, S},
        {I, RunEvent::SetupShown, S},
        {G, RunEvent::SetupShown, G},
        {S, RunEvent::InspectionShown, R},
        {F, RunEvent::InspectionShown, F},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NextInspectionState(c.from, c.event), c.to)
            << c.from << " event " << static_cast<int>(c.event);
    }
}

TEST(RunPlanTest, StartRequests) {
    struct Case {
        int state;
        int elapsed;
        bool linkUp;
        bool ignore, finish, reload;
    } cases[] = {
        {kInspectionRunning, 2, true, true, false, false},
        {kInspectionRunning, 3, true, false, true, false},
        {kInspectionRunning, 5, false, false, true, true},
        {kInspectionReady, 0, true, false, false, false},
        {kInspectionIdle, 0, false, false, false, true},
        {kInspectionFinishing, 0, true, false, false, false},
    };
    for (const Case& c : cases) {
        const StartRequestPlan plan = PlanStartRequest(c.state, c.elapsed, c.linkUp);
        EXPECT_EQ(plan.ignore, c.ignore) << c.state << "/" << c.elapsed;
        EXPECT_EQ(plan.finishRunning, c.finish) << c.state << "/" << c.elapsed;
        EXPECT_EQ(plan.forceReload, c.reload) << c.state << "/" << c.elapsed;
    }
}

TEST(RunPlanTest, ClockTicks) {
    const bool none[2] = {false, false};
    // Top already saved: only the Bottom save may still be due.
    const bool topSaved[2] = {true, false};
    struct Case {
        uint32_t ms;
        int saveTime;
        const bool* saved;
        int tenths;
        bool lamp, save0, save1, finish;
    } cases[] = {
        {0, 25, none, 0, true, false, false, false},
        {199, 25, none, 1, true, false, false, false},
        {200, 25, none, 2, false, false, false, false},
        {2000, 25, none, 20, true, false, false, false},  // 2.0 s is not more than 2
        {2010, 25, none, 20, true, true, true, false},
        {2010, 25, topSaved, 20, true, false, true, false},
        {2010, 0, none, 20, true, false, false, false},
        {9990, 0, none, 99, false, false, false, false},
        {10000, 0, none, 100, true, false, false, true},
    };
    for (const Case& c : cases) {
        // As the cases bear out, the last argument is the limit in seconds: 10000 ms reaches 100
        // tenths and finishes.
        const ClockTickPlan plan = PlanClockTick(c.ms, c.saveTime, c.saved, 10);
        EXPECT_EQ(plan.elapsedTenths, c.tenths) << c.ms;
        EXPECT_EQ(plan.runningLampOn, c.lamp) << c.ms;
        EXPECT_EQ(plan.savePassPicture[0], c.save0) << c.ms;
        EXPECT_EQ(plan.savePassPicture[1], c.save1) << c.ms;
        EXPECT_EQ(plan.finish, c.finish) << c.ms;
    }
}

TEST(RunPlanTest, RunKeys) {
    // F2 starts only when its flag is true; F4 stops even with a false flag; other keys pass.
    EXPECT_EQ(ClassifyRunKey(Qt::Key_F2, true), RunKeyAction::StartInspection);
    EXPECT_EQ(ClassifyRunKey(Qt::Key_F2, false), RunKeyAction::Pass);
    EXPECT_EQ(ClassifyRunKey(Qt::Key_F4, false), RunKeyAction::StopInspection);
    EXPECT_EQ(ClassifyRunKey(Qt::Key_F3, true), RunKeyAction::Pass);
}

TEST(CpuLoadTest, ProcStatLineAndLoadFormula) {
    // Only the aggregate line counts. From user, nice, system, idle, iowait, irq and softirq: idle
    // 800 + 40 = 840, kernel 50 + 800 + 40 + 5 + 5 = 900, user 100 + 10 = 110.
    const auto first = ParseCpuTimes("cpu  100 10 50 800 40 5 5 0 0 0\ncpu0 1 2 3 4 5 6 7\n");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->idle, 840u);
    EXPECT_EQ(first->kernel, 900u);
    EXPECT_EQ(first->user, 110u);
    // A line that is not the cpu line, or a field that is not a number, gives no value.
    EXPECT_FALSE(ParseCpuTimes("intr 1 2 3\n"));
    EXPECT_FALSE(ParseCpuTimes("cpu 1 2 x 4 5 6 7\n"));

    CCpuLoadMeter meter;
    // The first sample has nothing to compare with and gives 0.
    EXPECT_EQ(meter.Sample(first), 0.0f);
    // 100 more ticks of which 25 idle: 75 % busy.
    EXPECT_FLOAT_EQ(meter.Sample(ParseCpuTimes("cpu 150 10 75 825 40 5 5\n")), 75.0f);
    // A repeated sample has no elapsed ticks and gives 0, not a division by zero.
    EXPECT_EQ(meter.Sample(ParseCpuTimes("cpu 150 10 75 825 40 5 5\n")), 0.0f) << "no time passed";
    // A missing sample, and a stat file that does not exist, give −1.
    EXPECT_EQ(meter.Sample(std::nullopt), -1.0f);
    CCpuLoadMeter missing(QStringLiteral("/nonexistent/stat"));
    EXPECT_EQ(missing.Sample(), -1.0f);
}
