// The control frame: byte-exact encoding, the receiver's header checks with their log blocks, the
// cutting of a byte stream into frames, and how the reader finds its way back after junk, a
// refused header or a frame that never finished.
#include "remote/ControlFrame.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Each int is cut to one char, so values up to 0xFF give one byte each.
QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray bytes;
    for (int v : values) {
        bytes.append(static_cast<char>(v));
    }
    return bytes;
}

// A header as a server could send it, with every field chosen by the test.
QByteArray Header(int sopLow, int sopHigh, uint16_t id, int ver, int reserved, uint16_t length) {
    // Twelve bytes: start word low then high, object id low then high, version, reserved, four
    // fixed bytes for the 32-bit field, then length low then high; e.g. length 1449 (0x05A9)
    // becomes A9 05.
    return Bytes({sopLow, sopHigh, id & 0xFF, id >> 8, ver, reserved, 0x10, 0x20, 0x30, 0x40,
                  length & 0xFF, length >> 8});
}

QByteArray ServerFrame(const QByteArray& payload, int ver = 2) {
    // BB AA is the accepted start word 0xAABB stored low byte first, 0xE011 is the id these tests
    // give server frames, and the length matches the payload so the frame is complete.
    return Header(0xBB, 0xAA, 0xE011, ver, 0, static_cast<uint16_t>(payload.size())) + payload;
}

// Drains the reader: TakeNext yields items until it returns an empty optional, meaning nothing
// more is ready.
std::vector<ControlFrameReader::Item> ReadAll(ControlFrameReader& reader) {
    std::vector<ControlFrameReader::Item> items;
    while (auto item = reader.TakeNext()) {
        items.push_back(*item);
    }
    return items;
}

// The separator line of an error block: "//" followed by 60 '=' characters.
const QString kRule = QStringLiteral("//") + QString(60, u'=');

}  // namespace

TEST(ControlFrameTest, EncodesHeaderLittleEndianThenPayload) {
    const QByteArray payload("<ELEMENT/>");
    // Traced layout: start word 0xAABB as BB AA, control id as 11 EE, version 2, reserved 0,
    // 0x5F3E2D1C as 1C 2D 3E 5F, then the 10-byte payload length as 0A 00.
    const auto frame = EncodeControlFrame(ControlFrame::kControlObjectId, payload, 0x5F3E2D1C);
    ASSERT_TRUE(frame);
    EXPECT_EQ(
        *frame,
        Bytes({0xBB, 0xAA, 0x11, 0xEE, 0x02, 0x00, 0x1C, 0x2D, 0x3E, 0x5F, 0x0A, 0x00}) + payload);
    const auto status = EncodeControlFrame(ControlFrame::kStatusObjectId, payload, 0);
    ASSERT_TRUE(status);
    // The status object id lands in bytes 2 and 3 as 22 EE.
    EXPECT_EQ(status->mid(2, 2), Bytes({0x22, 0xEE}));
}

TEST(ControlFrameTest, PayloadLimitIs1448Bytes) {
    const auto longest =
        EncodeControlFrame(ControlFrame::kControlObjectId, QByteArray(1448, 'x'), 0);
    ASSERT_TRUE(longest);
    // 12 header bytes plus 1448 payload bytes; 1448 is 0x05A8, stored A8 05.
    EXPECT_EQ(longest->size(), 1460);
    EXPECT_EQ(longest->mid(10, 2), Bytes({0xA8, 0x05}));
    // One byte more and encoding yields no frame at all.
    EXPECT_FALSE(EncodeControlFrame(ControlFrame::kControlObjectId, QByteArray(1449, 'x'), 0));
}

