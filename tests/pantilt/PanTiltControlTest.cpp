// The pan/tilt control against the head simulator on a pseudo-terminal: the frames it sends,
// the reply assembly and its checksum check, the confirmed moves and their failures, who each
// report is for, presence and the status poll.

#include "app/StationConfig.h"
#include "app/TimerTable.h"
#include "pantilt/PanTiltControl.h"
#include "pantilt/PanTiltReplySink.h"
#include "pantilt/PelcoFrames.h"
#include "tests/pantilt/PseudoTerminal.h"
#include "tests/pantilt/SimulatedHead.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RecordingDialogs.h"
#include "tests/support/WaitUntil.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

namespace {

// Drives CPanTiltControl against a simulated Pelco head on a pseudo-terminal, which it finds
// through STATION_SERIAL_DIR in a temporary folder. Each test opens port 3 and makes the control
// write frames or confirm moves. It then checks three outputs: the lines the simulator logs for
// what it received and sent, the control's own state and log, and the Report values captured by
// RecordingSink. The control reads on the test thread, so waits go through WaitUntil or
// QTest::qWait to let it run.
constexpr auto kServer = PanTiltRequester::ControlServer;
constexpr auto kStation = PanTiltRequester::Station;

// One call to the reply sink. operator== lets whole vectors of reports be compared in EXPECT_EQ.
struct Report {
    PanTiltReply reply;
    double pan;
    double tilt;
    // Defaults to the server, so a three-value initialiser such as {SetPanComplete, 0, 0} expects
    // a report for the server.
    PanTiltRequester requester = kServer;
    bool operator==(const Report&) const = default;
};

// Lets gtest print a Report readably when an expectation fails. Argument-dependent lookup finds it
// because it sits in the same namespace as Report.
void PrintTo(const Report& report, std::ostream* out) {
    *out << PanTiltReplyName(report.reply) << " pan " << report.pan << " tilt " << report.tilt
         << (report.requester == kServer ? " for the server" : " for the station");
}

// Stands in for the control link. It keeps every reply in order, so tests can compare both the
// whole sequence and its count.
class RecordingSink : public PanTiltReplySink {
  public:
    void sendPanTiltReply(PanTiltReply reply, double panDegrees, double tiltDegrees,
                          PanTiltRequester requester) override {
        sent.push_back({reply, panDegrees, tiltDegrees, requester});
    }

    std::vector<Report> sent;
};

using Reports = std::vector<Report>;

class PanTiltControlTest : public ::testing::Test {
  protected:
    // Port 3 maps to the file COM3 in the temporary folder and to the name 'Com3' in the dialogs.
    static constexpr int kPort = 3;

    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        // Points the control and the simulator at the temporary folder, so each test gets its own
        // serial devices. It is set before any port is opened.
        qputenv("STATION_SERIAL_DIR", m_folder.path().toLocal8Bit());
        m_control.setReplySink(&m_sink);
        m_control.setPortNumber(kPort);
        // Collects each pan position text. For example, a pan reply of 9000 gives "* Position :
        // 90.00".
        QObject::connect(&m_control, &CPanTiltControl::panPositionText,
                         [this](const QString& text) { m_panLabels << text; });
    }
    void TearDown() override {
        // Undoes SetUp in reverse order: the port is closed while the variable still points at its
        // folder.
        m_control.ClosePanTiltPort();
        qunsetenv("STATION_SERIAL_DIR");
    }

    // Starts the simulator on the same folder and port. A failed start is reported with the
    // program path, but the head is still returned, so the test goes on and fails at its own
    // checks.
    std::unique_ptr<SimulatedHead> startHead(const QStringList& arguments = {}) {
        auto head = std::make_unique<SimulatedHead>(m_folder.path(), kPort, arguments);
        EXPECT_TRUE(head->isReady()) << SimulatedHead::programPath().toStdString();
        return head;
    }
    bool openPort() { return m_control.OpenPanTiltPort(kPort); }
    // Waits until at least count reports have reached the sink. It returns false on timeout so
    // callers can ASSERT on it.
    bool waitForSent(int count, int timeout_ms = 5000) {
        return WaitUntil([&] { return static_cast<int>(m_sink.sent.size()) >= count; }, timeout_ms);
    }

    QTemporaryDir m_folder;
    MotorConfig m_motor;
    TimerTable m_timers;
    // Built from m_motor and m_timers, which are declared above it so they exist first. Tests
    // change m_motor.Motor_address and query m_timers directly.
    CPanTiltControl m_control{m_motor, m_timers};
    RecordingSink m_sink;
    RecordingDialogs m_dialogs;
    LogCapture m_log;
    QStringList m_panLabels;
};

