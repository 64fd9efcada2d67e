// The soak's checker on histories written by hand: a clean one passes, and each way of breaking
// the invariant is reported with its kind and the mission, id or path it concerns.
#include "tests/soak/SoakHistory.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace soak;

// The lines control-sim prints for one frame.
QString Frame(bool fromStation, const QString& command, const QString& children) {
    // The header reads "<- 0xEE11 …" for frames from the station and "-> 0xE011 …" for frames to
    // it. The command is repeated at the end of the header and again as CMD_ID, and the children
    // sit inside ELEMENT tags.
    return QStringLiteral(
               "%1 0x%2 ver 2 len 100 %3\n<ELEMENT>\n  <CMD_ID>%3</CMD_ID>\n%4</ELEMENT>\n")
        .arg(fromStation ? QStringLiteral("<-") : QStringLiteral("->"),
             fromStation ? QStringLiteral("EE11") : QStringLiteral("E011"), command, children);
}

// .arg(id) runs first and takes %1, the lowest placeholder. The two-string arg then fills %2 with
// the engine and %3 with the mission. SENSOR_INDEX is always 0.
QString Start(int id, const QString& engine, const QString& mission) {
    return Frame(false, QStringLiteral("INSPECTION_START"),
                 QStringLiteral("  <INSPECTION_ID>%1</INSPECTION_ID>\n  <ENGINE_ID>%2</ENGINE_ID>\n"
                                "  <SENSOR_INDEX>0</SENSOR_INDEX>\n  <MISSION_ID>%3</MISSION_ID>\n")
                     .arg(id)
                     .arg(engine, mission));
}

// The station's reply to a start, carrying only the MISSION_ID it acknowledges.
QString Ack(const QString& mission) {
    return Frame(true, QStringLiteral("INSPECTION_START_ACK"),
                 QStringLiteral("  <MISSION_ID>%1</MISSION_ID>\n").arg(mission));
}

// result 1 is counted as NG and 0 as OK by the checks below. An empty mission yields an empty
// MISSION_ID element, as a run started with F2 reports it.
QString Complete(int id, int result, const QString& mission) {
    return Frame(true, QStringLiteral("INSPECTION_COMPLETE"),
                 QStringLiteral("  <INSPECTION_ID>%1</INSPECTION_ID>\n  <RESULT>%2</RESULT>\n"
                                "  <MISSION_ID>%3</MISSION_ID>\n")
                     .arg(id)
                     .arg(result)
                     .arg(mission));
}

// A report with no RESULT; ReadHistory turns it into a FinalReport whose result stays -1.
QString StopAck(const QString& mission) {
    return Frame(true, QStringLiteral("INSPECTION_STOP_ACK"),
                 QStringLiteral("  <MISSION_ID>%1</MISSION_ID>\n").arg(mission));
}

// Three missions: NG, OK and one that ended without a verdict; then an F2 run.
QString CleanLog() {
    // Mixes in lines that are not frames: two connection lines, a one-line EQUIPMENT_STATUS header
    // with no element body, and a control-sim notice. That leaves 11 frames: 3 starts, 3 acks, the
    // status, 3 completions and 1 stop ack.
    return QStringLiteral("listening on 127.0.0.1:13307\nstation connected from 127.0.0.1:5000\n") +
           Start(101, "soak-NG", "M-1") + Ack("M-1") +
           QStringLiteral("<- 0xEE22 ver 2 len 200 EQUIPMENT_STATUS PHONOLUX_1=1\n") +
           Complete(101, 1, "M-1") + Start(102, "soak-OK", "M-2") + Ack("M-2") +
           QStringLiteral("control-sim: no station is connected; nothing sent\n") +
           Complete(102, 0, "M-2") + Start(103, "soak-OK", "M-3") + Ack("M-3") + StopAck("M-3") +
           Complete(103, 0, "");
}

// A nonzero error picks product soak-NG, otherwise soak-OK. pictureBottom and lagSeconds stay
// empty.
RecordedRow Row(int error, const QString& picture = QString()) {
    RecordedRow row;
    row.product = error ? QStringLiteral("soak-NG") : QStringLiteral("soak-OK");
    row.error = error;
    row.pictureTop = picture;
    return row;
}

// Fits CleanLog exactly. There are three rows, one NG with a top picture. There is one blob for
// each of ids 101–103 carrying that completion's result; 103 is the F2 completion's id. The
// summary and Today change are {total 3, pass 2, ng 1}, and one F2 press covers the empty-mission
// completion.
Records CleanRecords() {
    Records records;
    records.rows = {Row(1, "/r/NG/a.jpg"), Row(0), Row(0)};
    records.blobs = {{"101", 1}, {"102", 0}, {"103", 0}};
    records.productSummary = {3, 2, 1};
    records.todayChange = Counters{3, 2, 1};
    records.keyStarts = 1;
    return records;
}

