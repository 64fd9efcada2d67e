/*
 * Judges a recorded camera stream offline against one or more settings at once. Each settings gets
 * a Judgement that wires a run, an offline pipeline, a settings store and a sensor worker as the
 * station has them, on a decoder and queues kept per lane. Evaluate feeds every message chunk to
 * each judgement still going and stops when none is left. finish then turns each evaluation into a
 * verdict, and reader and stream problems are added to the verdicts afterwards.
 */
#include "evaluation/RecordingEvaluator.h"

#include "evaluation/OfflinePipeline.h"
#include "inspection/InspectionState.h"
#include "inspection/RunContext.h"
#include "sensor/CameraProtocol.h"
#include "sensor/RecordingMessageStream.h"
#include "sensor/SensorHost.h"
#include "sensor/SensorSettingsStore.h"
#include "sensor/SensorWorker.h"
#include "sensor/SpectrogramQueue.h"
#include "sensor/StreamDecoder.h"
#include "sensor/WaveFormQueue.h"

#include <QBuffer>

#include <cmath>

namespace {

// Answers the worker's host queries with fixed values: the state starts as running, the shift and
// modes are zero and the debug flag is off.
class OfflineHost : public SensorHost {
  public:
    std::atomic<int>& inspectionState() override { return m_state; }
    int audioShift() const override { return 0; }
    int fileSaveMode() const override { return 0; }
    int phonoluxVideoColor() const override { return 0; }
    bool sensorDebugFlag() const override { return false; }

  private:
    std::atomic<int> m_state{kInspectionRunning};
};

// Hands every item to the worker as the station's decoder does, notes what each spectrum did to
// the evaluation and counts the camera messages that came whole.
class EvaluationSink : public StreamDecoderSink {
  public:
    EvaluationSink(CSensorWorker& worker, CSensorEvaluation& evaluation, const RunContext& run,
                   const CRecordingEvaluator::Trace& trace)
        : m_worker(worker), m_evaluation(evaluation), m_run(run), m_trace(trace) {}

    void onItem(const ItemInfo& item) override {
        // Count and latch are read before the worker handles the item, so the difference shows
        // what this one spectrum did.
        const int countBefore = m_evaluation.LPassCount();
        const bool latchedBefore = m_evaluation.NgLatched();
        m_worker.onItem(item);
        // Spectra arriving after the latch are neither counted nor traced.
        if (item.kind != ItemKind::Spectrum || latchedBefore) {
            return;
        }
        ++spectra;
        // A trace entry is made only when the count changed and a callback is set; its time is the
        // elapsed time that feed stored before decoding.
        if (m_evaluation.LPassCount() != countBefore && m_trace) {
            CountedSpectrum counted;
            counted.time_s = m_run.elapsed_s.load();
            counted.count = m_evaluation.LPassCount();
            counted.filterHits = m_evaluation.FilterHits();
            counted.peakLevel = m_evaluation.PeakLevel();
            m_trace(counted);
        }
    }
    void onPayloadDecoded(uint8_t identifier, uint32_t payloadLength) override {
        // Only data and status messages count as whole; a judgement with none gets an error in
        // Evaluate.
        if (identifier == camera::kIdData || identifier == camera::kIdStatus) {
            ++wholeMessages;
        }
    }

    int spectra = 0;
    int wholeMessages = 0;

  private:
    CSensorWorker& m_worker;
    CSensorEvaluation& m_evaluation;
    const RunContext& m_run;
    const CRecordingEvaluator::Trace& m_trace;
};

}  // namespace

// What one judgement keeps from recording to recording: the decoder (its buffer gives its pages
// back at each reset) and the worker's queues.
struct CRecordingEvaluator::Lane {
    // One lane per settings position; its members outlive each Judgement, which borrows them by
    // reference.
    CStreamDecoder decoder;
    CSpectrogramQueue spectrogram;
    CWaveFormQueue waveform;
};

namespace {

// One judgement of one recording: the run, the pipeline and the worker as the station has them.
struct Judgement {
    // Members are built in declaration order, so run, store, host and the atomics exist before the
    // worker takes them, and the worker before the sink.
    Judgement(CStreamDecoder& decoder, CSpectrogramQueue& spectrogram, CWaveFormQueue& waveform,
              CReceiveRing& ring, const JudgingSettings& judging, bool judgedAsTop, int model,
              CRecordingEvaluator::Trace givenTrace)
        : settings(judging),
          trace(std::move(givenTrace)),
          decoder(decoder),
          pipeline(run),
          worker({ring, decoder, spectrogram, waveform, store, host, pipeline, sequence, runFlag,
                  alive, nullptr, nullptr}),
          sink(worker, pipeline.evaluation(), run, trace) {
        // positionMatch tells the pipeline whether this sensor position is judged; the offline
        // level counting runs only while it is true.
        run.inspectionState.store(kInspectionRunning);
        run.positionMatch.store(judgedAsTop);
        // The bin width follows whatever model the decoder holds, starting from the one set below.
        pipeline.setModelSource([&decoder] { return decoder.cameraModel(); });
        CSensorEvaluation& evaluation = pipeline.evaluation();
        evaluation.ResetEvaluation();
        evaluation.ResetSpotTracker(std::max(judging.sensor.beamforming_count, 0));
        pipeline.countingLevels().Reset(judging.sensor.lpass_limit);
        // The settings are published before any chunk reaches the worker, and the decoder is reset
        // so that nothing from an earlier recording on this lane carries over.
        store.publish(judging.sensor);
        decoder.reset();
        decoder.setCameraModel(model);
        verdict.judgedAsTop = judgedAsTop;
    }

