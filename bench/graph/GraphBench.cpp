// The live graph's paint as the station does it: in the steady state each paint finds one new
// spectrogram row and a new live curve, draws the spectrum, adds the row to the kept spectrogram
// and blits the spectrum and the spectrogram (the colour bar pane stays as it is). Beside it the
// same paint when the spectrogram is built whole (a colour scale change), the pixel rendering
// alone, and a burst of curves from a worker. Screen cases run under the offscreen platform.
#include "display/FrequencyGraph.h"
#include "display/FrequencyGraphRender.h"
#include "display/KeptSpectrogram.h"
#include "sensor/GraphCurves.h"
#include "sensor/SpectrogramQueue.h"

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

std::array<float, 1024> Spectrum(std::mt19937& random, float peakBin) {
    std::array<float, 1024> levels{};
    std::uniform_real_distribution<float> noise(-5.0f, 5.0f);
    for (int i = 0; i < 1024; ++i) {
        const float distance = (static_cast<float>(i) - peakBin) / 40.0f;
        levels[i] = 20.0f + 60.0f * std::exp(-distance * distance) + noise(random);
    }
    return levels;
}

GraphSettings BusySettings() {
    GraphSettings settings;
    settings.filterDisplay = 1;
    settings.ngLatched = true;
    for (int n = 0; n < kFilterCount; ++n) {
        settings.filters[n] = {1, 3000 + 4000 * n, 1000 + 4000 * n, 0, 20 + 10 * n};
    }
    return settings;
}

// The graph's data as the worker leaves it: a full queue and all three curves.
struct Feed {
    CGraphCurves curves;
    CSpectrogramQueue rows;
    Feed() {
        std::mt19937 random(7);
        for (int r = 0; r < 171; ++r) {
            rows.PushRow(Spectrum(random, static_cast<float>(r * 5 % 1024)).data());
        }
        for (int slot = 1; slot <= 3; ++slot) {
            curves.SetCurve(slot, Spectrum(random, 200.0f * slot).data());
        }
    }
};

// What the worker hands over per spectrum: a row for the spectrogram and the live curve.
struct Spectra {
    std::mt19937 random{11};
    std::vector<std::array<float, 1024>> rows;
    size_t next = 0;
    Spectra() {
        for (int i = 0; i < 64; ++i) {
            rows.push_back(Spectrum(random, static_cast<float>(i * 16)));
        }
    }
    void HandOver(Feed& feed) {
        const auto& levels = rows[next++ % rows.size()];
        feed.rows.PushRow(levels.data());
        feed.curves.SetCurve(1, levels.data());
    }
};

// The spectrogram built whole from 171 rows: the copy out of the queue and every pixel.
void BM_SpectrogramRebuild(benchmark::State& state) {
    Feed feed;
    const GraphSettings settings = BusySettings();
    std::vector<float> rowCopy(static_cast<size_t>(graph::kMaxRows) * 1024);
    QImage spectrogram;
    for (auto _ : state) {
        const int count = feed.rows.CopyRows(rowCopy.data(), graph::kMaxRows);
        BuildSpectrogram(spectrogram, rowCopy.data(), count, settings.spectrogramMaxDb);
        benchmark::DoNotOptimize(spectrogram.constBits());
    }
}

// The kept spectrogram taking one new row: copy, scroll, draw the row, frame.
void BM_SpectrogramNewRow(benchmark::State& state) {
    Feed feed;
    Spectra spectra;
    CKeptSpectrogram kept;
    kept.Update(feed.rows, BusySettings().spectrogramMaxDb);
    for (auto _ : state) {
        state.PauseTiming();
        feed.rows.PushRow(spectra.rows[spectra.next++ % spectra.rows.size()].data());
        state.ResumeTiming();
        kept.Update(feed.rows, BusySettings().spectrogramMaxDb);
        benchmark::DoNotOptimize(kept.Image().constBits());
    }
}

// The spectrum with three curves, both grids, the band and five filter boxes.
void BM_DrawSpectrum(benchmark::State& state) {
    Feed feed;
    const GraphSettings settings = BusySettings();
    auto curves = std::make_unique<CurveSnapshot>();
    feed.curves.CopyCurves(*curves);
    QImage spectrum;
    for (auto _ : state) {
        DrawSpectrum(spectrum, *curves, settings, DbRange{0, settings.spectrumMaxDb + 30});
        benchmark::DoNotOptimize(spectrum.constBits());
    }
}

