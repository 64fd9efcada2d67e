#pragma once
// Text from the databases on its way into a page, a CSV file or a JSON block: names come from
// the control server and from operators, so every one of them is escaped where it lands.

#include <QByteArray>
#include <QString>
#include <QStringList>

// For HTML text and attribute values (quoted with either quote).
QString HtmlEscape(const QString& text);
// One CSV field: quoted, inner quotes doubled. A field a spreadsheet would run as a formula
// (starting with = + - @, a tab or a carriage return) gets a leading apostrophe.
QString CsvField(const QString& text);
QByteArray CsvLine(const QStringList& fields);
// A JSON text that can stand inside <script type="application/json">: '<', '>' and '&' are
// written as \u escapes, so no content can close the element.
QByteArray ScriptSafeJson(const QByteArray& json);
// Numbers the C way ("12.5"), with `decimals` places.
QString CNumber(double value, int decimals);
