/*
 * Recognises, from its CMD_ID, a station message that ends an operation.
 */
#include "remote/FinalControlReply.h"

#include <QStringView>

namespace {

// Returns the trimmed text between the first <CMD_ID> and the next </CMD_ID>. A missing tag gives
// an empty view, which passes none of the tests.
QStringView CommandIdOf(const QString& text) {
    static const QString open = QStringLiteral("<CMD_ID>");
    static const QString close = QStringLiteral("</CMD_ID>");
    const qsizetype start = text.indexOf(open);
    if (start < 0) {
        return {};
    }
    const qsizetype from = start + open.size();
    const qsizetype end = text.indexOf(close, from);
    return end < 0 ? QStringView() : QStringView(text).mid(from, end - from).trimmed();
}

}  // namespace

bool IsFinalControlReply(const QString& text) {
    const QStringView id = CommandIdOf(text);
    return id == u"INSPECTION_STOP_ACK" || id.endsWith(u"_COMPLETE") || id.endsWith(u"_NG");
}
