/*
 * Writes finished runs to the databases and shows them on the screen. ApplyResultRow and
 * ApplyResultPicture each open their own connection and start a transaction. They insert the run's
 * journal key into t_result_journal before any data, then commit, so a key already present ends
 * the transaction unchanged as AlreadyApplied and a retried run is never counted twice. Every
 * failing step goes through Abandon, which rolls back and maps the error to a status.
 * ShowRecordedResult puts an applied row and its returned counts onto the list and counters, and
 * LoadTodayResults rebuilds the list from today's local t_inspection rows.
 */
#include "storage/ResultRecorder.h"

#include "app/Cp949.h"
#include "app/DebugLog.h"
#include "app/Utilities.h"
#include "storage/DbAccess.h"
#include "storage/SensorTable.h"

#include <QFile>

#include <algorithm>
#include <iterator>

namespace {

// The caption and text ConnectOrReport is given when LoadTodayResults cannot reach the local
// database.
const DbDialogText kResultConnectFailure{QStringLiteral("검사결과"), ConnectionFailedText()};

// Zero-based positions in a SELECT * row of t_inspection, read by LoadTodayResults.
constexpr int kProductPosition = 3;
constexpr int kSensorPosition = 4;
constexpr int kBarcodePosition = 5;
constexpr int kDateTimePosition = 6;
constexpr int kErrorPosition = 7;

// Positions of the three counters in a SELECT * row of t_summary.
constexpr int kSummaryTotalPosition = 5;
constexpr int kSummaryPassPosition = 6;
constexpr int kSummaryErrorPosition = 7;

// MySQL error numbers for a primary key that is already present and for a table that does not
// exist.
constexpr unsigned kDuplicateKey = 1062;
constexpr unsigned kNoSuchTable = 1146;
// Errors of the values themselves: the same row would be refused again on every try.
constexpr unsigned kValueErrors[] = {1048, 1264, 1265, 1292, 1366, 1367, 1406};

QString VerdictText(bool ng) {
    return ng ? QStringLiteral("NG") : QStringLiteral("OK");
}

// A statement too long for its buffer, or a server error listed in kValueErrors, means the values
// themselves were refused, so callers report Rejected instead of Failed.
bool IsValueError(const CDbConnection& connection) {
    return connection.statementTooLong() ||
           std::find(std::begin(kValueErrors), std::end(kValueErrors), connection.errorNumber()) !=
               std::end(kValueErrors);
}

// Ends the transaction without its changes and says why it failed.
template <typename Result>
Result Abandon(CDbConnection& connection, ApplyStatus status) {
    // The error text is read before ROLLBACK runs, so it belongs to the failing statement and not
    // to the rollback.
    Result result;
    result.status = status;
    result.error = connection.errorText();
    connection.execute("ROLLBACK");
    return result;
}

// The mark first: when it is there already, the result was applied before and nothing else is
// written. False with `duplicate` set in that case.
bool InsertMark(CDbConnection& connection, const QString& key, bool& duplicate) {
    duplicate = false;
    const QByteArray mark = SqlFormat("INSERT INTO t_result_journal(journal_key) VALUES ('%s');",
                                      connection.escape(key).constData());
    // Runs inside the caller's transaction, so the mark is committed only together with the data
    // it guards.
    if (connection.execute(mark)) {
        return true;
    }
    // Only a missing table gets a second chance; every other failure goes straight to the
    // duplicate check below.
    if (connection.errorNumber() == kNoSuchTable) {
        // A database provisioned before the marks existed: made here when the account may
        // (the table's statement ends the empty transaction, so it starts again).
        const bool made =
            connection.execute("ROLLBACK") &&
            connection.execute(
                "CREATE TABLE IF NOT EXISTS t_result_journal (journal_key CHAR(36) NOT NULL "
                "PRIMARY KEY, applied_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP) "
                "ENGINE=InnoDB") &&
            connection.execute("START TRANSACTION");
        if (!made) {
            DebugLog(QStringLiteral("[Result Journal] t_result_journal is missing and cannot be "
                                    "made (%1): results wait until deploy/provision-db.sh has run")
                         .arg(connection.errorText()));
            return false;
        }
        // The mark is tried once more in the new transaction; if it fails again, the error number
        // decides below as it does for a first failure.
        if (connection.execute(mark)) {
            return true;
        }
    }
    // Only a primary-key collision counts as applied before; any other error leaves duplicate
    // false, so the caller reports Failed.
    duplicate = connection.errorNumber() == kDuplicateKey;
    return false;
}

// One day's summary row as it is now, created at zero when missing (the last row wins, as the
// counters always took it).
bool ReadOrCreateSummary(CDbConnection& c, const QString& productName, const QString& day,
                         SummaryCounts& counts) {
    // The 'Today' row pools every product of a day and is found by name and date alone. It is
    // created with an empty model name and no reset time, while a product row records the moment
    // it was created.
    const bool today = productName == QLatin1String("Today");
    const QByteArray select =
        today ? SqlFormat("SELECT * FROM t_summary WHERE product_name = 'Today' AND DATE = '%s';",
                          c.escape(day).constData())
              : SqlFormat("SELECT * FROM t_summary WHERE product_name = '%s' AND DATE = '%s';",
                          c.escape(productName).constData(), c.escape(day).constData());
    std::vector<DbRow> rows;
    if (!c.select(select, rows)) {
        return false;
    }
    // With no row for the day yet, the counts start at zero and the new row is inserted inside the
    // same transaction, so a rollback removes it again.
    if (rows.empty()) {
        counts = {};
        return c.execute(
            today ? SqlFormat("INSERT INTO t_summary(model_name, product_name, date, total_count, "
                              "pass_count, error_count) VALUES ('', 'Today', '%s',0,0,0);",
                              c.escape(day).constData())
                  : SqlFormat("INSERT INTO t_summary(model_name, product_name, date, "
                              "reset_datetime, total_count, pass_count, error_count) VALUES "
                              "('%s', '%s','%s','%s',0,0,0);",
                              "", c.escape(productName).constData(), c.escape(day).constData(),
                              c.escape(NowStampText()).constData()));
    }
    // When several rows match, the last one returned gives the counts, and UpdateSummary then
    // writes the new counts into every matching row.
    const DbRow& last = rows.back();
    counts.total = static_cast<uint16_t>(DbInt(last, kSummaryTotalPosition));
    counts.pass = static_cast<uint16_t>(DbInt(last, kSummaryPassPosition));
    counts.ng = static_cast<uint16_t>(DbInt(last, kSummaryErrorPosition));
    return true;
}

// The counters are unsigned 16-bit and wrap, as the screen has always counted them.
void CountRun(SummaryCounts& counts, bool ng) {
    // Example: a row at total 10, pass 8, ng 2 that gets an NG run becomes 11, 8, 3; a total of
    // 65535 plus one run becomes 0.
    ++counts.total;
    if (ng) {
        ++counts.ng;
    } else {
        ++counts.pass;
    }
}

bool UpdateSummary(CDbConnection& c, const QString& productName, const QString& day,
                   const SummaryCounts& counts) {
    // The WHERE clause matches on product name and date only, so for 'Today' it updates the pooled
    // row of that day.
    return c.execute(
        SqlFormat("UPDATE t_summary SET total_count = '%d', pass_count = '%d', "
                  "error_count = '%d' WHERE product_name = '%s' and date = '%s';",
                  counts.total, counts.pass, counts.ng, c.escape(productName).constData(),
                  c.escape(day).constData()));
}

}  // namespace

