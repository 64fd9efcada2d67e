// The send queue on its own: which messages a connection carries and in what order, how a message
// cut by the end of its connection comes back, the limit, and many senders against one writer
// while connections end and begin (also under ThreadSanitizer).
#include "app/SendQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Message = SendQueue::Message;
using PushResult = SendQueue::PushResult;
// The four outcomes of Push, written as {queued, overflowed}, so that one EXPECT_EQ checks both
// fields at once.
const PushResult kQueued{true, false};
const PushResult kDropped{false, false};
const PushResult kOverflowedAndKept{true, true};
const PushResult kOverflowedAndDropped{false, true};

// Takes up to `chunk` bytes per call, and nothing once `budget` bytes have been taken.
struct RecordingWriter {
    // Collects every byte accepted across all calls to the returned write function, in order.
    std::string bytes;
    // Both limits start at 1 << 30, far more than any message here, so a test only lowers the one
    // it needs.
    qsizetype chunk = 1 << 30;
    qsizetype budget = 1 << 30;
    SendQueue::Write write() {
        return [this](const char* data, qsizetype size) -> qsizetype {
            // The take is the smallest of the three; for example, size 10 with budget 4 takes 4
            // and leaves budget 0, so every later call returns 0, as if the connection were full.
            const qsizetype taken = std::min({size, chunk, budget});
            budget -= taken;
            bytes.append(data, static_cast<size_t>(taken));
            return taken;
        };
    }
};

// Token 0 and keep false unless given, which is the form of a plain message.
Message Text(const char* text, quint64 token = 0, bool keep = false) {
    return Message{QByteArray(text), token, keep};
}

}  // namespace

TEST(SendQueueTest, AClosedQueueTakesOnlyKeptMessagesAndTheGreetingGoesFirst) {
    SendQueue queue(1000);
    // A closed queue refuses a plain message without reporting an overflow, but it still queues a
    // kept one.
    EXPECT_EQ(queue.Push(Text("status")), kDropped);
    EXPECT_EQ(queue.Push(Text("[final]", 0, true)), kQueued);
    // This greeting is pushed before Hold and never appears in the output; only the greeting
    // pushed after Hold is written.
    queue.PushFirst(Text("[lost greeting]"));
    queue.Hold();
    EXPECT_EQ(queue.Push(Text("[reply]")), kQueued);
    // It goes ahead of "[final]", although "[final]" was queued earlier.
    queue.PushFirst(Text("[greeting]"));

    RecordingWriter writer;
    // Nothing is written while the connection is being set up.
    EXPECT_TRUE(queue.WriteSome(writer.write()).writtenTokens.empty());
    EXPECT_EQ(writer.bytes, "");
    queue.Open();
    queue.WriteSome(writer.write());
    EXPECT_EQ(writer.bytes, "[greeting][final][reply]");
    EXPECT_EQ(queue.QueuedBytes(), 0);
}

TEST(SendQueueTest, AMessageCutByTheEndOfItsConnectionStartsAgainWhole) {
    SendQueue queue(1000);
    queue.Hold();
    queue.Open();
    queue.Push(Text("<kept-with-token>", 7, true));
    queue.Push(Text("<plain>", 8));
    RecordingWriter first;
    // With 5 bytes of budget, only "<kept" is written and the writer then reports full, so token 7
    // is not reported because its message is not whole.
    first.budget = 5;
    const auto cut = queue.WriteSome(first.write());
    EXPECT_TRUE(cut.full);
    EXPECT_TRUE(cut.writtenTokens.empty());
    EXPECT_EQ(first.bytes, "<kept");

    // Close drops "<plain>", which is not kept, and keeps the cut message.
    queue.Close();
    // Opening a closed queue needs a new connection first.
    queue.Open();
    // Open straight after Close has no effect; the queue must go through Hold first.
    EXPECT_EQ(queue.CurrentState(), SendQueue::State::Closed);
    queue.Hold();
    queue.PushFirst(Text("<hello>"));
    queue.Open();
    RecordingWriter second;
    const auto whole = queue.WriteSome(second.write());
    // The kept message starts again from its first byte, behind the new greeting, and only now is
    // its token reported.
    EXPECT_EQ(second.bytes, "<hello><kept-with-token>");
    EXPECT_EQ(whole.writtenTokens, std::vector<quint64>{7});
    EXPECT_FALSE(whole.full);
}

