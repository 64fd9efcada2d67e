#include "app/TcpClientSocket.h"

#include <QMetaObject>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

bool SetNonBlocking(int fd, bool on) {
    const int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) == 0;
}

int PollFor(int fd, short events, int timeout_ms) {
    pollfd pending{fd, events, 0};
    int ready;
    do {
        ready = poll(&pending, 1, timeout_ms);
    } while (ready < 0 && errno == EINTR);
    return ready;
}

bool AwaitConnect(int fd, int timeout_ms) {
    if (PollFor(fd, POLLOUT, timeout_ms) <= 0) {
        return false;
    }
    int error = 0;
    socklen_t length = sizeof(error);
    return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

}  // namespace

namespace {
// How often kept messages in flight are looked at until the peer has acknowledged them.
constexpr int kAcknowledgeCheck_ms = 25;
}  // namespace

TcpClientSocket::TcpClientSocket(Options options, QObject* parent)
    : QObject(parent),
      m_options(options),
      m_queue(options.sendQueueLimit_bytes),
      m_acknowledgeTimer(new QTimer(this)) {
    m_acknowledgeTimer->setSingleShot(true);
    m_acknowledgeTimer->setInterval(kAcknowledgeCheck_ms);
    connect(m_acknowledgeTimer, &QTimer::timeout, this, &TcpClientSocket::checkAcknowledged);
}

TcpClientSocket::~TcpClientSocket() {
    Close();
}

bool TcpClientSocket::Connect(const QString& address, int port) {
    if (address.isEmpty() || port <= 0 || port > 65535) {
        return false;
    }
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, address.toLatin1().constData(), &peer.sin_addr) != 1) {
        return false;
    }
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    if (!SetNonBlocking(fd, true)) {
        ::close(fd);
        return false;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof(peer)) != 0) {
        const bool pending = errno == EINPROGRESS || errno == EWOULDBLOCK;
        if (!pending || !AwaitConnect(fd, m_options.connectTimeout_ms)) {
            ::close(fd);
            return false;
        }
    }
    // The handle stays non-blocking: reads happen only when the notifier reports data, queued
    // writes only when there is room, and Send waits with a limit of its own.
    if (m_options.keepAliveIdle_ms > 0) {
        int on = 1;
        if (setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof(on)) == 0) {
            int idle = std::max(1, m_options.keepAliveIdle_ms / 1000);
            int interval = std::max(1, m_options.keepAliveInterval_ms / 1000);
            setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof(idle));
            setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof(interval));
        }
    }
    int old;
    {
        std::lock_guard lock(m_handleMutex);
        // What the old connection did not finish must not reach the new one before its first
        // message.
        closeQueueLocked();
        m_queue.Hold();
        old = m_fd.exchange(fd);
    }
    if (QThread::currentThread() == thread()) {
        release(old);
        attach(fd);
    } else {
        QMetaObject::invokeMethod(
            this,
            [this, old, fd] {
                release(old);
                attach(fd);
            },
            Qt::QueuedConnection);
    }
    return true;
}

void TcpClientSocket::attach(int fd) {
    // The handle may have been closed before the attach arrived.
    if (m_fd.load() != fd) {
        return;
    }
    release(-1);
    m_readNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &TcpClientSocket::onReadable);
    // Watched only while queued bytes wait for room.
    m_writeNotifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &TcpClientSocket::flush);
    flush();
}

bool TcpClientSocket::Send(const QByteArray& bytes) {
    std::lock_guard lock(m_handleMutex);
    const int fd = m_fd.load();
    if (fd < 0) {
        return false;
    }
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n =
            ::send(fd, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent),
                   MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (PollFor(fd, POLLOUT, m_options.sendTimeout_ms) <= 0) {
                return false;
            }
            continue;
        }
        return false;
    }
    return true;
}

SendQueue::PushResult TcpClientSocket::Queue(SendQueue::Message message) {
    SendQueue::PushResult result;
    int detached = -1;
    std::vector<quint64> acknowledged;
    {
        std::lock_guard lock(m_handleMutex);
        result = m_queue.Push(std::move(message));
        if (result.overflowed) {
            detached = detachLocked(true, &acknowledged);
        }
    }
    if (result.queued && !result.overflowed) {
        requestFlush();
    }
    if (result.overflowed) {
        reportAcknowledged(acknowledged);
        releaseDetached(detached);
        if (detached >= 0) {
            // Queued even on the owning thread, so the owner never learns of the close inside
            // its own send.
            QMetaObject::invokeMethod(
                this, [this] { emit closed(); }, Qt::QueuedConnection);
        }
    }
    return result;
}

void TcpClientSocket::QueueFirst(SendQueue::Message message) {
    std::lock_guard lock(m_handleMutex);
    m_queue.PushFirst(std::move(message));
}

void TcpClientSocket::OpenQueue() {
    m_queue.Open();
    requestFlush();
}

void TcpClientSocket::requestFlush() {
    if (!m_flushPosted.exchange(true)) {
        QMetaObject::invokeMethod(
            this, [this] { flush(); }, Qt::QueuedConnection);
    }
}

