// Every frame the station writes reaches the head, in order: a long run of moves and status polls,
// a head that stops reading while frames queue up, and a line so full that a write cannot leave,
// which must fail within its limit instead of waiting or dropping what is already queued. The
// head is the simulator; its log of received frames is the record.

#include "app/StationConfig.h"
#include "app/TimerTable.h"
#include "pantilt/PanTiltControl.h"
#include "pantilt/PelcoFrames.h"
#include "pantilt/SerialPort.h"
#include "tests/pantilt/SimulatedHead.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WaitUntil.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int kPort = 5;
constexpr int kFrames = 1000;

// What the simulator says it received, without the "rx " and the frame's hex: "set-pan 9000",
// "query-pan".
QStringList ReceivedMeanings(SimulatedHead& head) {
    QStringList meanings;
    for (const QString& line : head.linesStartingWith(QStringLiteral("rx "))) {
        // "rx ff 01 00 4b 23 28 97 set-pan 9000": seven bytes of hex take 20 characters.
        meanings << line.mid(3 + 20 + 1);
    }
    return meanings;
}

bool WaitForReceived(SimulatedHead& head, int count) {
    return WaitUntil([&] { return head.linesStartingWith(QStringLiteral("rx ")).size() >= count; },
                     60000);
}

QStringList FirstOf(const QStringList& list, int count) {
    return list.mid(0, count);
}

class SerialDeliveryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        qputenv("STATION_SERIAL_DIR", m_folder.path().toLocal8Bit());
        m_head = std::make_unique<SimulatedHead>(m_folder.path(), kPort,
                                                 QStringList{QStringLiteral("--speed"), "0"});
        ASSERT_TRUE(m_head->isReady()) << SimulatedHead::programPath().toStdString();
        m_control.setPortNumber(kPort);
    }
    void TearDown() override {
        m_control.ClosePanTiltPort();
        m_head.reset();
        qunsetenv("STATION_SERIAL_DIR");
    }

    // Moves to varying pan positions between status polls, so that order shows in the values.
    // Written back to back with no event loop in between: nothing but these calls writes.
    QStringList writeMovesAndPolls() {
        QStringList expected;
        for (int k = 0; k < kFrames; ++k) {
            if (k % 2 == 0) {
                const auto pan = static_cast<uint16_t>((k / 2) % 361);
                m_control.MovePanTiltTo('K', pan, 0, PanTiltRequester::Station);
                expected << QStringLiteral("set-pan %1").arg(pan * 100);
            } else {
                EXPECT_TRUE(m_control.PollStatus());
                expected << QStringLiteral("query-pan");
            }
        }
        return expected;
    }

    QTemporaryDir m_folder;
    std::unique_ptr<SimulatedHead> m_head;
    MotorConfig m_motor;
    TimerTable m_timers;
    CPanTiltControl m_control{m_motor, m_timers};
    LogCapture m_log;
};

TEST_F(SerialDeliveryTest, ThousandMovesAndStatusPollsArriveInOrder) {
    ASSERT_TRUE(m_control.OpenPanTiltPort(kPort));
    const QStringList expected = writeMovesAndPolls();
    ASSERT_TRUE(WaitForReceived(*m_head, kFrames))
        << ReceivedMeanings(*m_head).size() << " of " << kFrames << " frames arrived";
    // The poll timer and the replies add frames after these; the first thousand are ours.
    EXPECT_EQ(FirstOf(ReceivedMeanings(*m_head), kFrames), expected);
    EXPECT_TRUE(m_head->linesStartingWith(QStringLiteral("noise ")).isEmpty());
    EXPECT_TRUE(m_head->linesStartingWith(QStringLiteral("bad-checksum ")).isEmpty());
    EXPECT_TRUE(m_log.lines().filter(QStringLiteral("Could not send")).isEmpty());
}

TEST_F(SerialDeliveryTest, FramesQueuedWhileTheHeadDoesNotReadAllArriveInOrder) {
    ASSERT_TRUE(m_head->send(QStringLiteral("reading off")));
    ASSERT_TRUE(m_control.OpenPanTiltPort(kPort));
    // 7000 bytes: more than the pseudo-terminal's reader buffer holds, so most of them are still
    // output of the port, which a write must not discard.
    const QStringList expected = writeMovesAndPolls();
    EXPECT_TRUE(m_head->linesStartingWith(QStringLiteral("rx ")).isEmpty()) << "the head slept";
    EXPECT_TRUE(m_log.lines().filter(QStringLiteral("Could not send")).isEmpty())
        << "the queue had room: every write succeeded";
    ASSERT_TRUE(m_head->send(QStringLiteral("reading on")));
    ASSERT_TRUE(WaitForReceived(*m_head, kFrames))
        << ReceivedMeanings(*m_head).size() << " of " << kFrames << " frames arrived";
    EXPECT_EQ(FirstOf(ReceivedMeanings(*m_head), kFrames), expected);
    EXPECT_TRUE(m_head->linesStartingWith(QStringLiteral("noise ")).isEmpty());
}

TEST_F(SerialDeliveryTest, WriteThatCannotLeaveFailsWithinItsLimitAndLosesNothingQueued) {
    ASSERT_TRUE(m_head->send(QStringLiteral("reading off")));
    CSerialPort port;
    port.SetWriteMode(CSerialPort::HexMode);
    ASSERT_TRUE(port.Open(kPort));
    const int limitMs = CSerialPort::WriteLimitMs(Pelco::kFrameSize);
    ASSERT_EQ(limitMs, 240) << "thirty times a frame's 8 ms at 9600 baud";

    // Frames go into the pseudo-terminal until it is full; the head reads none of them.
    QStringList expected;
    qint64 failedAfterMs = -1;
    for (int k = 0; k < 100000 && failedAfterMs < 0; ++k) {
        const auto value = static_cast<uint16_t>(k % 36000);
        QElapsedTimer clock;
        clock.start();
        if (port.WriteCommand(
                PelcoFrameText(PelcoSetPositionFrame(1, Pelco::kSetTiltPosition, value)))) {
            expected << QStringLiteral("set-tilt %1").arg(value);
        } else {
            failedAfterMs = clock.elapsed();
        }
    }
    ASSERT_GE(failedAfterMs, 0) << "a line nobody reads must refuse a write at some point";
    EXPECT_GE(failedAfterMs, limitMs) << "it waited its limit before it gave up";
    // Generous above: only a write that waits without bound (or far too long) fails this.
    EXPECT_LT(failedAfterMs, limitMs + 5000);
    EXPECT_EQ(m_log.lines().size(), 1) << m_log.lines().join('\n').toStdString();
    EXPECT_EQ(m_log.lines().filter(QStringLiteral("Could not send a remote message.")).size(), 1);
    ASSERT_GT(expected.size(), 100) << "the queue took frames before it was full";

    ASSERT_TRUE(m_head->send(QStringLiteral("reading on")));
    ASSERT_TRUE(WaitForReceived(*m_head, expected.size()))
        << ReceivedMeanings(*m_head).size() << " of " << expected.size() << " frames arrived";
    // The refused frame may have left its first bytes; they complete no frame of their own.
    QTest::qWait(200);
    EXPECT_EQ(ReceivedMeanings(*m_head), expected);
}

}  // namespace
