/*
 * Connects the socket, the command handler and the run controller. Received command text goes to
 * the handler, and the handler's outgoing text goes back through the socket. The controller's
 * equipment status and pan/tilt completion reach the handler. Each command is carried out against
 * the runs, the head or the picture push; head commands do nothing while no head is set.
 */
#include "remote/ControlLink.h"

#include "inspection/RunClock.h"
#include "inspection/RunController.h"
#include "pantilt/PanTiltControl.h"
#include "storage/ResultJournal.h"
#include "streaming/StreamingPush.h"

// The handler takes *this as its target, and m_replies takes m_handler. Both rely on m_socket and
// m_handler being declared before m_replies in the header.
CControlLink::CControlLink(Parts parts, QObject* parent)
    : QObject(parent),
      m_runs(parts.runs),
      m_streaming(parts.streaming),
      m_clock(parts.clock),
      m_showVehicleCode(std::move(parts.showVehicleCode)),
      m_handler(
          *this, [this](const QString& text) { m_socket.SendControlMessage(text); },
          [this](const QString& text) { m_socket.SendStatusMessage(text); }),
      m_replies(m_handler) {
    connect(&m_socket, &CWebServerSocket::commandReceived, this,
            [this](const QString& text) { m_handler.HandleControlCommand(text); });
    connect(&m_socket, &CWebServerSocket::messageWritten, this,
            [this](quint64 token) { emit reportWritten(static_cast<qint64>(token)); });
    connect(&m_runs, &CRunController::equipmentStatusReady, this,
            [this](const EquipmentStatus& status) { m_handler.OnEquipmentStatus(status); });
    connect(&m_runs, &CRunController::panTiltInitComplete, this,
            [this] { m_handler.OnPanTiltInitComplete(); });
}

CControlLink::~CControlLink() {
    // Stop joins the link thread before any member is destroyed. Detaching the head then leaves it
    // no pointer to m_replies.
    Stop();
    SetPanTilt(nullptr);
}

void CControlLink::SetPanTilt(CPanTiltControl* head) {
    // The previous head loses its sink first, so only the current head reports into this link.
    if (m_head != nullptr) {
        m_head->setReplySink(nullptr);
    }
    m_head = head;
    if (m_head != nullptr) {
        m_head->setReplySink(&m_replies);
    }
}

void CControlLink::Start(const QString& serverAddress, const QString& ugvCode) {
    // Set before the thread starts, so the request sent on connect carries the configured code.
    m_handler.setUgvCode(ugvCode);
    m_socket.SetServerAddress(serverAddress);
    // The request goes from the link thread, before any other message of the new connection.
    m_socket.Start([this] { m_handler.SendUgvInforRequest(); });
}

void CControlLink::Stop() {
    m_socket.Stop();
}

void CControlLink::remoteStart(const QString& engineId, std::optional<int> topInspectionId,
                               const QString& missionId) {
    // Only a Top run sets sensor name and inspection id; for other starts the controller keeps its
    // earlier values.
    if (topInspectionId) {
        m_runs.SetRemoteSensorName(QStringLiteral("Top"));
        m_runs.SetInspectionId(*topInspectionId);
    }
    m_runs.SetProductName(engineId);
    m_runs.SetRunStartTime(m_clock.localNow().toSecsSinceEpoch());
    m_runs.RequestRemoteStart(missionId);
}

void CControlLink::stopInspection(const QString& missionId) {
    m_runs.StopInspection(missionId);
}

void CControlLink::SendRunReport(const JournalEntry& entry) {
    // The entry id becomes the socket token. A nonzero token keeps the message across reconnects,
    // and its written whole frame comes back through messageWritten as reportWritten.
    m_socket.SendControlMessage(m_handler.RunReportText(entry), static_cast<quint64>(entry.id));
}

void CControlLink::panTiltMove(uint8_t direction) {
    if (m_head != nullptr) {
        m_head->PanTiltMove(direction);
    }
}

void CControlLink::movePanTiltTo(char kind, uint16_t panDegrees, uint16_t tiltDegrees) {
    if (m_head != nullptr) {
        m_head->MovePanTiltTo(kind, panDegrees, tiltDegrees);
    }
}

void CControlLink::setPanTiltInitFlag(bool set) {
    if (m_head != nullptr) {
        m_head->setInitFlag(set);
    }
}

void CControlLink::requestPanPosition() {
    if (m_head != nullptr) {
        m_head->RequestPanPosition();
    }
}

void CControlLink::requestTiltPosition() {
    if (m_head != nullptr) {
        m_head->RequestTiltPosition();
    }
}

void CControlLink::requestPanTiltPosition() {
    if (m_head != nullptr) {
        m_head->RequestPanTiltPosition();
    }
}

void CControlLink::writePanTiltInitialiseFrame() {
    if (m_head != nullptr) {
        m_head->WriteInitialiseFrame();
    }
}

void CControlLink::startPanTiltInit() {
    m_runs.StartPanTiltInit();
}

void CControlLink::vehicleCodeReceived(const QString& code) {
    // The label callback is optional; an empty code still reaches it but starts no picture push.
    if (m_showVehicleCode) {
        m_showVehicleCode(code);
    }
    if (!code.isEmpty()) {
        m_streaming.StartPicturePush(code);
    }
}
