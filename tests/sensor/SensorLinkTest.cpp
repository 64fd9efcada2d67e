/*
 * Drives CPhonoluxDevice over real loopback sockets. A camera-sim child process, a Qt server or a
 * raw POSIX listener plays the camera. Each test checks what reached the device's queues and
 * frames, which commands the simulator logged, and which dialogs and connection-lost calls the
 * fake host recorded. The fixture fixes the device settings, so ExpectedStart can rebuild the
 * exact start commands and compare them as hex lines with that log. Further tests drive
 * CConectSocket alone against its ring and socket options. Others run the camera-dump and
 * camera-sim tools as processes on streams and run recordings built with CCameraStreamGenerator
 * and RunRecording.
 */
#include <QTemporaryDir>
#include "sensor/CameraProtocol.h"
#include "sensor/PhonoluxDevice.h"
#include "sensor/RunRecording.h"
#include "tests/sensor/CameraSimProcess.h"
#include "tests/sensor/FakeSensorHost.h"
#include "tests/sensor/RecordingPipeline.h"
#include "tests/sensor/StreamBytes.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RecordingDialogs.h"
#include "tests/support/Sanitizers.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace {

// Returns an empty list while the file cannot be opened, for instance before the simulator has
// written its log, so a WaitUntil poll just tries again.
QStringList ReadLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    // Empty lines are skipped, so a trailing newline adds no entry.
    return QString::fromLatin1(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

QStringList HexLines(const QList<QByteArray>& commands) {
    QStringList lines;
    for (const QByteArray& command : commands) {
        // Space-separated hex, the same form in which the simulator's command log lines are
        // compared.
        lines << QString::fromLatin1(command.toHex(' '));
    }
    return lines;
}

// A plain listening socket on a free loopback port; -1 when that fails.
int LoopbackListener(int backlog, sockaddr_in* address) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    *address = sockaddr_in{};
    address->sin_family = AF_INET;
    address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(*address);
    if (bind(listener, reinterpret_cast<sockaddr*>(address), sizeof(*address)) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(address), &length) != 0 ||
        listen(listener, backlog) != 0) {
        close(listener);
        return -1;
    }
    return listener;
}

class SensorLinkTest : public ::testing::Test {
  protected:
    // device is built on host, which is declared earlier and so already exists. The settings set
    // here are the values ExpectedStart rebuilds from.
    SensorLinkTest() : device(host) {
        device.updateSettings([](SensorSettings& s) {
            s.ip_addr = "127.0.0.1";
            s.distance = 1000;
            s.freq_min = 5000;
            s.freq_max = 8000;
            s.brightness = 25;
        });
    }
    void SetPort(int port) {
        device.updateSettings([port](SensorSettings& s) { s.port = port; });
    }
    // Runs `work` on a thread of its own while this (the UI) thread keeps its events going.
    static void RunOnOtherThread(const std::function<void()>& work) {
        std::atomic<bool> done{false};
        std::thread other([&] {
            work();
            done = true;
        });
        // This thread waits in WaitUntil for up to 20 s rather than joining at once, so work that
        // hands a call back to this thread can complete. join follows only once done is set.
        WaitUntil([&] { return done.load(); }, 20000);
        other.join();
    }
    // The simulator writes each received command here as one hex line, via --command-log.
    QString LogPath() const { return temp.path() + "/commands.txt"; }
    QStringList Commands() const { return ReadLines(LogPath()); }
    // The start commands a worker sends for the model, with the device's counter at 0 or 1.
    QStringList ExpectedStart(int model, uint32_t counterAtStart) const {
        camera::StartValues values;
        values.model = model;
        // The range is taken from the device's own settings rather than fixed here.
        values.range = device.settings()->freq_range;
        values.distance = 1000;
        values.minimumHz = 5000;
        values.maximumHz = 8000;
        values.parameter7 = 25;
        values.parameter6 = 100;
        values.brightness = 25;
        // A local counter starting at counterAtStart gives the same sequence numbers the device's
        // counter had when it started.
        std::atomic<uint32_t> counter{counterAtStart};
        return HexLines(camera::StartCommands(values, counter));
    }
    // True once at least 10 spectrogram entries, 2 waveforms and a picture of the given width have
    // arrived. Models 3 and 2 give widths 1280 and 320 in these tests.
    bool StreamArrives(int width) {
        return WaitUntil([&] {
            return device.spectrogramQueue().Count() >= 10 &&
                   device.frames().pictureWidth == width && device.waveFormQueue().Count() >= 2;
        });
    }

    QTemporaryDir temp;
    FakeSensorHost host;
    RecordingDialogs dialogs;
    // Declared last, device is destroyed first, while host and dialogs still exist.
    CPhonoluxDevice device;
};

}  // namespace

