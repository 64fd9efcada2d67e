// Which of the station's messages the control link keeps across a reconnect: the replies that end
// an operation, read from the message's command id and not from anything else in its text.
#include "remote/ControlReplyTemplates.h"
#include "remote/FinalControlReply.h"

#include <gtest/gtest.h>

namespace T = ControlReplyTemplates;

TEST(FinalControlReplyTest, RepliesThatEndAnOperationAreFinal) {
    struct Case {
        QString text;
        bool final;
    };
    // Mission ids that look like command ids must not change the answer.
    const QString mission = QStringLiteral("M_NG_COMPLETE");
    const Case cases[] = {
        {T::InspectionComplete(7, 1, mission), true},
        {T::InspectionStopAck(mission), true},
        {T::SetPanComplete(mission), true},
        {T::SetPanNg(mission), true},
        {T::SetTiltComplete(mission), true},
        {T::SetTiltNg(mission), true},
        {T::SetPanTiltComplete(mission), true},
        {T::SetPanTiltNg(mission), true},
        {T::InitPanTiltComplete(), true},
        {T::InspectionStartAck(mission), false},
        {T::TiltUpAck(), false},
        {T::TiltDownAck(), false},
        {T::PanLeftAck(), false},
        {T::PanRightAck(), false},
        {T::PanTiltStopAck(mission), false},
        {T::GetPanAck(1.5, mission), false},
        {T::GetTiltAck(2.5, mission), false},
        {T::GetPanTiltAck(1.5, 2.5, mission), false},
        {T::InitPanTiltAck(), false},
        {T::EquipmentStatus(1, 1, 0, 12.5, 0.0, 1.0, 2.0), false},
        {T::UgvInforRequest(), false},
        {T::EquipmentEngineDbSyncRequest(), false},
        {QString(), false},
        {QStringLiteral("<ELEMENT><CMD_ID>SET_PAN_NG"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(IsFinalControlReply(c.text), c.final);
    }
}