// Accepts every picture path, so only the history and counters can raise violations.
QString NoProblem(const QString&) {
    return {};
}

// Matches on part of the kind text and keeps the verdict's order.
std::vector<Violation> Of(const Verdict& verdict, const QString& kindPart) {
    std::vector<Violation> found;
    std::copy_if(verdict.violations.begin(), verdict.violations.end(), std::back_inserter(found),
                 [&](const Violation& v) { return v.kind.contains(kindPart); });
    return found;
}

// Used as an assertion's message, so a failing test prints every violation as "kind: detail".
std::string All(const Verdict& verdict) {
    std::string text;
    for (const Violation& v : verdict.violations) {
        text += (v.kind + QStringLiteral(": ") + v.detail + QStringLiteral("\n")).toStdString();
    }
    return text;
}

// Frame 2 is the one-line EQUIPMENT_STATUS: its command comes from the header, and it has no
// fields because no element body follows. The reports keep log order: 101, 102, the M-3 stop ack,
// then the empty-mission completion.
TEST(SoakHistoryTest, ReadsTheFramesBothWaysAndSkipsTheOtherLines) {
    const std::vector<LoggedFrame> frames = ReadControlLog(CleanLog());
    ASSERT_EQ(frames.size(), 11u);
    EXPECT_FALSE(frames[0].fromStation);
    EXPECT_EQ(frames[0].command, QStringLiteral("INSPECTION_START"));
    EXPECT_EQ(frames[0].fields.value("ENGINE_ID"), QStringLiteral("soak-NG"));
    EXPECT_EQ(frames[2].command, QStringLiteral("EQUIPMENT_STATUS"));
    EXPECT_TRUE(frames[2].fields.isEmpty());
    EXPECT_TRUE(frames[3].fromStation);
    EXPECT_EQ(frames[3].fields.value("RESULT"), QStringLiteral("1"));

    const History history = ReadHistory(CleanLog());
    EXPECT_EQ(history.starts.size(), 3u);
    EXPECT_EQ(history.acknowledged, (QStringList{"M-1", "M-2", "M-3"}));
    ASSERT_EQ(history.reports.size(), 4u);
    EXPECT_EQ(history.reports[2].command, QStringLiteral("INSPECTION_STOP_ACK"));
    EXPECT_FALSE(history.reports[2].isCompletion());
    EXPECT_EQ(history.reports[3].mission, QString());
}

// completions is 3 because it includes the F2 run, which keyCompletions counts on its own. The
// stop ack for M-3 counts as stopAcks, not as a completion.
TEST(SoakHistoryTest, ACleanHistoryHoldsTheInvariant) {
    const Verdict verdict = Check(ReadHistory(CleanLog()), CleanRecords(), NoProblem);
    EXPECT_TRUE(verdict.violations.empty()) << All(verdict);
    EXPECT_EQ(verdict.startsSent, 3);
    EXPECT_EQ(verdict.acknowledged, 3);
    EXPECT_EQ(verdict.completions, 3);
    EXPECT_EQ(verdict.ngCompletions, 1);
    EXPECT_EQ(verdict.keyCompletions, 1);
    EXPECT_EQ(verdict.stopAcks, 1);
    EXPECT_EQ(verdict.rows, 3);
    EXPECT_EQ(verdict.ngRows, 1);
    EXPECT_EQ(verdict.blobs, 3);
}

