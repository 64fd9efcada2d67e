// The control link against servers that misbehave: one that stops reading after a burst of
// commands, one that reads slowly, one that goes away in the middle of the stream. The servers are
// plain sockets that read the frames by the wire format alone (BB AA, object id, version, a byte,
// four time bytes, the payload length, the payload). Whatever the server does, the sender and the
// window's event loop never wait for it, every frame the server gets is whole, and every final
// reply arrives exactly once, also those sent while the link was down.
#include "remote/ControlReplyTemplates.h"
#include "remote/WebServerSocket.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RawLoopbackServer.h"
#include "tests/support/WaitUntil.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace T = ControlReplyTemplates;

namespace {

// One connection's bytes as the server cuts them.
struct WireStream {
    QStringList texts;
    std::vector<int> objectIds;
    // Bytes of a last frame that did not arrive whole.
    qsizetype tail = 0;
    // A frame did not begin where the previous one ended.
    bool broken = false;
};

WireStream CutWire(const QByteArray& bytes) {
    WireStream stream;
    qsizetype at = 0;
    while (bytes.size() - at >= 12) {
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData() + at);
        const int length = p[10] | p[11] << 8;
        if (p[0] != 0xBB || p[1] != 0xAA || p[4] != 2 || length > 1448) {
            stream.broken = true;
            break;
        }
        if (bytes.size() - at < 12 + length) {
            break;
        }
        stream.objectIds.push_back(p[2] | p[3] << 8);
        stream.texts << QString::fromLatin1(bytes.mid(at + 12, length));
        at += 12 + length;
    }
    stream.tail = bytes.size() - at;
    return stream;
}

// A command as a server writes it: object id 0xE011, version 2, no time stamp.
QByteArray CommandFrame(const QByteArray& xml) {
    QByteArray frame("\xBB\xAA\x11\xE0\x02\x00\x00\x00\x00\x00", 10);
    frame.append(static_cast<char>(xml.size() & 0xFF));
    frame.append(static_cast<char>(xml.size() >> 8));
    return frame + xml;
}

// Status text padded to nearly a whole frame, so that buffers fill quickly.
QString Filler() {
    return QStringLiteral(
               "<ELEMENT>\r\n  <CMD_ID>EQUIPMENT_STATUS</CMD_ID>\r\n  <PAD>%1</PAD>\r\n"
               "</ELEMENT>")
        .arg(QString(1300, u'p'));
}

// The station's side: the link with its first message after every connect, what it reported
// written, and how long the longest send took.
struct Station {
    LogCapture log;
    CWebServerSocket socket;
    std::vector<quint64> written;
    qint64 longestSend_ns = 0;

    explicit Station(int port) {
        socket.SetServerAddress(QStringLiteral("127.0.0.1"));
        socket.SetServerPort(port);
        QObject::connect(&socket, &CWebServerSocket::messageWritten,
                         [this](quint64 token) { written.push_back(token); });
        socket.Start([this] { socket.SendControlMessage(T::UgvInforRequest()); });
    }
    void control(const QString& text, quint64 token = 0) {
        QElapsedTimer clock;
        clock.start();
        socket.SendControlMessage(text, token);
        longestSend_ns = std::max(longestSend_ns, clock.nsecsElapsed());
    }
    void status(const QString& text) {
        QElapsedTimer clock;
        clock.start();
        socket.SendStatusMessage(text);
        longestSend_ns = std::max(longestSend_ns, clock.nsecsElapsed());
    }
};

// The longest pause between ticks of a 10 ms timer: how long the window would have stood still.
struct Ticker {
    QTimer timer;
    QElapsedTimer sinceTick;
    qint64 longestGap_ms = 0;
    Ticker() {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout,
                         [this] { longestGap_ms = std::max(longestGap_ms, sinceTick.restart()); });
        sinceTick.start();
        timer.start();
    }
};

// How often each text arrived, over all connections.
std::map<QString, int> Arrivals(const RawLoopbackServer& server) {
    std::map<QString, int> arrivals;
    for (const RawLoopbackServer::Peer& peer : server.peers()) {
        for (const QString& text : CutWire(peer.bytes).texts) {
            ++arrivals[text];
        }
    }
    return arrivals;
}

int ArrivalsOf(const std::map<QString, int>& arrivals, const QString& text) {
    const auto found = arrivals.find(text);
    return found == arrivals.end() ? 0 : found->second;
}

