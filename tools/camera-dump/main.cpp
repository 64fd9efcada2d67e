// camera-dump: decodes a recorded camera byte stream with the station's decoder and prints a
// line per message and per item.
#include "sensor/RecordingMessageStream.h"
#include "sensor/RunRecordingReader.h"
#include "sensor/StreamDecoder.h"
#include "tools/camera-dump/StreamDumpSink.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The decoder receives at most this many bytes per append. A 12000-byte piece goes in as 5120,
// 5120 and 1760 bytes.
constexpr qsizetype kSliceBytes = 5120;

void PrintHelp() {
    std::puts(
        "Usage: camera-dump [--model 2|3] [FILE]\n"
        "Decodes a recorded acoustic-camera byte stream (FILE, or standard input when FILE is\n"
        "missing or '-') and prints one line per message and per item: identifier, type,\n"
        "length, detected camera model, time stamp and a short summary.\n"
        "FILE may also be a run recording of the station, compressed or not: its run is printed\n"
        "first and its camera model assumed; its chunks are counted at the end. Any length is\n"
        "read piece by piece.\n"
        "  --model N   camera model assumed until an item length tells (default 3)\n"
        "  -h, --help  this text\n"
        "Exit status: 0 decoded, 1 unreadable input, 2 framing lost, 3 damaged recording (what\n"
        "came before the damage is decoded).");
}

}  // namespace

// The last argument that is not an option becomes the path. A trailing --model without a value is
// itself taken as the path, and a non-numeric model reads as 0 through atoi.
int main(int argc, char** argv) {
    const char* path = nullptr;
    int model = CStreamDecoder::kInitialModel;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "--help")) {
            PrintHelp();
            return 0;
        }
        if (!std::strcmp(argv[i], "--model") && i + 1 < argc) {
            model = std::atoi(argv[++i]);
            continue;
        }
        path = argv[i];
    }
    QFile input;
    const bool fromStdin = path == nullptr || std::strcmp(path, "-") == 0;
    // A missing path or - reads standard input through QFile::open on the FILE pointer. Otherwise
    // the file is opened by name.
    const bool opened = fromStdin ? input.open(stdin, QIODevice::ReadOnly)
                                  : (input.setFileName(QString::fromLocal8Bit(path)),
                                     input.open(QIODevice::ReadOnly));
    if (!opened) {
        std::fprintf(stderr, "camera-dump: cannot open %s\n", fromStdin ? "standard input" : path);
        return 1;
    }

    // The decoder is reset and given the assumed model before any bytes arrive. The sink counts
    // what it prints.
    CStreamDecoder decoder;
    decoder.reset();
    decoder.setCameraModel(model);
    CStreamDumpSink sink(decoder, stdout);
    // Reports how many bytes the decoder still holds without decoding them, together with the
    // model it ended on.
    const auto printEnd = [&] {
        std::printf("end: %ld messages, %ld items, %d bytes undecoded, model %d\n", sink.messages(),
                    sink.items(), decoder.fillCount(), decoder.cameraModel());
    };
    // Decodes a piece in slices of a ring slot, as the decoder holds a bounded number of bytes;
    // false when the framing is lost.
    const auto decode = [&](const QByteArray& bytes) {
        for (qsizetype offset = 0; offset < bytes.size(); offset += kSliceBytes) {
            const qsizetype slice = std::min<qsizetype>(bytes.size() - offset, kSliceBytes);
            decoder.append(bytes.constData() + offset, static_cast<int>(slice));
            // Steps are decoded until a step other than Progress comes back, so one slice can
            // yield several messages before the next slice is appended.
            for (;;) {
                const CStreamDecoder::Step step = decoder.decodeStep(&sink);
                if (step == CStreamDecoder::Step::FramingLost) {
                    std::printf("framing lost: %s\n", decoder.lostReason().toUtf8().constData());
                    return false;
                }
                if (step != CStreamDecoder::Step::Progress) {
                    break;
                }
            }
        }
        return true;
    };

    // Read piece by piece, so that a recording of any length takes the same memory.
    CRunRecordingReader reader;
    // An empty file is not an error: it prints zero counts and exits 0. Any other open failure
    // exits 3 with the byte offset of the damage.
    if (!reader.open(&input)) {
        if (reader.error() == QLatin1String("the file is empty")) {
            printEnd();
            return 0;
        }
        std::fprintf(stderr, "camera-dump: damaged recording at byte %lld: %s\n",
                     static_cast<long long>(reader.errorOffset()),
                     reader.error().toUtf8().constData());
        return 3;
    }
    RunRecordingChunk piece;
    // A plain capture is decoded as it comes, from the assumed model. A read error after the last
    // piece exits 1, after the end line is printed.
    if (reader.plainCapture()) {
        while (reader.next(piece)) {
            if (!decode(piece.bytes)) {
                return 2;
            }
        }
        printEnd();
        return reader.ok() ? 0 : 1;
    }

    const RunRecordingHeader& run = reader.header();
    std::printf("recording: product %s, sensor %s, barcode %s, stamp %s, model %d, version %d%s\n",
                run.productName.toUtf8().constData(), run.sensorName.toUtf8().constData(),
                run.barcode.toUtf8().constData(), run.runStamp.toUtf8().constData(),
                run.cameraModel, reader.version(),
                reader.version() == RunRecording::kVersionCompressed ? " (compressed)" : "");
    // A run recording's header names its camera model, and it replaces the one given by --model.
    decoder.setCameraModel(run.cameraModel);
    // The message stream hands over bytes from the first camera message on and reports how many
    // bytes it skipped before that.
    CRecordingMessageStream stream(reader);
    bool skippedShown = false;
    while (stream.next(piece)) {
        if (!skippedShown) {
            skippedShown = true;
            // The run began inside a camera message; its tail cannot be decoded.
            if (stream.skippedBytes() > 0) {
                std::printf("skipped: %lld bytes before the first message\n",
                            static_cast<long long>(stream.skippedBytes()));
            }
        }
        if (!decode(piece.bytes)) {
            return 2;
        }
    }
    const auto printChunks = [&] {
        std::printf("chunks: %lld chunks, %lld bytes, %.3f s\n",
                    static_cast<long long>(reader.chunksRead()),
                    static_cast<long long>(reader.bytesRead()), reader.lastArrival_us() / 1e6);
    };
    // A recording in which no message start was found ends with exit 2, after its chunk totals are
    // printed.
    if (stream.noMessageStart()) {
        printChunks();
        std::printf("framing lost: no camera message starts in the recording\n");
        return 2;
    }
    printEnd();
    printChunks();
    // Damage found after decoding still prints the totals first, so the output covers what came
    // before the damage.
    if (!reader.ok()) {
        std::fprintf(stderr, "camera-dump: damaged recording at byte %lld: %s\n",
                     static_cast<long long>(reader.errorOffset()),
                     reader.error().toUtf8().constData());
        return 3;
    }
    return 0;
}
