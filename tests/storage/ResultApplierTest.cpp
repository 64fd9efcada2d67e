// The journal's writer against the real server: results applied in order off the UI thread,
// held while a database is away and recorded once it is back, resumed after a restart without
// a second row, reports handed out once, and a bounded stop while a server hangs.
#include "storage/StationStorage.h"
#include "tests/storage/DbTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RecordingDialogs.h"
#include "tests/support/SilentListener.h"
#include "tests/support/WaitUntil.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

class ResultApplierTest : public ::testing::Test {
  protected:
    // A unique product prefix and day keep this test's rows and summary apart from other tests and
    // runs sharing the server.
    void SetUp() override {
        ASSERT_TRUE(db.ok());
        prefix = UniqueName(QStringLiteral("journal"));
        day = UniqueDay();
        makeStorage();
    }
    void TearDown() override {
        // The storage goes first, so the cleanup below runs with no writer of this test still
        // holding the journal.
        storage.reset();
        DeleteTestRows(db, prefix);
        db.query(QStringLiteral("DELETE FROM vorn_alpha_v1_ch2.t_summary WHERE date = %1")
                     .arg(Quoted(day)));
        // The range matches run(): each inspection_id is baseId plus a counter that stays below
        // 100.
        db.query(QStringLiteral("DELETE FROM vorn_local_db.t_inspection_result WHERE "
                                "inspection_id BETWEEN %1 AND %2")
                     .arg(baseId)
                     .arg(baseId + 99));
    }
    // A station's storage with its journal in the test's folder (a restart makes a new one).
    void makeStorage() {
        // The old storage is destroyed before the new one opens the same journal file in the
        // test's folder. The journal outlives the storage, just as it outlives a station restart.
        storage.reset();
        storage = std::make_unique<CStationStorage>(
            config, results, display, CStationStorage::Clocks{[this] { return day; }});
        ASSERT_TRUE(storage->OpenJournal(folder.filePath("journal.sqlite")));
        QObject::connect(&storage->applier(), &CResultApplier::reportDue,
                         [this](const JournalEntry& entry) { reports.push_back(entry); });
        QObject::connect(&storage->applier(), &CResultApplier::heldRowsChanged,
                         [this](int held) { heldShown.push_back(held); });
    }
    // Each call advances the counter. Counter 3 gives barcode "[Vorn]<prefix>-3", run_stamp "<day>
    // 10-11-03" and inspection_id baseId+3.
    RunOutcome run(bool ng) {
        RunOutcome r;
        r.sensor_name = QStringLiteral("Top");
        r.barcode = QStringLiteral("[Vorn]%1-%2").arg(prefix).arg(++counter);
        r.run_stamp = QStringLiteral("%1 10-11-%2").arg(day).arg(counter, 2, 10, QChar('0'));
        r.inspection_id = baseId + counter;
        r.top_inspection_mode = 1;
        r.top_ng_latch = ng ? 1 : 0;
        r.product_name = prefix + QStringLiteral("-엔진");
        r.day = day;
        r.mission_id = QStringLiteral("M-%1").arg(counter);
        // A picture in the temp folder: only the recording reads it.
        r.top_picture_path = folder.filePath(QStringLiteral("Temp-%1_TOP.jpg").arg(counter));
        QFile picture(r.top_picture_path);
        EXPECT_TRUE(picture.open(QIODevice::WriteOnly));
        picture.write("\xFF\xD8 picture");
        // Listing the picture as a temp file lets the test check that recording deletes it, and
        // that holding a run keeps it.
        r.temp_files = QStringList{r.top_picture_path};
        return r;
    }
    // A remote start, journaled, then finished with its outcome and handed to the writer.
    qint64 finish(const RunOutcome& r) {
        CResultJournal& journal = storage->journal();
        // RecordFinished is given the id that RecordStart returned, so the outcome joins the
        // journaled start. Only then does Submit hand that id to the writer.
        const qint64 id =
            journal.RecordFinished(journal.RecordStart(true, r.mission_id, r.inspection_id), r);
        storage->applier().Submit(id);
        return id;
    }
    int rows() {
        return std::stoi(db.value(QStringLiteral("SELECT COUNT(*) FROM "
                                                 "vorn_alpha_v1_ch2.t_inspection WHERE "
                                                 "product_name = %1")
                                      .arg(Quoted(prefix + QStringLiteral("-엔진")))));
    }
    int blobs() {
        return std::stoi(db.value(QStringLiteral("SELECT COUNT(*) FROM "
                                                 "vorn_local_db.t_inspection_result WHERE "
                                                 "inspection_id BETWEEN %1 AND %2")
                                      .arg(baseId)
                                      .arg(baseId + 99)));
    }
    // Reads "total/pass/error" from the day's 'Today' summary row, or "" when there is none.
    std::string today() {
        return db.value(QStringLiteral("SELECT CONCAT(total_count, '/', pass_count, '/', "
                                       "error_count) FROM vorn_alpha_v1_ch2.t_summary WHERE "
                                       "product_name = 'Today' AND date = %1")
                            .arg(Quoted(day)));
    }

