/*
 * The link runs on a worker thread, Thread_Web_Server, which connects and reconnects, running
 * `m_afterConnect` on each new connection before opening the send queue. Send encodes text as
 * CP949 frames and queues them, keeping control messages that carry a token or end an operation
 * across disconnects. Received bytes pass through the frame reader, and only server-object frames
 * become commandReceived. A timer reruns ReadFrames, so a stalled partial frame is dropped without
 * new input. `m_connected` and `m_greetingThread` are atomics shared by the thread and the
 * callers.
 */
#include "remote/WebServerSocket.h"

#include "app/Cp949.h"
#include "app/DebugLog.h"
#include "remote/FinalControlReply.h"

#include <QDateTime>

namespace {

TcpClientSocket::Options LinkOptions() {
    TcpClientSocket::Options options;
    options.connectTimeout_ms = CWebServerSocket::kConnectTimeout_ms;
    options.keepAliveIdle_ms = CWebServerSocket::kKeepAliveIdle_ms;
    options.keepAliveInterval_ms = CWebServerSocket::kKeepAliveInterval_ms;
    // One read can hold at most one whole frame.
    options.readBytes = ControlFrame::kMaxFrame;
    options.sendQueueLimit_bytes = CWebServerSocket::kSendQueueLimit_bytes;
    return options;
}

}  // namespace

CWebServerSocket::CWebServerSocket(QObject* parent, ControlFrameReader::Clock clock)
    : QObject(parent),
      m_socket(LinkOptions(), this),
      m_reader(ControlFrameReader::kStalePartial_ms, std::move(clock)) {
    connect(&m_socket, &TcpClientSocket::received, this, &CWebServerSocket::OnReceive);
    connect(&m_socket, &TcpClientSocket::closed, this, &CWebServerSocket::OnClose);
    connect(&m_socket, &TcpClientSocket::written, this, &CWebServerSocket::messageWritten);
    // A frame that stopped halfway is dropped even when nothing more arrives.
    m_staleCheck.setInterval(kStaleCheck_ms);
    connect(&m_staleCheck, &QTimer::timeout, this, &CWebServerSocket::ReadFrames);
    m_staleCheck.start();
}

CWebServerSocket::~CWebServerSocket() {
    Stop();
}

void CWebServerSocket::SetServerAddress(const QString& address) {
    // Locked because the worker thread reads the address on every connection attempt.
    std::lock_guard lock(m_addressMutex);
    m_address = address;
}

QString CWebServerSocket::ServerAddress() const {
    std::lock_guard lock(m_addressMutex);
    return m_address;
}

void CWebServerSocket::Start(std::function<void()> afterConnect) {
    std::lock_guard lock(m_runMutex);
    // A second Start is ignored while running or while an earlier thread is still unjoined.
    if (m_running || m_thread.joinable()) {
        return;
    }
    // Stored before the thread starts, so the thread reads it without a lock; it runs on every
    // successful connect, not only the first.
    m_afterConnect = std::move(afterConnect);
    m_running = true;
    m_thread = std::thread([this] { Thread_Web_Server(); });
}

void CWebServerSocket::Stop() {
    {
        // m_running is cleared under the mutex, and the notify wakes Pause at once. Joining before
        // Close keeps the thread from reconnecting after the socket is closed.
        std::lock_guard lock(m_runMutex);
        m_running = false;
    }
    m_runChanged.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
    m_connected.store(false);
    m_socket.Close();
    m_reader.Clear();
}

bool CWebServerSocket::Pause(int ms) {
    std::unique_lock lock(m_runMutex);
    // True when the whole pause passed while still running; false as soon as Stop clears
    // m_running.
    return !m_runChanged.wait_for(lock, std::chrono::milliseconds(ms),
                                  [this] { return !m_running; });
}

void CWebServerSocket::Thread_Web_Server() {
    DebugLog(QStringLiteral("Start Thread_Web_Server....!!! "));
    for (;;) {
        {
            std::lock_guard lock(m_runMutex);
            if (!m_running) {
                break;
            }
        }
        // While connected, the loop only sleeps; a lost connection is noticed through OnClose
        // clearing m_connected.
        int pause = kConnectedPause_ms;
        if (!m_connected.load()) {
            const QString address = ServerAddress();
            if (ConnectToServer()) {
                m_connected.store(true);
                // Whatever else was queued meanwhile waits behind the connection's first message.
                m_greetingThread.store(std::this_thread::get_id());
                if (m_afterConnect) {
                    m_afterConnect();
                }
                m_greetingThread.store(std::thread::id());
                // Opened only after the greeting has been queued.
                m_socket.OpenQueue();
                DebugLog(
                    QStringLiteral("[Web Control Server : %1] Connection OK...!").arg(address));
            } else {
                m_connected.store(false);
                DebugLog(
                    QStringLiteral("[Web Control Server : %1] Connection NG...!").arg(address));
                pause = kRetryPause_ms;
            }
        }
        if (!Pause(pause)) {
            break;
        }
    }
    DebugLog(QStringLiteral("End Thread_Web_Server....!!! "));
}

