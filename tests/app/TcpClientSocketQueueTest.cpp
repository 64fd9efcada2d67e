// The client link's queued sending against a plain loopback server that the test drives: sends
// return at once whatever the peer does, messages leave whole and in order with their tokens
// reported, and a queue that overflows closes its connection once, after which a kept message
// goes out whole on the next connection behind that connection's first message.
#include "app/TcpClientSocket.h"
#include "tests/support/RawLoopbackServer.h"
#include "tests/support/WaitUntil.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <numeric>
#include <thread>
#include <vector>

namespace {

// A message that names itself: its length in the first four bytes, then one letter repeated.
QByteArray Numbered(int number, int size) {
    QByteArray bytes(size, static_cast<char>('a' + number % 26));
    const uint32_t length = static_cast<uint32_t>(size);
    std::memcpy(bytes.data(), &length, sizeof(length));
    return bytes;
}

// Cuts a stream of Numbered messages; `tail` gets the bytes of a last incomplete one. False when
// the stream does not cut cleanly.
bool CutMessages(const QByteArray& stream, std::vector<QByteArray>& messages, qsizetype& tail) {
    qsizetype offset = 0;
    while (stream.size() - offset >= 4) {
        uint32_t length;
        std::memcpy(&length, stream.constData() + offset, sizeof(length));
        if (length < 4 || length > 100000) {
            return false;
        }
        if (stream.size() - offset < length) {
            break;
        }
        const QByteArray message = stream.mid(offset, length);
        if (message.mid(4) != QByteArray(length - 4, message[4])) {
            return false;
        }
        messages.push_back(message);
        offset += length;
    }
    tail = stream.size() - offset;
    return true;
}

TcpClientSocket::Options QueueOptions(qsizetype limit) {
    TcpClientSocket::Options options;
    options.sendQueueLimit_bytes = limit;
    return options;
}

}  // namespace

TEST(TcpClientSocketQueueTest, MessagesLeaveWholeInOrderToASlowReaderAndReportTheirTokens) {
    RawLoopbackServer server(4096);
    TcpClientSocket socket(QueueOptions(8 << 20));
    std::vector<quint64> written;
    QObject::connect(&socket, &TcpClientSocket::written,
                     [&](quint64 token) { written.push_back(token); });
    ASSERT_TRUE(socket.Connect(QStringLiteral("127.0.0.1"), server.port()));
    socket.OpenQueue();

    constexpr int kMessages = 400;
    QElapsedTimer longest;
    qint64 longest_ms = 0;
    std::vector<QByteArray> sent;
    for (int i = 0; i < kMessages; ++i) {
        sent.push_back(Numbered(i, 1000 + (i * 37) % 3000));
        longest.start();
        EXPECT_TRUE(socket.Queue({sent.back(), static_cast<quint64>(i + 1), false}).queued);
        longest_ms = std::max(longest_ms, longest.elapsed());
    }
    // The server has read nothing yet: no send waited for it.
    EXPECT_LT(longest_ms, 200);

    // A few kilobytes per turn of the event loop.
    ASSERT_TRUE(WaitUntil(
        [&] {
            server.pump(4096);
            return written.size() == kMessages && socket.QueuedBytes() == 0;
        },
        30000));
    ASSERT_TRUE(WaitUntil([&] {
        server.pump();
        qsizetype total = 0;
        for (const QByteArray& message : sent) {
            total += message.size();
        }
        return server.peers().size() == 1 && server.peers()[0].bytes.size() == total;
    }));
    std::vector<QByteArray> received;
    qsizetype tail = 0;
    ASSERT_TRUE(CutMessages(server.peers()[0].bytes, received, tail));
    EXPECT_EQ(tail, 0);
    EXPECT_EQ(received, sent);
    for (int i = 0; i < kMessages; ++i) {
        ASSERT_EQ(written[i], static_cast<quint64>(i + 1));
    }
}

