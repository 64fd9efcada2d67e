#pragma once
// The control link: the station is the client of the control server on port 13307. A thread of
// its own connects and, while the link is down, tries again every 3.1 s; every connect is
// followed at once by the request for the vehicle information, which is the connection's first
// message. Received bytes are cut into frames on the UI thread and every command frame's text
// goes to `commandReceived`.
//
// Messages may be sent from any thread and never wait for the server: whole frames go into a
// bounded queue that the UI thread writes as the socket takes them. A queue that overflows ends
// the connection, which is then opened again. Final replies and messages with a token survive a
// lost connection and go out on the next one; other messages meanwhile are dropped.

#include "app/TcpClientSocket.h"
#include "remote/ControlFrame.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class CWebServerSocket : public QObject {
    Q_OBJECT
  public:
    static constexpr int kServerPort = 13307;
    static constexpr int kConnectTimeout_ms = 1500;
    static constexpr int kKeepAliveIdle_ms = 5000;
    static constexpr int kKeepAliveInterval_ms = 3000;
    static constexpr int kConnectedPause_ms = 100;
    static constexpr int kRetryPause_ms = 3000;
    static constexpr qsizetype kSendQueueLimit_bytes = qsizetype{1} << 20;
    // How often an incomplete received frame is checked against its time limit.
    static constexpr int kStaleCheck_ms = 1000;

    // `clock` (monotonic milliseconds) times incomplete received frames; tests pass their own.
    explicit CWebServerSocket(QObject* parent = nullptr, ControlFrameReader::Clock clock = {});
    // Stops and joins the link thread.
    ~CWebServerSocket() override;

    // Dotted IPv4; takes effect at the next connect.
    void SetServerAddress(const QString& address);
    QString ServerAddress() const;
    // The port is fixed in the field; tests run their server on a free port.
    void SetServerPort(int port) { m_port.store(port); }

    // Starts Thread_Web_Server once; `afterConnect` runs on that thread right after every connect,
    // and what it sends is the connection's first message.
    void Start(std::function<void()> afterConnect);
    // Ends the thread and closes the link (at shutdown).
    void Stop();

    bool IsConnected() const { return m_connected.load(); }
    // From any thread; returns at once. A message with a token other than 0 is kept across
    // reconnects like a final reply, and `messageWritten(token)` reports when its frame has been
    // written whole.
    void SendControlMessage(const QString& text, quint64 token = 0);
    // The periodic status: never kept.
    void SendStatusMessage(const QString& text);
    // Bytes of frames waiting to be written.
    qsizetype QueuedBytes() const { return m_socket.QueuedBytes(); }

  signals:
    // The text of a command frame, in arrival order (UI thread).
    void commandReceived(const QString& text);
    // A message sent with this token has been written whole to the socket (UI thread).
    void messageWritten(quint64 token);

  private:
    void Thread_Web_Server();
    bool ConnectToServer();
    void Send(uint16_t objectId, const QString& text, quint64 token);
    void OnReceive(const QByteArray& bytes);
    void ReadFrames();
    void OnClose();
    // Sleeps, or returns early when the thread is asked to end.
    bool Pause(int ms);

    TcpClientSocket m_socket;
    ControlFrameReader m_reader;
    QTimer m_staleCheck;
    mutable std::mutex m_addressMutex;
    QString m_address = QStringLiteral("127.0.0.1");
    std::atomic<int> m_port{kServerPort};
    std::atomic<bool> m_connected{false};
    std::function<void()> m_afterConnect;
    // The link thread while it sends a new connection's first message.
    std::atomic<std::thread::id> m_greetingThread{};

    std::mutex m_runMutex;
    std::condition_variable m_runChanged;
    bool m_running = false;
    std::thread m_thread;
};
