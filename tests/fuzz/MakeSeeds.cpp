// Writes the seed corpora of the fuzz targets: make-seeds <corpus folder>. The files are small
// on purpose (model-2 items and short hand-made messages; no 1 MB model-3 picture).

#include "app/Cp949.h"
#include "pantilt/PelcoFrames.h"
#include "remote/ControlFrame.h"
#include "sensor/CameraProtocol.h"
#include "sensor/RunRecording.h"
#include "sensor/StreamDecoder.h"
#include "tools/camera-sim/CameraStreamGenerator.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace camera;

namespace {

// Chunk sizes as CameraStreamFuzz.cpp indexes them.
enum Chunk {
    kChunk1 = 0,
    kChunk3 = 1,
    kChunk7 = 2,
    kChunk12 = 3,
    kChunk100 = 4,
    kChunk1460 = 5,
    kChunk5120 = 6
};

// Packs the two control bytes that lead a camera seed. Byte 0 holds a model flag in bit 0 and the
// Chunk index from bit 1 up, so kChunk5120 (6) with the flag clear gives 12. Byte 1 holds
// audioShift plus 31, so shifts from -31 to 3 give bytes 0 to 34.
QByteArray CameraControl(int model, Chunk chunk, int audioShift) {
    QByteArray control(2, '\0');
    // Bit 0 is set only when model equals kModel1280Mosaic. Every other value leaves it clear.
    control[0] = static_cast<char>((model == kModel1280Mosaic ? 1 : 0) | (chunk << 1));
    control[1] = static_cast<char>(audioShift + 31);
    return control;
}

// Builds a bare header of the size HeaderBytesFor gives this identifier. Only the identifier byte
// and the 4-byte length are set; all other bytes stay zero.
QByteArray Header(uint8_t identifier, uint32_t length) {
    const int size = HeaderBytesFor(identifier);
    QByteArray header(size, '\0');
    header[0] = static_cast<char>(identifier);
    // The length is copied in host byte order to the offset PayloadLengthOffset gives for this
    // header size.
    std::memcpy(header.data() + PayloadLengthOffset(size), &length, 4);
    return header;
}

// Builds a whole message: a header whose length field equals the payload size, then the payload.
QByteArray Message(uint8_t identifier, const QByteArray& payload) {
    return Header(identifier, static_cast<uint32_t>(payload.size())) + payload;
}

// A Pelco read: its length byte (1 to 255; 0 is a write), then its bytes.
QByteArray Read(const QByteArray& bytes) {
    // The length byte cannot hold 0 (which marks a write) or anything above 255, so such a read
    // ends the program instead of writing a wrong seed.
    if (bytes.isEmpty() || bytes.size() > 255) {
        std::fprintf(stderr, "a read of %lld bytes has no length byte\n",
                     static_cast<long long>(bytes.size()));
        std::abort();
    }
    return QByteArray(1, static_cast<char>(bytes.size())) + bytes;
}

// Copies the kFrameSize bytes of a built frame into a QByteArray, so frames can be cut and joined
// like any other bytes.
QByteArray Bytes(const PelcoFrame& frame) {
    return QByteArray(reinterpret_cast<const char*>(frame.data()), Pelco::kFrameSize);
}

// The length byte 0: a frame goes to the head, the gathered reply bytes are dropped.
const QByteArray kWrite(1, '\0');

// Writes one seed file under folder, replacing any earlier file of that name. It returns false if
// the file cannot be opened or fewer bytes are written than given.
bool Write(const QString& folder, const QString& name, const QByteArray& bytes) {
    QFile file(folder + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        return false;
    }
    return true;
}

bool CameraSeeds(const QString& folder) {
    const CCameraStreamGenerator model2(kModel320Grey);
    const CCameraStreamGenerator model2Long(kModel320Grey, 1, kSpectrumLength2Long);
    const CCameraStreamGenerator model3(kModel1280Mosaic);
    const SpectrumShape tone{20.0, true, 1000.0, 2000.0, 60.0};
    const AcousticSpot spot{20.0, 12.0, 50.0, 30.0};
    // Status payload handed to StatusMessage for the status-then-model2-waveform seed.
    const uint8_t shiftStatus[4] = {0, 3, 8, 2};

    const QByteArray model2Items = CCameraStreamGenerator::DataMessage(
        1, {model2.acousticMapItem(100, spot), model2.spectrumItem(101, tone, 0),
            model2.waveformItem(102, 0)});
    const QByteArray model3Items = CCameraStreamGenerator::DataMessage(
        2, {model3.acousticMapItem(200, spot), model3.spectrumItem(201, tone, 1),
            model3.waveformItem(202, 1)});
    const QByteArray model3Waveform =
        CCameraStreamGenerator::DataMessage(3, {model3.waveformItem(300, 2)});

    // Items shorter than their model's layout, an unknown type and a thermal item cut short by
    // its own message all stay inside the message, so the framing goes on.
    QByteArray shortItems(4, '\0');
    // The count field at the front of the payload says three items follow, and exactly three heads
    // are appended after it.
    const uint32_t shortCount = 3;
    std::memcpy(shortItems.data(), &shortCount, 4);
    shortItems += CCameraStreamGenerator::ItemHead(kItemPicture, 40, 400, kItemHeaderBytes + 40);
    shortItems += CCameraStreamGenerator::ItemHead(kItemSpectrum, 16, 401, kItemHeaderBytes + 16);
    shortItems += CCameraStreamGenerator::ItemHead(0x0777, 8, 402, kItemHeaderBytes + 8);

    // The count promises two items; the message holds one.
    QByteArray pastEnd = model2.waveformItem(500, 3);
    const uint32_t twoItems = 2;
    // The count goes in front of the single waveform item, so the reader finds the message's end
    // before the second item.
    pastEnd.prepend(reinterpret_cast<const char*>(&twoItems), 4);

    // Name and bytes of one seed. The name becomes the file name as it stands.
    struct Seed {
        const char* name;
        QByteArray bytes;
    };
    // Each seed is the two control bytes (model, chunk index, audio shift) followed by the stream
    // bytes. The cases cover: both models; picture, thermal and long-spectrum items; a status
    // message; headers with empty and non-empty payloads; a message cut in half; short and unknown
    // items; an item count past the message end; and a payload length one byte larger than
    // kAssemblyBytes with no payload after it.
    const QList<Seed> seeds = {
        {"model2-map-spectrum-waveform", CameraControl(2, kChunk5120, 0) + model2Items},
        {"model2-picture", CameraControl(2, kChunk1460, 0) + CCameraStreamGenerator::DataMessage(
                                                                 4, {model2.pictureItem(600, 1)})},
        {"model2-thermal-long-spectrum",
         CameraControl(2, kChunk5120, -5) +
             CCameraStreamGenerator::DataMessage(
                 5, {model2.thermalItem(700, 1), model2Long.spectrumItem(701, tone, 2)})},
        {"model3-map-spectrum-waveform", CameraControl(3, kChunk5120, 3) + model3Items},
        {"status-then-model2-waveform",
         CameraControl(2, kChunk7, 0) + CCameraStreamGenerator::StatusMessage(6, shiftStatus) +
             CCameraStreamGenerator::DataMessage(7, {model2.waveformItem(800, 4)})},
        {"long-and-empty-headers", CameraControl(3, kChunk1, 0) + Message(0, QByteArray(5, 'a')) +
                                       Header(6, 0) + Message(0x30, QByteArray(9, 'b')) +
                                       Header(0x41, 0) + Message(kIdData, QByteArray(4, '\0'))},
        {"model3-waveform-split-off",
         CameraControl(3, kChunk3, -31) + model3Waveform.left(model3Waveform.size() / 2)},
        {"short-and-unknown-items", CameraControl(2, kChunk12, 0) + Message(kIdData, shortItems)},
        {"item-past-message-end", CameraControl(2, kChunk100, 0) + Message(kIdData, pastEnd)},
        {"payload-beyond-buffer",
         CameraControl(3, kChunk5120, 0) + Header(kIdData, CStreamDecoder::kAssemblyBytes + 1u)},
    };
    // Stops at the first failed write, so the seeds after it are not written.
    for (const Seed& seed : seeds) {
        if (!Write(folder, QString::fromLatin1(seed.name), seed.bytes)) {
            return false;
        }
    }
    return true;
}

bool PelcoSeeds(const QString& folder) {
    const QByteArray pan = Bytes(PelcoPositionReply(1, Pelco::kPanReply, 18000));
    const QByteArray tilt = Bytes(PelcoPositionReply(1, Pelco::kTiltReply, 4500));
    // Stray bytes placed before replies to test resynchronisation.
    const QByteArray noise("\x12\x00\x7e\xfe", 4);

    QByteArray many;
    // Forty replies with addresses 1 to 40 that alternate between pan and tilt. Before each reply
    // go the first k % 4 noise bytes, so 0, 1, 2 or 3 stray bytes in turn.
    for (int k = 0; k < 40; ++k) {
        many += noise.left(k % 4) +
                Bytes(PelcoPositionReply(static_cast<uint8_t>(k + 1),
                                         k % 2 ? Pelco::kTiltReply : Pelco::kPanReply,
                                         static_cast<uint16_t>(k * 3000)));
    }

    struct Seed {
        const char* name;
        QByteArray bytes;
    };
    // Each Read stands for one arrival of bytes from the head. The seeds split replies across
    // reads, join two replies in one read, put noise before a reply, drop a partial reply with a
    // write (kWrite), and leave a reply short before a whole one.
    const QList<Seed> seeds = {
        {"pan-reply", Read(pan)},
        {"tilt-reply", Read(tilt)},
        {"two-replies-one-read", Read(pan + tilt)},
        {"reply-split-in-three", Read(pan.left(2)) + Read(pan.mid(2, 3)) + Read(pan.mid(5))},
        {"noise-then-reply", Read(noise + tilt) + Read(noise)},
        {"write-drops-partial", Read(pan.left(4)) + kWrite + Read(tilt)},
        {"lost-byte-then-reply", Read(pan.left(6)) + Read(tilt)},
        {"many-replies-long-reads", Read(many.left(255)) + Read(many.mid(255))},
    };
    for (const Seed& seed : seeds) {
        if (!Write(folder, QString::fromLatin1(seed.name), seed.bytes)) {
            return false;
        }
    }
    return true;
}

// Encodes the XML, converted to CP949, as a frame addressed to the server object. Byte 4 is then
// overwritten with the given version, so a version other than 2 gives a frame with an unexpected
// header.
QByteArray ServerFrame(const QString& xml, int version = 2) {
    QByteArray frame = *EncodeControlFrame(ControlFrame::kServerObjectId, ToCp949(xml), 0);
    frame[4] = static_cast<char>(version);
    return frame;
}

// One read per 255 bytes at most, as the length byte allows.
QByteArray Reads(const QByteArray& bytes) {
    QByteArray out;
    // Splits bytes into reads of up to 255 bytes. For 600 bytes that gives 255, 255 and 90. Empty
    // input gives no reads at all.
    for (qsizetype offset = 0; offset < bytes.size(); offset += 255) {
        out += Read(bytes.mid(offset, 255));
    }
    return out;
}

bool ControlSeeds(const QString& folder) {
    // Wraps a command id and optional field lines in an ELEMENT document with CRLF line ends, then
    // frames it with ServerFrame.
    const auto command = [](const char* cmdId, const QString& fields = QString()) {
        return ServerFrame(QStringLiteral("<ELEMENT>\r\n  <CMD_ID>%1</CMD_ID>\r\n%2</ELEMENT>")
                               .arg(QString::fromLatin1(cmdId), fields));
    };
    const QString mission = QStringLiteral("  <MISSION_ID>M-1</MISSION_ID>\r\n");
    // The field texts include non-ASCII characters, so the CP949 encoding path is exercised.
    const QByteArray start = command(
        "INSPECTION_START", QStringLiteral("  <INSPECTION_ID>7</INSPECTION_ID>\r\n  <ENGINE_ID>"
                                           "엔진-A</ENGINE_ID>\r\n  <SENSOR_INDEX>0</SENSOR_INDEX>"
                                           "\r\n") +
                                mission);
    const QByteArray setPanTilt =
        command("SET_PAN_TILT", QStringLiteral("<PAN>-1</PAN><TILT>330</TILT>") + mission);
    struct Seed {
        const char* name;
        QByteArray bytes;
    };
    // split-frame cuts one frame into reads of 5 and 20 bytes and the rest. bad-headers sends a
    // version-1 frame, then a frame whose first two bytes are replaced, then a write, then a valid
    // frame. longest-payload sends 1448 characters of text.
    const QList<Seed> seeds = {
        {"start", Reads(start)},
        {"stop-and-head", Reads(command("INSPECTION_STOP", mission) + command("TILT_UP") +
                                command("PAN_TILT_STOP", mission))},
        {"positions", Reads(command("SET_PAN", "<PAN>361</PAN>" + mission) +
                            command("SET_TILT", "<TILT>320</TILT>") + setPanTilt +
                            command("GET_PAN_TILT", mission))},
        {"vehicle",
         Reads(command("UGV_INFOR_RESPONSE",
                       QStringLiteral("<UGV_CODE>차량-1</UGV_CODE><UGV_NAME>일</UGV_NAME>")))},
        {"init-and-sync",
         Reads(command("INIT_PAN_TILT") + command("EQUIPMENT_ENGINE_DB_SYNC_RESPONSE"))},
        {"split-frame", Read(start.left(5)) + Read(start.mid(5, 20)) + Reads(start.mid(25))},
        {"bad-headers", Reads(ServerFrame("<ELEMENT/>", 1)) +
                            Reads(QByteArray("\xaa\xbb", 2) + start.mid(2)) + kWrite +
                            Reads(start)},
        {"malformed-xml", Reads(ServerFrame("<ELEMENT><CMD_ID>TILT_UP</ELEMENT>"))},
        {"longest-payload", Reads(ServerFrame(QString(1448, u'x')))},
    };
    for (const Seed& seed : seeds) {
        if (!Write(folder, QString::fromLatin1(seed.name), seed.bytes)) {
            return false;
        }
    }
    return true;
}

bool StreamingSeeds(const QString& folder) {
    struct Seed {
        const char* name;
        QByteArray bytes;
    };
    // These seeds are raw XML text with no frame or length byte. They include a nested pair,
    // another version attribute and a cut-off tag.
    const QList<Seed> seeds = {
        {"broadcast", "<YELT VERSION=\"1.0\" CMD_ID=\"BROD_CMD_01\"></YELT>"},
        {"two-broadcasts", "<R><YELT VERSION=\"1.0\" CMD_ID=\"BROD_CMD_01\"/><YELT/></R>"},
        {"other-version", "<YELT VERSION=\"1.1\" CMD_ID=\"BROD_CMD_01\"/>"},
        {"not-xml", "<YELT VERSION="},
    };
    for (const Seed& seed : seeds) {
        if (!Write(folder, QString::fromLatin1(seed.name), seed.bytes)) {
            return false;
        }
    }
    return true;
}

bool RecordingSeeds(const QString& folder) {
    // The header names a model-3 camera and carries fixed texts, some non-ASCII, so that its
    // encoded form is the same on every run.
    RunRecordingHeader header;
    header.cameraModel = 3;
    header.startMsSinceEpoch = 1765400000000;
    header.productName = QStringLiteral("엔진-B2");
    header.sensorName = QStringLiteral("Top");
    header.barcode = QStringLiteral("[Vorn]2026-12-10 22-10-05");
    header.runStamp = QStringLiteral("2026-12-10 22-10-05");
    // The plain-chunk header, encoded on its own, lets the seeds below be cut at known offsets.
    const QByteArray head = RunRecording::EncodeHeader(header, RunRecording::kVersionPlainChunks);
    // Three chunks at 0, 10000 and 20000 µs. The last one is empty, so a zero-length chunk is also
    // covered.
    const std::vector<RunRecordingChunk> parts = {
        {0, QByteArray(40, '\x55')}, {10000, QByteArray(300, '\x33')}, {20000, QByteArray()}};
    QByteArray chunks;
    for (const RunRecordingChunk& part : parts) {
        chunks += RunRecording::EncodeChunk(part.arrival_us, part.bytes);
    }
    // Encoded with the default version of Encode. The fuzz target treats this as the compressed
    // form.
    const QByteArray compressed = RunRecording::Encode(header, parts);
    struct Seed {
        const char* name;
        QByteArray bytes;
    };
    // cut-in-chunk keeps the header plus 30 bytes, which ends inside the first chunk's data.
    // plain-capture is 64 bytes with no recording header at all.
    const QList<Seed> seeds = {
        {"whole", head + chunks},
        {"header-only", head},
        {"cut-in-chunk", (head + chunks).left(head.size() + 30)},
        {"plain-capture", QByteArray(64, '\x2a')},
        {"compressed", compressed},
        {"compressed-cut", compressed.left(compressed.size() - 7)},
    };
    for (const Seed& seed : seeds) {
        if (!Write(folder, QString::fromLatin1(seed.name), seed.bytes)) {
            return false;
        }
    }
    return true;
}

// Small model-2 runs: a loud spectrum and spot, joined inside a message, cut inside one.
bool EvaluationSeeds(const QString& folder) {
    CCameraStreamGenerator generator(2);
    RunRecordingHeader header;
    header.cameraModel = 2;
    header.productName = QStringLiteral("SEED");
    header.sensorName = QStringLiteral("Top");
    QByteArray stream;
    SpectrumShape loud;
    loud.toneOn = true;
    loud.toneMinHz = 5000;
    loud.toneMaxHz = 8000;
    loud.toneDb = 80;
    std::vector<RunRecordingChunk> chunks;
    // Four messages, each with a map item and a loud spectrum item, that arrive 50000 µs apart, at
    // 0, 50000, 100000 and 150000.
    for (int i = 0; i < 4; ++i) {
        const QByteArray message = CCameraStreamGenerator::DataMessage(
            static_cast<uint8_t>(i), {generator.acousticMapItem(i, AcousticSpot{10, 8, 60, 30}),
                                      generator.spectrumItem(i, loud, i)});
        // The first message is joined at its middle, as a run starts.
        const QByteArray bytes = i == 0 ? message.mid(message.size() / 2) : message;
        // For i = 0 only the second half of the message is kept, so the recording starts partway
        // through a message.
        chunks.push_back({static_cast<uint64_t>(i) * 50000, bytes});
    }
    const QByteArray file = RunRecording::Encode(header, chunks, RunRecording::kVersionPlainChunks);
    const QByteArray compressed = RunRecording::Encode(header, chunks);
    // Writes the plain and compressed recordings, each whole and with its end cut off. The cut
    // removes 5000 bytes from the plain one and 100 bytes from the compressed one. The && chain
    // stops at the first failed write.
    return Write(folder, QStringLiteral("loud-run"), file) &&
           Write(folder, QStringLiteral("loud-run-cut"), file.left(file.size() - 5000)) &&
           Write(folder, QStringLiteral("loud-run-compressed"), compressed) &&
           Write(folder, QStringLiteral("loud-run-compressed-cut"),
                 compressed.left(compressed.size() - 100));
}

}  // namespace

