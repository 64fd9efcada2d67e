#pragma once
// The read side of the result tables for station-web: every statement is prepared and every value
// bound, each call opens its own connection with the station's time limits (and a limit per
// statement on top), so a database that is away or frozen costs a page seconds and gives a
// status the page can name.

#include "storage/DbConnection.h"
#include "storage/DbProfile.h"
#include "storage/DbRow.h"
#include "web/ResultFilter.h"

#include <QDate>
#include <QString>

#include <functional>
#include <map>
#include <mutex>
#include <vector>

// The longest one statement of station-web may run on the server.
inline constexpr int kWebStatementLimit_s = 5;

struct ResultRow {
    int num = 0;
    QString product;
    QString sensor;
    QString barcode;
    QString dateTime;  // "YYYY-MM-DD HH:MM:SS", the run's start
    bool ng = false;
    double ngTime_s = 0.0;
    double peak_dB = 0.0;
    QString topImage;
    QString bottomImage;
    QString wave;
    QString plant;
    QString vehicle;
    QString mission;
};

struct RunCounts {
    qint64 runs = 0;
    qint64 ng = 0;
    qint64 pass() const { return runs - ng; }
    // Percent; 0 without runs.
    double ngRate() const { return runs > 0 ? 100.0 * static_cast<double>(ng) / runs : 0.0; }
};

struct GroupCounts {
    QString name;
    RunCounts today;
    RunCounts month;
};

struct DayRate {
    QDate day;
    RunCounts counts;
};

struct Overview {
    QDate today;
    RunCounts today_counts;
    RunCounts month_counts;
    std::vector<GroupCounts> products;
    std::vector<GroupCounts> vehicles;
    std::vector<DayRate> days;  // the last kOverviewDays days, oldest first, every day present
    std::vector<ResultRow> last;
};

struct ResultPage {
    // The most rows a result page counts; the CSV export still writes every row.
    static constexpr qint64 kCountLimit = 100000;

    std::vector<ResultRow> rows;
    qint64 total = 0;            // rows the filter matches, at most kCountLimit
    bool moreThanTotal = false;  // more than kCountLimit match
};

// Counts of the days before today, kept between overviews: the station only adds result rows, so
// they stay right until a row for one of those days comes in (a result held while the database
// was away), which the next overview sees by the rows numbered after the last one it saw. Kept
// at most kMaxAge_s, and never across midnight. Any thread.
class COverviewCache {
  public:
    static constexpr int kMaxAge_s = 600;

    struct Parts {
        std::map<QDate, std::map<QString, RunCounts>> productDays;
        std::map<QString, RunCounts> vehicleMonth;
    };

  private:
    friend class CResultQueries;
    std::mutex m_mutex;
    QDate m_today;
    qint64 m_maxNum = -1;
    qint64 m_madeMs = 0;
    Parts m_past;
};

enum class QueryStatus {
    Ok,
    Unreachable,  // no connection in time: a 503 page
    Failed,       // the server refused or a time limit ran out: a 503 page with the reason
    TooManyRows,  // an export that would pass kMaxExportRows: a 400 page
};

class CResultQueries {
  public:
    static constexpr int kOverviewDays = 30;
    static constexpr int kOverviewLastRows = 50;
    // The most rows one CSV export writes: beyond it the export is refused, not cut.
    static constexpr qint64 kMaxExportRows = 200000;

    explicit CResultQueries(DbProfile results);

    // With a cache, the days before today are read once and then only checked.
    QueryStatus overview(const QDate& today, Overview& out, COverviewCache* cache = nullptr);
    QueryStatus results(const ResultFilter& filter, ResultPage& out);
    // Every row the filter matches, newest first (the page number is not used).
    QueryStatus exportRows(const ResultFilter& filter, std::vector<ResultRow>& out);
    // found is false for a run number without a row.
    QueryStatus run(int num, ResultRow& out, bool& found);

    const QString& error() const { return m_error; }

    using Selector =
        std::function<bool(const QByteArray&, const std::vector<DbParam>&, std::vector<DbRow>&)>;

  private:
    static constexpr qint64 kCountLimit = ResultPage::kCountLimit;
    class Session;

    DbProfile m_profile;
    QString m_error;
};
