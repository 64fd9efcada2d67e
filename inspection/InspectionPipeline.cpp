/*
 * The sensor worker's handlers for each decoded item. ConvertPicture fills the display picture,
 * OverlayAcousticMap draws on it and ShowPicture scales it into a reused pane image that it hands
 * out by signal, so these run in that order for a picture to show. EvaluateSpectrum passes a
 * snapshot of the shared RunContext to CSensorEvaluation, whose NG latch also decides
 * PictureFrozen. The thermal frame is coloured into m_thermal and emitted as a copy. RunContext
 * fields are atomics read afresh on each call, so one item can see the run change between
 * handlers.
 */
#include "inspection/InspectionPipeline.h"

#include "sensor/PictureProcessing.h"
#include "sensor/SensorFrames.h"

#include <atomic>
#include <cmath>

namespace {

// Only a picture exactly kModel3Width wide counts as model 3; every other width is treated as
// model 2.
int PictureModel(const SensorFrames& frames) {
    return frames.pictureWidth == kModel3Width ? 3 : 2;
}
int MapModel(const SensorFrames& frames) {
    return frames.mapColumns == 80 ? 3 : 2;
}

BgraPixel* Display(SensorFrames& frames) {
    return reinterpret_cast<BgraPixel*>(frames.displayPicture.data());
}

// Width and height are tested before the product is used, and the buffers must hold one raw value
// and four display entries per pixel, which Display's BGRA writes rely on.
bool PictureFits(const SensorFrames& frames) {
    const size_t pixels = static_cast<size_t>(frames.pictureWidth) * frames.pictureHeight;
    return frames.pictureWidth > 0 && frames.pictureHeight > 0 &&
           pixels <= frames.rawPicture.size() && pixels * 4 <= frames.displayPicture.size();
}

}  // namespace

CInspectionPipeline::CInspectionPipeline(RunContext& run, QObject* parent)
    : QObject(parent), m_run(run) {}

void CInspectionPipeline::SetCurve(int slot, const float* levels) {
    // Loaded once, so the pointer tested is the one called even if setGraphCurves swaps it
    // meanwhile.
    if (CGraphCurves* curves = m_graphCurves.load()) {
        curves->SetCurve(slot, levels);
    }
}

int CInspectionPipeline::GraphDisplayMode() const {
    const CGraphCurves* curves = m_graphCurves.load();
    return curves ? curves->DisplayMode() : 0;
}

PicturePlacement CInspectionPipeline::PlacePicture(const QRect& pictureRect, int model,
                                                   int rotation) {
    PicturePlacement placement;
    placement.target = pictureRect;
    if (model == 3) {
        // For a 0, 0, 640 x 480 area, the target becomes 40..440 high, 400 rows, matching the
        // halved model-3 pane.
        placement.target = pictureRect.adjusted(0, kModel3Margin, 0, -kModel3Margin);
    }
    placement.mirrored = rotation == 180;
    return placement;
}

bool CInspectionPipeline::OutlineIsGreen(const SensorSettings& settings) const {
    if (!m_run.running() || !m_run.positionMatch.load()) {
        return false;
    }
    // Whole seconds are compared: with initial exception 2 and focus time 10, an elapsed 9.7 s is
    // green and 10.0 s is not.
    const float seconds = std::floor(m_run.elapsed_s.load());
    return settings.initial_exception_time <= seconds && seconds < settings.focus_time;
}

void CInspectionPipeline::ConvertPicture(SensorFrames& frames, const SensorSettings& settings) {
    if (!PictureFits(frames)) {
        return;
    }
    const int width = frames.pictureWidth, height = frames.pictureHeight;
    const InspectionArea& area = settings.area;
    if (m_run.running()) {
        // Darkening the raw picture before conversion carries it into whichever display format
        // follows.
        DarkenOutsideArea(frames.rawPicture.data(), width, height, area);
    }
    const int model = PictureModel(frames);
    if (model == 2) {
        GreyToBgra(frames.rawPicture.data(), width, height, Display(frames));
    } else {
        switch (m_run.videoColor.load()) {
            case 0:
                GreyToBgra(frames.rawPicture.data(), width, height, Display(frames));
                break;
            case 1:
                DemosaicToBgra(frames.rawPicture.data(), width, height, Display(frames));
                break;
            default:
                break;  // other values leave the display picture as it was
        }
    }
    // Model 3 pictures get a two-pixel outline and model 2 pictures a one-pixel one.
    DrawAreaOutline(Display(frames), width, height, area, model == 3 ? 2 : 1,
                    OutlineIsGreen(settings));
}

void CInspectionPipeline::ClearPeakInArea() {
    m_evaluation.SetPeakInArea(false);
}

