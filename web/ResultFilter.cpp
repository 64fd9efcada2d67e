/*
 * Turns the results page's query string into a checked ResultFilter and back. ParseResultFilter
 * starts from the default date range and walks every decoded parameter. It refuses anything
 * outside its allowed form with a short reason, then checks the range order. toQuery writes a
 * filter out again for links. ParseRunNumber checks a single run number.
 */
#include "web/ResultFilter.h"

#include <QRegularExpression>

namespace {

std::optional<QDate> ParseDate(const QString& text) {
    // The pattern forces zero-padded four, two and two digits before fromString checks the
    // calendar, so a well-shaped day that does not exist, such as the 30th of February, still
    // fails isValid.
    static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    if (!shape.match(text).hasMatch()) {
        return std::nullopt;
    }
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid()) {
        return std::nullopt;
    }
    return date;
}

}  // namespace

QUrlQuery ResultFilter::toQuery(bool withPage) const {
    QUrlQuery query;
    // Both dates are always written, even when they came from the default, so a link keeps the
    // same concrete range when it is opened on a later day.
    query.addQueryItem(QStringLiteral("from"), from.toString(QStringLiteral("yyyy-MM-dd")));
    query.addQueryItem(QStringLiteral("to"), to.toString(QStringLiteral("yyyy-MM-dd")));
    if (!product.isEmpty()) {
        query.addQueryItem(QStringLiteral("product"), product);
    }
    if (!vehicle.isEmpty()) {
        query.addQueryItem(QStringLiteral("vehicle"), vehicle);
    }
    if (!mission.isEmpty()) {
        query.addQueryItem(QStringLiteral("mission"), mission);
    }
    if (verdict != Verdict::All) {
        query.addQueryItem(QStringLiteral("verdict"),
                           verdict == Verdict::Ng ? QStringLiteral("ng") : QStringLiteral("ok"));
    }
    // Page 1 is the default and is left out; toQuery(false) drops the page for links that start
    // over.
    if (withPage && page > 1) {
        query.addQueryItem(QStringLiteral("page"), QString::number(page));
    }
    return query;
}

std::optional<int> ParseRunNumber(const QString& text) {
    // One to ten digits with no leading zero: "0", "01" and "+5" fail the pattern.
    static const QRegularExpression shape(QStringLiteral("^[1-9][0-9]{0,9}$"));
    if (!shape.match(text).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const int number = text.toInt(&ok);
    // Ten digits can exceed int's 2147483647, e.g. "9999999999", and toInt then reports failure.
    if (!ok) {
        return std::nullopt;
    }
    return number;
}

std::optional<ResultFilter> ParseResultFilter(const QUrlQuery& query, const QDate& today,
                                              QString* error) {
    ResultFilter filter;
    filter.to = today;
    // With kDefaultDays 30 the range is today minus 29 days through today, which is 30 days
    // inclusive.
    filter.from = today.addDays(-(ResultFilter::kDefaultDays - 1));
    // Writes the reason when the caller asked for one and makes the whole parse yield nullopt.
    const auto refuse = [error](const QString& why) {
        if (error != nullptr) {
            *error = why;
        }
        return std::nullopt;
    };
    const auto items = query.queryItems(QUrl::FullyDecoded);
    // Keys are applied in order, so a repeated key keeps its last value, and the first bad value
    // ends the parse.
    for (const auto& [key, value] : items) {
        if (key == QLatin1String("from") || key == QLatin1String("to")) {
            // An empty date keeps the default, so a form that sends "from=" still works.
            if (value.isEmpty()) {
                continue;
            }
            const std::optional<QDate> date = ParseDate(value);
            if (!date) {
                // The echoed value is cut to 40 characters to keep the message short.
                return refuse(QStringLiteral("%1 takes a date as YYYY-MM-DD, not \"%2\"")
                                  .arg(key, value.left(40)));
            }
            (key == QLatin1String("from") ? filter.from : filter.to) = *date;
        } else if (key == QLatin1String("product") || key == QLatin1String("vehicle") ||
                   key == QLatin1String("mission")) {
            // Empty text passes and means no filter on that column, since FilterWhere skips empty
            // fields.
            if (value.size() > ResultFilter::kMaxTextLength) {
                return refuse(QStringLiteral("%1 takes at most %2 characters")
                                  .arg(key)
                                  .arg(ResultFilter::kMaxTextLength));
            }
            QString& field = key == QLatin1String("product")   ? filter.product
                             : key == QLatin1String("vehicle") ? filter.vehicle
                                                               : filter.mission;
            field = value;
        } else if (key == QLatin1String("verdict")) {
            if (value.isEmpty() || value == QLatin1String("all")) {
                filter.verdict = ResultFilter::Verdict::All;
            } else if (value == QLatin1String("ok")) {
                filter.verdict = ResultFilter::Verdict::Ok;
            } else if (value == QLatin1String("ng")) {
                filter.verdict = ResultFilter::Verdict::Ng;
            } else {
                return refuse(
                    QStringLiteral("verdict takes all, ok or ng, not \"%1\"").arg(value.left(40)));
            }
        } else if (key == QLatin1String("page")) {
            static const QRegularExpression shape(QStringLiteral("^[1-9][0-9]{0,5}$"));
            // The pattern caps the value at six digits, so toInt cannot overflow before the
            // kMaxPage check; "100001" passes the pattern and is refused by that check.
            if (!shape.match(value).hasMatch() || value.toInt() > ResultFilter::kMaxPage) {
                return refuse(QStringLiteral("page takes a number of 1 … %1, not \"%2\"")
                                  .arg(ResultFilter::kMaxPage)
                                  .arg(value.left(40)));
            }
            filter.page = value.toInt();
        } else {
            return refuse(QStringLiteral("unknown parameter \"%1\"").arg(key.left(40)));
        }
    }
    // Checked after all parameters, because from may be given alone: a from later than today with
    // no to is refused here.
    if (filter.from > filter.to) {
        return refuse(QStringLiteral("the range runs backwards: from %1 is after to %2")
                          .arg(filter.from.toString(QStringLiteral("yyyy-MM-dd")),
                               filter.to.toString(QStringLiteral("yyyy-MM-dd"))));
    }
    return filter;
}
