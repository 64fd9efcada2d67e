// Recording finished runs against the real server: the t_inspection row with its counters and
// summary rows in one transaction, the picture blob, each applied once whatever is retried,
// today's list and the day change.
#include <QTemporaryDir>
#include "inspection/ProductSelector.h"
#include "storage/ProductTable.h"
#include "storage/SensorTable.h"
#include "storage/StationStorage.h"
#include "tests/storage/DbTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RecordingDialogs.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/SilentListener.h"

#include <QElapsedTimer>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <future>

namespace {

// The stored date-time in the run stamp's layout, whether the column keeps the text as written
// or reads it back as a date-time ("HH:MM:SS").
QString StampOf(const std::string& stored) {
    // The first 11 characters, the date and its space, are kept as they are. Only the time part
    // has its colons turned into dashes: a stored time "10:11:05" becomes "10-11-05", while a
    // stamp already in dashes passes through unchanged.
    QString text = QString::fromStdString(stored);
    return text.left(11) + text.mid(11).replace(QLatin1Char(':'), QLatin1Char('-'));
}

// The fixture runs against the shared test server. Unique names, days and inspection ids keep
// tests apart, and TearDown deletes everything they wrote.
class ResultRecorderTest : public ::testing::Test {
  protected:
    // The storage reads "today" from the member day through the clock lambda. A test that assigns
    // day moves the station to a new day without any product selection.
    void SetUp() override {
        ASSERT_TRUE(db.ok());
        prefix = UniqueName(QStringLiteral("results"));
        day = UniqueDay();
        days << day;
        config.plant_id = QStringLiteral("공장-7");
        config.ugv_code = QStringLiteral("UGV-3");
        storage = std::make_unique<CStationStorage>(
            config, results, display, CStationStorage::Clocks{[this] { return day; }});
        CProductSelector selector(storage->profiles(), config, storage->counterStore(),
                                  storage->productRecord(), selection,
                                  [](const QString&) { return false; });
        product = prefix + QStringLiteral("-엔진");
        ASSERT_TRUE(
            AddProduct(TestWebProfile(), TestBridgeProfile(), product, "기본", 20).webApplied);
        ASSERT_TRUE(selector.SelectProduct(product, false));
        display.shown.clear();
    }
    // The storage is released before the rows are deleted. Summary rows are removed for every day
    // a test used, since a test may add days, and blobs are removed by the inspection ids handed
    // out.
    void TearDown() override {
        storage.reset();
        DeleteTestRows(db, prefix);
        for (const QString& d : days) {
            db.query(QStringLiteral("DELETE FROM vorn_alpha_v1_ch2.t_summary WHERE date = %1")
                         .arg(Quoted(d)));
        }
        for (int id : inspectionIds) {
            db.query(QStringLiteral("DELETE FROM vorn_local_db.t_inspection_result WHERE "
                                    "inspection_id = %1")
                         .arg(id));
        }
    }

