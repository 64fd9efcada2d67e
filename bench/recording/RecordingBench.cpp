// The run recording's writer and reader on the demo's model-3 stream (pictures and maps 25/s,
// spectra 100/s, waveform 25/s, thermal 9/s, a moving loud spot and the defect tone), cut into
// the 5120-byte reads of the camera link: how fast the writer compresses compared with the
// camera's rate (its share of one core while a run is recorded), the compression ratio, and how
// fast a recording is read back. The whole station with recordings on is measured by
// recording-bench.sh beside this file.
#include "sensor/RunRecordingReader.h"
#include "sensor/RunRecordingWriter.h"
#include "tools/camera-sim/CameraStreamGenerator.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <vector>

namespace {

constexpr int kSeconds = 10;

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// kSeconds of the demo camera's stream, as the receive path hands it to the recorder.
const std::vector<RunRecordingChunk>& DemoStream() {
    static const std::vector<RunRecordingChunk> chunks = [] {
        CCameraStreamGenerator generator(3, 0);
        std::vector<RunRecordingChunk> out;
        // One data message every 10 ms with what is due, as the simulator's ticks send them.
        for (int tick = 0; tick < kSeconds * 100; ++tick) {
            const double seconds = tick / 100.0;
            const uint64_t stamp = static_cast<uint64_t>(tick) * 10000;
            QList<QByteArray> items;
            if (tick % 4 == 0) {
                const double angle = seconds * 0.5;
                const AcousticSpot spot{std::round(40 + 20 * std::cos(angle)),
                                        std::round(25 + 12 * std::sin(angle)), 45, 30};
                items << generator.pictureItem(stamp, tick / 4)
                      << generator.acousticMapItem(stamp, spot)
                      << generator.waveformItem(stamp, tick / 4);
            }
            SpectrumShape shape;
            shape.toneOn = true;
            shape.toneMinHz = 6000;
            shape.toneMaxHz = 7000;
            shape.toneDb = 70;
            items << generator.spectrumItem(stamp, shape, tick);
            if (tick % 11 == 0) {
                items << generator.thermalItem(stamp, tick / 11);
            }
            const QByteArray message =
                CCameraStreamGenerator::DataMessage(static_cast<uint8_t>(tick), items);
            for (qsizetype at = 0; at < message.size(); at += 5120) {
                out.push_back({stamp, message.mid(at, 5120)});
            }
        }
        return out;
    }();
    return chunks;
}

qint64 CameraBytes() {
    qint64 bytes = 0;
    for (const RunRecordingChunk& chunk : DemoStream()) {
        bytes += chunk.bytes.size();
    }
    return bytes;
}

QString RecordingPath() {
    return QDir::tempPath() + QStringLiteral("/recording-bench.rec");
}

RunRecordingHeader Header() {
    RunRecordingHeader header;
    header.cameraModel = 3;
    header.productName = QStringLiteral("DEMO-A1");
    header.sensorName = QStringLiteral("Top");
    return header;
}

void BM_WriteDemoStream(benchmark::State& state) {
    const std::vector<RunRecordingChunk>& chunks = DemoStream();
    const auto version = static_cast<uint16_t>(state.range(0));
    qint64 fileBytes = 0;
    double cpu = 0.0;
    for (auto _ : state) {
        const double before = ThreadCpuSeconds();
        CRunRecordingWriter writer(version);
        writer.open(RecordingPath(), Header());
        for (const RunRecordingChunk& chunk : chunks) {
            writer.append(chunk.arrival_us, chunk.bytes.constData(), chunk.bytes.size());
        }
        writer.finish(3);
        writer.close();
        cpu += ThreadCpuSeconds() - before;
        fileBytes = writer.fileBytes();
    }
    const qint64 camera = CameraBytes();
    state.SetBytesProcessed(state.iterations() * camera);
    state.counters["ratio"] = static_cast<double>(camera) / static_cast<double>(fileBytes);
    state.counters["file_MB_per_camera_s"] = fileBytes / 1e6 / kSeconds;
    state.counters["camera_MB_per_s"] = camera / 1e6 / kSeconds;
    // The writer's CPU per second of camera stream: its share of one core during a run.
    state.counters["core_share_pct"] =
        100.0 * cpu / static_cast<double>(state.iterations()) / kSeconds;
}
BENCHMARK(BM_WriteDemoStream)
    ->Arg(RunRecording::kVersionCompressed)
    ->Arg(RunRecording::kVersionPlainChunks)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ReadDemoRecording(benchmark::State& state) {
    {
        CRunRecordingWriter writer;
        writer.open(RecordingPath(), Header());
        for (const RunRecordingChunk& chunk : DemoStream()) {
            writer.append(chunk.arrival_us, chunk.bytes.constData(), chunk.bytes.size());
        }
        writer.finish(3);
    }
    for (auto _ : state) {
        CRunRecordingReader reader;
        reader.open(RecordingPath());
        RunRecordingChunk chunk;
        while (reader.next(chunk)) {
            benchmark::DoNotOptimize(chunk.bytes.constData());
        }
        if (!reader.ok()) {
            state.SkipWithError(qPrintable(reader.error()));
        }
    }
    state.SetBytesProcessed(state.iterations() * CameraBytes());
    QFile::remove(RecordingPath());
}
BENCHMARK(BM_ReadDemoRecording)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
