/*
 * Drives a pan/tilt head over a serial port with Pelco frames: it opens and watches the port,
 * writes move and query frames, parses the replies and reports how moves end to a reply sink.
 * Three timers of the TimerTable drive it through onTimer: the receive timer feeds read bytes to
 * the reply buffer, the presence timer closes the port when it disappears, and the position poll
 * timer queries the axis a set operation waits on. Each set operation (pan and tilt, pan only,
 * tilt only) keeps a state, a confirm flag, its requester and the time of its last answer, and pan
 * and tilt replies advance these states. Targets and readings are kept in hundredths of a degree.
 */
#include "pantilt/PanTiltControl.h"

#include "app/DebugLog.h"
#include "app/StationConfig.h"
#include "app/StationDialogs.h"
#include "app/TimerTable.h"
#include "app/Utilities.h"
#include "pantilt/PanTiltReplySink.h"
#include "pantilt/SerialException.h"

namespace {
constexpr const char kWhere[] = "CSystemDlg::PanTilt_Control_Pos";
// The most bytes one receive tick reads; anything more stays in the port for the next tick.
constexpr int kReadChunk = 128;

// The difference is taken in int so that a reading below the target gives a negative value instead
// of wrapping as uint16_t would; the range is kPositionTolerance hundredths on either side.
bool WithinTolerance(uint16_t target, uint16_t current) {
    const int difference = static_cast<int>(current) - static_cast<int>(target);
    return difference >= -CPanTiltControl::kPositionTolerance &&
           difference <= CPanTiltControl::kPositionTolerance;
}

// Hundredths to the label's text with two decimals, e.g. 4523 gives "* Position : 45.23".
QString PositionText(uint16_t hundredths) {
    return QString::asprintf("* Position : %.2f", hundredths / 100.0);
}
}  // namespace

CPanTiltControl::CPanTiltControl(MotorConfig& motor, TimerTable& timers, QObject* parent)
    : QObject(parent), m_motor(motor), m_timers(timers) {
    // Every tick of the table comes through onTimer, which acts only on this class's three ids.
    connect(&m_timers, &TimerTable::fired, this, &CPanTiltControl::onTimer);
}

CPanTiltControl::~CPanTiltControl() = default;

bool CPanTiltControl::isPortPresent() const {
    // A port number below 1 counts as absent without asking the system.
    return m_portNumber >= 1 && CSerialPort::IsPortPresent(static_cast<unsigned>(m_portNumber));
}

bool CPanTiltControl::isSetOperationWaiting() const {
    // State 0 is idle for each of the three operations; any other value is a move still waiting
    // for replies.
    return m_panTilt.state != 0 || m_panOnly.state != 0 || m_tiltOnly.state != 0;
}

bool CPanTiltControl::OpenPanTiltPort(int port) {
    return openPort(port, true);
}

// On success stale reply bytes are dropped and the receive and presence timers start, so reading
// and the watch on the port run only with an open port. OpenPanTiltPort passes alwaysReport true;
// the status poll passes false, so its repeated reopen attempts show the failure once until the
// port vanishes or an open succeeds.
bool CPanTiltControl::openPort(int port, bool alwaysReport) {
    if (port < 1) {
        return false;
    }
    m_port.SetWriteMode(CSerialPort::HexMode);
    if (m_port.Open(port)) {
        m_portNumber = port;
        m_openFailureReported = false;
        m_replies.clear();
        m_timers.start(kReceiveTimerId, kReceiveIntervalMs, false);
        m_timers.start(kPresenceTimerId, kPresenceIntervalMs, false);
        emit connectionChanged(true);
        return true;
    }
    if (alwaysReport || !m_openFailureReported) {
        m_openFailureReported = true;
        ShowMessage(QStringLiteral("[ERROR]Pan/Tilt 모터 연결실패"),
                    QStringLiteral("'Com%1' Pan/Tilt 모터 연결 실패, Pan/Tilt 모터 디바이스 확인해 "
                                   "주세요.")
                        .arg(port));
    }
    return false;
}

void CPanTiltControl::ClosePanTiltPort() {
    m_timers.stop(kReceiveTimerId);
    m_timers.stop(kPresenceTimerId);
    m_port.Close();
    m_replies.clear();
    emit connectionChanged(false);
}

