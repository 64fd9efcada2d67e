// Run recordings: what is written reads back the same in both versions (compressed or not), a
// plain capture reads in pieces at time 0, a damaged file says where and why reading stopped
// without losing the chunks before it, and the chunks are cut to whole camera messages.
#include "sensor/RecordingMessageStream.h"
#include "sensor/RunRecording.h"
#include "sensor/RunRecordingReader.h"
#include "sensor/RunRecordingWriter.h"
#include "tools/camera-sim/CameraStreamGenerator.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The header every recording here carries: camera model 2, a start in milliseconds since the
// epoch, then product, sensor, barcode and run stamp, as the read-back checks show. The non-ASCII
// product name checks that text survives encoding.
RunRecordingHeader Header() {
    return {2,
            1765400000123,
            QStringLiteral("엔진-B2"),
            QStringLiteral("Top"),
            QStringLiteral("[Vorn]2026-12-10 22-10-05"),
            QStringLiteral("2026-12-10 22-10-05")};
}

// Encodes Header() with the given chunks. Without a version argument it writes the plain-chunk
// format, so only callers that pass kVersionCompressed get compression.
QByteArray Recording(const std::vector<RunRecordingChunk>& chunks,
                     uint16_t version = RunRecording::kVersionPlainChunks) {
    return RunRecording::Encode(Header(), chunks, version);
}

// The chunks cover several edges: time 0, a 5000-byte payload, an empty payload at a repeated
// time, and a time above 2^32 µs. Equal times read back fine; only time going back is an error.
// The payloads sum to 3 + 5000 + 0 + 4 = 5007 bytes.
const std::vector<RunRecordingChunk> kChunks = {{0, QByteArray("\x01\x02\x03", 3)},
                                                {1500, QByteArray(5000, 'x')},
                                                {1500, QByteArray()},
                                                {9000000123ull, QByteArray("tail")}};

}  // namespace

TEST(RunRecordingTest, WhatIsWrittenReadsBack) {
    // Both formats must give back the same header fields and chunks, including the empty chunk and
    // the large time.
    for (const uint16_t version :
         {RunRecording::kVersionPlainChunks, RunRecording::kVersionCompressed}) {
        SCOPED_TRACE(version);
        const RunRecordingContents contents = ReadRunRecording(Recording(kChunks, version));
        ASSERT_TRUE(contents.ok()) << contents.error.toStdString();
        EXPECT_FALSE(contents.plainCapture);
        EXPECT_EQ(contents.version, version);
        EXPECT_EQ(contents.header.cameraModel, 2);
        EXPECT_EQ(contents.header.startMsSinceEpoch, 1765400000123);
        EXPECT_EQ(contents.header.productName, QStringLiteral("엔진-B2"));
        EXPECT_EQ(contents.header.barcode, QStringLiteral("[Vorn]2026-12-10 22-10-05"));
        EXPECT_EQ(contents.header.runStamp, QStringLiteral("2026-12-10 22-10-05"));
        ASSERT_EQ(contents.chunks.size(), kChunks.size());
        for (size_t i = 0; i < kChunks.size(); ++i) {
            EXPECT_EQ(contents.chunks[i].arrival_us, kChunks[i].arrival_us) << i;
            EXPECT_EQ(contents.chunks[i].bytes, kChunks[i].bytes) << i;
        }
        // totalBytes sums the payloads only: 3 + 5000 + 0 + 4.
        EXPECT_EQ(contents.totalBytes(), 5007);
    }
}

TEST(RunRecordingTest, BytesWithoutTheHeaderAreAPlainCaptureInPieces) {
    // Seventeen bytes that do not start with the recording's magic, so the whole input is taken as
    // one raw camera capture.
    const QByteArray capture("\x55\xaa\x00\x10 camera bytes", 17);
    const RunRecordingContents contents = ReadRunRecording(capture);
    EXPECT_TRUE(contents.ok());
    EXPECT_TRUE(contents.plainCapture);
    ASSERT_EQ(contents.chunks.size(), 1u);
    EXPECT_EQ(contents.chunks[0].arrival_us, 0u);
    EXPECT_EQ(contents.chunks[0].bytes, capture);

    // A long capture comes in pieces, all at time 0; shorter than the magic, it is one too.
    QByteArray longer(CRunRecordingReader::kPlainPieceBytes * 2 + 5, 'k');
    // Two full pieces plus 5 bytes give three chunks, and only the last is short.
    const RunRecordingContents pieces = ReadRunRecording(longer);
    ASSERT_EQ(pieces.chunks.size(), 3u);
    EXPECT_EQ(pieces.totalBytes(), longer.size());
    EXPECT_EQ(pieces.chunks[2].bytes.size(), 5);
    EXPECT_EQ(ReadRunRecording(QByteArray("ACR", 3)).chunks.at(0).bytes, QByteArray("ACR"));

    // An empty file is neither a recording nor a capture.
    const RunRecordingContents empty = ReadRunRecording(QByteArray());
    EXPECT_EQ(empty.error, QStringLiteral("the file is empty"));
    EXPECT_TRUE(empty.chunks.empty());
}

