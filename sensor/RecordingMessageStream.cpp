/*
 * Cuts a run recording's chunks to the camera's message boundaries. The first call to next() runs
 * findFirstMessage, which searches the joined bytes of the chunks read so far for a message start
 * and discards everything before it. After that, chunks pass straight through. With whole messages
 * only, extendToNextBoundary instead reads the next message's header, reads ahead until that
 * message is held whole and releases its bytes; next() then hands out a held chunk, or a leading
 * part of one, until the released bytes are gone. m_held, m_heldBytes and m_released are the state
 * these steps share.
 */
#include "sensor/RecordingMessageStream.h"

#include "sensor/CameraProtocol.h"

namespace {

// What FindMessageStart may still need to look at past a place it has not ruled out: a data
// message's head or a status message and the byte after it.
constexpr qsizetype kSearchOverlap = 128;

}  // namespace

CRecordingMessageStream::CRecordingMessageStream(CRunRecordingReader& reader,
                                                 bool wholeMessagesOnly)
    : m_reader(reader), m_wholeMessagesOnly(wholeMessagesOnly) {}

bool CRecordingMessageStream::findFirstMessage() {
    QByteArray joined;  // the held chunks' bytes, as far as the search still needs them
    m_skipped = 0;
    // joined is built from exactly the held chunks and trimmed together with them, so an offset
    // into joined is also an offset into m_held. Example: with held chunks of 100 and 300 bytes
    // and a start found at 150, the first chunk goes and the second loses its first 50 bytes.
    const auto dropFront = [this, &joined](qint64 count) {
        joined.remove(0, static_cast<qsizetype>(count));
        m_skipped += count;
        m_heldBytes -= count;
        while (count > 0) {
            RunRecordingChunk& front = m_held.front();
            if (front.bytes.size() <= count) {
                count -= front.bytes.size();
                m_held.pop_front();
            } else {
                front.bytes.remove(0, static_cast<qsizetype>(count));
                count = 0;
            }
        }
    };
    RunRecordingChunk chunk;
    while (m_reader.next(chunk)) {
        if (chunk.bytes.isEmpty()) {
            continue;
        }
        joined += chunk.bytes;
        m_heldBytes += chunk.bytes.size();
        m_held.push_back(std::move(chunk));
        const qsizetype found = camera::FindMessageStart(joined.constData(), joined.size());
        if (found >= 0) {
            dropFront(found);
            return true;
        }
        // Every place before the overlap was looked at with all the bytes it needs.
        if (joined.size() > kSearchOverlap) {
            // Keeps only the last kSearchOverlap bytes, so a start split across chunk borders is
            // still found on a later pass while joined stays bounded. Example: joined at 1000
            // bytes drops 872, leaving 128.
            dropFront(joined.size() - kSearchOverlap);
        }
    }
    // Without a start, every byte read counts as skipped.
    m_skipped += m_heldBytes;
    m_held.clear();
    m_heldBytes = 0;
    // Only a reader that ended without damage makes this a recording with no message start; damage
    // is told by the reader instead.
    m_noMessageStart = m_reader.ok();
    return false;
}

uint8_t CRecordingMessageStream::heldByte(qint64 offset) const {
    for (const RunRecordingChunk& chunk : m_held) {
        if (offset < chunk.bytes.size()) {
            return static_cast<uint8_t>(chunk.bytes[static_cast<qsizetype>(offset)]);
        }
        offset -= chunk.bytes.size();
    }
    // Past the held bytes this gives 0; callers check m_heldBytes first.
    return 0;
}

bool CRecordingMessageStream::extendToNextBoundary() {
    for (;;) {
        if (m_heldBytes > m_released) {
            // The message's first byte decides its header size. The payload length is then read
            // little-endian from four header bytes: for example, 10 00 01 00 gives 0x00010010 =
            // 65552.
            const int headerBytes = camera::HeaderBytesFor(heldByte(m_released));
            if (m_heldBytes >= m_released + headerBytes) {
                const qint64 at = m_released + camera::PayloadLengthOffset(headerBytes);
                uint32_t length = 0;
                for (int i = 0; i < 4; ++i) {
                    length |= static_cast<uint32_t>(heldByte(at + i)) << (8 * i);
                }
                const qint64 messageBytes = headerBytes + static_cast<qint64>(length);
                // A length over the limit ends the stream here, so a damaged header cannot make it
                // read and hold up to 4 GiB ahead.
                if (messageBytes > kMaxMessageBytes) {
                    m_error = QStringLiteral(
                                  "a message of %1 bytes, %2 bytes into the stream, is longer "
                                  "than a camera sends")
                                  .arg(messageBytes)
                                  .arg(m_skipped + m_reader.bytesRead() - m_heldBytes + m_released);
                    return false;
                }
                if (m_heldBytes >= m_released + messageBytes) {
                    // Releases exactly one message; next() calls again only once all released
                    // bytes have gone out.
                    m_released += messageBytes;
                    return true;
                }
            }
        }
        RunRecordingChunk chunk;
        if (!m_reader.next(chunk)) {
            // The recording ended before the message at m_released was whole.
            return false;
        }
        if (!chunk.bytes.isEmpty()) {
            m_heldBytes += chunk.bytes.size();
            m_held.push_back(std::move(chunk));
        }
    }
}

bool CRecordingMessageStream::next(RunRecordingChunk& chunk) {
    if (m_ended) {
        return false;
    }
    if (!m_started) {
        m_started = true;
        if (m_reader.plainCapture()) {
            // A plain capture is not searched, so nothing is skipped.
            m_skipped = 0;
        } else if (!findFirstMessage()) {
            m_ended = true;
            return false;
        }
    }
    if (!m_wholeMessagesOnly || m_reader.plainCapture()) {
        // Chunks held by the search go out first; the first of them was trimmed to the message
        // start.
        if (!m_held.empty()) {
            chunk = std::move(m_held.front());
            m_held.pop_front();
            m_heldBytes -= chunk.bytes.size();
            return true;
        }
        if (!m_reader.next(chunk)) {
            m_ended = true;
            return false;
        }
        return true;
    }
    if (m_released == 0 && !extendToNextBoundary()) {
        // A partial last message, or one over the length limit, is left out and counted as
        // dropped.
        m_dropped = m_heldBytes;
        m_held.clear();
        m_heldBytes = 0;
        m_ended = true;
        return false;
    }
    RunRecordingChunk& front = m_held.front();
    // Gives out at most the released bytes. A front chunk that fits goes whole; otherwise its
    // leading bytes are split off, keeping the chunk's arrival time, and the rest stays held.
    // Example: with 300 released and chunks of 200 and 500 bytes, one call gives the 200-byte
    // chunk, leaving 100 released, and the next gives 100 bytes, leaving 400 held.
    if (front.bytes.size() <= m_released) {
        chunk = std::move(front);
        m_held.pop_front();
    } else {
        chunk.arrival_us = front.arrival_us;
        chunk.bytes = front.bytes.left(static_cast<qsizetype>(m_released));
        front.bytes.remove(0, static_cast<qsizetype>(m_released));
    }
    m_released -= chunk.bytes.size();
    m_heldBytes -= chunk.bytes.size();
    return true;
}
