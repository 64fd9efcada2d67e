#pragma once
// A plain TCP server on a free 127.0.0.1 port that the test drives by hand from its own thread:
// it accepts, reads only as much as the test allows and closes when told, so it can play a peer
// that stops reading, reads slowly or goes away in the middle of the stream. Nothing here waits.

#include <QByteArray>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

class RawLoopbackServer {
  public:
    struct Peer {
        int fd = -1;
        QByteArray bytes;
        // The station closed its side and everything it sent has been read.
        bool ended = false;
    };

    // `receiveBuffer_bytes` > 0 keeps the kernel's buffering on the server's side small, so a
    // server that stops reading is felt by the sender soon. `port` 0 takes a free one; another
    // reopens the port of a server that went away.
    explicit RawLoopbackServer(int receiveBuffer_bytes = 0, int port = 0) {
        m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        int reuse = 1;
        setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
        if (receiveBuffer_bytes > 0) {
            setsockopt(m_listen, SOL_SOCKET, SO_RCVBUF, &receiveBuffer_bytes,
                       sizeof(receiveBuffer_bytes));
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        listen(m_listen, 8);
        socklen_t length = sizeof(address);
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~RawLoopbackServer() {
        for (Peer& peer : m_peers) {
            if (peer.fd >= 0) {
                close(peer.fd);
            }
        }
        close(m_listen);
    }
    RawLoopbackServer(const RawLoopbackServer&) = delete;
    RawLoopbackServer& operator=(const RawLoopbackServer&) = delete;

    int port() const { return m_port; }
    const std::vector<Peer>& peers() const { return m_peers; }

    void acceptPending() {
        for (;;) {
            const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                return;
            }
            m_peers.push_back(Peer{fd, {}, false});
        }
    }

    // Reads at most `limit` bytes from each open peer (all that is there when negative).
    void read(qsizetype limit = -1) {
        for (Peer& peer : m_peers) {
            qsizetype left = limit < 0 ? qsizetype{1} << 40 : limit;
            char buffer[16384];
            while (peer.fd >= 0 && !peer.ended && left > 0) {
                const size_t want = static_cast<size_t>(std::min<qsizetype>(left, sizeof(buffer)));
                const ssize_t n = recv(peer.fd, buffer, want, 0);
                if (n > 0) {
                    peer.bytes.append(buffer, n);
                    left -= n;
                } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                    peer.ended = true;
                } else {
                    break;
                }
            }
        }
    }

    // Accepts and reads in one step.
    void pump(qsizetype readLimit = -1) {
        acceptPending();
        read(readLimit);
    }

    void write(size_t peer, const QByteArray& bytes) {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = send(m_peers[peer].fd, bytes.constData() + sent,
                                   static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0) {
                return;
            }
            sent += n;
        }
    }

    // The server goes away from this connection without reading what is left.
    void closePeer(size_t peer) {
        if (m_peers[peer].fd >= 0) {
            close(m_peers[peer].fd);
            m_peers[peer].fd = -1;
            m_peers[peer].ended = true;
        }
    }

  private:
    int m_listen = -1;
    int m_port = 0;
    std::vector<Peer> m_peers;
};
