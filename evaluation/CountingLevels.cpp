/*
 * Keeps the highest counting levels of one run, sorted. Reset fixes the limit and empties the
 * list. Consider turns one spectrum into a counting level and inserts it. NgLevel reads the
 * smallest kept value once the list is full.
 */
#include "evaluation/CountingLevels.h"

#include "inspection/SensorEvaluation.h"

#include <algorithm>
#include <functional>
#include <limits>

void CCountingLevels::Reset(int lpassLimit) {
    // A limit below 1 is raised to 1, so a full list is never empty and NgLevel's back() always
    // has an element.
    m_limit = std::max(lpassLimit, 1);
    m_highest.clear();
}

void CCountingLevels::Consider(const float* levels, const SensorSettings& settings,
                               float binWidth) {
    if (settings.required_filter_count <= 0 || binWidth <= 0.0f) {
        return;
    }
    std::vector<float> bandMaxima;
    for (const SensorFilter& filter : settings.filters) {
        if (filter.enable != 1) {
            continue;
        }
        // The bounds the evaluation uses, in single precision and cut to the spectrum.
        const float first = static_cast<float>(filter.freq_min) / binWidth;
        const float last = static_cast<float>(filter.freq_max) / binWidth;
        // With freq_min 100 Hz, freq_max 250 Hz and a 50 Hz bin width, bins 2 to 5 are scanned; a
        // negative start begins at bin 0 and the end stops at the last bin.
        const int from = std::max(0, static_cast<int>(std::max(first, 0.0f)));
        const int to = static_cast<int>(std::min(last, static_cast<float>(kSpectrumBins - 1)));
        if (from > to) {
            continue;  // an empty band never hits
        }
        // A bin that is not a number never reaches a level, as in the evaluation.
        float highest = -std::numeric_limits<float>::infinity();
        for (int i = from; i <= to; ++i) {
            if (levels[i] > highest) {
                highest = levels[i];
            }
        }
        if (highest > -std::numeric_limits<float>::infinity()) {
            bandMaxima.push_back(highest);
        }
    }
    const auto required = static_cast<std::size_t>(settings.required_filter_count);
    if (bandMaxima.size() < required) {
        return;
    }
    // With greater, the required-th largest lands at index required-1: maxima 5, 9 and 7 with a
    // required count of 2 give 7.
    std::nth_element(bandMaxima.begin(), bandMaxima.begin() + static_cast<long>(required - 1),
                     bandMaxima.end(), std::greater<float>());
    const float counting = bandMaxima[required - 1];
    // Inserting after equal values keeps the list descending, and dropping the last element leaves
    // only the m_limit highest.
    m_highest.insert(
        std::upper_bound(m_highest.begin(), m_highest.end(), counting, std::greater<float>()),
        counting);
    if (m_highest.size() > static_cast<std::size_t>(m_limit)) {
        m_highest.pop_back();
    }
}

std::optional<float> CCountingLevels::NgLevel() const {
    if (m_highest.size() < static_cast<std::size_t>(m_limit)) {
        return std::nullopt;
    }
    return m_highest.back();
}
