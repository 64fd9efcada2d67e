#pragma once
// The values each settings column may take when a recording is judged again: what the station's
// settings pages and the camera allow, wide enough for every row the database may hold (0 for a
// column left at its default), so that an override cannot judge by a setting no station runs
// with (an inspection time of -5 s, a level above anything the camera measures).

#include <QString>

#include <optional>

struct ColumnRange {
    int min = 0;
    int max = 0;
    const char* unit = "";
    const char* meaning = "";  // for the error text
    bool onlyBounds = false;   // the two values min and max and nothing between (0 or 180)

    bool Contains(long long value) const {
        return onlyBounds ? value == min || value == max : value >= min && value <= max;
    }
    // "0..130 dB", "0 or 180 degrees".
    QString Text() const;
};

// The range of a numeric column; none for a column the station does not use (any whole number).
std::optional<ColumnRange> RangeOfColumn(const QString& column);
