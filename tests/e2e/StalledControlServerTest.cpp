// The whole station against a control server that stops reading. The server is written here from
// the wire format alone: it gives the station its vehicle code (which starts the picture push),
// sends a burst of 5,000 commands that are answered at once, among them one inspection start,
// stops reading its socket for 20 s while the replies and the start's report pile up, and then
// reads everything. Meanwhile the window's event loop stays on time, both streaming views keep
// their pictures, and afterwards every frame the server got is whole and every final reply due
// arrived exactly once.
#include "tests/e2e/EndToEndRig.h"
#include "tests/support/RawLoopbackServer.h"

#include <QXmlStreamReader>

#include <poll.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>
#include <vector>

namespace {

using namespace e2e;

constexpr uint16_t kStartWord = 0xAABB;
constexpr uint16_t kCommandObject = 0xE011;
constexpr uint16_t kReplyObject = 0xEE11;
constexpr uint16_t kStatusObject = 0xEE22;
constexpr int kHeaderBytes = 12;
constexpr int kMaxPayload = 1448;

constexpr int kBurstCommands = 5000;
constexpr int kStall_ms = 20000;
// The station's event-loop probe reports every 2 s.
constexpr int kProbe_s = 2;
// Generous for a loaded two-core machine; an idle one stays far below.
constexpr int kLatenessBound_ms = 250;
constexpr double kPictureRateBound = 3.0;
// Frame time stamps are whole seconds of the station's clock, which is this machine's.
constexpr qint64 kClockSlack_s = 120;

uint16_t Le16(const QByteArray& bytes, qsizetype at) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData() + at);
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t Le32(const QByteArray& bytes, qsizetype at) {
    return Le16(bytes, at) | static_cast<uint32_t>(Le16(bytes, at + 2)) << 16;
}

QByteArray CommandFrame(const QByteArray& xml) {
    QByteArray frame(kHeaderBytes, '\0');
    auto put16 = [&](int at, uint16_t value) {
        frame[at] = static_cast<char>(value & 0xFF);
        frame[at + 1] = static_cast<char>(value >> 8);
    };
    const auto now = static_cast<uint32_t>(QDateTime::currentSecsSinceEpoch());
    put16(0, kStartWord);
    put16(2, kCommandObject);
    frame[4] = 2;
    put16(6, static_cast<uint16_t>(now & 0xFFFF));
    put16(8, static_cast<uint16_t>(now >> 16));
    put16(10, static_cast<uint16_t>(xml.size()));
    return frame + xml;
}

QByteArray Command(const QString& id, const QString& fields = {}) {
    return CommandFrame(
        QStringLiteral("<ELEMENT><CMD_ID>%1</CMD_ID>%2</ELEMENT>").arg(id, fields).toUtf8());
}

QString Field(const QString& name, const QString& value) {
    return QStringLiteral("<%1>%2</%1>").arg(name, value);
}

bool IsFinalReply(const QString& id) {
    return id == u"INSPECTION_STOP_ACK" || id.endsWith(u"_COMPLETE") || id.endsWith(u"_NG");
}

struct Reply {
    QString id;
    QString mission;
    QString inspectionId;
};

// One connection's bytes, cut into frames as they arrive, with every check a server can make.
struct Connection {
    std::vector<Reply> replies;
    qsizetype cut = 0;
    // The first frame that failed a check, and where.
    QString problem;
    bool answered = false;
};

// The elements of one payload; false when it is not a well-formed document.
bool ReadPayload(const QByteArray& payload, Reply& reply) {
    QXmlStreamReader xml(payload);
    QString element;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            element = xml.name().toString();
        } else if (token == QXmlStreamReader::Characters && !xml.isWhitespace()) {
            if (element == u"CMD_ID") {
                reply.id = xml.text().toString();
            } else if (element == u"MISSION_ID") {
                reply.mission = xml.text().toString();
            } else if (element == u"INSPECTION_ID") {
                reply.inspectionId = xml.text().toString();
            }
        } else if (token == QXmlStreamReader::EndElement) {
            element.clear();
        }
    }
    return !xml.hasError() && !reply.id.isEmpty();
}