// Every connection: whole frames with the right object ids that begin with the vehicle request;
// a cut-off frame only at the end of a connection that is over.
void CheckStreams(const RawLoopbackServer& server) {
    for (size_t n = 0; n < server.peers().size(); ++n) {
        SCOPED_TRACE(testing::Message() << "connection " << n);
        const WireStream stream = CutWire(server.peers()[n].bytes);
        EXPECT_FALSE(stream.broken);
        if (!stream.texts.isEmpty()) {
            EXPECT_EQ(stream.texts.front(), T::UgvInforRequest());
        }
        if (n + 1 == server.peers().size()) {
            EXPECT_EQ(stream.tail, 0);
        }
        for (int i = 0; i < stream.texts.size(); ++i) {
            const bool status = stream.texts[i].contains(u"EQUIPMENT_STATUS");
            EXPECT_EQ(stream.objectIds[i], status ? 0xEE22 : 0xEE11);
        }
    }
}

int WholeFramesOn(const RawLoopbackServer& server, size_t peer) {
    return peer < server.peers().size()
               ? static_cast<int>(CutWire(server.peers()[peer].bytes).texts.size())
               : 0;
}

}  // namespace

TEST(ControlLinkFaultTest, AServerThatStopsReadingNeitherBlocksTheSenderNorTheWindow) {
    RawLoopbackServer server(4096);
    Station station(server.port());
    ASSERT_TRUE(WaitUntil([&] {
        server.pump();
        return WholeFramesOn(server, 0) == 1 && station.socket.IsConnected();
    }));

    // A burst of commands, each answered with its final reply at once; then no more reading.
    QStringList finals;
    QObject::connect(&station.socket, &CWebServerSocket::commandReceived, [&](const QString& text) {
        finals << T::SetPanComplete(text.mid(9, 4));
        station.control(finals.back());
    });
    for (int i = 0; i < 20; ++i) {
        server.write(
            0, CommandFrame(
                   QStringLiteral("<ELEMENT>C%1</ELEMENT>").arg(i, 3, 10, QChar(u'0')).toLatin1()));
    }
    ASSERT_TRUE(WaitUntil([&] { return finals.size() == 20; }));

    // Far more than the kernel's buffers and the queue's limit, while the window keeps ticking.
    Ticker ticker;
    std::vector<quint64> tokens;
    QStringList tokenTexts;
    QElapsedTimer stall;
    stall.start();
    for (int round = 0; stall.elapsed() < 2500; ++round) {
        for (int i = 0; i < 40; ++i) {
            station.status(Filler());
        }
        finals << T::SetPanTiltNg(QStringLiteral("R%1").arg(round));
        station.control(finals.back());
        // The result journal's kind of message: kept for its token, not for its name.
        tokens.push_back(static_cast<quint64>(round) + 1000);
        tokenTexts << T::InspectionStartAck(QStringLiteral("J%1").arg(round));
        station.control(tokenTexts.back(), tokens.back());
        QTest::qWait(5);
        server.acceptPending();
    }
    RecordProperty("longestSend_us", static_cast<int>(station.longestSend_ns / 1000));
    RecordProperty("longestTickGap_ms", static_cast<int>(ticker.longestGap_ms));
    EXPECT_LT(station.longestSend_ns, 250'000'000) << "a send waited for the server";
    EXPECT_LT(ticker.longestGap_ms, 750) << "the window stood still";
    // The queue overflowed: the link was closed and opened again.
    EXPECT_GE(server.peers().size(), 2u);
    EXPECT_TRUE(station.log.lines().join('\n').contains(
        QStringLiteral("[Web Control Server] More than 1048576 bytes wait to be sent")));

    // The server reads again: everything kept arrives.
    ASSERT_TRUE(WaitUntil(
        [&] {
            server.pump();
            return station.written.size() >= tokens.size() && station.socket.QueuedBytes() == 0 &&
                   station.socket.IsConnected() && CutWire(server.peers().back().bytes).tail == 0;
        },
        30000));
    // Connections the station gave up may still be delivering what it wrote to them.
    ASSERT_TRUE(WaitUntil([&] {
        server.pump();
        const auto arrivals = Arrivals(server);
        for (const QString& text : finals + tokenTexts) {
            if (ArrivalsOf(arrivals, text) == 0) {
                return false;
            }
        }
        return true;
    }));
    CheckStreams(server);
    const auto arrivals = Arrivals(server);
    for (const QString& text : finals + tokenTexts) {
        EXPECT_EQ(ArrivalsOf(arrivals, text), 1) << text.toStdString();
    }
    EXPECT_EQ(station.written, tokens);
}

