#include "evaluation/OfflinePipeline.h"

COfflinePipeline::COfflinePipeline(RunContext& run) : CInspectionPipeline(run), m_run(run) {}

void COfflinePipeline::setModelSource(std::function<int()> source) {
    m_model = source;
    setCameraModelSource(std::move(source));
}

void COfflinePipeline::EvaluateSpectrum(SensorFrames& frames, const SensorSettings& settings) {
    // Every check of the evaluation's counting but the levels and the latch, which only stops the
    // counting once the limit is reached.
    const float t = m_run.elapsed_s.load();
    if (m_run.running() && m_run.positionMatch.load() && settings.inspection_mode == 1 &&
        evaluation().PeakInArea() && settings.initial_exception_time <= t &&
        t < settings.focus_time) {
        const int model = m_model ? m_model() : 3;
        m_countingLevels.Consider(frames.spectrum.data(), settings,
                                  CSensorEvaluation::BinWidth(model, settings.freq_range));
    }
    CInspectionPipeline::EvaluateSpectrum(frames, settings);
}