// Each operation is written to a head that never moves (speed 0), and the simulator's rx line
// shows the bytes it received and how it read them. The last byte is the Pelco sum of the address,
// command and data bytes modulo 256; for set pan 90 that is 01+00+4b+23+28 = 97. Degrees go out in
// hundredths, so pan 90 becomes 9000 and tilt 330 becomes 33000.
TEST_F(PanTiltControlTest, SendsTheFramesOfEachOperation) {
    auto head = startHead({QStringLiteral("--speed"), QStringLiteral("0")});
    ASSERT_TRUE(openPort());
    const struct {
        const char* name;
        std::function<void()> operation;
        const char* received;
    } cases[] = {
        {"up", [&] { m_control.PanTiltMove(Pelco::kUp); }, "rx ff 01 00 08 32 32 6d move up"},
        {"stop", [&] { m_control.PanTiltMove(Pelco::kStop); }, "rx ff 01 00 00 32 32 65 move stop"},
        {"set pan 90", [&] { m_control.PanTilt_Control_Pos(Pelco::kSetPanPosition, 90); },
         "rx ff 01 00 4b 23 28 97 set-pan 9000"},
        {"set tilt 330", [&] { m_control.PanTilt_Control_Pos(Pelco::kSetTiltPosition, 330); },
         "rx ff 01 00 4d 80 e8 b6 set-tilt 33000"},
        {"query pan", [&] { m_control.PanTiltQuery(Pelco::kQueryPan); },
         "rx ff 01 00 51 00 00 52 query-pan"},
        {"initialise", [&] { m_control.WriteInitialiseFrame(); },
         "rx ff 01 00 07 00 fe 06 go-to-preset 254"},
        {"raw frame text", [&] { m_control.WriteFrameText("ff010010323275"); },
         "rx ff 01 00 10 32 32 75 move down"},
    };
    for (const auto& c : cases) {
        // Cleared first, so the count of rx lines checks that each operation wrote exactly one
        // frame.
        head->clearLines();
        c.operation();
        EXPECT_TRUE(head->waitForLine(QString::fromLatin1(c.received))) << c.name;
        EXPECT_EQ(head->linesStartingWith(QStringLiteral("rx ")).size(), 1) << c.name;
    }
    // The control logs each frame it writes as hex text; this is the set-pan 90 frame.
    EXPECT_TRUE(m_log.contains(QStringLiteral("ff01004b232897")));
}

// The head answers only address 2, while the control's frames carry address 1.
TEST_F(PanTiltControlTest, HeadAtAnotherAddressNeitherAnswersNorMoves) {
    auto head = startHead({QStringLiteral("--address"), QStringLiteral("2"),
                           QStringLiteral("--pan"), QStringLiteral("12")});
    ASSERT_TRUE(openPort());
    m_control.PanTiltQuery(Pelco::kQueryPan);
    EXPECT_TRUE(head->waitForLine(QStringLiteral("ignored ff 01 00 51 00 00 52 address 1")));
    m_control.PanTilt_Control_Pos(Pelco::kSetPanPosition, 90);
    EXPECT_TRUE(head->waitForLine(QStringLiteral("ignored ff 01 00 4b 23 28 97 address 1")));
    // Both frames were seen and ignored and nothing was sent back, so the control's pan stays 0.
    EXPECT_EQ(head->linesStartingWith(QStringLiteral("ignored ")).size(), 2);
    EXPECT_TRUE(head->linesStartingWith(QStringLiteral("tx ")).isEmpty());
    EXPECT_EQ(m_control.currentPan(), 0);
    // Changing the config between calls is enough. The next query carries address 2, and the
    // head's 12 degrees arrive as 1200.
    m_motor.Motor_address = 2;
    m_control.PanTiltQuery(Pelco::kQueryPan);
    EXPECT_TRUE(WaitUntil([&] { return m_control.currentPan() == 1200; }))
        << "the configured address is used for every frame";
}

