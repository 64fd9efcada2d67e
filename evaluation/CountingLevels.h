#pragma once
// The level at which a run turns NG when all five filters share one inspection level: a spectrum
// counts towards the L.Pass limit at level L when enough filters (the required filter count)
// have a bin at or above L, so each spectrum that passes every other check (the loud spot in the
// area, the focus window) counts up to the required-count-th highest of its filters' band maxima.
// The run is NG at L exactly when L.Pass-limit many spectra count at L, so the L.Pass-limit-th
// highest of those levels is the highest common inspection level that still judges it NG.

#include "sensor/SensorSettings.h"

#include <optional>
#include <vector>

class CCountingLevels {
  public:
    void Reset(int lpassLimit);
    // One spectrum that passed every check but the level; `binWidth` in Hz as the evaluation
    // takes it.
    void Consider(const float* levels, const SensorSettings& settings, float binWidth);
    // The highest common inspection level at which the run is NG; none when fewer spectra than
    // the L.Pass limit ever passed the other checks.
    std::optional<float> NgLevel() const;

  private:
    int m_limit = 1;
    // The highest counting levels seen, at most m_limit of them, highest first.
    std::vector<float> m_highest;
};
