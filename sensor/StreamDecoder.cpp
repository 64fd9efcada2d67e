/*
 * Reassembles the camera byte stream into messages and decodes them into m_frames. Appended chunks
 * go into one large anonymous mapping that gets memory only where it is touched. decodeStep
 * alternates between a header, whose first byte selects its size and which carries the payload
 * length, and a payload, which is handled only once all of its bytes are held. A data payload is
 * an item count followed by items, each decoded by type into the frames and reported to the sink.
 * A status payload is copied into the status block, and any other payload is skipped. A length
 * that cannot fit stores a reason and returns FramingLost. feed drives the same loop from a memory
 * block.
 */
#include "sensor/StreamDecoder.h"

#include "sensor/CameraProtocol.h"
#include "sensor/ReceiveRing.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>

using namespace camera;

namespace {
// The most unread bytes held: a chunk is appended while fewer bytes than the (at most
// buffer-sized) expected length are held, so the last append may reach one ring slot past it.
constexpr int32_t kHeldBytes = CStreamDecoder::kAssemblyBytes + CReceiveRing::kSlotBytes;
// Consumed bytes stay in front of the unread ones until they are at least as many, so the end of
// the filled region stays below twice the bytes held. Untouched pages cost nothing.
constexpr size_t kMappedBytes = 2 * static_cast<size_t>(kHeldBytes);

// When the last status block holds exactly these four byte values, kModel320Grey waveform samples
// get an extra left shift of 5.
bool IsModel2StatusShift(const std::array<uint8_t, SensorFrames::kStatusBytes>& status) {
    return status[36] == 0 && status[37] == 3 && status[38] == 8 && status[39] == 2;
}

// A positive shift goes through uint32_t, so negative samples shift left without undefined
// behaviour, and it is capped at 31. A negative shift is an arithmetic right shift, also capped at
// 31. Example: -3 with shift 2 gives -12, and with shift -1 it gives -2.
int32_t ShiftSample(int32_t sample, int shift) {
    if (shift > 0) {
        return static_cast<int32_t>(static_cast<uint32_t>(sample) << std::min(shift, 31));
    }
    if (shift < 0) {
        // Compared before negating: -shift overflows for the most negative int.
        return sample >> (shift < -31 ? 31 : -shift);
    }
    return sample;
}
}  // namespace

CStreamDecoder::CStreamDecoder() {
    // MAP_NORESERVE with anonymous memory means only the pages actually written take memory; a
    // failed mapping throws bad_alloc.
    void* memory = mmap(nullptr, kMappedBytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory == MAP_FAILED) {
        throw std::bad_alloc();
    }
    m_buffer = static_cast<char*>(memory);
}

CStreamDecoder::~CStreamDecoder() {
    munmap(m_buffer, kMappedBytes);
}

void CStreamDecoder::reset() {
    // Gives the touched pages back instead of writing zeros: they read as zeros and cost no
    // memory. Only those, so that a reset after small messages stays cheap.
    if (m_touchedEnd > 0) {
        madvise(m_buffer, static_cast<size_t>(m_touchedEnd), MADV_DONTNEED);
    }
    m_read = 0;
    m_end = 0;
    m_touchedEnd = 0;
    m_movedBytes = 0;
    // Decoding restarts expecting a short header, and the item counters restart, so thinning in
    // the worker restarts too.
    m_headerExpected = true;
    m_expected = kShortHeaderBytes;
    m_lastIdentifier = 0;
    m_spectrumCount = 0;
    m_waveformCount = 0;
    m_lostReason.clear();
}

void CStreamDecoder::append(const char* data, int length) {
    // A negative length copies nothing, and bytes beyond the room for kHeldBytes unread bytes are
    // cut off.
    const int copied = std::clamp(length, 0, kHeldBytes - unread());
    // Each move is paid for by at least as many consumed bytes, which it drops: all moves
    // together stay below the bytes received. Without a move, m_read < unread() <= kHeldBytes
    // keeps the new end inside the mapping.
    if (m_read > 0 && m_read >= unread()) {
        // Example: with 300 bytes consumed and 200 unread, the 200 unread bytes move to the front,
        // leaving m_read at 0 and m_end at 200.
        compact();
    }
    std::memcpy(m_buffer + m_end, data, static_cast<size_t>(copied));
    m_end += copied;
    m_touchedEnd = std::max(m_touchedEnd, m_end);
}

