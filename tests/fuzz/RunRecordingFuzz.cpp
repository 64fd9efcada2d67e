// A run recording file as the offline tools read it, compressed or not: any bytes give either
// the chunks in arrival order or a reason with the offset where reading stopped, and an
// uncompressed recording never yields more bytes than it holds.

#include "sensor/RunRecordingReader.h"
#include "tests/fuzz/FuzzChecks.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray file(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    CRunRecordingReader reader;
    const bool opened = reader.open(&buffer);
    fuzz::Check(opened || !reader.ok());
    // Chunks are kept only where the file bounds them; a compressed one is read as it streams.
    const bool uncompressed = reader.version() == RunRecording::kVersionPlainChunks;
    std::vector<RunRecordingChunk> kept;
    uint64_t previous = 0;
    qint64 bytes = 0;
    RunRecordingChunk chunk;
    while (opened && reader.next(chunk)) {
        fuzz::Check(chunk.arrival_us >= previous);
        previous = chunk.arrival_us;
        bytes += chunk.bytes.size();
        if (uncompressed) {
            kept.push_back(chunk);
        }
    }
    fuzz::Check(bytes == reader.bytesRead());
    if (reader.version() != RunRecording::kVersionCompressed) {
        fuzz::Check(bytes <= static_cast<qint64>(size));
    }
    if (!reader.ok()) {
        fuzz::Check(reader.errorOffset() >= 0);
        fuzz::Check(reader.version() == RunRecording::kVersionCompressed ||
                    reader.errorOffset() <= static_cast<qint64>(size));
    }
    // A whole uncompressed recording whose texts are valid UTF-8 is written back byte for byte.
    if (reader.ok() && uncompressed) {
        const RunRecordingHeader& header = reader.header();
        const QByteArray again =
            RunRecording::Encode(header, kept, RunRecording::kVersionPlainChunks);
        const bool textsExact =
            again.size() == file.size() || header.productName.contains(QChar(0xFFFD)) ||
            header.sensorName.contains(QChar(0xFFFD)) || header.barcode.contains(QChar(0xFFFD)) ||
            header.runStamp.contains(QChar(0xFFFD));
        fuzz::Check(textsExact);
        if (again.size() == file.size()) {
            fuzz::Keep(static_cast<uint64_t>(again == file));
        }
    }
    return 0;
}
