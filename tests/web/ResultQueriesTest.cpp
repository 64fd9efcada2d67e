// The read side against the real server: the overview's counts per product and vehicle, the
// daily rates, the filters, the paging and the export, all computed from the fleet table the rows
// were written from (through the station's own result statements).
#include "storage/DbConnection.h"
#include "tests/support/QStringPrinter.h"
#include "tests/web/WebTestData.h"
#include "web/ResultQueries.h"
#include "web/WebPages.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

namespace {

// One WebTestData is built before the first test and deleted after the last, so its database rows
// are shared by every test of this fixture, and these tests only read them.
class ResultQueriesTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { s_data = new WebTestData; }
    static void TearDownTestSuite() {
        delete s_data;
        s_data = nullptr;
    }
    // Owned by the suite hooks above; it is null outside the suite.
    static WebTestData* s_data;

    // Every recorded run as the table says it, the evidence and outside runs included.
    static std::vector<PlannedRun> AllRuns() {
        // runs() omits two rows the data also writes: the evidence run and the outside run, both
        // from today and both NG, the outside one without a mission. If they are not added here,
        // every expected count is off by two.
        std::vector<PlannedRun> all = s_data->runs();
        all.push_back({0, WebTestData::EvidenceProduct(), QStringLiteral("UGV-01"), true,
                       QStringLiteral("M-EVIDENCE")});
        all.push_back({0, QStringLiteral("P-OUT"), QStringLiteral("UGV-09"), true, QString()});
        return all;
    }
};

WebTestData* ResultQueriesTest::s_data = nullptr;

}  // namespace

TEST_F(ResultQueriesTest, OverviewCountsEveryProductAndVehicleForTodayAndTheMonth) {
    CResultQueries queries(s_data->resultsProfile());
    const QDate today = QDate::currentDate();
    Overview overview;
    ASSERT_EQ(queries.overview(today, overview), QueryStatus::Ok) << queries.error().toStdString();

    // Product or vehicle name to its (today, month) counts, built the same way the overview is
    // expected to build them.
    std::map<QString, std::pair<RunCounts, RunCounts>> products;
    std::map<QString, std::pair<RunCounts, RunCounts>> vehicles;
    RunCounts todayCounts;
    RunCounts monthCounts;
    // A run counts for the month when its day is on or after the first. For example, on the 3rd a
    // run five days old belongs to the previous month and is left out.
    const QDate monthStart(today.year(), today.month(), 1);
    for (const PlannedRun& run : AllRuns()) {
        const QDate day = today.addDays(-run.daysAgo);
        const auto add = [&run](RunCounts& counts) {
            ++counts.runs;
            counts.ng += run.ng ? 1 : 0;
        };
        if (day >= monthStart) {
            add(products[run.product].second);
            add(vehicles[run.vehicle].second);
            add(monthCounts);
        }
        // A run from today also passed the month test above, so it is counted in both halves of
        // the pair.
        if (day == today) {
            add(products[run.product].first);
            add(vehicles[run.vehicle].first);
            add(todayCounts);
        }
    }
    EXPECT_EQ(overview.today_counts.runs, todayCounts.runs);
    EXPECT_EQ(overview.today_counts.ng, todayCounts.ng);
    EXPECT_EQ(overview.month_counts.runs, monthCounts.runs);
    EXPECT_EQ(overview.month_counts.ng, monthCounts.ng);
    const auto check = [](const std::vector<GroupCounts>& got,
                          const std::map<QString, std::pair<RunCounts, RunCounts>>& expected) {
        // Equal sizes, together with every returned name being found, mean the overview has
        // exactly the expected groups.
        ASSERT_EQ(got.size(), expected.size());
        for (const GroupCounts& group : got) {
            const auto found = expected.find(group.name);
            ASSERT_NE(found, expected.end()) << group.name.toStdString();
            EXPECT_EQ(group.today.runs, found->second.first.runs) << group.name.toStdString();
            EXPECT_EQ(group.today.ng, found->second.first.ng) << group.name.toStdString();
            EXPECT_EQ(group.month.runs, found->second.second.runs) << group.name.toStdString();
            EXPECT_EQ(group.month.ng, found->second.second.ng) << group.name.toStdString();
        }
    };
    check(overview.products, products);
    check(overview.vehicles, vehicles);

    // Thirty days, oldest first, days without runs at zero; the 35- and 400-day-old runs are out.
    ASSERT_EQ(overview.days.size(), 30u);
    // Index 0 is the day 29 days ago and index 29 is today, so a run of age a sits at index 29 -
    // a.
    EXPECT_EQ(overview.days.front().day, today.addDays(-29));
    EXPECT_EQ(overview.days.back().day, today);
    std::map<int, RunCounts> byAge;
    for (const PlannedRun& run : AllRuns()) {
        // byAge also gathers the 35- and 400-day-old runs, but the loop below reads only ages 0 to
        // 29; operator[] gives zero counts for days without runs.
        ++byAge[run.daysAgo].runs;
        byAge[run.daysAgo].ng += run.ng ? 1 : 0;
    }
    for (int age = 0; age < 30; ++age) {
        const DayRate& day = overview.days[static_cast<std::size_t>(29 - age)];
        EXPECT_EQ(day.counts.runs, byAge[age].runs) << age;
        EXPECT_EQ(day.counts.ng, byAge[age].ng) << age;
    }
    // The last results, newest first, with their missions.
    ASSERT_EQ(overview.last.size(), AllRuns().size());
    EXPECT_EQ(overview.last.front().num, s_data->outsideRun());
    EXPECT_EQ(overview.last[1].mission, QStringLiteral("M-EVIDENCE"));
    // Exact equality holds because 1.5 and 81.5 are exactly representable as doubles.
    EXPECT_EQ(overview.last[1].ngTime_s, 1.5);
    EXPECT_EQ(overview.last[1].peak_dB, 81.5);
}

