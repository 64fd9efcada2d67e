#pragma once
// A run recording: every byte the camera sent during one inspection run, in the chunks it arrived
// in, each with its arrival time after the run's start. Files start with a header that names the
// run; a file without it is a plain capture of the camera's stream (all of it at time 0).
//
// Layout, little-endian: "ACRUNREC", u16 version, u8 camera model, i64 start (ms since 1970),
// then four texts (u16 length + UTF-8): product, sensor, barcode, run stamp. Then the chunks, each
// u64 arrival (µs after the start), u32 length, the bytes: as they are in version 1, and as one
// zstd stream in version 2. The header stays uncompressed, so the model byte can be set at the
// end of a run and a folder's recordings can be sorted by product without decompressing them.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

struct RunRecordingHeader {
    int cameraModel = 3;
    qint64 startMsSinceEpoch = 0;
    QString productName;
    QString sensorName;
    QString barcode;
    QString runStamp;
};

struct RunRecordingChunk {
    uint64_t arrival_us = 0;
    QByteArray bytes;
};

namespace RunRecording {

constexpr char kMagic[] = "ACRUNREC";
constexpr int kMagicSize = 8;
// Version 1 keeps the chunks as they are; version 2 compresses them. Both are read.
constexpr uint16_t kVersionPlainChunks = 1;
constexpr uint16_t kVersionCompressed = 2;
constexpr uint16_t kVersion = kVersionCompressed;
// Where the camera model byte lies in the header.
constexpr int kCameraModelOffset = kMagicSize + 2;
constexpr int kChunkHeaderBytes = 12;
// Larger chunks than any read of the camera link are taken as damage.
constexpr uint32_t kMaxChunkBytes = 64u * 1024 * 1024;
// The writer's zstd settings: level 1 with long-distance matching over a 4 MiB window, which
// reaches the previous pictures of a model-3 camera (1 MB apart), so that a still scene
// compresses to its changes. On the demo's model-3 stream (28 MB/s) this keeps about a
// thirtieth at about 6 % of one core; higher levels save little more and cost far more CPU.
constexpr int kCompressionLevel = 1;
constexpr int kWindowLog = 22;
// What a reader accepts from a compressed stream: more than the writer ever asks for, far less
// than a damaged frame could claim. A reader's memory is bounded by this window.
constexpr int kMaxWindowLog = 24;

// The zstd parameters above on a compression context (ZSTD_CCtx*).
void SetCompressionParameters(void* context);

QByteArray EncodeHeader(const RunRecordingHeader& header, uint16_t version = kVersion);
// One chunk record as it lies in the chunk stream.
QByteArray EncodeChunk(uint64_t arrival_us, const QByteArray& bytes);
// A whole recording in memory (tests, seeds, small tools): the header and the chunks, compressed
// for version 2.
QByteArray Encode(const RunRecordingHeader& header, const std::vector<RunRecordingChunk>& chunks,
                  uint16_t version = kVersion);

}  // namespace RunRecording

// A whole recording read from its bytes, for small recordings (tests, fuzzing); the tools read
// files through CRunRecordingReader, chunk by chunk. A damaged recording gives the reason and the
// byte offset where reading stopped; the chunks read before it are kept.
struct RunRecordingContents {
    bool plainCapture = false;
    int version = 0;  // 0 for a plain capture
    RunRecordingHeader header;
    std::vector<RunRecordingChunk> chunks;
    QString error;
    qint64 errorOffset = -1;

    bool ok() const { return error.isEmpty(); }
    qint64 totalBytes() const;
};

RunRecordingContents ReadRunRecording(const QByteArray& file);
