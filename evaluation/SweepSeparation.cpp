/*
 * Helpers for sweeping one settings column over a folder of recordings, each a free function with
 * no shared state. ParseSweep and SweepSpec::Values turn "column=FROM..TO:STEP" into the values to
 * try, and LabelFromFolders marks each recording good, bad or unlabelled. The caller judges every
 * recording at every value and passes the verdicts in, indexed by recording in the same order as
 * the labels. Separates then tests one value, SeparatingRanges writes the separating values as
 * text, and MarginInSweep and MarginInLevels measure how close a wrong verdict lies.
 */
#include "evaluation/SweepSeparation.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringList>

#include <cstdlib>

RecordingLabel LabelFromFolders(const QString& path) {
    const QStringList parts = QDir::fromNativeSeparators(path).split(QLatin1Char('/'));
    // Starts at size() - 2 to skip the last part, the file name, and walks towards the root so the
    // nearest verdict folder wins: "runs/NG/PASS/a.rec" is Good. An empty path splits into one
    // part, so the loop never runs and it is Unlabelled.
    for (qsizetype i = parts.size() - 2; i >= 0; --i) {
        if (parts[i] == QLatin1String("PASS")) {
            return RecordingLabel::Good;
        }
        if (parts[i] == QLatin1String("NG")) {
            return RecordingLabel::Bad;
        }
    }
    return RecordingLabel::Unlabelled;
}

const char* LabelName(RecordingLabel label) {
    switch (label) {
        case RecordingLabel::Good:
            return "good";
        case RecordingLabel::Bad:
            return "bad";
        default:
            return "-";
    }
}

std::vector<int> SweepSpec::Values() const {
    std::vector<int> values;
    // Counting in long long keeps value += step from overflowing when TO is near the int maximum;
    // 10..22:5 gives 10, 15, 20, since 25 passes TO.
    for (long long value = from; value <= to; value += step) {
        values.push_back(static_cast<int>(value));
    }
    return values;
}

std::optional<SweepSpec> ParseSweep(const QString& text, QString* error) {
    static const QRegularExpression pattern(QStringLiteral(
        "^\\s*([A-Za-z0-9_]+)\\s*=\\s*(-?\\d+)\\s*\\.\\.\\s*(-?\\d+)\\s*(?::\\s*(\\d+))?\\s*$"));
    const QRegularExpressionMatch match = pattern.match(text);
    // error is written without a check on every failure, so the caller must always pass a QString.
    if (!match.hasMatch()) {
        *error = QStringLiteral("'%1' is not column=FROM..TO:STEP").arg(text);
        return std::nullopt;
    }
    SweepSpec sweep;
    sweep.column = match.captured(1);
    bool fromOk = false, toOk = false, stepOk = true;
    // The regex accepts any number of digits, so toInt reports a value too large for int through
    // these flags rather than wrapping.
    sweep.from = match.captured(2).toInt(&fromOk);
    sweep.to = match.captured(3).toInt(&toOk);
    if (match.hasCaptured(4)) {
        sweep.step = match.captured(4).toInt(&stepOk);
    }
    if (!fromOk || !toOk || !stepOk) {
        *error = QStringLiteral("'%1': a value is out of range").arg(text);
        return std::nullopt;
    }
    if (sweep.step <= 0 || sweep.from > sweep.to) {
        *error = QStringLiteral("'%1': FROM must not exceed TO and STEP must be above 0").arg(text);
        return std::nullopt;
    }
    // Counted in long long for the same reason: 0..10000 gives 10001 values and is refused.
    if ((static_cast<long long>(sweep.to) - sweep.from) / sweep.step + 1 > kMaxSweepValues) {
        *error = QStringLiteral("'%1' gives more than %2 values").arg(text).arg(kMaxSweepValues);
        return std::nullopt;
    }
    return sweep;
}

bool Separates(const std::vector<bool>& ng, const std::vector<RecordingLabel>& labels) {
    bool good = false, bad = false;
    // Only indices present in both vectors are compared; unlabelled recordings count neither way.
    for (std::size_t i = 0; i < labels.size() && i < ng.size(); ++i) {
        if (labels[i] == RecordingLabel::Good) {
            good = true;
            if (ng[i]) {
                return false;
            }
        } else if (labels[i] == RecordingLabel::Bad) {
            bad = true;
            if (!ng[i]) {
                return false;
            }
        }
    }
    return good && bad;
}

