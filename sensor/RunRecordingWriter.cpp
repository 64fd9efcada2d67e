/*
 * Writes a recording through QFile: open truncates the file and writes the header, append adds
 * each chunk record, finish ends the zstd frame and may patch the model byte, and close releases
 * the file and the context. write is the one place bytes reach the file and counts m_fileBytes;
 * compress feeds zstd and writes each output buffer as it fills. fail keeps the first reason, and
 * append and finish refuse once one is set, so one failure ends the recording until the next open
 * clears it.
 */
#include "sensor/RunRecordingWriter.h"

#include <zstd.h>

#include <array>

CRunRecordingWriter::CRunRecordingWriter(uint16_t version) : m_version(version) {}

CRunRecordingWriter::~CRunRecordingWriter() {
    close();
}

bool CRunRecordingWriter::fail(const QString& reason) {
    if (m_error.isEmpty()) {
        m_error = reason;
    }
    return false;
}

bool CRunRecordingWriter::open(const QString& path, const RunRecordingHeader& header) {
    // Closing first lets one writer be opened again, releasing the previous file and context.
    close();
    m_error.clear();
    m_cameraBytes = 0;
    m_fileBytes = 0;
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return fail(m_file.errorString());
    }
    if (m_version == RunRecording::kVersionCompressed) {
        m_context = ZSTD_createCCtx();
        if (m_context == nullptr) {
            return fail(QStringLiteral("no memory for the compressor"));
        }
        RunRecording::SetCompressionParameters(m_context);
        // The output buffer takes the size zstd recommends; compress writes it out each time it
        // fills.
        m_output.resize(ZSTD_CStreamOutSize());
    }
    const QByteArray bytes = RunRecording::EncodeHeader(header, m_version);
    return write(bytes.constData(), bytes.size());
}

bool CRunRecordingWriter::write(const char* data, qsizetype size) {
    // A short write, such as on a full disk, fails with QFile's reason, and the size is not
    // counted.
    if (size > 0 && m_file.write(data, size) != size) {
        return fail(m_file.errorString());
    }
    m_fileBytes += size;
    return true;
}

bool CRunRecordingWriter::compress(const char* data, qsizetype size, bool end) {
    ZSTD_inBuffer in{data, static_cast<size_t>(size), 0};
    for (;;) {
        ZSTD_outBuffer out{m_output.data(), m_output.size(), 0};
        const size_t left =
            ZSTD_compressStream2(m_context, &out, &in, end ? ZSTD_e_end : ZSTD_e_continue);
        if (ZSTD_isError(left)) {
            return fail(QStringLiteral("compression failed (%1)")
                            .arg(QString::fromLatin1(ZSTD_getErrorName(left))));
        }
        if (!write(m_output.data(), static_cast<qsizetype>(out.pos))) {
            return false;
        }
        // With end, the loop runs until zstd reports 0 bytes left to flush, so the frame is
        // complete; otherwise until all input is taken, while zstd may keep some output inside the
        // context.
        const bool done = end ? left == 0 : in.pos == in.size;
        if (done) {
            return true;
        }
    }
}

bool CRunRecordingWriter::append(uint64_t arrival_us, const char* data, qsizetype size) {
    if (!m_file.isOpen() || !m_error.isEmpty()) {
        return false;
    }
    // The same layout as EncodeChunk: 8 bytes of arrival, then 4 bytes of length, lowest byte
    // first.
    std::array<char, RunRecording::kChunkHeaderBytes> record{};
    for (int i = 0; i < 8; ++i) {
        record[static_cast<size_t>(i)] = static_cast<char>((arrival_us >> (8 * i)) & 0xFF);
    }
    const auto length = static_cast<uint32_t>(size);
    for (int i = 0; i < 4; ++i) {
        record[static_cast<size_t>(8 + i)] = static_cast<char>((length >> (8 * i)) & 0xFF);
    }
    m_cameraBytes += size;
    if (m_context == nullptr) {
        return write(record.data(), record.size()) && write(data, size);
    }
    return compress(record.data(), record.size(), false) && compress(data, size, false);
}

bool CRunRecordingWriter::finish(int cameraModel) {
    if (!m_file.isOpen() || !m_error.isEmpty()) {
        return false;
    }
    // ZSTD_e_end flushes whatever the context still holds and closes the frame.
    if (m_context != nullptr && !compress(nullptr, 0, true)) {
        return false;
    }
    // Flushing before the seek lets a full disk show as a failure here.
    if (!m_file.flush()) {
        return fail(m_file.errorString());
    }
    if (cameraModel > 0) {
        const char model = static_cast<char>(cameraModel);
        // The header is never compressed, so byte 10 can be rewritten in place: model 3 becomes
        // the single byte 3, then is flushed again.
        if (!m_file.seek(RunRecording::kCameraModelOffset) || m_file.write(&model, 1) != 1 ||
            !m_file.flush()) {
            return fail(m_file.errorString());
        }
    }
    return true;
}

void CRunRecordingWriter::close() {
    if (m_file.isOpen()) {
        m_file.close();
    }
    // Freeing the context here makes the next open create a fresh one with the parameters set
    // again.
    ZSTD_freeCCtx(m_context);
    m_context = nullptr;
}
