#pragma once
// Whole messages on their way to one socket. Senders on any thread push; the one thread that owns
// the socket writes from the front whenever the socket takes bytes, so nobody waits for the peer.
// A message is written whole or, when its connection ends first, either kept for the next
// connection or dropped: a connection that goes on never carries half a message.

#include <QByteArray>

#include <deque>
#include <functional>
#include <mutex>
#include <vector>

class SendQueue {
  public:
    struct Message {
        QByteArray bytes;
        // Reported by WriteSome once the message has been written whole; 0 reports nothing.
        quint64 token = 0;
        // Survives the end of its connection and, while none is up, waits for the next one.
        bool keep = false;
    };

    // Closed: no connection; only kept messages are taken. Held: a connection is being set up;
    // everything is taken, nothing written, so its first message can still go in front.
    // Open: messages are written.
    enum class State { Closed, Held, Open };
    struct PushResult {
        // False: dropped, since the queue is closed and the message not kept, or kept but there
        // was no room.
        bool queued = false;
        // The connection's messages would have passed the limit: the queue closed itself (as
        // Close does) and then took or dropped the message as a closed queue does. The caller
        // ends the connection, since it may carry the start of a message.
        bool overflowed = false;
        bool operator==(const PushResult&) const = default;
    };

    // Writes bytes to the socket: returns how many it took, 0 when it is full, -1 on an error.
    using Write = std::function<qsizetype(const char* data, qsizetype size)>;
    struct WriteResult {
        // Tokens of the messages written whole, in order.
        std::vector<quint64> writtenTokens;
        // Bytes the socket took in this call.
        qsizetype bytes = 0;
        // The messages with a token or kept, written whole, each with the count of this call's
        // bytes up to its end: the socket's owner tells when the peer has them, and sends the
        // kept ones again on the next connection when it never did.
        struct Tracked {
            qsizetype end = 0;
            Message message;
        };
        std::vector<Tracked> writtenTracked;
        // Bytes wait for room in the socket.
        bool full = false;
        bool failed = false;
    };

    explicit SendQueue(qsizetype limit_bytes);

    PushResult Push(Message message);
    // The first message of the connection being set up, before everything that waits.
    void PushFirst(Message message);

    void Hold();
    // Only from Held: a connection that ended while it was set up stays closed.
    void Open();
    // The connection ended: what is not kept is dropped; a kept message that was partly written
    // starts again from its first byte on the next connection.
    void Close();

    // From the thread that owns the socket, only while open. `write` is called under the queue's
    // lock, so it must not wait.
    WriteResult WriteSome(const Write& write);

    State CurrentState() const;
    qsizetype QueuedBytes() const;
    qsizetype Limit() const { return m_limit; }

  private:
    void CloseLocked();
    bool FitsLocked(qsizetype size) const { return m_bytes + size <= m_limit; }

    const qsizetype m_limit;
    mutable std::mutex m_mutex;
    std::deque<Message> m_messages;
    qsizetype m_bytes = 0;
    qsizetype m_frontWritten = 0;
    State m_state = State::Closed;
};