bool CWebServerSocket::ConnectToServer() {
    const QString address = ServerAddress();
    // No address counts as a failed attempt, so the loop retries after kRetryPause_ms.
    if (address.isEmpty()) {
        return false;
    }
    return m_socket.Connect(address, m_port.load());
}

void CWebServerSocket::SendControlMessage(const QString& text, quint64 token) {
    Send(ControlFrame::kControlObjectId, text, token);
}

void CWebServerSocket::SendStatusMessage(const QString& text) {
    Send(ControlFrame::kStatusObjectId, text, 0);
}

void CWebServerSocket::Send(uint16_t objectId, const QString& text, quint64 token) {
    const bool control = objectId == ControlFrame::kControlObjectId;
    // Status messages are never kept. A control message is kept when it has a nonzero token or is
    // a final reply.
    const bool keep = control && (token != 0 || IsFinalControlReply(text));
    // True only on the worker thread while m_afterConnect runs; that message goes to the front of
    // the queue.
    const bool first = m_greetingThread.load() == std::this_thread::get_id();
    if (!m_connected.load() && !keep && !first) {
        return;
    }
    // Encoded before the size check, so the 1448 limit applies to CP949 bytes, not characters.
    const QByteArray payload = ToCp949(text);
    const auto frame = EncodeControlFrame(
        objectId, payload, static_cast<uint32_t>(QDateTime::currentSecsSinceEpoch()));
    if (!frame) {
        DebugLog(
            QStringLiteral("[Web Control Server] Message of %1 bytes not sent: a frame carries "
                           "at most %2")
                .arg(payload.size())
                .arg(ControlFrame::kMaxPayload));
        return;
    }
    if (control) {
        DebugLog(text);
    }
    SendQueue::Message message{*frame, token, keep};
    if (first) {
        m_socket.QueueFirst(std::move(message));
        return;
    }
    const SendQueue::PushResult result = m_socket.Queue(std::move(message));
    if (result.overflowed) {
        DebugLog(QStringLiteral("[Web Control Server] More than %1 bytes wait to be sent: the "
                                "connection is closed and opened again")
                     .arg(kSendQueueLimit_bytes));
    }
    // The others are dropped quietly while the link is down, as they always were.
    if (keep && !result.queued) {
        DebugLog(QStringLiteral("[Web Control Server] Message not kept: %1 bytes already wait "
                                "for the next connection")
                     .arg(m_socket.QueuedBytes()));
    }
}

void CWebServerSocket::OnReceive(const QByteArray& bytes) {
    m_reader.Append(bytes.constData(), bytes.size());
    ReadFrames();
}

void CWebServerSocket::ReadFrames() {
    // Loops until the reader has nothing ready. Faults and stale drops are only logged, and frames
    // with another object id are ignored.
    while (const auto item = m_reader.TakeNext()) {
        if (item->kind == ControlFrameReader::Item::Fault) {
            DebugLog(ControlHeaderErrorBlock(item->header, item->fault));
            continue;
        }
        if (item->kind == ControlFrameReader::Item::Stale) {
            DebugLog(QStringLiteral("[Web Control Server] Incomplete frame dropped after %1 ms: "
                                    "%2 bytes")
                         .arg(ControlFrameReader::kStalePartial_ms)
                         .arg(item->droppedBytes));
            continue;
        }
        if (item->header.id != ControlFrame::kServerObjectId) {
            continue;
        }
        // The text ends at a NUL, as the zero-filled copy it was read from did.
        const qsizetype end = item->payload.indexOf('\0');
        const QString text = FromCp949(end < 0 ? item->payload : item->payload.left(end));
        DebugLog(QStringLiteral("[ObjectID : 0xe011]"));
        DebugLog(text);
        emit commandReceived(text);
    }
}

void CWebServerSocket::OnClose() {
    DebugLog(QStringLiteral("[OnClose]CWebServerSocket 연결해제"));
    // Bytes of the old connection must not prefix the next connection's frames. With m_connected
    // false, the worker reconnects on its next pass.
    m_reader.Clear();
    m_connected.store(false);
}
