#pragma once
// A run recording's chunks cut to the camera's messages, read as they come. A run joins the
// camera's stream inside a message: the chunks begin at the first message a decoder can start at
// (the bytes before it are counted, not handed out). A replay, which loops, also needs the run's
// end cut to its last whole message: with `wholeMessagesOnly` a byte is handed out only once the
// recording holds the rest of its message, so the chunks are read ahead by at most one message
// and a partial last message is left out. A plain capture is handed out as it is.

#include "sensor/RunRecordingReader.h"

#include <deque>

class CRecordingMessageStream {
  public:
    // Longer messages than the decoder's assembly buffer cannot be replayed; with
    // wholeMessagesOnly, one ends the stream as damage.
    static constexpr qint64 kMaxMessageBytes = 50331648 + 12;

    CRecordingMessageStream(CRunRecordingReader& reader, bool wholeMessagesOnly = false);

    // The next piece of the stream with its arrival time. False at the end, on damage of the
    // recording (the reader tells) and when no message starts in it (noMessageStart()).
    bool next(RunRecordingChunk& chunk);

    // Bytes before the first message; -1 until it was found.
    qint64 skippedBytes() const { return m_skipped; }
    // The recording ended before any message began in it.
    bool noMessageStart() const { return m_noMessageStart; }
    // Bytes of a partial last message left out (wholeMessagesOnly).
    qint64 droppedBytes() const { return m_dropped; }
    // Why the stream ended early when the reader had no damage to report.
    const QString& error() const { return m_error; }

  private:
    bool findFirstMessage();
    // Reads ahead until the message at m_boundary is whole; false when the recording ends first.
    bool extendToNextBoundary();
    // A byte of the held chunks, `offset` bytes after the first held one.
    uint8_t heldByte(qint64 offset) const;

    CRunRecordingReader& m_reader;
    bool m_wholeMessagesOnly;
    bool m_started = false;
    bool m_ended = false;
    bool m_noMessageStart = false;
    qint64 m_skipped = -1;
    qint64 m_dropped = 0;
    QString m_error;
    // Chunks read and not yet handed out; the first one may be partly handed out already.
    std::deque<RunRecordingChunk> m_held;
    qint64 m_heldBytes = 0;
    // Bytes of the held chunks that belong to whole messages and may go.
    qint64 m_released = 0;
};