TEST_F(ResultQueriesTest, FiltersPagesAndTheExportSelectTheSameRows) {
    CResultQueries queries(s_data->resultsProfile());
    const QDate today = QDate::currentDate();
    // Each case pairs a query string with a predicate over the planned runs; the rows it matches
    // are the rows the page, the export and the CSV must hold.
    const struct {
        const char* query;
        std::function<bool(const PlannedRun&)> matches;
    } cases[] = {
        {"", [](const PlannedRun& r) { return r.daysAgo < 30; }},
        {"verdict=ng", [](const PlannedRun& r) { return r.daysAgo < 30 && r.ng; }},
        {"verdict=ok&vehicle=UGV-01",
         [](const PlannedRun& r) {
             // With no from or to, the range is the last 30 days including today, so daysAgo runs
             // from 0 to 29.
             return r.daysAgo < 30 && !r.ng && r.vehicle == QLatin1String("UGV-01");
         }},
        {"product=%EC%97%94%EC%A7%84-A",
         [](const PlannedRun& r) {
             // The product value in the query is percent-encoded UTF-8, and it must select the
             // same runs as this name.
             return r.daysAgo < 30 && r.product == QStringLiteral("엔진-A");
         }},
        {"mission=M-1",
         [](const PlannedRun& r) { return r.daysAgo < 30 && r.mission == QLatin1String("M-1"); }},
        {"product=%3Cscript%3Ealert(1)%3C%2Fscript%3E",
         [](const PlannedRun& r) { return r.product == WebTestData::ScriptProduct(); }},
        {"product=x%27%20OR%20%271%27=%271", [](const PlannedRun&) { return false; }},
    };
    for (const auto& c : cases) {
        QString error;
        // today is passed in so the default range is counted back from it.
        auto filter = ParseResultFilter(QUrlQuery(QString::fromUtf8(c.query)), today, &error);
        ASSERT_TRUE(filter) << c.query;
        int expected = 0;
        for (const PlannedRun& run : AllRuns()) {
            expected += c.matches(run) ? 1 : 0;
        }
        ResultPage page;
        ASSERT_EQ(queries.results(*filter, page), QueryStatus::Ok) << queries.error().toStdString();
        EXPECT_EQ(page.total, expected) << c.query;
        // Only the first page is fetched, so it holds at most kPageSize rows.
        EXPECT_EQ(static_cast<int>(page.rows.size()), std::min(expected, ResultFilter::kPageSize));
        std::vector<ResultRow> exported;
        ASSERT_EQ(queries.exportRows(*filter, exported), QueryStatus::Ok);
        ASSERT_EQ(static_cast<int>(exported.size()), expected) << c.query;
        // The export begins with the first page's rows in the same order, so both sort alike.
        for (std::size_t i = 0; i < page.rows.size(); ++i) {
            EXPECT_EQ(exported[i].num, page.rows[i].num);
        }
        // The CSV holds a header and exactly those rows.
        const QByteArray csv = ResultsCsv(exported);
        // Every CSV line ends in CRLF, so the line count is the rows plus one header, provided no
        // field holds a CRLF of its own.
        EXPECT_EQ(csv.count("\r\n"), expected + 1) << c.query;
        // A page past the end is empty, not an error.
        filter->page = 1000;
        ASSERT_EQ(queries.results(*filter, page), QueryStatus::Ok);
        EXPECT_TRUE(page.rows.empty());
        EXPECT_EQ(page.total, expected);
    }
    // A range of a single day long ago.
    QString error;
    // Only one run is 400 days old; setting from and to to the same day still includes that whole
    // day.
    const QDate old = today.addDays(-400);
    const auto filter = ParseResultFilter(
        QUrlQuery(QStringLiteral("from=%1&to=%1").arg(old.toString(QStringLiteral("yyyy-MM-dd")))),
        today, &error);
    ASSERT_TRUE(filter);
    ResultPage page;
    ASSERT_EQ(queries.results(*filter, page), QueryStatus::Ok);
    ASSERT_EQ(page.total, 1);
    EXPECT_EQ(page.rows.front().mission, QStringLiteral("M-9"));
}