TEST(ControlFrameTest, HeaderChecksInOrderWithTheirBlocks) {
    struct Case {
        const char* name;
        QByteArray header;
        ControlHeaderFault fault;
        QString line;
    };
    // Checks run start word, then version (2 or more), then length (at most 1448); the first
    // failure decides the fault, and each refused header gives one item.
    const Case cases[] = {
        {"start word in the wrong byte order", Header(0xAA, 0xBB, 0xE011, 2, 0, 4),
         ControlHeaderFault::StartWord,
         QStringLiteral("\r\n// 1.sop ERROR : 0xbbaa((Must Be : 0xaabb) ")},
        {"version 1", Header(0xBB, 0xAA, 0xE011, 1, 0, 4), ControlHeaderFault::Version,
         QStringLiteral("\r\n// 3.ver ERROR : 0x01(Must be greater than or equal to 2)")},
        {"length 1449", Header(0xBB, 0xAA, 0xE011, 2, 0, 1449), ControlHeaderFault::Length,
         QStringLiteral("\r\n// 6.length ERROR : 0x05a9(1449), : Max Lenght is 1448")},
        // The start word is checked before the version.
        {"both wrong", Header(0x00, 0x00, 0x1234, 0, 0, 4), ControlHeaderFault::StartWord,
         QStringLiteral("\r\n// 1.sop ERROR : 0x0000((Must Be : 0xaabb) ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControlFrameReader reader;
        reader.Append(c.header.constData(), c.header.size());
        const auto items = ReadAll(reader);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].kind, ControlFrameReader::Item::Fault);
        EXPECT_EQ(items[0].fault, c.fault);
        // The id is printed in lowercase hex with no padding, e.g. e011 or 1234.
        const QString id =
            QStringLiteral("\r\n// * Header(ID : 0x%1)").arg(items[0].header.id, 0, 16);
        // A block is rule, id line, rule, then the fault's own line, each line after a CRLF.
        EXPECT_EQ(ControlHeaderErrorBlock(items[0].header, items[0].fault),
                  kRule + id + QStringLiteral("\r\n") + kRule + c.line);
        // Nothing of a refused header is kept.
        EXPECT_EQ(reader.PendingBytes(), 0);
    }
}

TEST(ControlFrameTest, AcceptedHeaders) {
    struct Case {
        const char* name;
        QByteArray frame;
    };
    // The largest length that passes.
    const QByteArray longest(1448, 'y');
    // Version 3 and a reserved byte of 0xFF pass too, and an empty payload still makes a whole
    // frame.
    const Case cases[] = {
        {"version 2", ServerFrame("<a/>", 2)},
        {"version 3", ServerFrame("<a/>", 3)},
        {"reserved byte set", Header(0xBB, 0xAA, 0xE011, 2, 0xFF, 4) + QByteArray("<a/>")},
        {"length 1448", ServerFrame(longest)},
        {"empty payload", ServerFrame(QByteArray())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControlFrameReader reader;
        reader.Append(c.frame.constData(), c.frame.size());
        const auto items = ReadAll(reader);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].kind, ControlFrameReader::Item::Frame);
        // The payload is every byte after the 12-byte header.
        EXPECT_EQ(items[0].payload, c.frame.mid(12));
        EXPECT_EQ(reader.PendingBytes(), 0);
    }
}

TEST(ControlFrameTest, EveryFrameOfAStreamInOrderWhateverTheReadBoundaries) {
    const QByteArray stream = ServerFrame("<ELEMENT>first</ELEMENT>") +
                              ServerFrame("<ELEMENT>second</ELEMENT>") +
                              ServerFrame(QByteArray(700, 'z'));
    // Each split point, then one byte at a time.
    for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
        ControlFrameReader reader;
        std::vector<ControlFrameReader::Item> items;
        // cut runs from 0, where every byte comes in the second Append, to the full size, where
        // every byte comes in the first.
        reader.Append(stream.constData(), cut);
        for (auto& item : ReadAll(reader)) {
            items.push_back(item);
        }
        reader.Append(stream.constData() + cut, stream.size() - cut);
        for (auto& item : ReadAll(reader)) {
            items.push_back(item);
        }
        // Whatever the cut, exactly three items come out, in stream order.
        ASSERT_EQ(items.size(), 3u) << "cut at " << cut;
        EXPECT_EQ(items[0].payload, QByteArray("<ELEMENT>first</ELEMENT>"));
        EXPECT_EQ(items[1].payload, QByteArray("<ELEMENT>second</ELEMENT>"));
        EXPECT_EQ(items[2].payload, QByteArray(700, 'z'));
    }
    ControlFrameReader bytewise;
    int frames = 0;
    for (char byte : stream) {
        bytewise.Append(&byte, 1);
        // Counts the items; three items for three frames, however the stream is fed one byte at a
        // time.
        frames += static_cast<int>(ReadAll(bytewise).size());
    }
    EXPECT_EQ(frames, 3);
}

