#pragma once
// What a run's recording shows an engineer: the spectrum at the NG moment (for a passed run the
// loudest one), the run's spectrogram on a coarse grid, and the run judged again with the
// product's current settings by the station's own evaluation.

#include "evaluation/RecordingEvaluator.h"
#include "sensor/SensorSettings.h"
#include "storage/DbProfile.h"

#include <QJsonObject>
#include <QString>

#include <optional>
#include <vector>

struct RunEvidence {
    static constexpr int kSpectrogramBins = 128;     // frequency rows of the grid
    static constexpr int kSpectrogramColumns = 150;  // time columns at most

    QString error;  // the recording could not be read (what was read before still counts)
    int model = 0;
    double binHz = 0.0;  // width of one of the 1024 bins
    int spectra = 0;
    double momentTime_s = 0.0;
    std::vector<float> momentSpectrum;  // 1024 levels, dB; empty without a spectrum
    std::vector<double> columnTimes_s;  // start of each spectrogram column
    std::vector<float> spectrogram;     // column by column, kSpectrogramBins each, max dB
    double maxLevel_dB = 0.0;
};

// Reads the recording piece by piece. `ngTime_s` is the recorded NG time (negative for a passed
// run); `freqRange` the product's frequency range (0: 25 kHz, 1: 100 kHz).
RunEvidence ReadRunEvidence(const QString& path, double ngTime_s, int freqRange);

struct Rejudgement {
    QString error;  // the settings could not be loaded or the recording judged
    SensorSettings sensor;
    int inspectionTime_s = 0;
    RecordingVerdict verdict;
};

// The product's current "Top" row and inspection time from `products` (the web database).
std::optional<Rejudgement> LoadProductSettings(const DbProfile& products, const QString& product,
                                               QString* error);
void Rejudge(const QString& path, Rejudgement& judgement);

// Everything above as the run page's script reads it.
QJsonObject EvidenceJson(const RunEvidence& evidence, const std::optional<Rejudgement>& judgement,
                         const QString& settingsError, bool recordedNg);