void CStreamDecoder::compact() {
    const int32_t bytes = unread();
    std::memmove(m_buffer, front(), static_cast<size_t>(bytes));
    // m_movedBytes accumulates every byte moved by compaction since the last reset.
    m_movedBytes += static_cast<uint64_t>(bytes);
    m_read = 0;
    m_end = bytes;
}

CStreamDecoder::Step CStreamDecoder::lose(const QString& reason) {
    m_lostReason = reason;
    return Step::FramingLost;
}

void CStreamDecoder::consume(int bytes) {
    // Capped at the unread bytes, so m_read never passes m_end.
    m_read += std::min(bytes, unread());
}

CStreamDecoder::Step CStreamDecoder::decodeStep(StreamDecoderSink* sink) {
    // Each later call handles either one header or one whole payload.
    if (needsData()) {
        return Step::NeedData;
    }
    return m_headerExpected ? decodeHeader(sink) : decodePayload(sink);
}

CStreamDecoder::Step CStreamDecoder::decodeHeader(StreamDecoderSink* sink) {
    const char* header = front();
    const uint8_t identifier = static_cast<uint8_t>(header[0]);
    const int headerBytes = HeaderBytesFor(identifier);
    // A longer header than the short one already held raises m_expected and waits without
    // consuming anything.
    if (unread() < headerBytes) {
        m_expected = headerBytes;
        return Step::NeedData;
    }
    const uint8_t sequence = static_cast<uint8_t>(header[1]);
    const uint32_t length = Load<uint32_t>(header + PayloadLengthOffset(headerBytes));
    // The payload must fit in the assembly buffer whole, so a larger length cannot be framed. The
    // identifier is printed as two hex digits, zero-padded.
    if (length > static_cast<uint32_t>(kAssemblyBytes)) {
        return lose(QStringLiteral("payload of %1 bytes (identifier 0x%2) exceeds the %3-byte "
                                   "assembly buffer")
                        .arg(length)
                        .arg(identifier, 2, 16, QLatin1Char('0'))
                        .arg(kAssemblyBytes));
    }
    consume(headerBytes);
    m_lastIdentifier = identifier;
    if (sink) {
        sink->onHeader(identifier, sequence, length);
    }
    // An empty payload keeps the decoder in header mode.
    if (length == 0) {
        m_expected = kShortHeaderBytes;
    } else {
        m_headerExpected = false;
        // needsData then holds until the whole payload is buffered contiguously after the header.
        m_expected = static_cast<int32_t>(length);
    }
    return Step::Progress;
}

CStreamDecoder::Step CStreamDecoder::decodePayload(StreamDecoderSink* sink) {
    const uint32_t length = static_cast<uint32_t>(m_expected);
    // Every payload kind except a data message consumes exactly the payload length.
    uint32_t consumed = length;
    if (m_lastIdentifier == kIdData) {
        if (!decodeDataMessage(front(), length, sink, &consumed)) {
            return Step::FramingLost;
        }
    } else if (m_lastIdentifier == kIdStatus) {
        // A status block is 72 bytes; a shorter payload is taken as far as it goes.
        consumed = std::min<uint32_t>(length, kStatusBlockBytes);
        std::memcpy(m_frames.statusBlock.data(), front(), consumed);
        if (sink) {
            sink->onStatus();
        }
    } else if (sink) {
        sink->onSkippedPayload(m_lastIdentifier, length);
    }
    // Consumed before the sink hears of the payload, so the sink sees the decoder already
    // positioned at the next header.
    consume(static_cast<int>(consumed));
    m_headerExpected = true;
    m_expected = kShortHeaderBytes;
    if (sink) {
        sink->onPayloadDecoded(m_lastIdentifier, length);
    }
    return Step::Progress;
}