TEST(RunRecordingTest, EveryCutAfterTheMagicIsReportedWithWhatCameBefore) {
    // In the plain format each chunk takes 12 bytes beyond its payload. The chunk boundaries
    // therefore lie at headerSize, then +15 (3 + 12), +5012 (5000 + 12) and +12 (the empty chunk).
    // The full file itself is outside the loop.
    const QByteArray file = Recording(kChunks);
    const qsizetype headerSize = RunRecording::EncodeHeader(Header()).size();
    // Every prefix keeps the whole magic, so each is read as a recording and never falls back to a
    // plain capture.
    for (qsizetype cut = RunRecording::kMagicSize; cut < file.size(); ++cut) {
        const RunRecordingContents contents = ReadRunRecording(file.left(cut));
        if (cut == headerSize || cut == headerSize + 15 || cut == headerSize + 15 + 5012 ||
            cut == headerSize + 15 + 5012 + 12) {
            // A cut at a chunk boundary is a shorter, whole recording.
            EXPECT_TRUE(contents.ok()) << cut;
            continue;
        }
        ASSERT_FALSE(contents.ok()) << cut;
        EXPECT_FALSE(contents.plainCapture);
        // The reported offset always lies inside the prefix that was read.
        EXPECT_GE(contents.errorOffset, 0);
        EXPECT_LE(contents.errorOffset, cut);
        if (cut < headerSize) {
            EXPECT_EQ(contents.error, QStringLiteral("the header is cut short")) << cut;
        } else {
            EXPECT_TRUE(contents.error.contains(QStringLiteral("cut short"))) << cut;
        }
    }
    // This cut keeps the second chunk's 12-byte head plus 88 of its 5000 bytes. The first chunk
    // survives, and the message gives both the announced and the remaining size.
    const RunRecordingContents inSecond = ReadRunRecording(file.left(headerSize + 15 + 100));
    ASSERT_EQ(inSecond.chunks.size(), 1u);
    EXPECT_EQ(inSecond.error,
              QStringLiteral("chunk 2 is cut short: 5000 bytes announced, 88 left"));
}

TEST(RunRecordingTest, DamageThatIsNotACut) {
    const QByteArray header =
        RunRecording::EncodeHeader(Header(), RunRecording::kVersionPlainChunks);
    QByteArray newer = header;
    // Writing 3 at byte 8 produces the version the error names, one above the two the reader
    // knows.
    newer[8] = 3;
    // A one-byte chunk has its length field end just before the payload byte. Setting that field's
    // top byte to 0x7f turns length 1 into 0x7F000001 = 2130706433.
    QByteArray huge = header + RunRecording::EncodeChunk(0, "x");
    huge[huge.size() - 2] = '\x7f';  // the length's top byte
    const struct {
        const char* name;
        QByteArray file;
        QString error;
    } cases[] = {
        {"unknown version", newer,
         QStringLiteral("recording version 3 is not known (this tool reads 1 and 2)")},
        {"time going back",
         header + RunRecording::EncodeChunk(500, "a") + RunRecording::EncodeChunk(499, "b"),
         QStringLiteral("chunk 2 arrived before the one it follows")},
        {"absurd length", huge,
         QStringLiteral("chunk 1 claims 2130706433 bytes, more than a read can hold")},
    };
    // None of these is a truncation, so each exact message is compared.
    for (const auto& c : cases) {
        const RunRecordingContents contents = ReadRunRecording(c.file);
        EXPECT_EQ(contents.error, c.error) << c.name;
    }
}

