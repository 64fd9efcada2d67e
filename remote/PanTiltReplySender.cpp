/*
 * Sends the head's report of a server-requested move under the current mission id; the station's
 * own moves are only logged.
 */
#include "remote/PanTiltReplySender.h"

#include "app/DebugLog.h"
#include "remote/ControlMessageSink.h"
#include "remote/PanTiltReplyText.h"

void PanTiltReplySender::sendPanTiltReply(PanTiltReply reply, double panDegrees, double tiltDegrees,
                                          PanTiltRequester requester) {
    if (requester != PanTiltRequester::ControlServer) {
        DebugLogf("[Skip] %s : the station's own move, not sent to the control server",
                  PanTiltReplyName(reply));
        return;
    }
    m_link.sendControlMessage(PanTiltReplyText(reply, panDegrees, tiltDegrees, m_link.missionId()));
    // Cleared after sending, so later replies do not reuse it.
    m_link.clearMissionId();
}
