// Writes that cannot land on the wrong row or server: connections that never fall back to the
// local socket, unique product names (and the migration that brings the key to old tables),
// saves that count the rows they found, and inspection times that stay within their bounds.
#include "storage/DbConnection.h"
#include "storage/ProductTable.h"
#include "storage/SensorTable.h"
#include "tests/storage/DbTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RecordingDialogs.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

class SafeWritesTest : public ::testing::Test {
  protected:
    // Every test needs the admin connection; the unique prefix marks the rows this test makes, so
    // TearDown removes only those.
    void SetUp() override {
        ASSERT_TRUE(db.ok());
        prefix = UniqueName(QStringLiteral("safe"));
    }
    void TearDown() override { DeleteTestRows(db, prefix); }

    // Counts rows with exactly this name in the given database's t_product; db.value returns the
    // count as text, hence std::stoi.
    int productRows(const char* database, const QString& name) {
        return std::stoi(db.value(QStringLiteral("SELECT COUNT(*) FROM %1.t_product WHERE "
                                                 "product_name = %2")
                                      .arg(database, Quoted(name))));
    }

    AdminDb db;
    RecordingDialogs dialogs;
    QString prefix;
};

// An empty host made the client library log in through this machine's socket, where the system's
// root needs no password: a web profile without its address edited this station's own server.
TEST_F(SafeWritesTest, AnEmptyHostIsRefusedInsteadOfReachingTheLocalSocket) {
    // Both a wrong and a right password are refused, so the refusal comes from the host check and
    // not from a failed login; a host of spaces counts as empty.
    for (const QString& password : {QStringLiteral("wrong"), QStringLiteral("7391")}) {
        EXPECT_EQ(CDbConnection::Open(WebDbProfile(QString(), password)), nullptr);
        EXPECT_EQ(CDbConnection::Open(WebDbProfile(QStringLiteral("  "), password)), nullptr);
    }
    // The refused attempts leave the count of open connections at zero.
    EXPECT_EQ(CDbConnection::openCount(), 0);
}

TEST_F(SafeWritesTest, LocalhostIsReachedOverTcpWithTheProfilesPassword) {
    // Through the socket the system's root got in with any password.
    EXPECT_EQ(CDbConnection::Open(WebDbProfile(QStringLiteral("localhost"), "wrong")), nullptr);
    // With the right password localhost is accepted, and @@port names the server that answered,
    // which must be the one at kDatabasePort.
    auto connection = CDbConnection::Open(WebDbProfile(QStringLiteral("localhost"), "7391"));
    ASSERT_NE(connection, nullptr);
    std::vector<DbRow> rows;
    ASSERT_TRUE(connection->select("SELECT @@port;", rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(DbInt(rows.front(), 0), kDatabasePort);
}

TEST_F(SafeWritesTest, AddingAnExistingNameWritesNothing) {
    const QString name = prefix + QStringLiteral("-twice");
    // The first add must reach the web before the second one can meet an existing name.
    ASSERT_TRUE(AddProduct(TestWebProfile(), TestBridgeProfile(), name, "A", 10).webApplied);
    LogCapture log;
    // Other values under the same name: the check is by name alone, so neither side is written.
    const AddProductOutcome again =
        AddProduct(TestWebProfile(), TestBridgeProfile(), name, "B", 20);
    EXPECT_TRUE(again.existingInWeb);
    EXPECT_TRUE(again.existingInBridge);
    EXPECT_FALSE(again.bridgeApplied);
    EXPECT_FALSE(again.webApplied);
    // A refusal is reported only in the log; no dialog is raised.
    EXPECT_TRUE(dialogs.recorded().empty());
    EXPECT_TRUE(log.contains(QStringLiteral("[Product] '%1' is not added: the web and the bridge "
                                            "database has that name")
                                 .arg(name)));
    // Each database still holds one row with the name, the one from the first add.
    EXPECT_EQ(productRows(kWebDatabaseName, name), 1);
    EXPECT_EQ(productRows(kBridgeDatabaseName, name), 1);

    // Only the bridge has it (the copies went apart): still refused, before the web gets a row.
    const QString bridgeOnly = prefix + QStringLiteral("-bridge");
    // Planted straight into the bridge table, so the bridge has the name while the web does not.
    db.query(
        QStringLiteral("INSERT INTO vorn_local_db.t_product(product_name, time) VALUES (%1, 5)")
            .arg(Quoted(bridgeOnly)));
    const AddProductOutcome apart =
        AddProduct(TestWebProfile(), TestBridgeProfile(), bridgeOnly, "A", 10);
    EXPECT_FALSE(apart.existingInWeb);
    EXPECT_TRUE(apart.existingInBridge);
    // The name check runs before any web insert, so the web side stays without the row.
    EXPECT_EQ(productRows(kWebDatabaseName, bridgeOnly), 0);
    EXPECT_EQ(CDbConnection::openCount(), 0);
}

TEST_F(SafeWritesTest, BothProductTablesHaveAUniqueNameKey) {
    for (const char* database : {kWebDatabaseName, kBridgeDatabaseName}) {
        // A unique index on product_name shows as a statistics row with non_unique = 0; exactly
        // one such row is expected in each database.
        EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM information_schema.statistics "
                                          "WHERE table_schema = '%1' AND table_name = 't_product' "
                                          "AND column_name = 'product_name' AND non_unique = 0")
                               .arg(database)),
                  "1")
            << database;
    }
}

