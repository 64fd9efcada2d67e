#pragma once
// What the sensor worker does with decoded items: the display picture (conversion, darkening,
// outline, acoustic overlay, spot markers), the thermal colours and the evaluation. Finished
// pictures leave the worker as immutable copies through queued signals; no widget is touched
// here.

#include "inspection/RunContext.h"
#include "inspection/SensorEvaluation.h"
#include "sensor/GraphCurves.h"
#include "sensor/SensorPipeline.h"
#include "sensor/SensorSettings.h"

#include <QImage>
#include <QObject>
#include <QRect>

#include <array>
#include <atomic>
#include <functional>

// Where a picture lands inside the picture area of the page, and whether it is shown turned by
// 180 degrees (the worker turns it before it hands it over).
struct PicturePlacement {
    QRect target;
    bool mirrored = false;
};

class CInspectionPipeline : public QObject, public SensorPipeline {
    Q_OBJECT
  public:
    // The thermal bitmap's place on the shown page.
    static constexpr QRect kThermalRect{0, 540, 640, 480};
    static constexpr int kModel3Margin = 40;

    explicit CInspectionPipeline(RunContext& run, QObject* parent = nullptr);

    static PicturePlacement PlacePicture(const QRect& pictureRect, int model, int rotation);
    // The shown picture's size for a display picture: model 3 halved (640 x 400), model 2
    // doubled (640 x 480).
    static QSize PaneSize(int width, int height);

    void ConvertPicture(SensorFrames& frames, const SensorSettings& settings) override;
    void ClearPeakInArea() override;
    void OverlayAcousticMap(SensorFrames& frames, const SensorSettings& settings) override;
    void ShowPicture(const SensorFrames& frames, const SensorSettings& settings) override;
    void EvaluateSpectrum(SensorFrames& frames, const SensorSettings& settings) override;
    bool ColourThermal(const SensorFrames& frames) override;
    void ShowThermal() override;
    bool IsNgLatched() const override { return m_evaluation.NgLatched(); }
    // The graph's curve slots and display mode; without curves nothing is handed over and the
    // mode reads 0.
    void SetCurve(int slot, const float* levels) override;
    int GraphDisplayMode() const override;
    bool PictureFrozen(const SensorSettings& settings) const override;

    CSensorEvaluation& evaluation() { return m_evaluation; }
    // The camera model the decoder detected (it gives the spectrum's bin width).
    void setCameraModelSource(std::function<int()> source) { m_cameraModel = std::move(source); }
    // Not owned (the device's); set before the worker starts, nullptr detaches.
    void setGraphCurves(CGraphCurves* curves) { m_graphCurves.store(curves); }

  signals:
    // On the worker thread; connect with a queued connection. The picture has its pane's size
    // (PaneSize) and is already turned when `rotation` is 180; `model` gives the placement
    // (PlacePicture). Its pixels are written again once every copy of it is gone.
    void pictureReady(const QImage& picture, int model, int rotation);
    void thermalReady(const QImage& bitmap);

  private:
    bool OutlineIsGreen(const SensorSettings& settings) const;
    // A pane picture of that size that nobody else holds: the one shown and one in flight keep
    // theirs, so a few are enough and the worker allocates none per picture.
    QImage& FreePaneImage(QSize size);

    RunContext& m_run;
    CSensorEvaluation m_evaluation;
    QImage m_thermal;
    std::array<QImage, 4> m_paneImages;
    std::function<int()> m_cameraModel;
    std::atomic<CGraphCurves*> m_graphCurves{nullptr};
};
