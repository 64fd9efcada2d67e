#pragma once
// A TCP client link whose handle may be connected from a worker thread while its read and
// peer-closed events arrive on the owning (UI) thread through a QSocketNotifier. The control link
// and the two streaming links are built on it.
//
// Two ways to send, one per socket: Send writes from the caller's thread and may wait a bounded
// time for room (the streaming push threads); Queue never waits: whole messages go into a bounded
// queue that the owning thread writes whenever the socket takes bytes (the control link, whose
// messages come from the UI thread).
//
// A handle is only closed under the handle lock and only after the notifiers that watch it are
// gone, so a send never reaches a number that was closed and given to another connection.

#include "app/SendQueue.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

class QSocketNotifier;
class QTimer;

class TcpClientSocket : public QObject {
    Q_OBJECT
  public:
    struct Options {
        int connectTimeout_ms = 1500;
        // Keep-alive probes; 0 leaves the system's settings. The platform takes whole seconds.
        int keepAliveIdle_ms = 0;
        int keepAliveInterval_ms = 0;
        // How long one Send may wait for room in the socket's buffer.
        int sendTimeout_ms = 1000;
        // The most bytes one read event takes.
        int readBytes = 1460;
        // The most bytes Queue holds for a connection before it gives the connection up.
        qsizetype sendQueueLimit_bytes = qsizetype{1} << 20;
    };

    explicit TcpClientSocket(Options options, QObject* parent = nullptr);
    // Closes.
    ~TcpClientSocket() override;

    // Connects within the time limit from any thread; the new handle replaces an older one and
    // is attached for read and close events on the owning thread. The queue is held for the new
    // connection until OpenQueue. False when the address is not a dotted IPv4 address or the
    // connect failed or timed out.
    bool Connect(const QString& address, int port);
    // Sends all bytes from any thread; false when not connected, on an error, or when the peer
    // took nothing for sendTimeout_ms. Sends of different threads never interleave.
    bool Send(const QByteArray& bytes);

    // From any thread, returns at once. After an overflow the connection is closed, and `closed`
    // follows on the owning thread.
    SendQueue::PushResult Queue(SendQueue::Message message);
    // The first message of the connection being set up (between Connect and OpenQueue).
    void QueueFirst(SendQueue::Message message);
    // Writing of the connection's queue begins.
    void OpenQueue();
    qsizetype QueuedBytes() const { return m_queue.QueuedBytes(); }

    // From any thread; no close event follows. Queued messages that are not kept are dropped.
    void Close();
    bool HasHandle() const { return m_fd.load() >= 0; }

  signals:
    // On the owning thread.
    void received(const QByteArray& bytes);
    // The peer closed the connection, it failed, or the queue overflowed; the handle is already
    // closed. Once per connection.
    void closed();
    // A queued message with this token has reached the peer: its TCP acknowledged every byte.
    void written(quint64 token);

  private:
    void attach(int fd);
    void onReadable();
    void flush();
    void requestFlush();
    // Under the handle lock: the tokens of kept messages the peer has acknowledged since the
    // last look (from the socket's count of bytes not yet acknowledged).
    std::vector<quint64> acknowledgedLocked(int fd);
    // Looks again while kept messages wait for the peer's acknowledgement.
    void checkAcknowledged();
    // Under the handle lock: ends the connection for the peer and the queue; the handle that
    // the caller must release, or -1 when there was none. Kept messages the peer has not
    // acknowledged go back to the front of the queue for the next connection; `acknowledged`
    // receives the tokens of those it did acknowledge when `lookFirst` (the socket can still
    // tell: not after the peer reset the connection).
    int detachLocked(bool lookFirst, std::vector<quint64>* acknowledged);
    void reportAcknowledged(const std::vector<quint64>& tokens);
    // Under the handle lock: the connection's queue ends; kept messages in flight go back in
    // front of it.
    void closeQueueLocked();
    // Closes a detached handle on the owning thread.
    void releaseDetached(int fd);
    void release(int fd);

    const Options m_options;
    mutable std::mutex m_handleMutex;
    std::atomic<int> m_fd{-1};
    SendQueue m_queue;
    // Kept messages written to the current connection, with the connection's byte count at
    // their end, until the peer acknowledges them (handle lock).
    struct InFlight {
        qint64 end = 0;
        SendQueue::Message message;
    };
    std::deque<InFlight> m_inFlight;
    qint64 m_connectionBytes = 0;
    QTimer* m_acknowledgeTimer = nullptr;
    std::atomic<bool> m_flushPosted{false};
    QSocketNotifier* m_readNotifier = nullptr;
    QSocketNotifier* m_writeNotifier = nullptr;
};