TEST(ControlFrameTest, FramesOfEveryObjectIdAreCutTheReceiverChoosesWhichCount) {
    // 0xEE11 is the id the station itself encodes for control frames; the reader still cuts it as
    // a frame, and which ids count is left to the receiver.
    const QByteArray own = Header(0xBB, 0xAA, 0xEE11, 2, 0, 3) + QByteArray("abc");
    const QByteArray stream = own + ServerFrame("def");
    ControlFrameReader reader;
    reader.Append(stream.constData(), stream.size());
    const auto items = ReadAll(reader);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].header.id, 0xEE11);
    EXPECT_EQ(items[1].header.id, 0xE011);
    EXPECT_EQ(items[1].payload, QByteArray("def"));
}

namespace {

// One line per item the reader gives: "frame <payload>", "fault <what>", "stale <bytes dropped>".
QString Describe(const ControlFrameReader::Item& item) {
    // A Fault item falls through to the second switch, which names the failed check.
    switch (item.kind) {
        case ControlFrameReader::Item::Frame:
            return QStringLiteral("frame ") + QString::fromLatin1(item.payload);
        case ControlFrameReader::Item::Stale:
            return QStringLiteral("stale %1").arg(item.droppedBytes);
        case ControlFrameReader::Item::Fault:
            break;
    }
    switch (item.fault) {
        case ControlHeaderFault::StartWord:
            // The start word is shown as read, low byte first, as four hex digits: "junk!" starts
            // with 'j' 0x6a and 'u' 0x75, giving 0x756a.
            return QStringLiteral("fault sop 0x%1").arg(item.header.sop, 4, 16, QChar(u'0'));
        case ControlHeaderFault::Version:
            return QStringLiteral("fault ver %1").arg(item.header.ver);
        case ControlHeaderFault::Length:
            return QStringLiteral("fault length %1").arg(item.header.length);
        case ControlHeaderFault::None:
            break;
    }
    return QStringLiteral("fault none");
}

// Bytes that arrive at a moment; no bytes is the periodic check alone.
struct Arrival {
    // Milliseconds on the test clock at which the bytes are appended.
    qint64 at_ms;
    QByteArray bytes;
};

}  // namespace

