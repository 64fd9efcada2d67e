/*
 * Writes and reads the control link's 12-byte little-endian header, and cuts a received byte
 * stream into frames. TakeNext reads the front header with ReadControlFrameHeader and checks it
 * with CheckControlFrameHeader. On a fault it drops bytes up to the next start word; otherwise it
 * waits until header plus `length` bytes are pending. Append records when the front frame began,
 * so a later TakeNext can drop a frame that stays incomplete past the limit. `m_skipping` carries
 * a start-word search from one read to the next.
 */
#include "remote/ControlFrame.h"

#include <chrono>

namespace {

// Low byte first, so bytes {0xBB, 0xAA} give 0xAABB; casting each char to uint8_t first keeps a
// negative char from sign-extending into the high bits.
uint16_t Read16(const char* p) {
    return static_cast<uint16_t>(static_cast<uint8_t>(p[0]) | (static_cast<uint8_t>(p[1]) << 8));
}

// Low word at p, high word at p + 2, so bytes 01 02 03 04 give 0x04030201.
uint32_t Read32(const char* p) {
    return static_cast<uint32_t>(Read16(p)) | (static_cast<uint32_t>(Read16(p + 2)) << 16);
}

// Mirror of Read16: the low byte goes to p[0].
void Put16(char* p, uint16_t value) {
    p[0] = static_cast<char>(value & 0xFF);
    p[1] = static_cast<char>(value >> 8);
}

void Put32(char* p, uint32_t value) {
    Put16(p, static_cast<uint16_t>(value & 0xFFFF));
    Put16(p + 2, static_cast<uint16_t>(value >> 16));
}

}  // namespace

// Fixed offsets: sop 0–1, id 2–3, ver 4, reserved 5, time 6–9, length 10–11. Nothing is validated
// here; that is CheckControlFrameHeader's part.
std::optional<ControlFrameHeader> ReadControlFrameHeader(const QByteArray& bytes) {
    if (bytes.size() < ControlFrame::kHeaderSize) {
        return std::nullopt;
    }
    const char* p = bytes.constData();
    ControlFrameHeader header;
    header.sop = Read16(p);
    header.id = Read16(p + 2);
    header.ver = static_cast<uint8_t>(p[4]);
    header.reserved = static_cast<uint8_t>(p[5]);
    header.time = Read32(p + 6);
    header.length = Read16(p + 10);
    return header;
}

std::optional<QByteArray> EncodeControlFrame(uint16_t objectId, const QByteArray& payload,
                                             uint32_t timeSeconds) {
    // The length field is 16 bits; this limit keeps the cast below lossless and the whole frame
    // within kMaxFrame.
    if (payload.size() > ControlFrame::kMaxPayload) {
        return std::nullopt;
    }
    QByteArray frame(ControlFrame::kHeaderSize, '\0');
    char* p = frame.data();
    Put16(p, ControlFrame::kStartWord);
    Put16(p + 2, objectId);
    p[4] = static_cast<char>(ControlFrame::kVersion);
    p[5] = 0;
    Put32(p + 6, timeSeconds);
    Put16(p + 10, static_cast<uint16_t>(payload.size()));
    frame.append(payload);
    return frame;
}

// The start word is checked first, so misaligned junk reports StartWord rather than a version or
// length fault. Any version at or above kVersion passes. A length of 1449 gives Length.
ControlHeaderFault CheckControlFrameHeader(const ControlFrameHeader& header) {
    if (header.sop != ControlFrame::kStartWord) {
        return ControlHeaderFault::StartWord;
    }
    if (header.ver < ControlFrame::kVersion) {
        return ControlHeaderFault::Version;
    }
    if (header.length > ControlFrame::kMaxPayload) {
        return ControlHeaderFault::Length;
    }
    return ControlHeaderFault::None;
}

QString ControlHeaderErrorBlock(const ControlFrameHeader& header, ControlHeaderFault fault) {
    // The rule line is "//" followed by 60 '=' characters; lines are joined with CRLF.
    const QString rule = QStringLiteral("//") + QString(60, u'=');
    QString block = rule + QString::asprintf("\r\n// * Header(ID : 0x%x)", header.id) +
                    QStringLiteral("\r\n") + rule;
    switch (fault) {
        case ControlHeaderFault::StartWord:
            block +=
                QString::asprintf("\r\n// 1.sop ERROR : 0x%04x((Must Be : 0xaabb) ", header.sop);
            break;
        case ControlHeaderFault::Version:
            block += QString::asprintf(
                "\r\n// 3.ver ERROR : 0x%02x(Must be greater than or equal to 2)", header.ver);
            break;
        case ControlHeaderFault::Length:
            block += QString::asprintf("\r\n// 6.length ERROR : 0x%04x(%d), : Max Lenght is %d",
                                       header.length, header.length, ControlFrame::kMaxPayload);
            break;
        case ControlHeaderFault::None:
            break;
    }
    return block;
}

ControlFrameReader::ControlFrameReader() = default;

ControlFrameReader::ControlFrameReader(qint64 staleAfter_ms, Clock clock)
    : m_staleAfter_ms(staleAfter_ms), m_clock(std::move(clock)) {
    // An empty clock gets a steady_clock source, so a time limit never runs against a clock that
    // jumps.
    if (!m_clock) {
        m_clock = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
    }
}

