// SelectProduct against the real server: the product record, the day counters' rows, the
// "Top" sensor settings and what the camera is told.
#include "app/TimerTable.h"
#include "inspection/ProductSelector.h"
#include "storage/ProductTable.h"
#include "storage/SensorColumns.h"
#include "storage/SensorTable.h"
#include "storage/StationStorage.h"
#include "tests/storage/DbTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RecordingDialogs.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

namespace {

// Fixture wiring a CStationStorage and a CProductSelector to the real database, with fake hosts
// that record what the selector publishes. Each test gets its own name prefix and its own day, so
// its product and summary rows can be found and deleted afterwards.
class SelectProductTest : public ::testing::Test {
  protected:
    // The storage is built first because the selector is built from its profiles, counter store
    // and product record. The day clock returns the fixture's unique day, so summary rows land on
    // a date no other test uses. The ping callback records each address it is asked about and
    // answers with pingAnswers, which lets a test make the camera look silent.
    void SetUp() override {
        ASSERT_TRUE(db.ok());
        prefix = UniqueName(QStringLiteral("select"));
        day = UniqueDay();
        config.Sensor_Default_Ip = QStringLiteral("127.0.0.7");
        config.Camera_Brightness = 61;
        storage = std::make_unique<CStationStorage>(
            config, results, display, CStationStorage::Clocks{[this] { return day; }});
        selector = std::make_unique<CProductSelector>(
            storage->profiles(), config, storage->counterStore(), storage->productRecord(),
            selection, [this](const QString& address) {
                pinged << address;
                return pingAnswers;
            });
    }
    // The selector is destroyed before the storage it was built from. Then the test's rows are
    // deleted, along with every summary row of its day, 'Today' included.
    void TearDown() override {
        selector.reset();
        storage.reset();
        DeleteTestRows(db, prefix);
        db.query(QStringLiteral("DELETE FROM vorn_alpha_v1_ch2.t_summary WHERE date = %1")
                     .arg(Quoted(day)));
    }

    // Product and "Top" row in both databases, with a few distinctive settings.
    QString createProduct(const QString& tag, int seconds) {
        const QString name = prefix + "-" + tag;
        // EXPECT rather than ASSERT, because gtest's fatal assertions only work in functions
        // returning void.
        EXPECT_TRUE(AddProduct(TestWebProfile(), TestBridgeProfile(), name, "base-" + tag, seconds)
                        .webApplied);
        EXPECT_TRUE(CreateSensorRow(TestWebProfile(), TestBridgeProfile(), name, "Top",
                                    seconds * 10, "10.9.9.9")
                        .webApplied);
        // The "Top" row's settings are overwritten in the bridge database with unusual values, so
        // the first test can trace each one into SensorSettings.
        db.query(QStringLiteral("UPDATE vorn_local_db.t_sensor SET distance = 1300, freq_min = "
                                "2100, freq_max = 9100, reserved_int_09 = 2, area_mode = 2, "
                                "area_line_1 = 100, area_line_2 = 200, reserved_int_10 = 180 "
                                "WHERE product_name = %1")
                     .arg(Quoted(name)));
        return name;
    }
    // Ordered by num, so the first row created comes first.
    std::vector<AdminRow> summaryRows(const QString& product) {
        return db.query(QStringLiteral("SELECT * FROM vorn_alpha_v1_ch2.t_summary WHERE "
                                       "product_name = %1 AND date = %2 ORDER BY num")
                            .arg(Quoted(product), Quoted(day)));
    }

    AdminDb db;
    RecordingDialogs dialogs;
    QString prefix;
    QString day;
    StationConfig config;
    // Records each call the selector makes on the selection host as text, and holds the settings
    // it was last given.
    FakeSelectionHost selection;
    FakeResultHost results;
    FakeCounterDisplay display;
    // Addresses the selector asked to ping, in order.
    QStringList pinged;
    // Answer given to every ping. Tests set it to false to make the camera look silent.
    bool pingAnswers = true;
    std::unique_ptr<CStationStorage> storage;
    std::unique_ptr<CProductSelector> selector;
};

}  // namespace

