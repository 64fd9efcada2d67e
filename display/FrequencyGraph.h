#pragma once
// The live acoustic graph of the inspection page: the spectrum window over its rectangle, plus
// two panes beside it that show the spectrogram and its colour bar. Every paint of the graph
// copies the curves and the new spectrogram rows out under their locks, draws the spectrum
// off-screen, adds the new rows to the kept spectrogram and blits what changed. The colour bar
// never changes and is built once.
//
// The worker thread only touches the curves and the queue; their change listener turns into one
// queued request on the UI thread, so a burst of spectra costs one paint. Requests paint at most
// 30 times a second: one that comes sooner after the last paint waits for the rest of that
// interval, and the paint then shows the newest data.

#include "display/FrequencyGraphRender.h"
#include "display/KeptSpectrogram.h"
#include "sensor/GraphCurves.h"
#include "sensor/SpectrogramQueue.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <functional>

class CGraphImagePane;

class CFrequencyGraph : public QWidget {
    Q_OBJECT
  public:
    // Gives the settings in force; asked once per paint on the UI thread.
    using SettingsSource = std::function<GraphSettings()>;

    // The shortest time between two paints that new data asks for: 30 paints a second.
    static constexpr qint64 kPaintInterval_us = 1'000'000 / 30;

    // `page` is the parent of the graph and of its two panes. The curves and the queue belong to
    // the sensor device; call Detach before it goes away.
    CFrequencyGraph(QWidget* page, CGraphCurves& curves, CSpectrogramQueue& rows,
                    SettingsSource settings, const GraphRects& rects = GraphRects());
    ~CFrequencyGraph() override;

    // The spectrum's vertical scale (0 and Spectrum_MAX_DB + 30 on the screen); repaints.
    void SetRange(int minDb, int maxDb);
    DbRange Range() const { return m_range; }
    // Spectrogram pixels black, as at a run start (the caller empties the queue with ClearRows).
    void ClearSpectrogram();
    // Repaint the graph without erasing, now; the panes follow.
    void Invalidate();
    // Forgets the curves and the queue; later paints draw nothing. UI thread.
    void Detach();

    // Counters for checking that paints coalesce: curve changes seen, queued requests posted,
    // paints run.
    int ChangeCount() const { return m_changes.load(); }
    int UpdateRequestCount() const { return m_updateRequests.load(); }
    int PaintCount() const { return m_paints; }

    const QImage& SpectrumImage() const { return m_spectrum; }
    const QImage& SpectrogramImage() const { return m_spectrogram.Image(); }
    const QImage& ColourBarImage() const { return m_colourBar; }
    QWidget* SpectrogramPane() const;
    QWidget* ColourBarPane() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // Worker thread (or any): note the change and post one request if none is pending.
    void onCurvesChanged();
    // UI thread: repaint now, or when the paint interval since the last paint is over.
    void requestPaint();
    // Opaque once there is something to draw, so updates never repaint the page beneath;
    // before that the page shows through.
    void refreshOpacity();

    CGraphCurves* m_curves;
    CSpectrogramQueue* m_rows;
    SettingsSource m_settings;
    DbRange m_range;
    QImage m_spectrum;
    CKeptSpectrogram m_spectrogram;
    QImage m_colourBar;
    CurveSnapshot m_snapshot;
    QElapsedTimer m_sinceLastPaint;
    QTimer m_paintTimer;
    QPointer<CGraphImagePane> m_spectrogramPane;
    QPointer<CGraphImagePane> m_colourBarPane;
    std::atomic<bool> m_updatePending{false};
    std::atomic<int> m_changes{0};
    std::atomic<int> m_updateRequests{0};
    int m_paints = 0;
};
