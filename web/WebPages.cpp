/*
 * Builds station-web's pages as HTML strings from rows the queries have already read. Each public
 * function builds a body from the table helpers and hands it to Page, which wraps it in the shared
 * head, scripts, stylesheet and navigation. Text from the database or the request passes through H
 * before it is inserted, and numbers go through CNumber. Chart data is placed in JSON blocks that
 * the served script reads; the run page's evidence section only names its evidence.json address.
 * ResultsCsv writes the export as UTF-8 lines behind a byte order mark.
 */
#include "web/WebPages.h"

#include "web/HtmlText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

// A short name for HtmlEscape, applied to every database or request text before it enters the
// markup.
QString H(const QString& text) {
    return HtmlEscape(text);
}

QString Verdict(bool ng) {
    return ng ? QStringLiteral("NG") : QStringLiteral("OK");
}

// The title is escaped here, so callers pass it raw; the body goes in as it is, so it must already
// be escaped. The two-argument arg fills %1 and %2 in one pass, so a percent sign inside the title
// or body is never treated as a placeholder.
QString Page(const QString& title, const QString& body) {
    return QStringLiteral(
               "<!DOCTYPE html>\n<html lang=\"ko\"><head><meta charset=\"utf-8\">"
               "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
               "<title>%1 - 음향검사 결과</title>"
               "<link rel=\"icon\" href=\"/static/favicon.svg\" type=\"image/svg+xml\">"
               "<link rel=\"stylesheet\" href=\"/static/station-web.css\">"
               "<script src=\"/static/chart.min.js\" defer></script>"
               "<script src=\"/static/chartjs-chart-matrix.min.js\" defer></script>"
               "<script src=\"/static/station-web.js\" defer></script>"
               "</head><body><nav><a href=\"/\">개요</a> <a href=\"/results\">검사결과 "
               "리스트</a></nav><main>\n%2</main></body></html>\n")
        .arg(H(title), body);
}

// Four cells: runs, passes, NGs, and the NG rate to one decimal followed by a percent sign.
QString CountCells(const RunCounts& counts) {
    return QStringLiteral(
               "<td class=\"n\">%1</td><td class=\"n\">%2</td><td class=\"n\">%3</td>"
               "<td class=\"n\">%4 %</td>")
        .arg(counts.runs)
        .arg(counts.pass())
        .arg(counts.ng)
        .arg(CNumber(counts.ngRate(), 1));
}

// The caption fills both the table caption and the first header cell, because %2 appears twice.
// The id and caption are inserted unescaped, and callers pass fixed strings.
QString GroupTable(const QString& id, const QString& caption,
                   const std::vector<GroupCounts>& groups) {
    QString html = QStringLiteral(
                       "<table id=\"%1\"><caption>%2</caption><thead><tr><th rowspan=\"2\">%2</th>"
                       "<th colspan=\"4\">오늘</th><th colspan=\"4\">이번 달</th></tr><tr>"
                       "<th>Total</th><th>OK</th><th>NG</th><th>불량률</th>"
                       "<th>Total</th><th>OK</th><th>NG</th><th>불량률</th></tr></thead><tbody>")
                       .arg(id, caption);
    for (const GroupCounts& group : groups) {
        html += QStringLiteral("<tr><td>%1</td>%2%3</tr>")
                    .arg(H(group.name.isEmpty() ? QStringLiteral("(없음)") : group.name),
                         CountCells(group.today), CountCells(group.month));
    }
    // An empty table gets one row spanning all 9 columns: the name, four for today and four for
    // the month.
    if (groups.empty()) {
        html += QStringLiteral("<tr><td colspan=\"9\">이번 달 검사가 없습니다.</td></tr>");
    }
    return html + QStringLiteral("</tbody></table>\n");
}