// A compressed recording cut anywhere after its header is damaged, never read past its end.
TEST(RunRecordingTest, EveryCutOfACompressedRecordingIsReported) {
    const QByteArray file = Recording(kChunks, RunRecording::kVersionCompressed);
    const qsizetype headerSize = RunRecording::EncodeHeader(Header()).size();
    // Unlike the plain format, every prefix from the header on must fail, even where a chunk
    // boundary falls.
    for (qsizetype cut = headerSize; cut < file.size(); ++cut) {
        const RunRecordingContents contents = ReadRunRecording(file.left(cut));
        ASSERT_FALSE(contents.ok()) << cut;
        EXPECT_GE(contents.errorOffset, headerSize);
        // Whatever was decoded before the failure never exceeds the 5007 payload bytes written.
        EXPECT_LE(contents.totalBytes(), 5007);
    }
    QByteArray flipped = file;
    // XOR with 0x40 changes one bit three bytes from the end and leaves the size unchanged. The
    // failure is therefore damage rather than a cut.
    flipped[flipped.size() - 3] = static_cast<char>(flipped[flipped.size() - 3] ^ 0x40);
    EXPECT_TRUE(ReadRunRecording(flipped).error.startsWith(
        QStringLiteral("the compressed chunks are damaged")))
        << ReadRunRecording(flipped).error.toStdString();
}

// The writer compresses as the chunks come and sets the model byte at the end; the reader reads
// the file back piece by piece.
TEST(RunRecordingTest, WriterCompressesAndTheReaderReadsTheFileBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.rec"));
    CRunRecordingWriter writer;
    ASSERT_TRUE(writer.open(path, Header()));
    CCameraStreamGenerator generator(3);
    std::vector<RunRecordingChunk> written;
    // Eight data messages are each split into 5120-byte chunks. Message i is stamped i × 40000 µs,
    // so all pieces of one message share a time.
    for (int i = 0; i < 8; ++i) {
        const QByteArray message = CCameraStreamGenerator::DataMessage(
            static_cast<uint8_t>(i), {generator.pictureItem(i, i)});
        for (qsizetype at = 0; at < message.size(); at += 5120) {
            written.push_back({static_cast<uint64_t>(i) * 40000, message.mid(at, 5120)});
            ASSERT_TRUE(writer.append(written.back().arrival_us, written.back().bytes.constData(),
                                      written.back().bytes.size()));
        }
    }
    // finish(3) replaces the model 2 from Header(), and the reader reports the new value.
    ASSERT_TRUE(writer.finish(3));
    writer.close();
    // Compression must bring the file below a quarter of the camera bytes.
    EXPECT_LT(writer.fileBytes(), writer.cameraBytes() / 4);

    CRunRecordingReader reader;
    ASSERT_TRUE(reader.open(path)) << reader.error().toStdString();
    EXPECT_EQ(reader.version(), RunRecording::kVersionCompressed);
    EXPECT_EQ(reader.header().cameraModel, 3);
    EXPECT_EQ(reader.header().productName, QStringLiteral("엔진-B2"));
    RunRecordingChunk chunk;
    std::size_t index = 0;
    // next() yields chunks until the end or an error; ok() afterwards tells which one stopped it.
    while (reader.next(chunk)) {
        ASSERT_LT(index, written.size());
        EXPECT_EQ(chunk.arrival_us, written[index].arrival_us);
        EXPECT_EQ(chunk.bytes, written[index].bytes);
        ++index;
    }
    EXPECT_TRUE(reader.ok()) << reader.error().toStdString();
    EXPECT_EQ(index, written.size());
    // The reader's total of chunk bytes must equal what the writer counted as camera bytes.
    EXPECT_EQ(reader.bytesRead(), writer.cameraBytes());
}