    // counter is static, so it keeps counting across all tests in the process and every run gets a
    // new barcode and stamp. The seconds field is counter % 60 in two digits: counter 7 gives
    // "10-11-07".
    RunOutcome run(bool ngLatch, int mode = 1, QString sensor = QStringLiteral("Top")) {
        static int counter = 0;
        RunOutcome r;
        r.sensor_name = sensor;
        r.barcode = QStringLiteral("[Vorn]%1-%2").arg(day).arg(++counter);
        r.run_stamp = QStringLiteral("%1 10-11-%2").arg(day).arg(counter % 60, 2, 10, QChar('0'));
        // With pid 4321 and counter 7 the id is 4321007. Ids stay unique within the process while
        // counter is below 1000 and apart from other processes whose pid modulo 100000 differs.
        r.inspection_id = (getpid() % 100000) * 1000 + counter;
        inspectionIds << r.inspection_id;
        r.top_inspection_mode = mode;
        r.top_ng_latch = ngLatch ? 1 : 0;
        r.top_ng_time = 3.4f;
        r.top_peak_level = 87.6f;
        // The top image path only ends up as text in the row. Picture storing reads
        // top_picture_path instead.
        r.top_image_path = QStringLiteral("/nonexistent/top.jpg");
        r.bottom_image_path = QStringLiteral("/r/NG/bottom.jpg");
        r.product_name = product;
        r.base_tool_name = QStringLiteral("기본");
        r.plant_id = config.plant_id;
        r.ugv_id = config.ugv_code;
        r.day = day;
        return r;
    }
    static QString NewKey() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }
    // What the journal's writer does with a finished run: its row in the local database, then
    // the list and the counters on the screen.
    ApplyStatus record(const RunOutcome& r, const QString& key = NewKey()) {
        const RowApplied applied =
            CResultRecorder::ApplyResultRow(storage->profiles().local(), key, r);
        storage->recorder().ShowRecordedResult(r, applied);
        return applied.status;
    }
    int rowsWithBarcode(const QString& barcode) {
        return std::stoi(db.value(
            QStringLiteral("SELECT COUNT(*) FROM vorn_alpha_v1_ch2.t_inspection WHERE barcode = %1")
                .arg(Quoted(barcode))));
    }
    int blobsOf(int inspectionId) {
        return std::stoi(db.value(QStringLiteral("SELECT COUNT(*) FROM "
                                                 "vorn_local_db.t_inspection_result WHERE "
                                                 "inspection_id = %1")
                                      .arg(inspectionId)));
    }
    QString pictureFile(const QByteArray& bytes) {
        const QString path = files.filePath(QStringLiteral("top-%1.jpg").arg(++pictures));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // SELECT * columns are matched by position to the names information_schema gives in ordinal
    // order. When the barcode does not match exactly one row, the map comes back empty after a
    // failed expectation.
    std::map<std::string, AdminValue> inspectionRow(const QString& barcode) {
        std::map<std::string, AdminValue> named;
        const auto columns = db.query(
            "SELECT column_name FROM information_schema.columns WHERE table_schema = "
            "'vorn_alpha_v1_ch2' AND table_name = 't_inspection' ORDER BY ordinal_position");
        const auto rows = db.query(
            QStringLiteral("SELECT * FROM vorn_alpha_v1_ch2.t_inspection WHERE barcode = %1")
                .arg(Quoted(barcode)));
        EXPECT_EQ(rows.size(), 1u);
        if (rows.size() == 1) {
            for (std::size_t i = 0; i < columns.size(); ++i) {
                named[*columns[i][0]] = rows[0][i];
            }
        }
        return named;
    }
    // The empty vector for a missing or doubled row makes the comparison fail plainly instead of
    // reading a row that is not there.
    std::vector<int> summary(const QString& name, const QString& date) {
        const auto rows = db.query(QStringLiteral("SELECT total_count, pass_count, error_count "
                                                  "FROM vorn_alpha_v1_ch2.t_summary WHERE "
                                                  "product_name = %1 AND date = %2")
                                       .arg(Quoted(name), Quoted(date)));
        if (rows.size() != 1) {
            return {};
        }
        return {std::stoi(*rows[0][0]), std::stoi(*rows[0][1]), std::stoi(*rows[0][2])};
    }

    AdminDb db;
    RecordingDialogs dialogs;
    QString prefix;
    QString day;
    QStringList days;
    QList<int> inspectionIds;
    QString product;
    StationConfig config;
    FakeSelectionHost selection;
    FakeResultHost results;
    FakeCounterDisplay display;
    std::unique_ptr<CStationStorage> storage;
    QTemporaryDir files;
    int pictures = 0;
};

}  // namespace