// Takes the whole frames that arrived since the last cut; the first refused header or payload
// stops the connection's cut, since whatever follows it would start mid-frame.
void CutFrames(const QByteArray& bytes, Connection& connection) {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    while (connection.problem.isEmpty() && bytes.size() - connection.cut >= kHeaderBytes) {
        const qsizetype at = connection.cut;
        const uint16_t sop = Le16(bytes, at);
        const uint16_t object = Le16(bytes, at + 2);
        const auto version = static_cast<uint8_t>(bytes[at + 4]);
        const auto reserved = static_cast<uint8_t>(bytes[at + 5]);
        const qint64 time = Le32(bytes, at + 6);
        const uint16_t length = Le16(bytes, at + 10);
        const auto refuse = [&](const QString& why) {
            connection.problem =
                QStringLiteral("byte %1: %2 (header %3)")
                    .arg(at)
                    .arg(why, QString::fromLatin1(bytes.mid(at, kHeaderBytes).toHex(' ')));
        };
        if (sop != kStartWord) {
            refuse(QStringLiteral("no start word"));
        } else if (object != kReplyObject && object != kStatusObject) {
            refuse(QStringLiteral("object id 0x%1").arg(object, 4, 16, QLatin1Char('0')));
        } else if (version != 2 || reserved != 0) {
            refuse(QStringLiteral("version %1, reserved %2").arg(version).arg(reserved));
        } else if (length > kMaxPayload) {
            refuse(QStringLiteral("length %1").arg(length));
        } else if (std::abs(time - now) > kClockSlack_s) {
            refuse(QStringLiteral("time stamp %1, now %2").arg(time).arg(now));
        }
        if (!connection.problem.isEmpty() || bytes.size() - at < kHeaderBytes + length) {
            return;
        }
        Reply reply;
        const QByteArray payload = bytes.mid(at + kHeaderBytes, length);
        if (!ReadPayload(payload, reply)) {
            refuse(QStringLiteral("payload is no well-formed message: ") +
                   QString::fromLatin1(payload.left(200)));
            return;
        }
        if ((object == kStatusObject) != (reply.id == u"EQUIPMENT_STATUS")) {
            refuse(reply.id + QStringLiteral(" under the wrong object id"));
            return;
        }
        connection.replies.push_back(reply);
        connection.cut = at + kHeaderBytes + length;
    }
}

// The station's standard error, written to a file so that it never waits for this test, read
// line by line with the time each line was first seen.
class LogTail {
  public:
    explicit LogTail(const QString& path) : m_file(path) {}
    struct Line {
        qint64 seen_ms;
        QString text;
    };
    void poll(qint64 now_ms) {
        if (!m_file.isOpen() && !m_file.open(QIODevice::ReadOnly)) {
            return;
        }
        m_partial += m_file.readAll();
        qsizetype end;
        while ((end = m_partial.indexOf('\n')) >= 0) {
            m_lines.push_back({now_ms, QString::fromUtf8(m_partial.left(end))});
            m_partial.remove(0, end + 1);
        }
    }
    const std::vector<Line>& lines() const { return m_lines; }
    // When a line containing `text` was first seen; -1 when not yet.
    qint64 firstSeen(const QString& text) const {
        for (const Line& line : m_lines) {
            if (line.text.contains(text)) {
                return line.seen_ms;
            }
        }
        return -1;
    }

  private:
    QFile m_file;
    QByteArray m_partial;
    std::vector<Line> m_lines;
};