// Three violations follow from one misrouted report. M-2 never gets one. M-3 gets two. The first
// of M-3's reports carries 102, the id of another start. Rows, blobs and the split still match,
// and todayChange is unset, so nothing else is reported.
TEST(SoakHistoryTest, AStartLeftWithoutAReportAndAMissionReportedTwiceAreNamed) {
    // M-2's run was reported under M-3's mission (the newest one), and M-3 then once more.
    const QString log = Start(101, "soak-NG", "M-1") + Ack("M-1") + Complete(101, 1, "M-1") +
                        Start(102, "soak-OK", "M-2") + Ack("M-2") + Start(103, "soak-OK", "M-3") +
                        Ack("M-3") + Complete(102, 0, "M-3") + Complete(103, 0, "M-3");
    Records records;
    records.rows = {Row(1), Row(0), Row(0)};
    records.blobs = {{"101", 1}, {"102", 0}, {"103", 0}};
    records.productSummary = {3, 2, 1};
    const Verdict verdict = Check(ReadHistory(log), records, NoProblem);
    ASSERT_EQ(Of(verdict, "without a final report").size(), 1u) << All(verdict);
    EXPECT_TRUE(Of(verdict, "without a final report")[0].detail.startsWith(
        "mission M-2 (INSPECTION_ID 102, engine soak-OK)"));
    ASSERT_EQ(Of(verdict, "more than one").size(), 1u);
    EXPECT_EQ(Of(verdict, "more than one")[0].detail,
              QStringLiteral("mission M-3 (INSPECTION_ID 103): INSPECTION_COMPLETE "
                             "(INSPECTION_ID 102, RESULT 0), then INSPECTION_COMPLETE "
                             "(INSPECTION_ID 103, RESULT 0)"));
    ASSERT_EQ(Of(verdict, "another start's inspection id").size(), 1u);
    EXPECT_EQ(Of(verdict, "another start's inspection id")[0].detail,
              QStringLiteral("mission M-3 was started with INSPECTION_ID 103 and completed "
                             "with 102"));
    // Exactly three, so no other kind fires for this history.
    EXPECT_EQ(verdict.violations.size(), 3u) << All(verdict);
    // Listed in the order of the kinds.
    EXPECT_EQ(verdict.violations[0].kind, ViolationKinds()[0]);
}

// Neither start has a logged ack. M-1 has a stop ack, so it counts in reportsWithoutLoggedAck. M-2
// has neither an ack nor a report, and the test still expects no violation. Empty records agree
// with zero completions.
TEST(SoakHistoryTest, AStopAckForAStartWhoseAckWasLostIsCountedNotBlamed) {
    const QString log =
        Start(101, "soak-NG", "M-1") + StopAck("M-1") + Start(102, "soak-NG", "M-2");
    Records records;
    const Verdict verdict = Check(ReadHistory(log), records, NoProblem);
    EXPECT_TRUE(verdict.violations.empty()) << All(verdict);
    EXPECT_EQ(verdict.unacknowledgedStarts, 2);
    EXPECT_EQ(verdict.reportsWithoutLoggedAck, 1);
}

// M-1 is cleanly stopped. Only the stop ack for M-9 has no matching INSPECTION_START.
TEST(SoakHistoryTest, AReportForAMissionNobodyStartedIsNamed) {
    const QString log = Start(101, "soak-NG", "M-1") + Ack("M-1") + StopAck("M-1") + StopAck("M-9");
    const Verdict verdict = Check(ReadHistory(log), Records(), NoProblem);
    ASSERT_EQ(Of(verdict, "never started").size(), 1u) << All(verdict);
    EXPECT_EQ(
        Of(verdict, "never started")[0].detail,
        QStringLiteral("mission M-9: INSPECTION_STOP_ACK, but no INSPECTION_START carried it"));
}

// CleanLog has one completion with an empty MISSION_ID. With keyStarts 0, that one is more than
// the F2 presses can explain.
TEST(SoakHistoryTest, CompletionsWithoutAMissionBeyondTheF2PressesAreNamed) {
    Records records = CleanRecords();
    records.keyStarts = 0;
    const Verdict verdict = Check(ReadHistory(CleanLog()), records, NoProblem);
    ASSERT_EQ(Of(verdict, "F2 presses").size(), 1u) << All(verdict);
    EXPECT_EQ(Of(verdict, "F2 presses")[0].detail,
              QStringLiteral("1 INSPECTION_COMPLETE with an empty MISSION_ID, 0 F2 presses"));
}

// Two NG rows against three completions (1 NG, 2 OK) give both the count and the split violations.
// The summary and Today change {2, 0, 2} agree with the rows, so no counter violation fires.
TEST(SoakHistoryTest, MissingOrExtraRowsAndAnotherSplitAreNamed) {
    Records records = CleanRecords();
    records.rows = {Row(1), Row(1)};
    records.productSummary = {2, 0, 2};
    records.todayChange = Counters{2, 0, 2};
    const Verdict verdict = Check(ReadHistory(CleanLog()), records, NoProblem);
    ASSERT_EQ(Of(verdict, "rows differ from completions").size(), 1u) << All(verdict);
    EXPECT_EQ(Of(verdict, "rows differ from completions")[0].detail,
              QStringLiteral("2 t_inspection rows for the soak's products, 3 INSPECTION_COMPLETE"));
    ASSERT_EQ(Of(verdict, "split").size(), 1u);
    EXPECT_EQ(Of(verdict, "split")[0].detail,
              QStringLiteral("rows 2 NG / 0 OK, completions 1 NG / 2 OK"));
    EXPECT_TRUE(Of(verdict, "day counters").empty()) << All(verdict);
    EXPECT_TRUE(Of(verdict, "'Today'").empty());
}