TEST(TcpClientSocketQueueTest, AnOverflowClosesTheConnectionOnceAndKeptMessagesGoOutNextTime) {
    RawLoopbackServer server(4096);
    constexpr qsizetype kLimit = 64 * 1024;
    TcpClientSocket socket(QueueOptions(kLimit));
    int closedEvents = 0;
    std::vector<quint64> written;
    QObject::connect(&socket, &TcpClientSocket::closed, [&] { ++closedEvents; });
    QObject::connect(&socket, &TcpClientSocket::written,
                     [&](quint64 token) { written.push_back(token); });
    ASSERT_TRUE(socket.Connect(QStringLiteral("127.0.0.1"), server.port()));
    socket.OpenQueue();
    ASSERT_TRUE(WaitUntil([&] {
        server.acceptPending();
        return server.peers().size() == 1;
    }));

    // The server reads nothing: the kernel's buffers fill, then the queue.
    const QByteArray kept = Numbered(25, 900);
    bool keptQueued = false;
    SendQueue::PushResult result{true, false};
    int sends = 0;
    QElapsedTimer clock;
    clock.start();
    while (!result.overflowed && clock.elapsed() < 20000) {
        if (!keptQueued && socket.QueuedBytes() > kLimit / 2) {
            ASSERT_TRUE(socket.Queue({kept, 99, true}).queued);
            keptQueued = true;
            continue;
        }
        result = socket.Queue({Numbered(sends++, 1000), 0, false});
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(result.overflowed);
    EXPECT_FALSE(result.queued);
    ASSERT_TRUE(keptQueued);
    EXPECT_FALSE(socket.HasHandle());
    // Only the kept message waits, from its first byte.
    EXPECT_EQ(socket.QueuedBytes(), kept.size());
    ASSERT_TRUE(WaitUntil([&] { return closedEvents == 1; }));
    // Later sends while no connection is up neither queue nor close again.
    const SendQueue::PushResult later = socket.Queue({Numbered(1, 100), 0, false});
    EXPECT_FALSE(later.queued);
    EXPECT_FALSE(later.overflowed);
    QTest::qWait(100);
    EXPECT_EQ(closedEvents, 1);
    EXPECT_TRUE(written.empty());

    // What reached the server is whole messages and, at the very end, perhaps part of one.
    ASSERT_TRUE(WaitUntil([&] {
        server.pump();
        return server.peers()[0].ended;
    }));
    std::vector<QByteArray> first;
    qsizetype tail = 0;
    ASSERT_TRUE(CutMessages(server.peers()[0].bytes, first, tail));
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(std::count(first.begin(), first.end(), kept), 0);

    // The next connection: its first message, then the kept one, whole.
    ASSERT_TRUE(socket.Connect(QStringLiteral("127.0.0.1"), server.port()));
    const QByteArray hello = Numbered(7, 10);
    socket.QueueFirst({hello, 0, false});
    socket.OpenQueue();
    ASSERT_TRUE(WaitUntil([&] {
        server.pump();
        return server.peers().size() == 2 &&
               server.peers()[1].bytes.size() == hello.size() + kept.size();
    }));
    EXPECT_EQ(server.peers()[1].bytes, hello + kept);
    EXPECT_EQ(written, std::vector<quint64>{99});
}

// Kept messages the kernel had taken but the peer had not acknowledged when the link is given up
// (here with bytes from the server still unread, so the close resets the connection and the
// kernel drops what it held): they go out again on the next connection, and every message
// arrives once, its token reported once, when the peer has it.
TEST(TcpClientSocketQueueTest, KeptMessagesThePeerNeverAcknowledgedGoOutAgainExactlyOnce) {
    RawLoopbackServer server(4096);
    constexpr qsizetype kLimit = 64 * 1024;
    TcpClientSocket socket(QueueOptions(kLimit));
    std::vector<quint64> written;
    QObject::connect(&socket, &TcpClientSocket::written,
                     [&](quint64 token) { written.push_back(token); });
    ASSERT_TRUE(socket.Connect(QStringLiteral("127.0.0.1"), server.port()));
    socket.OpenQueue();
    ASSERT_TRUE(WaitUntil([&] {
        server.acceptPending();
        return server.peers().size() == 1;
    }));

    // Kept messages until the kernel's buffers are full and the queue holds some too.
    std::vector<QByteArray> kept;
    QElapsedTimer clock;
    clock.start();
    while (socket.QueuedBytes() < 4 * 900 && clock.elapsed() < 20000) {
        // Each one of its own length, so each can be told apart.
        kept.push_back(
            Numbered(static_cast<int>(kept.size()), 600 + static_cast<int>(kept.size())));
        ASSERT_TRUE(socket.Queue({kept.back(), kept.size(), true}).queued);
        QTest::qWait(1);
    }
    ASSERT_GE(socket.QueuedBytes(), 4 * 900);
    // A command arrives and is not read before the link is given up.
    server.write(0, QByteArray(100, 'c'));
    // The bytes arrive; no event loop runs, so the station does not read them.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    SendQueue::PushResult result{true, false};
    for (int filler = 0; !result.overflowed && filler < 1000; ++filler) {
        result = socket.Queue({Numbered(filler, 1000), 0, false});
    }
    ASSERT_TRUE(result.overflowed);

    ASSERT_TRUE(WaitUntil([&] {
        server.pump();
        return server.peers()[0].ended;
    }));
    ASSERT_TRUE(socket.Connect(QStringLiteral("127.0.0.1"), server.port()));
    socket.OpenQueue();
    ASSERT_TRUE(WaitUntil(
        [&] {
            server.pump();
            return written.size() >= kept.size() && socket.QueuedBytes() == 0;
        },
        20000))
        << written.size() << " of " << kept.size() << " reported";
    QTest::qWait(100);
    server.pump();
    std::map<QByteArray, int> arrivals;
    for (const auto& peer : server.peers()) {
        std::vector<QByteArray> messages;
        qsizetype tail = 0;
        ASSERT_TRUE(CutMessages(peer.bytes, messages, tail));
        for (const QByteArray& message : messages) {
            ++arrivals[message];
        }
    }
    for (size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(arrivals[kept[i]], 1) << "kept message " << i;
    }
    std::vector<quint64> expected(kept.size());
    std::iota(expected.begin(), expected.end(), quint64{1});
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, expected);
}

TEST(TcpClientSocketQueueTest, AServerThatGoesAwayEndsTheConnectionOnce) {
    RawLoopbackServer server;
    TcpClientSocket socket(QueueOptions(1 << 20));
    int closedEvents = 0;
    QObject::connect(&socket, &TcpClientSocket::closed, [&] { ++closedEvents; });
    ASSERT_TRUE(socket.Connect(QStringLiteral("127.0.0.1"), server.port()));
    socket.OpenQueue();
    ASSERT_TRUE(WaitUntil([&] {
        server.acceptPending();
        return server.peers().size() == 1;
    }));
    server.closePeer(0);
    // Writes into the reset connection and the read of its end both notice it; one event.
    for (int i = 0; i < 50; ++i) {
        socket.Queue({Numbered(i, 2000), 0, false});
        QTest::qWait(2);
    }
    ASSERT_TRUE(WaitUntil([&] { return closedEvents >= 1; }));
    QTest::qWait(100);
    EXPECT_EQ(closedEvents, 1);
    EXPECT_FALSE(socket.HasHandle());
    EXPECT_EQ(socket.QueuedBytes(), 0);
}