TEST_F(SelectProductTest, FirstSelectionLoadsEverythingAndStartsTheCamera) {
    const QString name = createProduct("first", 25);
    // Nothing was selected before, so even without the force flag the whole product is loaded.
    ASSERT_TRUE(selector->SelectProduct(name, false));
    EXPECT_TRUE(dialogs.recorded().empty());

    const ProductRecord& record = storage->productRecord();
    EXPECT_EQ(record.product_name, name);
    EXPECT_EQ(record.sensor_type, QStringLiteral("TOP_BOTTOM"));
    EXPECT_EQ(record.time, 25);
    EXPECT_EQ(record.reserved_str_01, QStringLiteral("base-first"));
    EXPECT_EQ(record.last_product_name, name);
    EXPECT_EQ(record.last_sensor_type, QStringLiteral("TOP_BOTTOM"));

    // The product's row (with its creation time) and the day's 'Today' row were created.
    const auto product = summaryRows(name);
    ASSERT_EQ(product.size(), 1u);
    // Column 1 is an empty string rather than NULL, column 4 holds a 19-character creation time,
    // and column 5 starts at "0".
    EXPECT_EQ(product[0].at(1).value_or("NULL"), "");
    EXPECT_EQ(product[0].at(4).value_or("").size(), 19u);
    EXPECT_EQ(product[0].at(5).value_or(""), "0");
    const auto today = summaryRows("Today");
    ASSERT_EQ(today.size(), 1u);
    // The 'Today' row has no creation time (NULL).
    EXPECT_FALSE(today[0].at(4).has_value());

    const SensorSettings& s = selection.settings;
    EXPECT_EQ(s.ip_addr, QStringLiteral("127.0.0.7"));
    EXPECT_EQ(s.sensor_index, 0);
    EXPECT_EQ(s.port, 6340);
    EXPECT_EQ(s.distance, 1300);
    EXPECT_EQ(s.area.area_x_line, (std::array<int, 2>{119, 219}));
    EXPECT_FLOAT_EQ(s.focus_time, 25.0f);
    EXPECT_EQ(s.lpass_limit, 3);
    EXPECT_EQ(s.beamforming_count, 5);
    EXPECT_EQ(s.brightness, 61);
    // Only the configured address is pinged, never the row's own 10.9.9.9.
    EXPECT_EQ(pinged, QStringList{"127.0.0.7"});
    // Exact call order: the text first, then reset and start of the camera link with connection
    // state 1, then refresh and state.
    EXPECT_EQ(selection.calls, (QStringList{"text:|48|5,0,0", "reset:5", "start", "connection:1",
                                            "refresh", "state:1"}));
    ASSERT_FALSE(display.shown.empty());
    // Total of a fresh day, padded to the display's width.
    EXPECT_EQ(display.shown.back().total, QStringLiteral("  0 EA"));
}

TEST_F(SelectProductTest, SameProductWithoutForceReloadsOnlyTheRecord) {
    const QString name = createProduct("same", 20);
    ASSERT_TRUE(selector->SelectProduct(name, false));
    selection.calls.clear();
    pinged.clear();
    // The database is changed behind the selector's back, and the counter is set by hand, so the
    // test can see which parts a repeated selection reloads.
    db.query(QStringLiteral("UPDATE vorn_local_db.t_product SET time = 77 WHERE product_name = %1")
                 .arg(Quoted(name)));
    db.query(QStringLiteral("UPDATE vorn_local_db.t_sensor SET distance = 999 WHERE product_name "
                            "= %1")
                 .arg(Quoted(name)));
    storage->counters().today_total = 42;

    // Same product without force: only the product record is read again (time 77). There is no
    // ping and no camera call, the settings keep 1300 rather than 999, and the counter keeps 42.
    ASSERT_TRUE(selector->SelectProduct(name, false));
    EXPECT_EQ(storage->productRecord().time, 77);
    EXPECT_TRUE(selection.calls.isEmpty());
    EXPECT_TRUE(pinged.isEmpty());
    EXPECT_EQ(selection.settings.distance, 1300);
    EXPECT_EQ(storage->counters().today_total, 42);

    // With the force flag everything is loaded again.
    ASSERT_TRUE(selector->SelectProduct(name, true));
    EXPECT_EQ(selection.settings.distance, 999);
    EXPECT_EQ(storage->counters().today_total, 0);
    EXPECT_TRUE(selection.calls.contains("state:1"));
}