// Counts the paints a widget receives.
class PaintCounter : public QObject {
  public:
    int paints = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// The page under the graph, shown, with everything drawn once.
struct Screen {
    Feed feed;
    Spectra spectra;
    GraphSettings settings = BusySettings();
    QWidget page;
    CFrequencyGraph* graph;
    Screen() {
        page.resize(1920, 1020);
        page.setStyleSheet(QStringLiteral("background: black"));
        graph = new CFrequencyGraph(&page, feed.curves, feed.rows, [this] { return settings; });
        graph->SpectrogramPane()->installEventFilter(&spectrogramPaints);
        graph->ColourBarPane()->installEventFilter(&colourBarPaints);
        page.show();
        Settle();
    }
    PaintCounter spectrogramPaints;
    PaintCounter colourBarPaints;
    // What the event loop does once the paint is due: the graph's paint and then the panes it
    // marked for repainting.
    static void Settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
        }
    }
};

// Steady state: one spectrum handed over (not timed), then the graph's paint and the pane
// repaints it asks for.
void BM_GraphPaintNewRow(benchmark::State& state) {
    Screen screen;
    const int paintsBefore = screen.graph->PaintCount();
    const int spectrogramBefore = screen.spectrogramPaints.paints;
    const int colourBarBefore = screen.colourBarPaints.paints;
    for (auto _ : state) {
        state.PauseTiming();
        screen.spectra.HandOver(screen.feed);
        state.ResumeTiming();
        screen.graph->Invalidate();
        Screen::Settle();
    }
    const auto perIteration = [](int count) {
        return benchmark::Counter(count, benchmark::Counter::kAvgIterations);
    };
    state.counters["graph"] = perIteration(screen.graph->PaintCount() - paintsBefore);
    state.counters["spectrogram"] =
        perIteration(screen.spectrogramPaints.paints - spectrogramBefore);
    state.counters["colour_bar"] = perIteration(screen.colourBarPaints.paints - colourBarBefore);
}

// The same paint when the whole spectrogram has to be built: the colour scale changes every time.
void BM_GraphPaintRebuild(benchmark::State& state) {
    Screen screen;
    bool flip = false;
    for (auto _ : state) {
        state.PauseTiming();
        screen.spectra.HandOver(screen.feed);
        flip = !flip;
        screen.settings.spectrogramMaxDb = flip ? 90 : 80;
        state.ResumeTiming();
        screen.graph->Invalidate();
        Screen::Settle();
    }
}

// A worker hands over 50 spectra while the UI thread is busy, then the UI thread catches up:
// the counters tell how many queued requests and paints that cost (a paint sooner than the paint
// interval after the previous one waits, so bursts in quick succession share paints).
void BM_CurveBurst(benchmark::State& state) {
    Feed feed;
    QWidget page;
    page.resize(1920, 1020);
    auto* frequencyGraph =
        new CFrequencyGraph(&page, feed.curves, feed.rows, [] { return BusySettings(); });
    page.show();
    QCoreApplication::processEvents();
    std::mt19937 random(3);
    const auto levels = Spectrum(random, 300.0f);
    const int paintsBefore = frequencyGraph->PaintCount();
    const int requestsBefore = frequencyGraph->UpdateRequestCount();
    int bursts = 0;
    for (auto _ : state) {
        std::thread worker([&] {
            for (int i = 0; i < 50; ++i) {
                feed.curves.SetCurve(1, levels.data());
            }
        });
        worker.join();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        ++bursts;
    }
    state.counters["requests_per_burst"] =
        static_cast<double>(frequencyGraph->UpdateRequestCount() - requestsBefore) / bursts;
    state.counters["paints_per_burst"] =
        static_cast<double>(frequencyGraph->PaintCount() - paintsBefore) / bursts;
}

}  // namespace

BENCHMARK(BM_SpectrogramRebuild)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly();
BENCHMARK(BM_SpectrogramNewRow)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly();
BENCHMARK(BM_DrawSpectrum)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly();
BENCHMARK(BM_GraphPaintNewRow)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly();
BENCHMARK(BM_GraphPaintRebuild)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly();
BENCHMARK(BM_CurveBurst)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Update requests reach the window at once instead of after the platform's idle time.
    qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
