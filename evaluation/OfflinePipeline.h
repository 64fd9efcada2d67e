#pragma once
// The inspection pipeline without its display work: the same spot checks, inspection area and
// spectrum evaluation as the station, while pictures and thermal frames are neither converted
// nor handed on. Nothing it skips changes a verdict. Beside the evaluation it notes, for each
// spectrum that passes every check but the level, the level it would count at (CCountingLevels).

#include "evaluation/CountingLevels.h"
#include "inspection/InspectionPipeline.h"

#include <functional>

class COfflinePipeline : public CInspectionPipeline {
  public:
    explicit COfflinePipeline(RunContext& run);

    void setModelSource(std::function<int()> source);
    CCountingLevels& countingLevels() { return m_countingLevels; }

    void ConvertPicture(SensorFrames& frames, const SensorSettings& settings) override {}
    void ShowPicture(const SensorFrames& frames, const SensorSettings& settings) override {}
    bool ColourThermal(const SensorFrames& frames) override { return false; }
    void ShowThermal() override {}
    void SetCurve(int slot, const float* levels) override {}
    void EvaluateSpectrum(SensorFrames& frames, const SensorSettings& settings) override;

  private:
    RunContext& m_run;
    std::function<int()> m_model;
    CCountingLevels m_countingLevels;
};
