#include "evaluation/SettingsColumnRanges.h"

#include <QRegularExpression>

namespace {

// Levels of the spectrum and the acoustic map: the largest raw value of a model-3 camera is
// about 130 dB.
constexpr ColumnRange kLevel{0, 130, "dB", "a level within the camera's range"};
// The spectrum's top bin lies at 97.7 kHz (model 3, high range).
constexpr ColumnRange kFrequency{0, 100000, "Hz", "a frequency within the spectrum"};
// Picture pixels of the larger camera, mirrored at 180 degrees.
constexpr ColumnRange kAreaCoordinate{-1280, 1280, "", "a picture coordinate"};
constexpr ColumnRange kSwitch{0, 1, "", "off or on", true};
// Tenths of a second, up to an hour.
constexpr ColumnRange kTenths{0, 36000, "tenths of a second", "a run time"};

}  // namespace

QString ColumnRange::Text() const {
    const QString unitText =
        *unit ? QStringLiteral(" %1").arg(QString::fromLatin1(unit)) : QString();
    if (onlyBounds) {
        return QStringLiteral("%1 or %2%3").arg(min).arg(max).arg(unitText);
    }
    return QStringLiteral("%1..%2%3").arg(min).arg(max).arg(unitText);
}

std::optional<ColumnRange> RangeOfColumn(const QString& column) {
    static const QRegularExpression filter(QStringLiteral("^filter_0[1-5]_(.*)$"));
    const QRegularExpressionMatch match = filter.match(column);
    if (match.hasMatch()) {
        const QString part = match.captured(1);
        if (part == QLatin1String("enable")) {
            return kSwitch;
        }
        if (part == QLatin1String("freq_max") || part == QLatin1String("freq_min")) {
            return kFrequency;
        }
        if (part == QLatin1String("level") || part == QLatin1String("inspection_level")) {
            return kLevel;
        }
        return std::nullopt;  // the filter's mode is not used
    }
    struct Entry {
        const char* column;
        ColumnRange range;
    };
    static const Entry kEntries[] = {
        {"time", {1, 3600, "s", "an inspection time of at least 1 s"}},
        {"inspection_level", kLevel},
        {"inspection_mode", {0, 1, "", "0 (never NG) or 1 (judged)", true}},
        {"area_mode", {0, 2, "", "0 (rectangle), 1 (two rows) or 2 (two columns)"}},
        {"area_line_1", kAreaCoordinate},
        {"area_line_2", kAreaCoordinate},
        {"area_rect_x1", kAreaCoordinate},
        {"area_rect_y1", kAreaCoordinate},
        {"area_rect_x2", kAreaCoordinate},
        {"area_rect_y2", kAreaCoordinate},
        {"port", {0, 65535, "", "a TCP port"}},
        {"freq_max", kFrequency},
        {"freq_min", kFrequency},
        {"distance", {0, 100000, "mm", "a distance"}},
        {"acoustic_level", kLevel},
        {"reserved_int_01", kTenths},                                    // focus time
        {"reserved_int_02", {0, 199, "", "the L.Pass limit less one"}},  // focus option
        {"reserved_int_03", {0, 1, "", "the frequency range", true}},    // 25 or 100 kHz
        {"reserved_int_04", kTenths},                                    // initial exception
        {"reserved_int_05", kTenths},                                    // picture save time
        {"reserved_int_06", {0, 15, "dB", "a block gain"}},              // block gain
        {"reserved_int_08", kSwitch},                                    // beamforming filter
        {"reserved_int_09", {0, 17, "", "the beamforming count less three"}},
        {"reserved_int_10", {0, 180, "degrees", "the picture's rotation", true}},
    };
    for (const Entry& entry : kEntries) {
        if (column == QLatin1String(entry.column)) {
            return entry.range;
        }
    }
    return std::nullopt;
}