bool CPanTiltControl::StartUp() {
    // Uses the port number kept by an earlier open; below 1 this fails without a message, since
    // openPort returns before reporting.
    if (!OpenPanTiltPort(m_portNumber)) {
        return false;
    }
    // Set before the move so that the move counts as the station's and its completion is only
    // logged, not reported (see handleTiltReply).
    m_initFlag = true;
    MovePanTiltTo('N', kStartUpPan, kStartUpTilt, PanTiltRequester::Station);
    return true;
}

bool CPanTiltControl::write(const QByteArray& text) {
    bool written = false;
    try {
        written = m_port.WriteCommand(text);
    } catch (const CSerialException& error) {
        DebugLogf("[PanTilt] Com%d write failed : %s", m_portNumber,
                  error.errorMessage().toUtf8().constData());
    }
    // The write purged the port's unread input, so the rest of a started reply is gone and the
    // next bytes begin a new one. Also after a failed write: the purge comes first, and losing
    // one reply to the next poll is cheaper than reading a stitched one.
    m_replies.clear();
    return written;
}

void CPanTiltControl::PanTiltMove(uint8_t direction) {
    write(PelcoFrameText(PelcoMoveFrame(m_motor.Motor_address, direction, m_motor.Motor_pan_speed,
                                        m_motor.Motor_tilt_speed)));
}

// Clears the confirm flag and restarts the unanswered clock, so each new state needs fresh
// in-tolerance readings and a full kUnansweredLimitMs before failUnanswered gives it up.
void CPanTiltControl::start(SetOperation& operation, int state) {
    operation.state = state;
    operation.confirm = 0;
    operation.lastAnswerMs = TickCountMs();
}

// A new move of the same kind restarts the operation at state 1, dropping the earlier move's
// progress.
void CPanTiltControl::begin(SetOperation& operation, PanTiltRequester requester) {
    // The server is owed the end of its own move even when the station retargets it meanwhile.
    const bool owedToServer =
        operation.state != 0 && operation.requester == PanTiltRequester::ControlServer;
    start(operation, 1);
    operation.requester = owedToServer ? PanTiltRequester::ControlServer : requester;
}

// 'K' moves only the pan, 'M' only the tilt and 'N' both in turn; any other kind returns before
// the poll timer starts. Whole degrees are stored times 100, e.g. 45 becomes 4500, to compare with
// readings in hundredths.
void CPanTiltControl::MovePanTiltTo(char kind, uint16_t panDegrees, uint16_t tiltDegrees,
                                    PanTiltRequester requester) {
    switch (kind) {
        case 'K':
            begin(m_panOnly, requester);
            m_targetPan = static_cast<uint16_t>(panDegrees * 100);
            PanTilt_Control_Pos(Pelco::kSetPanPosition, panDegrees);
            break;
        case 'M':
            begin(m_tiltOnly, requester);
            m_targetTilt = static_cast<uint16_t>(tiltDegrees * 100);
            PanTilt_Control_Pos(Pelco::kSetTiltPosition, tiltDegrees);
            break;
        case 'N':
            // SET_PAN_TILT clears the init flag before it moves, so with the flag set this is
            // the start-up's or the initialisation's move.
            begin(m_panTilt, m_initFlag ? PanTiltRequester::Station : requester);
            m_targetPan = static_cast<uint16_t>(panDegrees * 100);
            m_targetTilt = static_cast<uint16_t>(tiltDegrees * 100);
            // The tilt follows once the pan has arrived.
            PanTilt_Control_Pos(Pelco::kSetPanPosition, panDegrees);
            break;
        default:
            return;
    }
    // The poll timer keeps asking for the awaited axis; pollPosition and endOperation stop it once
    // no operation waits.
    m_timers.start(kPositionPollTimerId, kPositionPollIntervalMs, false);
}

// Returns false without writing when the angle is outside the head's range: pan takes 0 to 360,
// tilt 0 to 90 or 320 to 360, so a tilt of 100 is refused while 330 is sent. A set also restarts
// that axis's reading count, which kMaxReadings limits.
bool CPanTiltControl::PanTilt_Control_Pos(uint8_t command, uint16_t degrees) {
    if (command == Pelco::kSetPanPosition) {
        if (degrees > 360) {
            DebugLogf("[%s] Skip : Pan 모터 범위는 %d° ~ %d°입니다.", kWhere, 0, 360);
            return false;
        }
        m_panReadings = 0;
    } else if (command == Pelco::kSetTiltPosition) {
        if (degrees > 90 && !(degrees >= 320 && degrees <= 360)) {
            DebugLogf("[%s] Skip : Tilt 모터 범위는 %d° ~ %d°, %d° ~ %d° 입니다.", kWhere, 0, 90,
                      320, 360);
            return false;
        }
        m_tiltReadings = 0;
    }
    // Sent in hundredths: 360 gives 36000, which still fits in uint16_t.
    const auto value = static_cast<uint16_t>(degrees * 100);
    const QByteArray text =
        PelcoFrameText(PelcoSetPositionFrame(m_motor.Motor_address, command, value));
    const bool written = write(text);
    DebugLog(QString::fromLatin1(text));
    return written;
}