TEST_F(SensorLinkTest, Model3CameraOnLoopback) {
    CameraSimProcess sim(
        {"--model", "3", "--command-log", LogPath(), "--record", temp.path() + "/stream.bin"});
    ASSERT_GT(sim.port(), 0);
    SetPort(sim.port());
    device.Start();
    ASSERT_TRUE(device.socket().IsConnected());
    ASSERT_TRUE(device.IsWorkerAlive());
    ASSERT_TRUE(StreamArrives(1280));
    EXPECT_EQ(device.cameraModel(), 3);
    EXPECT_EQ(device.frames().mapColumns, 80);
    // The first six logged commands are the start sequence.
    ASSERT_TRUE(WaitUntil([&] { return Commands().size() >= 6; }));
    EXPECT_EQ(Commands().mid(0, 6), ExpectedStart(3, 0));

    // While the worker runs, a reload sends the measuring parameters and a brightness change
    // goes out at once.
    device.updateSettings([](SensorSettings& s) { s.distance = 2000; });
    ASSERT_TRUE(device.SendMeasuringParameters());
    ASSERT_TRUE(device.SendBrightness(60));
    EXPECT_TRUE(device.Stop());
    EXPECT_FALSE(device.IsWorkerAlive());
    // Nine commands: six start commands, the parameter reload, the brightness command and the
    // stop.
    ASSERT_TRUE(WaitUntil([&] { return Commands().size() >= 9; }));
    const QStringList commands = Commands();
    // commands[6] and [7] are the parameter reload and the brightness command, in send order;
    // commands[8] is the stop.
    EXPECT_EQ(commands[6],
              "93 01 00 00 18 00 00 00 02 00 00 00 02 00 07 00 d0 07 00 00 03 00 02 "
              "00 88 13 00 00 40 1f 00 00");
    EXPECT_EQ(commands[7], "93 02 00 00 0c 00 00 00 01 00 00 00 05 00 07 00 3c 00 00 00");
    EXPECT_EQ(commands[8], "89 03 00 00 00 00 00 00");
    EXPECT_TRUE(dialogs.messages().empty());

    // What the camera sent decodes the same way in the field engineer's dump.
    QProcess dump;
    dump.start(QStringLiteral(CAMERA_DUMP_PATH), {temp.path() + "/stream.bin"});
    ASSERT_TRUE(dump.waitForFinished(30000));
    EXPECT_EQ(dump.exitCode(), 0);
    const QString text = QString::fromUtf8(dump.readAllStandardOutput());
    // For model 3 the picture item is 1024016 bytes long.
    EXPECT_TRUE(text.contains("(picture) length=1024016 model=3"));
    EXPECT_TRUE(text.contains("(spectrum) length=16416 model=3"));
}

// A second station on one machine (the demo beside another, a test) moves the camera's port;
// without the variable the product's port holds.
TEST_F(SensorLinkTest, CameraPortFromTheEnvironmentReplacesTheProducts) {
    CameraSimProcess sim({"--model", "2"});
    ASSERT_GT(sim.port(), 0);
    // Nothing listens on port 1, so a working link proves the port came from the environment.
    SetPort(1);  // nothing listens there
    qputenv("STATION_CAMERA_PORT", QByteArray::number(sim.port()));
    device.Start();
    // Unset right after Start so later calls and tests see no override.
    qunsetenv("STATION_CAMERA_PORT");
    EXPECT_TRUE(device.socket().IsConnected());
    EXPECT_TRUE(StreamArrives(320));
    EXPECT_TRUE(device.Stop());
    // With the variable unset, CameraPort returns the port it is given.
    EXPECT_EQ(CPhonoluxDevice::CameraPort(6340), 6340);
    // Zero, 70000 (above 65535) and non-numeric text are each ignored, leaving 6340.
    for (const char* ignored : {"0", "70000", "camera"}) {
        qputenv("STATION_CAMERA_PORT", ignored);
        EXPECT_EQ(CPhonoluxDevice::CameraPort(6340), 6340) << ignored;
    }
    qunsetenv("STATION_CAMERA_PORT");
}

TEST_F(SensorLinkTest, Model2CameraChangesTheNextStartOrder) {
    CameraSimProcess sim({"--model", "2", "--spectrum-length", "8230", "--status-shift",
                          "--command-log", LogPath()});
    ASSERT_GT(sim.port(), 0);
    SetPort(sim.port());
    device.Start();
    ASSERT_TRUE(StreamArrives(320));
    EXPECT_EQ(device.cameraModel(), 2);
    EXPECT_EQ(device.frames().statusBlock[39], 2);
    EXPECT_TRUE(device.Stop());
    // Seven: the six start commands plus the stop.
    ASSERT_TRUE(WaitUntil([&] { return Commands().size() >= 7; }));
    EXPECT_EQ(Commands().mid(0, 6), ExpectedStart(3, 0)) << "the first start assumes model 3";

    // The second start follows the model learned on the first link.
    device.Start();
    ASSERT_TRUE(device.IsWorkerAlive());
    // The model-2 start is four commands, logged after the first seven.
    ASSERT_TRUE(WaitUntil([&] { return Commands().size() >= 11; }));
    // The stop command took sequence number 1, so the counter stands at 2.
    EXPECT_EQ(Commands().mid(7, 4), ExpectedStart(2, 2));
    EXPECT_TRUE(device.Stop());
}

TEST_F(SensorLinkTest, StartAndStopFromAnotherThreadRunOnTheUiThread) {
    // A remote start request selects the product on its own thread.
    CameraSimProcess sim({"--model", "2"});
    ASSERT_GT(sim.port(), 0);
    SetPort(sim.port());
    RunOnOtherThread([&] { device.Start(); });
    ASSERT_TRUE(device.IsWorkerAlive());
    // Exactly one notifier, and it lives on this (UI) thread although Start ran elsewhere.
    const auto notifiers = device.socket().findChildren<QSocketNotifier*>();
    ASSERT_EQ(notifiers.size(), 1);
    EXPECT_EQ(notifiers[0]->thread(), QThread::currentThread());
    ASSERT_TRUE(StreamArrives(320));

    bool stopped = false;
    RunOnOtherThread([&] { stopped = device.Stop(); });
    EXPECT_TRUE(stopped);
    EXPECT_EQ(device.socket().Handle(), -1) << "closed before Stop returned";
    // A link started right after a stop asked for on another thread keeps its notifier: nothing
    // of the old link is left queued to tear it down.
    device.Start();
    ASSERT_TRUE(WaitUntil([&] { return device.decoder().spectrumItemCount() >= 10; }));
    EXPECT_TRUE(device.Stop());
    EXPECT_TRUE(dialogs.messages().empty());
}