// Pan accepts 0 to 360 degrees; tilt accepts 0 to 90 or 320 to 360. Each refused value returns
// false and logs its axis's range message, as the two log checks show.
TEST_F(PanTiltControlTest, RefusesPositionsOutOfRange) {
    const struct {
        uint8_t command;
        uint16_t degrees;
        bool accepted;
    } cases[] = {
        {Pelco::kSetPanPosition, 360, true},    {Pelco::kSetPanPosition, 361, false},
        {Pelco::kSetPanPosition, 65535, false}, {Pelco::kSetTiltPosition, 90, true},
        {Pelco::kSetTiltPosition, 91, false},   {Pelco::kSetTiltPosition, 319, false},
        {Pelco::kSetTiltPosition, 320, true},   {Pelco::kSetTiltPosition, 360, true},
        {Pelco::kSetTiltPosition, 361, false},
    };
    auto head = startHead();
    ASSERT_TRUE(openPort());
    for (const auto& c : cases) {
        EXPECT_EQ(m_control.PanTilt_Control_Pos(c.command, c.degrees), c.accepted)
            << int(c.command) << " " << c.degrees;
    }
    EXPECT_TRUE(m_log.contains(QStringLiteral(
        "[CSystemDlg::PanTilt_Control_Pos] Skip : Pan 모터 범위는 0° ~ 360°입니다.")));
    EXPECT_TRUE(
        m_log.contains(QStringLiteral("[CSystemDlg::PanTilt_Control_Pos] Skip : Tilt 모터 범위는 "
                                      "0° ~ 90°, 320° ~ 360° 입니다.")));
}

// Each case feeds raw bytes from the head, in one or more writes. It then checks the positions the
// control parsed, the pan labels, and how many replies failed the checksum. Positions are in
// hundredths: 2328 hex is 9000, 1194 is 4500 and 0064 is 100. A reply for address 2, and bytes
// before the ff start byte, are skipped without counting as dropped.
TEST_F(PanTiltControlTest, AssemblesRepliesAcrossAndWithinReads) {
    const struct {
        const char* name;
        QStringList chunks;  // each one write of the head
        uint16_t pan;
        uint16_t tilt;
        QStringList panLabels;
        int dropped;  // "[PanTilt] Reply dropped" lines
    } cases[] = {
        {"split over two reads", {"ff0100", "592328a5"}, 9000, 0, {"* Position : 90.00"}, 0},
        {"two replies in one read",
         {"ff0100592328a5ff01005b119401"},
         9000,
         4500,
         {"* Position : 90.00"},
         0},
        {"other address ignored",
         {"ff0200592328a6ff0100590064be"},
         100,
         0,
         {"* Position : 1.00"},
         0},
        {"noise before the reply", {"0013ff01005b119401"}, 0, 4500, {}, 0},
        {"bad checksum changes nothing", {"ff0100592328a4"}, 0, 0, {}, 1},
        {"good reply after a bad one",
         {"ff01005b1194eeff0100592328a5"},
         9000,
         0,
         {"* Position : 90.00"},
         1},
    };
    auto head = startHead();
    ASSERT_TRUE(openPort());
    // Counts dropped lines across the whole log, so each case compares against the count taken
    // before it.
    const auto droppedLines = [&] {
        return m_log.lines().filter(QStringLiteral("[PanTilt] Reply dropped")).size();
    };
    for (const auto& c : cases) {
        // Resets the head's pan to 0, so the queries below bring the control back to 0/0 before
        // the case's bytes arrive.
        ASSERT_TRUE(head->send(QStringLiteral("pan 0")));
        head->clearLines();
        // Known position before each case: a query per axis, one at a time (a write purges).
        m_control.PanTiltQuery(Pelco::kQueryPan);
        ASSERT_TRUE(head->waitForLine(QStringLiteral("tx ff 01 00 59")));
        QTest::qWait(100);
        m_control.PanTiltQuery(Pelco::kQueryTilt);
        ASSERT_TRUE(head->waitForLine(QStringLiteral("tx ff 01 00 5b")));
        QTest::qWait(100);
        // Without this baseline, a case expecting 0 on an axis would pass on a value left over
        // from an earlier case.
        ASSERT_EQ(m_control.currentPan(), 0);
        ASSERT_EQ(m_control.currentTilt(), 0);
        m_panLabels.clear();
        const auto droppedBefore = droppedLines();
        for (const QString& chunk : c.chunks) {
            ASSERT_TRUE(head->send(QStringLiteral("raw ") + chunk));
            QTest::qWait(100);  // the control reads every 10 ms: each chunk is its own read
        }
        // All three values must match at once. On failure, the message shows what was reached
        // instead.
        EXPECT_TRUE(WaitUntil([&] {
            return m_control.currentPan() == c.pan && m_control.currentTilt() == c.tilt &&
                   droppedLines() - droppedBefore == c.dropped;
        })) << c.name
            << ": pan " << m_control.currentPan() << " tilt " << m_control.currentTilt()
            << " dropped " << droppedLines() - droppedBefore;
        // Only pan replies produce a label. So the tilt-only case expects none, and "other address
        // ignored" expects only the address-1 reply's 1.00.
        EXPECT_EQ(m_panLabels, c.panLabels) << c.name;
    }
}

