#pragma once
// Judges a run recording again: its chunks go through the station's decoder and sensor worker
// into the inspection pipeline, each at its arrival time as the run time, as the station judged
// them while the run was going. The recording is read chunk by chunk, so judging it takes the
// same memory whatever its length; several settings are judged in one reading.

#include "sensor/ReceiveRing.h"
#include "sensor/RunRecordingReader.h"
#include "sensor/SensorSettings.h"

#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A spectrum that counted towards the L.Pass limit.
struct CountedSpectrum {
    float time_s = 0.0f;
    int count = 0;
    std::array<int, kFilterCount> filterHits{};  // bins at or above the inspection level
    float peakLevel = 0.0f;
};

struct RecordingVerdict {
    QString error;  // not judged (or judged up to the damage) when set
    bool ng = false;
    float ngTime_s = 0.0f;   // as the station records it: 0 for a PASS
    float peakLevel = 0.0f;  // as the station records it: 0 for a PASS
    int counted = 0;         // spectra counted towards the L.Pass limit
    int lpassLimit = 0;
    int spectra = 0;          // spectra evaluated during the run
    qint64 skippedBytes = 0;  // the tail of a message the run began in
    bool judgedAsTop = true;  // false: a "Bottom" run, which the station never judges
    // The highest inspection level, shared by all five filters, at which the run is NG (see
    // CCountingLevels); none when too few spectra passed the other checks.
    std::optional<float> ngLevel;

    bool ok() const { return error.isEmpty(); }
};

// The settings of one judgement: the sensor row's rules and the inspection time (above 0, it
// ends the run as the station's clock does).
struct JudgingSettings {
    SensorSettings sensor;
    int inspectionTime_s = 0;
};

class CRecordingEvaluator {
  public:
    using Trace = std::function<void(const CountedSpectrum&)>;
    // How many settings one reading judges at most; each costs a decoder's working memory.
    static constexpr std::size_t kMaxSettingsPerReading = 8;

    CRecordingEvaluator();
    ~CRecordingEvaluator();
    CRecordingEvaluator(const CRecordingEvaluator&) = delete;
    CRecordingEvaluator& operator=(const CRecordingEvaluator&) = delete;

    // A recording file, as station-evaluate judges it: a file that cannot be read, an empty file,
    // damage and a file in which no whole camera message is found give a verdict with an error.
    // A plain capture has no arrival times: all of it is taken at run time 0, as model
    // `plainModel`. `trace` sees the first settings' counted spectra.
    RecordingVerdict EvaluateFile(const QString& path, const SensorSettings& settings,
                                  int inspectionTime_s, const Trace& trace = {},
                                  int plainModel = 3);
    // The same recording for each settings, reading it once per kMaxSettingsPerReading.
    std::vector<RecordingVerdict> EvaluateFile(const QString& path,
                                               const std::vector<JudgingSettings>& settings,
                                               const Trace& trace = {}, int plainModel = 3);
    // A recording in memory (tests).
    RecordingVerdict Evaluate(const QByteArray& file, const SensorSettings& settings,
                              int inspectionTime_s, const Trace& trace = {}, int plainModel = 3);
    // A recording already read into memory (tests); its damage, if any, is reported as well.
    RecordingVerdict Evaluate(const RunRecordingContents& recording, const SensorSettings& settings,
                              int inspectionTime_s, const Trace& trace = {}, int plainModel = 3);

  private:
    struct Lane;
    // One reading of an opened recording for up to kMaxSettingsPerReading settings.
    std::vector<RecordingVerdict> Evaluate(CRunRecordingReader& reader,
                                           const std::vector<JudgingSettings>& settings,
                                           const Trace& trace, int plainModel);

    CReceiveRing m_ring;  // the workers' links need one; it stays empty
    std::vector<std::unique_ptr<Lane>> m_lanes;
};