TEST_F(SensorLinkTest, LateFramingLossOfAnOldLinkLeavesTheNextLinkAlone) {
    LogCapture log;
    CameraSimProcess sim({"--model", "2"});  // the next link's camera
    ASSERT_GT(sim.port(), 0);
    // The silent server keeps the first link connected without sending data, so only the bytes
    // stored below reach its worker.
    QTcpServer silent;  // the first link's camera: accepts and sends nothing
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    SetPort(silent.serverPort());
    device.Start();
    ASSERT_TRUE(device.IsWorkerAlive());
    // Undecodable bytes reach the ring as if received; the worker loses the framing and reports
    // it to the UI thread, which is busy and does not look at its queue yet.
    device.ring().store(stream_bytes::Message(
        camera::kIdData,
        QByteArray("\1\0\0\0", 4) + CCameraStreamGenerator::ItemHead(15, 9000, 0, 40)));
    device.ring().store(QByteArray(16, '\0'));
    QElapsedTimer clock;
    clock.start();
    // Polling with msleep instead of running events leaves the worker's queued report unhandled.
    while (device.IsWorkerAlive() && clock.elapsed() < 10000) {
        QThread::msleep(2);
    }
    ASSERT_FALSE(device.IsWorkerAlive());

    // Meanwhile the link is stopped and started again to a camera that works.
    device.Stop();
    SetPort(sim.port());
    device.Start();
    ASSERT_TRUE(WaitUntil([&] { return device.decoder().spectrumItemCount() >= 10; }));
    EXPECT_TRUE(device.IsWorkerAlive());
    EXPECT_TRUE(device.socket().IsConnected());
    EXPECT_TRUE(dialogs.messages().empty());
    // No lost call and no dialog: the old link's report, handled only once events run again, must
    // not touch the new link.
    EXPECT_EQ(host.lostCalls.load(), 0);
    EXPECT_TRUE(device.Stop());
}

TEST_F(SensorLinkTest, StopCommandReachesACameraThatReadsLate) {
    // A camera that sends a burst and reads its commands only later (a busy one): closing the
    // link while its bytes are still unread here must not reset the connection, or the camera
    // would lose the commands it had not read yet.
    sockaddr_in address{};
    // A backlog of 1 is enough for the single device connection.
    const int listener = LoopbackListener(1, &address);
    ASSERT_GE(listener, 0);
    std::atomic<bool> burstSent{false};
    std::atomic<bool> stopped{false};
    QByteArray received;
    bool resetSeen = false;
    std::thread camera([&] {
        const int peer = accept(listener, nullptr, nullptr);
        const QByteArray burst(2 * 1024 * 1024, '\0');  // zeros read as empty 12-byte headers
        for (qsizetype at = 0; at < burst.size();) {
            // MSG_NOSIGNAL makes a closed peer return an error instead of raising SIGPIPE. The
            // loop sends until everything is out or a send fails.
            const ssize_t n = send(peer, burst.constData() + at, burst.size() - at, MSG_NOSIGNAL);
            if (n <= 0) {
                break;
            }
            at += n;
        }
        burstSent = true;
        // The camera reads nothing until the device has stopped.
        while (!stopped.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        char buffer[4096];
        for (;;) {
            const ssize_t n = recv(peer, buffer, sizeof buffer, 0);
            // A negative result means the connection was reset; 0 means an orderly close after all
            // data was read.
            if (n < 0) {
                resetSeen = true;
            }
            if (n <= 0) {
                break;
            }
            received.append(buffer, n);
        }
        close(peer);
    });
    SetPort(ntohs(address.sin_port));
    device.Start();
    ASSERT_TRUE(device.IsWorkerAlive());
    QElapsedTimer clock;
    clock.start();
    while (!burstSent.load() && clock.elapsed() < 10000) {
        QThread::msleep(1);  // no events here: the burst stays unread
    }
    ASSERT_TRUE(burstSent.load());
    // Stop closes while much of the burst is still unread on this side. On Linux, closing a socket
    // with unread received data sends a reset, and resetSeen would catch it.
    EXPECT_TRUE(device.Stop());
    stopped = true;
    camera.join();
    close(listener);
    EXPECT_FALSE(resetSeen);
    ASSERT_GE(received.size(), 8);
    // The stop command is the last thing the camera reads, after the start commands.
    EXPECT_EQ(QString::fromLatin1(received.right(8).toHex(' ')).left(2), "89");
}

TEST_F(SensorLinkTest, SimulatorSpotAndDefectScenario) {
    CameraSimProcess sim({"--model", "2", "--spot", "5,6", "--defect", "1000,30,4000,4500,30,40",
                          "--defect-tone-level", "75", "--defect-spot-level", "66"});
    ASSERT_GT(sim.port(), 0);
    SetPort(sim.port());
    device.Start();
    // Index of the loudest of the first 64 × 48 map cells, counted row by row.
    const auto loudestCell = [&] {
        const SensorFrames& frames = device.frames();
        const auto peak =
            std::max_element(frames.acousticMap.begin(), frames.acousticMap.begin() + 64 * 48);
        return static_cast<int>(peak - frames.acousticMap.begin());
    };
    // Spot "5,6" is expected at cell 6 × 64 + 5 = 389; after "spot 20,30" it is 30 × 64 + 20 =
    // 1940.
    ASSERT_TRUE(WaitUntil([&] { return loudestCell() == 6 * 64 + 5; }));
    sim.write("spot 20,30\n");
    ASSERT_TRUE(WaitUntil([&] { return loudestCell() == 30 * 64 + 20; }));
    // The spectrum bin that holds 4250 Hz for model 2 at range index 0.
    const int toneBin = static_cast<int>(4250 / camera::BinWidthHz(2, 0));
    EXPECT_LT(device.frames().spectrum[toneBin], 30.0f);
    sim.write("defect\n");
    // After "defect" three things must hold: the bin reaches the tone level of 75, the loudest
    // cell is 40 × 64 + 30 = 2590, and the map maximum reaches the spot level of 66. The
    // thresholds sit 0.1 below, which allows for float rounding.
    ASSERT_TRUE(WaitUntil([&] {
        return device.frames().spectrum[toneBin] > 74.9f && loudestCell() == 40 * 64 + 30 &&
               device.frames().maxAcousticLevel > 65.9f;
    }));
    device.Stop();
}

TEST_F(SensorLinkTest, CameraClosingTheLinkShowsTheMessageOnce) {
    LogCapture log;
    CameraSimProcess sim({"--model", "3", "--close-after-ms", "700"});
    ASSERT_GT(sim.port(), 0);
    SetPort(sim.port());
    // The host state set to 2 must be back at 0 once the connection-lost procedure has run.
    host.state = 2;
    int lostSignals = 0;
    QObject::connect(&device, &CPhonoluxDevice::connectionLost, [&] { ++lostSignals; });
    device.Start();
    ASSERT_TRUE(WaitUntil([&] { return host.lostCalls.load() > 0; }));
    // Events run a further 300 ms, so a repeated report would show as a second dialog, call or
    // signal.
    PumpEvents(300);
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].caption, QString::fromUtf8("네크워크 연결 해제"));
    EXPECT_EQ(dialogs.messages()[0].text,
              QString::fromUtf8("센서와 네크워크 연결을 확인하고 다시 시작해 주세요."));
    EXPECT_EQ(host.lostCalls.load(), 1);
    EXPECT_EQ(lostSignals, 1);
    EXPECT_EQ(host.state.load(), 0);
    EXPECT_FALSE(device.IsWorkerAlive());
    EXPECT_FALSE(device.socket().IsConnected());
    // A later Stop (at shutdown) finds no worker.
    EXPECT_FALSE(device.Stop());
}

