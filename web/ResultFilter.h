#pragma once
// The results page's filter as it comes in the address: every parameter checked, so a value that
// is not one of its kind is refused (a 400 page) before anything reaches the database.

#include <QDate>
#include <QString>
#include <QUrlQuery>

#include <optional>

struct ResultFilter {
    enum class Verdict { All, Ok, Ng };
    static constexpr int kPageSize = 50;
    static constexpr int kMaxPage = 100000;
    static constexpr int kMaxTextLength = 100;  // the columns' length
    // Without dates: the last 30 days up to today.
    static constexpr int kDefaultDays = 30;

    QDate from;
    QDate to;  // inclusive
    QString product;
    QString vehicle;
    QString mission;
    Verdict verdict = Verdict::All;
    int page = 1;

    // The same filter as address parameters (for the paging links and the CSV export).
    QUrlQuery toQuery(bool withPage) const;
};

// Parameters: from, to (YYYY-MM-DD), product, vehicle, mission, verdict (all, ok, ng), page.
// nullopt with the reason for an unknown parameter, a date that is not one or a range that
// runs backwards, a text longer than its column, a verdict or page that is not one.
std::optional<ResultFilter> ParseResultFilter(const QUrlQuery& query, const QDate& today,
                                              QString* error);
// A run number from the address: a positive decimal integer, nothing else.
std::optional<int> ParseRunNumber(const QString& text);
