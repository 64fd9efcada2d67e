// Per-picture cost of the display pipeline, of the pane's picture and of the spectrum evaluation.
// With OpenCV present, its bilinear mosaic conversion of the same frame runs as the reference:
// the interior pixels of both results are compared before timing, and the ratio of the two
// times is printed at the end. STATION_PICTURE_SIMD=sse2 measures the SSE2 code on a processor
// with AVX2.
#include "inspection/SensorEvaluation.h"
#include "sensor/PictureProcessing.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <random>
#include <string>
#include <vector>

#ifdef STATION_BENCH_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

std::vector<uint8_t> Frame(int width, int height) {
    std::vector<uint8_t> raw(static_cast<size_t>(width) * height);
    std::mt19937 random(42);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            raw[y * width + x] = static_cast<uint8_t>((x * 7 + y * 3 + (random() & 31)) & 0xFF);
    return raw;
}

InspectionArea Area() {
    InspectionArea a;
    a.area_rect_x1 = 10, a.area_rect_y1 = 10, a.area_rect_x2 = 309, a.area_rect_y2 = 229;
    return a;
}

// The run-time path of one picture item and the acoustic map after it: darkening, conversion,
// outline, and the in-area overlay that marks an accepted spot.
void ProcessPicture(benchmark::State& state, int model) {
    const int width = model == 3 ? kModel3Width : kModel2Width;
    const int height = model == 3 ? kModel3Height : kModel2Height;
    const int columns = model == 3 ? 80 : 64, rows = model == 3 ? 50 : 48;
    const std::vector<uint8_t> source = Frame(width, height);
    std::vector<uint8_t> raw(source.size());
    std::vector<BgraPixel> display(source.size());
    std::vector<float> levels(columns * rows, 40.0f);
    levels[8 * columns + 9] = 62.0f;
    const InspectionArea area = Area();
    auto accept = [](int, int, float) { return true; };
    for (auto _ : state) {
        std::copy(source.begin(), source.end(), raw.begin());
        DarkenOutsideArea(raw.data(), width, height, area);
        if (model == 3) {
            DemosaicToBgra(raw.data(), width, height, display.data());
        } else {
            GreyToBgra(raw.data(), width, height, display.data());
        }
        DrawAreaOutline(display.data(), width, height, area, model == 3 ? 2 : 1, true);
        ExamineAreaSpots(display.data(), width, height, model, levels.data(), columns, rows, 62.0f,
                         area, accept, 1);
        benchmark::DoNotOptimize(display.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Model3ColourPicture(benchmark::State& state) {
    ProcessPicture(state, 3);
}
void BM_Model2GreyPicture(benchmark::State& state) {
    ProcessPicture(state, 2);
}

void BM_Model3Demosaic(benchmark::State& state) {
    const std::vector<uint8_t> raw = Frame(kModel3Width, kModel3Height);
    std::vector<BgraPixel> display(raw.size());
    for (auto _ : state) {
        DemosaicToBgra(raw.data(), kModel3Width, kModel3Height, display.data());
        benchmark::DoNotOptimize(display.data());
    }
}

// The new pane step: the display picture halved (model 3) or doubled (model 2) into the image
// handed to the UI thread, turned by 180 degrees when the second argument is 1.
void PanePicture(benchmark::State& state, int model) {
    const int width = model == 3 ? kModel3Width : kModel2Width;
    const int height = model == 3 ? kModel3Height : kModel2Height;
    const std::vector<uint8_t> raw = Frame(width, height);
    std::vector<BgraPixel> display(raw.size());
    DemosaicToBgra(raw.data(), width, height, display.data());
    const bool turned = state.range(0) == 1;
    QImage pane(model == 3 ? width / 2 : width * 2, model == 3 ? height / 2 : height * 2,
                QImage::Format_RGB32);
    auto* out = reinterpret_cast<BgraPixel*>(pane.bits());
    const auto stride = static_cast<size_t>(pane.bytesPerLine());
    for (auto _ : state) {
        if (model == 3) {
            HalvePicture(display.data(), width, height, turned, out, stride);
        } else {
            DoublePicture(display.data(), width, height, turned, out, stride);
        }
        benchmark::DoNotOptimize(out);
    }
}

void BM_Model3PanePicture(benchmark::State& state) {
    PanePicture(state, 3);
}
void BM_Model2PanePicture(benchmark::State& state) {
    PanePicture(state, 2);
}

// What the pane step replaces: the worker's copy of the whole picture and the UI thread's
// smooth scaling of it into the 640 x 480 pane (with the 180-degree turn when asked).
void BM_Model3PaneByCopyAndSmoothScaling(benchmark::State& state) {
    const std::vector<uint8_t> raw = Frame(kModel3Width, kModel3Height);
    std::vector<BgraPixel> display(raw.size());
    DemosaicToBgra(raw.data(), kModel3Width, kModel3Height, display.data());
    const bool turned = state.range(0) == 1;
    QImage pane(640, 480, QImage::Format_RGB32);
    for (auto _ : state) {
        const QImage view(reinterpret_cast<const uchar*>(display.data()), kModel3Width,
                          kModel3Height, kModel3Width * 4, QImage::Format_ARGB32);
        const QImage copy = view.copy();
        QPainter painter(&pane);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(QRect(0, 40, 640, 400), turned ? copy.mirrored(true, true) : copy);
        benchmark::DoNotOptimize(pane.constBits());
    }
}

void BM_Model3ColourOverlay(benchmark::State& state) {
    std::vector<BgraPixel> display(kModel3Width * kModel3Height, 0xFF808080u);
    std::vector<float> levels(80 * 50);
    for (size_t i = 0; i < levels.size(); ++i)
        levels[i] = 55.0f + (i % 9) * 0.1f;
    for (auto _ : state) {
        ColourAcousticMap(display.data(), kModel3Width, kModel3Height, 3, levels.data(), 80, 50,
                          55.8f);
        benchmark::DoNotOptimize(display.data());
    }
}

#ifdef STATION_BENCH_OPENCV
// Our tile is G B / R G; OpenCV names a pattern by the second row's second and third pixels.
constexpr int kOpenCvCode = cv::COLOR_BayerGR2BGRA;

void BM_OpenCvBilinearDemosaic(benchmark::State& state) {
    std::vector<uint8_t> raw = Frame(kModel3Width, kModel3Height);
    cv::Mat source(kModel3Height, kModel3Width, CV_8UC1, raw.data());
    cv::Mat result;
    for (auto _ : state) {
        cv::cvtColor(source, result, kOpenCvCode);
        benchmark::DoNotOptimize(result.data);
    }
}
BENCHMARK(BM_OpenCvBilinearDemosaic)->Unit(benchmark::kMillisecond);

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9;
}

// Ours and OpenCV's in turn on the same frame, each timed on its own: load from the other
// engineers' work on a shared machine falls on both alike, so their ratio holds still.
void BM_DemosaicAgainstOpenCv(benchmark::State& state) {
    std::vector<uint8_t> raw = Frame(kModel3Width, kModel3Height);
    std::vector<BgraPixel> ours(raw.size());
    cv::Mat source(kModel3Height, kModel3Width, CV_8UC1, raw.data());
    cv::Mat theirs;
    double oursSeconds = 0, theirsSeconds = 0;
    for (auto _ : state) {
        const double start = ThreadCpuSeconds();
        DemosaicToBgra(raw.data(), kModel3Width, kModel3Height, ours.data());
        const double middle = ThreadCpuSeconds();
        cv::cvtColor(source, theirs, kOpenCvCode);
        theirsSeconds += ThreadCpuSeconds() - middle;
        oursSeconds += middle - start;
        benchmark::DoNotOptimize(ours.data());
        benchmark::DoNotOptimize(theirs.data);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = oursSeconds / n * 1e3;
    state.counters["opencv_ms"] = theirsSeconds / n * 1e3;
    state.counters["ratio"] = theirsSeconds > 0 ? oursSeconds / theirsSeconds : 0;
}
BENCHMARK(BM_DemosaicAgainstOpenCv)->Unit(benchmark::kMillisecond);

// Largest channel difference between ours and OpenCV's on pixels two or more from the border.
int InteriorDifference() {
    std::vector<uint8_t> raw = Frame(kModel3Width, kModel3Height);
    std::vector<BgraPixel> ours(raw.size());
    DemosaicToBgra(raw.data(), kModel3Width, kModel3Height, ours.data());
    cv::Mat source(kModel3Height, kModel3Width, CV_8UC1, raw.data());
    cv::Mat theirs;
    cv::cvtColor(source, theirs, kOpenCvCode);
    int worst = 0;
    for (int y = 2; y < kModel3Height - 2; ++y)
        for (int x = 2; x < kModel3Width - 2; ++x) {
            const BgraPixel p = ours[y * kModel3Width + x];
            const cv::Vec4b q = theirs.at<cv::Vec4b>(y, x);
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(static_cast<int>((p >> (8 * c)) & 0xFF) - q[c]));
        }
    return worst;
}
#endif

void BM_EvaluateSpectrum(benchmark::State& state) {
    SensorSettings settings;
    settings.inspection_mode = 1;
    settings.required_filter_count = 2;
    settings.lpass_limit = 1 << 30;
    settings.focus_time = 1e9f;
    for (int n = 0; n < kFilterCount; ++n) {
        settings.filters[n] = {1, 4000 + 4000 * n + 3000, 4000 + 4000 * n, 0, 60};
    }
    EvaluationInputs inputs;
    inputs.inspectionState = 2;
    inputs.elapsed_s = 1.0f;
    inputs.positionMatch = true;
    inputs.cameraModel = 3;
    std::vector<float> spectrum(kSpectrumBins);
    for (int i = 0; i < kSpectrumBins; ++i)
        spectrum[i] = 40.0f + (i % 37);
    CSensorEvaluation evaluation;
    evaluation.SetPeakInArea(true);
    uint64_t stamp = 0;
    for (auto _ : state) {
        evaluation.EvaluateSpectrum(spectrum.data(), ++stamp, settings, inputs);
        benchmark::DoNotOptimize(evaluation.PeakLevel());
    }
}

}  // namespace

BENCHMARK(BM_Model3ColourPicture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Model3Demosaic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Model3ColourOverlay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Model3PanePicture)->ArgName("turned")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Model3PaneByCopyAndSmoothScaling)
    ->ArgName("turned")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Model2GreyPicture)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Model2PanePicture)->ArgName("turned")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EvaluateSpectrum)->Unit(benchmark::kMicrosecond);