// After the replacement, the completions by id are 101×1, 102×2 and 103×0. The blobs are 101×1,
// 102×1 and 103×2. So 101 passes, and 102 and 103 are each named once, in id order.
TEST(SoakHistoryTest, BlobsAreMatchedToCompletionsByIdAsAMultiset) {
    // The F2 run reported the last remote id again: two completions with 103, one blob.
    QString log = CleanLog();
    log.replace(QStringLiteral("<INSPECTION_ID>103</INSPECTION_ID>\n  <RESULT>0</RESULT>\n  "
                               "<MISSION_ID></MISSION_ID>"),
                QStringLiteral("<INSPECTION_ID>102</INSPECTION_ID>\n  <RESULT>0</RESULT>\n  "
                               "<MISSION_ID></MISSION_ID>"));
    Records records = CleanRecords();
    records.blobs = {{"101", 1}, {"102", 0}, {"103", 0}, {"103", 0}};
    const Verdict verdict = Check(ReadHistory(log), records, NoProblem);
    const std::vector<Violation> blobs = Of(verdict, "blobs");
    ASSERT_EQ(blobs.size(), 2u) << All(verdict);
    EXPECT_EQ(
        blobs[0].detail,
        QStringLiteral("INSPECTION_ID 102: 2 INSPECTION_COMPLETE, 1 t_inspection_result rows"));
    EXPECT_EQ(
        blobs[1].detail,
        QStringLiteral("INSPECTION_ID 103: 0 INSPECTION_COMPLETE, 2 t_inspection_result rows"));
}

// The rows add up to 3 total, 2 OK and 1 NG. The summary {2, 1, 1} and the Today change {5, 3, 2}
// each differ from that, so each gets its own violation.
TEST(SoakHistoryTest, DayCountersThatDifferFromTheRowsAreNamed) {
    Records records = CleanRecords();
    records.productSummary = {2, 1, 1};
    records.todayChange = Counters{5, 3, 2};
    const Verdict verdict = Check(ReadHistory(CleanLog()), records, NoProblem);
    ASSERT_EQ(Of(verdict, "product day counters").size(), 1u) << All(verdict);
    EXPECT_EQ(Of(verdict, "product day counters")[0].detail,
              QStringLiteral("t_summary of the soak's products: 2 total, 1 OK, 1 NG; rows: 3 "
                             "total, 2 OK, 1 NG"));
    ASSERT_EQ(Of(verdict, "'Today'").size(), 1u);
    EXPECT_EQ(Of(verdict, "'Today'")[0].detail,
              QStringLiteral("'Today' changed by 5 total, 3 OK, 2 NG; rows: 3 total, 2 OK, 1 NG (a "
                             "station or test recording beside the soak changes it too)"));

    // A soak over midnight cannot compare the 'Today' row.
    records.todayChange.reset();
    EXPECT_TRUE(Of(Check(ReadHistory(CleanLog()), records, NoProblem), "'Today'").empty());
}

// rows[1] has no top picture. Setting only its bottom picture shows that bottom paths are checked
// too. The detail is "path: message".
TEST(SoakHistoryTest, PicturesThatDoNotDecodeAreNamedWithTheirPath) {
    Records records = CleanRecords();
    records.rows[1].pictureBottom = QStringLiteral("/r/NG/b.jpg");
    const Verdict verdict = Check(ReadHistory(CleanLog()), records, [](const QString& path) {
        return path.endsWith(QLatin1String("b.jpg")) ? QStringLiteral("no such file") : QString();
    });
    ASSERT_EQ(verdict.violations.size(), 1u) << All(verdict);
    EXPECT_EQ(verdict.violations[0].detail, QStringLiteral("/r/NG/b.jpg: no such file"));
}

// Row 1 has no lag and is skipped, so the longest of 1 and 14 is 14.
TEST(SoakHistoryTest, TheLongestLagIsTheLargestOfTheRows) {
    Records records = CleanRecords();
    records.rows[0].lagSeconds = 1.0;
    records.rows[2].lagSeconds = 14.0;
    const Verdict verdict = Check(ReadHistory(CleanLog()), records, NoProblem);
    ASSERT_TRUE(verdict.longestLagSeconds.has_value());
    EXPECT_EQ(*verdict.longestLagSeconds, 14.0);
}

}  // namespace
