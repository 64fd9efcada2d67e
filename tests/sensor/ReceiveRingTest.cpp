/*
 * Tests CReceiveRing, a ring of kSlotCount slots filled by a producer through reserve/commit or
 * store and drained by a consumer through take. take hands out a chunk only after a later one has
 * been committed, so the newest chunk always stays held back. A full ring drops each incoming
 * chunk with one log line, and the chunk stored just before the drops comes out of take with the
 * gap flag set. WaitForChunk puts the consumer to sleep until a chunk can be taken, WakeConsumer
 * is called, or its limit passes. reset empties the slots, the received flag and any pending wake.
 */
#include "sensor/ReceiveRing.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

// With one chunk stored, take gives -1. Storing "de" releases "abc" with length 3 and no gap, and
// "de" is then the held-back chunk.
TEST(ReceiveRing, FirstChunkIsTakenOnlyAfterASecond) {
    CReceiveRing ring;
    const char* data = nullptr;
    bool gap = false;
    EXPECT_FALSE(ring.dataReceived());
    ASSERT_TRUE(ring.store("abc", 3));
    EXPECT_TRUE(ring.dataReceived());
    EXPECT_EQ(ring.take(&data, &gap), -1);
    ASSERT_TRUE(ring.store("de", 2));
    ASSERT_EQ(ring.take(&data, &gap), 3);
    EXPECT_EQ(std::string(data, 3), "abc");
    EXPECT_FALSE(gap);
    EXPECT_EQ(ring.take(&data, &gap), -1);
}

TEST(ReceiveRing, FullRingDropsEachChunkWithOneLineAndMarksTheGap) {
    CReceiveRing ring;
    LogCapture log;
    // Filling without copying keeps the test from committing half a gigabyte.
    int stored = 0;
    // reserve gives nullptr once no slot is free. commit(1) marks one byte without writing it,
    // which is how the ring fills this fast.
    while (ring.reserve() != nullptr) {
        ring.commit(1);
        ++stored;
        // Head never reaches tail while chunks are held, so only kSlotCount - 1 chunks fit.
        ASSERT_NE(ring.head(), ring.tail());
    }
    EXPECT_EQ(stored, CReceiveRing::kSlotCount - 1);
    // Each rejected store returns false and logs its own line with its length.
    EXPECT_FALSE(ring.store("0123456789", 10));
    EXPECT_FALSE(ring.store("01234", 5));
    // Dropped chunks leave head where the last accepted commit put it.
    EXPECT_EQ(ring.head(), CReceiveRing::kSlotCount - 1);
    EXPECT_EQ(log.lines(),
              QStringList({"[Rx Len=10]Queue Overflow....!!!", "[Rx Len=5]Queue Overflow....!!!"}));

    const char* data = nullptr;
    bool gap = false;
    int taken = 0;
    while (ring.take(&data, &gap) >= 0) {
        ++taken;
        ASSERT_FALSE(gap) << taken;
    }
    EXPECT_EQ(taken, stored - 1);  // the last stored chunk waits for a further one
    // Storing "x" releases the last chunk stored before the drops, and that chunk carries gap =
    // true.
    ASSERT_TRUE(ring.store("x", 1));
    ASSERT_EQ(ring.take(&data, &gap), 1);
    EXPECT_TRUE(gap) << "the chunk before the dropped ones announces the gap";
    // "y" releases "x", which came after the gap, so the flag is clear again.
    ASSERT_TRUE(ring.store("y", 1));
    ASSERT_EQ(ring.take(&data, &gap), 1);
    EXPECT_EQ(*data, 'x');
    EXPECT_FALSE(gap);
}

TEST(ReceiveRing, ResetEmptiesTheRing) {
    CReceiveRing ring;
    ring.store("a", 1);
    ring.store("b", 1);
    ring.reset();
    EXPECT_EQ(ring.head(), 0);
    EXPECT_EQ(ring.tail(), 0);
    EXPECT_FALSE(ring.dataReceived());
}

