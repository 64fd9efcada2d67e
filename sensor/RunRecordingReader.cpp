/*
 * Reads recordings from any QIODevice in one of three modes chosen by readHeader: a plain capture
 * when the magic is absent, version 1 with chunk records as they are, or version 2 with the
 * records coming out of the Decompressor. next pulls each record through readStream, which hides
 * that difference, while readDevice and ReadFully loop over short reads. Every failure goes
 * through fail, which keeps only the first reason and offset and sets m_ended, so later next calls
 * return false at once. m_streamOffset counts record bytes consumed; with m_headerBytes it gives
 * offsets in the uncompressed layout.
 */
#include "sensor/RunRecordingReader.h"

#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Up to `count` bytes, looping over the short reads of a pipe; -1 when the device fails.
qint64 ReadFully(QIODevice* device, char* data, qint64 count) {
    qint64 done = 0;
    while (done < count) {
        const qint64 got = device->read(data + done, count - done);
        if (got < 0) {
            // A failure after some bytes hands those bytes back as a short count instead of -1.
            return done > 0 ? done : -1;
        }
        if (got == 0) {
            // A read of 0 ends the loop, so the result is short at the end of the device.
            break;
        }
        done += got;
    }
    return done;
}

// The reverse of Put: bytes {0x02, 0x01} with size 2 give 0x0102.
uint64_t LoadLittleEndian(const char* bytes, int size) {
    uint64_t value = 0;
    for (int i = 0; i < size; ++i) {
        // The uint8_t cast keeps a byte of 0x80 or more from sign-extending into the higher bits.
        value |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[i])) << (8 * i);
    }
    return value;
}

}  // namespace

// The chunk stream of a version-2 recording: zstd's streaming decompression with buffers of the
// sizes the library recommends, fed from the device as it is read.
class CRunRecordingReader::Decompressor {
  public:
    explicit Decompressor(QIODevice* device)
        : m_device(device),
          m_stream(ZSTD_createDStream()),
          m_input(ZSTD_DStreamInSize()),
          m_output(ZSTD_DStreamOutSize()) {
        if (m_stream != nullptr) {
            // Caps the window at 2^24 bytes (16 MiB), so a frame claiming a larger one fails with
            // an error instead of an allocation; the writer uses 2^22.
            ZSTD_DCtx_setParameter(m_stream, ZSTD_d_windowLogMax, RunRecording::kMaxWindowLog);
        }
    }
    ~Decompressor() { ZSTD_freeDStream(m_stream); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    bool ready() const { return m_stream != nullptr; }

    // Up to `count` bytes; fewer at the end of the stream or with *error set.
    qint64 read(char* data, qint64 count, QString* error) {
        qint64 done = 0;
        while (done < count) {
            // Decompressed bytes left from the previous call are handed out first; a new
            // decompression starts only when they are used up.
            if (m_outputPosition < m_outputEnd) {
                const qint64 take = std::min<qint64>(
                    count - done, static_cast<qint64>(m_outputEnd - m_outputPosition));
                std::memcpy(data + done, m_output.data() + m_outputPosition,
                            static_cast<size_t>(take));
                m_outputPosition += static_cast<size_t>(take);
                done += take;
                continue;
            }
            // The library may hold output back when the last call filled the buffer.
            if (m_in.pos == m_in.size && !m_outputWasFull) {
                if (m_inputEnded) {
                    // m_frameOpen is the last result of ZSTD_decompressStream, 0 only when a frame
                    // ended; its start value of 1 makes an empty stream count as cut short.
                    if (m_frameOpen != 0) {
                        *error = QStringLiteral("the compressed chunks are cut short");
                    }
                    return done;
                }
                const qint64 got =
                    ReadFully(m_device, m_input.data(), static_cast<qint64>(m_input.size()));
                if (got < 0) {
                    *error = QStringLiteral("cannot read: %1").arg(m_device->errorString());
                    return done;
                }
                // A read of 0 marks the end; the next pass finds the input used up and returns at
                // the check above.
                m_inputEnded = got == 0;
                m_in = {m_input.data(), static_cast<size_t>(got), 0};
                continue;
            }
            ZSTD_outBuffer out{m_output.data(), m_output.size(), 0};
            const size_t result = ZSTD_decompressStream(m_stream, &out, &m_in);
            if (ZSTD_isError(result)) {
                *error = QStringLiteral("the compressed chunks are damaged (%1)")
                             .arg(QString::fromLatin1(ZSTD_getErrorName(result)));
                return done;
            }
            // 0 when the frame is complete; otherwise more input is expected.
            m_frameOpen = result;
            m_outputWasFull = out.pos == out.size;
            m_outputPosition = 0;
            m_outputEnd = out.pos;
        }
        return done;
    }

  private:
    QIODevice* m_device;
    ZSTD_DStream* m_stream;
    std::vector<char> m_input;
    std::vector<char> m_output;
    ZSTD_inBuffer m_in{nullptr, 0, 0};
    size_t m_outputPosition = 0;
    size_t m_outputEnd = 0;
    bool m_outputWasFull = false;
    bool m_inputEnded = false;
    // Not 0 while a frame has begun and not ended; a stream without any frame is cut short too.
    size_t m_frameOpen = 1;
};

CRunRecordingReader::CRunRecordingReader() = default;
CRunRecordingReader::~CRunRecordingReader() = default;

// The reader owns m_file, so the device lives exactly as long as the reader.
bool CRunRecordingReader::open(const QString& path) {
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly)) {
        return fail(QStringLiteral("cannot read: %1").arg(m_file.errorString()), 0);
    }
    return open(&m_file);
}