// The table header has nine columns, matching the nine cells of each row and the colspan of the
// empty row.
QString RowsTable(const QString& id, const std::vector<ResultRow>& rows) {
    QString html =
        QStringLiteral(
            "<table id=\"%1\" class=\"results\"><thead><tr><th>번호</th><th>검사일시</th>"
            "<th>제품</th><th>차량</th><th>미션</th><th>바코드</th><th>검사결과</th>"
            "<th>NG 시간 (s)</th><th>피크 (dB)</th></tr></thead><tbody>")
            .arg(id);
    for (const ResultRow& row : rows) {
        // Placeholders are filled in order. The first arg fills %1 with the row class. The next
        // fills %2 with the run number in both the link text and the href. The seven-argument arg
        // fills %3 to %9, and the last fills %10 with the peak.
        html += QStringLiteral(
                    "<tr class=\"%1\"><td><a href=\"/run/%2\">%2</a></td><td>%3</td><td>%4</td>"
                    "<td>%5</td><td>%6</td><td>%7</td><td class=\"verdict\">%8</td>"
                    "<td class=\"n\">%9</td><td class=\"n\">%10</td></tr>")
                    .arg(row.ng ? QStringLiteral("ng") : QStringLiteral("ok"))
                    .arg(row.num)
                    .arg(H(row.dateTime), H(row.product), H(row.vehicle), H(row.mission),
                         H(row.barcode), Verdict(row.ng), CNumber(row.ngTime_s, 1))
                    .arg(CNumber(row.peak_dB, 1));
    }
    if (rows.empty()) {
        html += QStringLiteral("<tr><td colspan=\"9\">검사결과가 없습니다.</td></tr>");
    }
    return html + QStringLiteral("</tbody></table>\n");
}

// The compact JSON passes through ScriptSafeJson before it sits between script tags. The
// application/json type stops the browser from running it, and the page script finds it by id.
QString JsonBlock(const QString& id, const QJsonObject& object) {
    return QStringLiteral("<script type=\"application/json\" id=\"%1\">%2</script>\n")
        .arg(id, QString::fromUtf8(
                     ScriptSafeJson(QJsonDocument(object).toJson(QJsonDocument::Compact))));
}

}  // namespace

// Assembles, in order: the date heading, the totals table for today and the month, the product and
// vehicle tables, the daily chart with its data, and the latest rows.
QByteArray OverviewPage(const Overview& o) {
    const QString day = o.today.toString(QStringLiteral("yyyy-MM-dd"));
    QString body = QStringLiteral("<h1>검사 현황 <small>%1</small></h1>\n").arg(day);
    body += QStringLiteral(
                "<table id=\"totals\"><thead><tr><th></th><th>Total</th><th>OK</th><th>NG</th>"
                "<th>불량률</th></tr></thead><tbody><tr><th>오늘</th>%1</tr>"
                "<tr><th>이번 달</th>%2</tr></tbody></table>\n")
                .arg(CountCells(o.today_counts), CountCells(o.month_counts));
    body += GroupTable(QStringLiteral("by-product"), QStringLiteral("제품"), o.products);
    body += GroupTable(QStringLiteral("by-vehicle"), QStringLiteral("차량"), o.vehicles);

    QJsonArray labels;
    QJsonArray rates;
    QJsonArray runs;
    // Three parallel arrays with one entry per element of o.days: MM-dd labels, NG rates rounded
    // to 0.1 (3.46 becomes 3.5), and run counts.
    for (const DayRate& d : o.days) {
        labels.push_back(d.day.toString(QStringLiteral("MM-dd")));
        rates.push_back(std::round(d.counts.ngRate() * 10.0) / 10.0);
        runs.push_back(d.counts.runs);
    }
    body += QStringLiteral(
        "<h2>일별 불량률 (최근 30일)</h2><div class=\"chart\"><canvas id=\"ng-rate-chart\" "
        "aria-label=\"일별 불량률\"></canvas></div>\n");
    body += JsonBlock(QStringLiteral("ng-rate-data"),
                      {{"labels", labels}, {"rates", rates}, {"runs", runs}});
    // The heading counts the rows actually in o.last.
    body += QStringLiteral("<h2>최근 검사결과 %1건</h2>\n").arg(o.last.size());
    body += RowsTable(QStringLiteral("last-results"), o.last);
    return Page(QStringLiteral("개요"), body).toUtf8();
}