// Names stored in the database must reach the HTML escaped, as text and not as markup, on the
// overview, results and run pages alike.
TEST_F(ResultQueriesTest, NamesFromTheDatabaseAreTextOnEveryPage) {
    CResultQueries queries(s_data->resultsProfile());
    Overview overview;
    ASSERT_EQ(queries.overview(QDate::currentDate(), overview), QueryStatus::Ok);
    ResultRow row;
    bool found = false;
    // The test data's fifth recorded run is the one whose product name is a script tag.
    const int scriptRun = s_data->numbers()[4];
    ASSERT_EQ(queries.run(scriptRun, row, found), QueryStatus::Ok);
    ASSERT_TRUE(found);
    EXPECT_EQ(row.product, WebTestData::ScriptProduct());
    ResultFilter filter;
    filter.from = filter.to = QDate::currentDate();
    ResultPage page;
    page.rows = {row};
    page.total = 1;
    // The three pages are each rendered from the same hostile row or overview and are checked the
    // same way.
    for (const QByteArray& html :
         {OverviewPage(overview), ResultsPage(filter, page), RunPage(row, {})}) {
        EXPECT_FALSE(html.contains("<script>alert")) << html.toStdString();
        EXPECT_FALSE(html.contains("M-<b>"));
        EXPECT_FALSE(html.contains("UGV-\"3\""));
        EXPECT_TRUE(html.contains("&lt;script&gt;alert(1)&lt;/script&gt;"));
    }
    // The mission is shown only on the run page, so only there can its escaped form be expected.
    EXPECT_TRUE(RunPage(row, {}).contains("M-&lt;b&gt;"));

    // An unknown number is not an error: the query answers Ok and sets found to false.
    ASSERT_EQ(queries.run(999999999, row, found), QueryStatus::Ok);
    EXPECT_FALSE(found);
}

