#pragma once
// The pages of station-web as HTML text, from rows already read. Every text that came from a
// database or from the address is escaped here; numbers are written the C way. No page holds a
// script of its own: the charts' data travel as JSON blocks that the served script reads.

#include "web/ResultFilter.h"
#include "web/ResultQueries.h"

#include <QByteArray>
#include <QString>

#include <vector>

// What the run page knows about its files (checked against the roots before the page is made).
struct RunFiles {
    bool top = false;
    bool bottom = false;
    bool ng = false;
    bool recording = false;
};

QByteArray OverviewPage(const Overview& overview);
QByteArray ResultsPage(const ResultFilter& filter, const ResultPage& page);
QByteArray RunPage(const ResultRow& row, const RunFiles& files);
// 400, 404 and 503 pages: the status in Korean and the reason.
QByteArray StatusPage(int status, const QString& reason);
// The CSV export: a header line and one line per row, UTF-8 with a byte order mark (the
// spreadsheets engineers use read Korean names right with it).
QByteArray ResultsCsv(const std::vector<ResultRow>& rows);