// The machine's own share of the lateness: a thread of this test that ticks like the station's
// probe. On a loaded machine every process waits for a core now and then; what the station's loop
// shows beyond that is the station's.
class ReferenceProbe {
  public:
    ReferenceProbe()
        : m_thread([this] {
              using Clock = std::chrono::steady_clock;
              auto last = Clock::now();
              while (!m_stop.load()) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(kTick_ms));
                  const auto now = Clock::now();
                  const auto elapsed =
                      std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count();
                  last = now;
                  m_lateness_ms.push_back(std::max(0, static_cast<int>(elapsed) - kTick_ms));
              }
          }) {}
    ~ReferenceProbe() { stop(); }
    // The worst lateness; the ticks are no longer taken.
    int stop() {
        m_stop.store(true);
        if (m_thread.joinable()) {
            m_thread.join();
        }
        return m_lateness_ms.empty()
                   ? 0
                   : *std::max_element(m_lateness_ms.begin(), m_lateness_ms.end());
    }

  private:
    static constexpr int kTick_ms = 20;
    std::atomic<bool> m_stop{false};
    std::vector<int> m_lateness_ms;
    std::thread m_thread;
};

struct PictureCounts {
    long long top = -1;
    long long bottom = -1;
};

class StalledControlServerTest : public EndToEndTest {
  protected:
    void SetUp() override {
        EndToEndTest::SetUp();
        clock.start();
        databaseStartedAt = databaseStart();
    }
    void TearDown() override {
        if (HasFailure()) {
            std::printf("%s", qPrintable(notableLogLines()));
        }
        if (station) {
            stop(*station);
        }
        // Another suite may have restarted the server under the old connection.
        db.reconnect();
        EndToEndTest::TearDown();
    }

    // Everything but the control server is the project's own; the station logs to a file and
    // reports its event loop's lateness every kProbe_s seconds.
    void startStation() {
        QDir().mkpath(serialFolder());
        camera = std::make_unique<CameraSimProcess>(QStringList{"--model", "2"});
        ASSERT_GT(camera->port(), 0);
        startStreaming();
        ASSERT_GT(bottomPort, 0);
        startHead();
        x = std::make_unique<XServer>();
        ASSERT_FALSE(x->display().isEmpty());
        addProduct(camera->port());
        writeSettings({{"Product_Name", product},
                       {"Sensor_Default_Ip_0", "127.0.0.1"},
                       {"Motor_Port", 1},
                       {"FolderName_Result", results()},
                       {"FolderName_Network", work.filePath("network")}});
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DISPLAY", x->display());
        env.insert("STATION_CONTROL_PORT", QString::number(server.port()));
        env.insert("STATION_STREAMING_PORTS",
                   QString::number(topPort) + "," + QString::number(bottomPort));
        env.insert("STATION_SERIAL_DIR", serialFolder());
        env.insert("STATION_TOWER_LIB", QStringLiteral(STATION_TOWER_SIM_PATH));
        env.insert("STATION_TOWER_SIM_LOG", work.filePath("tower.log"));
        env.insert("STATION_UI_PROBE", QString::number(kProbe_s));
        station = std::make_unique<QProcess>();
        station->setProcessEnvironment(env);
        station->setProcessChannelMode(QProcess::MergedChannels);
        station->setStandardOutputFile(logPath());
        station->start(program(), {});
        ASSERT_TRUE(station->waitForStarted(10000));
        ASSERT_TRUE(pumpUntil(
            [&] { return stationLog.firstSeen("[System] Main window shown") >= 0; }, 30000))
            << tailOfLog().toStdString();
    }

    QString logPath() const { return work.filePath("station.log"); }
    qint64 now_ms() const { return clock.elapsed(); }

