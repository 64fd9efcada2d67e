#pragma once
// Words the pan/tilt head's reports for the control server. A report of the server's own command
// goes out as its text with the current mission id, and the id is cleared after it, since the
// report ends the exchange that the id belonged to. A report of the station's own move goes
// nowhere: servers match replies by CMD_ID, so even without a mission id it would pass for the
// answer to a command of theirs, and the mission id belongs to whatever the server asked for.

#include "pantilt/PanTiltReplySink.h"

class ControlMessageSink;

class PanTiltReplySender : public PanTiltReplySink {
  public:
    explicit PanTiltReplySender(ControlMessageSink& link) : m_link(link) {}

    void sendPanTiltReply(PanTiltReply reply, double panDegrees, double tiltDegrees,
                          PanTiltRequester requester) override;

  private:
    ControlMessageSink& m_link;
};
