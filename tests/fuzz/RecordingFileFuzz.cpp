// station-evaluate's own path: any bytes written to a file and judged as the tool judges a
// recording give a verdict or a reason, never a crash; an OK verdict always rests on a whole
// camera message; and the cut to whole messages that a replay uses never invents bytes.

#include "evaluation/RecordingEvaluator.h"
#include "sensor/RecordingMessageStream.h"
#include "tests/fuzz/FuzzChecks.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace {

SensorSettings FuzzedSettings() {
    SensorSettings settings;
    settings.inspection_mode = 1;
    settings.required_filter_count = 1;
    settings.lpass_limit = 2;
    settings.focus_time = 100.0f;
    settings.filters[0] = {1, 8000, 5000, 40, 40};
    settings.filters[1] = {1, 20000, 100, 40, 40};
    settings.beamforming_filter = 1;
    settings.beamforming_count = 3;
    return settings;
}

// The replay's view of the same bytes: skipped, handed out and dropped add up to what was read.
void CheckWholeMessages(const QByteArray& data) {
    QByteArray bytes = data;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    CRunRecordingReader reader;
    if (!reader.open(&buffer)) {
        return;
    }
    CRecordingMessageStream stream(reader, true);
    qint64 handedOut = 0;
    RunRecordingChunk chunk;
    while (stream.next(chunk)) {
        handedOut += chunk.bytes.size();
    }
    fuzz::Check(handedOut >= 0 && stream.droppedBytes() >= 0);
    if (reader.ok() && stream.error().isEmpty() && !stream.noMessageStart()) {
        fuzz::Check(std::max<qint64>(stream.skippedBytes(), 0) + handedOut +
                        stream.droppedBytes() ==
                    reader.bytesRead());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built once: its decoders' buffers and the workers' ring are large mappings.
    static CRecordingEvaluator evaluator;
    static const SensorSettings settings = FuzzedSettings();
    static const QString path =
        QDir::tempPath() + QStringLiteral("/recording-file-fuzz-%1.rec").arg(getpid());
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            return 0;
        }
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    const std::vector<RecordingVerdict> verdicts =
        evaluator.EvaluateFile(path, {{settings, 30}, {settings, 1}});
    QFile::remove(path);
    fuzz::Check(verdicts.size() == 2);
    for (const RecordingVerdict& verdict : verdicts) {
        fuzz::Check(verdict.counted >= 0 && verdict.spectra >= 0);
        fuzz::Check(!verdict.ng || verdict.counted >= settings.lpass_limit);
        // An empty file is never a quiet run.
        fuzz::Check(size > 0 || !verdict.ok());
        fuzz::Keep(static_cast<uint64_t>(verdict.ng));
    }
    CheckWholeMessages(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    return 0;
}