CResultRecorder::CResultRecorder(const StationDbProfiles& profiles, CDayCounterStore& counters,
                                 const ProductRecord& record, InspectionResultHost& host)
    : m_profiles(profiles), m_counters(counters), m_record(record), m_host(host) {}

// Builds the t_inspection insert from the outcome alone, so a held run is written as it was at its
// end. The error column is 1 only when ng() holds (inspection mode 1 with the latch set), while
// t_error gets the raw latch. Stamp and peak are written only for NG runs, so an OK run with a
// peak of 42.3 records '0.0'. An NG peak of 12.34 prints as '12.3'. The bottom, waypoint and map
// columns are fixed at zero or empty.
QByteArray CResultRecorder::ResultInsertStatement(const CDbConnection& c, const RunOutcome& run) {
    const bool ng = run.ng();
    const double stamp = ng ? static_cast<double>(run.top_ng_time) : 0.0;
    const double peak = ng ? static_cast<double>(run.top_peak_level) : 0.0;
    return SqlFormat(
        "INSERT INTO t_inspection(product_name, sensor_type, barcode, datetime, error, t_error, "
        "t_mode, t_stamp, t_peak, b_error, b_mode, b_stamp, b_peak, reserved_str_01, "
        "t_filename_img, b_filename_img, t_filename_wave, b_filename_wave, t_filename_data, "
        "b_filename_data, reserved_str_02, plant_id, ugv_id, location_id, navigation_id, "
        "waypoint_id, waypoint_x, waypoint_y, map_id, target_id, course_start_time) VALUES ('%s', "
        "'%s', '%s', '%s', %d, %d, %d, '%.1f', '%.1f' , %d, %d, '%.1f', '%.1f', '%s', "
        "'%s','%s','%s','%s','%s','%s','%s','%s','%s','%s','%s','%s', %.10f, %.10f, %d,'%s', %d "
        ");",
        c.escape(run.product_name).constData(), c.escape(run.sensor_name).constData(),
        c.escape(run.barcode).constData(), c.escape(run.run_stamp).constData(), ng ? 1 : 0,
        run.top_ng_latch, run.top_inspection_mode, stamp, peak, 0, 0, 0.0, 0.0, "",
        c.escape(run.top_image_path).constData(), c.escape(run.bottom_image_path).constData(),
        c.escape(run.top_wave_path).constData(), "", "", "",
        c.escape(run.base_tool_name).constData(), c.escape(run.plant_id).constData(),
        c.escape(run.ugv_id).constData(), "", "", "", 0.0, 0.0, 0, "", 0);
}

