#pragma once
// Reads a run recording chunk by chunk, whatever its length: the memory it needs is one chunk and,
// for a compressed recording, the decompressor's window. Reads both versions of the format and a
// plain capture (a file without the header), which comes out in pieces at arrival time 0. Every
// read is checked against what is left, so a damaged file ends in a reason and an offset, never
// in a read past a buffer or an allocation the file cannot fill.

#include "sensor/RunRecording.h"

#include <QFile>
#include <QString>

#include <memory>

class QIODevice;

class CRunRecordingReader {
  public:
    // The size of the pieces a plain capture is handed out in.
    static constexpr qsizetype kPlainPieceBytes = 64 * 1024;

    CRunRecordingReader();
    ~CRunRecordingReader();
    CRunRecordingReader(const CRunRecordingReader&) = delete;
    CRunRecordingReader& operator=(const CRunRecordingReader&) = delete;

    // Opens a file and reads its header. False with error() for a file that cannot be read, an
    // empty file and a damaged header.
    bool open(const QString& path);
    // The same from a device that is open for reading and outlives the reader (standard input,
    // a buffer in memory).
    bool open(QIODevice* device);

    bool plainCapture() const { return m_plainCapture; }
    // 0 for a plain capture.
    int version() const { return m_version; }
    const RunRecordingHeader& header() const { return m_header; }
    // Bytes of the header; 0 for a plain capture.
    qint64 headerBytes() const { return m_headerBytes; }

    // The next chunk in arrival order. False at the end and on damage; ok() tells which.
    bool next(RunRecordingChunk& chunk);

    bool ok() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }
    // Where reading stopped: a byte of the file, or, in a compressed recording, of the recording
    // as it would be uncompressed (header and chunk records).
    qint64 errorOffset() const { return m_errorOffset; }

    qint64 chunksRead() const { return m_chunks; }
    // Camera bytes in the chunks read so far.
    qint64 bytesRead() const { return m_cameraBytes; }
    uint64_t lastArrival_us() const { return m_previousArrival; }

  private:
    class Decompressor;

    bool readHeader();
    // Up to `count` bytes of the chunk stream; fewer only at its end or on damage.
    qint64 readStream(char* data, qint64 count);
    // Up to `count` bytes of the device, looping over short reads of a pipe.
    qint64 readDevice(char* data, qint64 count);
    bool nextPlainPiece(RunRecordingChunk& chunk);
    bool fail(const QString& reason, qint64 offset);

    QFile m_file;
    QIODevice* m_device = nullptr;
    std::unique_ptr<Decompressor> m_decompressor;
    bool m_plainCapture = false;
    int m_version = 0;
    RunRecordingHeader m_header;
    qint64 m_headerBytes = 0;
    // The first bytes of a plain capture, read while looking for the header.
    QByteArray m_prefix;
    // Bytes of the chunk stream consumed (after the header).
    qint64 m_streamOffset = 0;
    bool m_ended = false;
    QString m_error;
    qint64 m_errorOffset = -1;
    qint64 m_chunks = 0;
    qint64 m_cameraBytes = 0;
    uint64_t m_previousArrival = 0;
};
