/*
 * Turns a dual-database write outcome into an operator notice when the web or the bridge side
 * found no row, then shows that notice and logs it.
 */
#include "setup/UnchangedRows.h"

#include "app/DebugLog.h"
#include "app/StationDialogs.h"

std::optional<QString> UnchangedRowsText(const QString& what, const DualWriteOutcome& outcome) {
    const bool web = outcome.webUnchanged();
    const bool bridge = outcome.bridgeUnchanged();
    if (!web && !bridge) {
        return std::nullopt;
    }
    // When both sides are unchanged the text names both as "Web, Bridge"; otherwise it names only
    // the side that found no row.
    const QString where = web && bridge ? QStringLiteral("Web, Bridge")
                          : web         ? QStringLiteral("Web")
                                        : QStringLiteral("Bridge");
    return QStringLiteral("%1: 변경된 데이터가 없습니다 (%2 데이터베이스에 해당 행이 없습니다).")
        .arg(what, where);
}

bool ReportUnchangedRows(const QString& caption, const QString& what,
                         const DualWriteOutcome& outcome) {
    const std::optional<QString> text = UnchangedRowsText(what, outcome);
    if (!text) {
        return false;
    }
    DebugLog(QStringLiteral("[Setup] ") + *text);
    ShowMessage(caption, *text);
    return true;
}