    // One pass of everything this test serves: the event loop (the peers' output), the station's
    // log, and the control server, which answers each connection's vehicle request while it
    // reads.
    void pumpOnce() {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        stationLog.poll(now_ms());
        server.acceptPending();
        connections.resize(server.peers().size());
        if (!reading) {
            return;
        }
        server.read();
        for (size_t i = 0; i < connections.size(); ++i) {
            Connection& connection = connections[i];
            CutFrames(server.peers()[i].bytes, connection);
            if (connection.answered) {
                continue;
            }
            for (const Reply& reply : connection.replies) {
                if (reply.id == u"UGV_INFOR_REQUEST" && !server.peers()[i].ended) {
                    connection.answered = true;
                    writeAll(i,
                             Command(QStringLiteral("UGV_INFOR_RESPONSE"),
                                     Field("UGV_CODE", "UGV-STALL") + Field("UGV_NAME", "STALL")));
                    break;
                }
            }
        }
    }
    bool pumpUntil(const std::function<bool()>& condition, int limit_ms) {
        const qint64 end = now_ms() + limit_ms;
        for (;;) {
            pumpOnce();
            if (condition()) {
                return true;
            }
            if (now_ms() > end) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    void pumpFor(int ms) {
        pumpUntil([] { return false; }, ms);
    }

    // Writes every byte as the station takes them, serving everything else meanwhile (but not
    // reading this connection when the server does not read).
    bool writeAll(size_t peer, const QByteArray& bytes, int limit_ms = 60000) {
        const int fd = server.peers()[peer].fd;
        const qint64 end = now_ms() + limit_ms;
        qsizetype sent = 0;
        while (sent < bytes.size() && fd >= 0) {
            const ssize_t n =
                send(fd, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent),
                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                sent += n;
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                return false;
            }
            if (now_ms() > end) {
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            stationLog.poll(now_ms());
            pollfd room{fd, POLLOUT, 0};
            ::poll(&room, 1, 5);
        }
        return sent == bytes.size();
    }

    // The streaming server's picture counts so far.
    PictureCounts pictures() {
        const qsizetype from = streaming->output().size();
        streaming->write(QStringLiteral("stats"));
        static const QRegularExpression line(
            QStringLiteral("^(top|bottom): .*, (\\d+) pictures \\("),
            QRegularExpression::MultilineOption);
        PictureCounts counts;
        pumpUntil(
            [&] {
                for (auto it = line.globalMatch(streaming->output().mid(from)); it.hasNext();) {
                    const auto match = it.next();
                    (match.captured(1) == u"top" ? counts.top : counts.bottom) =
                        match.captured(2).toLongLong();
                }
                return counts.top >= 0 && counts.bottom >= 0;
            },
            5000);
        return counts;
    }

    QString tailOfLog() const {
        QString text;
        const auto& lines = stationLog.lines();
        for (size_t i = lines.size() > 40 ? lines.size() - 40 : 0; i < lines.size(); ++i) {
            text += lines[i].text + u'\n';
        }
        return text;
    }

    // When the database server last started (seconds since 1970), so that a restart by another
    // suite during the test can be told from a fault of the station.
    qint64 databaseStart() {
        return QString::fromStdString(
                   db.value(QStringLiteral("SELECT UNIX_TIMESTAMP() - VARIABLE_VALUE FROM "
                                           "information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME "
                                           "= 'UPTIME'")))
            .toLongLong();
    }
    // What tells the story of a failure: the runs, the messages, the probe and the link.
    QString notableLogLines() const {
        static const QRegularExpression notable(
            QStringLiteral("^\\[(Run|Message|UiProbe|Web Control Server|OnClose|System)\\]"));
        QString text;
        int count = 0;
        for (const LogTail::Line& line : stationLog.lines()) {
            if (notable.match(line.text).hasMatch() && ++count <= 200) {
                text += QStringLiteral("station %1 ms: %2\n").arg(line.seen_ms).arg(line.text);
            }
        }
        return text;
    }

    RawLoopbackServer server;
    qint64 databaseStartedAt = 0;
    std::vector<Connection> connections;
    bool reading = true;
    QElapsedTimer clock;
    LogTail stationLog{work.filePath("station.log")};
};

TEST_F(StalledControlServerTest,
       ABurstThenTwentySecondsUnreadCostNeitherWindowNorPicturesNorReply) {
    ASSERT_NO_FATAL_FAILURE(startStation());
    const unsigned cores = std::thread::hardware_concurrency();

    // The vehicle code starts the push; both views are served before the burst.
    ASSERT_TRUE(pumpUntil(
        [&] {
            const QString views = streaming->output();
            return views.contains("top: introduction UGV_ID=UGV-STALL") &&
                   views.contains("bottom: introduction UGV_ID=UGV-STALL");
        },
        20000))
        << streaming->output().toStdString() << tailOfLog().toStdString();
    pumpFor(1000);
    ASSERT_EQ(connections.size(), 1u);

    // Commands the station answers at once and that never keep the head moving: a short tilt,
    // its stop, a pan query and a pan out of range (answered SET_PAN_NG); early on, the start of
    // a 5 s run, whose report is due while the server does not read.
    const QString startMission = QStringLiteral("STALL-START");
    std::vector<QString> ngMissions;
    int tiltUps = 0;
    int stops = 0;
    int panQueries = 0;
    QByteArray burst;
    for (int i = 0; i < kBurstCommands; ++i) {
        const QString mission = QStringLiteral("STALL-%1").arg(i, 4, 10, QLatin1Char('0'));
        if (i == 21) {
            burst += Command(QStringLiteral("INSPECTION_START"),
                             Field("INSPECTION_ID", QString::number(firstId)) +
                                 Field("ENGINE_ID", product) + Field("SENSOR_INDEX", "0") +
                                 Field("MISSION_ID", startMission));
            continue;
        }
        switch (i % 4) {
            case 0:
                burst += Command(QStringLiteral("TILT_UP"));
                ++tiltUps;
                break;
            case 1:
                burst += Command(QStringLiteral("PAN_TILT_STOP"), Field("MISSION_ID", mission));
                ++stops;
                break;
            case 2:
                burst += Command(QStringLiteral("GET_PAN"), Field("MISSION_ID", mission));
                ++panQueries;
                break;
            default:
                burst += Command(QStringLiteral("SET_PAN"),
                                 Field("PAN", "361") + Field("MISSION_ID", mission));
                ngMissions.push_back(mission);
                break;
        }
    }

    const PictureCounts before = pictures();
    ASSERT_GT(before.top, 0);
    ASSERT_GT(before.bottom, 0);
    reading = false;
    const qsizetype readBeforeStall = server.peers()[0].bytes.size();
    const qint64 stallStart = now_ms();
    ReferenceProbe reference;
    ASSERT_TRUE(writeAll(0, burst)) << "the station did not take the burst";
    pumpFor(kStall_ms);
    const PictureCounts after = pictures();
    const qint64 stallEnd = now_ms();
    const int machineMax = reference.stop();
    int inReceiveBuffer = 0;
    ioctl(server.peers()[0].fd, FIONREAD, &inReceiveBuffer);
    reading = true;

    // Read everything; then a little longer, so that a reply sent twice would show.
    const auto finalReplies = [&] {
        std::map<std::pair<QString, QString>, int> seen;
        for (const Connection& connection : connections) {
            for (const Reply& reply : connection.replies) {
                if (IsFinalReply(reply.id)) {
                    ++seen[{reply.id, reply.mission}];
                }
            }
        }
        return seen;
    };
    const QString complete = QStringLiteral("INSPECTION_COMPLETE");
    const QString stopped = QStringLiteral("INSPECTION_STOP_ACK");
    const bool allArrived = pumpUntil(
        [&] {
            const auto seen = finalReplies();
            return (seen.count({complete, startMission}) > 0 ||
                    seen.count({stopped, startMission}) > 0) &&
                   std::all_of(ngMissions.begin(), ngMissions.end(), [&](const QString& m) {
                       return seen.count({QStringLiteral("SET_PAN_NG"), m}) > 0;
                   });
        },
        30000);
    const qint64 caughtUp = now_ms();
    pumpFor(2000);
    EXPECT_TRUE(allArrived);
    EXPECT_EQ(station->state(), QProcess::Running);

    // The window's event loop while the server did not read: the probe's reports that cover the
    // burst and the stall.
    static const QRegularExpression probeLine(QStringLiteral(
        "\\[UiProbe\\] \\d+ s: (\\d+) ticks, lateness p99 (\\d+) ms, max (\\d+) ms"));
    int reports = 0;
    int fewestTicks = -1;
    int worstP99 = 0;
    int worstMax = 0;
    for (const LogTail::Line& line : stationLog.lines()) {
        const auto match = probeLine.match(line.text);
        if (!match.hasMatch() || line.seen_ms <= stallStart || line.seen_ms > stallEnd) {
            continue;
        }
        ++reports;
        const int ticks = match.captured(1).toInt();
        fewestTicks = fewestTicks < 0 ? ticks : std::min(fewestTicks, ticks);
        worstP99 = std::max(worstP99, match.captured(2).toInt());
        worstMax = std::max(worstMax, match.captured(3).toInt());
    }
    const double stall_s = (stallEnd - stallStart) / 1000.0;
    std::printf(
        "[figure] UI lateness during the stall: max %d ms, p99 %d ms (%d reports of %d s, "
        "fewest ticks %d of %d, %u cores; a thread of the test meanwhile: max %d ms)\n",
        worstMax, worstP99, reports, kProbe_s, fewestTicks, kProbe_s * 50, cores, machineMax);
    // A report missing means the loop stood still for a whole report interval.
    EXPECT_GE(reports, static_cast<int>(stall_s / kProbe_s) - 1);
    // What the machine imposed on every process is not held against the station.
    EXPECT_LT(worstMax, kLatenessBound_ms + machineMax);

    // Both views kept their pace.
    const double topRate = (after.top - before.top) / stall_s;
    const double bottomRate = (after.bottom - before.bottom) / stall_s;
    std::printf(
        "[figure] Streaming pictures during the stall: top %.1f/s, bottom %.1f/s over "
        "%.1f s\n",
        topRate, bottomRate, stall_s);
    EXPECT_GE(topRate, kPictureRateBound);
    EXPECT_GE(bottomRate, kPictureRateBound);

    // Every frame whole and well-formed, on every connection, each connection opened by the
    // vehicle request; a frame cut off by the end of its connection is lost to the reset, and
    // only there.
    int frames = 0;
    qsizetype bytes = 0;
    for (size_t i = 0; i < connections.size(); ++i) {
        const RawLoopbackServer::Peer& peer = server.peers()[i];
        EXPECT_TRUE(connections[i].problem.isEmpty())
            << "connection " << i << ": " << connections[i].problem.toStdString();
        if (!peer.ended) {
            EXPECT_EQ(connections[i].cut, peer.bytes.size())
                << "connection " << i << " ends inside a frame";
        }
        if (!connections[i].replies.empty()) {
            EXPECT_EQ(connections[i].replies.front().id, u"UGV_INFOR_REQUEST")
                << "connection " << i;
        }
        frames += static_cast<int>(connections[i].replies.size());
        bytes += peer.bytes.size();
    }
    const auto overflows = std::count_if(
        stationLog.lines().begin(), stationLog.lines().end(),
        [](const LogTail::Line& line) { return line.text.contains("wait to be sent"); });
    std::printf(
        "[figure] Control link after the stall: %d frames (%lld KiB) on %zu "
        "connection(s), all whole; %lld KiB waited for the server (%lld KiB in its "
        "receive buffer), %lld queue overflow(s)\n",
        frames, static_cast<long long>(bytes / 1024), connections.size(),
        static_cast<long long>((server.peers()[0].bytes.size() - readBeforeStall) / 1024),
        static_cast<long long>(inReceiveBuffer / 1024), static_cast<long long>(overflows));

    // Without a reset nothing may be missing, not even the replies that are not kept.
    std::map<QString, int> byId;
    for (const Connection& connection : connections) {
        for (const Reply& reply : connection.replies) {
            ++byId[reply.id];
        }
    }
    // Not counted: queries that follow each other before the head answers share one answer,
    // and the head's next command discards an answer not read yet.
    std::printf(
        "[figure] Immediate replies: %d/%d TILT_UP_ACK, %d/%d PAN_TILT_STOP_ACK, %d/1 "
        "INSPECTION_START_ACK; %d GET_PAN_ACK for %d GET_PAN\n",
        byId[QStringLiteral("TILT_UP_ACK")], tiltUps, byId[QStringLiteral("PAN_TILT_STOP_ACK")],
        stops, byId[QStringLiteral("INSPECTION_START_ACK")], byId[QStringLiteral("GET_PAN_ACK")],
        panQueries);
    if (connections.size() == 1) {
        EXPECT_EQ(byId[QStringLiteral("TILT_UP_ACK")], tiltUps);
        EXPECT_EQ(byId[QStringLiteral("PAN_TILT_STOP_ACK")], stops);
        EXPECT_EQ(byId[QStringLiteral("INSPECTION_START_ACK")], 1);
    }

    // The start's report. A start whose product could not be loaded because another suite
    // restarted the database meanwhile is reported stopped instead; that is the station's
    // right answer, though not the case this test is after.
    auto seen = finalReplies();
    const auto databaseWasRestarted = [&] {
        // The old connection did not survive a restart.
        db.reconnect();
        return databaseStart() > databaseStartedAt + 2;
    };
    const bool databaseRestarted =
        seen.count({stopped, startMission}) > 0 && seen.count({complete, startMission}) == 0 &&
        stationLog.firstSeen(QStringLiteral("not carried out: the product could not be loaded")) >=
            0 &&
        databaseWasRestarted();
    const QString startReport = databaseRestarted ? stopped : complete;
    if (databaseRestarted) {
        std::printf(
            "[figure] The start could not load its product: the database was restarted "
            "by another suite during the test; reported INSPECTION_STOP_ACK\n");
    }

    // Every final reply due, exactly once, and no other.
    int missing = 0;
    int twice = 0;
    const auto take = [&](const QString& id, const QString& mission) {
        const auto it = seen.find({id, mission});
        const int count = it == seen.end() ? 0 : it->second;
        if (count != 1) {
            (count == 0 ? missing : twice) += 1;
            ADD_FAILURE() << id.toStdString() << " " << mission.toStdString() << " arrived "
                          << count << " times";
        }
        if (it != seen.end()) {
            seen.erase(it);
        }
    };
    for (const QString& mission : ngMissions) {
        take(QStringLiteral("SET_PAN_NG"), mission);
    }
    take(startReport, startMission);
    for (const auto& [key, count] : seen) {
        ADD_FAILURE() << "unexpected " << key.first.toStdString() << " " << key.second.toStdString()
                      << " (" << count << ")";
    }
    for (const Connection& connection : connections) {
        for (const Reply& reply : connection.replies) {
            if (reply.id == complete) {
                EXPECT_EQ(reply.inspectionId, QString::number(firstId));
            }
        }
    }
    // The report was due while the server did not read.
    const qint64 reportDue =
        stationLog.firstSeen(QStringLiteral("<CMD_ID>%1</CMD_ID>").arg(startReport));
    EXPECT_GT(reportDue, stallStart);
    EXPECT_LT(reportDue, stallEnd);
    std::printf(
        "[figure] Final replies after the stall: %zu SET_PAN_NG and the start's %s (due "
        "%.1f s into the stall), %d missing, %d more than once; all read %.1f s after "
        "reading again\n",
        ngMissions.size(), qPrintable(startReport), (reportDue - stallStart) / 1000.0, missing,
        twice, (caughtUp - stallEnd) / 1000.0);
    // The last command's answer, as the station logged it.
    const qint64 lastAnswered = stationLog.firstSeen(
        QStringLiteral("  <MISSION_ID>%1</MISSION_ID>").arg(ngMissions.back()));
    std::printf(
        "[figure] Burst of %d commands (%lld KiB): all answered %.1f s after the first "
        "was written\n",
        kBurstCommands, static_cast<long long>(burst.size() / 1024),
        (lastAnswered - stallStart) / 1000.0);
}

}  // namespace