bool CRunRecordingReader::open(QIODevice* device) {
    m_device = device;
    return readHeader();
}

// Returns false so callers can write return fail(...); only the first reason and offset survive.
bool CRunRecordingReader::fail(const QString& reason, qint64 offset) {
    if (m_error.isEmpty()) {
        m_error = reason;
        m_errorOffset = offset;
    }
    m_ended = true;
    return false;
}

bool CRunRecordingReader::readHeader() {
    char magic[RunRecording::kMagicSize];
    const qint64 got = ReadFully(m_device, magic, RunRecording::kMagicSize);
    if (got < 0) {
        return fail(QStringLiteral("cannot read: %1").arg(m_device->errorString()), 0);
    }
    if (got < RunRecording::kMagicSize ||
        std::memcmp(magic, RunRecording::kMagic, RunRecording::kMagicSize) != 0) {
        // A file shorter than 8 bytes or with other leading bytes is a plain capture: a 5-byte
        // file comes out as one 5-byte piece.
        if (got == 0) {
            return fail(QStringLiteral("the file is empty"), 0);
        }
        m_plainCapture = true;
        // The bytes already consumed are kept, since a device such as standard input cannot seek
        // back to them.
        m_prefix = QByteArray(magic, static_cast<qsizetype>(got));
        return true;
    }
    qint64 offset = RunRecording::kMagicSize;
    // Advances offset only after a whole field arrived, so cutShort names where the short field
    // began.
    const auto take = [&](char* data, qint64 count) {
        const qint64 read = ReadFully(m_device, data, count);
        if (read != count) {
            return false;
        }
        offset += count;
        return true;
    };
    const auto cutShort = [&] { return fail(QStringLiteral("the header is cut short"), offset); };
    char fixed[2 + 1 + 8];
    if (!take(fixed, 2)) {
        return cutShort();
    }
    m_version = static_cast<int>(LoadLittleEndian(fixed, 2));
    // The version is checked before the rest, so an unknown one stops at offset 10 without reading
    // further.
    if (m_version != RunRecording::kVersionPlainChunks &&
        m_version != RunRecording::kVersionCompressed) {
        return fail(QStringLiteral("recording version %1 is not known (this tool reads %2 and %3)")
                        .arg(m_version)
                        .arg(RunRecording::kVersionPlainChunks)
                        .arg(RunRecording::kVersionCompressed),
                    offset);
    }
    if (!take(fixed + 2, 1 + 8)) {
        return cutShort();
    }
    // Read as unsigned, so a model byte of 200 stays 200.
    m_header.cameraModel = static_cast<uint8_t>(fixed[2]);
    m_header.startMsSinceEpoch = static_cast<qint64>(LoadLittleEndian(fixed + 3, 8));
    QString* texts[] = {&m_header.productName, &m_header.sensorName, &m_header.barcode,
                        &m_header.runStamp};
    for (QString* text : texts) {
        char length[2];
        if (!take(length, 2)) {
            return cutShort();
        }
        // The u16 length bounds this allocation to 65535 bytes.
        QByteArray utf8(static_cast<qsizetype>(LoadLittleEndian(length, 2)), '\0');
        if (!take(utf8.data(), utf8.size())) {
            return cutShort();
        }
        *text = QString::fromUtf8(utf8);
    }
    // A header with four empty texts is 8 + 2 + 1 + 8 + 4 × 2 = 27 bytes.
    m_headerBytes = offset;
    // Only version 2 gets a decompressor; readStream chooses its path by whether one exists.
    if (m_version == RunRecording::kVersionCompressed) {
        m_decompressor = std::make_unique<Decompressor>(m_device);
        if (!m_decompressor->ready()) {
            return fail(QStringLiteral("no memory for the decompressor"), offset);
        }
    }
    return true;
}

qint64 CRunRecordingReader::readDevice(char* data, qint64 count) {
    const qint64 got = ReadFully(m_device, data, count);
    if (got < 0) {
        // A device failure returns 0 bytes, so callers see it as a short read and check ok().
        fail(QStringLiteral("cannot read: %1").arg(m_device->errorString()),
             m_headerBytes + m_streamOffset);
        return 0;
    }
    return got;
}