TEST_F(SelectProductTest, RunningWorkerGetsTheMeasuringParametersInstead) {
    const QString name = createProduct("alive", 20);
    // With the worker already running, the selector sends the row's distance, freq_min and
    // freq_max (1300, 2100, 9100) instead of starting the link, and it pings nothing.
    selection.workerAlive = true;
    ASSERT_TRUE(selector->SelectProduct(name, false));
    EXPECT_TRUE(selection.calls.contains("measure:1300,2100,9100"));
    EXPECT_FALSE(selection.calls.contains("start"));
    EXPECT_TRUE(pinged.isEmpty());
}

TEST_F(SelectProductTest, ACameraThatIsNotReallyThereGetsConnectionStateMinusOne) {
    // Silent, or answering the ping while its port takes no connection (it boots after the PC).
    const struct {
        const char* name;
        bool ping;
        bool connects;
        QStringList calls;
        const char* line;
    } cases[] = {
        {"silent", false, true, {"connection:-1"}, "did not answer the ping"},
        {"not listening", true, false, {"start", "connection:-1"}, nullptr},
    };
    // Each case creates a new product, so each selection takes the full first-selection path. A
    // silent camera is not started at all, while one that answers the ping but refuses the
    // connection is started and then marked -1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        const QString name = createProduct(QString::fromLatin1(c.name).replace(' ', '-'), 20);
        pingAnswers = c.ping;
        selection.linkStarts = c.connects;
        selection.calls.clear();
        ASSERT_TRUE(selector->SelectProduct(name, false));
        // Keeps only the link calls, so the other published calls do not affect the comparison.
        QStringList link;
        for (const QString& call : selection.calls) {
            if (call == "start" || call.startsWith("connection:")) {
                link << call;
            }
        }
        EXPECT_EQ(link, c.calls);
        if (c.line != nullptr) {
            EXPECT_TRUE(log.containsPart(QString::fromLatin1(c.line)));
        }
    }
}

TEST_F(SelectProductTest, MissingOrEmptyProductShowsTheSelectionDialog) {
    struct Case {
        QString name;
        QString text;
    };
    // A second row of one name is refused by the tables' unique key (the storage suite checks
    // it), so "exactly one row" fails only for a missing product.
    const QString missing = prefix + "-missing";
    const Case cases[] = {
        {missing, QStringLiteral("'%1' Tool 데이터베이스 조회 실패").arg(missing)},
        {QString(), QStringLiteral("'검사엔진'을 선택해 주세요.")},
    };
    for (const Case& c : cases) {
        dialogs.clear();
        // Both fail even with the force flag. Each shows exactly one dialog, under the same
        // caption.
        EXPECT_FALSE(selector->SelectProduct(c.name, true));
        ASSERT_EQ(dialogs.recorded().size(), 1u);
        EXPECT_EQ(dialogs.recorded()[0].caption, QStringLiteral("시스템설정"));
        EXPECT_EQ(dialogs.recorded()[0].text, c.text);
    }
    // A failed lookup publishes nothing to the selection host.
    EXPECT_TRUE(selection.calls.isEmpty());
    EXPECT_EQ(storage->productRecord().product_name, QString());  // step 1 still happened
}

// "e😀" was looked up as "e?" and selected that product: a control server's ENGINE_ID with a
// character code page 949 cannot hold (or a broken byte) inspected another engine.
TEST_F(SelectProductTest, ANameCodePage949CannotHoldSelectsNothing) {
    // A product whose name is the lossy form, so a lookup that turned the bad character into '?'
    // would find a row.
    const QString lookalike = createProduct(QStringLiteral("e?"), 20);
    for (const QString& name :
         {prefix + QStringLiteral("-e😀"), prefix + QStringLiteral("-e\uFFFD")}) {
        dialogs.clear();
        LogCapture log;
        EXPECT_FALSE(selector->SelectProduct(name, true)) << name.toStdString();
        ASSERT_EQ(dialogs.recorded().size(), 1u);
        EXPECT_EQ(dialogs.recorded()[0].caption, QStringLiteral("시스템설정"));
        EXPECT_TRUE(dialogs.recorded()[0].text.contains(
            QStringLiteral("코드 페이지 949(EUC-KR)로 저장할 수 없는 문자가 있습니다")))
            << dialogs.recorded()[0].text.toStdString();
        EXPECT_TRUE(log.containsPart(QStringLiteral("[Product] '%1' is not selected: ").arg(name)));
    }
    EXPECT_TRUE(selection.calls.isEmpty());
    // Nothing is published, not even a partial selection.
    EXPECT_EQ(selection.publications, 0);
    EXPECT_NE(storage->productRecord().last_product_name, lookalike);
}

