#pragma once
// The sweep's rules: which recordings are good and which bad, the values a column is swept over,
// and the values at which the verdicts separate the good recordings from the bad ones.

#include <QString>

#include <optional>
#include <vector>

enum class RecordingLabel { Unlabelled, Good, Bad };

// Good when a folder on the path is "PASS", bad when it is "NG" (the station's verdict folders);
// the folder nearest the file decides.
RecordingLabel LabelFromFolders(const QString& path);
const char* LabelName(RecordingLabel label);

// "column=FROM..TO:STEP" with whole numbers, FROM <= TO and STEP > 0 (":STEP" may be left out
// for 1).
struct SweepSpec {
    QString column;
    int from = 0;
    int to = 0;
    int step = 1;

    std::vector<int> Values() const;
};
std::optional<SweepSpec> ParseSweep(const QString& text, QString* error);
inline constexpr int kMaxSweepValues = 10000;

// True when every good recording is OK and every bad one NG, and there is at least one of each.
bool Separates(const std::vector<bool>& ng, const std::vector<RecordingLabel>& labels);

// The separating values as runs of consecutive sweep values: "42..50, 54" ("" for none). A run
// that reaches the sweep's first or last value is open at that end, as the values beyond it were
// not tried: "20 or less ..70", "60..90 or more", "20 (the only value tried)".
QString SeparatingRanges(const std::vector<int>& values, const std::vector<bool>& separates);

// How far a separating value is from a wrong verdict, in the sweep's own values: the bad
// recording that turns OK nearest to it and the good one that turns NG nearest to it (index -1:
// none does within the sweep). `ng[v][r]` is recording r's verdict at values[v].
struct SweepMargin {
    int badIndex = -1;
    int badTurnsAt = 0;
    int goodIndex = -1;
    int goodTurnsAt = 0;
};
SweepMargin MarginInSweep(const std::vector<int>& values, std::size_t at,
                          const std::vector<std::vector<bool>>& ng,
                          const std::vector<RecordingLabel>& labels);

// For a sweep of the common inspection level, the margins in dB from each recording's NG level
// (the highest common level at which it is NG): the quietest bad recording (the lowest NG level)
// and the loudest good one (the highest; index -1 when no good recording turns NG at any level).
struct LevelMargin {
    int badIndex = -1;
    float badLevel = 0.0f;
    int goodIndex = -1;
    float goodLevel = 0.0f;
};
LevelMargin MarginInLevels(const std::vector<std::optional<float>>& ngLevels,
                           const std::vector<RecordingLabel>& labels);