// Returns the summary counts after the run, so the screen can show them without another query.
RowApplied CResultRecorder::ApplyResultRow(const DbProfile& local, const QString& key,
                                           const RunOutcome& run) {
    auto connection = CDbConnection::Open(local);
    if (!connection) {
        // No transaction was started yet, so there is nothing to roll back.
        return {ApplyStatus::Unreachable, {}, {}, QStringLiteral("no connection")};
    }
    CDbConnection& c = *connection;
    if (!c.execute("START TRANSACTION")) {
        return Abandon<RowApplied>(c, ApplyStatus::Failed);
    }
    bool duplicate = false;
    // The mark goes in before anything else; when it exists already, the whole transaction is
    // rolled back and nothing of the run is written a second time.
    if (!InsertMark(c, key, duplicate)) {
        return Abandon<RowApplied>(c,
                                   duplicate ? ApplyStatus::AlreadyApplied : ApplyStatus::Failed);
    }
    // A refused row is Rejected only when its values are at fault; a lost connection or any other
    // error stays Failed, so the run is tried again.
    if (!c.execute(ResultInsertStatement(c, run), kResultInsertBufferSize)) {
        return Abandon<RowApplied>(c,
                                   IsValueError(c) ? ApplyStatus::Rejected : ApplyStatus::Failed);
    }
    // This insert comes directly after the row insert, so LAST_INSERT_ID() still gives that row's
    // generated number.
    if (!run.mission_id.isEmpty()) {
        // In the same transaction as the row. A database provisioned without the table still
        // records the run; only the lookup by mission misses it.
        if (!c.execute(SqlFormat("INSERT INTO t_inspection_mission(inspection_num, mission_id) "
                                 "VALUES (LAST_INSERT_ID(), '%s');",
                                 c.escape(run.mission_id).constData()))) {
            DebugLog(QStringLiteral("[Result] mission '%1' not recorded beside the row: %2")
                         .arg(run.mission_id, c.errorText()));
        }
    }
    RowApplied applied;
    const bool ng = run.ng();
    const QString today = QStringLiteral("Today");
    // The product row is read first, then 'Today'; either failing abandons the whole run,
    // including its t_inspection row and its mark.
    if (!ReadOrCreateSummary(c, run.product_name, run.day, applied.product) ||
        !ReadOrCreateSummary(c, today, run.day, applied.today)) {
        return Abandon<RowApplied>(c, ApplyStatus::Failed);
    }
    // The same run counts once in its product's row and once in the day's pooled 'Today' row.
    CountRun(applied.product, ng);
    CountRun(applied.today, ng);
    if (!UpdateSummary(c, run.product_name, run.day, applied.product) ||
        !UpdateSummary(c, today, run.day, applied.today)) {
        return Abandon<RowApplied>(c, ApplyStatus::Failed);
    }
    if (!c.execute("COMMIT")) {
        // Whether the server committed is unknown; the mark decides on the next try.
        return Abandon<RowApplied>(c, ApplyStatus::Failed);
    }
    // Only a committed transaction reports Applied, together with the counts it wrote.
    applied.status = ApplyStatus::Applied;
    return applied;
}