// A raw pseudo-terminal sends the first four bytes of a pan reply, the control reads them, and
// then a query is written. The write discards the held fragment. The later full reply therefore
// parses alone instead of being joined to the fragment and failing its checksum.
TEST_F(PanTiltControlTest, ReplyFragmentBeforeAWriteIsNotStitchedToTheNextReply) {
    PseudoTerminal head(m_folder.path(), kPort);
    ASSERT_TRUE(openPort());
    const auto fromHex = [](const char* hex) { return QByteArray::fromHex(hex); };
    head.send(fromHex("ff010059"));
    // The bytes are in the port before the control may read them (it reads on this thread).
    QElapsedTimer clock;
    clock.start();
    // msleep runs no events, so the control cannot read while the bytes arrive. Reaching 4 shows
    // the whole fragment sits in the port before any read.
    while (head.unreadOnPort() < 4 && clock.elapsed() < 3000) {
        QThread::msleep(1);
    }
    ASSERT_EQ(head.unreadOnPort(), 4);
    // WaitUntil lets the control's reads run. Zero unread bytes shows the control took the
    // fragment in.
    ASSERT_TRUE(WaitUntil([&] { return head.unreadOnPort() == 0; })) << "the fragment was read";

    ASSERT_TRUE(m_control.PanTiltQuery(Pelco::kQueryPan));
    // The query frame is read straight off the pseudo-terminal: a pan query for address 1 with
    // checksum 52.
    EXPECT_EQ(head.receive(7).toHex(), QByteArray("ff010051000052"));
    head.send(fromHex("ff0100592328a5"));
    ASSERT_TRUE(WaitUntil([&] { return !m_panLabels.isEmpty(); }));
    // Extra time, so any stray parse of leftover bytes would show in the positions or the log.
    QTest::qWait(100);
    EXPECT_EQ(m_control.currentPan(), 9000);
    EXPECT_EQ(m_panLabels, QStringList{QStringLiteral("* Position : 90.00")});
    EXPECT_EQ(m_control.currentTilt(), 0);
    EXPECT_TRUE(m_log.lines().filter(QStringLiteral("[PanTilt] Reply dropped")).isEmpty())
        << "the fragment was dropped at the write, not read as a bad frame";
    // A plain query updates positions but reports nothing to the sink.
    EXPECT_TRUE(m_sink.sent.empty());
}

// The head queues pan replies of 8890, 8910 and 8950 for a target of 9000. Only 8890 gives a "Wait
// Pan Setup" line; 8910 and 8950 fall within tolerance. The move therefore ends on the third reply
// and one SetPanComplete goes out. The position poll timer runs while the move waits and stops at
// the end.
TEST_F(PanTiltControlTest, PanCompletesOnTheSecondReplyWithinTolerance) {
    auto head = startHead({QStringLiteral("--speed"), QStringLiteral("0")});
    ASSERT_TRUE(head->send(QStringLiteral("queue-pan 8890 8910 8950")));
    ASSERT_TRUE(openPort());
    m_control.MovePanTiltTo('K', 90, 0);
    EXPECT_TRUE(m_timers.isActive(CPanTiltControl::kPositionPollTimerId));
    ASSERT_TRUE(waitForSent(1));
    EXPECT_EQ(m_sink.sent, (Reports{{PanTiltReply::SetPanComplete, 0, 0}}));
    EXPECT_TRUE(m_log.contains(QStringLiteral("** Wait Pan Setup #1 = 1 (9000/8890)")));
    EXPECT_EQ(m_log.lines().filter(QStringLiteral("** Wait Pan Setup")).size(), 1);
    EXPECT_TRUE(m_log.contains(QStringLiteral("**SET_PAN_TILT_COMPLETE / END : Pan(9000/8950)")));
    EXPECT_FALSE(m_timers.isActive(CPanTiltControl::kPositionPollTimerId));
    // One query per queued reply: three in all, and none after completion.
    EXPECT_EQ(head->linesStartingWith(QStringLiteral("rx ff 01 00 51")).size(), 3);
}