// An OK run whose NG time and peak are set stores 0 for both, and error and t_error stay 0.
TEST_F(ResultRecorderTest, OkRunWritesItsRowCountsAndList) {
    const RunOutcome ok = run(false);
    ASSERT_EQ(record(ok), ApplyStatus::Applied);
    EXPECT_TRUE(dialogs.recorded().empty());

    auto row = inspectionRow(ok.barcode);
    EXPECT_EQ(QString::fromStdString(*row["product_name"]), product);
    EXPECT_EQ(*row["sensor_type"], "Top");
    EXPECT_EQ(StampOf(*row["datetime"]), ok.run_stamp);
    EXPECT_EQ(*row["error"], "0");
    EXPECT_EQ(*row["t_error"], "0");
    EXPECT_EQ(*row["t_mode"], "1");
    EXPECT_EQ(*row["t_stamp"], "0");
    EXPECT_EQ(*row["t_peak"], "0");
    EXPECT_EQ(*row["b_error"], "0");
    EXPECT_EQ(*row["t_filename_img"], "/nonexistent/top.jpg");
    EXPECT_EQ(*row["b_filename_img"], "/r/NG/bottom.jpg");
    for (const char* empty : {"reserved_str_01", "t_filename_wave", "b_filename_wave",
                              "t_filename_data", "b_filename_data", "location_id", "target_id"}) {
        EXPECT_EQ(*row[empty], "") << empty;
    }
    EXPECT_EQ(QString::fromStdString(*row["reserved_str_02"]), QStringLiteral("기본"));
    EXPECT_EQ(QString::fromStdString(*row["plant_id"]), QStringLiteral("공장-7"));
    EXPECT_EQ(*row["ugv_id"], "UGV-3");
    EXPECT_EQ(*row["map_id"], "0");

    // The list row starts with its row number. The counters show the pass count and rate as padded
    // text, and both the product's summary row and the "Today" row count one pass.
    ASSERT_EQ(results.rows.size(), 1u);
    EXPECT_EQ(results.rows[0], (QStringList{"1", ok.run_stamp, ok.barcode, "OK", "Top", product}));
    EXPECT_EQ(results.calls, QStringList{"select-last"});
    ASSERT_FALSE(display.shown.empty());
    EXPECT_EQ(display.shown.back().pass, QStringLiteral("  1 EA"));
    EXPECT_EQ(display.shown.back().ng_rate, QStringLiteral("  0.0%"));
    EXPECT_EQ(summary(product, day), (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(summary("Today", day), (std::vector<int>{1, 1, 0}));
}

// The third run has its latch set but mode 0, so it counts as a pass. The totals become 3 runs, 2
// passes, 1 NG, and the rate is 1 / 3 = 33.3%.
TEST_F(ResultRecorderTest, ThreeRunsWithOneNgGiveAThirdNgRate) {
    ASSERT_EQ(record(run(false)), ApplyStatus::Applied);
    const RunOutcome ng = run(true);
    ASSERT_EQ(record(ng), ApplyStatus::Applied);
    // An NG latch without inspection mode 1 is no NG verdict.
    const RunOutcome unjudged = run(true, 0);
    ASSERT_EQ(record(unjudged), ApplyStatus::Applied);

    EXPECT_EQ(display.shown.back().ng_rate, QStringLiteral("  33.3%"));
    EXPECT_EQ(display.shown.back().total, QStringLiteral("  3 EA"));
    EXPECT_EQ(display.shown.back().ng, QStringLiteral("  1 EA"));
    EXPECT_EQ(summary(product, day), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(summary("Today", day), (std::vector<int>{3, 2, 1}));

    // Only a verdict stores the NG time and peak. The unjudged run keeps its latch in t_error
    // while error and t_stamp stay 0.
    auto ngRow = inspectionRow(ng.barcode);
    EXPECT_EQ(*ngRow["error"], "1");
    EXPECT_EQ(*ngRow["t_error"], "1");
    EXPECT_EQ(*ngRow["t_stamp"], "3.4");
    EXPECT_EQ(*ngRow["t_peak"], "87.6");
    auto unjudgedRow = inspectionRow(unjudged.barcode);
    EXPECT_EQ(*unjudgedRow["error"], "0");
    EXPECT_EQ(*unjudgedRow["t_error"], "1");
    EXPECT_EQ(*unjudgedRow["t_mode"], "0");
    EXPECT_EQ(*unjudgedRow["t_stamp"], "0");
    EXPECT_EQ(results.rows.at(1).at(3), QStringLiteral("NG"));

    // Today's list, loaded again from the table.
    FakeResultHost reloaded;
    reloaded.rows.push_back({"stale"});
    CResultRecorder recorder(storage->profiles(), storage->counterStore(), storage->productRecord(),
                             reloaded);
    recorder.LoadTodayResults();
    ASSERT_EQ(reloaded.rows.size(), 3u);
    // The time read back from the table may come as a date-time with colons, so it is brought to
    // the stamp layout before comparing.
    reloaded.rows[1][1] = StampOf(reloaded.rows[1][1].toStdString());
    EXPECT_EQ(reloaded.rows[1], (QStringList{"2", ng.run_stamp, ng.barcode, "NG", "Top", product}));
    EXPECT_EQ(reloaded.rows[2].at(0), QStringLiteral("3"));
    EXPECT_EQ(reloaded.calls, QStringList{"select-last"});
}

// A result tried again (its answer was lost, the station restarted before it marked it done)
// is recorded once: the database keeps its journal key in the same transaction.
TEST_F(ResultRecorderTest, AResultAppliedTwiceIsRecordedOnce) {
    const RunOutcome ng = run(true);
    const QString key = NewKey();
    ASSERT_EQ(record(ng, key), ApplyStatus::Applied);
    // The second apply with the same key finds its mark and changes nothing. The row count,
    // summary and list all stay at one.
    EXPECT_EQ(record(ng, key), ApplyStatus::AlreadyApplied);
    EXPECT_EQ(rowsWithBarcode(ng.barcode), 1);
    EXPECT_EQ(summary(product, day), (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(results.rows.size(), 1u);

    RunOutcome pictured = ng;
    // The picture apply keeps its own mark for the key, so a repeated blob is refused as already
    // applied. openCount 0 shows each apply closed every connection it opened.
    pictured.top_picture_path = pictureFile("\xFF\xD8 jpeg");
    const DbProfile bridge = TestBridgeProfile();
    EXPECT_EQ(CResultRecorder::ApplyResultPicture(bridge, key, pictured).status,
              ApplyStatus::Applied);
    EXPECT_EQ(CResultRecorder::ApplyResultPicture(bridge, key, pictured).status,
              ApplyStatus::AlreadyApplied);
    EXPECT_EQ(blobsOf(ng.inspection_id), 1);
    EXPECT_EQ(CDbConnection::openCount(), 0);
}

// The row, the counters and the mark go in together or not at all.
TEST_F(ResultRecorderTest, AFailedTransactionLeavesNothingBehind) {
    // The renamed t_summary makes the counter update fail after the row was written in the same
    // transaction. Neither the inspection row nor the key's mark may remain.
    const QString scratch = QStringLiteral("ut_atomic_%1").arg(getpid());
    db.createScratchDatabase(scratch, "results.sql");
    db.query(QStringLiteral("RENAME TABLE `%1`.t_summary TO `%1`.t_summary_away").arg(scratch));
    DbProfile local = LocalDbProfile();
    local.database = scratch;
    const RunOutcome ok = run(false);
    const QString key = NewKey();
    const RowApplied failed = CResultRecorder::ApplyResultRow(local, key, ok);
    EXPECT_EQ(failed.status, ApplyStatus::Failed);
    EXPECT_TRUE(failed.error.contains("t_summary")) << failed.error.toStdString();
    const auto count = [&](const char* table) {
        return db.value(QStringLiteral("SELECT COUNT(*) FROM `%1`.%2").arg(scratch, table));
    };
    EXPECT_EQ(count("t_inspection"), "0");
    EXPECT_EQ(count("t_result_journal"), "0");

    // With the table back, the same key applies, because the failed attempt left no mark. The
    // "Today" summary then reads 1 total, 1 pass.
    db.query(QStringLiteral("RENAME TABLE `%1`.t_summary_away TO `%1`.t_summary").arg(scratch));
    EXPECT_EQ(CResultRecorder::ApplyResultRow(local, key, ok).status, ApplyStatus::Applied);
    EXPECT_EQ(count("t_inspection"), "1");
    EXPECT_EQ(db.value(QStringLiteral("SELECT CONCAT(total_count, '/', pass_count) FROM "
                                      "`%1`.t_summary WHERE product_name = 'Today'")
                           .arg(scratch)),
              "1/1");
    EXPECT_EQ(CDbConnection::openCount(), 0);
    db.dropDatabase(scratch);
}

// A database provisioned before the marks existed gets its mark table on the first result.
TEST_F(ResultRecorderTest, AnOlderDatabaseGetsItsMarkTable) {
    // With the mark table dropped, the first apply must create it. The second apply with the same
    // key finds the mark and is refused, leaving a single row.
    const QString scratch = QStringLiteral("ut_older_%1").arg(getpid());
    db.createScratchDatabase(scratch, "results.sql");
    db.query(QStringLiteral("DROP TABLE `%1`.t_result_journal").arg(scratch));
    DbProfile local = LocalDbProfile();
    local.database = scratch;
    const RunOutcome ok = run(false);
    const QString key = NewKey();
    EXPECT_EQ(CResultRecorder::ApplyResultRow(local, key, ok).status, ApplyStatus::Applied);
    EXPECT_EQ(CResultRecorder::ApplyResultRow(local, key, ok).status, ApplyStatus::AlreadyApplied);
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM `%1`.t_inspection").arg(scratch)), "1");
    db.dropDatabase(scratch);
}

// An unreachable database yields Unreachable. Showing that result adds no list row, no dialog and
// no counter change.
TEST_F(ResultRecorderTest, UnreachableLocalDatabaseRecordsNothingAndShowsNothing) {
    const RunOutcome ok = run(false);
    const RowApplied applied =
        CResultRecorder::ApplyResultRow(UnreachableProfile(LocalDbProfile()), NewKey(), ok);
    storage->recorder().ShowRecordedResult(ok, applied);
    EXPECT_EQ(applied.status, ApplyStatus::Unreachable);
    // The journal's writer decides what the operator is told, once per outage.
    EXPECT_TRUE(dialogs.recorded().empty());
    EXPECT_TRUE(results.calls.isEmpty());
    EXPECT_EQ(storage->counters().today_total, 0);
    EXPECT_TRUE(display.shown.empty());
}

TEST_F(ResultRecorderTest, RowIsRecordedUnderACommaDecimalLocale) {
    // Under a locale with a comma decimal point, the floats must still reach the database as "3.4"
    // and "87.6". Any dialog shown counts as a failure.
    ScopedLocale german("de_DE.UTF-8");
    ASSERT_TRUE(german.ok()) << "de_DE.UTF-8 is missing: the test set-up generates it";
    ASSERT_EQ(ScopedLocale::DecimalPoint(), ',');
    const RunOutcome ng = run(true);
    ASSERT_EQ(record(ng), ApplyStatus::Applied);
    for (const RecordedDialog& shown : dialogs.recorded()) {
        ADD_FAILURE() << shown.caption.toStdString() << ": " << shown.text.toStdString();
    }
    auto row = inspectionRow(ng.barcode);
    EXPECT_EQ(*row["t_stamp"], "3.4");
    EXPECT_EQ(*row["t_peak"], "87.6");
    ASSERT_EQ(results.rows.size(), 1u);
    EXPECT_EQ(summary(product, day), (std::vector<int>{1, 0, 1}));
    // One NG out of one run gives a rate of 100.0%.
    EXPECT_EQ(display.shown.back().ng_rate, QStringLiteral("  100.0%"));
}

TEST_F(ResultRecorderTest, ARowTheServerRefusesIsRejectedWithItsReasonAndCountsNothing) {
    ASSERT_EQ(record(run(false)), ApplyStatus::Applied);
    // Longer than the column: the server refuses the row itself; trying again cannot help.
    RunOutcome ok = run(false);
    ok.barcode = QString(150, QLatin1Char('b'));
    const RowApplied applied =
        CResultRecorder::ApplyResultRow(storage->profiles().local(), NewKey(), ok);
    EXPECT_EQ(applied.status, ApplyStatus::Rejected);
    EXPECT_TRUE(applied.error.startsWith(QStringLiteral("Data too long")))
        << applied.error.toStdString();
    storage->recorder().ShowRecordedResult(ok, applied);
    EXPECT_EQ(results.rows.size(), 1u);
    EXPECT_EQ(summary("Today", day), (std::vector<int>{1, 1, 0}));
}

TEST_F(ResultRecorderTest, PicturesAreStoredWholeAndNeverEmpty) {
    // 300 KiB of random bytes fill the picture. The MD5 and length of the stored blob prove it was
    // written whole and unaltered.
    QByteArray bytes(300 * 1024, '\0');
    for (char& b : bytes) {
        b = static_cast<char>(QRandomGenerator::global()->bounded(256));
    }
    LogCapture log;
    RunOutcome ng = run(true);
    ng.top_picture_path = pictureFile(bytes);
    ASSERT_EQ(CResultRecorder::ApplyResultPicture(TestBridgeProfile(), NewKey(), ng).status,
              ApplyStatus::Applied);
    const auto rows = db.query(QStringLiteral("SELECT inspection_result, MD5(image_data), "
                                              "LENGTH(image_data) FROM "
                                              "vorn_local_db.t_inspection_result WHERE "
                                              "inspection_id = %1")
                                   .arg(ng.inspection_id));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(*rows[0][0], "1");
    EXPECT_EQ(*rows[0][1],
              QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toStdString());
    EXPECT_EQ(*rows[0][2], std::to_string(bytes.size()));
    // The logged statement carries a ? placeholder for the image bytes and names the sensor, the
    // inspection id and the NG result 1.
    EXPECT_TRUE(log.contains(QStringLiteral("Top : INSERT INTO t_inspection_result(inspection_id, "
                                            "inspection_result, image_data) VALUES (%1, 1, ?);")
                                 .arg(ng.inspection_id)));

    struct Case {
        const char* name;
        RunOutcome run;
        DbProfile bridge;
        ApplyStatus status;
        const char* line;
    };
    // None of these cases may leave a blob. A missing or empty file and a run with no sensor name
    // are Skipped. A missing picture on an unreachable server reports Unreachable, not Skipped.
    RunOutcome missing = run(false);  // its picture does not exist
    missing.top_picture_path = files.filePath("none.jpg");
    RunOutcome empty = run(false);  // a full disk left an empty file
    empty.top_picture_path = pictureFile(QByteArray());
    RunOutcome unnamed = run(false, 1, QString());  // no "Top" run: no blob at all
    unnamed.top_picture_path = pictureFile("jpeg");
    const Case cases[] = {
        {"missing", missing, TestBridgeProfile(), ApplyStatus::Skipped,
         "이미지 파일을 열 수 없습니다."},
        {"empty", empty, TestBridgeProfile(), ApplyStatus::Skipped, "is empty: no picture stored"},
        {"unnamed", unnamed, TestBridgeProfile(), ApplyStatus::Skipped, nullptr},
        {"unreachable", missing, UnreachableProfile(TestBridgeProfile()), ApplyStatus::Unreachable,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture lines;
        EXPECT_EQ(CResultRecorder::ApplyResultPicture(c.bridge, NewKey(), c.run).status, c.status);
        if (c.line != nullptr) {
            EXPECT_TRUE(lines.containsPart(QString::fromUtf8(c.line)))
                << lines.lines().join('\n').toStdString();
        }
        EXPECT_EQ(blobsOf(c.run.inspection_id), 0);
    }
    EXPECT_TRUE(dialogs.recorded().empty());
    EXPECT_EQ(CDbConnection::openCount(), 0);
}

// Two runs on the first day and one after the day changes. Then a late NG that still carries the
// first day counts there, making that day 3 total, 1 pass, 2 NG. The new day stays at 1 pass, the
// display shows only the new day's total, and the late run adds no list row.
TEST_F(ResultRecorderTest, EachRunCountsOnTheDayItEnded) {
    ASSERT_EQ(record(run(false)), ApplyStatus::Applied);
    ASSERT_EQ(record(run(true)), ApplyStatus::Applied);
    const QString yesterday = day;
    day = UniqueDay();  // midnight passes without a new product selection
    days << day;
    ASSERT_EQ(record(run(false)), ApplyStatus::Applied);
    // A result of yesterday held until today counts on yesterday's rows, not on today's list.
    RunOutcome late = run(true);
    late.day = yesterday;
    ASSERT_EQ(record(late), ApplyStatus::Applied);
    EXPECT_TRUE(dialogs.recorded().empty());
    EXPECT_EQ(summary(product, yesterday), (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(summary("Today", yesterday), (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(summary(product, day), (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(summary("Today", day), (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(display.shown.back().total, QStringLiteral("  1 EA"));
    EXPECT_EQ(results.rows.size(), 3u);
}

TEST_F(ResultRecorderTest, CountersWrapAtSixteenBits) {
    // The summary is forced to 65535 runs and passes. One more pass wraps both to 0, and the
    // storage's counters follow. With a total of 0 the rate is shown as 0.0%.
    ASSERT_EQ(record(run(false)), ApplyStatus::Applied);
    db.query(QStringLiteral("UPDATE vorn_alpha_v1_ch2.t_summary SET total_count = 65535, "
                            "pass_count = 65535 WHERE date = %1")
                 .arg(Quoted(day)));
    ASSERT_EQ(record(run(false)), ApplyStatus::Applied);
    EXPECT_EQ(summary(product, day), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(storage->counters().today_total, 0);
    EXPECT_EQ(storage->counters().product_pass, 0);
    EXPECT_EQ(display.shown.back().ng_rate, QStringLiteral("  0.0%"));
}

TEST_F(ResultRecorderTest, SummaryAndListFailuresShowTheirTexts) {
    // A scratch local database whose t_summary can be read but not written, and no t_inspection.
    const QString scratch = QStringLiteral("ut_summary_%1").arg(getpid());
    db.createScratchDatabase(scratch, "results.sql");
    db.query(QStringLiteral("DROP TABLE `%1`.t_inspection").arg(scratch));
    db.query(QStringLiteral("RENAME TABLE `%1`.t_summary TO `%1`.t_summary_rows").arg(scratch));
    db.query(QStringLiteral("CREATE VIEW `%1`.t_summary AS SELECT DISTINCT * FROM "
                            "`%1`.t_summary_rows")
                 .arg(scratch));
    DbProfile local = LocalDbProfile();
    local.database = scratch;
    storage->profiles().setLocal(local);
    CDayCounterStore& store = storage->counterStore();
    struct Case {
        std::function<void()> operation;
        QString text;
    };
    const Case cases[] = {
        {[&] { store.loadTodaySummary(day); },
         QStringLiteral("Summary Today 데이터베이스 입력을 실패했습니다.\n[Error]")},
        {[&] { store.loadProductSummary(product, day); },
         QStringLiteral("Summary 데이터베이스 입력을 실패했습니다.\n[Error]")},
        {[&] { store.updateTodaySummary(day); },
         QStringLiteral("Summary 데이터베이스 '업데이트#1' 를 실패했습니다.\n[Error]")},
        {[&] { store.updateProductSummary(product, day); },
         QStringLiteral("Summary 데이터베이스 '업데이트#1' 를 실패했습니다.\n[Error]")},
        {[&] { storage->LoadTodayResults(); },
         QStringLiteral("[ERROR]검사결과 데이터베이스 조회 실패\n[Error]Table '%1.t_inspection' "
                        "doesn't exist")
             .arg(scratch)},
    };
    // Each failing call must show exactly one system message that starts with its own text. The
    // counters set here must stay at 5 through every failure.
    storage->counters().today_total = 5;
    for (const Case& c : cases) {
        dialogs.clear();
        c.operation();
        ASSERT_EQ(dialogs.recorded().size(), 1u) << c.text.toStdString();
        EXPECT_EQ(dialogs.recorded()[0].kind, RecordedDialog::SystemMessage);
        EXPECT_TRUE(dialogs.recorded()[0].text.startsWith(c.text))
            << dialogs.recorded()[0].text.toStdString();
    }
    EXPECT_EQ(storage->counters().today_total, 5);  // a failed create keeps the counters

    // With the view gone, loading the summary fails on its read, and the message names the missing
    // table in full.
    db.query(QStringLiteral("DROP VIEW `%1`.t_summary").arg(scratch));
    dialogs.clear();
    store.loadTodaySummary(day);
    ASSERT_EQ(dialogs.recorded().size(), 1u);
    EXPECT_EQ(dialogs.recorded()[0].text,
              QStringLiteral("[ERROR]제품검사요약 데이터베이스 조회 실패\n[Error]Table "
                             "'%1.t_summary' doesn't exist")
                  .arg(scratch));
    // An unreachable database shows the connection message under the summary caption, not a query
    // error.
    storage->profiles().setLocal(UnreachableProfile(LocalDbProfile()));
    dialogs.clear();
    store.updateTodaySummary(day);
    ASSERT_EQ(dialogs.recorded().size(), 1u);
    EXPECT_EQ(dialogs.recorded()[0].caption, QStringLiteral("제품검사요약"));
    EXPECT_EQ(dialogs.recorded()[0].text, QStringLiteral("데이터베이스 연결에 실패했습니다."));
    db.dropDatabase(scratch);
}

TEST_F(ResultRecorderTest, RunsOfTheDaysFirstHourAreInTodaysList) {
    // On a local database provisioned from the deploy files (not the shared one).
    const QString scratch = QStringLiteral("ut_results_%1").arg(getpid());
    db.createScratchDatabase(scratch, "results.sql");
    DbProfile local = LocalDbProfile();
    local.database = scratch;
    storage->profiles().setLocal(local);
    QStringList stamps;
    for (const char* time : {"00-00-00", "00-05-09", "13-20-00", "23-59-59"}) {
        RunOutcome r = run(false);
        r.run_stamp = QStringLiteral("%1 %2").arg(day, QLatin1String(time));
        stamps << r.run_stamp;
        ASSERT_EQ(CResultRecorder::ApplyResultRow(local, NewKey(), r).status, ApplyStatus::Applied);
    }
    RunOutcome tomorrow = run(false);
    tomorrow.run_stamp = QStringLiteral("%1 00-00-00").arg(UniqueDay());
    ASSERT_EQ(CResultRecorder::ApplyResultRow(local, NewKey(), tomorrow).status,
              ApplyStatus::Applied);
    EXPECT_TRUE(dialogs.recorded().empty());

    FakeResultHost reloaded;
    CResultRecorder recorder(storage->profiles(), storage->counterStore(), storage->productRecord(),
                             reloaded);
    recorder.LoadTodayResults();
    QStringList listed;
    for (const QStringList& row : reloaded.rows) {
        listed << StampOf(row.at(1).toStdString());
    }
    EXPECT_EQ(listed, stamps) << listed.join(", ").toStdString();
    db.dropDatabase(scratch);
}
