/*
 * Decodes a run's recording into what the run page draws, and judges the recording again with the
 * product's current settings. ReadRunEvidence feeds the recording chunk by chunk to a
 * CStreamDecoder. SpectrumSink takes each decoded spectrum, pools it onto kSpectrogramBins rows
 * and keeps one full spectrum as the moment. ReadRunEvidence then pools those rows into at most
 * kSpectrogramColumns time columns. LoadProductSettings and Rejudge fill a Rejudgement, and
 * EvidenceJson writes both results as one JSON object.
 */
#include "web/RunEvidence.h"

#include "evaluation/EvaluationSettings.h"
#include "sensor/CameraProtocol.h"
#include "sensor/RecordingMessageStream.h"
#include "sensor/RunRecordingReader.h"
#include "sensor/StreamDecoder.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kBins = SensorFrames::kSpectrumBins;
// Bins per grid row, found by integer division: for example, 1024 bins over 128 rows give 8.
constexpr int kPool = kBins / RunEvidence::kSpectrogramBins;

// Keeps every spectrum on the coarse grid, and the one spectrum the page shows whole.
class SpectrumSink : public StreamDecoderSink {
  public:
    // The decoder is held by reference so its current frame can be read, so it must outlive the
    // sink. A negative ngTime_s marks a passed run.
    SpectrumSink(CStreamDecoder& decoder, double ngTime_s)
        : m_decoder(decoder), m_ngTime(ngTime_s) {}

    // The decoder calls this while it is being fed. Only Spectrum items count, and the levels come
    // from the decoder's frame as it stands at that call.
    void onItem(const ItemInfo& item) override {
        if (item.kind != ItemKind::Spectrum) {
            return;
        }
        const auto& levels = m_decoder.frames().spectrum;
        // The time is the arrival time the caller set before this feed, so spectra decoded from
        // one chunk share a time.
        times.push_back(now_s);
        float loudest = -1e9f;
        // Each row is the maximum of kPool neighbouring bins: with kPool 8, row 3 covers bins 24
        // to 31. rows grows by kSpectrogramBins per spectrum, in the layout ReadRunEvidence
        // indexes as s * bins + row.
        for (int row = 0; row < RunEvidence::kSpectrogramBins; ++row) {
            float cell = levels[static_cast<std::size_t>(row * kPool)];
            for (int k = 1; k < kPool; ++k) {
                cell = std::max(cell, levels[static_cast<std::size_t>(row * kPool + k)]);
            }
            rows.push_back(cell);
            loudest = std::max(loudest, cell);
        }
        // An NG run: the spectrum nearest its NG time (the later one of two as near); a passed
        // run: the loudest.
        const bool take = m_ngTime >= 0.0
                              ? (moment.empty() || std::abs(now_s - m_ngTime) <= m_bestDistance)
                              : (moment.empty() || loudest > m_loudest);
        // The first spectrum is always taken because moment is still empty. Both trackers are
        // updated on every take, whichever rule chose it.
        if (take) {
            moment.assign(levels.begin(), levels.end());
            momentTime_s = now_s;
            m_bestDistance = std::abs(now_s - m_ngTime);
            m_loudest = loudest;
        }
    }

    // ReadRunEvidence sets this before each feed, in seconds.
    double now_s = 0.0;
    std::vector<double> times;
    std::vector<float> rows;
    std::vector<float> moment;
    double momentTime_s = 0.0;

  private:
    CStreamDecoder& m_decoder;
    double m_ngTime;
    // These are starting values only: the first choice is made by the empty-moment test.
    double m_bestDistance = 1e18;
    float m_loudest = -1e9f;
};

// Rounds each level to one decimal: -42.37 becomes -423.7, rounds to -424, and is written as
// -42.4.
QJsonArray Rounded(const std::vector<float>& values) {
    QJsonArray array;
    for (const float value : values) {
        array.push_back(std::round(static_cast<double>(value) * 10.0) / 10.0);
    }
    return array;
}

}  // namespace