// A head at speed 0 never leaves pan 0, so every reply misses the target. The logged count reaches
// 16 and never 17. At that point SetPanNg goes out, the poll timer stops, and no set operation is
// left waiting.
TEST_F(PanTiltControlTest, PanFailsAfterTheFifteenthCountedReply) {
    auto head = startHead({QStringLiteral("--speed"), QStringLiteral("0")});
    ASSERT_TRUE(openPort());
    m_control.MovePanTiltTo('K', 90, 0);
    // 30 s leaves room for all the counted replies to arrive.
    ASSERT_TRUE(waitForSent(1, 30000));
    EXPECT_EQ(m_sink.sent, (Reports{{PanTiltReply::SetPanNg, 0, 0}}));
    EXPECT_TRUE(m_log.contains(QStringLiteral("** Wait Pan Setup #1 = 16 (9000/0)")));
    EXPECT_TRUE(m_log.lines().filter(QStringLiteral("= 17 (")).isEmpty());
    EXPECT_FALSE(m_timers.isActive(CPanTiltControl::kPositionPollTimerId));
    EXPECT_FALSE(m_control.isSetOperationWaiting());
}

// A silent head answers nothing, so the tilt move can only end by time. The report comes no sooner
// than kUnansweredLimitMs (with 100 ms slack) and is SetTiltNg. Meanwhile the control keeps
// sending tilt queries, at least ten of them.
TEST_F(PanTiltControlTest, UnansweredSetOperationFailsAfterItsTimeLimit) {
    auto head = startHead({QStringLiteral("--silent")});
    ASSERT_TRUE(openPort());
    QElapsedTimer clock;
    clock.start();
    m_control.MovePanTiltTo('M', 0, 30);
    // The extra 20 s keeps a slow run from failing on the wait itself.
    ASSERT_TRUE(waitForSent(1, CPanTiltControl::kUnansweredLimitMs + 20000));
    EXPECT_GE(clock.elapsed(), CPanTiltControl::kUnansweredLimitMs - 100);
    EXPECT_EQ(m_sink.sent, (Reports{{PanTiltReply::SetTiltNg, 0, 0}}));
    EXPECT_FALSE(m_timers.isActive(CPanTiltControl::kPositionPollTimerId));
    EXPECT_FALSE(m_control.isSetOperationWaiting());
    EXPECT_GE(head->linesStartingWith(QStringLiteral("rx ff 01 00 53")).size(), 10);
}

// For an 'N' move, the control sends set-pan first and sends set-tilt only after two pan replies
// within tolerance. It then reports one SetPanTiltComplete. Speed 400 lets the head arrive, so the
// final positions are 10 and 20 degrees in hundredths.
TEST_F(PanTiltControlTest, MoveToBothSendsTheTiltAfterThePanArrived) {
    auto head = startHead({QStringLiteral("--speed"), QStringLiteral("400")});
    ASSERT_TRUE(openPort());
    m_control.MovePanTiltTo('N', 10, 20);
    ASSERT_TRUE(waitForSent(1, 15000));
    EXPECT_EQ(m_sink.sent, (Reports{{PanTiltReply::SetPanTiltComplete, 0, 0}}));
    const QStringList received = head->linesStartingWith(QStringLiteral("rx "));
    // Indexes into the ordered rx lines. setTilt > setPan proves the order, and the slice between
    // them holds the pan queries.
    const int setPan = received.indexOf(QRegularExpression(QStringLiteral(".*set-pan 1000$")));
    const int setTilt = received.indexOf(QRegularExpression(QStringLiteral(".*set-tilt 2000$")));
    ASSERT_GE(setPan, 0);
    ASSERT_GT(setTilt, setPan);
    EXPECT_EQ(received.mid(setPan, setTilt - setPan).filter(QStringLiteral("query-pan")).size(), 2)
        << "two pan replies within tolerance before the tilt";
    EXPECT_EQ(m_control.currentPan(), 1000);
    EXPECT_EQ(m_control.currentTilt(), 2000);
}

// StartUp opens the port itself and sets initFlag while it moves the head from pan 100 to pan 0,
// tilt 45 degrees. When the flag clears, the end is logged and skipped, and the sink receives
// nothing.
TEST_F(PanTiltControlTest, StartUpMovesToItsHomeWithoutTellingTheServer) {
    auto head = startHead({QStringLiteral("--speed"), QStringLiteral("400"),
                           QStringLiteral("--pan"), QStringLiteral("100")});
    ASSERT_TRUE(m_control.StartUp());
    EXPECT_TRUE(m_control.initFlag());
    ASSERT_TRUE(WaitUntil([&] { return !m_control.initFlag(); }, 15000));
    EXPECT_TRUE(m_log.contains(QStringLiteral("[Init] PAN TILT COMPLETE")));
    EXPECT_TRUE(m_log.contains(QStringLiteral("[Skip] SET_PAN_TILT_COMPLETE")));
    EXPECT_TRUE(m_sink.sent.empty());
    EXPECT_EQ(m_control.currentPan(), 0);
    EXPECT_EQ(m_control.currentTilt(), 4500);
    EXPECT_FALSE(m_timers.isActive(CPanTiltControl::kPositionPollTimerId));
}

