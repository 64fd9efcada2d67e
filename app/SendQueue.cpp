/*
 * Keeps whole messages in a deque guarded by one mutex, with m_bytes holding the queued total and
 * m_frontWritten how far the front message has been written. Push closes the queue when a message
 * would pass the limit; Close drops messages that are not kept; WriteSome writes from the front
 * only while Open and pops each message once it is written whole.
 */
#include "app/SendQueue.h"

#include <algorithm>
#include <utility>

SendQueue::SendQueue(qsizetype limit_bytes) : m_limit(limit_bytes) {}

SendQueue::PushResult SendQueue::Push(Message message) {
    std::lock_guard lock(m_mutex);
    PushResult result;
    // Example: limit 100, 80 queued, a 30-byte push overflows; the queue closes, and if the
    // message is kept and still fits after the drop it is queued with overflowed true.
    if (m_state != State::Closed && !FitsLocked(message.bytes.size())) {
        CloseLocked();
        result.overflowed = true;
    }
    // A closed queue takes only kept messages, and only within the limit.
    if (m_state == State::Closed && (!message.keep || !FitsLocked(message.bytes.size()))) {
        return result;
    }
    m_bytes += message.bytes.size();
    m_messages.push_back(std::move(message));
    result.queued = true;
    return result;
}

void SendQueue::PushFirst(Message message) {
    std::lock_guard lock(m_mutex);
    if (m_state == State::Closed && !message.keep) {
        return;
    }
    // A message already begun on the wire has to be finished first.
    const auto position = m_messages.begin() + (m_frontWritten > 0 ? 1 : 0);
    m_bytes += message.bytes.size();
    m_messages.insert(position, std::move(message));
}

void SendQueue::Hold() {
    std::lock_guard lock(m_mutex);
    m_state = State::Held;
}

void SendQueue::Open() {
    std::lock_guard lock(m_mutex);
    // From Closed or Open nothing changes.
    if (m_state == State::Held) {
        m_state = State::Open;
    }
}

void SendQueue::Close() {
    std::lock_guard lock(m_mutex);
    CloseLocked();
}

void SendQueue::CloseLocked() {
    m_state = State::Closed;
    m_frontWritten = 0;
    const auto dropped = std::remove_if(m_messages.begin(), m_messages.end(),
                                        [](const Message& message) { return !message.keep; });
    for (auto it = dropped; it != m_messages.end(); ++it) {
        m_bytes -= it->bytes.size();
    }
    m_messages.erase(dropped, m_messages.end());
}

SendQueue::WriteResult SendQueue::WriteSome(const Write& write) {
    std::lock_guard lock(m_mutex);
    WriteResult result;
    while (m_state == State::Open && !m_messages.empty()) {
        const Message& front = m_messages.front();
        const qsizetype left = front.bytes.size() - m_frontWritten;
        // An empty message has nothing to write and is reported and popped at once.
        if (left > 0) {
            const qsizetype taken = write(front.bytes.constData() + m_frontWritten, left);
            if (taken < 0) {
                result.failed = true;
                break;
            }
            if (taken == 0) {
                result.full = true;
                break;
            }
            // The min keeps a socket that claims more than it was offered from pushing the offset
            // past the message.
            m_frontWritten += std::min(taken, left);
            result.bytes += std::min(taken, left);
            if (m_frontWritten < front.bytes.size()) {
                continue;
            }
        }
        if (front.token != 0) {
            result.writtenTokens.push_back(front.token);
        }
        if (front.keep || front.token != 0) {
            // `end` counts this call's bytes only: a 10-byte front with 4 written earlier gives
            // end 6.
            result.writtenTracked.push_back({result.bytes, front});
        }
        m_bytes -= front.bytes.size();
        m_frontWritten = 0;
        m_messages.pop_front();
    }
    return result;
}

SendQueue::State SendQueue::CurrentState() const {
    std::lock_guard lock(m_mutex);
    return m_state;
}

qsizetype SendQueue::QueuedBytes() const {
    std::lock_guard lock(m_mutex);
    return m_bytes;
}
