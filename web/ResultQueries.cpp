/*
 * Reads inspection results for the web pages. Each public method opens a Session, a new connection
 * set read-only with a per-statement time limit. It sends prepared statements whose values are
 * bound in placeholder order and leaves any failure's reason in m_error. Row lists share one
 * column list and join, and ReadRow decodes them by position. overview merges counts of the days
 * before today, possibly from a COverviewCache shared under its mutex, with a fresh count of
 * today. results counts and pages a filter, exportRows reads every match up to a limit, and run
 * reads one row by number.
 */
#include "web/ResultQueries.h"

#include "storage/DbConnection.h"

#include <QDateTime>

#include <algorithm>
#include <map>
#include <memory>

namespace {

// The row columns every list reads, in ResultRow's order. The mission sits beside the row.
constexpr const char* kRowColumns =
    "i.num, i.product_name, i.sensor_type, i.barcode, "
    "DATE_FORMAT(i.datetime, '%Y-%m-%d %H:%i:%s'), i.error, i.t_stamp, i.t_peak, "
    "i.t_filename_img, i.b_filename_img, i.t_filename_wave, i.plant_id, i.ugv_id, "
    "COALESCE(m.mission_id, '') ";
// The LEFT JOIN keeps runs that have no mission row; COALESCE then gives an empty mission instead
// of NULL.
constexpr const char* kRowTables =
    "FROM t_inspection i LEFT JOIN t_inspection_mission m ON m.inspection_num = i.num ";

QString DateText(const QDate& day) {
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

double DbDouble(const DbRow& row, std::size_t position) {
    return position < row.size() ? row[position].trimmed().toDouble() : 0.0;
}

qint64 DbCount(const DbRow& row, std::size_t position) {
    return position < row.size() ? row[position].trimmed().toLongLong() : 0;
}

ResultRow ReadRow(const DbRow& r) {
    ResultRow row;
    // Positions follow kRowColumns, so changing that list's order means changing these indices
    // too.
    row.num = DbInt(r, 0);
    row.product = DbText(r, 1);
    row.sensor = DbText(r, 2);
    row.barcode = DbText(r, 3);
    row.dateTime = DbText(r, 4);
    // Only an error value of exactly 1 marks NG, matching the SUM(i.error = 1) counts of the
    // overview.
    row.ng = DbInt(r, 5) == 1;
    row.ngTime_s = DbDouble(r, 6);
    row.peak_dB = DbDouble(r, 7);
    row.topImage = DbText(r, 8);
    row.bottomImage = DbText(r, 9);
    row.wave = DbText(r, 10);
    row.plant = DbText(r, 11);
    row.vehicle = DbText(r, 12);
    row.mission = DbText(r, 13);
    return row;
}

// The WHERE part of a filter and its values, in order.
struct Where {
    QByteArray text;
    std::vector<DbParam> params;
    // Set only by a mission filter, which lets the count in results leave out the join otherwise.
    bool needsMission = false;
};

Where FilterWhere(const ResultFilter& filter) {
    // The first two placeholders bound the range: to is inclusive because the upper bound is the
    // start of the following day with a strict <, so a run at 23:59:59 on the to day is included.
    Where where;
    where.text = "WHERE i.datetime >= ? AND i.datetime < ? ";
    where.params.push_back(DbParam::Text(DateText(filter.from)));
    where.params.push_back(DbParam::Text(DateText(filter.to.addDays(1))));
    // Each clause appends its placeholder and its value together, which keeps params in the order
    // of the ? marks.
    if (!filter.product.isEmpty()) {
        where.text += "AND i.product_name = ? ";
        where.params.push_back(DbParam::Text(filter.product));
    }
    if (!filter.vehicle.isEmpty()) {
        where.text += "AND i.ugv_id = ? ";
        where.params.push_back(DbParam::Text(filter.vehicle));
    }
    if (filter.verdict != ResultFilter::Verdict::All) {
        where.text += "AND i.error = ? ";
        where.params.push_back(
            DbParam::Integer(filter.verdict == ResultFilter::Verdict::Ng ? 1 : 0));
    }
    if (!filter.mission.isEmpty()) {
        where.text += "AND m.mission_id = ? ";
        where.params.push_back(DbParam::Text(filter.mission));
        where.needsMission = true;
    }
    return where;
}

}  // namespace

// One connection for one page: read-only, each statement within its limit.
class CResultQueries::Session {
  public:
    explicit Session(CResultQueries& owner) : m_owner(owner) {}