bool CPanTiltControl::PanTiltQuery(uint8_t command) {
    return write(PelcoFrameText(PelcoQueryFrame(m_motor.Motor_address, command)));
}

bool CPanTiltControl::WriteFrameText(const QByteArray& hexText) {
    return write(hexText);
}

bool CPanTiltControl::WriteInitialiseFrame() {
    return write(Pelco::kInitialiseText);
}

// The flag makes the next pan reply go to the server as GetPanAck; that reply clears it.
void CPanTiltControl::RequestPanPosition() {
    m_panPositionReply = true;
    PanTiltQuery(Pelco::kQueryPan);
}

void CPanTiltControl::RequestTiltPosition() {
    m_tiltPositionReply = true;
    PanTiltQuery(Pelco::kQueryTilt);
}

// A two-step query: the pan reply sets m_combinedQuery to 2 and asks for the tilt, and the tilt
// reply sends both angles in one GetPanTiltAck.
void CPanTiltControl::RequestPanTiltPosition() {
    m_combinedQuery = 1;
    PanTiltQuery(Pelco::kQueryPan);
}

// Returns whether the port exists. A present but closed port gets a reopen attempt and no query on
// this call; otherwise a pan query starts the same pan-then-tilt chain through m_statusPoll, which
// refreshes readings and labels and sends no reply.
bool CPanTiltControl::PollStatus() {
    const bool present = isPortPresent();
    if (!present) {
        // A port that comes back is a new state: its open failure is worth a message again.
        m_openFailureReported = false;
    }
    if (present && !m_port.IsOpen()) {
        openPort(m_portNumber, false);
        return present;
    }
    m_statusPoll = 1;
    PanTiltQuery(Pelco::kQueryPan);
    return present;
}

void CPanTiltControl::onTimer(int id) {
    switch (id) {
        case kReceiveTimerId:
            receive();
            break;
        case kPresenceTimerId:
            checkPresence();
            break;
        case kPositionPollTimerId:
            pollPosition();
            break;
        default:
            break;
    }
}

// Ticks while the port is absent read nothing; checkPresence closes it on its own tick.
void CPanTiltControl::receive() {
    if (!isPortPresent()) {
        return;
    }
    char bytes[kReadChunk];
    int count = 0;
    try {
        count = m_port.Read(bytes, kReadChunk);
    } catch (const CSerialException& error) {
        // The line is gone under an open handle; let the status poll open it afresh.
        DebugLogf("[PanTilt] Com%d read failed : %s", m_portNumber,
                  error.errorMessage().toUtf8().constData());
        ClosePanTiltPort();
        return;
    }
    if (count <= 0) {
        return;
    }
    m_replies.append(bytes, count);
    // takeFrames yields only complete frames, so a reply split across two ticks is parsed once its
    // last bytes arrive.
    for (const PelcoFrame& frame : m_replies.takeFrames()) {
        handleFrame(frame);
    }
}

void CPanTiltControl::handleFrame(const PelcoFrame& frame) {
    // Frames out of sync or from another motor address are dropped; byte 3 tells which axis the
    // reading belongs to.
    if (frame[0] != Pelco::kSync || frame[1] != m_motor.Motor_address) {
        return;
    }
    if (frame[3] == Pelco::kPanReply) {
        m_currentPan = PelcoReplyValue(frame);
        handlePanReply();
    } else if (frame[3] == Pelco::kTiltReply) {
        m_currentTilt = PelcoReplyValue(frame);
        handleTiltReply();
    }
}

void CPanTiltControl::sendReply(PanTiltReply reply, double panDegrees, double tiltDegrees,
                                PanTiltRequester requester) {
    if (!m_sink) {
        DebugLogf("[PanTilt] %s (pan %.2f, tilt %.2f) : no control link", PanTiltReplyName(reply),
                  panDegrees, tiltDegrees);
        return;
    }
    m_sink->sendPanTiltReply(reply, panDegrees, tiltDegrees, requester);
}