    // Feeds one chunk at its arrival time; false once the run has ended or the stream broke.
    bool feed(const RunRecordingChunk& chunk) {
        const double seconds = static_cast<double>(chunk.arrival_us) / 1e6;
        // The station's clock ends the run at its whole second; what came later was not judged.
        if (settings.inspectionTime_s > 0 && std::floor(seconds) >= settings.inspectionTime_s) {
            endedByTime = true;
            return false;
        }
        // Stored before decoding, so every item in this chunk is judged at the chunk's arrival
        // time.
        run.elapsed_s.store(static_cast<float>(seconds));
        if (!decoder.feed(chunk.bytes.constData(), chunk.bytes.size(), &sink)) {
            verdict.error = QStringLiteral("the camera stream breaks off at %1 s: %2")
                                .arg(seconds, 0, 'f', 3)
                                .arg(decoder.lostReason());
            return false;
        }
        return true;
    }

    RecordingVerdict finish() {
        const CSensorEvaluation& evaluation = pipeline.evaluation();
        verdict.spectra = sink.spectra;
        verdict.counted = evaluation.LPassCount();
        verdict.lpassLimit = settings.sensor.lpass_limit;
        // A latch is NG only in inspection mode 1; the NG time and peak level are filled only
        // then.
        verdict.ng = settings.sensor.inspection_mode == 1 && evaluation.NgLatched();
        if (verdict.ng) {
            verdict.ngTime_s = evaluation.NgTime();
            verdict.peakLevel = evaluation.PeakLevel();
        }
        verdict.ngLevel = pipeline.countingLevels().NgLevel();
        return verdict;
    }

    const JudgingSettings& settings;
    // Kept here: the sink holds it by reference.
    CRecordingEvaluator::Trace trace;
    CStreamDecoder& decoder;
    RunContext run;
    COfflinePipeline pipeline;
    CSensorSettingsStore store;
    OfflineHost host;
    std::atomic<uint32_t> sequence{0};
    std::atomic<int> runFlag{1};
    std::atomic<uint8_t> alive{1};
    CSensorWorker worker;
    EvaluationSink sink;
    RecordingVerdict verdict;
    bool endedByTime = false;
};

// A recording whose header could not be read: one reason for every settings.
RecordingVerdict Refused(const CRunRecordingReader& reader) {
    RecordingVerdict refused;
    // An offset above zero points at the damaged byte; otherwise the reader's message stands
    // alone.
    refused.error = reader.errorOffset() > 0 ? QStringLiteral("damaged recording at byte %1: %2")
                                                   .arg(reader.errorOffset())
                                                   .arg(reader.error())
                                             : reader.error();
    return refused;
}

}  // namespace

CRecordingEvaluator::CRecordingEvaluator() = default;
CRecordingEvaluator::~CRecordingEvaluator() = default;