TEST(ControlLinkFaultTest, AServerThatReadsSlowlyGetsEveryFrameWholeAndInOrder) {
    RawLoopbackServer server(4096);
    Station station(server.port());
    ASSERT_TRUE(WaitUntil([&] {
        server.pump();
        return WholeFramesOn(server, 0) == 1 && station.socket.IsConnected();
    }));

    QStringList sent{T::UgvInforRequest()};
    std::vector<quint64> tokens;
    for (int i = 0; i < 200; ++i) {
        sent << Filler();
        station.status(sent.back());
        if (i % 10 == 0) {
            sent << T::InspectionComplete(i, i % 2, QStringLiteral("M%1").arg(i));
            tokens.push_back(static_cast<quint64>(i) + 1);
            station.control(sent.back(), tokens.back());
        }
    }
    EXPECT_LT(station.longestSend_ns, 250'000'000);
    // Two kilobytes per turn of the event loop.
    ASSERT_TRUE(WaitUntil(
        [&] {
            server.pump(2048);
            return WholeFramesOn(server, 0) == sent.size();
        },
        60000));
    EXPECT_EQ(server.peers().size(), 1u);
    EXPECT_EQ(CutWire(server.peers()[0].bytes).texts, sent);
    CheckStreams(server);
    ASSERT_TRUE(WaitUntil([&] { return station.written.size() == tokens.size(); }));
    EXPECT_EQ(station.written, tokens);
}

TEST(ControlLinkFaultTest, AServerThatGoesAwayMidStreamGetsTheFinalRepliesOnTheNextConnection) {
    auto server = std::make_unique<RawLoopbackServer>(4096);
    const int port = server->port();
    Station station(port);
    ASSERT_TRUE(WaitUntil([&] {
        server->pump();
        return WholeFramesOn(*server, 0) == 1 && station.socket.IsConnected();
    }));

    // The server stops reading; the replies wait behind statuses the socket could not take.
    QElapsedTimer clock;
    clock.start();
    while (station.socket.QueuedBytes() < 64 * 1024 && clock.elapsed() < 10000) {
        station.status(Filler());
        QCoreApplication::processEvents();
    }
    ASSERT_GE(station.socket.QueuedBytes(), 64 * 1024);
    QStringList finals;
    for (int i = 0; i < 5; ++i) {
        finals << T::InspectionComplete(i, 1, QStringLiteral("before%1").arg(i));
        station.control(finals.back());
    }
    finals << T::InspectionStopAck(QStringLiteral("stop"));
    station.control(finals.back());

    // It reads a little, ending in the middle of a frame, and goes away for good.
    server->pump(1000);
    server->closePeer(0);
    const QByteArray cutStream = server->peers()[0].bytes;
    server.reset();
    ASSERT_TRUE(WaitUntil([&] { return !station.socket.IsConnected(); }));
    EXPECT_EQ(CutWire(cutStream).broken, false);
    EXPECT_GT(CutWire(cutStream).tail, 0);

    // While nobody listens: final replies wait, other messages are dropped.
    ASSERT_TRUE(WaitUntil([&] {
        return station.log.contains(
            QStringLiteral("[Web Control Server : 127.0.0.1] Connection NG...!"));
    }));
    ASSERT_FALSE(station.socket.IsConnected());
    finals << T::SetTiltNg(QStringLiteral("down")) << T::InitPanTiltComplete();
    station.control(finals[finals.size() - 2]);
    station.control(finals.back());
    station.control(T::TiltUpAck());
    station.status(Filler());
    const quint64 token = 77;
    const QString journal = T::InspectionStartAck(QStringLiteral("journal"));
    station.control(journal, token);

    RawLoopbackServer again(0, port);
    ASSERT_TRUE(WaitUntil(
        [&] {
            again.pump();
            return WholeFramesOn(again, 0) == finals.size() + 2;
        },
        8000));
    CheckStreams(again);
    const WireStream stream = CutWire(again.peers()[0].bytes);
    const auto arrivals = Arrivals(again);
    for (const QString& text : finals) {
        EXPECT_EQ(ArrivalsOf(arrivals, text), 1) << text.toStdString();
    }
    EXPECT_EQ(ArrivalsOf(arrivals, journal), 1);
    EXPECT_EQ(stream.texts.size(), finals.size() + 2);
    // In the order they were sent, behind the connection's first message.
    EXPECT_EQ(stream.texts.mid(1, finals.size()), finals);
    ASSERT_TRUE(WaitUntil([&] { return station.written.size() == 1; }));
    EXPECT_EQ(station.written.front(), token);
}
