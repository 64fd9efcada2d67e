/*
 * Reads and writes the product table t_product through the helpers that report failures. A single
 * product record is loaded from the bridge profile, and the product list is loaded in num order
 * from whichever profile is given. Add, save, delete and delete-all each write to both the bridge
 * and the web database, the bridge first, and return what each side did. Inspection times outside
 * the allowed range are logged and replaced by the default wherever a product is read.
 */
#include "storage/ProductTable.h"

#include "app/DebugLog.h"

namespace {

const DbDialogText kProductPageConnectFailure{QStringLiteral("제품설정"), ConnectionFailedText()};
const DbDialogText kProductPageBridgeFailure{
    QStringLiteral("제품설정"), QStringLiteral("Bridge 데이터베이스 연결에 실패했습니다.")};

// The order of the fields follows DualWriteTexts: web connect failure, bridge connect failure,
// bridge query failure, web query failure.
DualWriteTexts ProductPageTexts(const QString& bridgeQuery, const QString& webQuery) {
    return {kProductPageConnectFailure, kProductPageBridgeFailure, bridgeQuery, webQuery};
}

// Whether the connection's t_product has the name. A check the server refuses counts as "not
// there": the insert that follows reports the failure with its own text.
bool HasProduct(CDbConnection& connection, const QString& productName) {
    std::vector<DbRow> rows;
    const QByteArray statement =
        SqlFormat("SELECT COUNT(*) FROM t_product WHERE product_name = '%s';",
                  connection.escape(productName).constData());
    // The first column holds the COUNT(*) value, and an empty result also counts as "not there".
    return connection.select(statement, rows) && !rows.empty() && DbInt(rows.front(), 0) > 0;
}

}  // namespace

int BoundedInspectionTime(const QString& productName, int seconds) {
    // Both bounds are inclusive: a time at kMaxInspectionTime_s is kept, while one past it becomes
    // kDefaultInspectionTime_s.
    if (seconds >= kMinInspectionTime_s && seconds <= kMaxInspectionTime_s) {
        return seconds;
    }
    DebugLog(
        QStringLiteral("[Product] '%1' time=%2 s is outside %3..%4 s: the default %5 s is used")
            .arg(productName, QString::number(seconds), QString::number(kMinInspectionTime_s),
                 QString::number(kMaxInspectionTime_s), QString::number(kDefaultInspectionTime_s)));
    return kDefaultInspectionTime_s;
}

bool LoadProductRecord(const DbProfile& bridge, const QString& productName, ProductRecord& record) {
    auto connection =
        ConnectOrReport(bridge, {QStringLiteral("Web DB Server"), ConnectionFailedText()});
    if (!connection) {
        return false;
    }
    std::vector<DbRow> rows;
    const QByteArray statement = SqlFormat("SELECT * FROM t_product WHERE product_name = '%s';",
                                           connection->escape(productName).constData());
    if (!SelectOrReport(*connection, statement, rows,
                        QStringLiteral("[ERROR]제품정보 데이터베이스 조회 실패"))) {
        return false;
    }
    // No row, or more than one row with the name, gives false with no dialog, and record is left
    // untouched.
    if (rows.size() != 1) {
        return false;
    }
    const DbRow& row = rows.front();
    record.product_name = DbText(row, ProductColumn::product_name);
    record.sensor_type = DbText(row, ProductColumn::sensor_type);
    // The log of an out-of-range time uses the name just read from the row.
    record.time = BoundedInspectionTime(record.product_name, DbInt(row, ProductColumn::time));
    record.time_max = DbInt(row, ProductColumn::time_max);
    record.reserved_str_01 = DbText(row, ProductColumn::reserved_str_01);
    return true;
}

// A failure gives nullopt, which is not the same as an empty table: an empty table gives an empty
// vector.
std::optional<std::vector<ProductListRow>> LoadProductList(const DbProfile& profile) {
    auto connection = ConnectOrReport(profile, kProductPageConnectFailure);
    if (!connection) {
        return std::nullopt;
    }
    std::vector<DbRow> rows;
    if (!SelectOrReport(*connection, "SELECT * FROM t_product ORDER BY num;", rows,
                        QStringLiteral("[ERROR]제품정보 데이터베이스 조회 실패"))) {
        return std::nullopt;
    }
    std::vector<ProductListRow> products;
    products.reserve(rows.size());
    for (const DbRow& row : rows) {
        const QString name = DbText(row, ProductColumn::product_name);
        products.push_back({name, DbText(row, ProductColumn::reserved_str_01),
                            BoundedInspectionTime(name, DbInt(row, ProductColumn::time))});
    }
    return products;
}