TEST_F(SelectProductTest, ProductWithoutTopRowKeepsThePreviousSettings) {
    // Only the product row is added; there is no "Top" sensor row.
    const QString name = prefix + "-norow";
    ASSERT_TRUE(AddProduct(TestWebProfile(), TestBridgeProfile(), name, "b", 10).webApplied);
    // A value the selector would overwrite if it loaded any sensor settings.
    selection.settings.distance = 4321;
    ASSERT_TRUE(selector->SelectProduct(name, false));
    EXPECT_EQ(selection.settings.distance, 4321);
    EXPECT_TRUE(pinged.isEmpty());
    // Without a sensor row there is no ping and no reset, start or connection call, only the text,
    // refresh and state.
    EXPECT_EQ(selection.calls, (QStringList{"text:|48|5,0,0", "refresh", "state:1"}));
}

TEST_F(SelectProductTest, UnreachableBridgeShowsBothDialogsInOrder) {
    const QString name = createProduct("down", 20);
    // The bridge server is pointed at another loopback address, so the lookup fails while
    // connecting.
    storage->profiles().setBridgeServer(QStringLiteral("127.0.0.2"),
                                        QString::fromLatin1(kDefaultDatabasePassword));
    EXPECT_FALSE(selector->SelectProduct(name, false));
    const auto shown = dialogs.recorded();
    // The connection failure comes first, then the lookup failure under the settings caption.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].caption, QStringLiteral("Web DB Server"));
    EXPECT_EQ(shown[0].text, QStringLiteral("데이터베이스 연결에 실패했습니다."));
    EXPECT_EQ(shown[1].caption, QStringLiteral("시스템설정"));
    EXPECT_EQ(shown[1].text, QStringLiteral("'%1' Tool 데이터베이스 조회 실패").arg(name));
    // No connection is left open after the failure.
    EXPECT_EQ(CDbConnection::openCount(), 0);
}

TEST_F(SelectProductTest, TwoTodayRowsLastOneWins) {
    // Two 'Today' rows for one day.
    db.query(QStringLiteral("INSERT INTO vorn_alpha_v1_ch2.t_summary(product_name, date, "
                            "total_count, pass_count, error_count) VALUES ('Today', %1, 5, 4, 1), "
                            "('Today', %1, 9, 6, 3)")
                 .arg(Quoted(day)));
    // The row read last wins: 9 total, 6 pass, 3 NG. The display's NG rate is 3 / 9 = 33.3%,
    // padded to its width.
    storage->counterStore().loadTodaySummary(day);
    EXPECT_EQ(storage->counters().today_total, 9);
    EXPECT_EQ(storage->counters().today_pass, 6);
    EXPECT_EQ(storage->counters().today_ng, 3);
    EXPECT_EQ(display.shown.back().ng_rate, QStringLiteral("  33.3%"));
}

TEST_F(SelectProductTest, LoadedConfigurationNamesTheProductUntilOneIsSelected) {
    // The page creates its storage before it loads the configuration.
    config.Product_Name = prefix + "-configured";
    // Before any selection, applying the configuration names the record after the configured
    // product.
    storage->applyConfig();
    EXPECT_EQ(storage->productRecord().product_name, config.Product_Name)
        << storage->productRecord().product_name.toStdString();

    const QString name = createProduct("chosen", 20);
    ASSERT_TRUE(selector->SelectProduct(name, false));
    // Once a product is selected, applying the configuration again does not bring back the
    // configured name.
    storage->applyConfig();
    EXPECT_EQ(storage->productRecord().product_name, name);
}