qint64 CRunRecordingReader::readStream(char* data, qint64 count) {
    qint64 got = 0;
    if (m_decompressor) {
        QString error;
        got = m_decompressor->read(data, count, &error);
        if (!error.isEmpty()) {
            // The offset includes the bytes that came before the error, counted in the
            // uncompressed layout.
            fail(error, m_headerBytes + m_streamOffset + got);
        }
    } else {
        got = readDevice(data, count);
    }
    // Counts record bytes after decompression, which is why offsets of a compressed recording
    // refer to the uncompressed layout.
    m_streamOffset += got;
    return got;
}

bool CRunRecordingReader::nextPlainPiece(RunRecordingChunk& chunk) {
    chunk.arrival_us = 0;
    // The first piece starts with the bytes read while looking for the magic: a 3-byte prefix
    // leaves 65533 to read from the device.
    chunk.bytes = m_prefix;
    m_prefix.clear();
    const qsizetype have = chunk.bytes.size();
    chunk.bytes.resize(kPlainPieceBytes);
    const qint64 got = readDevice(chunk.bytes.data() + have, kPlainPieceBytes - have);
    chunk.bytes.resize(have + static_cast<qsizetype>(got));
    // An empty piece means the device ended, or a read failure that readDevice has already
    // recorded.
    if (chunk.bytes.isEmpty()) {
        m_ended = true;
        return false;
    }
    ++m_chunks;
    m_cameraBytes += chunk.bytes.size();
    return true;
}

bool CRunRecordingReader::next(RunRecordingChunk& chunk) {
    // m_device is null until open.
    if (m_ended || m_device == nullptr) {
        return false;
    }
    if (m_plainCapture) {
        return nextPlainPiece(chunk);
    }
    const qint64 chunkStart = m_headerBytes + m_streamOffset;
    const qint64 number = m_chunks + 1;
    char record[RunRecording::kChunkHeaderBytes];
    const qint64 got = readStream(record, RunRecording::kChunkHeaderBytes);
    // Checks ok() rather than the count, since a decompression or device failure may come with
    // some bytes.
    if (!ok()) {
        return false;
    }
    // No bytes at a record boundary is the clean end of the recording.
    if (got == 0) {
        m_ended = true;
        return false;
    }
    if (got < RunRecording::kChunkHeaderBytes) {
        return fail(QStringLiteral("chunk %1 is cut short in its header (at byte %2)")
                        .arg(number)
                        .arg(chunkStart),
                    chunkStart);
    }
    const uint64_t arrival = LoadLittleEndian(record, 8);
    const auto length = static_cast<uint32_t>(LoadLittleEndian(record + 8, 4));
    // The length is checked before any memory is taken for it.
    if (length > RunRecording::kMaxChunkBytes) {
        return fail(QStringLiteral("chunk %1 claims %2 bytes, more than a read can hold")
                        .arg(number)
                        .arg(length),
                    chunkStart + RunRecording::kChunkHeaderBytes);
    }
    // Arrivals must not decrease; equal ones pass. m_previousArrival starts at 0, so the first
    // chunk always passes.
    if (arrival < m_previousArrival) {
        return fail(QStringLiteral("chunk %1 arrived before the one it follows").arg(number),
                    chunkStart + RunRecording::kChunkHeaderBytes);
    }
    // Filled as the bytes come, so that a length the file cannot back costs no memory.
    constexpr qint64 kPiece = 1024 * 1024;
    chunk.arrival_us = arrival;
    chunk.bytes.clear();
    // Grows in pieces of at most 1 MiB: a 2.5 MiB chunk is read as 1, 1 and 0.5 MiB.
    while (chunk.bytes.size() < static_cast<qsizetype>(length)) {
        const qsizetype have = chunk.bytes.size();
        const qint64 want = std::min<qint64>(kPiece, static_cast<qint64>(length) - have);
        chunk.bytes.resize(have + static_cast<qsizetype>(want));
        const qint64 read = readStream(chunk.bytes.data() + have, want);
        // Shrinks back to what arrived, so on failure chunk.bytes holds the partial data.
        chunk.bytes.resize(have + static_cast<qsizetype>(read));
        if (read < want) {
            // When the stream simply ended, this is the reason; a device or decompression failure
            // already recorded keeps its own.
            if (ok()) {
                fail(QStringLiteral("chunk %1 is cut short: %2 bytes announced, %3 left")
                         .arg(number)
                         .arg(length)
                         .arg(chunk.bytes.size()),
                     chunkStart + RunRecording::kChunkHeaderBytes);
            }
            return false;
        }
    }
    // Updated only once the whole chunk arrived, so lastArrival_us names the last complete chunk.
    m_previousArrival = arrival;
    ++m_chunks;
    m_cameraBytes += chunk.bytes.size();
    return true;
}
