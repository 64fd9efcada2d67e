/*
 * Turns each command from the control server into a call on the target and, where the answer is
 * immediate, a reply through the control sender; equipment status goes out through the separate
 * status sender. The mission id, engine id and vehicle code and name are kept between commands.
 * keepMission replaces the mission id only when a command carries one, and a command that settles
 * its exchange clears it. Moves to a position and position queries send nothing here when
 * accepted. RunReportText words the end of a journaled run and clears the kept mission when the
 * run is that mission's.
 */
#include "remote/ControlCommandHandler.h"

#include "app/DebugLog.h"
#include "app/NameRules.h"
#include "inspection/EquipmentStatus.h"
#include "inspection/RunController.h"
#include "remote/ControlCommand.h"
#include "remote/ControlCommandTarget.h"
#include "remote/ControlReplyTemplates.h"
#include "storage/ResultJournal.h"

namespace T = ControlReplyTemplates;

namespace {

// A name from the server that code page 949 cannot hold (a broken byte decodes to U+FFFD) would
// be written back with '?' in its place; the line says which field and why. An empty one is the
// server's own "none" and passes.
bool NameFromServerAccepted(const NameField& field, const QString& name) {
    // A refusal whose fault is Empty is let through, so an empty name counts as accepted and
    // overwrites the stored value wherever the caller assigns it.
    if (const auto refusal = CheckName(field, name);
        refusal && refusal->fault != NameFault::Empty) {
        DebugLog(QStringLiteral("[Control] %1 '%2' refused: %3")
                     .arg(QString::fromUtf8(field.label), name, refusal->text));
        return false;
    }
    return true;
}

}  // namespace

CControlCommandHandler::CControlCommandHandler(ControlCommandTarget& target, Send sendControl,
                                               Send sendStatus)
    : m_target(target),
      m_sendControl(std::move(sendControl)),
      m_sendStatus(std::move(sendStatus)) {}

// A command without a mission id leaves the earlier one in place, so the acks that follow carry
// that earlier id.
void CControlCommandHandler::keepMission(const ControlCommand& command) {
    if (command.missionId) {
        m_missionId = *command.missionId;
    }
}

