/*
 * Parses a soak test's control log into frames and a history of mission starts, acknowledgements
 * and final reports, then checks that history against recorded database rows, result blobs, day
 * counters and pictures. ReadControlLog turns log text into LoggedFrame entries. ReadHistory keeps
 * only the INSPECTION_START frames sent to the station and the start acks, completions and stop
 * acks coming back from it. Check cross-references the History with Records and a PictureCheck
 * callback, tallying totals in a Verdict and appending one Violation per finding. Violations are
 * finally ordered by where their kind sits in ViolationKinds.
 */
#include "tests/soak/SoakHistory.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <map>

namespace soak {

namespace {

// These strings double as violation kinds: Check tags each Violation with one, and ViolationKinds
// fixes the order in which kinds are reported.
const QString kUnreported = QStringLiteral("acknowledged start without a final report");
const QString kTwice = QStringLiteral("mission with more than one final report");
const QString kStranger = QStringLiteral("final report for a mission never started");
const QString kWrongId = QStringLiteral("completion with another start's inspection id");
const QString kUnclaimed = QStringLiteral("more completions without a mission than F2 presses");
const QString kRowCount = QStringLiteral("rows differ from completions");
const QString kSplit = QStringLiteral("NG/OK split of the rows differs from the completions");
const QString kBlobs = QStringLiteral("blobs differ from completions");
const QString kProductCounters = QStringLiteral("product day counters differ from the rows");
const QString kTodayCounters =
    QStringLiteral("change of the 'Today' counters differs from the rows");
const QString kPicture = QStringLiteral("recorded picture that is not a JPEG that decodes");

// Reverses XML entity escaping; &amp; is replaced last, so "&amp;lt;" becomes "&lt;" and not "<".
QString Unescaped(QString text) {
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&apos;"), QLatin1String("'"));
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}

// Completions show their id and result; stop acks carry neither, so only the command name is
// printed.
QString Describe(const FinalReport& report) {
    if (!report.isCompletion()) {
        return report.command;
    }
    return QStringLiteral("%1 (INSPECTION_ID %2, RESULT %3)")
        .arg(report.command, report.inspectionId)
        .arg(report.result);
}

// Gives detail text such as "5 total, 4 OK, 1 NG" for the counter violations.
QString Describe(const Counters& counters) {
    return QStringLiteral("%1 total, %2 OK, %3 NG")
        .arg(counters.total)
        .arg(counters.pass)
        .arg(counters.ng);
}

}  // namespace

// Each header line opens a new frame. Following lines that start with '<' or a space are its body,
// and every <TAG>value</TAG> pair in them except CMD_ID becomes a field. A line starting with
// anything else, or the closing </ELEMENT> line, ends the body, so other log lines between frames
// are ignored.
std::vector<LoggedFrame> ReadControlLog(const QString& text) {
    // "<- 0xEE11 ver 2 len 151 INSPECTION_COMPLETE", then the XML a line at a time.
    static const QRegularExpression header(
        QStringLiteral("^(<-|->) 0x[0-9A-Fa-f]{4} ver \\d+ len \\d+ (\\S+)"));
    // The backreference \1 makes the closing tag match the opening one, and [^<]* admits only
    // plain text, so only leaf elements are captured.
    static const QRegularExpression field(QStringLiteral("<([A-Za-z0-9_]+)>([^<]*)</\\1>"));
    std::vector<LoggedFrame> frames;
    bool inBody = false;
    for (const QString& line : text.split(u'\n')) {
        const QRegularExpressionMatch head = header.match(line);
        if (head.hasMatch()) {
            LoggedFrame frame;
            // "<-" marks a frame received from the station, "->" one sent to it.
            frame.fromStation = head.captured(1) == QLatin1String("<-");
            frame.command = head.captured(2);
            // A command token of "(no" is stored as an empty command, so such frames match none of
            // the commands ReadHistory looks for.
            if (frame.command == QLatin1String("(no")) {
                frame.command.clear();
            }
            frames.push_back(frame);
            inBody = true;
            continue;
        }
        // Lines before the first header, or after a body has ended, belong to no frame; this also
        // guarantees frames.back() exists below.
        if (!inBody) {
            continue;
        }
        if (!line.startsWith(u'<') && !line.startsWith(u' ')) {
            inBody = false;
            continue;
        }
        for (auto it = field.globalMatch(line); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            if (match.captured(1) != QLatin1String("CMD_ID")) {
                frames.back().fields.insert(match.captured(1), Unescaped(match.captured(2)));
            }
        }
        if (line == QLatin1String("</ELEMENT>")) {
            inBody = false;
        }
    }
    return frames;
}

// Only frames sent to the station can be starts, and only three station replies are kept; a frame
// without MISSION_ID yields an empty mission, which Check treats as a key-started completion.
History ReadHistory(const QString& controlLog) {
    History history;
    for (const LoggedFrame& frame : ReadControlLog(controlLog)) {
        const QString mission = frame.fields.value(QStringLiteral("MISSION_ID"));
        if (!frame.fromStation) {
            if (frame.command == QLatin1String("INSPECTION_START")) {
                history.starts.push_back({mission,
                                          frame.fields.value(QStringLiteral("INSPECTION_ID")),
                                          frame.fields.value(QStringLiteral("ENGINE_ID"))});
            }
            continue;
        }
        if (frame.command == QLatin1String("INSPECTION_START_ACK")) {
            history.acknowledged << mission;
        } else if (frame.command == QLatin1String("INSPECTION_COMPLETE")) {
            bool ok = false;
            // RESULT becomes 1 for any positive number and 0 otherwise, unparsable text included,
            // so Check can sum it directly: "2" counts as one NG, "abc" as OK.
            const int result = frame.fields.value(QStringLiteral("RESULT")).toInt(&ok);
            history.reports.push_back({frame.command, mission,
                                       frame.fields.value(QStringLiteral("INSPECTION_ID")),
                                       ok && result > 0 ? 1 : 0});
        } else if (frame.command == QLatin1String("INSPECTION_STOP_ACK")) {
            // Stop acks get result -1, which is never summed because Check adds result only for
            // completions.
            history.reports.push_back({frame.command, mission, QString(), -1});
        }
    }
    return history;
}

// Check sorts its violations by position in this list.
QStringList ViolationKinds() {
    return {kUnreported, kTwice, kStranger,        kWrongId,       kUnclaimed, kRowCount,
            kSplit,      kBlobs, kProductCounters, kTodayCounters, kPicture};
}

Verdict Check(const History& history, const Records& records, const PictureCheck& picture) {
    Verdict verdict;
    auto violate = [&](const QString& kind, const QString& detail) {
        verdict.violations.push_back({kind, detail});
    };

    // Missions: every acknowledged start ends in exactly one final report carrying its MISSION_ID.
    QHash<QString, const Start*> startOf;
    // If two starts share a MISSION_ID, the later one wins, and its ids appear in the messages
    // below.
    for (const Start& start : history.starts) {
        startOf.insert(start.mission, &start);
    }
    verdict.startsSent = static_cast<int>(history.starts.size());
    // A mission acknowledged more than once counts once, so a repeated ACK does not raise
    // verdict.acknowledged.
    const QStringList acknowledged = [&] {
        QStringList unique = history.acknowledged;
        unique.removeDuplicates();
        return unique;
    }();
    verdict.acknowledged = static_cast<int>(acknowledged.size());
    // A start without an ack is only counted, not reported as a violation.
    for (const Start& start : history.starts) {
        if (!acknowledged.contains(start.mission)) {
            ++verdict.unacknowledgedStarts;
        }
    }

    // std::map iterates missions in sorted order, so findings of the loop below come out sorted by
    // MISSION_ID.
    std::map<QString, std::vector<const FinalReport*>> reportsOf;
    for (const FinalReport& report : history.reports) {
        if (report.isCompletion()) {
            ++verdict.completions;
            verdict.ngCompletions += report.result;
        } else {
            ++verdict.stopAcks;
        }
        // A report with an empty MISSION_ID cannot be matched to a start; completions among these
        // are counted and compared with F2 presses instead.
        if (report.mission.isEmpty()) {
            if (report.isCompletion()) {
                ++verdict.keyCompletions;
            }
            continue;
        }
        reportsOf[report.mission].push_back(&report);
    }
    for (const QString& mission : acknowledged) {
        if (reportsOf.count(mission) == 0) {
            // An acknowledged mission may have no logged start; "?" is printed for its ids then.
            const Start* start = startOf.value(mission);
            violate(kUnreported,
                    QStringLiteral("mission %1 (INSPECTION_ID %2, engine %3): acknowledged, no "
                                   "INSPECTION_COMPLETE or INSPECTION_STOP_ACK followed")
                        .arg(mission, start ? start->inspectionId : QStringLiteral("?"),
                             start ? start->engine : QStringLiteral("?")));
        }
    }
    for (const auto& [mission, reports] : reportsOf) {
        const Start* start = startOf.value(mission);
        if (start == nullptr) {
            // Only the first report is described, even if the unknown mission received several.
            violate(kStranger, QStringLiteral("mission %1: %2, but no INSPECTION_START carried it")
                                   .arg(mission, Describe(*reports.front())));
            continue;
        }
        // A report for a started mission whose ack was not logged is tolerated and only counted.
        if (!acknowledged.contains(mission)) {
            ++verdict.reportsWithoutLoggedAck;
        }
        if (reports.size() > 1) {
            QStringList described;
            for (const FinalReport* report : reports) {
                described << Describe(*report);
            }
            violate(kTwice, QStringLiteral("mission %1 (INSPECTION_ID %2): %3")
                                .arg(mission, start->inspectionId,
                                     described.join(QLatin1String(", then "))));
        }
        for (const FinalReport* report : reports) {
            // Stop acks carry no INSPECTION_ID, so only completions are compared with the start's
            // id.
            if (report->isCompletion() && report->inspectionId != start->inspectionId) {
                violate(kWrongId, QStringLiteral("mission %1 was started with INSPECTION_ID %2 "
                                                 "and completed with %3")
                                      .arg(mission, start->inspectionId, report->inspectionId));
            }
        }
    }
    // Fewer key completions than F2 presses is allowed; only an excess is a violation.
    if (verdict.keyCompletions > records.keyStarts) {
        violate(kUnclaimed,
                QStringLiteral("%1 INSPECTION_COMPLETE with an empty MISSION_ID, %2 F2 presses")
                    .arg(verdict.keyCompletions)
                    .arg(records.keyStarts));
    }

    // Rows: one per completion, none besides, with the same verdicts.
    verdict.rows = static_cast<int>(records.rows.size());
    for (const RecordedRow& row : records.rows) {
        // Any nonzero error code counts the row as NG, matching the 0/1 result of completions.
        verdict.ngRows += row.error != 0 ? 1 : 0;
        // lagSeconds is optional; rows without one are skipped and the largest present value is
        // kept.
        if (row.lagSeconds &&
            (!verdict.longestLagSeconds || *row.lagSeconds > *verdict.longestLagSeconds)) {
            verdict.longestLagSeconds = row.lagSeconds;
        }
    }
    if (verdict.rows != verdict.completions) {
        violate(kRowCount, QStringLiteral("%1 t_inspection rows for the soak's products, %2 "
                                          "INSPECTION_COMPLETE")
                               .arg(verdict.rows)
                               .arg(verdict.completions));
    }
    // Example: 10 rows with 3 NG against 10 completions with 2 NG fails on NG; 9 rows with 2 NG
    // against 10 completions with 2 NG passes NG but fails on OK (7 against 8), and is also
    // reported as a row count mismatch.
    if (verdict.ngRows != verdict.ngCompletions ||
        verdict.rows - verdict.ngRows != verdict.completions - verdict.ngCompletions) {
        violate(kSplit, QStringLiteral("rows %1 NG / %2 OK, completions %3 NG / %4 OK")
                            .arg(verdict.ngRows)
                            .arg(verdict.rows - verdict.ngRows)
                            .arg(verdict.ngCompletions)
                            .arg(verdict.completions - verdict.ngCompletions));
    }

    // Blobs: completions with id I == blobs with id I, as multisets.
    verdict.blobs = static_cast<int>(records.blobs.size());
    // One map per id catches both completions without a blob and blobs whose id never completed;
    // two completions of id A with one blob of A give (2, 1) and a violation.
    std::map<QString, std::pair<int, int>> perId;  // completions, blobs
    for (const FinalReport& report : history.reports) {
        if (report.isCompletion()) {
            ++perId[report.inspectionId].first;
        }
    }
    for (const Blob& blob : records.blobs) {
        ++perId[blob.inspectionId].second;
    }
    for (const auto& [id, counts] : perId) {
        if (counts.first != counts.second) {
            violate(kBlobs, QStringLiteral("INSPECTION_ID %1: %2 INSPECTION_COMPLETE, %3 "
                                           "t_inspection_result rows")
                                .arg(id)
                                .arg(counts.first)
                                .arg(counts.second));
        }
    }

    // Day counters.
    const Counters counted{verdict.rows, verdict.rows - verdict.ngRows, verdict.ngRows};
    // The product summary must match the rows in all three of total, OK and NG.
    if (!(records.productSummary == counted)) {
        violate(kProductCounters, QStringLiteral("t_summary of the soak's products: %1; rows: %2")
                                      .arg(Describe(records.productSummary), Describe(counted)));
    }
    // todayChange is optional; when it is absent the 'Today' check is skipped.
    if (records.todayChange && !(*records.todayChange == counted)) {
        violate(kTodayCounters, QStringLiteral("'Today' changed by %1; rows: %2 (a station or test "
                                               "recording beside the soak changes it too)")
                                    .arg(Describe(*records.todayChange), Describe(counted)));
    }

    // Pictures.
    for (const RecordedRow& row : records.rows) {
        // Each row has up to two pictures; an empty path means none was recorded and nothing is
        // checked.
        for (const QString& path : {row.pictureTop, row.pictureBottom}) {
            if (path.isEmpty()) {
                continue;
            }
            // The callback returns an empty string for a picture that passes and a description of
            // the problem otherwise.
            const QString problem = picture(path);
            if (!problem.isEmpty()) {
                violate(kPicture, QStringLiteral("%1: %2").arg(path, problem));
            }
        }
    }

    // In the order of the kinds, each kind's findings in the order they were found.
    const QStringList kinds = ViolationKinds();
    // stable_sort keeps each kind's findings in the order found; a kind missing from
    // ViolationKinds would get index -1 and sort first.
    std::stable_sort(verdict.violations.begin(), verdict.violations.end(),
                     [&](const Violation& a, const Violation& b) {
                         return kinds.indexOf(a.kind) < kinds.indexOf(b.kind);
                     });
    return verdict;
}

}  // namespace soak
