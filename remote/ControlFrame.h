#pragma once
// The control link's frame: a 12-byte little-endian header and an XML payload of at most 1448
// bytes. These are plain functions over bytes, shared by the station and the control-server
// simulator; which object ids a side accepts is that side's rule.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace ControlFrame {
constexpr uint16_t kStartWord = 0xAABB;
// Commands of the server, messages of the station, the station's periodic status.
constexpr uint16_t kServerObjectId = 0xE011;
constexpr uint16_t kControlObjectId = 0xEE11;
constexpr uint16_t kStatusObjectId = 0xEE22;
constexpr uint8_t kVersion = 2;
constexpr int kHeaderSize = 12;
constexpr int kMaxPayload = 1448;
constexpr int kMaxFrame = kHeaderSize + kMaxPayload;
}  // namespace ControlFrame

struct ControlFrameHeader {
    uint16_t sop = 0;
    uint16_t id = 0;
    uint8_t ver = 0;
    uint8_t reserved = 0;
    uint32_t time = 0;
    uint16_t length = 0;
};

// The first 12 bytes of `bytes`; nothing when fewer arrived.
std::optional<ControlFrameHeader> ReadControlFrameHeader(const QByteArray& bytes);

// A whole frame; nothing when the payload is longer than a frame can carry.
std::optional<QByteArray> EncodeControlFrame(uint16_t objectId, const QByteArray& payload,
                                             uint32_t timeSeconds);

// The receiver's checks, in their order; the object id is not one of them.
enum class ControlHeaderFault { None, StartWord, Version, Length };
ControlHeaderFault CheckControlFrameHeader(const ControlFrameHeader& header);
// The log entry of a refused header: the ruled block with the object id, then the fault's line.
QString ControlHeaderErrorBlock(const ControlFrameHeader& header, ControlHeaderFault fault);

// Cuts a received byte stream into frames: every complete frame in order, a partial one kept for
// the next read. After a refused header the bytes up to the next start word are skipped, also
// across reads, so a good frame behind junk or behind the tail of a refused frame is still found.
// With a time limit, a frame that stays incomplete for longer than the limit is dropped the same
// way, so a header that announced more than ever came cannot swallow the commands behind it.
class ControlFrameReader {
  public:
    // Monotonic milliseconds.
    using Clock = std::function<qint64()>;
    // The station's limit for an incomplete frame.
    static constexpr qint64 kStalePartial_ms = 3000;

    struct Item {
        enum Kind {
            Frame,
            // A refused header; `header` and `fault` say why.
            Fault,
            // An incomplete frame older than the limit; `header` holds what arrived of it.
            Stale,
        } kind = Frame;
        ControlFrameHeader header;
        QByteArray payload;
        ControlHeaderFault fault = ControlHeaderFault::None;
        // Stale: the bytes dropped with it.
        qsizetype droppedBytes = 0;
    };

    // No time limit on an incomplete frame.
    ControlFrameReader();
    // `staleAfter_ms` > 0: an incomplete frame whose first byte came longer ago is dropped.
    ControlFrameReader(qint64 staleAfter_ms, Clock clock);

    // An incomplete frame that is already too old is dropped before these bytes can finish it.
    void Append(const char* data, qsizetype size);
    // The next frame, fault or stale drop; nothing while the next frame is incomplete and still
    // within the limit. Called without new bytes, it applies the time limit.
    std::optional<Item> TakeNext();
    qsizetype PendingBytes() const { return m_pending.size(); }
    // A new connection: nothing pending, nothing skipped.
    void Clear();

  private:
    // Drops bytes before the next start word at or after `from`; without one everything goes
    // but a last byte that may begin a start word, and the search goes on with the next read.
    void SkipToStartWord(qsizetype from);
    void RemoveFront(qsizetype count);
    bool FrontIsIncomplete() const;
    bool FrontIsStale() const;
    qint64 Now() const { return m_clock ? m_clock() : 0; }

    qint64 m_staleAfter_ms = 0;
    Clock m_clock;
    QByteArray m_pending;
    bool m_skipping = false;
    bool m_frontStale = false;
    qint64 m_frontSince = 0;
    qint64 m_lastAppend = 0;
};