// Each case runs on a fresh head and checks which requester the single end report names. An
// "arrives" head moves at speed 400; a "staysAway" head stays at pan 5, so its moves fail. StartUp
// and a move made while initFlag is set report for the station here, and a successful start-up
// reports nothing. When two pan moves overlap, the report names the server in either order.
TEST_F(PanTiltControlTest, EachEndIsReportedForWhoeverAskedForTheMove) {
    using R = PanTiltReply;
    const QStringList arrives{QStringLiteral("--speed"), QStringLiteral("400")};
    const QStringList staysAway{QStringLiteral("--speed"), QStringLiteral("0"),
                                QStringLiteral("--pan"), QStringLiteral("5")};
    const struct {
        const char* name;
        QStringList head;
        std::function<void()> move;
        Reports expected;
    } cases[] = {
        {"server's pan arrives",
         arrives,
         [&] { m_control.MovePanTiltTo('K', 20, 0); },
         {{R::SetPanComplete, 0, 0, kServer}}},
        {"setup page's pan arrives",
         arrives,
         [&] { m_control.MovePanTiltTo('K', 20, 0, kStation); },
         {{R::SetPanComplete, 0, 0, kStation}}},
        {"server's tilt never arrives",
         staysAway,
         [&] { m_control.MovePanTiltTo('M', 0, 30); },
         {{R::SetTiltNg, 0, 0, kServer}}},
        {"setup page's tilt never arrives",
         staysAway,
         [&] { m_control.MovePanTiltTo('M', 0, 30, kStation); },
         {{R::SetTiltNg, 0, 0, kStation}}},
        {"server's pan and tilt arrive",
         arrives,
         [&] {
             // Cleared so the move counts as the server's; the later case shows that with the flag
             // set, the end is reported for the station.
             m_control.setInitFlag(false);  // as SET_PAN_TILT does
             m_control.MovePanTiltTo('N', 10, 20);
         },
         {{R::SetPanTiltComplete, 0, 0, kServer}}},
        {"setup page's pan and tilt never arrive",
         staysAway,
         [&] { m_control.MovePanTiltTo('N', 10, 20, kStation); },
         {{R::SetPanTiltNg, 0, 0, kStation}}},
        {"start-up move never arrives",
         staysAway,
         [&] { EXPECT_TRUE(m_control.StartUp()); },
         {{R::SetPanTiltNg, 0, 0, kStation}}},
        {"start-up move arrives", arrives, [&] { EXPECT_TRUE(m_control.StartUp()); }, {}},
        {"initialisation move never arrives, though not called as the station's",
         staysAway,
         [&] {
             // The requester argument defaults to the server, yet the failure is reported for the
             // station because the flag is set.
             m_control.setInitFlag(true);  // as INIT_PAN_TILT does before its ticks
             m_control.MovePanTiltTo('N', 0, 45);
         },
         {{R::SetPanTiltNg, 0, 0, kStation}}},
        {"station retargets the server's waiting pan",
         arrives,
         [&] {
             // The station's second move retargets the same wait, but the report still names the
             // server.
             m_control.MovePanTiltTo('K', 20, 0);
             m_control.MovePanTiltTo('K', 30, 0, kStation);
         },
         {{R::SetPanComplete, 0, 0, kServer}}},
        {"server takes over the station's pan",
         arrives,
         [&] {
             m_control.MovePanTiltTo('K', 30, 0, kStation);
             m_control.MovePanTiltTo('K', 20, 0);
         },
         {{R::SetPanComplete, 0, 0, kServer}}},
    };
    for (const auto& c : cases) {
        auto head = startHead(c.head);
        // Reset for each case, since the cases set or clear the flag in different ways.
        m_control.setInitFlag(false);
        m_sink.sent.clear();
        ASSERT_TRUE(openPort()) << c.name;
        c.move();
        // The status poll's replies count as well; polling often makes a failure come soon.
        EXPECT_TRUE(WaitUntil(
            [&] {
                // Polling the status while a move waits brings extra query replies, which the
                // control counts toward the move's end.
                if (m_control.isSetOperationWaiting()) {
                    m_control.PollStatus();
                    QTest::qWait(60);
                }
                return !m_control.isSetOperationWaiting();
            },
            30000))
            << c.name;
        // Gives any second, unwanted report time to arrive before the comparison.
        QTest::qWait(100);
        EXPECT_EQ(m_sink.sent, c.expected) << c.name;
        // Closed per case so the next head can take the same port.
        m_control.ClosePanTiltPort();
    }
}