namespace {

// The console output, keeping each run's CPU time per iteration (the median when repeated) so
// that the demosaic can be set against OpenCV's from the same run.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const std::string name = run.benchmark_name();
            const bool median = run.aggregate_name == "median";
            if (run.run_type == Run::RT_Iteration || median) {
                const std::string key = median ? run.run_name.str() : name;
                if (median || m_cpuTime.count(key) == 0) {
                    m_cpuTime[key] = run.GetAdjustedCPUTime();
                    for (const auto& [counter, value] : run.counters) {
                        m_counters[key + "/" + counter] = value;
                    }
                }
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double CpuTime(const std::string& name) const {
        const auto found = m_cpuTime.find(name);
        return found == m_cpuTime.end() ? 0.0 : found->second;
    }
    double Counter(const std::string& name) const {
        const auto found = m_counters.find(name);
        return found == m_counters.end() ? 0.0 : found->second;
    }

  private:
    std::map<std::string, double> m_cpuTime;
    std::map<std::string, double> m_counters;
};

}  // namespace

int main(int argc, char** argv) {
#ifdef STATION_BENCH_OPENCV
    std::printf("OpenCV %s: largest interior channel difference from ours: %d\n", CV_VERSION,
                InteriorDifference());
#else
    std::printf("OpenCV not installed: the reference demosaic is not run\n");
#endif
    const char* simd = std::getenv("STATION_PICTURE_SIMD");
    std::printf("picture code: %s\n", simd != nullptr && std::string(simd) == "sse2"
                                          ? "SSE2 (STATION_PICTURE_SIMD=sse2)"
                                          : "AVX2 where the processor has it, else SSE2");
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.Counter("BM_DemosaicAgainstOpenCv/ours_ms");
    const double theirs = reporter.Counter("BM_DemosaicAgainstOpenCv/opencv_ms");
    if (ours > 0 && theirs > 0) {
        std::printf(
            "demosaic against OpenCV cvtColor(COLOR_BayerGR2BGRA), in turn on the same frame, "
            "CPU time: %.3f ms / %.3f ms = %.2f\n",
            ours, theirs, ours / theirs);
    }
    benchmark::Shutdown();
    return 0;
}