void CControlCommandHandler::HandleControlCommand(const QString& text) {
    ControlCommand command;
    // Malformed XML is logged and a text without the command element is dropped silently; both
    // return before any kept state changes.
    switch (ParseControlCommand(text, command)) {
        case ControlParseResult::MalformedXml:
            DebugLog(QStringLiteral("[XML Load ERROR]"));
            return;
        case ControlParseResult::NoElement:
            return;
        case ControlParseResult::Command:
            break;
    }
    const QString& id = command.cmdId;
    // An id that is not named in this chain gets no answer and changes nothing.
    if (id == u"INSPECTION_START") {
        if (command.engineId) {
            // Kept even when refused: the start then fails to load that product and is reported
            // as not completed, where the previous engine would have been inspected in its place.
            NameFromServerAccepted(name_fields::kEngineId, *command.engineId);
            m_engineId = *command.engineId;
        }
        keepMission(command);
        // The start is journaled before it is acknowledged: an acknowledged start always ends
        // in a report, even across a crash.
        m_target.remoteStart(
            m_engineId,
            command.sensorIndexZero ? std::optional<int>(command.inspectionId) : std::nullopt,
            m_missionId);
        m_sendControl(T::InspectionStartAck(m_missionId));
    } else if (id == u"INSPECTION_STOP") {
        keepMission(command);
        m_target.stopInspection(m_missionId);
        m_sendControl(T::InspectionStopAck(m_missionId));
        // The stop settles the exchange, so the mission is cleared only after its ack has carried
        // it.
        clearMissionId();
    } else if (id == u"TILT_UP") {
        // Continuous moves are acknowledged at once, without a mission id, and the mission kept so
        // far is left as it is.
        m_target.panTiltMove(kTiltUp);
        m_sendControl(T::TiltUpAck());
    } else if (id == u"TILT_DOWN") {
        m_target.panTiltMove(kTiltDown);
        m_sendControl(T::TiltDownAck());
    } else if (id == u"PAN_LEFT") {
        m_target.panTiltMove(kPanLeft);
        m_sendControl(T::PanLeftAck());
    } else if (id == u"PAN_RIGHT") {
        m_target.panTiltMove(kPanRight);
        m_sendControl(T::PanRightAck());
    } else if (id == u"PAN_TILT_STOP") {
        keepMission(command);
        m_target.panTiltMove(kStop);
        m_sendControl(T::PanTiltStopAck(m_missionId));
        clearMissionId();
    } else if (id == u"SET_PAN_TILT") {
        DebugLog(QStringLiteral("SET_PAN_TILT"));
        keepMission(command);
        // A combined move accepts only the low tilt range; a tilt that SET_TILT would take from
        // its high range is refused here with SET_PAN_TILT_NG.
        if (command.pan <= kPanMax && command.tilt <= kTiltLowMax) {
            // Cleared first so that this move to both positions is not taken for an initialisation
            // move left over from an earlier INIT_PAN_TILT.
            m_target.setPanTiltInitFlag(false);
            m_target.movePanTiltTo('N', command.pan, command.tilt);
        } else {
            DebugLog(QStringLiteral("[Skip] Pan(%1) or Tilt(%2) 모터 범위 NG")
                         .arg(command.pan)
                         .arg(command.tilt));
            m_sendControl(T::SetPanTiltNg(m_missionId));
            clearMissionId();
        }
    } else if (id == u"GET_PAN_TILT") {
        DebugLog(QStringLiteral("GET_PAN_TILT"));
        keepMission(command);
        m_target.requestPanTiltPosition();
    } else if (id == u"SET_PAN") {
        keepMission(command);
        if (command.pan <= kPanMax) {
            // Kind 'K' moves pan only, so the tilt argument 0 is ignored.
            m_target.movePanTiltTo('K', command.pan, 0);
        } else {
            DebugLog(QStringLiteral("[CWebServerSocket::OnReceive] Skip : Pan 모터 범위는 %1° ~ "
                                    "%2°입니다.")
                         .arg(0)
                         .arg(kPanMax));
            m_sendControl(T::SetPanNg(m_missionId));
            clearMissionId();
        }
    } else if (id == u"GET_PAN") {
        keepMission(command);
        m_target.requestPanPosition();
    } else if (id == u"SET_TILT") {
        keepMission(command);
        const uint16_t tilt = command.tilt;
        // Tilt is accepted in either of two ranges; a value between kTiltLowMax and kTiltHighMin,
        // or above kTiltHighMax, is refused with SET_TILT_NG and clears the mission.
        if (tilt <= kTiltLowMax || (tilt >= kTiltHighMin && tilt <= kTiltHighMax)) {
            m_target.movePanTiltTo('M', 0, tilt);
        } else {
            DebugLog(QStringLiteral("Tilt 모터 범위는 %1° ~ %2°, %3° ~ %4°입니다.")
                         .arg(0)
                         .arg(kTiltLowMax)
                         .arg(kTiltHighMin)
                         .arg(kTiltHighMax));
            m_sendControl(T::SetTiltNg(m_missionId));
            clearMissionId();
        }
    } else if (id == u"GET_TILT") {
        keepMission(command);
        m_target.requestTiltPosition();
    } else if (id == u"UGV_INFOR_RESPONSE") {
        DebugLog(QStringLiteral("UGV_INFOR_RESPONSE"));
        // A refused code or name keeps the one the station has.
        if (command.ugvCode &&
            NameFromServerAccepted(name_fields::kVehicleCode, *command.ugvCode)) {
            m_ugvCode = *command.ugvCode;
            m_target.vehicleCodeReceived(m_ugvCode);
        }
        if (command.ugvName &&
            NameFromServerAccepted(name_fields::kVehicleName, *command.ugvName)) {
            m_ugvName = *command.ugvName;
        }
    } else if (id == u"EQUIPMENT_ENGINE_DB_SYNC_RESPONSE") {
        DebugLog(QStringLiteral("Get : EQUIPMENT_ENGINE_DB_SYNC_RESPONSE"));
    } else if (id == u"INIT_PAN_TILT") {
        // The flag is set before the frame is written and the initialisation starts, so the moves
        // it starts count as initialisation moves; the ack goes out before the start, and
        // completion is a separate message sent by OnPanTiltInitComplete.
        m_target.setPanTiltInitFlag(true);
        m_target.writePanTiltInitialiseFrame();
        m_sendControl(T::InitPanTiltAck());
        m_target.startPanTiltInit();
    }
}

QString CControlCommandHandler::RunReportText(const JournalEntry& entry) {
    QString text;
    QString mission;
    // A run that did not complete is answered as a stop under the journal's mission; a completed
    // Top run is reported as complete, with 1 when its outcome is NG and 0 otherwise.
    if (entry.state == JournalEntry::State::NotCompleted) {
        mission = entry.missionId;
        text = T::InspectionStopAck(mission);
    } else if (entry.outcome.sensor_name == QLatin1String("Top")) {
        mission = entry.outcome.mission_id;
        text =
            T::InspectionComplete(entry.outcome.inspection_id, entry.outcome.ng() ? 1 : 0, mission);
    } else {
        // Nothing is settled for another sensor; the server has always seen an empty message.
        return QString();
    }
    // Cleared only when the reported run belongs to the kept mission, so a mission started since
    // then keeps its id.
    if (m_missionId == mission) {
        clearMissionId();
    }
    return text;
}

void CControlCommandHandler::OnPanTiltInitComplete() {
    m_sendControl(T::InitPanTiltComplete());
}

void CControlCommandHandler::OnEquipmentStatus(const EquipmentStatus& status) {
    // Status goes through the status sender, not the control one, so it does not interleave with
    // command replies on the control sender.
    m_sendStatus(T::EquipmentStatus(status.camera, status.panTilt, status.beacon, status.cpu,
                                    status.temperature, status.pan_deg, status.tilt_deg));
}

void CControlCommandHandler::SendUgvInforRequest() {
    m_sendControl(T::UgvInforRequest());
}

void CControlCommandHandler::SendDbSyncRequest() {
    m_sendControl(T::EquipmentEngineDbSyncRequest());
}