// RequestPanPosition waits for a pan reply to answer the server; a tilt reply arriving in between
// only updates the tilt. After that, plain queries and PollStatus change positions without another
// report, so the sink still holds one.
TEST_F(PanTiltControlTest, PositionRequestIsAnsweredOnlyByItsOwnAxis) {
    auto head = startHead({QStringLiteral("--silent")});
    ASSERT_TRUE(openPort());
    m_control.RequestPanPosition();
    // The silent head logs the query but holds back its reply, leaving the request open.
    ASSERT_TRUE(head->waitForLine(QStringLiteral("silent pan-reply")));
    // A tilt reply in between, as the status poll's query brings it.
    ASSERT_TRUE(head->send(QStringLiteral("raw ff01005b119401")));
    ASSERT_TRUE(WaitUntil([&] { return m_control.currentTilt() == 4500; }));
    QTest::qWait(50);
    EXPECT_TRUE(m_sink.sent.empty()) << "GET_PAN is not answered with a tilt";
    ASSERT_TRUE(head->send(QStringLiteral("raw ff0100592328a5")));
    ASSERT_TRUE(waitForSent(1));
    // The 9000 in the reply becomes 90 degrees; tilt is 0 in a pan-only answer.
    EXPECT_EQ(m_sink.sent, (Reports{{PanTiltReply::GetPanAck, 90, 0, kServer}}));

    // The setup page's query buttons and the status poll only refresh the positions.
    ASSERT_TRUE(head->send(QStringLiteral("silent off")));
    ASSERT_TRUE(head->send(QStringLiteral("pan 1234")));
    m_control.PanTiltQuery(Pelco::kQueryPan);
    ASSERT_TRUE(WaitUntil([&] { return m_control.currentPan() == 1234; }));
    ASSERT_TRUE(head->send(QStringLiteral("tilt 2345")));
    m_control.PanTiltQuery(Pelco::kQueryTilt);
    ASSERT_TRUE(WaitUntil([&] { return m_control.currentTilt() == 2345; }));
    ASSERT_TRUE(head->send(QStringLiteral("pan 100")));
    m_control.PollStatus();
    ASSERT_TRUE(WaitUntil([&] { return m_control.currentPan() == 100; }));
    QTest::qWait(100);
    EXPECT_EQ(m_sink.sent.size(), 1u);
}

TEST_F(PanTiltControlTest, PositionQueriesAnswerTheServer) {
    auto head = startHead({QStringLiteral("--pan"), QStringLiteral("12"), QStringLiteral("--tilt"),
                           QStringLiteral("330.5")});
    ASSERT_TRUE(openPort());
    m_control.RequestPanTiltPosition();
    ASSERT_TRUE(waitForSent(1));
    EXPECT_EQ(m_sink.sent.back(), (Report{PanTiltReply::GetPanTiltAck, 12, 330.5}));
    m_control.RequestPanPosition();
    ASSERT_TRUE(waitForSent(2));
    EXPECT_EQ(m_sink.sent.back(), (Report{PanTiltReply::GetPanAck, 12, 0}));
    m_control.RequestTiltPosition();
    ASSERT_TRUE(waitForSent(3));
    EXPECT_EQ(m_sink.sent.back(), (Report{PanTiltReply::GetTiltAck, 0, 330.5}));
    QTest::qWait(200);
    EXPECT_EQ(m_sink.sent.size(), 3u) << "a position reply goes out once";
}

// With no sink, the reply goes to the log instead, with both positions shown to two decimals.
TEST_F(PanTiltControlTest, ReplyWithoutAControlLinkIsLogged) {
    auto head = startHead({QStringLiteral("--pan"), QStringLiteral("12.5")});
    ASSERT_TRUE(openPort());
    m_control.setReplySink(nullptr);
    m_control.RequestPanPosition();
    EXPECT_TRUE(WaitUntil([&] {
        return m_log.contains(
            QStringLiteral("[PanTilt] GET_PAN_ACK (pan 12.50, tilt 0.00) : no control link"));
    })) << m_log.lines().join('\n').toStdString();
    EXPECT_TRUE(m_sink.sent.empty());
}