    QueryStatus open() {
        // A failed open leaves m_connection null and gives Unreachable; the message names only
        // host and port.
        m_connection = CDbConnection::Open(m_owner.m_profile);
        if (!m_connection) {
            m_owner.m_error = QStringLiteral("the result database (%1:%2) did not answer")
                                  .arg(m_owner.m_profile.host)
                                  .arg(m_owner.m_profile.port);
            return QueryStatus::Unreachable;
        }
        // The statement limit and the read-only setting apply to every later statement of this
        // session; if either is refused, the page gets Failed with the connection's error.
        const QByteArray limit =
            "SET SESSION max_statement_time = " + QByteArray::number(kWebStatementLimit_s);
        if (!m_connection->execute(limit) ||
            !m_connection->execute("SET SESSION TRANSACTION READ ONLY")) {
            return failed();
        }
        return QueryStatus::Ok;
    }

    bool select(const QByteArray& statement, const std::vector<DbParam>& params,
                std::vector<DbRow>& rows) {
        // Valid only after open returned Ok, since m_connection is otherwise null.
        return m_connection->selectPrepared(statement, params, rows);
    }

    QueryStatus failed() {
        // Takes the connection's own error text, so it is called only once a connection exists.
        m_owner.m_error = m_connection->errorText();
        return QueryStatus::Failed;
    }