std::vector<RecordingVerdict> CRecordingEvaluator::Evaluate(
    CRunRecordingReader& reader, const std::vector<JudgingSettings>& settings, const Trace& trace,
    int plainModel) {
    // Lanes are only ever added, so lane i serves settings i on every call.
    while (m_lanes.size() < settings.size()) {
        m_lanes.push_back(std::make_unique<Lane>());
    }
    // The station judges only the position of its one sensor, "Top".
    const QString& sensor = reader.header().sensorName;
    // Any other sensor name turns positionMatch off for the run.
    const bool judgedAsTop =
        reader.plainCapture() || sensor.isEmpty() || sensor == QLatin1String("Top");
    // A plain capture has no header model, so the caller's plainModel is used.
    const int model = reader.plainCapture() ? plainModel : reader.header().cameraModel;
    std::vector<std::unique_ptr<Judgement>> judgements;
    for (std::size_t i = 0; i < settings.size(); ++i) {
        Lane& lane = *m_lanes[i];
        judgements.push_back(
            std::make_unique<Judgement>(lane.decoder, lane.spectrogram, lane.waveform, m_ring,
                                        settings[i], judgedAsTop, model, i == 0 ? trace : Trace()));
    }

    CRecordingMessageStream stream(reader);
    std::vector<bool> going(settings.size(), true);
    std::size_t goingCount = settings.size();
    RunRecordingChunk chunk;
    // What comes after every run's end is not read.
    while (goingCount > 0 && stream.next(chunk)) {
        for (std::size_t i = 0; i < judgements.size(); ++i) {
            // Each chunk goes to every judgement still going, in settings order; one that returns
            // false is never fed again.
            if (going[i] && !judgements[i]->feed(chunk)) {
                going[i] = false;
                --goingCount;
            }
        }
    }

    std::vector<RecordingVerdict> verdicts;
    for (const std::unique_ptr<Judgement>& judgement : judgements) {
        RecordingVerdict verdict = judgement->finish();
        verdict.skippedBytes = std::max<qint64>(stream.skippedBytes(), 0);
        // Errors are added only to verdicts still OK, in this order: a damaged reader, then no
        // message start, then no whole data or status message.
        if (verdict.ok() && !reader.ok()) {
            verdict.error = QStringLiteral("damaged recording at byte %1: %2")
                                .arg(reader.errorOffset())
                                .arg(reader.error());
        } else if (verdict.ok() && stream.noMessageStart()) {
            verdict.skippedBytes = 0;
            verdict.error = QStringLiteral("no camera message starts in the recording");
        } else if (verdict.ok() && judgement->sink.wholeMessages == 0) {
            // An OK with nothing judged would pass for a quiet run.
            verdict.error =
                reader.plainCapture()
                    ? QStringLiteral(
                          "no whole camera message in it (read as a plain capture: it has no "
                          "recording header)")
                    : QStringLiteral(
                          "no whole camera message in the judged part of the "
                          "recording");
        }
        verdicts.push_back(verdict);
    }
    return verdicts;
}

std::vector<RecordingVerdict> CRecordingEvaluator::EvaluateFile(
    const QString& path, const std::vector<JudgingSettings>& settings, const Trace& trace,
    int plainModel) {
    std::vector<RecordingVerdict> verdicts;
    // Settings are judged in batches of kMaxSettingsPerReading, each over a fresh reader; were the
    // batch size 4, 10 settings would read the file three times.
    for (std::size_t from = 0; from < settings.size(); from += kMaxSettingsPerReading) {
        const std::vector<JudgingSettings> batch(
            settings.begin() + static_cast<long>(from),
            settings.begin() +
                static_cast<long>(std::min(settings.size(), from + kMaxSettingsPerReading)));
        CRunRecordingReader reader;
        if (!reader.open(path)) {
            // A file that cannot be opened gives every settings of the batch the same refusal, and
            // the next batch tries again.
            verdicts.insert(verdicts.end(), batch.size(), Refused(reader));
            continue;
        }
        const std::vector<RecordingVerdict> judged =
            Evaluate(reader, batch, from == 0 ? trace : Trace(), plainModel);
        verdicts.insert(verdicts.end(), judged.begin(), judged.end());
    }
    return verdicts;
}

RecordingVerdict CRecordingEvaluator::EvaluateFile(const QString& path,
                                                   const SensorSettings& settings,
                                                   int inspectionTime_s, const Trace& trace,
                                                   int plainModel) {
    return EvaluateFile(path, {{settings, inspectionTime_s}}, trace, plainModel).front();
}

RecordingVerdict CRecordingEvaluator::Evaluate(const QByteArray& file,
                                               const SensorSettings& settings, int inspectionTime_s,
                                               const Trace& trace, int plainModel) {
    // A local copy is needed because QBuffer takes a non-const byte array.
    QByteArray bytes = file;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    CRunRecordingReader reader;
    if (!reader.open(&buffer)) {
        return Refused(reader);
    }
    return Evaluate(reader, {{settings, inspectionTime_s}}, trace, plainModel).front();
}

RecordingVerdict CRecordingEvaluator::Evaluate(const RunRecordingContents& recording,
                                               const SensorSettings& settings, int inspectionTime_s,
                                               const Trace& trace, int plainModel) {
    QByteArray file;
    // A plain capture is rebuilt by joining its chunk bytes, which drops arrival times; a
    // recording with a header is encoded again with plain chunks.
    if (recording.plainCapture) {
        for (const RunRecordingChunk& chunk : recording.chunks) {
            file += chunk.bytes;
        }
    } else {
        file = RunRecording::Encode(recording.header, recording.chunks,
                                    RunRecording::kVersionPlainChunks);
    }
    RecordingVerdict verdict = Evaluate(file, settings, inspectionTime_s, trace, plainModel);
    // The recording's own read error is reported only when the judgement found none.
    if (verdict.ok() && !recording.ok()) {
        verdict.error = QStringLiteral("damaged recording at byte %1: %2")
                            .arg(recording.errorOffset)
                            .arg(recording.error);
    }
    return verdict;
}