TEST(ControlFrameTest, TheReaderFindsTheNextFrameAfterJunkRefusedAndStalledFrames) {
    // good is 35 bytes: the 12-byte header plus 23 payload bytes; next is the same size.
    const QByteArray good = ServerFrame("<ELEMENT>good</ELEMENT>");
    const QByteArray next = ServerFrame("<ELEMENT>next</ELEMENT>");
    // A header one byte over the limit, refused at once; the 1449 bytes after it are then skipped
    // without a second fault while the reader looks for a start word.
    const QByteArray refused1449 = Header(0xBB, 0xAA, 0xE011, 2, 0, 1449);
    const QByteArray tail1449(1449, 't');
    // The largest accepted length, so the reader waits for 1448 payload bytes and takes whatever
    // follows the header as payload until the time limit.
    const QByteArray stalled1448 = Header(0xBB, 0xAA, 0xE011, 2, 0, 1448);
    const qint64 limit = ControlFrameReader::kStalePartial_ms;
    struct Case {
        const char* name;
        std::vector<Arrival> arrivals;
        QStringList items;
    };
    // Worked numbers: stale 112 is the 12-byte header plus 100 'x' bytes held past the limit;
    // stale 12 drops only the header, and the 70 bytes it held are read again as two frames; stale
    // 35 is all of good, whose first byte came at 0 though its last came at limit + 1; a frame
    // finished at exactly limit is kept.
    const Case cases[] = {
        {"refused length 1449, its payload and a good frame in one read",
         {{0, refused1449 + tail1449 + good}},
         {"fault length 1449", "frame <ELEMENT>good</ELEMENT>"}},
        {"refused length 1449 and a good frame split over reads, the start word cut in two",
         {{0, refused1449 + tail1449.left(700)},
          {10, tail1449.mid(700) + good.left(1)},
          {20, good.mid(1)}},
         {"fault length 1449", "frame <ELEMENT>good</ELEMENT>"}},
        {"junk before a good frame",
         {{0, "junk!" + good}},
         {"fault sop 0x756a", "frame <ELEMENT>good</ELEMENT>"}},
        {"start word in the wrong byte order",
         {{0, Header(0xAA, 0xBB, 0xE011, 2, 0, 4) + "<a/>" + good}},
         {"fault sop 0xbbaa", "frame <ELEMENT>good</ELEMENT>"}},
        {"version 1 with its payload",
         {{0, ServerFrame("<a/>", 1) + good}},
         {"fault ver 1", "frame <ELEMENT>good</ELEMENT>"}},
        {"two frames in one read",
         {{0, good + next}},
         {"frame <ELEMENT>good</ELEMENT>", "frame <ELEMENT>next</ELEMENT>"}},
        {"a stalled 1448-byte header, then good frames after the limit",
         {{0, stalled1448 + QByteArray(100, 'x')}, {limit + 1, good + next}},
         {"stale 112", "frame <ELEMENT>good</ELEMENT>", "frame <ELEMENT>next</ELEMENT>"}},
        {"a stalled header swallows good frames until the check gives them back",
         {{0, stalled1448}, {1000, good + next}, {limit, {}}, {limit + 1, {}}},
         {"stale 12", "frame <ELEMENT>good</ELEMENT>", "frame <ELEMENT>next</ELEMENT>"}},
        {"a slow frame within the limit",
         {{0, good.left(20)}, {limit, good.mid(20)}},
         {"frame <ELEMENT>good</ELEMENT>"}},
        {"the limit counts from the frame's first byte",
         {{0, good.left(5)},
          {limit - 100, good.mid(5, 5)},
          {limit + 1, good.mid(10)},
          {limit + 2, next}},
         {"stale 35", "frame <ELEMENT>next</ELEMENT>"}},
        {"junk shorter than a header, then silence, then a frame",
         {{0, "xyz"}, {limit + 1, {}}, {limit + 2, good}},
         {"stale 3", "frame <ELEMENT>good</ELEMENT>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qint64 now = 0;
        // The clock returns now, which the loop sets before each Append, so the reader sees each
        // arrival at its table time.
        ControlFrameReader reader(limit, [&now] { return now; });
        QStringList items;
        for (const Arrival& arrival : c.arrivals) {
            now = arrival.at_ms;
            // An arrival with no bytes appends nothing and only gives the reader its periodic
            // check, as at limit + 1 in the "swallows" case.
            reader.Append(arrival.bytes.constData(), arrival.bytes.size());
            for (const auto& item : ReadAll(reader)) {
                items << Describe(item);
            }
        }
        EXPECT_EQ(items, c.items);
        // After every case no bytes are left held.
        EXPECT_EQ(reader.PendingBytes(), 0);
    }
}

TEST(ControlFrameTest, WithoutATimeLimitAnIncompleteFrameWaits) {
    const QByteArray frame = ServerFrame("<ELEMENT>late</ELEMENT>");
    // Built without a limit, the reader keeps the first 20 bytes (header plus 8 payload bytes) and
    // yields nothing until the rest arrives.
    ControlFrameReader reader;
    reader.Append(frame.constData(), 20);
    EXPECT_TRUE(ReadAll(reader).empty());
    reader.Append(frame.constData() + 20, frame.size() - 20);
    const auto items = ReadAll(reader);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].payload, QByteArray("<ELEMENT>late</ELEMENT>"));
}

TEST(ControlFrameTest, JunkIsReportedOnceUntilANewConnection) {
    const QByteArray refused = Header(0xBB, 0xAA, 0xE011, 1, 0, 4);
    // Twelve bytes, exactly a header's size.
    const QByteArray junk(12, 'j');
    for (const bool newConnection : {false, true}) {
        SCOPED_TRACE(newConnection ? "new connection" : "same connection");
        ControlFrameReader reader;
        reader.Append(refused.constData(), refused.size());
        // The version-1 header gives its single fault item.
        ASSERT_EQ(ReadAll(reader).size(), 1u);
        if (newConnection) {
            reader.Clear();
        }
        // Skipped quietly while looking for a start word; on a new connection it is a header.
        reader.Append(junk.constData(), junk.size());
        const auto items = ReadAll(reader);
        // On the same connection the junk follows a fault and is skipped with no item; after Clear
        // it is read as a header and gives one item.
        ASSERT_EQ(items.size(), newConnection ? 1u : 0u);
        EXPECT_EQ(reader.PendingBytes(), 0);
    }
}