TEST_F(SensorLinkTest, UndecodableStreamEndsInTheConnectionLostProcedure) {
    LogCapture log;
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* peer = server.nextPendingConnection();
        // A data message whose only item claims more bytes than the message holds.
        peer->write(stream_bytes::Message(
            camera::kIdData,
            QByteArray("\1\0\0\0", 4) + CCameraStreamGenerator::ItemHead(15, 9000, 0, 40)));
        // Each connection is sent the bad message followed by the zeros.
        peer->write(QByteArray(6000, '\0'));  // a further chunk, so the first one is taken
    });
    SetPort(server.serverPort());
    device.Start();
    ASSERT_TRUE(WaitUntil([&] { return host.lostCalls.load() > 0; }));
    PumpEvents(200);
    EXPECT_EQ(dialogs.messages().size(), 1u);
    EXPECT_FALSE(device.IsWorkerAlive());
    int framingLines = 0;
    for (const QString& line : log.lines()) {
        // Counts matching lines through bool-to-int addition; the framing loss must be logged
        // exactly once.
        framingLines += line.startsWith("[Sensor #0] Framing lost: item 1 of 1 (type 15");
    }
    EXPECT_EQ(framingLines, 1) << log.lines().join('\n').toStdString();
}

TEST_F(SensorLinkTest, ConnectFailuresStartNothing) {
    // Empty address.
    device.updateSettings([](SensorSettings& s) { s.ip_addr.clear(); });
    device.Start();
    EXPECT_FALSE(device.IsWorkerAlive());
    EXPECT_FALSE(device.socket().IsConnected());

    // A port nobody listens on.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const int closedPort = probe.serverPort();
    // Listening and then closing yields a port that has just been freed, with no listener.
    probe.close();
    device.updateSettings([](SensorSettings& s) { s.ip_addr = "127.0.0.1"; });
    SetPort(closedPort);
    device.Start();
    EXPECT_FALSE(device.IsWorkerAlive());
    EXPECT_FALSE(device.socket().IsConnected());
    // Stop returns false when no worker was started.
    EXPECT_FALSE(device.Stop());
}

TEST_F(SensorLinkTest, CameraAcceptingLaterThanOneSecondCountsAsNotConnected) {
    // A listener whose accept queue is full leaves further handshakes unanswered.
    sockaddr_in address{};
    const int listener = LoopbackListener(0, &address);
    ASSERT_GE(listener, 0);
    std::vector<int> fillers;
    // Four non-blocking connects fill the queue of the backlog-0 listener without blocking the
    // test.
    for (int i = 0; i < 4; ++i) {
        const int filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        fillers.push_back(filler);
    }
    // Gives their handshakes 200 ms to settle.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    CReceiveRing ring;
    CConectSocket socket(ring);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(socket.Connect("127.0.0.1", ntohs(address.sin_port)));
    // Connect waits about a second before giving up rather than failing at once.
    EXPECT_GE(clock.elapsed(), 900);
    for (int filler : fillers) {
        ::close(filler);
    }
    ::close(listener);
}

// The kernel caps a buffer request at its limit and reports twice the granted size.
int ReportedBufferBytes(const char* limitFile) {
    QFile file(QString::fromLatin1(limitFile));
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    // Returns -1 if the limit file cannot be read, and that value fails the comparison. Otherwise,
    // with a limit of 1000 below kBufferBytes, it gives 2000.
    const int limit = file.readAll().trimmed().toInt();
    return 2 * std::min(CConectSocket::kBufferBytes, limit);
}

