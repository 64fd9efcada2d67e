/*
 * Escapes database text for three destinations. HtmlEscape turns the five HTML-special characters
 * into entities. CsvField and CsvLine build quoted, comma-joined lines ending in CRLF.
 * ScriptSafeJson rewrites the bytes that could end a script element. CNumber formats a double with
 * a fixed number of places.
 */
#include "web/HtmlText.h"

QString HtmlEscape(const QString& text) {
    QString escaped;
    // Leaves room for one character in eight to grow: 80 characters reserve 90.
    escaped.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
            case '&':
                escaped += QLatin1String("&amp;");
                break;
            case '<':
                escaped += QLatin1String("&lt;");
                break;
            case '>':
                escaped += QLatin1String("&gt;");
                break;
            case '"':
                escaped += QLatin1String("&quot;");
                break;
            case '\'':
                escaped += QLatin1String("&#39;");
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

QString CsvField(const QString& text) {
    QString value = text;
    bool number = false;
    // Text that parses as a number, such as "-5" or "+1.5", keeps no apostrophe; "-x" becomes
    // "'-x".
    value.toDouble(&number);
    if (!value.isEmpty() && !number) {
        const QChar first = value.front();
        if (first == '=' || first == '+' || first == '-' || first == '@' || first == '\t' ||
            first == '\r') {
            value.prepend('\'');
        }
    }
    // Doubling happens after the prefix, so a"b is written as "a""b".
    value.replace('"', QLatin1String("\"\""));
    return '"' + value + '"';
}

QByteArray CsvLine(const QStringList& fields) {
    QStringList quoted;
    quoted.reserve(fields.size());
    for (const QString& field : fields) {
        quoted.push_back(CsvField(field));
    }
    return quoted.join(',').toUtf8() + "\r\n";
}

QByteArray ScriptSafeJson(const QByteArray& json) {
    QByteArray safe;
    safe.reserve(json.size());
    for (const char c : json) {
        switch (c) {
            case '<':
                safe += "\\u003c";
                break;
            case '>':
                safe += "\\u003e";
                break;
            case '&':
                safe += "\\u0026";
                break;
            default:
                safe += c;
        }
    }
    return safe;
}

QString CNumber(double value, int decimals) {
    // QString::number never follows the locale.
    return QString::number(value, 'f', decimals);
}