TEST_F(SafeWritesTest, SavesCountTheRowsTheyFoundNotTheRowsTheyChanged) {
    const QString name = prefix + QStringLiteral("-rows");
    ASSERT_TRUE(AddProduct(TestWebProfile(), TestBridgeProfile(), name, "A", 10).webApplied);
    // A save that changes values reports one row found on each side.
    const DualWriteOutcome saved =
        SaveProduct(TestWebProfile(), TestBridgeProfile(), name, "B", 12);
    EXPECT_EQ(saved.webRows, 1);
    EXPECT_EQ(saved.bridgeRows, 1);
    // The same values again change nothing, but the row is there.
    const DualWriteOutcome same = SaveProduct(TestWebProfile(), TestBridgeProfile(), name, "B", 12);
    EXPECT_EQ(same.webRows, 1);
    EXPECT_FALSE(same.webUnchanged());
    // A name with no row: the statement itself succeeds (webApplied) but finds nothing, which both
    // sides report as unchanged.
    const DualWriteOutcome missing =
        SaveProduct(TestWebProfile(), TestBridgeProfile(), prefix + "-none", "B", 12);
    EXPECT_TRUE(missing.webApplied);
    EXPECT_TRUE(missing.webUnchanged());
    EXPECT_TRUE(missing.bridgeUnchanged());

    // Only the name and sensor type are set; the product has no sensor rows at all, so the update
    // finds none on either side.
    SensorSettingsUpdate update;
    update.product_name = name;
    update.sensor_type = QStringLiteral("Bottom");  // the page offers it; no such row exists
    const DualWriteOutcome bottom =
        SaveSensorSettings(TestWebProfile(), TestBridgeProfile(), update);
    EXPECT_TRUE(bottom.webUnchanged());
    EXPECT_TRUE(bottom.bridgeUnchanged());
    // Deleting a name that was never added finds no row either.
    EXPECT_TRUE(
        DeleteProduct(TestWebProfile(), TestBridgeProfile(), prefix + "-none").webUnchanged());
}

