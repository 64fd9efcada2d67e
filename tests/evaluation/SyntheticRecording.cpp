/*
 * Builds a run recording from the camera simulator. Picture, acoustic map and spectrum items are
 * scheduled at their own rates over the run, items due at the same microsecond share one data
 * message, and each message is cut into 4096-byte chunks stamped with its time before the whole is
 * encoded with a header. When the run starts inside a message, the tail of an earlier message goes
 * first. JudgedSettings builds the matching settings by applying each assignment text in turn.
 */
#include "tests/evaluation/SyntheticRecording.h"

#include "sensor/RunRecording.h"
#include "tools/camera-sim/CameraStreamGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

QByteArray SyntheticRecording(const SyntheticRun& run) {
    CCameraStreamGenerator generator(run.model);
    // Items per message time in microseconds; a message carries every item due at its time.
    std::map<uint64_t, QList<QByteArray>> due;
    const auto schedule = [&](int rate, const auto& make) {
        for (int i = 0; rate > 0 && i < run.seconds * rate; ++i) {
            // Item i is due at i/rate seconds plus 3000 µs, so at 20 spectra per second item 20
            // lands at 1,003,000 µs. There are seconds × rate items in all, 80 for 4 s at 20, and
            // none for a rate of 0.
            const uint64_t at = static_cast<uint64_t>(std::llround(1e6 * i / rate)) + 3000;
            due[at] << make(at, i);
        }
    };
    // Maps and spectra from defectFrom_s on carry the defect: the spot goes from 45 to 60 and the
    // 5000..8000 Hz tone is on.
    const auto defectAt = [&](uint64_t at) { return run.defect && at >= run.defectFrom_s * 1e6; };
    schedule(run.pictureRate, [&](uint64_t at, int i) { return generator.pictureItem(at, i); });
    schedule(run.mapRate, [&](uint64_t at, int) {
        AcousticSpot spot{run.spotColumn, run.spotRow, defectAt(at) ? 60.0 : 45.0, 30.0};
        return generator.acousticMapItem(at, spot);
    });
    schedule(run.spectrumRate, [&](uint64_t at, int i) {
        SpectrumShape shape;
        shape.toneOn = defectAt(at);
        shape.toneMinHz = 5000;
        shape.toneMaxHz = 8000;
        shape.toneDb = run.toneDb;
        return generator.spectrumItem(at, shape, i);
    });

    RunRecordingHeader header;
    header.cameraModel = run.model;
    header.startMsSinceEpoch = 1765400000000;
    header.productName = run.productName;
    header.sensorName = run.sensorName;
    header.barcode = QStringLiteral("[Vorn]2026-12-11 10-00-00");
    header.runStamp = QStringLiteral("2026-12-11 10-00-00");
    std::vector<RunRecordingChunk> chunks;
    if (run.startInsideMessage) {
        // The last 3000 bytes of a message sent before the run began.
        const QByteArray before = CCameraStreamGenerator::DataMessage(
            200, {generator.spectrumItem(0, SpectrumShape{}, 0)});
        // Stamped 1000, before the first scheduled message at 3000, and holding only the message's
        // last 3000 bytes, so the stream begins mid-message.
        chunks.push_back({1000, before.right(3000)});
    }
    constexpr qsizetype kChunk = 4096;
    // The counter is a uint8_t, so sequence numbers wrap after 255.
    uint8_t sequence = 0;
    // std::map yields times in ascending order, so messages and their chunks come in time order. A
    // 9000-byte message, for example, gives chunks of 4096, 4096 and 808 bytes, all with the same
    // time.
    for (const auto& [at, items] : due) {
        const QByteArray message = CCameraStreamGenerator::DataMessage(sequence++, items);
        for (qsizetype offset = 0; offset < message.size(); offset += kChunk) {
            chunks.push_back({at, message.mid(offset, kChunk)});
        }
    }
    return RunRecording::Encode(header, chunks, run.version);
}

CEvaluationSettings JudgedSettings() {
    CEvaluationSettings settings;
    const char* assignments[] = {"product_name=SYN-1",
                                 "sensor_type=Top",
                                 "inspection_mode=1",
                                 "acoustic_level=30",
                                 "area_mode=0",
                                 "area_line_1=10",
                                 "area_line_2=309",
                                 "area_rect_x1=10",
                                 "area_rect_y1=10",
                                 "area_rect_x2=309",
                                 "area_rect_y2=229",
                                 "filter_01_enable=1",
                                 "filter_01_freq_min=5000",
                                 "filter_01_freq_max=6000",
                                 "filter_01_inspection_level=75",
                                 "filter_02_enable=1",
                                 "filter_02_freq_min=6500",
                                 "filter_02_freq_max=8000",
                                 "filter_02_inspection_level=75",
                                 "reserved_int_01=100",
                                 "reserved_int_02=2",
                                 "time=5"};
    // A refused assignment is reported as a test failure, but the settings are still returned with
    // the rest applied.
    for (const char* assignment : assignments) {
        QString error;
        EXPECT_TRUE(settings.SetAssignment(QString::fromLatin1(assignment), &error))
            << error.toStdString();
    }
    return settings;
}
