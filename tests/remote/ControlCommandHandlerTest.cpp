// What each command of the control server does, what the station answers at once, and how the
// mission id lives from a command to the final reply of its exchange.
#include "inspection/EquipmentStatus.h"
#include "inspection/RunController.h"
#include "remote/ControlCommandHandler.h"
#include "remote/ControlCommandTarget.h"
#include "remote/ControlReplyTemplates.h"
#include "storage/ResultJournal.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

namespace T = ControlReplyTemplates;

// Writes down every call as a short text, so a case compares one list.
class RecordingTarget : public ControlCommandTarget {
  public:
    // Each call to the target is appended as text in call order, so one comparison checks which
    // calls came, how many and in what order.
    QStringList calls;
    // An absent inspection id prints as "-", so "start ENG-1 - M-7" means the handler passed no
    // id, while "start PREVIOUS 0 OLD" means it passed 0.
    void remoteStart(const QString& engineId, std::optional<int> id,
                     const QString& missionId) override {
        calls << QStringLiteral("start %1 %2 %3")
                     .arg(engineId, id ? QString::number(*id) : "-", missionId);
        // The start is journaled before its acknowledgement goes out.
        acknowledgedBefore = acknowledged != nullptr && !acknowledged->isEmpty();
    }
    void stopInspection(const QString& missionId) override { calls << "stop " + missionId; }
    void panTiltMove(uint8_t direction) override {
        // The direction byte is written as two lowercase hex digits, so 8 becomes "move 0x08" and
        // 16 becomes "move 0x10".
        calls << QStringLiteral("move 0x%1").arg(direction, 2, 16, QChar('0'));
    }
    void movePanTiltTo(char kind, uint16_t pan, uint16_t tilt) override {
        // The kind character comes first; the cases expect 'K' from SET_PAN, 'M' from SET_TILT and
        // 'N' from SET_PAN_TILT, with the axis a command does not set given as 0.
        calls << QStringLiteral("moveTo %1 %2 %3").arg(QChar(kind)).arg(pan).arg(tilt);
    }
    // The cases expect the flag as a digit, "init flag 0" or "init flag 1".
    void setPanTiltInitFlag(bool set) override { calls << QStringLiteral("init flag %1").arg(set); }
    void requestPanPosition() override { calls << "query pan"; }
    void requestTiltPosition() override { calls << "query tilt"; }
    void requestPanTiltPosition() override { calls << "query both"; }
    void writePanTiltInitialiseFrame() override { calls << "init frame"; }
    void startPanTiltInit() override { calls << "init timer"; }
    void vehicleCodeReceived(const QString& code) override { calls << "vehicle " + code; }
    // Points at the fixture's control replies only once the case under test begins; it stays null
    // during setup so the setup's own start cannot set acknowledgedBefore.
    const QStringList* acknowledged = nullptr;
    // True when remoteStart ran while a control reply was already recorded; the case loop expects
    // false, so the start acknowledgement must go out after remoteStart returns.
    bool acknowledgedBefore = false;
};

// Wires the handler to the recorder and to two reply sinks, one for control replies and one for
// status messages, each collected as a list of texts.
struct Fixture {
    RecordingTarget target;
    QStringList control;
    QStringList status;
    // Declared last so that target, control and status already exist when the handler takes its
    // reference and the lambdas capture this.
    CControlCommandHandler handler{target, [this](const QString& t) { control << t; },
                                   [this](const QString& t) { status << t; }};
};

// Builds a command envelope with CRLF line ends; the fields go after CMD_ID and before the closing
// tag, so a case can add several fields or repeat one.
QString Command(const QString& cmdId, const QString& fields = QString()) {
    return QStringLiteral("<ELEMENT>\r\n  <CMD_ID>%1</CMD_ID>\r\n%2</ELEMENT>").arg(cmdId, fields);
}

// One indented element ending in CRLF, e.g. Field("PAN", "360") gives "  <PAN>360</PAN>\r\n".
QString Field(const char* name, const QString& value) {
    return QStringLiteral("  <%1>%2</%1>\r\n").arg(QString::fromLatin1(name), value);
}

}  // namespace