bool CStreamDecoder::decodeDataMessage(const char* payload, uint32_t length,
                                       StreamDecoderSink* sink, uint32_t* consumed) {
    // The item count takes the first 4 bytes, so anything shorter cannot be framed.
    if (length < 4) {
        m_lostReason = QStringLiteral("data message of %1 bytes has no item count").arg(length);
        return false;
    }
    const uint32_t count = Load<uint32_t>(payload);
    // offset is 64-bit, so offset plus a 32-bit item length cannot wrap. Example: an item length
    // near 4 GiB is reported as running past the message instead of wrapping.
    uint64_t offset = 4;
    for (uint32_t index = 0; index < count; ++index) {
        if (offset + kItemHeaderBytes > length) {
            m_lostReason = QStringLiteral("item %1 of %2 starts past the %3-byte data message")
                               .arg(index + 1)
                               .arg(count)
                               .arg(length);
            return false;
        }
        const char* item = payload + offset;
        const uint16_t type = Load<uint16_t>(item);
        const uint32_t itemLength = Load<uint32_t>(item + 4);
        // Thermal items use a fixed size whatever their length field says; every other type spans
        // its item header plus its length field.
        const uint64_t size =
            type == kItemThermal ? kThermalItemBytes : uint64_t{kItemHeaderBytes} + itemLength;
        if (offset + size > length) {
            m_lostReason = QStringLiteral(
                               "item %1 of %2 (type %3, %4 bytes) runs past the %5-byte data "
                               "message")
                               .arg(index + 1)
                               .arg(count)
                               .arg(type)
                               .arg(size)
                               .arg(length);
            return false;
        }
        decodeItem(item, static_cast<uint32_t>(size), type, itemLength, sink);
        offset += size;
    }
    *consumed = static_cast<uint32_t>(offset);
    return true;
}

void CStreamDecoder::decodeItem(const char* item, uint32_t size, uint16_t type, uint32_t length,
                                StreamDecoderSink* sink) {
    ItemInfo info;
    info.type = type;
    info.length = length;
    // Items shorter than 16 bytes carry no time stamp and report 0.
    info.timeStamp = size >= 16 ? Load<uint64_t>(item + 8) : 0;
    const int detected = ModelFromItemLength(type, length);
    // The model is detected before the item is decoded, so this item is already decoded with the
    // new model's layout.
    if (detected != 0) {
        setCameraModel(detected);
    }
    bool decoded = false;
    switch (type) {
        case kItemPicture:
            decoded = decodePicture(item, size);
            if (decoded) {
                m_frames.pictureStamp = info.timeStamp;
            }
            info.kind = ItemKind::Picture;
            break;
        case kItemAcousticMap:
            decoded = decodeAcousticMap(item, size);
            if (decoded) {
                m_frames.mapStamp = info.timeStamp;
            }
            info.kind = ItemKind::AcousticMap;
            break;
        case kItemSpectrum:
            // Counted before decoding, so items that fail still advance the counter.
            ++m_spectrumCount;
            decoded = decodeSpectrum(item, size, length);
            if (decoded) {
                m_frames.spectrumStamp = info.timeStamp;
            }
            info.kind = ItemKind::Spectrum;
            break;
        case kItemWaveform:
            ++m_waveformCount;
            decoded = decodeWaveform(item, size);
            if (decoded) {
                m_frames.waveformStamp = info.timeStamp;
            }
            info.kind = ItemKind::Waveform;
            break;
        case kItemThermal:
            decoded = decodeThermal(item, size);
            if (decoded) {
                m_frames.thermalStamp = info.timeStamp;
            }
            info.kind = ItemKind::Thermal;
            break;
        default:
            break;
    }
    // Each frame time stamp changes only when its data was actually replaced.
    if (!decoded) {
        // Unknown types and items too short for the model's layout are passed over.
        info.kind = ItemKind::Skipped;
    }
    info.model = cameraModel();
    if (sink) {
        sink->onItem(info);
    }
}

bool CStreamDecoder::decodePicture(const char* item, uint32_t size) {
    const PictureGeometry geometry = PictureGeometryOf(cameraModel());
    // The picture has one byte per pixel, copied from the model's picture offset.
    const uint32_t pixels = static_cast<uint32_t>(geometry.width * geometry.height);
    if (size < geometry.offset + pixels) {
        return false;
    }
    std::memcpy(m_frames.rawPicture.data(), item + geometry.offset, pixels);
    m_frames.pictureWidth = geometry.width;
    m_frames.pictureHeight = geometry.height;
    return true;
}

