/*
 * Runs each database operation so that every failure shows its own message box. A connection that
 * cannot be opened is reported with the operation's caption and text through ShowMessage, and a
 * statement the server rejects is reported in a system message box titled with the default
 * software title. Two-database writes open the web connection first and then the bridge one, and
 * only once both are open do they send the statement, to the bridge first and then to the web
 * database. Each connection belongs to a unique_ptr, so it closes whenever its holder goes out of
 * scope.
 */
#include "storage/DbAccess.h"

#include "app/StationConfig.h"
#include "app/StationDialogs.h"

QString ConnectionFailedText() {
    return QStringLiteral("데이터베이스 연결에 실패했습니다.");
}

std::unique_ptr<CDbConnection> ConnectOrReport(const DbProfile& profile,
                                               const DbDialogText& failure) {
    // Open returns nullptr both for a refused connection and for a profile with an empty host, and
    // either case shows the same dialog.
    auto connection = CDbConnection::Open(profile);
    if (!connection) {
        ShowMessage(failure.caption, failure.text);
    }
    return connection;
}

QString QueryFailureBoxText(const QString& failureText, const QString& errorText) {
    // For example, failure text "X" and error text "Y" give "X", a line break, then "[Error]Y".
    return failureText + QStringLiteral("\n[Error]") + errorText;
}

void ReportQueryFailure(const QString& failureText, const QString& errorText) {
    ShowSystemMessage(QString::fromUtf8(kDefaultSoftwareTitle),
                      QueryFailureBoxText(failureText, errorText));
}

bool ExecuteOrReport(CDbConnection& connection, const QByteArray& statement,
                     const QString& failureText, std::size_t bufferSize) {
    if (connection.execute(statement, bufferSize)) {
        return true;
    }
    // errorText() is read right after the failed call, so the box shows either the server's text
    // or the reason the statement was not sent because it was too long.
    ReportQueryFailure(failureText, connection.errorText());
    return false;
}

bool SelectOrReport(CDbConnection& connection, const QByteArray& statement,
                    std::vector<DbRow>& rows, const QString& failureText, std::size_t bufferSize) {
    if (connection.select(statement, rows, bufferSize)) {
        return true;
    }
    ReportQueryFailure(failureText, connection.errorText());
    return false;
}

std::optional<DualConnection> ConnectWebThenBridge(const DbProfile& web, const DbProfile& bridge,
                                                   const DualWriteTexts& texts) {
    DualConnection connections;
    connections.web = ConnectOrReport(web, texts.webConnectFailure);
    if (!connections.web) {
        return std::nullopt;
    }
    // The bridge is opened only after the web connection succeeds, so a web failure shows exactly
    // one dialog.
    connections.bridge = ConnectOrReport(bridge, texts.bridgeConnectFailure);
    if (!connections.bridge) {
        return std::nullopt;  // the web connection closes here: nothing is written to either
    }
    return connections;
}

DualWriteOutcome ApplyBridgeThenWeb(DualConnection& connections, const StatementBuilder& build,
                                    const DualWriteTexts& texts, std::size_t bufferSize) {
    DualWriteOutcome outcome;
    // Set without a check: callers reach this function only with both connections open.
    outcome.connected = true;
    CDbConnection& bridge = *connections.bridge;
    CDbConnection& web = *connections.web;
    // build is called once for each connection so that every statement is escaped by the
    // connection that runs it.
    outcome.bridgeApplied =
        ExecuteOrReport(bridge, build(bridge), texts.bridgeQueryFailure, bufferSize);
    outcome.bridgeRows = outcome.bridgeApplied ? bridge.rowsMatched() : -1;
    // This runs whatever the bridge result was, so the outcome can show one database changed and
    // the other not.
    outcome.webApplied = ExecuteOrReport(web, build(web), texts.webQueryFailure, bufferSize);
    outcome.webRows = outcome.webApplied ? web.rowsMatched() : -1;
    return outcome;
}

DualWriteOutcome WriteBridgeThenWeb(const DbProfile& web, const DbProfile& bridge,
                                    const StatementBuilder& build, const DualWriteTexts& texts,
                                    std::size_t bufferSize) {
    std::optional<DualConnection> connections = ConnectWebThenBridge(web, bridge, texts);
    if (!connections) {
        // A default outcome has connected false, both applied flags false and both row counts at
        // -1.
        return {};
    }
    return ApplyBridgeThenWeb(*connections, build, texts, bufferSize);
}