void CPanTiltControl::sendPositionReply(PanTiltReply reply, double panDegrees, double tiltDegrees) {
    // Only the server's GET commands ask for positions; the setup page reads the labels.
    sendReply(reply, panDegrees, tiltDegrees, PanTiltRequester::ControlServer);
}

// How a set operation ended goes to the requester it recorded, with no angles.
void CPanTiltControl::sendReply(const SetOperation& operation, PanTiltReply reply) {
    sendReply(reply, 0, 0, operation.requester);
}

// Callers end the operation before sending its reply; the requester is left in place for that
// reply.
void CPanTiltControl::endOperation(SetOperation& operation) {
    operation.state = 0;
    operation.confirm = 0;
    // The poll timer is shared: it runs on while another operation still waits.
    if (!isSetOperationWaiting()) {
        m_timers.stop(kPositionPollTimerId);
    }
}

// Each pan reply serves every waiter in turn: the label, a pending GetPanAck, the pan and tilt
// move, the pan-only move and the first step of a combined or status query.
void CPanTiltControl::handlePanReply() {
    emit panPositionText(PositionText(m_currentPan));
    if (m_panPositionReply) {
        m_panPositionReply = false;
        sendPositionReply(PanTiltReply::GetPanAck, currentPanDegrees(), 0);
    }
    // Stage 1 of a pan and tilt move: more than kMaxReadings pan replies since the pan was set,
    // without reaching the target, end it as NG. A reading outside tolerance does not clear
    // confirm, so the second in-tolerance reading completes the stage even when others came
    // between.
    if (m_panTilt.state == 1) {
        ++m_panReadings;
        m_panTilt.lastAnswerMs = TickCountMs();
        if (!WithinTolerance(m_targetPan, m_currentPan)) {
            DebugLogf("** Wait Pan/Tilt Setup #1(Pan) = %d (%d/%d)", m_panReadings, m_targetPan,
                      m_currentPan);
            if (m_panReadings > kMaxReadings) {
                endOperation(m_panTilt);
                sendReply(m_panTilt, PanTiltReply::SetPanTiltNg);
            }
        } else if (m_panTilt.confirm) {
            DebugLogf("**SET_PAN_TILT_COMPLETE / END : Pan(%d/%d)", m_targetPan, m_currentPan);
            // Stage 2 starts with a fresh confirm and clock; the tilt target goes back to whole
            // degrees by integer division, e.g. 4500 / 100 = 45.
            start(m_panTilt, 2);
            PanTilt_Control_Pos(Pelco::kSetTiltPosition, m_targetTilt / 100);
        } else {
            m_panTilt.confirm = 1;
        }
    }
    if (m_panOnly.state == 1) {
        ++m_panReadings;
        m_panOnly.lastAnswerMs = TickCountMs();
        if (!WithinTolerance(m_targetPan, m_currentPan)) {
            DebugLogf("** Wait Pan Setup #1 = %d (%d/%d)", m_panReadings, m_targetPan,
                      m_currentPan);
            if (m_panReadings > kMaxReadings) {
                endOperation(m_panOnly);
                sendReply(m_panOnly, PanTiltReply::SetPanNg);
            }
        } else if (m_panOnly.confirm) {
            endOperation(m_panOnly);
            DebugLogf("**SET_PAN_TILT_COMPLETE / END : Pan(%d/%d)", m_targetPan, m_currentPan);
            sendReply(m_panOnly, PanTiltReply::SetPanComplete);
        } else {
            m_panOnly.confirm = 1;
        }
    }
    // The tilt query goes out from the pan reply, so the tilt is read right after the pan.
    if (m_combinedQuery == 1) {
        m_combinedQuery = 2;
        PanTiltQuery(Pelco::kQueryTilt);
    }
    if (m_statusPoll == 1) {
        m_statusPoll = 2;
        PanTiltQuery(Pelco::kQueryTilt);
    }
}