TEST_F(SafeWritesTest, CopyOntoAProductWithoutSensorRowsSaysSo) {
    const QString source = prefix + QStringLiteral("-src");
    const QString bare = prefix + QStringLiteral("-bare");
    ASSERT_TRUE(AddProduct(TestWebProfile(), TestBridgeProfile(), source, "A", 10).webApplied);
    // The source gets one sensor row; the target product is added without any.
    ASSERT_TRUE(
        CreateSensorRow(TestWebProfile(), TestBridgeProfile(), source, "Top", 100, "127.0.0.1")
            .webApplied);
    ASSERT_TRUE(AddProduct(TestWebProfile(), TestBridgeProfile(), bare, "A", 10).webApplied);
    LogCapture log;
    // The copy succeeds as a statement but touches no row, and the log says so instead of
    // reporting OK; containsPart allows more text around that phrase.
    const CopyOutcome copied = CopySensorSettings(TestWebProfile(), source, bare);
    EXPECT_TRUE(copied.applied);
    EXPECT_EQ(copied.rows, 0);
    EXPECT_FALSE(log.contains(QStringLiteral("'[%1 / %2]' Update : OK").arg(source, bare)));
    EXPECT_TRUE(
        log.containsPart(QStringLiteral("'[%1 / %2]' Update : no row changed").arg(source, bare)));
}

TEST_F(SafeWritesTest, AnInspectionTimeOutsideItsBoundsGivesTheDefaultAndOneLine) {
    const QString huge = prefix + QStringLiteral("-huge");
    const QString zero = prefix + QStringLiteral("-zero");
    const QString fine = prefix + QStringLiteral("-fine");
    // Rows go into both databases directly, past any check on write: 100000000 is far above 3600,
    // 0 is below 1, and 3600 sits exactly on the upper bound.
    for (const char* database : {kWebDatabaseName, kBridgeDatabaseName}) {
        for (const auto& [name, time] : {std::pair{huge, 100000000}, {zero, 0}, {fine, 3600}}) {
            db.query(QStringLiteral("INSERT INTO %1.t_product(product_name, time) VALUES (%2, %3)")
                         .arg(database, Quoted(name))
                         .arg(time));
        }
    }
    // Capture starts after the inserts, so the single expected line comes from the load itself.
    LogCapture log;
    ProductRecord record;
    ASSERT_TRUE(LoadProductRecord(TestBridgeProfile(), huge, record));
    EXPECT_EQ(record.time, kDefaultInspectionTime_s);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.lines()[0], QStringLiteral("[Product] '%1' time=100000000 s is outside 1..3600 "
                                             "s: the default 100 s is used")
                                  .arg(huge));
    // Zero is below the lower bound of 1 and also gives the default; 3600 is inside the bound and
    // is kept as stored.
    ASSERT_TRUE(LoadProductRecord(TestBridgeProfile(), zero, record));
    EXPECT_EQ(record.time, kDefaultInspectionTime_s);
    ASSERT_TRUE(LoadProductRecord(TestBridgeProfile(), fine, record));
    EXPECT_EQ(record.time, 3600);

    // The list read from the web applies the same bound to each row it returns.
    const auto list = LoadProductList(TestWebProfile());
    ASSERT_TRUE(list);
    for (const ProductListRow& row : *list) {
        if (row.product_name == huge || row.product_name == zero) {
            EXPECT_EQ(row.time, kDefaultInspectionTime_s);
        }
    }
}