// This test builds its own data, because the rows it adds would change the counts the fixture's
// tests expect.
TEST(OverviewCacheTest, ALateRowForAPastDayIsCountedOnTheNextOverview) {
    WebTestData data;
    CResultQueries queries(data.resultsProfile());
    COverviewCache cache;
    const QDate today = QDate::currentDate();
    Overview before;
    // The first call fills the cache; a second call with nothing new must give the same counts.
    ASSERT_EQ(queries.overview(today, before, &cache), QueryStatus::Ok);
    Overview again;
    ASSERT_EQ(queries.overview(today, again, &cache), QueryStatus::Ok);
    // Index 27 is the day two days ago (29 - 2).
    EXPECT_EQ(again.days[27].counts.runs, before.days[27].counts.runs);
    // A result held while the database was away lands two days late; one of today as well.
    data.addRun({2, QStringLiteral("P-LATE"), QStringLiteral("UGV-01"), true, QString()});
    data.addRun({0, QStringLiteral("P-LATE"), QStringLiteral("UGV-01"), false, QString()});
    Overview after;
    ASSERT_EQ(queries.overview(today, after, &cache), QueryStatus::Ok);
    EXPECT_EQ(after.days[27].counts.runs, before.days[27].counts.runs + 1);
    EXPECT_EQ(after.days[27].counts.ng, before.days[27].counts.ng + 1);
    EXPECT_EQ(after.days[29].counts.runs, before.days[29].counts.runs + 1);
    EXPECT_EQ(after.today_counts.runs, before.today_counts.runs + 1);
    // The same as an overview without the cache.
    Overview fresh;
    // Without the cache every count is computed afresh, so the cached answer must match it
    // exactly.
    ASSERT_EQ(queries.overview(today, fresh), QueryStatus::Ok);
    EXPECT_EQ(after.month_counts.runs, fresh.month_counts.runs);
    EXPECT_EQ(after.month_counts.ng, fresh.month_counts.ng);
    ASSERT_EQ(after.products.size(), fresh.products.size());
    ASSERT_EQ(after.vehicles.size(), fresh.vehicles.size());
    // Groups are compared by index, so the cached and fresh lists must also come in the same
    // order.
    for (std::size_t i = 0; i < fresh.vehicles.size(); ++i) {
        EXPECT_EQ(after.vehicles[i].name, fresh.vehicles[i].name);
        EXPECT_EQ(after.vehicles[i].month.runs, fresh.vehicles[i].month.runs);
        EXPECT_EQ(after.vehicles[i].today.runs, fresh.vehicles[i].today.runs);
    }
    for (std::size_t i = 0; i < fresh.days.size(); ++i) {
        EXPECT_EQ(after.days[i].counts.runs, fresh.days[i].counts.runs) << i;
    }
}

TEST_F(ResultQueriesTest, ADatabaseThatIsAwayIsToldWithinTheConnectLimit) {
    // The overview must report Unreachable and give up in under four seconds, with an error saying
    // the server did not answer.
    CResultQueries queries(UnreachableProfile(s_data->resultsProfile()));
    QElapsedTimer clock;
    clock.start();
    Overview overview;
    EXPECT_EQ(queries.overview(QDate::currentDate(), overview), QueryStatus::Unreachable);
    EXPECT_LT(clock.elapsed(), 4000);
    EXPECT_TRUE(queries.error().contains(QStringLiteral("did not answer")));
    // Here the server answers but the database does not exist; any status other than Ok is
    // accepted.
    DbProfile missing = s_data->resultsProfile();
    missing.database = QStringLiteral("ut_web_no_such_database");
    CResultQueries refused(missing);
    EXPECT_NE(refused.overview(QDate::currentDate(), overview), QueryStatus::Ok);
}

// Logs in as the web account to prove its grants: it may read the results tables and the product
// table in the other database, and nothing else.
TEST(WebAccountTest, TheReadOnlyAccountReadsResultsAndWritesNothing) {
    DbProfile profile = LocalDbProfile();
    profile.user = QStringLiteral("station_web");
    profile.password = QStringLiteral("7391");
    auto connection = CDbConnection::Open(profile);
    ASSERT_TRUE(connection) << "deploy/accounts.sql makes station_web";
    std::vector<DbRow> rows;
    // A prepared statement with a bound integer parameter must succeed for this account.
    EXPECT_TRUE(connection->selectPrepared("SELECT COUNT(*) FROM t_inspection WHERE num > ?",
                                           {DbParam::Integer(0)}, rows))
        << connection->errorText().toStdString();
    EXPECT_TRUE(connection->selectPrepared(
        "SELECT COUNT(*) FROM vorn_web_db_v1.t_product WHERE product_name = ?",
        {DbParam::Text(QStringLiteral("엔진-B2"))}, rows));
    // Every write, and every read of a table outside the account's grant, must be refused by the
    // server with the error number checked below.
    for (const char* write :
         {"INSERT INTO t_inspection(product_name) VALUES ('web')", "DELETE FROM t_inspection",
          "UPDATE vorn_web_db_v1.t_product SET time = 1", "DROP TABLE t_summary",
          "SELECT COUNT(*) FROM t_summary", "SELECT COUNT(*) FROM vorn_local_db.t_sensor"}) {
        EXPECT_FALSE(connection->execute(write)) << write;
        EXPECT_EQ(connection->errorNumber(), 1142u) << write;  // command denied
    }
}