    AdminDb db;
    RecordingDialogs dialogs;
    QTemporaryDir folder;
    QString prefix;
    QString day;
    StationConfig config;
    FakeResultHost results;
    FakeCounterDisplay display;
    std::unique_ptr<CStationStorage> storage;
    std::vector<JournalEntry> reports;
    std::vector<int> heldShown;
    int counter = 0;
    // A pid of 12345, for example, gives 700000 + 345*100 = 734500, so this process uses ids
    // 734500 to 734599.
    const int baseId = 700000 + (getpid() % 1000) * 100;
};

TEST_F(ResultApplierTest, RecordsARunReportsItAndForgetsIt) {
    storage->applier().Start();
    const RunOutcome ng = run(true);
    const qint64 id = finish(ng);
    ASSERT_TRUE(WaitUntil([&] { return !reports.empty() && blobs() == 1; }, 10000));
    EXPECT_EQ(rows(), 1);
    // One NG run counts as total 1, pass 0, error 1.
    EXPECT_EQ(today(), "1/0/1");
    ASSERT_EQ(results.rows.size(), 1u);
    EXPECT_EQ(results.rows[0].at(3), QStringLiteral("NG"));
    EXPECT_EQ(display.shown.back().total, QStringLiteral("  1 EA"));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].id, id);
    EXPECT_EQ(reports[0].outcome.mission_id, ng.mission_id);
    EXPECT_FALSE(QFile::exists(ng.top_picture_path)) << "the temp picture goes once recorded";

    // Only once the report is confirmed written does the journal drop the entry, leaving a count
    // of 0.
    storage->applier().ReportWritten(id);
    EXPECT_EQ(storage->journal().Count(), 0);
    EXPECT_TRUE(dialogs.recorded().empty());
}

TEST_F(ResultApplierTest, ResultsWaitWhileTheDatabaseIsAwayAndAreRecordedOnceInOrder) {
    LogCapture log;
    // The local profile points at an unreachable host while the bridge database stays reachable.
    storage->profiles().setLocal(UnreachableProfile(LocalDbProfile()));
    storage->applier().Start();
    const RunOutcome first = run(true);
    const RunOutcome second = run(false);
    finish(first);
    ASSERT_TRUE(WaitUntil([&] { return reports.size() == 1; }, 10000))
        << "the report goes out whatever the database does";
    finish(second);
    // The second run's report also goes out, and the held count shown reaches 2.
    ASSERT_TRUE(WaitUntil([&] { return reports.size() == 2 && heldShown.back() == 2; }, 10000));
    EXPECT_EQ(rows(), 0);
    // The report follows the row's try; the run's pictures go to the bridge database after it.
    EXPECT_TRUE(WaitUntil([&] { return blobs() == 2; }, 5000))
        << "the bridge database is there: the pictures are not held (" << blobs() << " of 2)";
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(QFile::exists(first.top_picture_path)) << "kept until the run is recorded";
    // Two runs fail to record, yet only one message is shown.
    ASSERT_EQ(dialogs.messages().size(), 1u) << "one message for the outage, not one per run";
    EXPECT_EQ(dialogs.messages()[0].caption, QStringLiteral("검사결과"));
    EXPECT_EQ(dialogs.messages()[0].text, QStringLiteral("데이터베이스 연결에 실패했습니다."));

    // The database comes back: both are recorded, the older first, each once.
    storage->profiles().setLocal(LocalDbProfile());
    // The writer retries on its own schedule, so the wait allows its longest retry delay plus a
    // margin.
    ASSERT_TRUE(WaitUntil([&] { return rows() == 2; }, CResultApplier::kLongestRetry_ms + 5000));
    ASSERT_TRUE(WaitUntil([&] { return heldShown.back() == 0; }, 5000));
    // The NG and the OK run are each counted once: 2 in total, 1 pass, 1 error.
    EXPECT_EQ(today(), "2/1/1");
    ASSERT_EQ(results.rows.size(), 2u);
    EXPECT_EQ(results.rows[0].at(2), first.barcode);
    EXPECT_EQ(results.rows[1].at(2), second.barcode);
    EXPECT_TRUE(
        log.containsPart(QStringLiteral("[Result Journal] Held result %1").arg(first.barcode)));
    EXPECT_FALSE(QFile::exists(first.top_picture_path));
    EXPECT_EQ(reports.size(), 2u) << "each report is handed out once";
    EXPECT_EQ(dialogs.messages().size(), 1u);
}