AddProductOutcome AddProduct(const DbProfile& web, const DbProfile& bridge,
                             const QString& productName, const QString& baseToolName,
                             int inspectionTimeSeconds) {
    const DualWriteTexts texts =
        ProductPageTexts(QStringLiteral("[ERROR]Bridge 데이터베이스 입력 실패"),
                         QStringLiteral("[ERROR]제품정보 데이터베이스 입력 실패"));
    AddProductOutcome outcome;
    // The connections close when this function returns, whichever path it takes.
    std::optional<DualConnection> connections = ConnectWebThenBridge(web, bridge, texts);
    if (!connections) {
        return outcome;
    }
    // Both databases are checked before anything is inserted, so a name found in either one blocks
    // the insert into both.
    outcome.existingInWeb = HasProduct(*connections->web, productName);
    outcome.existingInBridge = HasProduct(*connections->bridge, productName);
    if (outcome.existing()) {
        // connected is set so callers can tell a found name from a connection failure; both
        // applied flags stay false and nothing is sent.
        outcome.connected = true;
        const QString where = outcome.existingInWeb && outcome.existingInBridge
                                  ? QStringLiteral("web and the bridge")
                              : outcome.existingInWeb ? QStringLiteral("web")
                                                      : QStringLiteral("bridge");
        DebugLog(QStringLiteral("[Product] '%1' is not added: the %2 database has that name")
                     .arg(productName, where));
        return outcome;
    }
    // Only the base part is assigned, so the existingInWeb and existingInBridge flags set above
    // are kept.
    static_cast<DualWriteOutcome&>(outcome) = ApplyBridgeThenWeb(
        *connections,
        [&](const CDbConnection& c) {
            return SqlFormat(
                "INSERT INTO t_product(product_name, reserved_str_01, sensor_type, "
                "time, time_max) VALUES ( '%s','%s','%s', %d, %d);",
                c.escape(productName).constData(), c.escape(baseToolName).constData(),
                kProductSensorArrangement, inspectionTimeSeconds, 0);
        },
        texts);
    return outcome;
}

DualWriteOutcome SaveProduct(const DbProfile& web, const DbProfile& bridge,
                             const QString& productName, const QString& baseToolName,
                             int inspectionTimeSeconds) {
    // Because rowsMatched counts matched rows, callers can use webUnchanged() and
    // bridgeUnchanged() to tell a missing product from a save with the same values.
    return WriteBridgeThenWeb(
        web, bridge,
        [&](const CDbConnection& c) {
            return SqlFormat(
                "UPDATE  t_product  SET  time = '%d', reserved_str_01 = '%s' WHERE "
                "product_name = '%s';",
                inspectionTimeSeconds, c.escape(baseToolName).constData(),
                c.escape(productName).constData());
        },
        ProductPageTexts(QStringLiteral("[ERROR]Bridge 데이터베이스 업데이트 실패"),
                         QStringLiteral("[ERROR]제품정보 데이터베이스 업데이트 실패")));
}

DualWriteOutcome DeleteProduct(const DbProfile& web, const DbProfile& bridge,
                               const QString& productName) {
    const DualWriteOutcome outcome = WriteBridgeThenWeb(
        web, bridge,
        [&](const CDbConnection& c) {
            return SqlFormat("DELETE FROM t_product   WHERE product_name = '%s';",
                             c.escape(productName).constData());
        },
        ProductPageTexts(QStringLiteral("[ERROR]Bridge 데이터베이스 삭제 실패"),
                         QStringLiteral("[ERROR]제품정보 데이터베이스 삭제 실패")));
    // Logged only when the web DELETE was applied, whether or not the bridge one was.
    if (outcome.webApplied) {
        DebugLog(QStringLiteral("제품정보 데이터베이스 Delete...!!!"));
    }
    return outcome;
}

DualWriteOutcome DeleteAllProducts(const DbProfile& web, const DbProfile& bridge) {
    const DualWriteOutcome outcome = WriteBridgeThenWeb(
        web, bridge, [](const CDbConnection&) { return QByteArray("DELETE FROM t_product;"); },
        ProductPageTexts(QStringLiteral("[ERROR]Bridge 데이터베이스 입력 실패"),
                         QStringLiteral("[ERROR]제품정보 데이터베이스 전체삭제 실패")));
    if (outcome.webApplied) {
        DebugLog(QStringLiteral("제품정보 데이터베이스 Delete All...!!!"));
    }
    return outcome;
}