namespace {

// Collects what CRecordingMessageStream reports: bytes skipped before the first message start,
// bytes dropped at the end, whether no start was found, and the bytes it delivered.
struct Cut {
    qint64 skipped = 0;
    qint64 dropped = 0;
    bool noStart = false;
    QByteArray kept;
};

// Encodes the chunks compressed into memory, reads them through a QBuffer-backed reader and drains
// the message stream. wholeMessagesOnly selects the replay behaviour, which also drops a trailing
// partial message.
Cut CutToMessages(const std::vector<RunRecordingChunk>& chunks, bool wholeMessagesOnly) {
    QByteArray file = Recording(chunks, RunRecording::kVersionCompressed);
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    CRunRecordingReader reader;
    EXPECT_TRUE(reader.open(&buffer));
    CRecordingMessageStream stream(reader, wholeMessagesOnly);
    Cut cut;
    RunRecordingChunk chunk;
    uint64_t previous = 0;
    while (stream.next(chunk)) {
        // Cutting to messages must never make arrival times go back.
        EXPECT_GE(chunk.arrival_us, previous);
        previous = chunk.arrival_us;
        cut.kept += chunk.bytes;
    }
    cut.skipped = stream.skippedBytes();
    cut.dropped = stream.droppedBytes();
    cut.noStart = stream.noMessageStart();
    return cut;
}

}  // namespace

// A run joins and leaves the camera's stream at arbitrary bytes: the reader starts at the first
// whole message (a status or data message) and a replay drops the partial last one.
TEST(RunRecordingTest, RecordingIsCutToWholeCameraMessages) {
    CCameraStreamGenerator generator(2);
    const QByteArray status = CCameraStreamGenerator::StatusMessage(1, {0, 0, 0, 0});
    const QByteArray data1 =
        CCameraStreamGenerator::DataMessage(2, {generator.spectrumItem(5, SpectrumShape{}, 0)});
    const QByteArray data2 = CCameraStreamGenerator::DataMessage(
        3, {generator.acousticMapItem(6, AcousticSpot{}), generator.spectrumItem(6, {}, 1)});
    const QByteArray stream = status + data1 + data2;
    struct Case {
        const char* what;
        qsizetype from;   // where the run joined the stream
        qsizetype to;     // where it left
        qsizetype split;  // a chunk border, relative to `from`
        qint64 skipped;   // -1: no message starts
        qint64 dropped;
    };
    const qsizetype s = status.size(), d1 = data1.size(), all = stream.size();
    // Two cases need tracing. For "header split over two chunks", from = s + 3 with split = d1 - 1
    // puts the border at stream offset s + d1 + 2, two bytes into data2's header. For "left inside
    // a header", to = s + d1 + 5 ends five bytes into data2, and replay drops all five.
    const Case cases[] = {
        {"joined at a status message", 0, all, 50, 0, 0},
        {"joined inside the status message", 10, all, 50, s - 10, 0},
        {"joined inside a data message", s + 3, all, 100, d1 - 3, 0},
        {"header split over two chunks", s + 3, all, d1 - 1, d1 - 3, 0},
        {"left inside the last message", 0, all - 100, 500, 0, data2.size() - 100},
        {"left inside a header", 0, s + d1 + 5, 500, 0, 5},
        {"only the tail of a message", s + d1 + 20, all, 30, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The slice of the camera stream that this run captured.
        const QByteArray run = stream.mid(c.from, c.to - c.from);
        // Many small chunks too: the search and the cut work across any chunk borders.
        std::vector<RunRecordingChunk> small;
        // Seven-byte pieces stamped 100 + offset, so their times rise.
        for (qsizetype at = 0; at < run.size(); at += 7) {
            small.push_back({static_cast<uint64_t>(100 + at), run.mid(at, 7)});
        }
        // Each case is run twice: once with a single border at split, once as 7-byte pieces.
        for (const auto& chunks :
             {std::vector<RunRecordingChunk>{{100, run.left(c.split)}, {200, run.mid(c.split)}},
              small}) {
            const Cut decoded = CutToMessages(chunks, false);
            const Cut replayed = CutToMessages(chunks, true);
            // With no message start, decoding keeps nothing at all.
            if (c.skipped < 0) {
                EXPECT_TRUE(decoded.noStart);
                EXPECT_TRUE(replayed.noStart);
                EXPECT_TRUE(decoded.kept.isEmpty());
                continue;
            }
            EXPECT_EQ(decoded.skipped, c.skipped);
            // Decoding keeps everything from the first start, including the partial tail; only
            // replay cuts the tail.
            EXPECT_EQ(decoded.kept, run.mid(c.skipped));
            EXPECT_EQ(replayed.skipped, c.skipped);
            EXPECT_EQ(replayed.dropped, c.dropped);
            EXPECT_EQ(replayed.kept, run.mid(c.skipped, run.size() - c.skipped - c.dropped));
        }
    }
}