QString SeparatingRanges(const std::vector<int>& values, const std::vector<bool>& separates) {
    QStringList ranges;
    const std::size_t lastValue = values.empty() ? 0 : values.size() - 1;
    std::size_t i = 0;
    while (i < values.size()) {
        // A value without an entry in separates is taken as not separating.
        if (i >= separates.size() || !separates[i]) {
            ++i;
            continue;
        }
        std::size_t last = i;
        // Extends the run over consecutive separating values; with values 10, 20, 30, 40 and flags
        // F, T, T, F it covers 20..30.
        while (last + 1 < values.size() && last + 1 < separates.size() && separates[last + 1]) {
            ++last;
        }
        const bool openBelow = i == 0;
        // Open only at the sweep's own last value, so a run cut short by a shorter separates stays
        // closed.
        const bool openAbove = last == lastValue;
        if (openBelow && openAbove && i == last) {
            ranges << QStringLiteral("%1 (the only value tried)").arg(values[i]);
        } else if (i == last) {
            ranges << QStringLiteral("%1%2").arg(values[i]).arg(
                openBelow   ? QStringLiteral(" or less")
                : openAbove ? QStringLiteral(" or more")
                            : QString());
        } else {
            ranges << QStringLiteral("%1%2..%3%4")
                          .arg(values[i])
                          .arg(openBelow ? QStringLiteral(" or less ") : QString())
                          .arg(values[last])
                          .arg(openAbove ? QStringLiteral(" or more") : QString());
        }
        i = last + 1;
    }
    return ranges.join(QStringLiteral(", "));
}

SweepMargin MarginInSweep(const std::vector<int>& values, std::size_t at,
                          const std::vector<std::vector<bool>>& ng,
                          const std::vector<RecordingLabel>& labels) {
    SweepMargin margin;
    long long badDistance = -1;
    long long goodDistance = -1;
    // A wrong verdict is a bad recording that is OK or a good one that is NG; each is measured
    // against values[at], and the nearest of each kind is kept. On a tie the lower recording index
    // wins, then the lower value index. With values 40, 45, 50 and at = 1, a bad recording that
    // turns OK only at 50 gives badTurnsAt 50, 5 away.
    for (std::size_t r = 0; r < labels.size(); ++r) {
        if (labels[r] == RecordingLabel::Unlabelled) {
            continue;
        }
        const bool bad = labels[r] == RecordingLabel::Bad;
        for (std::size_t v = 0; v < values.size() && v < ng.size(); ++v) {
            // Recordings missing from a value's verdicts are skipped at that value only.
            if (r >= ng[v].size() || ng[v][r] == bad) {
                continue;  // the right verdict at this value
            }
            const long long distance = std::llabs(static_cast<long long>(values[v]) - values[at]);
            long long& nearest = bad ? badDistance : goodDistance;
            if (nearest < 0 || distance < nearest) {
                nearest = distance;
                (bad ? margin.badIndex : margin.goodIndex) = static_cast<int>(r);
                (bad ? margin.badTurnsAt : margin.goodTurnsAt) = values[v];
            }
        }
    }
    return margin;
}

LevelMargin MarginInLevels(const std::vector<std::optional<float>>& ngLevels,
                           const std::vector<RecordingLabel>& labels) {
    LevelMargin margin;
    // Recordings without an NG level, and unlabelled ones, take no part. Bad NG levels 62 and 58
    // give badLevel 58. Ties keep the earlier recording.
    for (std::size_t r = 0; r < labels.size() && r < ngLevels.size(); ++r) {
        if (!ngLevels[r]) {
            continue;
        }
        const float level = *ngLevels[r];
        if (labels[r] == RecordingLabel::Bad && (margin.badIndex < 0 || level < margin.badLevel)) {
            margin.badIndex = static_cast<int>(r);
            margin.badLevel = level;
        } else if (labels[r] == RecordingLabel::Good &&
                   (margin.goodIndex < 0 || level > margin.goodLevel)) {
            margin.goodIndex = static_cast<int>(r);
            margin.goodLevel = level;
        }
    }
    return margin;
}