QByteArray ResultsPage(const ResultFilter& f, const ResultPage& page) {
    // Returns " selected" for the option matching the filter's verdict, so the form shows the
    // current choice.
    const auto selected = [&f](ResultFilter::Verdict v) {
        return f.verdict == v ? QStringLiteral(" selected") : QString();
    };
    QString body = QStringLiteral("<h1>검사결과 리스트</h1>\n");
    // The form refills each field from the filter: dates as yyyy-MM-dd and free texts escaped, so
    // a resubmit keeps the same query.
    body += QStringLiteral(
                "<form id=\"filter\" method=\"get\" action=\"/results\">"
                "<label>시작일 <input type=\"date\" name=\"from\" value=\"%1\"></label> "
                "<label>종료일 <input type=\"date\" name=\"to\" value=\"%2\"></label> "
                "<label>제품 <input type=\"text\" name=\"product\" maxlength=\"100\" "
                "value=\"%3\"></label> "
                "<label>차량 <input type=\"text\" name=\"vehicle\" maxlength=\"100\" "
                "value=\"%4\"></label> "
                "<label>미션 <input type=\"text\" name=\"mission\" maxlength=\"100\" "
                "value=\"%5\"></label> "
                "<label>검사결과 <select name=\"verdict\"><option value=\"all\"%6>전체</option>"
                "<option value=\"ok\"%7>OK</option><option value=\"ng\"%8>NG</option></select>"
                "</label> <button type=\"submit\">조회</button></form>\n")
                .arg(f.from.toString(QStringLiteral("yyyy-MM-dd")),
                     f.to.toString(QStringLiteral("yyyy-MM-dd")), H(f.product), H(f.vehicle),
                     H(f.mission), selected(ResultFilter::Verdict::All),
                     selected(ResultFilter::Verdict::Ok), selected(ResultFilter::Verdict::Ng));
    // Ceiling division with a minimum of 1. With a page size of 50, 101 rows give (101 + 49) / 50
    // = 3 pages, and 0 rows give 1 page.
    const qint64 pages =
        std::max<qint64>(1, (page.total + ResultFilter::kPageSize - 1) / ResultFilter::kPageSize);
    // The CSV link carries the same filter as a fully encoded query. It is escaped again below
    // because it goes into an href attribute.
    const QString csv =
        QStringLiteral("/results.csv?") + f.toQuery(false).toString(QUrl::FullyEncoded);
    // When the total is only a lower bound (moreThanTotal), the count gets "이상" and the page count
    // gets a "+".
    body += QStringLiteral(
                "<p class=\"summary\"><span id=\"total\">%1</span>건%2, 페이지 %3 / %4%5 "
                "<a id=\"csv\" href=\"%6\" download>CSV 내보내기</a></p>\n")
                .arg(page.total)
                .arg(page.moreThanTotal ? QStringLiteral(" 이상") : QString())
                .arg(f.page)
                .arg(pages)
                .arg(page.moreThanTotal ? QStringLiteral("+") : QString())
                .arg(H(csv));
    body += RowsTable(QStringLiteral("results"), page.rows);
    QString paging;
    // A copy of the filter, so the paging links keep every other field and change only the page.
    ResultFilter other = f;
    // The previous link is offered only after page 1.
    if (f.page > 1) {
        other.page = f.page - 1;
        paging += QStringLiteral("<a id=\"previous\" href=\"/results?%1\">이전</a> ")
                      .arg(H(other.toQuery(true).toString(QUrl::FullyEncoded)));
    }
    // The next link also appears past the computed last page while the total is only a lower
    // bound, since more rows may follow.
    if (f.page < pages || page.moreThanTotal) {
        other.page = f.page + 1;
        paging += QStringLiteral("<a id=\"next\" href=\"/results?%1\">다음</a>")
                      .arg(H(other.toQuery(true).toString(QUrl::FullyEncoded)));
    }
    body += QStringLiteral("<p class=\"paging\">%1</p>\n").arg(paging);
    return Page(QStringLiteral("검사결과 리스트"), body).toUtf8();
}