TEST(SendQueueTest, AGreetingNeverSplitsAMessageBegunOnTheWire) {
    SendQueue queue(1000);
    queue.Hold();
    queue.Open();
    queue.Push(Text("0123456789"));
    RecordingWriter writer;
    writer.budget = 4;
    // Writes "0123"; the rest of the message stays begun on the wire.
    queue.WriteSome(writer.write());
    queue.PushFirst(Text("[first]"));
    writer.budget = 1000;
    // "[first]" waits until "456789" finishes the begun message.
    queue.WriteSome(writer.write());
    EXPECT_EQ(writer.bytes, "0123456789[first]");
}

TEST(SendQueueTest, OverflowClosesTheQueueAndKeepsOnlyWhatMustSurvive) {
    struct Case {
        const char* name;
        Message last;
        PushResult result;
        qsizetype queuedAfter;
    };
    const Case cases[] = {
        // 40 plain + 30 kept wait; 40 more do not fit in 100.
        {"plain message", Message{QByteArray(40, 'p'), 0, false}, kOverflowedAndDropped, 30},
        {"kept message that fits once the plain ones are gone",
         Message{QByteArray(40, 'k'), 9, true}, kOverflowedAndKept, 70},
        {"kept message larger than the room left", Message{QByteArray(80, 'k'), 9, true},
         kOverflowedAndDropped, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Limit 100, with 40 plain and 30 kept bytes queued. A third message of 40 makes 110, so
        // the queue overflows and closes, and the plain bytes are dropped. A kept 40 then fits in
        // 30 + 40 = 70; a kept 80 would make 110 and is dropped as well.
        SendQueue queue(100);
        queue.Hold();
        queue.Open();
        ASSERT_EQ(queue.Push(Message{QByteArray(40, 'a'), 0, false}), kQueued);
        ASSERT_EQ(queue.Push(Message{QByteArray(30, 'b'), 5, true}), kQueued);
        EXPECT_EQ(queue.Push(c.last), c.result);
        EXPECT_EQ(queue.CurrentState(), SendQueue::State::Closed);
        EXPECT_EQ(queue.QueuedBytes(), c.queuedAfter);
        // While closed the limit still holds for kept messages.
        EXPECT_EQ(queue.Push(Message{QByteArray(100, 'x'), 0, true}), kDropped);
    }
}

TEST(SendQueueTest, AFailedWriteLeavesTheConnectionToItsOwner) {
    SendQueue queue(1000);
    queue.Hold();
    queue.Open();
    queue.Push(Text("abc", 3, true));
    // A negative return marks the write as failed; the 3 bytes stay queued and no token is
    // reported.
    const auto result = queue.WriteSome([](const char*, qsizetype) -> qsizetype { return -1; });
    EXPECT_TRUE(result.failed);
    EXPECT_TRUE(result.writtenTokens.empty());
    EXPECT_EQ(queue.QueuedBytes(), 3);
}

namespace {

// A self-describing message: magic, total length, sender, sequence number, filler.
constexpr uint32_t kMagic = 0x5EC0DE01;
// The four uint32 fields that NumberedMessage copies in native byte order, and that the stream
// parser reads back the same way.
constexpr int kMessageHead = 16;

QByteArray NumberedMessage(uint32_t sender, uint32_t sequence, int filler) {
    // The filler letter depends on the sender, and greetings use sender kSenders.
    QByteArray bytes(kMessageHead + filler, static_cast<char>('a' + sender));
    const uint32_t fields[] = {kMagic, static_cast<uint32_t>(bytes.size()), sender, sequence};
    std::memcpy(bytes.data(), fields, sizeof(fields));
    return bytes;
}

quint64 TokenOf(uint32_t sender, uint32_t sequence) {
    // The +1 keeps every kept message's token away from 0, which plain messages and greetings
    // carry; for example, sender 1 with sequence 5 gives 4294967296 + 5 + 1 = 4294967302.
    return (quint64{sender} << 32 | sequence) + 1;
}

}  // namespace

TEST(SendQueueTest, ManySendersOneWriterAndConnectionsThatEnd) {
    constexpr int kSenders = 3;
    constexpr uint32_t kMessages = 1500;
    constexpr int kKeptEvery = 7;
    // Messages run up to 16 + 1399 bytes, so a 32 KiB limit holds only a few dozen of them.
    SendQueue queue(32 * 1024);

    // One byte stream per connection; the writer appends to the newest.
    std::mutex streamsMutex;
    // Guarded by streamsMutex: the writer appends to the last stream while the reconnector adds
    // new ones.
    std::vector<std::string> streams;
    std::vector<quint64> reportedTokens;
    std::atomic<bool> sendersDone{false};
    std::atomic<bool> writerDone{false};
    std::atomic<bool> giveUp{false};
    std::atomic<int> overflows{0};

    const auto newConnection = [&](uint32_t number) {
        // Closing first stops the writer, so no byte of the old connection lands in the stream
        // added next, and the new stream exists before Open lets the greeting out.
        queue.Close();
        {
            std::lock_guard lock(streamsMutex);
            streams.emplace_back();
        }
        queue.Hold();
        // The greeting carries sender kSenders and the connection number as its sequence, with
        // token 0.
        queue.PushFirst(Message{NumberedMessage(kSenders, number, 0), 0, false});
        queue.Open();
    };
    newConnection(0);

    std::thread writer([&] {
        std::minstd_rand random(11);
        for (;;) {
            // Sampled before the write, so the loop ends only after a pass that began with the
            // senders finished and nothing queued.
            const bool last = sendersDone.load() && queue.QueuedBytes() == 0;
            const auto result = queue.WriteSome([&](const char* data, qsizetype size) {
                // Sometimes full, otherwise a part of what is offered.
                if (random() % 5 == 0) {
                    return qsizetype{0};
                }
                const qsizetype taken = std::min<qsizetype>(size, 1 + random() % 700);
                std::lock_guard lock(streamsMutex);
                streams.back().append(data, static_cast<size_t>(taken));
                return taken;
            });
            {
                std::lock_guard lock(streamsMutex);
                reportedTokens.insert(reportedTokens.end(), result.writtenTokens.begin(),
                                      result.writtenTokens.end());
            }
            if (last) {
                writerDone.store(true);
                break;
            }
            // Set only when the 60-second wait runs out, so that join returns; writerDone then
            // stays false and the assertion below fails.
            if (giveUp.load()) {
                break;
            }
            // Sleeps instead of spinning when the writer is full or the queue is not open.
            if (result.full || queue.CurrentState() != SendQueue::State::Open) {
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        }
    });

    std::thread reconnector([&] {
        uint32_t number = 1;
        while (!sendersDone.load()) {
            std::this_thread::sleep_for(std::chrono::microseconds(700));
            // Ends and begins a connection about every 700 µs while the senders run.
            newConnection(number++);
        }
        // The last connection stays up until everything kept is out.
        newConnection(number);
    });

    std::vector<std::thread> senders;
    // Each sender fills only its own row, and the rows are read after the joins.
    std::vector<std::vector<bool>> kept(kSenders, std::vector<bool>(kMessages));
    std::vector<std::vector<bool>> queued(kSenders, std::vector<bool>(kMessages));
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([&, s] {
            std::minstd_rand random(s + 1);
            for (uint32_t i = 0; i < kMessages; ++i) {
                // Every seventh message (sequence 0, 7, 14 and so on) is kept and gets a nonzero
                // token.
                const bool keep = i % kKeptEvery == 0;
                kept[s][i] = keep;
                const Message message{NumberedMessage(s, i, static_cast<int>(random() % 1400)),
                                      keep ? TokenOf(s, i) : 0, keep};
                const PushResult result = queue.Push(message);
                queued[s][i] = result.queued;
                if (result.overflowed) {
                    ++overflows;
                }
                // Paced, so connections end and begin while the senders are busy.
                if (i % 32 == 0) {
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
                }
            }
        });
    }
    for (auto& sender : senders) {
        sender.join();
    }
    sendersDone.store(true);
    reconnector.join();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!writerDone.load() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    giveUp.store(true);
    writer.join();
    ASSERT_TRUE(writerDone.load()) << "kept messages still queued: " << queue.QueuedBytes();

    // Every stream: whole messages, the connection's greeting first, at most a cut-off tail.
    std::map<std::pair<uint32_t, uint32_t>, int> wholeCount;
    // Starts at -1 so that sequence 0 passes the first EXPECT_GT.
    std::vector<int64_t> lastSequence(kSenders, -1);
    for (size_t n = 0; n < streams.size(); ++n) {
        const std::string& stream = streams[n];
        size_t offset = 0;
        bool first = true;
        // A message whose declared length runs past the end of the stream is a cut tail and stops
        // the scan.
        while (stream.size() - offset >= kMessageHead) {
            uint32_t fields[4];
            std::memcpy(fields, stream.data() + offset, sizeof(fields));
            // Checking the magic at each offset shows that messages follow one another whole; a
            // split or interleaved message would misalign what comes after it.
            ASSERT_EQ(fields[0], kMagic) << "connection " << n << " offset " << offset;
            if (stream.size() - offset < fields[1]) {
                break;
            }
            // The first whole message of each connection must be its greeting; later greetings are
            // skipped.
            if (first) {
                EXPECT_EQ(fields[2], static_cast<uint32_t>(kSenders)) << "connection " << n;
                first = false;
            } else if (fields[2] < kSenders) {
                ++wholeCount[{fields[2], fields[3]}];
                // Per sender the messages written whole keep their order over all connections.
                EXPECT_GT(static_cast<int64_t>(fields[3]), lastSequence[fields[2]]);
                lastSequence[fields[2]] = fields[3];
            }
            offset += fields[1];
        }
        // Only the end of a connection may cut a message.
        EXPECT_LT(stream.size() - offset, size_t{kMessageHead} + 1400) << "connection " << n;
    }
    std::map<quint64, int> tokenCount;
    for (quint64 token : reportedTokens) {
        ++tokenCount[token];
    }
    int keptMessages = 0;
    for (uint32_t s = 0; s < kSenders; ++s) {
        for (uint32_t i = 0; i < kMessages; ++i) {
            const int whole = wholeCount[{s, i}];
            // A kept message that was queued arrives whole exactly once and has its token reported
            // once. Plain messages may be lost to a close or an overflow, but they never arrive
            // twice.
            if (kept[s][i] && queued[s][i]) {
                ++keptMessages;
                ASSERT_EQ(whole, 1) << "kept message " << s << "/" << i;
                EXPECT_EQ(tokenCount[TokenOf(s, i)], 1) << "token of " << s << "/" << i;
            } else if (kept[s][i]) {
                // No room while the queue was closed: never written.
                EXPECT_EQ(whole, 0);
            } else {
                EXPECT_LE(whole, 1);
            }
        }
    }
    // No token other than those of the queued kept messages was ever reported.
    EXPECT_EQ(tokenCount.size(), static_cast<size_t>(keptMessages));
    // More than three streams shows that connections really ended and began during the run.
    EXPECT_GT(streams.size(), 3u);
    EXPECT_GT(keptMessages, 0);
    RecordProperty("connections", static_cast<int>(streams.size()));
    RecordProperty("overflows", overflows.load());
}
