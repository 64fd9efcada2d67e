#pragma once
// Writes one run recording to a file as the chunks come: the header, then each chunk record
// through zstd's streaming compression (or as it is, for version 1), so the memory it needs is
// the compressor's window and buffers, whatever the length of the run.

#include "sensor/RunRecording.h"

#include <QFile>
#include <QString>

#include <vector>

struct ZSTD_CCtx_s;

class CRunRecordingWriter {
  public:
    explicit CRunRecordingWriter(uint16_t version = RunRecording::kVersion);
    ~CRunRecordingWriter();
    CRunRecordingWriter(const CRunRecordingWriter&) = delete;
    CRunRecordingWriter& operator=(const CRunRecordingWriter&) = delete;

    // Creates (truncates) the file and writes the header. False with errorString().
    bool open(const QString& path, const RunRecordingHeader& header);
    bool append(uint64_t arrival_us, const char* data, qsizetype size);
    // Ends the compressed stream, sets the camera model byte when `cameraModel` is above 0 and
    // flushes everything to the file, where a full disk shows. The file stays open until close().
    bool finish(int cameraModel = 0);
    void close();

    const QString& errorString() const { return m_error; }
    // Camera bytes appended, and bytes the file holds (header included).
    qint64 cameraBytes() const { return m_cameraBytes; }
    qint64 fileBytes() const { return m_fileBytes; }

  private:
    bool write(const char* data, qsizetype size);
    // Runs the compressor over `data` (none with `end`) and writes what it gives.
    bool compress(const char* data, qsizetype size, bool end);
    bool fail(const QString& reason);

    uint16_t m_version;
    QFile m_file;
    ZSTD_CCtx_s* m_context = nullptr;
    std::vector<char> m_output;
    QString m_error;
    qint64 m_cameraBytes = 0;
    qint64 m_fileBytes = 0;
};
