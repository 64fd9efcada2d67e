// The head's reports of the server's own commands leave as the server's texts with the mission id
// they answer, and each one clears that id once it has gone. Reports of the station's own moves
// send nothing and leave the mission id to the exchange it belongs to.

#include "remote/ControlMessageSink.h"
#include "remote/ControlReplyTemplates.h"
#include "remote/PanTiltReplySender.h"
#include "tests/support/LogCapture.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Keeps sends and clears in one list in call order, so a test checks both what went out and that
// the clear came after the send.
class RecordingLink : public ControlMessageSink {
  public:
    // Returns whatever `mission` holds at call time, so changing it between replies shows which id
    // each reply took.
    QString missionId() const override { return mission; }
    // Also empties the id, so a later reply sees an empty mission until a test sets it again.
    void clearMissionId() override {
        calls << QStringLiteral("clear");
        mission.clear();
    }
    void sendControlMessage(const QString& text) override {
        calls << QStringLiteral("send ") + text;
    }

    // The second test never sets this, so its first reply depends on this starting value.
    QString mission = QStringLiteral("MISSION-7");
    QStringList calls;
};

QString Sent(const QString& text) {
    return QStringLiteral("send ") + text;
}

// Each row gets a fresh link, sender and log capture, so no clear or skip line carries over
// between rows.
TEST(PanTiltReplySenderTest, OnlyTheServersOwnCommandsAreAnsweredAndEndTheirMission) {
    using namespace ControlReplyTemplates;
    using R = PanTiltReply;
    constexpr auto kServer = PanTiltRequester::ControlServer;
    constexpr auto kStation = PanTiltRequester::Station;
    const QString mission = QStringLiteral("MISSION-7");
    const QString clear = QStringLiteral("clear");
    // `calls` is the exact sequence expected on the link, and `missionAfter` is what the link's id
    // must hold afterwards. For example, "server's pan query" with pan 12 expects the send of
    // GetPanAck(12, "MISSION-7") followed by a clear, and an empty id.
    const struct {
        const char* name;
        PanTiltReply reply;
        double pan;
        double tilt;
        PanTiltRequester requester;
        QStringList calls;
        QString missionAfter;
    } cases[] = {
        {"server's pan done",
         R::SetPanComplete,
         0,
         0,
         kServer,
         {Sent(SetPanComplete(mission)), clear},
         QString()},
        {"server's pan failed",
         R::SetPanNg,
         0,
         0,
         kServer,
         {Sent(SetPanNg(mission)), clear},
         QString()},
        {"server's tilt done",
         R::SetTiltComplete,
         0,
         0,
         kServer,
         {Sent(SetTiltComplete(mission)), clear},
         QString()},
        {"server's tilt failed",
         R::SetTiltNg,
         0,
         0,
         kServer,
         {Sent(SetTiltNg(mission)), clear},
         QString()},
        {"server's pan and tilt done",
         R::SetPanTiltComplete,
         0,
         0,
         kServer,
         {Sent(SetPanTiltComplete(mission)), clear},
         QString()},
        {"server's pan and tilt failed",
         R::SetPanTiltNg,
         0,
         0,
         kServer,
         {Sent(SetPanTiltNg(mission)), clear},
         QString()},
        {"server's pan query",
         R::GetPanAck,
         12,
         0,
         kServer,
         {Sent(GetPanAck(12, mission)), clear},
         QString()},
        {"server's tilt query",
         R::GetTiltAck,
         0,
         330.5,
         kServer,
         {Sent(GetTiltAck(330.5, mission)), clear},
         QString()},
        {"server's pan and tilt query",
         R::GetPanTiltAck,
         12,
         330.5,
         kServer,
         {Sent(GetPanTiltAck(12, 330.5, mission)), clear},
         QString()},
        {"station's pan done", R::SetPanComplete, 0, 0, kStation, {}, mission},
        {"station's tilt failed", R::SetTiltNg, 0, 0, kStation, {}, mission},
        // The start-up move giving up while an inspection's mission runs: INSPECTION_COMPLETE
        // must still carry that mission's id.
        {"station's start-up move failed", R::SetPanTiltNg, 0, 0, kStation, {}, mission},
        {"station's pan and tilt done", R::SetPanTiltComplete, 0, 0, kStation, {}, mission},
    };
    for (const auto& c : cases) {
        LogCapture log;
        RecordingLink link;
        link.mission = mission;
        PanTiltReplySender sender(link);
        // Only the value a reply reports is used: the pan query ignores tilt, and the Set replies
        // carry neither value.
        sender.sendPanTiltReply(c.reply, c.pan, c.tilt, c.requester);
        EXPECT_EQ(link.calls, c.calls) << c.name;
        EXPECT_EQ(link.mission, c.missionAfter) << c.name;
        // The expected skip line names the reply through PanTiltReplyName, and only station rows
        // must log it.
        const QString skipped = QStringLiteral(
                                    "[Skip] %1 : the station's own move, not sent to "
                                    "the control server")
                                    .arg(QLatin1String(PanTiltReplyName(c.reply)));
        EXPECT_EQ(log.contains(skipped), c.requester == kStation) << c.name;
    }
}

TEST(PanTiltReplySenderTest, EachReplyCarriesTheMissionIdCurrentAtItsTime) {
    RecordingLink link;
    PanTiltReplySender sender(link);
    constexpr auto kServer = PanTiltRequester::ControlServer;
    // The first reply takes the link's starting id "MISSION-7".
    sender.sendPanTiltReply(PanTiltReply::GetPanTiltAck, 12, 330.5, kServer);
    // Setting an id between replies acts as a new command arriving after the previous reply
    // cleared the id.
    link.mission = QStringLiteral("M2");
    sender.sendPanTiltReply(PanTiltReply::GetPanAck, 12, 0, kServer);
    link.mission = QStringLiteral("M3");
    sender.sendPanTiltReply(PanTiltReply::GetTiltAck, 0, 330.5, kServer);
    // No mission id came in since the last reply cleared it.
    sender.sendPanTiltReply(PanTiltReply::SetTiltNg, 0, 0, kServer);
    using namespace ControlReplyTemplates;
    // The fourth reply goes out with an empty id and is still followed by a clear, so clearing
    // does not depend on an id being present.
    EXPECT_EQ(link.calls, (QStringList{
                              Sent(GetPanTiltAck(12, 330.5, QStringLiteral("MISSION-7"))),
                              QStringLiteral("clear"),
                              Sent(GetPanAck(12, QStringLiteral("M2"))),
                              QStringLiteral("clear"),
                              Sent(GetTiltAck(330.5, QStringLiteral("M3"))),
                              QStringLiteral("clear"),
                              Sent(SetTiltNg(QString())),
                              QStringLiteral("clear"),
                          }));
}

}  // namespace