TEST_F(SensorLinkTest, ConnectedSocketCarriesItsOptions) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    CReceiveRing ring;
    CConectSocket socket(ring);
    ASSERT_TRUE(socket.Connect("127.0.0.1", server.serverPort()));
    int on = 0, idle = 0, interval = 0, receive = 0, send = 0, blocking = 0;
    // Every option read is an int, so one size serves for all.
    socklen_t size = sizeof(int);
    getsockopt(socket.Handle(), SOL_SOCKET, SO_KEEPALIVE, &on, &size);
    getsockopt(socket.Handle(), IPPROTO_TCP, TCP_KEEPIDLE, &idle, &size);
    getsockopt(socket.Handle(), IPPROTO_TCP, TCP_KEEPINTVL, &interval, &size);
    getsockopt(socket.Handle(), SOL_SOCKET, SO_RCVBUF, &receive, &size);
    getsockopt(socket.Handle(), SOL_SOCKET, SO_SNDBUF, &send, &size);
    blocking = fcntl(socket.Handle(), F_GETFL) & O_NONBLOCK;
    EXPECT_EQ(on, 1);
    // Keepalive starts after 3 s idle, with probes every 1 s.
    EXPECT_EQ(idle, 3);
    EXPECT_EQ(interval, 1);
    EXPECT_EQ(receive, ReportedBufferBytes("/proc/sys/net/core/rmem_max"));
    EXPECT_EQ(send, ReportedBufferBytes("/proc/sys/net/core/wmem_max"));
    // The socket must be non-blocking.
    EXPECT_NE(blocking, 0);
    // An empty host and port 0 are both refused.
    EXPECT_FALSE(socket.Connect("", 6340));
    EXPECT_FALSE(socket.Connect("127.0.0.1", 0));
}

TEST_F(SensorLinkTest, StopWaitsAtMost500MsForAStalledWorker) {
    // exchange(true) returns false only on the first call, so only the first picture sleeps 1500
    // ms, three times the 500 ms that Stop waits.
    struct StallingPipeline : SensorPipeline {
        void ConvertPicture(SensorFrames&, const SensorSettings&) override {
            if (!stalled.exchange(true)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            }
            ++pictures;
        }
        std::atomic<bool> stalled{false};
        std::atomic<int> pictures{0};
    } stalling;
    LogCapture log;
    CameraSimProcess sim({"--model", "2"});
    ASSERT_GT(sim.port(), 0);
    device.setPipeline(&stalling);
    SetPort(sim.port());
    device.Start();
    // Waits until the worker is inside the stall, so Stop meets a busy worker.
    ASSERT_TRUE(WaitUntil([&] { return stalling.stalled.load(); }));
    EXPECT_TRUE(device.Stop());
    // The wait ends at the 500 ms limit; a loaded machine may overshoot it, never undercut it.
    static const QRegularExpression waitLine(R"(^T\.E Count\[0\] = (\d+), t = (\d+)$)");
    bool found = false;
    for (const QString& line : log.lines()) {
        const QRegularExpressionMatch match = waitLine.match(line);
        // Capture 2 is t, the milliseconds Stop waited.
        found |= match.hasMatch() && match.captured(2).toInt() >= 500;
    }
    EXPECT_TRUE(found) << log.lines().join('\n').toStdString();
    // The worker exits later, once its sleep ends.
    EXPECT_TRUE(WaitUntil([&] { return !device.IsWorkerAlive(); }, 10000));
    // stalling is a local of this test and device outlives it, so the device must stop pointing at
    // it.
    device.setPipeline(nullptr);
}