  private:
    CResultQueries& m_owner;
    std::unique_ptr<CDbConnection> m_connection;
};

// The profile is kept for the Sessions, each of which opens its own connection per call.
CResultQueries::CResultQueries(DbProfile results) : m_profile(std::move(results)) {}

namespace {

// The counts of [from, to): per day and product, and per vehicle from the month's start on.
bool ReadOverviewParts(CResultQueries::Selector& select, const QDate& from, const QDate& to,
                       const QDate& monthStart, COverviewCache::Parts& parts) {
    std::vector<DbRow> rows;
    // Per-day and per-product run and NG counts over [from, to); SUM(i.error = 1) counts NG
    // because the comparison gives 1 or 0 per row.
    if (!select("SELECT DATE_FORMAT(i.datetime, '%Y-%m-%d'), i.product_name, COUNT(*), "
                "SUM(i.error = 1) FROM t_inspection i WHERE i.datetime >= ? AND i.datetime < ? "
                "GROUP BY DATE(i.datetime), i.product_name",
                {DbParam::Text(DateText(from)), DbParam::Text(DateText(to))}, rows)) {
        return false;
    }
    for (const DbRow& row : rows) {
        const QDate day = QDate::fromString(DbText(row, 0), QStringLiteral("yyyy-MM-dd"));
        parts.productDays[day][DbText(row, 1)] = {DbCount(row, 2), DbCount(row, 3)};
    }
    // Vehicle counts cover only the current month: for a range wholly before the month start,
    // vehiclesFrom >= to and the query is skipped.
    const QDate vehiclesFrom = std::max(from, monthStart);
    if (vehiclesFrom >= to) {
        return true;
    }
    if (!select("SELECT i.ugv_id, COUNT(*), SUM(i.error = 1) FROM t_inspection i "
                "WHERE i.datetime >= ? AND i.datetime < ? GROUP BY i.ugv_id",
                {DbParam::Text(DateText(vehiclesFrom)), DbParam::Text(DateText(to))}, rows)) {
        return false;
    }
    for (const DbRow& row : rows) {
        parts.vehicleMonth[DbText(row, 0)] = {DbCount(row, 1), DbCount(row, 2)};
    }
    return true;
}

void Add(RunCounts& counts, const RunCounts& more) {
    counts.runs += more.runs;
    counts.ng += more.ng;
}

}  // namespace

QueryStatus CResultQueries::overview(const QDate& today, Overview& out, COverviewCache* cache) {
    Session session(*this);
    if (const QueryStatus status = session.open(); status != QueryStatus::Ok) {
        return status;
    }
    out = {};
    out.today = today;
    const QDate monthStart(today.year(), today.month(), 1);
    const QDate tomorrow = today.addDays(1);
    // With kOverviewDays 30 the chart starts 29 days before today, so it spans 30 days.
    const QDate firstDay = today.addDays(-(kOverviewDays - 1));
    // The past range must cover both the chart and the month: on the 5th it starts at firstDay,
    // and on the 31st at the 1st, because firstDay is then the 2nd.
    const QDate rangeStart = std::min(monthStart, firstDay);
    Selector select = [&session](const QByteArray& statement, const std::vector<DbParam>& params,
                                 std::vector<DbRow>& rows) {
        return session.select(statement, params, rows);
    };

    // The days before today: from the cache while no row for them came in since.
    std::vector<DbRow> rows;
    // The highest run number is taken before any counting and recorded as seen, so a row added
    // during this call is still caught as late by the next one.
    if (!select("SELECT COALESCE(MAX(num), 0) FROM t_inspection", {}, rows)) {
        return session.failed();
    }
    const qint64 maxNum = rows.empty() ? 0 : DbCount(rows.front(), 0);
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    COverviewCache::Parts past;
    bool havePast = false;
    if (cache != nullptr) {
        std::lock_guard lock(cache->m_mutex);
        // Usable only when filled on the same day (m_maxNum starts at -1) and younger than
        // kMaxAge_s, 600 s.
        if (cache->m_today == today && cache->m_maxNum >= 0 &&
            nowMs - cache->m_madeMs < COverviewCache::kMaxAge_s * 1000) {
            past = cache->m_past;
            havePast = true;
        }
    }
    if (havePast) {
        std::lock_guard lock(cache->m_mutex);
        const qint64 seen = cache->m_maxNum;
        std::vector<DbRow> late;
        // Rows numbered after the last one seen but dated before today are late results for cached
        // days; any such row, or an empty answer, discards the cache.
        if (!select("SELECT COUNT(*) FROM t_inspection WHERE num > ? AND datetime < ?",
                    {DbParam::Integer(seen), DbParam::Text(DateText(today))}, late)) {
            return session.failed();
        }
        havePast = !late.empty() && DbCount(late.front(), 0) == 0;
        if (havePast) {
            // Raising the seen number means later checks skip rows already known to belong to
            // today.
            cache->m_maxNum = std::max(seen, maxNum);
        }
    }
    if (!havePast) {
        past = {};
        // The past covers [rangeStart, today); the cache is replaced with it and stamped with this
        // call's maxNum and time.
        if (!ReadOverviewParts(select, rangeStart, today, monthStart, past)) {
            return session.failed();
        }
        if (cache != nullptr) {
            std::lock_guard lock(cache->m_mutex);
            cache->m_today = today;
            cache->m_maxNum = maxNum;
            cache->m_madeMs = nowMs;
            cache->m_past = past;
        }
    }
    COverviewCache::Parts current;
    // Today is always read fresh, since its counts change with every run.
    if (!ReadOverviewParts(select, today, tomorrow, monthStart, current)) {
        return session.failed();
    }

    std::map<QString, GroupCounts> products;
    std::map<QDate, RunCounts> byDay;
    for (const COverviewCache::Parts* parts : {&past, &current}) {
        for (const auto& [day, perProduct] : parts->productDays) {
            for (const auto& [product, counts] : perProduct) {
                // A day counts for the chart from firstDay on and for the product and month totals
                // from monthStart on; the past range holds days meeting either condition.
                if (day >= firstDay) {
                    Add(byDay[day], counts);
                }
                if (day < monthStart) {
                    continue;
                }
                GroupCounts& group = products[product];
                group.name = product;
                Add(group.month, counts);
                Add(out.month_counts, counts);
                if (day == today) {
                    Add(group.today, counts);
                    Add(out.today_counts, counts);
                }
            }
        }
    }
    // std::map leaves products sorted by name.
    for (const auto& [name, group] : products) {
        out.products.push_back(group);
    }
    std::map<QString, GroupCounts> vehicles;
    for (const auto& [name, counts] : past.vehicleMonth) {
        vehicles[name].name = name;
        Add(vehicles[name].month, counts);
    }
    // Vehicles get today counts only from current; the past adds to month alone.
    for (const auto& [name, counts] : current.vehicleMonth) {
        vehicles[name].name = name;
        Add(vehicles[name].month, counts);
        Add(vehicles[name].today, counts);
    }
    for (const auto& [name, group] : vehicles) {
        out.vehicles.push_back(group);
    }
    // Every chart day is listed oldest first, with zero counts for days without runs, so days
    // always holds kOverviewDays entries.
    for (QDate day = firstDay; day <= today; day = day.addDays(1)) {
        const auto found = byDay.find(day);
        out.days.push_back({day, found == byDay.end() ? RunCounts{} : found->second});
    }

    // The newest kOverviewLastRows runs by number, whatever their date.
    if (!session.select(
            QByteArray("SELECT ") + kRowColumns + kRowTables + "ORDER BY i.num DESC LIMIT ?",
            {DbParam::Integer(kOverviewLastRows)}, rows)) {
        return session.failed();
    }
    for (const DbRow& row : rows) {
        out.last.push_back(ReadRow(row));
    }
    return QueryStatus::Ok;
}

QueryStatus CResultQueries::results(const ResultFilter& filter, ResultPage& out) {
    Session session(*this);
    if (const QueryStatus status = session.open(); status != QueryStatus::Ok) {
        return status;
    }
    out = {};
    const Where where = FilterWhere(filter);
    std::vector<DbRow> rows;
    // Without a mission filter no clause names m, so the count reads t_inspection alone.
    const QByteArray countTables =
        where.needsMission ? QByteArray(kRowTables) : QByteArray("FROM t_inspection i ");
    // Counted up to a limit: beyond it the page says "more than", and a year of the fleet costs
    // no more than the limit's rows.
    std::vector<DbParam> countParams = where.params;
    // The inner select stops after kCountLimit + 1 rows: 100001 counted gives a total of 100000
    // with moreThanTotal set, while exactly 100000 is shown without "more than".
    countParams.push_back(DbParam::Integer(kCountLimit + 1));
    if (!session.select(
            "SELECT COUNT(*) FROM (SELECT 1 " + countTables + where.text + "LIMIT ?) counted",
            countParams, rows)) {
        return session.failed();
    }
    const qint64 counted = rows.empty() ? 0 : DbCount(rows.front(), 0);
    out.total = std::min<qint64>(counted, kCountLimit);
    out.moreThanTotal = counted > kCountLimit;
    std::vector<DbParam> params = where.params;
    params.push_back(DbParam::Integer(ResultFilter::kPageSize));
    // The offset is computed in long long: page 3 skips 100 rows.
    params.push_back(
        DbParam::Integer(static_cast<long long>(filter.page - 1) * ResultFilter::kPageSize));
    // num breaks ties between equal start times, so consecutive pages neither repeat nor skip
    // rows.
    if (!session.select(QByteArray("SELECT ") + kRowColumns + kRowTables + where.text +
                            "ORDER BY i.datetime DESC, i.num DESC LIMIT ? OFFSET ?",
                        params, rows)) {
        return session.failed();
    }
    for (const DbRow& row : rows) {
        out.rows.push_back(ReadRow(row));
    }
    return QueryStatus::Ok;
}

QueryStatus CResultQueries::exportRows(const ResultFilter& filter, std::vector<ResultRow>& out) {
    Session session(*this);
    if (const QueryStatus status = session.open(); status != QueryStatus::Ok) {
        return status;
    }
    out.clear();
    const Where where = FilterWhere(filter);
    std::vector<DbParam> params = where.params;
    // One row over the limit is fetched to tell "exactly the limit" from "more", and a larger
    // result is refused whole rather than cut.
    params.push_back(DbParam::Integer(kMaxExportRows + 1));
    std::vector<DbRow> rows;
    if (!session.select(QByteArray("SELECT ") + kRowColumns + kRowTables + where.text +
                            "ORDER BY i.datetime DESC, i.num DESC LIMIT ?",
                        params, rows)) {
        return session.failed();
    }
    if (static_cast<qint64>(rows.size()) > kMaxExportRows) {
        m_error = QStringLiteral("more than %1 rows match: narrow the filter").arg(kMaxExportRows);
        return QueryStatus::TooManyRows;
    }
    out.reserve(rows.size());
    for (const DbRow& row : rows) {
        out.push_back(ReadRow(row));
    }
    return QueryStatus::Ok;
}

QueryStatus CResultQueries::run(int num, ResultRow& out, bool& found) {
    // Set first, so found is also false on every non-Ok return.
    found = false;
    Session session(*this);
    if (const QueryStatus status = session.open(); status != QueryStatus::Ok) {
        return status;
    }
    std::vector<DbRow> rows;
    if (!session.select(QByteArray("SELECT ") + kRowColumns + kRowTables + "WHERE i.num = ?",
                        {DbParam::Integer(num)}, rows)) {
        return session.failed();
    }
    // num is unique here; an empty result is still Ok, with found left false.
    if (!rows.empty()) {
        out = ReadRow(rows.front());
        found = true;
    }
    return QueryStatus::Ok;
}