// The heading's verdict span carries an ng or ok class and an id for the page script.
QByteArray RunPage(const ResultRow& row, const RunFiles& files) {
    QString body =
        QStringLiteral("<h1>검사 %1 <span class=\"verdict %2\" id=\"verdict\">%3</span></h1>\n")
            .arg(row.num)
            .arg(row.ng ? QStringLiteral("ng") : QStringLiteral("ok"), Verdict(row.ng));
    // The value is escaped but the term is not; every term passed here is a fixed string.
    const auto item = [](const QString& term, const QString& value) {
        return QStringLiteral("<dt>%1</dt><dd>%2</dd>").arg(term, H(value));
    };
    body += QStringLiteral("<dl id=\"run\">");
    body += item(QStringLiteral("검사결과"), Verdict(row.ng));
    body += item(QStringLiteral("제품"), row.product);
    body += item(QStringLiteral("센서"), row.sensor);
    body += item(QStringLiteral("차량"), row.vehicle);
    body += item(QStringLiteral("Plant ID"), row.plant);
    body += item(QStringLiteral("미션"), row.mission);
    body += item(QStringLiteral("바코드"), row.barcode);
    body += item(QStringLiteral("검사일시"), row.dateTime);
    body += item(QStringLiteral("NG 시간"), CNumber(row.ngTime_s, 1) + QStringLiteral(" s"));
    body += item(QStringLiteral("피크 레벨"), CNumber(row.peak_dB, 1) + QStringLiteral(" dB"));
    body += QStringLiteral("</dl>\n<h2>사진</h2><div class=\"pictures\">");
    // A missing file gives a placeholder figure instead of an image that would fail to load. A
    // present one points at /run/N/picture/kind, and kind and caption are fixed strings.
    const auto picture = [&row](bool present, const QString& kind, const QString& caption) {
        if (!present) {
            return QStringLiteral(
                       "<figure class=\"missing\" id=\"picture-%1\"><div>없음</div>"
                       "<figcaption>%2</figcaption></figure>")
                .arg(kind, caption);
        }
        return QStringLiteral(
                   "<figure id=\"picture-%1\"><img src=\"/run/%2/picture/%1\" "
                   "width=\"640\" height=\"480\" alt=\"%3\"><figcaption>%3"
                   "</figcaption></figure>")
            .arg(kind)
            .arg(row.num)
            .arg(caption);
    };
    // Only NG runs show the NG picture slot.
    if (row.ng) {
        body += picture(files.ng, QStringLiteral("ng"), QStringLiteral("NG 사진 (Top)"));
    }
    body += picture(files.top, QStringLiteral("top"), QStringLiteral("Top"));
    body += picture(files.bottom, QStringLiteral("bottom"), QStringLiteral("Bottom"));
    body += QStringLiteral("</div>\n");
    // The page script fetches data-src and fills the canvases and the rejudged paragraph. The
    // heading matches how the moment spectrum is chosen: nearest the NG time for an NG run,
    // loudest otherwise.
    if (files.recording) {
        body += QStringLiteral(
                    "<section id=\"evidence\" data-src=\"/run/%1/evidence.json\">"
                    "<h2>%2</h2><p id=\"evidence-state\">녹음 분석 중…</p>"
                    "<div class=\"chart\"><canvas id=\"spectrum-chart\"></canvas></div>"
                    "<h2>Spectrogram</h2><div class=\"chart tall\"><canvas "
                    "id=\"spectrogram-chart\"></canvas></div>"
                    "<h2>현재 제품 설정으로 재판정</h2><p id=\"rejudged\"></p></section>\n")
                    .arg(row.num)
                    .arg(row.ng ? QStringLiteral("NG 시점의 Spectrum")
                                : QStringLiteral("최대 레벨의 Spectrum"));
    } else {
        body += QStringLiteral("<p id=\"no-recording\">이 검사의 녹음이 없습니다.</p>\n");
    }
    return Page(QStringLiteral("검사 %1").arg(row.num), body).toUtf8();
}

// Any status other than 400, 404 or 503 gets the generic title "오류". The reason is escaped, and
// the title is escaped by Page.
QByteArray StatusPage(int status, const QString& reason) {
    QString title;
    switch (status) {
        case 400:
            title = QStringLiteral("잘못된 요청");
            break;
        case 404:
            title = QStringLiteral("찾을 수 없습니다");
            break;
        case 503:
            title = QStringLiteral("데이터베이스에 연결할 수 없습니다");
            break;
        default:
            title = QStringLiteral("오류");
    }
    const QString body = QStringLiteral("<h1 id=\"status\">%1 %2</h1><p id=\"reason\">%3</p>\n")
                             .arg(status)
                             .arg(title, H(reason));
    return Page(title, body).toUtf8();
}

QByteArray ResultsCsv(const std::vector<ResultRow>& rows) {
    // The UTF-8 byte order mark bytes come first, ahead of the header line.
    QByteArray csv = "\xEF\xBB\xBF";
    csv += CsvLine({QStringLiteral("num"), QStringLiteral("datetime"), QStringLiteral("product"),
                    QStringLiteral("sensor"), QStringLiteral("vehicle"), QStringLiteral("plant"),
                    QStringLiteral("mission"), QStringLiteral("barcode"), QStringLiteral("verdict"),
                    QStringLiteral("ng_time_s"), QStringLiteral("peak_db")});
    for (const ResultRow& r : rows) {
        // One line per row, with the same verdict text and one-decimal numbers as the HTML table.
        csv += CsvLine({QString::number(r.num), r.dateTime, r.product, r.sensor, r.vehicle, r.plant,
                        r.mission, r.barcode, Verdict(r.ng), CNumber(r.ngTime_s, 1),
                        CNumber(r.peak_dB, 1)});
    }
    return csv;
}
