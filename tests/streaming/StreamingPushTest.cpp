// The picture push against two real servers on loopback: each link reaches its own port,
// introduces the station first, sends the view it is given as 160 x 120 JPEGs about five times a
// second, acknowledges the server's command and comes back after the server closed it.
#include "app/TimerTable.h"
#include "streaming/StreamingPush.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WaitUntil.h"
#include "tools/streaming-sim/StreamingStreamParser.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A loopback server that parses what the station sends into events; accepting a connection
// replaces the previous peer, resets the parser and clears the events, so events always belong to
// the newest connection.
class TestStreamingServer {
  public:
    TestStreamingServer() {
        // Port 0 lets the system pick a free port, read back through port().
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* peer = m_server.nextPendingConnection()) {
                ++connections;
                m_peer.reset(peer);
                m_parser.reset();
                events.clear();
                // Each event the parser returns for this chunk is kept in arrival order.
                QObject::connect(peer, &QTcpSocket::readyRead, [this, peer] {
                    for (const StreamingEvent& event : m_parser.feed(peer->readAll())) {
                        events.push_back(event);
                    }
                });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    // Needs a connected peer; flush pushes the bytes out without waiting for the event loop.
    void write(const QByteArray& bytes) {
        m_peer->write(bytes);
        m_peer->flush();
    }
    // Closes the connection from the server's side; the socket leaves m_peer and is deleted later
    // by the event loop, so there is no peer until the station reconnects.
    void dropStation() {
        m_peer->disconnectFromHost();
        m_peer.release()->deleteLater();
    }
    int count(StreamingEvent::Kind kind) const {
        return static_cast<int>(std::count_if(events.begin(), events.end(),
                                              [kind](const auto& e) { return e.kind == kind; }));
    }

    int connections = 0;
    std::vector<StreamingEvent> events;

  private:
    QTcpServer m_server;
    std::unique_ptr<QTcpSocket> m_peer;
    StreamingStreamParser m_parser;
};

// A solid 640 x 480 view; the tests expect it to arrive as 160 x 120, and a solid colour keeps its
// centre pixel through JPEG loss.
QImage View(QColor colour) {
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Wires a CStreamingPush to a timer table and a view source that records each requested index and
// returns red for link 0 and blue for link 1, so each server can tell which view it got.
struct Push {
    TimerTable timers;
    QStringList requested;
    CStreamingPush push{timers, [this](int index) {
                            requested << QString::number(index);
                            return View(index == 0 ? QColor(220, 30, 30) : QColor(30, 30, 220));
                        }};
    // Link 0 goes to the top server and link 1 to the bottom one.
    Push(quint16 top, quint16 bottom) {
        push.Link(0).SetServerPort(top);
        push.Link(1).SetServerPort(bottom);
    }
};

}  // namespace

TEST(StreamingPushTest, EachViewReachesItsServerIntroducedAndAsJpegs) {
    TestStreamingServer top;
    TestStreamingServer bottom;
    LogCapture log;
    Push push(top.port(), bottom.port());
    // kFirstPort keeps its value while each link is pointed at its own test server's port instead.
    EXPECT_EQ(CWebStreamingSocket::kFirstPort, 13308);
    EXPECT_EQ(push.push.Link(1).ServerPort(), bottom.port());
    push.push.StartPicturePush(QStringLiteral("차량-1"));
    EXPECT_TRUE(push.timers.isActive(CStreamingPush::kTimerPush));
    EXPECT_EQ(push.timers.interval(CStreamingPush::kTimerPush), 100);
    ASSERT_TRUE(WaitUntil([&] {
        return top.count(StreamingEvent::Kind::Picture) >= 3 &&
               bottom.count(StreamingEvent::Kind::Picture) >= 3;
    }));
    // On each server the first event must be the introduction carrying the station code, and no
    // bytes may fail to parse.
    for (TestStreamingServer* server : {&top, &bottom}) {
        ASSERT_FALSE(server->events.empty());
        EXPECT_EQ(server->events.front().kind, StreamingEvent::Kind::Introduction);
        EXPECT_EQ(server->events.front().ugvId, QStringLiteral("차량-1"));
        EXPECT_EQ(server->count(StreamingEvent::Kind::Garbage), 0);
    }
    // The latest picture is decoded; (80, 60) is the centre of 160 x 120.
    const QImage topPicture = QImage::fromData(top.events.back().bytes, "JPEG");
    const QImage bottomPicture = QImage::fromData(bottom.events.back().bytes, "JPEG");
    EXPECT_EQ(topPicture.size(), QSize(160, 120));
    EXPECT_GT(qRed(topPicture.pixel(80, 60)), 180);
    EXPECT_GT(qBlue(bottomPicture.pixel(80, 60)), 180);
    EXPECT_TRUE(
        log.contains(QStringLiteral("[Streaming Server : OnWebStreamingTopServerSocketAttach] Send "
                                    "UGV_INFORMATION(VORN_ID)....!!! ")));
    EXPECT_TRUE(log.contains(QStringLiteral("[Streaming Server 1 : 127.0.0.1] Connection OK...!")));

    // At most one picture per 200 ms request (about five a second; fewer on a loaded machine).
    const int before = top.count(StreamingEvent::Kind::Picture);
    QElapsedTimer second;
    second.start();
    WaitUntil([&] { return second.elapsed() >= 2000; }, 3000);
    const int inTwoSeconds = top.count(StreamingEvent::Kind::Picture) - before;
    EXPECT_GE(inTwoSeconds, 1);
    // Two seconds at about five a second is ten; 11 allows one more, while the lower bound asks
    // only that some arrived.
    EXPECT_LE(inTwoSeconds, 11);
}

TEST(StreamingPushTest, ALaterStartOnlyChangesTheCode) {
    TestStreamingServer top;
    TestStreamingServer bottom;
    LogCapture log;
    Push push(top.port(), bottom.port());
    push.push.StartPicturePush(QStringLiteral("FIRST"));
    // A second start keeps the running threads: the start line is logged once, and the new code is
    // in force before the first introduction.
    push.push.StartPicturePush(QStringLiteral("SECOND"));
    ASSERT_TRUE(WaitUntil([&] { return top.count(StreamingEvent::Kind::Picture) >= 1; }));
    EXPECT_EQ(
        log.lines().count(QStringLiteral("Start Thread_Streaming_Top ++++++++++++++++++++++!!! ")),
        1);
    EXPECT_EQ(top.events.front().ugvId, QStringLiteral("SECOND"));
    // A new connection introduces the station with the code in force.
    push.push.StartPicturePush(QStringLiteral("THIRD"));
    // The station reconnects, and the server clears its events on that second connection, so
    // front() is the new introduction.
    top.dropStation();
    ASSERT_TRUE(WaitUntil([&] { return top.connections == 2 && !top.events.empty(); }));
    EXPECT_EQ(top.events.front().ugvId, QStringLiteral("THIRD"));
    EXPECT_TRUE(log.contains(QStringLiteral("[OnClose]CWebStreamingSocket 연결해제")));
}

TEST(StreamingPushTest, BroadcastCommandsAreAcknowledgedBetweenPictures) {
    TestStreamingServer top;
    TestStreamingServer bottom;
    Push push(top.port(), bottom.port());
    push.push.StartPicturePush(QStringLiteral("UGV"));
    ASSERT_TRUE(WaitUntil([&] { return top.count(StreamingEvent::Kind::Picture) >= 1; }));
    // Two commands in one write, each of which is acknowledged.
    top.write(
        "<R><YELT VERSION=\"1.0\" CMD_ID=\"BROD_CMD_01\"/>"
        "<YELT VERSION=\"1.0\" CMD_ID=\"BROD_CMD_01\"/></R>");
    ASSERT_TRUE(WaitUntil([&] { return top.count(StreamingEvent::Kind::Ack) == 2; }));
    // A command with another VERSION: the ack count must stay at 2 while three more pictures pass.
    top.write("<YELT VERSION=\"1.1\" CMD_ID=\"BROD_CMD_01\"/>");
    const int pictures = top.count(StreamingEvent::Kind::Picture);
    ASSERT_TRUE(
        WaitUntil([&] { return top.count(StreamingEvent::Kind::Picture) >= pictures + 3; }));
    EXPECT_EQ(top.count(StreamingEvent::Kind::Ack), 2);
    // The answers never split a picture.
    EXPECT_EQ(top.count(StreamingEvent::Kind::Garbage), 0);
    // Commands written to the top server are answered only on that link.
    EXPECT_EQ(bottom.count(StreamingEvent::Kind::Ack), 0);
}

TEST(StreamingPushTest, AnUnreachableServerLeavesTheOtherViewAlone) {
    // Listening and closing at once leaves a port where nothing listens, so link 0 cannot connect.
    quint16 freePort = 0;
    {
        QTcpServer gone;
        ASSERT_TRUE(gone.listen(QHostAddress::LocalHost, 0));
        freePort = gone.serverPort();
    }
    TestStreamingServer bottom;
    LogCapture log;
    Push push(freePort, bottom.port());
    push.push.StartPicturePush(QStringLiteral("UGV"));
    // The bottom link keeps sending while the top one fails.
    ASSERT_TRUE(WaitUntil([&] { return bottom.count(StreamingEvent::Kind::Picture) >= 5; }));
    EXPECT_TRUE(log.contains(QStringLiteral("[Streaming Server 0 : 127.0.0.1] Connection NG...!")));
    // Stopping ends both threads at once, even the one waiting to retry.
    QElapsedTimer timer;
    timer.start();
    push.push.Stop();
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_TRUE(
        log.contains(QStringLiteral("End Thread_Streaming_Top ------------------------!!! ")));
}

// The push thread sleeps between requests; each request wakes it, and so does the stop. A
// request or stop it slept through would cost the idle wait's limit each time.
TEST(StreamingPushTest, ASleepingPushThreadServesEachRequestAndTheStopAtOnce) {
    TestStreamingServer server;
    // One link driven by hand, without the push timer; the lambda supplies the station code.
    CWebStreamingSocket link(0, [] { return QStringLiteral("UGV"); });
    link.SetServerPort(server.port());
    link.StartPushThread();
    link.RequestPush(View(Qt::red));  // the first request connects
    ASSERT_TRUE(WaitUntil([&] { return link.IsConnected(); }));
    constexpr int kRequests = 10;
    QElapsedTimer timer;
    timer.start();
    for (int i = 1; i <= kRequests; ++i) {
        link.RequestPush(View(i % 2 ? Qt::green : Qt::blue));
        ASSERT_TRUE(WaitUntil([&] { return link.PicturesSent() >= i; }));
    }
    // Had each request waited out the idle wait, ten would take ten idle waits; finishing in under
    // half of that shows each request woke the thread.
    EXPECT_LT(timer.elapsed(), kRequests * CWebStreamingSocket::kIdleWait_ms / 2);
    EXPECT_TRUE(
        WaitUntil([&] { return server.count(StreamingEvent::Kind::Picture) == kRequests; }));
    timer.restart();
    link.Stop();
    // The stop ends the sleep too, rather than waiting out kIdleWait_ms.
    EXPECT_LT(timer.elapsed(), CWebStreamingSocket::kIdleWait_ms);
}