// When the simulator removes its port, the control shows one disconnect dialog naming Com3 and
// marks itself disconnected. It also stops the receive and presence timers, refuses status polls,
// and logs the failed write.
TEST_F(PanTiltControlTest, PortThatVanishesIsClosedWithItsMessage) {
    auto head = startHead();
    ASSERT_TRUE(openPort());
    EXPECT_TRUE(m_timers.isActive(CPanTiltControl::kReceiveTimerId));
    EXPECT_TRUE(m_timers.isActive(CPanTiltControl::kPresenceTimerId));
    ASSERT_TRUE(head->send(QStringLiteral("vanish")));
    ASSERT_TRUE(WaitUntil([&] { return !m_dialogs.messages().empty(); }, 5000));
    const auto messages = m_dialogs.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, QStringLiteral("[ERROR]Pan/Tilt 모터 연결해제"));
    EXPECT_EQ(messages[0].text, QStringLiteral("'Com3' Pan/Tilt 모터 연결 해제"));
    EXPECT_FALSE(m_control.isConnected());
    EXPECT_FALSE(m_timers.isActive(CPanTiltControl::kReceiveTimerId));
    EXPECT_FALSE(m_timers.isActive(CPanTiltControl::kPresenceTimerId));
    EXPECT_FALSE(m_control.PollStatus()) << "PANTILT reads 0 without the port";
    EXPECT_TRUE(m_log.contains(QStringLiteral("[WriteCommand] Could not send a remote command")));
}

// Checks the simulator alone: a non-hex raw command is logged as bad, and the head keeps
// answering.
TEST_F(PanTiltControlTest, SimulatorSurvivesARawCommandThatIsNotHex) {
    auto head = startHead();
    head->write(QStringLiteral("raw zz"));
    EXPECT_TRUE(head->waitForLine(QStringLiteral("bad raw zz")));
    EXPECT_TRUE(head->send(QStringLiteral("pan 100"))) << "still running";
}

// After a close, the first PollStatus only reopens the port and signals connectionChanged(true),
// sending nothing. The next PollStatus queries both axes and updates the positions without a
// report.
TEST_F(PanTiltControlTest, StatusPollReopensAClosedPortThenQueriesBothAxes) {
    auto head = startHead({QStringLiteral("--pan"), QStringLiteral("12"), QStringLiteral("--tilt"),
                           QStringLiteral("34")});
    ASSERT_TRUE(openPort());
    // Held by shared_ptr because the lambda has no context object. It stays connected for the life
    // of m_control, which outlives this test body's locals.
    auto connected = std::make_shared<bool>(true);
    QObject::connect(&m_control, &CPanTiltControl::connectionChanged,
                     [connected](bool now) { *connected = now; });
    m_control.ClosePanTiltPort();
    EXPECT_FALSE(*connected);
    head->clearLines();
    EXPECT_TRUE(m_control.PollStatus());
    EXPECT_TRUE(m_control.isConnected());
    EXPECT_TRUE(*connected);
    QTest::qWait(200);
    EXPECT_TRUE(head->linesStartingWith(QStringLiteral("rx ")).isEmpty()) << "no query this pass";
    EXPECT_TRUE(m_control.PollStatus());
    EXPECT_TRUE(head->waitForLine(QStringLiteral("rx ff 01 00 53 00 00 54 query-tilt")));
    EXPECT_TRUE(WaitUntil(
        [&] { return m_control.currentPan() == 1200 && m_control.currentTilt() == 3400; }));
    EXPECT_TRUE(m_sink.sent.empty());
}

// A plain file named COM3 makes the port present but not openable. The open-failure dialog appears
// once, and PollStatus keeps returning true without repeating it. After the file is removed
// PollStatus returns false, and when the file reappears the dialog shows again. Port 0 is refused
// with no dialog.
TEST_F(PanTiltControlTest, OpenFailureOfAPresentPortIsShownOncePerPortState) {
    const QString path = m_folder.path() + QStringLiteral("/COM3");
    auto createPlainFile = [&] {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    createPlainFile();  // present, but no serial line behind it
    EXPECT_FALSE(openPort());
    ASSERT_EQ(m_dialogs.messages().size(), 1u);
    EXPECT_EQ(m_dialogs.messages()[0].caption, QStringLiteral("[ERROR]Pan/Tilt 모터 연결실패"));
    EXPECT_EQ(
        m_dialogs.messages()[0].text,
        QStringLiteral("'Com3' Pan/Tilt 모터 연결 실패, Pan/Tilt 모터 디바이스 확인해 주세요."));
    for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(m_control.PollStatus());
    }
    EXPECT_EQ(m_dialogs.messages().size(), 1u) << "no repeat while nothing changed";

    QFile::remove(path);
    EXPECT_FALSE(m_control.PollStatus());
    createPlainFile();
    EXPECT_TRUE(m_control.PollStatus());
    EXPECT_EQ(m_dialogs.messages().size(), 2u) << "shown again after the port came back";
    EXPECT_FALSE(m_control.OpenPanTiltPort(0)) << "port numbers start at 1";
    EXPECT_EQ(m_dialogs.messages().size(), 2u);
}

}  // namespace