void ControlFrameReader::Append(const char* data, qsizetype size) {
    if (size <= 0) {
        return;
    }
    // Into an empty buffer, the new bytes begin the front frame, so its age counts from now.
    if (m_pending.isEmpty()) {
        m_frontSince = Now();
    } else if (!m_skipping && FrontIsIncomplete() && FrontIsStale()) {
        // Decided before the new bytes can complete it as its payload.
        m_frontStale = true;
    }
    // RemoveFront and SkipToStartWord later use this as the start time of whatever they leave at
    // the front.
    m_lastAppend = Now();
    m_pending.append(data, size);
}

std::optional<ControlFrameReader::Item> ControlFrameReader::TakeNext() {
    if (m_skipping) {
        // The search restarts at 0 because a byte kept from the last read may pair with the first
        // new byte to form the start word.
        SkipToStartWord(0);
        if (m_skipping) {
            // A last byte kept for a start word that never came.
            if (!m_pending.isEmpty() && FrontIsStale()) {
                m_pending.clear();
            }
            return std::nullopt;
        }
    }
    if (m_pending.isEmpty()) {
        // With nothing pending, a stale mark set in Append has no frame left to refer to.
        m_frontStale = false;
        return std::nullopt;
    }
    Item item;
    // The header is read if 12 bytes arrived, otherwise it stays zeroed. The search starts at
    // offset 1, so the dropped frame's own start word is not found again. Example: 20 pending
    // bytes with the next start word at 14 give droppedBytes 14.
    if (m_frontStale || (FrontIsIncomplete() && FrontIsStale())) {
        item.kind = Item::Stale;
        item.header = ReadControlFrameHeader(m_pending).value_or(ControlFrameHeader{});
        const qsizetype before = m_pending.size();
        m_frontStale = false;
        SkipToStartWord(1);
        item.droppedBytes = before - m_pending.size();
        return item;
    }
    const std::optional<ControlFrameHeader> header = ReadControlFrameHeader(m_pending);
    // Fewer than 12 bytes: keep waiting.
    if (!header) {
        return std::nullopt;
    }
    item.header = *header;
    item.fault = CheckControlFrameHeader(*header);
    if (item.fault != ControlHeaderFault::None) {
        item.kind = Item::Fault;
        // The refused frame's length is not trusted, so its payload is not skipped by that length;
        // everything up to the next start word after offset 0 goes instead.
        SkipToStartWord(1);
        return item;
    }
    // For example, length 100 gives a frame of 112 bytes; with 80 pending, nothing is returned and
    // the bytes stay.
    const qsizetype frameSize = ControlFrame::kHeaderSize + header->length;
    if (m_pending.size() < frameSize) {
        return std::nullopt;
    }
    item.kind = Item::Frame;
    item.payload = m_pending.mid(ControlFrame::kHeaderSize, header->length);
    RemoveFront(frameSize);
    return item;
}

// `m_frontSince` is left alone because the next Append finds the buffer empty and stamps it
// afresh.
void ControlFrameReader::Clear() {
    m_pending.clear();
    m_skipping = false;
    m_frontStale = false;
}

void ControlFrameReader::SkipToStartWord(qsizetype from) {
    // The first byte on the wire is the start word's low byte, as Put16 writes it.
    constexpr char kFirst = static_cast<char>(ControlFrame::kStartWord & 0xFF);
    constexpr char kSecond = static_cast<char>(ControlFrame::kStartWord >> 8);
    constexpr char kStartBytes[] = {kFirst, kSecond};
    const qsizetype start = m_pending.indexOf(QByteArrayView(kStartBytes, 2), from);
    if (start >= 0) {
        RemoveFront(start);
        // Its first byte may have waited since an earlier read.
        m_frontSince = m_lastAppend;
        m_skipping = false;
        return;
    }
    // A trailing byte equal to the start word's first byte is kept for the next read. The
    // condition `size > from` keeps it only at or after `from`: with one pending byte and from =
    // 1, that byte, which is the refused frame's own, is dropped.
    const bool keepLast = m_pending.size() > from && m_pending.back() == kFirst;
    RemoveFront(m_pending.size() - (keepLast ? 1 : 0));
    m_skipping = true;
}

void ControlFrameReader::RemoveFront(qsizetype count) {
    m_pending.remove(0, count);
    if (!m_pending.isEmpty()) {
        // The rest came with the last read at the latest, so no frame is dropped too early.
        m_frontSince = m_lastAppend;
    }
}

// Fewer than 12 bytes counts as incomplete. A refused header counts as complete, so it is reported
// as a Fault rather than held until it turns stale.
bool ControlFrameReader::FrontIsIncomplete() const {
    const std::optional<ControlFrameHeader> header = ReadControlFrameHeader(m_pending);
    if (!header) {
        return true;
    }
    return CheckControlFrameHeader(*header) == ControlHeaderFault::None &&
           m_pending.size() < ControlFrame::kHeaderSize + header->length;
}

bool ControlFrameReader::FrontIsStale() const {
    // A limit of 0 or less disables the drop. The age must exceed the limit, not merely reach it.
    return m_staleAfter_ms > 0 && Now() - m_frontSince > m_staleAfter_ms;
}
