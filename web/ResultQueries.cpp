#include "web/ResultQueries.h"

#include "storage/DbConnection.h"

#include <map>
#include <memory>

namespace {

// The row columns every list reads, in ResultRow's order. The mission sits beside the row.
constexpr const char* kRowColumns =
    "i.num, i.product_name, i.sensor_type, i.barcode, "
    "DATE_FORMAT(i.datetime, '%Y-%m-%d %H:%i:%s'), i.error, i.t_stamp, i.t_peak, "
    "i.t_filename_img, i.b_filename_img, i.t_filename_wave, i.plant_id, i.ugv_id, "
    "COALESCE(m.mission_id, '') ";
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
    row.num = DbInt(r, 0);
    row.product = DbText(r, 1);
    row.sensor = DbText(r, 2);
    row.barcode = DbText(r, 3);
    row.dateTime = DbText(r, 4);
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
    bool needsMission = false;
};

Where FilterWhere(const ResultFilter& filter) {
    Where where;
    where.text = "WHERE i.datetime >= ? AND i.datetime < ? ";
    where.params.push_back(DbParam::Text(DateText(filter.from)));
    where.params.push_back(DbParam::Text(DateText(filter.to.addDays(1))));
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
        m_connection = CDbConnection::Open(m_owner.m_profile);
        if (!m_connection) {
            m_owner.m_error = QStringLiteral("the result database (%1:%2) did not answer")
                                  .arg(m_owner.m_profile.host)
                                  .arg(m_owner.m_profile.port);
            return QueryStatus::Unreachable;
        }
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
        return m_connection->selectPrepared(statement, params, rows);
    }

    QueryStatus failed() {
        m_owner.m_error = m_connection->errorText();
        return QueryStatus::Failed;
    }

  private:
    CResultQueries& m_owner;
    std::unique_ptr<CDbConnection> m_connection;
};

CResultQueries::CResultQueries(DbProfile results) : m_profile(std::move(results)) {}

QueryStatus CResultQueries::overview(const QDate& today, Overview& out) {
    Session session(*this);
    if (const QueryStatus status = session.open(); status != QueryStatus::Ok) {
        return status;
    }
    out = {};
    out.today = today;
    const QDate monthStart(today.year(), today.month(), 1);
    const QDate tomorrow = today.addDays(1);
    const QDate firstDay = today.addDays(-(kOverviewDays - 1));

    // Two passes over the index: per day and product (the products' counts and the daily
    // rates), and per vehicle for the month with today's share.
    const QDate rangeStart = std::min(monthStart, firstDay);
    std::vector<DbRow> rows;
    if (!session.select("SELECT DATE_FORMAT(i.datetime, '%Y-%m-%d'), i.product_name, COUNT(*), "
                        "SUM(i.error = 1) FROM t_inspection i WHERE i.datetime >= ? AND "
                        "i.datetime < ? GROUP BY DATE(i.datetime), i.product_name",
                        {DbParam::Text(DateText(rangeStart)), DbParam::Text(DateText(tomorrow))},
                        rows)) {
        return session.failed();
    }
    std::map<QString, GroupCounts> products;
    std::map<QDate, RunCounts> byDay;
    const auto add = [](RunCounts& counts, const RunCounts& more) {
        counts.runs += more.runs;
        counts.ng += more.ng;
    };
    for (const DbRow& row : rows) {
        const QDate day = QDate::fromString(DbText(row, 0), QStringLiteral("yyyy-MM-dd"));
        const QString product = DbText(row, 1);
        const RunCounts counts{DbCount(row, 2), DbCount(row, 3)};
        if (day >= firstDay) {
            add(byDay[day], counts);
        }
        if (day < monthStart) {
            continue;
        }
        GroupCounts& group = products[product];
        group.name = product;
        add(group.month, counts);
        add(out.month_counts, counts);
        if (day == today) {
            add(group.today, counts);
            add(out.today_counts, counts);
        }
    }
    for (const auto& [name, group] : products) {
        out.products.push_back(group);
    }
    if (!session.select("SELECT i.ugv_id, COUNT(*), SUM(i.error = 1), SUM(i.datetime >= ?), "
                        "SUM(i.datetime >= ? AND i.error = 1) FROM t_inspection i "
                        "WHERE i.datetime >= ? AND i.datetime < ? GROUP BY i.ugv_id "
                        "ORDER BY i.ugv_id",
                        {DbParam::Text(DateText(today)), DbParam::Text(DateText(today)),
                         DbParam::Text(DateText(monthStart)), DbParam::Text(DateText(tomorrow))},
                        rows)) {
        return session.failed();
    }
    for (const DbRow& row : rows) {
        GroupCounts group;
        group.name = DbText(row, 0);
        group.month = {DbCount(row, 1), DbCount(row, 2)};
        group.today = {DbCount(row, 3), DbCount(row, 4)};
        out.vehicles.push_back(group);
    }
    for (QDate day = firstDay; day <= today; day = day.addDays(1)) {
        const auto found = byDay.find(day);
        out.days.push_back({day, found == byDay.end() ? RunCounts{} : found->second});
    }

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
    const QByteArray countTables =
        where.needsMission ? QByteArray(kRowTables) : QByteArray("FROM t_inspection i ");
    // Counted up to a limit: beyond it the page says "more than", and a year of the fleet costs
    // no more than the limit's rows.
    std::vector<DbParam> countParams = where.params;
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
    params.push_back(
        DbParam::Integer(static_cast<long long>(filter.page - 1) * ResultFilter::kPageSize));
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
    params.push_back(DbParam::Integer(kMaxExportRows + 1));
    std::vector<DbRow> rows;
    if (!session.select(QByteArray("SELECT ") + kRowColumns + kRowTables + where.text +
                            "ORDER BY i.datetime DESC, i.num DESC LIMIT ?",
                        params, rows)) {
        return session.failed();
    }
    if (static_cast<qint64>(rows.size()) > kMaxExportRows) {
        m_error = QStringLiteral("more than %1 rows match: narrow the filter").arg(kMaxExportRows);
        return QueryStatus::Failed;
    }
    out.reserve(rows.size());
    for (const DbRow& row : rows) {
        out.push_back(ReadRow(row));
    }
    return QueryStatus::Ok;
}

QueryStatus CResultQueries::run(int num, ResultRow& out, bool& found) {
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
    if (!rows.empty()) {
        out = ReadRow(rows.front());
        found = true;
    }
    return QueryStatus::Ok;
}