// The migration as an installation runs it: the mysql client with products.sql on a table made
// before the key, first with duplicates (reported, the key waits), then without (the key comes).
TEST_F(SafeWritesTest, TheMigrationReportsDuplicatesThenAddsTheUniqueKey) {
    // The script logs in through the socket as root without a password, which works only when the
    // test process itself is root.
    if (geteuid() != 0) {
        GTEST_SKIP() << "the socket login of the migration needs root";
    }
    // The process id in the name keeps concurrent runs on separate scratch databases; a leftover
    // from an earlier run is dropped first.
    const QString scratch = QStringLiteral("ut_migrate_%1").arg(getpid());
    db.dropDatabase(scratch);
    // A binary collation compares names byte for byte, so only exact copies count as duplicates.
    db.query(QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4 COLLATE utf8mb4_bin")
                 .arg(scratch));
    // t_product as the first installations made it.
    db.query(QStringLiteral("CREATE TABLE `%1`.t_product (num INT NOT NULL AUTO_INCREMENT PRIMARY "
                            "KEY, product_name VARCHAR(100) NOT NULL DEFAULT '', sensor_type "
                            "VARCHAR(32) NOT NULL DEFAULT '', time INT NOT NULL DEFAULT 0, "
                            "time_max INT NOT NULL DEFAULT 0, created_at DATETIME NOT NULL "
                            "DEFAULT CURRENT_TIMESTAMP, reserved_str_01 VARCHAR(100) NOT NULL "
                            "DEFAULT '', KEY product_name (product_name)) ENGINE=InnoDB")
                 .arg(scratch));
    // In the fresh table AUTO_INCREMENT numbers these rows 1 to 6: 'dup' is 1 and 2, the second
    // name 3, 4 and 5, 'single' 6.
    db.query(QStringLiteral("INSERT INTO `%1`.t_product(product_name) VALUES ('dup'), ('dup'), "
                            "('엔진-중복'), ('엔진-중복'), ('엔진-중복'), ('single')")
                 .arg(scratch));
    // Runs products.sql through the mysql client as an installation would; returns the exit code,
    // or -1 after a 30 s timeout or an abnormal exit, with stdout and stderr joined into output.
    auto migrate = [&scratch](QString* output) {
        QProcess mysql;
        mysql.setStandardInputFile(QStringLiteral(STATION_DEPLOY_DIR "/products.sql"));
        mysql.start(QStringLiteral("mysql"), {"--protocol=socket", "--user=root",
                                              "--default-character-set=utf8mb4", scratch});
        if (!mysql.waitForFinished(30000)) {
            return -1;
        }
        *output = QString::fromUtf8(mysql.readAllStandardOutput() + mysql.readAllStandardError());
        return mysql.exitStatus() == QProcess::NormalExit ? mysql.exitCode() : -1;
    };
    // Counts the unique index rows on product_name in the scratch database.
    auto uniqueKeys = [&] {
        return db.value(QStringLiteral("SELECT COUNT(*) FROM information_schema.statistics WHERE "
                                       "table_schema = '%1' AND table_name = 't_product' AND "
                                       "column_name = 'product_name' AND non_unique = 0")
                            .arg(scratch));
    };
    QString output;
    // Duplicates do not fail the script: it exits 0, names each duplicated value with its row
    // count, leaves the name on one row out, and adds no key.
    ASSERT_EQ(migrate(&output), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("product name \"dup\" is on 2 rows")))
        << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("product name \"엔진-중복\" is on 3 rows")))
        << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("single"))) << output.toStdString();
    EXPECT_EQ(uniqueKeys(), "0");

    // Keeping num 1 and 3 leaves one row per name, so the next run finds no duplicates.
    db.query(QStringLiteral("DELETE FROM `%1`.t_product WHERE product_name IN ('dup', "
                            "'엔진-중복') AND num NOT IN (1, 3)")
                 .arg(scratch));
    ASSERT_EQ(migrate(&output), 0) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("is on"))) << output.toStdString();
    EXPECT_EQ(uniqueKeys(), "1");
    // The old plain key went with it; running again changes nothing.
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM information_schema.statistics WHERE "
                                      "table_schema = '%1' AND table_name = 't_product' AND "
                                      "column_name = 'product_name'")
                           .arg(scratch)),
              "1");
    ASSERT_EQ(migrate(&output), 0) << output.toStdString();
    EXPECT_EQ(uniqueKeys(), "1");
    // Reached only when every ASSERT above held; otherwise the drop at the start of the next run
    // clears the database.
    db.dropDatabase(scratch);
}

}  // namespace