// Mirrors handlePanReply for the tilt: stage 2 of a pan and tilt move, the tilt-only move and the
// last step of a combined or status query.
void CPanTiltControl::handleTiltReply() {
    emit tiltPositionText(PositionText(m_currentTilt));
    if (m_tiltPositionReply) {
        m_tiltPositionReply = false;
        sendPositionReply(PanTiltReply::GetTiltAck, 0, currentTiltDegrees());
    }
    if (m_panTilt.state == 2) {
        ++m_tiltReadings;
        m_panTilt.lastAnswerMs = TickCountMs();
        if (!WithinTolerance(m_targetTilt, m_currentTilt)) {
            DebugLogf("** Wait Tilt Setup #1 = %d (%d/%d)", m_tiltReadings, m_targetTilt,
                      m_currentTilt);
            if (m_tiltReadings > kMaxReadings) {
                endOperation(m_panTilt);
                sendReply(m_panTilt, PanTiltReply::SetPanTiltNg);
            }
        } else if (m_panTilt.confirm) {
            endOperation(m_panTilt);
            DebugLogf("**SET_PAN_TILT_COMPLETE / END : Tilt(%d/%d)", m_targetTilt, m_currentTilt);
            // The start-up move ends here without a reply, and clearing the flag lets later 'N'
            // moves keep their caller as requester.
            if (m_initFlag) {
                m_initFlag = false;
                DebugLog(QStringLiteral("[Init] PAN TILT COMPLETE"));
                DebugLog(QStringLiteral("[Skip] SET_PAN_TILT_COMPLETE"));
            } else {
                sendReply(m_panTilt, PanTiltReply::SetPanTiltComplete);
            }
        } else {
            m_panTilt.confirm = 1;
        }
    }
    if (m_tiltOnly.state == 1) {
        ++m_tiltReadings;
        m_tiltOnly.lastAnswerMs = TickCountMs();
        if (!WithinTolerance(m_targetTilt, m_currentTilt)) {
            DebugLogf("** Wait Tilt Setup #2 = %d (%d/%d)", m_tiltReadings, m_targetTilt,
                      m_currentTilt);
            if (m_tiltReadings > kMaxReadings) {
                endOperation(m_tiltOnly);
                sendReply(m_tiltOnly, PanTiltReply::SetTiltNg);
            }
        } else if (m_tiltOnly.confirm) {
            endOperation(m_tiltOnly);
            DebugLogf("**SET_PAN_TILT_COMPLETE / END : Tilt(%d/%d)", m_targetTilt, m_currentTilt);
            sendReply(m_tiltOnly, PanTiltReply::SetTiltComplete);
        } else {
            m_tiltOnly.confirm = 1;
        }
    }
    // Both angles are sent only now, once the tilt reading has replaced the older one.
    if (m_combinedQuery == 2) {
        m_combinedQuery = 0;
        sendPositionReply(PanTiltReply::GetPanTiltAck, currentPanDegrees(), currentTiltDegrees());
    }
    if (m_statusPoll == 2) {
        m_statusPoll = 0;
    }
}

// Does nothing for an idle operation or one answered within kUnansweredLimitMs; otherwise the move
// ends as NG, so a head that stops replying cannot keep an operation waiting.
void CPanTiltControl::failUnanswered(SetOperation& operation, const char* what,
                                     PanTiltReply reply) {
    if (operation.state == 0 || TickCountMs() - operation.lastAnswerMs < kUnansweredLimitMs) {
        return;
    }
    DebugLogf("[PanTilt] %s : no position reply for %d ms, giving up", what, kUnansweredLimitMs);
    endOperation(operation);
    sendReply(operation, reply);
}

// Timeouts are checked first, so an operation given up here lets the timer stop on the same tick.
// One query goes out per tick, the pan taking precedence over the tilt.
void CPanTiltControl::pollPosition() {
    failUnanswered(m_panTilt, "SET_PAN_TILT", PanTiltReply::SetPanTiltNg);
    failUnanswered(m_panOnly, "SET_PAN", PanTiltReply::SetPanNg);
    failUnanswered(m_tiltOnly, "SET_TILT", PanTiltReply::SetTiltNg);
    if (!isSetOperationWaiting()) {
        m_timers.stop(kPositionPollTimerId);
        return;
    }
    if (m_panTilt.state == 1 || m_panOnly.state == 1) {
        PanTiltQuery(Pelco::kQueryPan);
    } else if (m_panTilt.state == 2 || m_tiltOnly.state == 1) {
        PanTiltQuery(Pelco::kQueryTilt);
    }
}

// Closing stops the receive and presence timers, so a lost port shows this message once;
// PollStatus reopens the port when it is present again.
void CPanTiltControl::checkPresence() {
    if (isPortPresent()) {
        return;
    }
    ClosePanTiltPort();
    ShowMessage(QStringLiteral("[ERROR]Pan/Tilt 모터 연결해제"),
                QStringLiteral("'Com%1' Pan/Tilt 모터 연결 해제").arg(m_portNumber));
}