bool CStreamDecoder::decodeAcousticMap(const char* item, uint32_t size) {
    const int model = cameraModel();
    const MapGeometry geometry = MapGeometryOf(model);
    const int cells = geometry.columns * geometry.rows;
    if (size < kMapOffset + static_cast<uint32_t>(cells) * 4) {
        return false;
    }
    const char* values = item + kMapOffset;
    // Starting at 0, a map whose levels are all negative reports a maximum of 0.
    float maximum = 0.0f;
    for (int i = 0; i < cells; ++i) {
        // kModel320Grey sends float levels as they are; other models send raw 32-bit values that
        // are converted.
        const float level = model == kModel320Grey
                                ? Load<float>(values + 4 * i)
                                : AcousticLevelFromRaw(Load<uint32_t>(values + 4 * i));
        m_frames.acousticMap[i] = level;
        if (level > maximum) {
            maximum = level;
        }
    }
    m_frames.mapColumns = geometry.columns;
    m_frames.mapRows = geometry.rows;
    m_frames.maxAcousticLevel = maximum;
    return true;
}

bool CStreamDecoder::decodeSpectrum(const char* item, uint32_t size, uint32_t length) {
    const int model = cameraModel();
    if (model == kModel320Grey) {
        // kModel320Grey places the bins at one of two offsets, chosen by whether the length field
        // equals the long length.
        const int offset =
            length == kSpectrumLength2Long ? kSpectrumOffset2Long : kSpectrumOffset2Short;
        if (size < offset + uint32_t{kSpectrumBins} * 4) {
            return false;
        }
        std::memcpy(m_frames.spectrum.data(), item + offset, kSpectrumBins * 4);
        return true;
    }
    // Other models send each bin as an 8-byte raw value, converted to a float level.
    if (size < kSpectrumOffset3 + uint32_t{kSpectrumBins} * 8) {
        return false;
    }
    const char* values = item + kSpectrumOffset3;
    for (int i = 0; i < kSpectrumBins; ++i) {
        m_frames.spectrum[i] = SpectrumLevelFromRaw(Load<uint64_t>(values + 8 * i));
    }
    return true;
}

bool CStreamDecoder::decodeWaveform(const char* item, uint32_t size) {
    const int model = cameraModel();
    const uint32_t blockBytes = kWaveformSamples * 4;
    if (model == kModel320Grey) {
        if (size < kWaveformOffset2Second + blockBytes) {
            return false;
        }
        std::memcpy(m_frames.waveform[0].data(), item + kWaveformOffset2First, blockBytes);
        std::memcpy(m_frames.waveform[1].data(), item + kWaveformOffset2Second, blockBytes);
        m_frames.waveformBlocks = 2;
        // The status shift and the audio shift below both apply, one after the other. Example: the
        // status pattern with an audio shift of -2 shifts left by 5, then right by 2.
        if (IsModel2StatusShift(m_frames.statusBlock)) {
            for (auto& block : m_frames.waveform) {
                for (int32_t& sample : block) {
                    sample = ShiftSample(sample, 5);
                }
            }
        }
    } else {
        if (size < kWaveformOffset3 + blockBytes) {
            return false;
        }
        std::memcpy(m_frames.waveform[0].data(), item + kWaveformOffset3, blockBytes);
        m_frames.waveformBlocks = 1;
    }
    // Without an audio-shift source no extra shift is applied.
    const int shift = m_audioShift ? m_audioShift() : 0;
    if (shift != 0) {
        for (int block = 0; block < m_frames.waveformBlocks; ++block) {
            for (int32_t& sample : m_frames.waveform[block]) {
                sample = ShiftSample(sample, shift);
            }
        }
    }
    return true;
}

bool CStreamDecoder::decodeThermal(const char* item, uint32_t size) {
    if (size < kThermalOffset + uint32_t{kThermalValues} * 2) {
        return false;
    }
    std::memcpy(m_frames.thermal.data(), item + kThermalOffset, kThermalValues * 2);
    return true;
}

bool CStreamDecoder::feed(const char* data, int64_t length, StreamDecoderSink* sink,
                          int chunkBytes) {
    // Chunks are clamped to 1 through one ring slot, so appends stay within the bounds the mapping
    // was sized for, just as with ring chunks.
    chunkBytes = std::clamp(chunkBytes, 1, static_cast<int>(CReceiveRing::kSlotBytes));
    int64_t position = 0;
    for (;;) {
        const Step step = decodeStep(sink);
        if (step == Step::FramingLost) {
            return false;
        }
        if (step == Step::Progress) {
            continue;
        }
        // Returns true once all data has been appended and the decoder needs more, even if a
        // message is still incomplete.
        if (position >= length) {
            return true;
        }
        const int chunk = static_cast<int>(std::min<int64_t>(chunkBytes, length - position));
        append(data + position, chunk);
        position += chunk;
    }
}