// Exits with 2 on a wrong argument count and with 1 if a folder cannot be made or any seed fails.
// It exits with 0 only when all seed sets are written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    const QString camera = root + QStringLiteral("/camera_stream_fuzz");
    const QString pelco = root + QStringLiteral("/pelco_reply_fuzz");
    const QString control = root + QStringLiteral("/control_command_fuzz");
    const QString streaming = root + QStringLiteral("/streaming_command_fuzz");
    const QString recording = root + QStringLiteral("/run_recording_fuzz");
    const QString evaluation = root + QStringLiteral("/recording_file_fuzz");
    // mkpath also creates the root and any missing parents, and it succeeds if the folder already
    // exists.
    if (!QDir().mkpath(camera) || !QDir().mkpath(pelco) || !QDir().mkpath(control) ||
        !QDir().mkpath(streaming) || !QDir().mkpath(recording) || !QDir().mkpath(evaluation)) {
        std::fprintf(stderr, "cannot create the corpus folders under %s\n", argv[1]);
        return 1;
    }
    // The evaluation folder receives both the RecordingSeeds files and the loud-run files; their
    // names differ, so neither set overwrites the other. The && chain stops at the first set that
    // fails.
    return CameraSeeds(camera) && PelcoSeeds(pelco) && ControlSeeds(control) &&
                   StreamingSeeds(streaming) && RecordingSeeds(recording) &&
                   RecordingSeeds(evaluation) && EvaluationSeeds(evaluation)
               ? 0
               : 1;
}