TEST(SensorTools, CameraDumpPrintsMessagesAndItems) {
    QTemporaryDir temp;
    CCameraStreamGenerator model2(2);
    SpectrumShape tone;
    tone.toneOn = true;
    tone.toneMinHz = 4880;
    tone.toneMaxHz = 4890;  // bin 200 only
    tone.toneDb = 72;
    QByteArray stream = CCameraStreamGenerator::StatusMessage(1, {0, 3, 8, 2});
    // A header of id 0x30 with length 0, which the dump lists as type "other".
    stream += stream_bytes::Header(0x30, 0);
    stream += stream_bytes::Data({model2.spectrumItem(77, tone, 0), model2.waveformItem(78, 0)});
    const QString path = temp.path() + "/stream.bin";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(stream);
    file.close();

    QProcess dump;
    dump.start(QStringLiteral(CAMERA_DUMP_PATH), {path});
    ASSERT_TRUE(dump.waitForFinished(20000));
    EXPECT_EQ(dump.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(dump.readAllStandardOutput()).split('\n');
    EXPECT_TRUE(lines.contains("message id=0x04 type=status seq=1 length=72 header=12"));
    EXPECT_TRUE(lines.contains("  status bytes36-39=00 03 08 02"));
    EXPECT_TRUE(lines.contains("message id=0x30 type=other seq=0 length=0 header=8"));
    EXPECT_TRUE(
        lines.contains("  item type=15 (spectrum) length=8214 model=2 stamp=77 count=1 "
                       "max=72.00 dB at bin 200"))
        << lines.join('\n').toStdString();
    // Three messages (status, 0x30, data) carrying two items.
    EXPECT_TRUE(lines.contains("end: 3 messages, 2 items, 0 bytes undecoded, model 2"));

    // The same stream through standard input.
    dump.start(QStringLiteral(CAMERA_DUMP_PATH), {"-"});
    ASSERT_TRUE(dump.waitForStarted(20000));
    dump.write(stream);
    dump.closeWriteChannel();
    ASSERT_TRUE(dump.waitForFinished(20000));
    EXPECT_EQ(QString::fromUtf8(dump.readAllStandardOutput()).split('\n'), lines);

    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // A data message of only 3 bytes: the dump reports lost framing and exits with code 2.
    file.write(stream_bytes::Message(camera::kIdData, QByteArray(3, '\0')));
    file.close();
    dump.start(QStringLiteral(CAMERA_DUMP_PATH), {path});
    ASSERT_TRUE(dump.waitForFinished(20000));
    EXPECT_EQ(dump.exitCode(), 2);
    EXPECT_TRUE(dump.readAllStandardOutput().contains("framing lost: data message of 3 bytes"));

    // The same stream as a run recording in three chunks, compressed as the station writes it and
    // as the first version did not: its run first, its model assumed, the same messages and
    // items, and its chunks at the end.
    RunRecordingHeader run;
    run.cameraModel = 2;
    run.productName = QStringLiteral("엔진-B2");
    run.sensorName = QStringLiteral("Top");
    run.barcode = QStringLiteral("[Vorn]2026-12-10 22-10-05");
    run.runStamp = QStringLiteral("2026-12-10 22-10-05");
    const std::vector<RunRecordingChunk> chunks = {
        {0, stream.left(50)}, {10000, stream.mid(50, 7000)}, {1250000, stream.mid(7050)}};
    QStringList expected = lines;
    expected.removeLast();  // the text's final line break
    // The chunks line, then an empty string for the output's own trailing newline.
    expected << QStringLiteral("chunks: 3 chunks, %1 bytes, 1.250 s").arg(stream.size())
             << QString();
    for (const uint16_t version :
         {RunRecording::kVersionCompressed, RunRecording::kVersionPlainChunks}) {
        SCOPED_TRACE(version);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(RunRecording::Encode(run, chunks, version));
        file.close();
        dump.start(QStringLiteral(CAMERA_DUMP_PATH), {path});
        ASSERT_TRUE(dump.waitForFinished(20000));
        EXPECT_EQ(dump.exitCode(), 0);
        const QStringList recorded = QString::fromUtf8(dump.readAllStandardOutput()).split('\n');
        ASSERT_FALSE(recorded.isEmpty());
        // The first line is the recording header; the "(compressed)" suffix appears only for the
        // compressed version.
        EXPECT_EQ(recorded[0],
                  QStringLiteral("recording: product 엔진-B2, sensor Top, barcode [Vorn]2026-12-10 "
                                 "22-10-05, stamp 2026-12-10 22-10-05, model 2, version %1%2")
                      .arg(version)
                      .arg(version == RunRecording::kVersionCompressed ? " (compressed)" : ""));
        EXPECT_EQ(recorded.mid(1), expected);
    }

    // A recording cut inside its last chunk: what came before is decoded, and it says where.
    const QByteArray recording =
        RunRecording::Encode(run, chunks, RunRecording::kVersionPlainChunks);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // Dropping the last 10 bytes cuts into the last chunk. The dump exits with 3, reports the
    // place on standard error, and still decodes the first two chunks.
    file.write(recording.left(recording.size() - 10));
    file.close();
    dump.start(QStringLiteral(CAMERA_DUMP_PATH), {path});
    ASSERT_TRUE(dump.waitForFinished(20000));
    EXPECT_EQ(dump.exitCode(), 3);
    EXPECT_TRUE(dump.readAllStandardError().contains("camera-dump: damaged recording at byte"));
    EXPECT_TRUE(dump.readAllStandardOutput().contains("chunks: 2 chunks"));
}

TEST(SensorTools, CameraSimReplaysARecordingAtItsPace) {
    QTemporaryDir temp;
    CCameraStreamGenerator model2(2);
    const QByteArray first = CCameraStreamGenerator::StatusMessage(1, {0, 3, 8, 2});
    const QByteArray second = stream_bytes::Data({model2.waveformItem(7, 0)});
    const QByteArray third = stream_bytes::Data({model2.waveformItem(8, 1)});
    RunRecordingHeader run;
    run.cameraModel = 2;
    // The last message is cut short, as a run ends inside one; the replay leaves it out.
    const QByteArray recording = RunRecording::Encode(
        run, {{0, first}, {300000, second}, {600000, third}, {700000, third.left(100)}});
    const QString path = temp.path() + "/run.rec";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(recording);
    file.close();

    CameraSimProcess camera({"--replay", path});
    ASSERT_GT(camera.port(), 0);
    QTcpSocket station;
    station.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(camera.port()));
    ASSERT_TRUE(station.waitForConnected(5000));
    // Nothing before the station starts the stream.
    EXPECT_FALSE(station.waitForReadyRead(300));
    station.write(stream_bytes::Message(camera::kIdBeginStream, QByteArray()));
    QElapsedTimer clock;
    clock.start();
    QByteArray received;
    qint64 firstAt = -1;
    qint64 lastAt = -1;
    // Reads until the three whole messages are in, or 5 s pass.
    while (received.size() < first.size() + second.size() + third.size() &&
           clock.elapsed() < 5000) {
        if (station.waitForReadyRead(100)) {
            received += station.readAll();
            if (firstAt < 0) {
                firstAt = clock.elapsed();
            }
            lastAt = clock.elapsed();
        }
    }
    EXPECT_EQ(received, first + second + third);
    // The last chunk came about 0.6 s after the first, as recorded.
    EXPECT_GE(lastAt - firstAt, 450);

    // A recording damaged in its chunks is found as it is served: the reason, and status 2.
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // Cutting 5 bytes lands inside the last chunk. The header still reads, so the simulator starts
    // listening and fails only while serving.
    file.write(recording.left(recording.size() - 5));
    file.close();
    QProcess damaged;
    // With --port 0 the simulator prints the port it chose, and that port is parsed from its
    // output.
    damaged.start(QStringLiteral(CAMERA_SIM_PATH), {"--replay", path, "--port", "0"});
    ASSERT_TRUE(damaged.waitForStarted(5000));
    static const QRegularExpression listening("listening on 127\\.0\\.0\\.1:(\\d+)");
    QString output;
    QRegularExpressionMatch match;
    WaitUntil(
        [&] {
            output += QString::fromUtf8(damaged.readAllStandardOutput());
            match = listening.match(output);
            return match.hasMatch();
        },
        10000);
    ASSERT_TRUE(match.hasMatch()) << output.toStdString();
    QTcpSocket another;
    another.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(match.captured(1).toInt()));
    ASSERT_TRUE(another.waitForConnected(5000));
    another.write(stream_bytes::Message(camera::kIdBeginStream, QByteArray()));
    // Without an event loop, the write is flushed explicitly before waiting for the exit.
    another.waitForBytesWritten(1000);
    ASSERT_TRUE(damaged.waitForFinished(10000));
    EXPECT_EQ(damaged.exitCode(), 2);
    EXPECT_TRUE(damaged.readAllStandardError().contains("cannot replay " + path.toUtf8() +
                                                        ": damaged at byte"));

    // A header it cannot read is refused at once.
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // Twenty bytes do not hold a whole header, so the simulator refuses the file before listening
    // and exits with 2.
    file.write(recording.left(20));
    file.close();
    QProcess refused;
    refused.start(QStringLiteral(CAMERA_SIM_PATH), {"--replay", path, "--port", "0"});
    ASSERT_TRUE(refused.waitForFinished(10000));
    EXPECT_EQ(refused.exitCode(), 2);
    EXPECT_TRUE(refused.readAllStandardError().contains("the header is cut short"));
}