void TcpClientSocket::flush() {
    m_flushPosted.store(false);
    SendQueue::WriteResult result;
    int detached = -1;
    std::vector<quint64> acknowledged;
    bool waiting = false;
    {
        std::lock_guard lock(m_handleMutex);
        const int fd = m_fd.load();
        if (fd < 0) {
            return;
        }
        result = m_queue.WriteSome([fd](const char* data, qsizetype size) -> qsizetype {
            for (;;) {
                const ssize_t n =
                    ::send(fd, data, static_cast<size_t>(size), MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n >= 0) {
                    return n;
                }
                if (errno == EINTR) {
                    continue;
                }
                return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
            }
        });
        const qint64 base = m_connectionBytes;
        m_connectionBytes += result.bytes;
        for (SendQueue::WriteResult::Tracked& tracked : result.writtenTracked) {
            m_inFlight.push_back({base + tracked.end, std::move(tracked.message)});
        }
        if (result.failed) {
            // A failed write: the connection is broken and the socket can no longer tell what
            // the peer has; what was in flight goes out again.
            detached = detachLocked(false, nullptr);
        } else {
            acknowledged = acknowledgedLocked(fd);
            waiting = !m_inFlight.empty();
            if (m_writeNotifier != nullptr && m_writeNotifier->socket() == fd) {
                m_writeNotifier->setEnabled(result.full);
            }
        }
    }
    reportAcknowledged(acknowledged);
    if (waiting && !m_acknowledgeTimer->isActive()) {
        m_acknowledgeTimer->start();
    }
    if (detached >= 0) {
        release(detached);
        emit closed();
    }
}

std::vector<quint64> TcpClientSocket::acknowledgedLocked(int fd) {
    std::vector<quint64> tokens;
    int unacknowledged = 0;
    if (m_inFlight.empty() || ::ioctl(fd, SIOCOUTQ, &unacknowledged) != 0) {
        return tokens;
    }
    const qint64 acknowledged = m_connectionBytes - unacknowledged;
    while (!m_inFlight.empty() && m_inFlight.front().end <= acknowledged) {
        if (m_inFlight.front().message.token != 0) {
            tokens.push_back(m_inFlight.front().message.token);
        }
        m_inFlight.pop_front();
    }
    return tokens;
}

void TcpClientSocket::checkAcknowledged() {
    std::vector<quint64> acknowledged;
    bool waiting = false;
    {
        std::lock_guard lock(m_handleMutex);
        const int fd = m_fd.load();
        if (fd >= 0) {
            acknowledged = acknowledgedLocked(fd);
            waiting = !m_inFlight.empty();
        }
    }
    reportAcknowledged(acknowledged);
    if (waiting) {
        m_acknowledgeTimer->start();
    }
}

void TcpClientSocket::reportAcknowledged(const std::vector<quint64>& tokens) {
    for (const quint64 token : tokens) {
        emit written(token);
    }
}

void TcpClientSocket::Close() {
    int fd;
    std::vector<quint64> acknowledged;
    {
        std::lock_guard lock(m_handleMutex);
        fd = detachLocked(true, &acknowledged);
    }
    if (QThread::currentThread() == thread()) {
        reportAcknowledged(acknowledged);
    } else if (!acknowledged.empty()) {
        QMetaObject::invokeMethod(
            this, [this, acknowledged] { reportAcknowledged(acknowledged); }, Qt::QueuedConnection);
    }
    releaseDetached(fd);
}

int TcpClientSocket::detachLocked(bool lookFirst, std::vector<quint64>* acknowledged) {
    const int fd = m_fd.exchange(-1);
    if (lookFirst && fd >= 0 && acknowledged != nullptr) {
        *acknowledged = acknowledgedLocked(fd);
    }
    const bool unacknowledged = !m_inFlight.empty();
    closeQueueLocked();
    if (fd >= 0) {
        if (unacknowledged) {
            // What the peer has not acknowledged goes out again on the next connection, so this
            // one must not deliver it late: the close resets the connection and the kernel drops
            // it instead of sending it on after a FIN.
            const linger reset{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
            ::shutdown(fd, SHUT_RD);
        } else {
            // Wakes a sender of another thread and ends the connection for the peer at once.
            ::shutdown(fd, SHUT_RDWR);
        }
    }
    return fd;
}

void TcpClientSocket::closeQueueLocked() {
    m_queue.Close();
    // What the peer never acknowledged may never have reached it: it goes out again, first.
    for (auto it = m_inFlight.rbegin(); it != m_inFlight.rend(); ++it) {
        m_queue.PushFirst(std::move(it->message));
    }
    m_inFlight.clear();
    m_connectionBytes = 0;
}

void TcpClientSocket::releaseDetached(int fd) {
    if (QThread::currentThread() == thread()) {
        release(fd);
        return;
    }
    // The notifiers belong to the owning thread; the handle stays open until they are gone.
    QMetaObject::invokeMethod(
        this, [this, fd] { release(fd); }, Qt::QueuedConnection);
}

void TcpClientSocket::release(int fd) {
    if (m_readNotifier != nullptr && (fd < 0 || m_readNotifier->socket() == fd)) {
        // Possibly inside a notifier's own signal: silenced now, deleted later.
        for (QSocketNotifier* notifier : {m_readNotifier, m_writeNotifier}) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
        m_readNotifier = nullptr;
        m_writeNotifier = nullptr;
    }
    if (fd >= 0) {
        ::close(fd);
    }
}

void TcpClientSocket::onReadable() {
    const int fd = m_fd.load();
    if (fd < 0 || m_readNotifier == nullptr || m_readNotifier->socket() != fd) {
        return;
    }
    QByteArray bytes(m_options.readBytes, '\0');
    const ssize_t n = ::recv(fd, bytes.data(), static_cast<size_t>(bytes.size()), MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        return;
    }
    if (n <= 0) {
        // After the peer's orderly close the socket still knows what it acknowledged; after a
        // reset it has forgotten, and everything in flight goes out again.
        const bool orderly = n == 0;
        int detached = -1;
        std::vector<quint64> acknowledged;
        {
            std::lock_guard lock(m_handleMutex);
            if (m_fd.load() == fd) {
                detached = detachLocked(orderly, &acknowledged);
            }
        }
        reportAcknowledged(acknowledged);
        if (detached >= 0) {
            release(detached);
            emit closed();
        }
        return;
    }
    bytes.truncate(n);
    emit received(bytes);
}
