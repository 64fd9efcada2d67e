// What reaches a page, a CSV file or a JSON block from the databases and the address: escaped
// where it lands, and the filter refused before a value reaches a statement.
#include "tests/support/QStringPrinter.h"
#include "web/HtmlText.h"
#include "web/ResultFilter.h"

#include <gtest/gtest.h>

// Each of <, >, ", ' and & becomes an entity, and & is escaped even when it already begins an
// entity. Non-ASCII text and the empty string pass unchanged.
TEST(WebTextTest, HtmlEscapingLeavesNoMarkupInText) {
    const struct {
        const char* text;
        const char* escaped;
    } cases[] = {
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"a\"b'c", "a&quot;b&#39;c"},
        {"&amp;", "&amp;amp;"},
        {"엔진-B2", "엔진-B2"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HtmlEscape(QString::fromUtf8(c.text)), QString::fromUtf8(c.escaped)) << c.text;
    }
}

// Every field is quoted, with inner quotes doubled, and commas and newlines stay inside the
// quotes. A leading = or @ gets an apostrophe so a spreadsheet reads the field as text, while +1
// and -2.5 stay as they are.
TEST(WebTextTest, CsvFieldsAreQuotedAndFormulasDisarmed) {
    const struct {
        const char* text;
        const char* field;
    } cases[] = {
        {"P-1", "\"P-1\""},       {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"a,b\nc", "\"a,b\nc\""}, {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"+1", "\"+1\""},  // a number stays a number
        {"-2.5", "\"-2.5\""},     {"@SUM(A1)", "\"'@SUM(A1)\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CsvField(QString::fromUtf8(c.text)), QString::fromUtf8(c.field)) << c.text;
    }
    // CsvLine joins the quoted fields with commas and ends the line with CR LF, as UTF-8 bytes.
    EXPECT_EQ(CsvLine({QStringLiteral("1"), QStringLiteral("엔진")}),
              QByteArray("\"1\",\"엔진\"\r\n"));
}

TEST(WebTextTest, JsonInAScriptBlockCannotCloseIt) {
    EXPECT_EQ(ScriptSafeJson("{\"p\":\"</script><b>&\"}"),
              QByteArray("{\"p\":\"\\u003c/script\\u003e\\u003cb\\u003e\\u0026\"}"));
    EXPECT_EQ(CNumber(12.345, 1), QStringLiteral("12.3"));
}

TEST(WebTextTest, FilterTakesOnlyValuesOfItsKind) {
    // A fixed today makes the default range deterministic.
    const QDate today(2026, 12, 13);
    const struct {
        const char* query;
        const char* error;  // empty: accepted
    } cases[] = {
        {"", ""},
        {"from=2026-12-01&to=2026-12-13&product=%EC%97%94%EC%A7%84&verdict=ng&page=3", ""},
        {"verdict=all&mission=M-1&vehicle=UGV-01", ""},
        {"from=2026-13-01", "from takes a date"},
        {"to=2026-02-30", "to takes a date"},
        {"from=2026-12-01%27%20OR%201=1", "from takes a date"},
        {"from=2026-12-13&to=2026-12-01", "the range runs backwards"},
        {"verdict=maybe", "verdict takes all, ok or ng"},
        {"page=0", "page takes a number"},
        {"page=-1", "page takes a number"},
        {"page=1e3", "page takes a number"},
        {"page=100001", "page takes a number"},
        {"sort=num", "unknown parameter"},
    };
    // Only the start of the error text is compared, so it may carry more detail.
    for (const auto& c : cases) {
        QString error;
        const auto filter = ParseResultFilter(QUrlQuery(QString::fromUtf8(c.query)), today, &error);
        if (*c.error == '\0') {
            EXPECT_TRUE(filter) << c.query << ": " << error.toStdString();
        } else {
            EXPECT_FALSE(filter) << c.query;
            EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.error))) << error.toStdString();
        }
    }
    QString error;
    // A 101-character product value is refused.
    const auto long_text =
        ParseResultFilter(QUrlQuery(QStringLiteral("product=") + QString(101, 'x')), today, &error);
    EXPECT_FALSE(long_text);

    const auto filter = ParseResultFilter(
        QUrlQuery(QStringLiteral("product=%EC%97%94%EC%A7%84&verdict=ng&page=3")), today, &error);
    ASSERT_TRUE(filter);
    // The default range begins 29 days before today, so it holds 30 days including today.
    EXPECT_EQ(filter->from, QDate(2026, 11, 14));  // the last 30 days by default
    EXPECT_EQ(filter->to, today);
    EXPECT_EQ(filter->product, QStringLiteral("엔진"));
    EXPECT_EQ(filter->verdict, ResultFilter::Verdict::Ng);
    EXPECT_EQ(filter->page, 3);
    // The paging links carry the same filter.
    const auto again = ParseResultFilter(filter->toQuery(true), today, &error);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->product, filter->product);
    EXPECT_EQ(again->from, filter->from);
    EXPECT_EQ(again->page, 3);

    // A run number is refused when it is zero, negative, has a leading zero, has trailing
    // characters, overflows, or is empty.
    for (const char* bad : {"0", "-1", "01", "1x", "99999999999", ""}) {
        EXPECT_FALSE(ParseRunNumber(QString::fromLatin1(bad))) << bad;
    }
    EXPECT_EQ(ParseRunNumber(QStringLiteral("466")), 466);
}
