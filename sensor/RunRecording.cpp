/*
 * Builds recordings in memory and reads whole ones back. Put and PutText lay values down byte by
 * byte, lowest first, so the layout is little-endian on any host. EncodeHeader and EncodeChunk use
 * them for the header and each chunk record, and Encode joins them, passing all chunk records
 * through one zstd frame for version 2. ReadRunRecording goes the other way, running
 * CRunRecordingReader over a buffer in memory and gathering every chunk with the reader's error
 * and offset.
 */
#include "sensor/RunRecording.h"

#include "sensor/RunRecordingReader.h"

#include <QBuffer>

#include <zstd.h>

namespace {

template <typename T>
void Put(QByteArray& out, T value) {
    for (size_t i = 0; i < sizeof(T); ++i) {
        // Byte i holds bits 8i to 8i+7, so a uint16_t of 0x0102 is appended as 0x02 then 0x01.
        out.append(static_cast<char>((static_cast<uint64_t>(value) >> (8 * i)) & 0xFF));
    }
}

void PutText(QByteArray& out, const QString& text) {
    QByteArray utf8 = text.toUtf8();
    // The length field is a u16, so text beyond 65535 UTF-8 bytes is cut at that byte count, which
    // may fall inside a multi-byte character.
    utf8.truncate(0xFFFF);
    Put<uint16_t>(out, static_cast<uint16_t>(utf8.size()));
    out.append(utf8);
}

}  // namespace

namespace RunRecording {

QByteArray EncodeHeader(const RunRecordingHeader& header, uint16_t version) {
    QByteArray out(kMagic, kMagicSize);
    Put<uint16_t>(out, version);
    // Only the low byte is kept; this is the byte at kCameraModelOffset (8 magic + 2 version = 10)
    // that CRunRecordingWriter::finish may overwrite later.
    Put<uint8_t>(out, static_cast<uint8_t>(header.cameraModel));
    Put<int64_t>(out, header.startMsSinceEpoch);
    PutText(out, header.productName);
    PutText(out, header.sensorName);
    PutText(out, header.barcode);
    PutText(out, header.runStamp);
    return out;
}

QByteArray EncodeChunk(uint64_t arrival_us, const QByteArray& bytes) {
    QByteArray out;
    out.reserve(kChunkHeaderBytes + bytes.size());
    Put<uint64_t>(out, arrival_us);
    // The length is stored as a u32; the reader refuses any above kMaxChunkBytes.
    Put<uint32_t>(out, static_cast<uint32_t>(bytes.size()));
    out.append(bytes);
    return out;
}

void SetCompressionParameters(void* context) {
    auto* cctx = static_cast<ZSTD_CCtx*>(context);
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, kCompressionLevel);
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_windowLog, kWindowLog);
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_enableLongDistanceMatching, 1);
    // A damaged file then says so instead of handing out wrong bytes.
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, 1);
}

QByteArray Encode(const RunRecordingHeader& header, const std::vector<RunRecordingChunk>& chunks,
                  uint16_t version) {
    QByteArray records;
    for (const RunRecordingChunk& chunk : chunks) {
        records += EncodeChunk(chunk.arrival_us, chunk.bytes);
    }
    QByteArray file = EncodeHeader(header, version);
    // Every version other than 2 gets the records as they are, including numbers the reader does
    // not know and rejects.
    if (version != kVersionCompressed) {
        return file + records;
    }
    // ZSTD_compressBound is the worst case, so the single ZSTD_compress2 call has room for all
    // output; the buffer is truncated to the real size below.
    QByteArray compressed(static_cast<qsizetype>(ZSTD_compressBound(records.size())), '\0');
    ZSTD_CCtx* context = ZSTD_createCCtx();
    SetCompressionParameters(context);
    const size_t size = ZSTD_compress2(context, compressed.data(), compressed.size(),
                                       records.constData(), records.size());
    ZSTD_freeCCtx(context);
    if (ZSTD_isError(size)) {
        // On a zstd error the whole result is empty, not a header without chunks.
        return QByteArray();
    }
    compressed.truncate(static_cast<qsizetype>(size));
    return file + compressed;
}

}  // namespace RunRecording

qint64 RunRecordingContents::totalBytes() const {
    qint64 total = 0;
    for (const RunRecordingChunk& chunk : chunks) {
        total += chunk.bytes.size();
    }
    return total;
}

RunRecordingContents ReadRunRecording(const QByteArray& file) {
    RunRecordingContents contents;
    // QBuffer takes a non-const QByteArray pointer, hence the copy of the const input.
    QByteArray bytes = file;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    CRunRecordingReader reader;
    const bool opened = reader.open(&buffer);
    // Taken whether or not open succeeded, so a damaged header still reports the fields readHeader
    // had set before it stopped.
    contents.plainCapture = reader.plainCapture();
    contents.version = reader.version();
    contents.header = reader.header();
    if (opened) {
        RunRecordingChunk chunk;
        while (reader.next(chunk)) {
            contents.chunks.push_back(std::move(chunk));
        }
    }
    contents.error = reader.error();
    // -1 means no error, matching RunRecordingContents' default.
    contents.errorOffset = reader.ok() ? -1 : reader.errorOffset();
    return contents;
}