// The station stopped after the server had recorded a result but before the journal said so:
// after the restart the result is applied again and found there, so it stays one row.
TEST_F(ResultApplierTest, ARestartResumesWithoutASecondRow) {
    const RunOutcome ok = run(false);
    // Start() was never called, so the entry stays journaled and unapplied.
    const qint64 id = finish(ok);  // not started: the writer never ran
    const std::optional<JournalEntry> entry = storage->journal().Entry(id);
    ASSERT_TRUE(entry);
    // The row is written directly under the journal entry's key, standing for a server that
    // recorded it before the station stopped.
    ASSERT_EQ(CResultRecorder::ApplyResultRow(LocalDbProfile(), entry->key, ok).status,
              ApplyStatus::Applied);
    makeStorage();  // the restart
    storage->applier().Start();
    // This is asserted right after Start(), so the due report is handed out during Start itself.
    ASSERT_EQ(reports.size(), 1u) << "a report still due is handed out at the start";
    EXPECT_EQ(reports[0].id, id);
    ASSERT_TRUE(WaitUntil([&] { return blobs() == 1 && heldShown.back() == 0; }, 10000));
    EXPECT_EQ(rows(), 1);
    // The summary counts the run once, even though the writer applied it again after the restart.
    EXPECT_EQ(today(), "1/1/0");
    storage->applier().ReportWritten(id);
    EXPECT_EQ(storage->journal().Count(), 0);
}

TEST_F(ResultApplierTest, TheReportDoesNotWaitForAHangingDatabaseAndTheStopIsBounded) {
    LogCapture log;
    SilentListener silent;
    ASSERT_TRUE(silent.ok());
    DbProfile hanging = LocalDbProfile();
    // The local profile now points at the silent listener's port, so the writer's connect hangs.
    hanging.port = silent.port();
    storage->profiles().setLocal(hanging);
    storage->applier().Start();
    QElapsedTimer clock;
    clock.start();
    finish(run(false));
    ASSERT_TRUE(WaitUntil([&] { return reports.size() == 1; }, 10000));
    // The report must not wait on the hanging write; it is due within the applier's grace period.
    EXPECT_LT(clock.elapsed(), CResultApplier::kReportGrace_ms + 2000);
    clock.restart();
    finish(run(false));  // the writer is in its connect now or soon
    // The short wait lets the writer take up the second run before the stop is asked for.
    QTest::qWait(200);
    // Stop is given 300 ms and returns how many runs were left unrecorded. The stop as a whole
    // must end under 3 s.
    const int left = storage->applier().Stop(300);
    EXPECT_LT(clock.elapsed(), 3000);
    // The shutdown log line is checked only when a run was actually left behind.
    if (left == 1) {
        EXPECT_TRUE(log.containsPart(QStringLiteral("[Shutdown] The result journal's writer")));
    }
    // Neither run reached the server, so both stay held in the journal for a later start.
    EXPECT_EQ(storage->journal().HeldRows(), 2) << "what was not recorded stays journaled";
}

}  // namespace