// The consumer sleeps in WaitForChunk whenever it has nothing to take. Every wait has a long
// limit: an arrival slept through would show as a wait that ran out.
TEST(ReceiveRing, ProducerAndConsumerThreadsSeeEveryChunkInOrder) {
    CReceiveRing ring;
    constexpr int kChunks = 200000;  // wraps the ring twice
    std::thread producer([&] {
        // Values 0 to kChunks are committed: one beyond what the consumer reads, so that value
        // kChunks - 1 has a successor and can be taken.
        for (int i = 0; i < kChunks + 1;) {
            char* slot = ring.reserve();
            // A full ring makes the producer yield and retry the same value, so no number is
            // skipped.
            if (slot == nullptr) {
                std::this_thread::yield();
                continue;
            }
            std::memcpy(slot, &i, sizeof(i));
            ring.commit(sizeof(i));
            ++i;
            if (i % 1000 == 0) {
                // Lets the consumer run dry and sleep now and then.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
    });
    int expected = 0;
    int waitsRunOut = 0;
    const char* data = nullptr;
    bool gap = false;
    while (expected < kChunks) {
        const int length = ring.take(&data, &gap);
        if (length < 0) {
            // With a 10 s limit, a wait that runs out means the wake from a commit was missed
            // while the consumer slept.
            waitsRunOut += ring.WaitForChunk(10000) ? 0 : 1;
            continue;
        }
        ASSERT_EQ(length, 4);
        int value;
        std::memcpy(&value, data, sizeof(value));
        // Each 4-byte chunk must hold the next integer, so any loss, duplicate or reordering fails
        // here.
        ASSERT_EQ(value, expected);
        ++expected;
    }
    producer.join();
    EXPECT_EQ(waitsRunOut, 0);
}

TEST(ReceiveRing, WaitEndsOnATakeableChunkOrAWakeAndOtherwiseAtItsLimit) {
    using Clock = std::chrono::steady_clock;
    struct Case {
        const char* name;
        std::function<void(CReceiveRing&)> before;  // on this thread, before the wait
        std::function<void(CReceiveRing&)> during;  // on another thread, 50 ms into the wait
        int limit_ms;
        bool woken;
    };
    // Each case sets how the ring looks before the wait, what another thread does 50 ms into it,
    // and whether the wait must report an end before its limit.
    const std::vector<Case> cases = {
        {"nothing arrives", {}, {}, 100, false},
        // The only chunk cannot be taken yet: a further one must follow it.
        {"a first chunk alone", {}, [](CReceiveRing& r) { r.store("a", 1); }, 300, false},
        {"a second chunk", [](CReceiveRing& r) { r.store("a", 1); },
         [](CReceiveRing& r) { r.store("b", 1); }, 20000, true},
        {"a chunk already takeable",
         [](CReceiveRing& r) {
             // Two stores make "a" takeable before the wait starts, so the wait must return at
             // once.
             r.store("a", 1);
             r.store("b", 1);
         },
         {},
         20000,
         true},
        {"a wake", {}, [](CReceiveRing& r) { r.WakeConsumer(); }, 20000, true},
        {"a wake before the wait", [](CReceiveRing& r) { r.WakeConsumer(); }, {}, 20000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CReceiveRing ring;
        if (c.before) {
            c.before(ring);
        }
        std::thread other([&] {
            if (c.during) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                c.during(ring);
            }
        });
        const auto start = Clock::now();
        EXPECT_EQ(ring.WaitForChunk(c.limit_ms), c.woken);
        const auto waited = Clock::now() - start;
        other.join();
        // Woken cases must finish well inside their 20 s limit. Cases that are not woken must last
        // at least their full limit.
        if (c.woken) {
            EXPECT_LT(waited, std::chrono::seconds(10));
        } else {
            EXPECT_GE(waited, std::chrono::milliseconds(c.limit_ms));
        }
    }
}

TEST(ReceiveRing, AWakeEndsOneWaitAndAResetForgetsIt) {
    CReceiveRing ring;
    ring.WakeConsumer();
    // A wake given before any wait is kept and ends the next wait.
    EXPECT_TRUE(ring.WaitForChunk(20000));
    EXPECT_FALSE(ring.WaitForChunk(20)) << "a wake is used up by the wait it ended";
    ring.WakeConsumer();
    // reset also discards the pending wake, so the following wait runs to its limit.
    ring.reset();
    EXPECT_FALSE(ring.WaitForChunk(20)) << "a new link does not inherit the old one's stop";
}

// reserveSeveral fills up to `most` pointers with the slots that successive reserve calls would
// return, stopping before the tail. For example, kSlotCount - 3 chunks stored with all but the
// last taken leaves head and tail one slot apart, so 16 slots are free across the wrap to slot 0.
// kSlotCount - 4 stored and none taken leaves exactly 3 free.
TEST(ReceiveRing, SeveralSlotsAreTheOnesReserveWouldGiveInTurnUpToTheTail) {
    struct Case {
        const char* name;
        int stored;  // chunks committed (and taken, when `taken`) before
        bool taken;
        int most;
        int expected;
    };
    const Case cases[] = {
        {"empty ring", 0, false, 16, 16},
        {"across the end of the slots", CReceiveRing::kSlotCount - 3, true, 16, 16},
        {"three free slots", CReceiveRing::kSlotCount - 4, false, 16, 3},
        {"full", CReceiveRing::kSlotCount - 1, false, 16, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CReceiveRing ring;
        for (int i = 0; i < c.stored; ++i) {
            ring.reserve();
            ring.commit(1, false);
        }
        const char* data = nullptr;
        bool gap = false;
        // Draining stops at the held-back chunk, so tail ends one slot behind head.
        while (c.taken && ring.take(&data, &gap) >= 0) {
        }
        char* targets[16] = {};
        ASSERT_EQ(ring.reserveSeveral(targets, c.most), c.expected);
        for (int i = 0; i < c.expected; ++i) {
            // Each given pointer must match the next reserve, and the commit moves head on for the
            // following check.
            ASSERT_EQ(ring.reserve(), targets[i]) << i;
            ring.commit(1, false);
        }
        if (c.expected < c.most) {
            // When fewer than `most` slots came back, the ring is full afterwards.
            EXPECT_EQ(ring.reserve(), nullptr) << "the free slots were all given";
        }
    }
}