// If the open fails, only error is set. A plain capture takes the decoder's initial model instead
// of the header's, and binHz follows from that model and freqRange.
RunEvidence ReadRunEvidence(const QString& path, double ngTime_s, int freqRange) {
    RunEvidence evidence;
    CRunRecordingReader reader;
    if (!reader.open(path)) {
        evidence.error = reader.error();
        return evidence;
    }
    evidence.model =
        reader.plainCapture() ? CStreamDecoder::kInitialModel : reader.header().cameraModel;
    evidence.binHz = camera::BinWidthHz(evidence.model, freqRange);
    auto decoder = std::make_unique<CStreamDecoder>();
    decoder->setCameraModel(evidence.model);
    SpectrumSink sink(*decoder, ngTime_s);
    CRecordingMessageStream stream(reader);
    RunRecordingChunk chunk;
    // A decoder failure stops the loop and reports the arrival time to three decimals. Spectra
    // decoded before the failure are still returned.
    while (stream.next(chunk)) {
        sink.now_s = static_cast<double>(chunk.arrival_us) / 1e6;
        if (!decoder->feed(chunk.bytes.constData(), chunk.bytes.size(), &sink)) {
            evidence.error = QStringLiteral("the camera stream breaks off at %1 s: %2")
                                 .arg(sink.now_s, 0, 'f', 3)
                                 .arg(decoder->lostReason());
            break;
        }
    }
    // The reader's error is reported only when the decoder has not already set one.
    if (evidence.error.isEmpty() && !reader.ok()) {
        evidence.error = reader.error();
    }
    evidence.spectra = static_cast<int>(sink.times.size());
    evidence.momentSpectrum = std::move(sink.moment);
    evidence.momentTime_s = sink.momentTime_s;

    // Spectra pooled into at most kSpectrogramColumns columns, the loudest cell of each.
    const int spectra = evidence.spectra;
    // With no spectra there are no columns, so the divisions below never divide by zero. Column c
    // spans spectra c*n/columns up to (c+1)*n/columns. For example, 400 spectra give spans 0-1,
    // 2-4, 5-7 and so on, while fewer than 150 spectra give one spectrum per column.
    const int columns = std::min(spectra, RunEvidence::kSpectrogramColumns);
    constexpr int bins = RunEvidence::kSpectrogramBins;
    for (int column = 0; column < columns; ++column) {
        const int first = static_cast<int>(static_cast<long long>(column) * spectra / columns);
        const int last = static_cast<int>(static_cast<long long>(column + 1) * spectra / columns);
        // Each column carries the time of its first spectrum.
        evidence.columnTimes_s.push_back(sink.times[static_cast<std::size_t>(first)]);
        for (int row = 0; row < bins; ++row) {
            float cell = -1e9f;
            for (int s = first; s < std::max(last, first + 1); ++s) {
                cell = std::max(cell, sink.rows[static_cast<std::size_t>(s * bins + row)]);
            }
            evidence.spectrogram.push_back(cell);
            evidence.maxLevel_dB = std::max(evidence.maxLevel_dB, static_cast<double>(cell));
        }
    }
    return evidence;
}

// Returns nullopt when CEvaluationSettings::Load fails, with error as Load left it. Otherwise it
// returns the sensor settings and inspection time, without a verdict until Rejudge runs.
std::optional<Rejudgement> LoadProductSettings(const DbProfile& products, const QString& product,
                                               QString* error) {
    const std::optional<CEvaluationSettings> settings =
        CEvaluationSettings::Load(products, product, error);
    if (!settings) {
        return std::nullopt;
    }
    Rejudgement judgement;
    judgement.sensor = settings->Sensor();
    judgement.inspectionTime_s = settings->InspectionTime();
    return judgement;
}

// Judges the file with the loaded settings, then copies the verdict's error into judgement.error,
// replacing any earlier value.
void Rejudge(const QString& path, Rejudgement& judgement) {
    CRecordingEvaluator evaluator;
    judgement.verdict = evaluator.EvaluateFile(path, judgement.sensor, judgement.inspectionTime_s);
    judgement.error = judgement.verdict.error;
}

// Times are rounded to milliseconds and levels to 0.1 dB. The filters, band and rejudged verdict
// appear only when there is a judgement; without one, settingsError takes their place.
QJsonObject EvidenceJson(const RunEvidence& evidence, const std::optional<Rejudgement>& judgement,
                         const QString& settingsError, bool recordedNg) {
    QJsonObject out;
    out["recording"] = true;
    out["error"] = evidence.error;
    out["model"] = evidence.model;
    out["binHz"] = evidence.binHz;
    out["spectra"] = evidence.spectra;
    out["momentIsNg"] = recordedNg;
    out["momentTime"] = std::round(evidence.momentTime_s * 1000.0) / 1000.0;
    out["moment"] = Rounded(evidence.momentSpectrum);
    QJsonArray times;
    for (const double t : evidence.columnTimes_s) {
        times.push_back(std::round(t * 1000.0) / 1000.0);
    }
    out["columnTimes"] = times;
    out["gridBins"] = RunEvidence::kSpectrogramBins;
    out["grid"] = Rounded(evidence.spectrogram);
    out["maxLevel"] = evidence.maxLevel_dB;
    if (judgement) {
        const SensorSettings& s = judgement->sensor;
        QJsonArray filters;
        for (const SensorFilter& f : s.filters) {
            // Disabled filters are left out.
            if (f.enable == 0) {
                continue;
            }
            filters.push_back(QJsonObject{{"minHz", f.freq_min},
                                          {"maxHz", f.freq_max},
                                          {"level", f.level},
                                          {"inspectionLevel", f.inspection_level}});
        }
        out["filters"] = filters;
        out["bandMinHz"] = s.freq_min;
        out["bandMaxHz"] = s.freq_max;
        const RecordingVerdict& v = judgement->verdict;
        QJsonObject again;
        again["error"] = judgement->error;
        again["ng"] = v.ng;
        again["ngTime"] = std::round(v.ngTime_s * 10.0) / 10.0;
        again["peak"] = std::round(v.peakLevel * 10.0) / 10.0;
        again["spectra"] = v.spectra;
        again["counted"] = v.counted;
        again["lpassLimit"] = v.lpassLimit;
        again["inspectionTime"] = judgement->inspectionTime_s;
        out["rejudged"] = again;
    } else {
        out["settingsError"] = settingsError;
    }
    return out;
}