// Every case starts from the same setup, runs one command and compares the target calls, the
// immediate control replies and the mission id left open.
TEST(ControlCommandHandlerTest, EachCommandActsRepliesAndEndsItsMission) {
    const QString m = Field("MISSION_ID", "M-7");
    struct Case {
        const char* name;
        QString command;
        QStringList calls;
        QStringList replies;
        // "" means the immediate reply closed the exchange and cleared the id; "M-7" means the
        // exchange stays open for a later reply (a start is acknowledged yet stays open); "OLD"
        // means the command carried no mission id or was ignored, leaving the setup's id.
        QString missionAfter;
    };
    // The ranges the cases pin down: SET_PAN takes 0 to 360 and SET_TILT 0 to 90 or 320 to 360, so
    // 91, 319 and 361 get an NG reply and no move, and an NG reply also clears the mission id.
    // Unknown, lower-case, doubled CMD_ID and sync-response commands make no call and send no
    // reply.
    const Case cases[] = {
        {"stop", Command("INSPECTION_STOP", m), {"stop M-7"}, {T::InspectionStopAck("M-7")}, ""},
        {"tilt up", Command("TILT_UP"), {"move 0x08"}, {T::TiltUpAck()}, "OLD"},
        {"tilt down", Command("TILT_DOWN"), {"move 0x10"}, {T::TiltDownAck()}, "OLD"},
        {"pan left", Command("PAN_LEFT"), {"move 0x04"}, {T::PanLeftAck()}, "OLD"},
        {"pan right", Command("PAN_RIGHT"), {"move 0x02"}, {T::PanRightAck()}, "OLD"},
        {"head stop", Command("PAN_TILT_STOP", m), {"move 0x00"}, {T::PanTiltStopAck("M-7")}, ""},
        {"set pan 360", Command("SET_PAN", Field("PAN", "360") + m), {"moveTo K 360 0"}, {}, "M-7"},
        {"set pan 361", Command("SET_PAN", Field("PAN", "361") + m), {}, {T::SetPanNg("M-7")}, ""},
        {"set pan -1", Command("SET_PAN", Field("PAN", "-1") + m), {}, {T::SetPanNg("M-7")}, ""},
        {"set tilt 90", Command("SET_TILT", Field("TILT", "90") + m), {"moveTo M 0 90"}, {}, "M-7"},
        {"set tilt 320",
         Command("SET_TILT", Field("TILT", "320") + m),
         {"moveTo M 0 320"},
         {},
         "M-7"},
        {"set tilt 360",
         Command("SET_TILT", Field("TILT", "360") + m),
         {"moveTo M 0 360"},
         {},
         "M-7"},
        {"set tilt 91",
         Command("SET_TILT", Field("TILT", "91") + m),
         {},
         {T::SetTiltNg("M-7")},
         ""},
        {"set tilt 319",
         Command("SET_TILT", Field("TILT", "319") + m),
         {},
         {T::SetTiltNg("M-7")},
         ""},
        {"set tilt 361",
         Command("SET_TILT", Field("TILT", "361") + m),
         {},
         {T::SetTiltNg("M-7")},
         ""},
        {"set both",
         Command("SET_PAN_TILT", Field("PAN", "10") + Field("TILT", "90") + m),
         {"init flag 0", "moveTo N 10 90"},
         {},
         "M-7"},
        // The combined command takes tilt 0 to 90 only.
        {"set both tilt 330",
         Command("SET_PAN_TILT", Field("PAN", "10") + Field("TILT", "330") + m),
         {},
         {T::SetPanTiltNg("M-7")},
         ""},
        {"get pan", Command("GET_PAN", m), {"query pan"}, {}, "M-7"},
        {"get tilt", Command("GET_TILT", m), {"query tilt"}, {}, "M-7"},
        {"get both", Command("GET_PAN_TILT", m), {"query both"}, {}, "M-7"},
        {"init",
         Command("INIT_PAN_TILT"),
         {"init flag 1", "init frame", "init timer"},
         {T::InitPanTiltAck()},
         "OLD"},
        {"start top",
         Command("INSPECTION_START", Field("INSPECTION_ID", "12") + Field("ENGINE_ID", "ENG-1") +
                                         Field("SENSOR_INDEX", "0") + m),
         {"start ENG-1 12 M-7"},
         {T::InspectionStartAck("M-7")},
         "M-7"},
        // Another sensor index keeps the engine and mission ids but not the inspection id.
        {"start sensor 1",
         Command("INSPECTION_START", Field("INSPECTION_ID", "12") + Field("ENGINE_ID", "ENG-1") +
                                         Field("SENSOR_INDEX", "1") + m),
         {"start ENG-1 - M-7"},
         {T::InspectionStartAck("M-7")},
         "M-7"},
        {"start without engine",
         Command("INSPECTION_START", Field("SENSOR_INDEX", "0")),
         {"start PREVIOUS 0 OLD"},
         {T::InspectionStartAck("OLD")},
         "OLD"},
        {"unknown", Command("SELF_DESTRUCT", m), {}, {}, "OLD"},
        {"lower case", Command("inspection_stop", m), {}, {}, "OLD"},
        {"two command ids", Command("TILT_UP", Field("CMD_ID", "TILT_DOWN")), {}, {}, "OLD"},
        {"sync response", Command("EQUIPMENT_ENGINE_DB_SYNC_RESPONSE"), {}, {}, "OLD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture per case, so the calls, replies and mission id of one case never leak
        // into the next.
        Fixture f;
        // An exchange still open from before, and an engine named by an earlier start.
        f.handler.HandleControlCommand(Command("GET_PAN", Field("MISSION_ID", "OLD")));
        f.handler.HandleControlCommand(Command(
            "INSPECTION_START", Field("ENGINE_ID", "PREVIOUS") + Field("MISSION_ID", "OLD")));
        // The setup's own start call and acknowledgement are dropped so only the case's effects
        // are compared.
        f.target.calls.clear();
        f.control.clear();
        // Hooked only now, after setup, so acknowledgedBefore reflects the case's command alone.
        f.target.acknowledged = &f.control;
        f.handler.HandleControlCommand(c.command);
        EXPECT_EQ(f.target.calls, c.calls);
        EXPECT_EQ(f.control, c.replies);
        // For the start cases this shows the control list was still empty inside remoteStart; the
        // other cases never call remoteStart, so it stays false.
        EXPECT_FALSE(f.target.acknowledgedBefore);
        EXPECT_EQ(f.handler.missionId(), c.missionAfter);
        // No command in the table writes to the status channel.
        EXPECT_TRUE(f.status.isEmpty());
    }
}

TEST(ControlCommandHandlerTest, TwoMissionIdsKeepThePreviousOne) {
    Fixture f;
    f.handler.HandleControlCommand(Command("GET_PAN", Field("MISSION_ID", "KEEP")));
    // With MISSION_ID given twice, neither A nor B is taken; the stop is acknowledged under KEEP,
    // the id left open by the earlier GET_PAN.
    f.handler.HandleControlCommand(
        Command("INSPECTION_STOP", Field("MISSION_ID", "A") + Field("MISSION_ID", "B")));
    EXPECT_EQ(f.control, QStringList{T::InspectionStopAck("KEEP")});
}

// Each command runs against a fresh fixture with the log captured, and the expected text must be
// found among the captured lines.
TEST(ControlCommandHandlerTest, RangeAndParseFailuresWriteTheirLines) {
    // The SET_PAN_TILT case sends PAN -1 and expects 65535 in the log, the value seen as an
    // unsigned 16-bit number; the XML case never closes CMD_ID, so the load error line is
    // expected.
    const struct {
        QString command;
        QString line;
    } cases[] = {
        {Command("SET_PAN", Field("PAN", "361")),
         QStringLiteral("[CWebServerSocket::OnReceive] Skip : Pan 모터 범위는 0° ~ 360°입니다.")},
        {Command("SET_TILT", Field("TILT", "100")),
         QStringLiteral("Tilt 모터 범위는 0° ~ 90°, 320° ~ 360°입니다.")},
        {Command("SET_PAN_TILT", Field("PAN", "-1") + Field("TILT", "5")),
         QStringLiteral("[Skip] Pan(65535) or Tilt(5) 모터 범위 NG")},
        {QStringLiteral("<ELEMENT><CMD_ID>TILT_UP</ELEMENT>"), QStringLiteral("[XML Load ERROR]")},
        {Command("EQUIPMENT_ENGINE_DB_SYNC_RESPONSE"),
         QStringLiteral("Get : EQUIPMENT_ENGINE_DB_SYNC_RESPONSE")},
        {Command("UGV_INFOR_RESPONSE"), QStringLiteral("UGV_INFOR_RESPONSE")},
    };
    for (const auto& c : cases) {
        Fixture f;
        LogCapture log;
        f.handler.HandleControlCommand(c.command);
        // On failure the message shows the expected line and then every captured line.
        EXPECT_TRUE(log.contains(c.line)) << c.line.toStdString() << "\n"
                                          << log.lines().join('\n').toStdString();
    }
}

TEST(ControlCommandHandlerTest, VehicleInformationStoresCodeAndName) {
    Fixture f;
    // A configured code, which the server's UGV_CODE then replaces.
    f.handler.setUgvCode(QStringLiteral("CONFIGURED"));
    f.handler.HandleControlCommand(
        Command("UGV_INFOR_RESPONSE", Field("UGV_CODE", "차량-7") + Field("UGV_NAME", "일곱")));
    EXPECT_EQ(f.handler.ugvCode(), QStringLiteral("차량-7"));
    EXPECT_EQ(f.handler.ugvName(), QStringLiteral("일곱"));
    // The target learns the code through vehicleCodeReceived; UGV_INFOR_RESPONSE gets no control
    // reply, as checked at the end.
    EXPECT_EQ(f.target.calls, QStringList{QStringLiteral("vehicle 차량-7")});
    // An empty code is stored and passed on (the push starts only for a code).
    f.handler.HandleControlCommand(Command("UGV_INFOR_RESPONSE", Field("UGV_CODE", "")));
    EXPECT_EQ(f.handler.ugvCode(), QString());
    EXPECT_EQ(f.target.calls.last(), QStringLiteral("vehicle "));
    // Without the element, nothing changes.
    f.handler.HandleControlCommand(Command("UGV_INFOR_RESPONSE", Field("UGV_NAME", "X")));
    // Still two calls: a response without UGV_CODE makes no call, yet the name is still taken from
    // UGV_NAME.
    EXPECT_EQ(f.target.calls.size(), 2);
    EXPECT_EQ(f.handler.ugvName(), QStringLiteral("X"));
    EXPECT_TRUE(f.control.isEmpty());
}

// The server's names go to the streaming servers, the result rows and its own replies in code
// page 949: one the code page cannot hold (a broken byte arrives as U+FFFD) would become "…?".
TEST(ControlCommandHandlerTest, VehicleNamesCodePage949CannotHoldAreRefusedAndLogged) {
    Fixture f;
    // The configured code that a refused value must leave in place.
    f.handler.setUgvCode(QStringLiteral("CONFIGURED"));
    LogCapture log;
    // &#x1F600; is an XML character reference the parser turns into one character outside code
    // page 949, and U+FFFD stands for a broken byte; both fields are refused.
    f.handler.HandleControlCommand(
        Command("UGV_INFOR_RESPONSE",
                Field("UGV_CODE", "UGV-&#x1F600;") + Field("UGV_NAME", "na\uFFFDme")));
    // A refused value leaves the previous one: the configured code stays, the name stays empty,
    // and the target hears nothing.
    EXPECT_EQ(f.handler.ugvCode(), QStringLiteral("CONFIGURED"));
    EXPECT_EQ(f.handler.ugvName(), QString());
    EXPECT_TRUE(f.target.calls.isEmpty());
    EXPECT_TRUE(log.containsPart(QStringLiteral("[Control] UGV_CODE 'UGV-😀' refused: ")));
    EXPECT_TRUE(log.containsPart(QStringLiteral("[Control] UGV_NAME 'na\uFFFDme' refused: ")));
    // A 101-character code is refused as well, again leaving CONFIGURED.
    const QString tooLong(101, QChar(u'A'));
    f.handler.HandleControlCommand(Command("UGV_INFOR_RESPONSE", Field("UGV_CODE", tooLong)));
    EXPECT_EQ(f.handler.ugvCode(), QStringLiteral("CONFIGURED"));
}

// The start still goes on, so it ends in a report: its product cannot be loaded by that name
// (SelectProduct refuses it), where keeping the previous engine would inspect the wrong one.
TEST(ControlCommandHandlerTest, AnEngineIdCodePage949CannotHoldIsLoggedAndNotReplaced) {
    Fixture f;
    // The first start sets engine DEMO-A1 under mission M-1.
    f.handler.HandleControlCommand(
        Command("INSPECTION_START", Field("ENGINE_ID", "DEMO-A1") + Field("MISSION_ID", "M-1")));
    LogCapture log;
    f.handler.HandleControlCommand(
        Command("INSPECTION_START", Field("ENGINE_ID", "e&#x1F600;") + Field("MISSION_ID", "M-2")));
    // Unlike the vehicle fields, the refused engine id replaces DEMO-A1 and still reaches the
    // target; the refusal is only logged.
    EXPECT_EQ(f.handler.engineId(), QStringLiteral("e😀"));
    // With neither INSPECTION_ID nor SENSOR_INDEX the start passes no inspection id, printed as
    // "-".
    EXPECT_EQ(f.target.calls.last(), QStringLiteral("start e😀 - M-2"));
    EXPECT_TRUE(log.containsPart(QStringLiteral("[Control] ENGINE_ID 'e😀' refused: ")));
}

// A journaled start reports under its own mission id, whatever came meanwhile; the current
// mission id is cleared only when it is that one.
TEST(ControlCommandHandlerTest, RunReportsCarryTheirStartsMission) {
    // Builds a finished entry whose outcome carries the mission id; ng sets top_ng_latch to 1 or
    // 0, which appears as the second argument of InspectionComplete, e.g. 41, 1.
    const auto finished = [](const char* mission, const QString& sensor, int id, bool ng) {
        JournalEntry entry;
        entry.state = JournalEntry::State::Finished;
        entry.outcome.sensor_name = sensor;
        entry.outcome.inspection_id = id;
        entry.outcome.top_inspection_mode = 1;
        entry.outcome.top_ng_latch = ng ? 1 : 0;
        entry.outcome.mission_id = QString::fromLatin1(mission);
        return entry;
    };
    // An entry that never finished keeps its mission id on the entry itself, not in an outcome,
    // and is answered with a stop acknowledgement.
    JournalEntry notCompleted;
    notCompleted.state = JournalEntry::State::NotCompleted;
    notCompleted.missionId = QStringLiteral("LOST");
    const struct {
        const char* name;
        const char* current;  // the mission id of the latest command
        JournalEntry entry;
        QString text;
        const char* currentAfter;
    } cases[] = {
        {"ng", "RUN", finished("RUN", "Top", 41, true), T::InspectionComplete(41, 1, "RUN"), ""},
        {"newer command waits", "NEWER", finished("RUN", "Top", 42, false),
         T::InspectionComplete(42, 0, "RUN"), "NEWER"},
        {"another sensor", "KEPT", finished("RUN", "", 43, true), QString(), "KEPT"},
        {"no verdict", "LOST", notCompleted, T::InspectionStopAck("LOST"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // GET_TILT opens the exchange without replying, making c.current the handler's mission id
        // before the report.
        f.handler.HandleControlCommand(Command("GET_TILT", Field("MISSION_ID", c.current)));
        // In "ng" the entry and the current id are both RUN, so the report closes it and the id
        // becomes empty; in "newer" the report still names RUN while NEWER stays open; in "another
        // sensor" an empty sensor name gives no text and KEPT stays.
        EXPECT_EQ(f.handler.RunReportText(c.entry), c.text);
        EXPECT_EQ(f.handler.missionId(), QString::fromLatin1(c.currentAfter));
    }
}

TEST(ControlCommandHandlerTest, StationMessagesOfTheirOwnAccord) {
    Fixture f;
    // Each of these three calls sends one control message, in call order.
    f.handler.OnPanTiltInitComplete();
    f.handler.SendUgvInforRequest();
    f.handler.SendDbSyncRequest();
    EXPECT_EQ(f.control, (QStringList{T::InitPanTiltComplete(), T::UgvInforRequest(),
                                      T::EquipmentEngineDbSyncRequest()}));
    EquipmentStatus status;
    status.camera = 1;
    status.panTilt = 0;
    status.beacon = 1;
    status.cpu = 12.5f;
    status.pan_deg = 1.5;
    status.tilt_deg = 45;
    f.handler.OnEquipmentStatus(status);
    // Equipment status goes only to the status channel, as a single message.
    ASSERT_EQ(f.status.size(), 1);
    // The temperature is not assigned here and the expected text carries 0.0 for it; the next line
    // checks that text with one decimal.
    EXPECT_EQ(f.status[0], T::EquipmentStatus(1, 0, 1, 12.5, 0.0, 1.5, 45.0));
    EXPECT_TRUE(f.status[0].contains(QStringLiteral("<TEMPERATURE>0.0</TEMPERATURE>")));
}