// A long recording is served from the file as it goes: the simulator listens at once and its
// memory does not grow with the recording (it once read all of it first).
TEST(SensorTools, CameraSimListensAtOnceAndReadsALongRecordingAsItServesIt) {
    QTemporaryDir temp;
    const QString path = temp.path() + "/long.rec";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    RunRecordingHeader run;
    run.cameraModel = 2;
    // The first version, which the simulator always read: 96 MiB of whole messages in 5120-byte
    // chunks, a status message first.
    file.write(RunRecording::EncodeHeader(run, RunRecording::kVersionPlainChunks));
    const QByteArray status = CCameraStreamGenerator::StatusMessage(1, {0, 0, 0, 0});
    file.write(RunRecording::EncodeChunk(0, status));
    // An 8-byte message header plus 5112 filler bytes makes each message exactly 5120 bytes.
    const QByteArray other = stream_bytes::Message(0x30, QByteArray(5120 - 8, '\x11'));
    // 96 MiB / 5120 = 19660 chunks after integer division.
    constexpr int kChunks = 96 * 1024 * 1024 / 5120;
    for (int i = 0; i < kChunks; ++i) {
        file.write(RunRecording::EncodeChunk(1000 + static_cast<uint64_t>(i) * 100, other));
    }
    file.close();

    QElapsedTimer clock;
    clock.start();
    CameraSimProcess camera({"--replay", path});
    ASSERT_GT(camera.port(), 0);
    // Listening within 3 s shows the file is not read in full before serving starts.
    EXPECT_LT(clock.elapsed(), 3000);
    QTcpSocket station;
    station.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(camera.port()));
    ASSERT_TRUE(station.waitForConnected(5000));
    station.write(stream_bytes::Message(camera::kIdBeginStream, QByteArray()));
    QByteArray received;
    WaitUntil(
        [&] {
            station.waitForReadyRead(50);
            received += station.readAll();
            return received.size() >= status.size() + 10 * other.size();
        },
        5000);
    ASSERT_GE(received.size(), status.size() + 10 * other.size());
    EXPECT_EQ(received.left(status.size() + other.size()), status + other);
    // The simulator's resident memory while serving, which must stay under 48 MiB, half the
    // recording.
    const qint64 residentKiB = camera.residentKiB();
    EXPECT_GT(residentKiB, 0);
    // Address sanitizer shadow memory inflates resident size, so the bound is skipped under it.
    if (!kUnderAddressSanitizer) {
        EXPECT_LT(residentKiB, 48 * 1024) << "camera-sim holds " << residentKiB << " KiB";
    }

    // camera-dump reads it piece by piece as well: its peak memory is far below the recording.
    QProcess dump;
    dump.setStandardOutputFile(QProcess::nullDevice());
    // GNU time's %M writes the dump's peak resident size in KiB to dump.kib; the dump's own output
    // is discarded.
    dump.start(QStringLiteral("/usr/bin/time"),
               {"-f", "%M", "-o", temp.path() + "/dump.kib", CAMERA_DUMP_PATH, path});
    ASSERT_TRUE(dump.waitForFinished(60000));
    EXPECT_EQ(dump.exitCode(), 0);
    QFile peak(temp.path() + "/dump.kib");
    ASSERT_TRUE(peak.open(QIODevice::ReadOnly));
    const qint64 dumpKiB = peak.readAll().trimmed().toLongLong();
    EXPECT_GT(dumpKiB, 0);
    if (!kUnderAddressSanitizer) {
        EXPECT_LT(dumpKiB, 48 * 1024) << "camera-dump took " << dumpKiB << " KiB";
    }
}