PictureApplied CResultRecorder::ApplyResultPicture(const DbProfile& bridge, const QString& key,
                                                   const RunOutcome& run) {
    // Only the Top sensor's runs have a picture; runs of any other sensor return Skipped before a
    // connection is opened.
    if (run.sensor_name != QLatin1String(kSensorTop)) {
        return {ApplyStatus::Skipped, {}};
    }
    auto connection = CDbConnection::Open(bridge);
    if (!connection) {
        return {ApplyStatus::Unreachable, QStringLiteral("no connection")};
    }
    CDbConnection& c = *connection;
    const QByteArray statement = SqlFormat(
        "INSERT INTO t_inspection_result(inspection_id, inspection_result, image_data) VALUES "
        "(%d, %d, ?);",
        run.inspection_id, run.top_ng_latch);
    // The statement is logged with its ? placeholder; the picture bytes are bound separately by
    // executeWithBlob.
    DebugLog(QStringLiteral("Top : ") + QString::fromLatin1(statement));
    QFile file(run.top_picture_path);
    // An unreadable or empty file gives Skipped with no transaction and no mark, rather than
    // Failed.
    if (run.top_picture_path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        DebugLog(QStringLiteral("이미지 파일을 열 수 없습니다."));
        return {ApplyStatus::Skipped, {}};
    }
    const QByteArray picture = file.readAll();
    file.close();
    if (picture.isEmpty()) {
        DebugLog(
            QStringLiteral("[Result] %1 is empty: no picture stored").arg(run.top_picture_path));
        return {ApplyStatus::Skipped, {}};
    }
    // The picture is read before the transaction starts, so a missing file never leaves a
    // transaction open.
    if (!c.execute("START TRANSACTION")) {
        return Abandon<PictureApplied>(c, ApplyStatus::Failed);
    }
    bool duplicate = false;
    if (!InsertMark(c, key, duplicate)) {
        return Abandon<PictureApplied>(
            c, duplicate ? ApplyStatus::AlreadyApplied : ApplyStatus::Failed);
    }
    // inspection_result gets the raw Top latch, not ng().
    if (!c.executeWithBlob(statement, picture)) {
        return Abandon<PictureApplied>(
            c, IsValueError(c) ? ApplyStatus::Rejected : ApplyStatus::Failed);
    }
    // As for the row, when the commit's outcome is unknown the mark settles it on the next try.
    if (!c.execute("COMMIT")) {
        return Abandon<PictureApplied>(c, ApplyStatus::Failed);
    }
    return {ApplyStatus::Applied, {}};
}

// AlreadyApplied also shows nothing, since its counts were never read; the list and counters keep
// what they have.
void CResultRecorder::ShowRecordedResult(const RunOutcome& run, const RowApplied& applied) {
    if (applied.status != ApplyStatus::Applied) {
        return;
    }
    const QString today = m_counters.today();
    if (run.day != today) {
        return;  // a result held past midnight: today's list and counters are not its own
    }
    const bool ng = run.ng();
    // The list number continues from the current row count: with 7 rows shown, the new one is
    // numbered 8.
    m_host.appendResultRow({QString::number(m_host.resultRowCount() + 1), run.run_stamp,
                            run.barcode, VerdictText(ng), run.sensor_name, run.product_name});
    m_host.selectLastResultRow();
    DayCounters& c = m_counters.counters();
    // Today's counters are copied from the committed 'Today' row, not counted up locally, so they
    // match the database after the run.
    c.today_total = applied.today.total;
    c.today_pass = applied.today.pass;
    c.today_ng = applied.today.ng;
    c.today_day = run.day;
    // The product counters change only when the run's product is the one loaded now; a held run of
    // another product leaves them as they are.
    if (run.product_name == m_record.product_name) {
        c.product_total = applied.product.total;
        c.product_pass = applied.product.pass;
        c.product_ng = applied.product.ng;
        c.product_day = run.day;
    }
    m_counters.showCounters();
}

void CResultRecorder::LoadTodayResults() {
    // The list is cleared first, so a failed connection or query leaves it empty.
    m_host.clearResultList();
    auto connection = ConnectOrReport(m_profiles.local(), kResultConnectFailure);
    if (!connection) {
        return;
    }
    const QString today = m_counters.today();
    // BETWEEN includes both ends, so the range covers the whole day from 00:00:00 through
    // 23:59:59.
    const QString from = QStringLiteral("%1 %2").arg(today, QStringLiteral("00:00:00"));
    const QString to = QStringLiteral("%1 %2").arg(today, QStringLiteral("23:59:59"));
    std::vector<DbRow> rows;
    if (!SelectOrReport(
            *connection,
            SqlFormat("SELECT * FROM t_inspection WHERE datetime BETWEEN '%s' AND "
                      "'%s' ORDER BY num;",
                      connection->escape(from).constData(), connection->escape(to).constData()),
            rows, QStringLiteral("[ERROR]검사결과 데이터베이스 조회 실패"))) {
        return;
    }
    // Numbering restarts at 1 and follows the num order of the query; ShowRecordedResult continues
    // from the last number.
    int number = 0;
    for (const DbRow& row : rows) {
        // The server gives the date-time with colons; the list shows it as the run stamp.
        const QString when =
            DbText(row, kDateTimePosition).replace(QLatin1Char(':'), QLatin1Char('-'));
        // Example: a server time of 08:15:30 is shown as 08-15-30. The verdict is NG whenever the
        // error column is nonzero.
        m_host.appendResultRow({QString::number(++number), when, DbText(row, kBarcodePosition),
                                VerdictText(DbInt(row, kErrorPosition) != 0),
                                DbText(row, kSensorPosition), DbText(row, kProductPosition)});
    }
    m_host.selectLastResultRow();
}