void CInspectionPipeline::OverlayAcousticMap(SensorFrames& frames, const SensorSettings& settings) {
    // The product is compared with acousticMap's size, so the map reads and the spot callback stay
    // inside it.
    if (!PictureFits(frames) || frames.mapColumns <= 0 || frames.mapRows <= 0 ||
        frames.mapColumns * frames.mapRows > static_cast<int>(frames.acousticMap.size())) {
        return;
    }
    const int model = MapModel(frames);
    // During a positioned run, only spots inside the area are judged through CheckSpot, and the
    // full colour map is skipped. An accepted spot sets the peak flag, which is cleared only by
    // ClearPeakInArea.
    if (m_run.running() && m_run.positionMatch.load()) {
        const bool accepted = ExamineAreaSpots(
            Display(frames), frames.pictureWidth, frames.pictureHeight, model,
            frames.acousticMap.data(), frames.mapColumns, frames.mapRows, frames.maxAcousticLevel,
            settings.area,
            [this, &settings](int column, int row, float level) {
                return m_evaluation.CheckSpot(column, row, level, settings);
            },
            m_run.filterDisplay.load());
        if (accepted) {
            m_evaluation.SetPeakInArea(true);
        }
        return;
    }
    ColourAcousticMap(Display(frames), frames.pictureWidth, frames.pictureHeight, model,
                      frames.acousticMap.data(), frames.mapColumns, frames.mapRows,
                      frames.maxAcousticLevel);
}

QSize CInspectionPipeline::PaneSize(int width, int height) {
    return width == kModel3Width ? QSize(width / 2, height / 2) : QSize(width * 2, height * 2);
}

QImage& CInspectionPipeline::FreePaneImage(QSize size) {
    for (QImage& image : m_paneImages) {
        // Only this thread adds references to these images; one held by no one else is free
        // once the UI thread's last reader has let go of it. Written through this one reference,
        // it is not copied.
        if (image.size() == size && image.isDetached()) {
#ifndef __SANITIZE_THREAD__
            // GCC refuses fences under ThreadSanitizer, which does not model them; the reference
            // count it would order is inside Qt, outside that build's view anyway.
            std::atomic_thread_fence(std::memory_order_acquire);
#endif
            return image;
        }
    }
    for (QImage& image : m_paneImages) {
        if (image.isNull() || image.isDetached()) {
            image = QImage(size, QImage::Format_RGB32);
            return image;
        }
    }
    // If all four are held elsewhere, the last slot is replaced. Qt's implicit sharing leaves the
    // holders their old pixels.
    m_paneImages.back() = QImage(size, QImage::Format_RGB32);
    return m_paneImages.back();
}

void CInspectionPipeline::ShowPicture(const SensorFrames& frames, const SensorSettings& settings) {
    if (!PictureFits(frames)) {
        return;
    }
    // The pane shows the picture at its own size: the worker scales and turns it here, so the UI
    // thread only copies it to the screen.
    const int width = frames.pictureWidth, height = frames.pictureHeight;
    QImage& pane = FreePaneImage(PaneSize(width, height));
    // Any rotation other than 180 is shown unturned.
    const bool turned = settings.picture_rotation == 180;
    const auto* display = reinterpret_cast<const BgraPixel*>(frames.displayPicture.data());
    auto* target = reinterpret_cast<BgraPixel*>(pane.bits());
    const auto stride = static_cast<size_t>(pane.bytesPerLine());
    if (width == kModel3Width) {
        HalvePicture(display, width, height, turned, target, stride);
    } else {
        DoublePicture(display, width, height, turned, target, stride);
    }
    emit pictureReady(pane, PictureModel(frames), settings.picture_rotation);
}

void CInspectionPipeline::EvaluateSpectrum(SensorFrames& frames, const SensorSettings& settings) {
    // All run values are read into one snapshot, so the evaluation sees a consistent state for
    // this spectrum.
    EvaluationInputs inputs;
    inputs.inspectionState = m_run.state();
    inputs.elapsed_s = m_run.elapsed_s.load();
    inputs.positionMatch = m_run.positionMatch.load();
    inputs.cameraModel = m_cameraModel ? m_cameraModel() : PictureModel(frames);
    inputs.debugFlag = m_run.debugFlag.load();
    // The NG spectrum is copied into the frames only on the transition to latched, so later
    // spectra do not overwrite it.
    const bool wasLatched = m_evaluation.NgLatched();
    m_evaluation.EvaluateSpectrum(frames.spectrum.data(), frames.spectrumStamp, settings, inputs);
    if (!wasLatched && m_evaluation.NgLatched()) {
        frames.ngSpectrum = m_evaluation.NgSpectrum();
        frames.ngSpectrumStamp = m_evaluation.NgSpectrumTimeStamp();
    }
}

bool CInspectionPipeline::ColourThermal(const SensorFrames& frames) {
    return ColourThermalFrame(frames.thermal.data(), static_cast<int>(frames.thermal.size()),
                              m_thermal);
}

void CInspectionPipeline::ShowThermal() {
    // copy() detaches the emitted bitmap from m_thermal, which the next ColourThermal overwrites.
    emit thermalReady(m_thermal.copy());
}

bool CInspectionPipeline::PictureFrozen(const SensorSettings& settings) const {
    const int state = m_run.state();
    // While running or finishing, a latched NG freezes the picture only when the inspection mode
    // judges (1).
    return (state == kInspectionRunning || state == kInspectionFinishing) &&
           m_evaluation.NgLatched() && settings.inspection_mode == 1;
}