// One read notification takes what the socket holds, a ring slot per read, up to its bound; the
// notifier is not served in between (the event loop does not run), so each case is one call.
TEST(ConectSocketReads, OneNotificationTakesWhatIsThereSlotBySlot) {
    constexpr int kSlot = CReceiveRing::kSlotBytes;
    constexpr int kBound = CConectSocket::kReadsPerNotification;
    struct Case {
        const char* name;
        int bytes;
        int headAfterOneCall;
    };
    // The first case, twenty full slots plus 100 bytes, fills 21 slots from a fresh ring. The
    // second holds more than one call may read, so the head stops at kBound.
    const Case cases[] = {
        {"twenty slots and a little", 20 * kSlot + 100, 21},
        {"more than one notification's bound", (kBound + 44) * kSlot, kBound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sockaddr_in address{};
        const int listener = LoopbackListener(1, &address);
        ASSERT_GE(listener, 0);
        CReceiveRing ring;
        CConectSocket socket(ring);
        ASSERT_TRUE(socket.Connect("127.0.0.1", ntohs(address.sin_port)));
        const int peer = accept(listener, nullptr, nullptr);
        ASSERT_GE(peer, 0);
        QByteArray sent(c.bytes, Qt::Uninitialized);
        for (int i = 0; i < c.bytes; ++i) {
            // The pattern shifts from slot to slot, so a repeated or misplaced slot shows in the
            // final comparison.
            sent[i] = static_cast<char>(i * 7 + i / kSlot);
        }
        // The bytes are sent on a thread of their own, because send blocks once the socket buffers
        // fill.
        std::thread sender([&] {
            for (int at = 0; at < c.bytes;) {
                const ssize_t n = send(peer, sent.constData() + at, c.bytes - at, MSG_NOSIGNAL);
                if (n <= 0) {
                    return;
                }
                at += static_cast<int>(n);
            }
        });
        // Until the socket holds more than one call may take (or everything).
        const int wanted = std::min(c.bytes, (kBound + 1) * kSlot);
        int held = 0;
        for (int tries = 0; tries < 300 && held < wanted; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ioctl(socket.Handle(), FIONREAD, &held);
        }
        // Skips when the kernel buffers cannot hold enough to reach the bound.
        if (held < wanted) {
            shutdown(peer, SHUT_RDWR);
            sender.join();
            close(peer);
            close(listener);
            GTEST_SKIP() << "the receive buffer holds only " << held << " bytes here";
        }
        int tapped = 0;
        // The tap counts every byte read and ends the loop below.
        socket.SetReceiveTap([&](const char*, int n) { tapped += n; });
        // Calls the read slot directly; nothing waits for the notifier.
        ASSERT_TRUE(QMetaObject::invokeMethod(&socket, "OnReceive", Qt::DirectConnection));
        EXPECT_EQ(ring.head(), c.headAfterOneCall);
        // Keeps calling until every byte has passed the tap. Each call made while data waits must
        // move the head.
        for (int tries = 0; tries < 3000 && tapped < c.bytes; ++tries) {
            ioctl(socket.Handle(), FIONREAD, &held);
            if (held == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            const int before = ring.head();
            ASSERT_TRUE(QMetaObject::invokeMethod(&socket, "OnReceive", Qt::DirectConnection));
            ASSERT_GT(ring.head(), before) << "a call with data waiting read nothing";
        }
        sender.join();
        ring.store("", 0);
        QByteArray received;
        const char* data = nullptr;
        bool gap = false;
        // take returns a negative length once the ring is empty. The gap flag must never be set,
        // since nothing was dropped.
        for (int length; (length = ring.take(&data, &gap)) >= 0;) {
            received.append(data, length);
            EXPECT_FALSE(gap);
        }
        EXPECT_TRUE(received == sent) << received.size() << " of " << sent.size() << " bytes";
        close(peer);
        close(listener);
    }
}

// A nearly full ring: one notification fills the free slots and drops the rest, a line each.
TEST(ConectSocketReads, WhatFindsTheRingFullIsDroppedChunkByChunk) {
    constexpr int kSlot = CReceiveRing::kSlotBytes;
    sockaddr_in address{};
    const int listener = LoopbackListener(1, &address);
    ASSERT_GE(listener, 0);
    CReceiveRing ring;
    // Commits kSlotCount - 6 one-byte slots, so five more bring the head to kSlotCount - 1, where
    // this test expects it to stop.
    for (int i = 0; i < CReceiveRing::kSlotCount - 1 - 5; ++i) {
        ring.reserve();
        ring.commit(1, false);
    }
    CConectSocket socket(ring);
    ASSERT_TRUE(socket.Connect("127.0.0.1", ntohs(address.sin_port)));
    const int peer = accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    // Eight slots' worth of bytes: five are stored and three are dropped.
    const QByteArray sent(8 * kSlot, 'x');
    ASSERT_EQ(send(peer, sent.constData(), sent.size(), MSG_NOSIGNAL), sent.size());
    int held = 0;
    for (int tries = 0; tries < 300 && held < sent.size(); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ioctl(socket.Handle(), FIONREAD, &held);
    }
    // All the bytes must be waiting, so that a single call meets them.
    ASSERT_EQ(held, sent.size());
    LogCapture log;
    ASSERT_TRUE(QMetaObject::invokeMethod(&socket, "OnReceive", Qt::DirectConnection));
    EXPECT_EQ(ring.head(), CReceiveRing::kSlotCount - 1);
    // One overflow line per dropped 5120-byte read: 8 − 5 = 3.
    EXPECT_EQ(log.lines(), QStringList(3, QStringLiteral("[Rx Len=5120]Queue Overflow....!!!")));
    close(peer);
    close(listener);
}
