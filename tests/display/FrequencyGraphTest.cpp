// The live graph on a page under the offscreen platform: every check reads pixels of a grab of
// the page at the graph's three rectangles.
#include "display/AxisLabels.h"
#include "display/FrequencyGraph.h"
#include "display/Label.h"
#include "inspection/InspectionPipeline.h"
#include "inspection/RunContext.h"
#include "sensor/GraphCurves.h"
#include "sensor/SpectrogramQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Colours the graph is expected to draw: green is curve slot 1, cyan slot 2, red slot 3 and the
// middle spectrogram band, grey the grid, yellow the 0 dB base line and band markers, salmon the
// filter boxes, frame grey the pane frames, white the spectrum's outer edge, black the plot
// background.
constexpr QRgb kGreen = qRgb(0, 255, 45);
constexpr QRgb kCyan = qRgb(153, 255, 255);
constexpr QRgb kRed = qRgb(255, 0, 0);
constexpr QRgb kGrey = qRgb(90, 90, 90);
constexpr QRgb kYellow = qRgb(255, 255, 0);
constexpr QRgb kSalmon = qRgb(255, 128, 95);
constexpr QRgb kFrameGrey = qRgb(160, 160, 160);
constexpr QRgb kWhite = qRgb(255, 255, 255);
constexpr QRgb kBlackPixel = qRgb(0, 0, 0);
// The page's own fill, set in SetUp: an area still entirely this colour means the graph put no
// pixel there.
constexpr QRgb kPageColour = qRgb(12, 34, 56);

// A page that counts its own paints, so a graph update can be told apart from a page repaint.
class CountingPage : public QWidget {
  public:
    // Raised by each paintEvent; tests read it before and after an action and compare the two
    // counts.
    int paints = 0;

  protected:
    // Does not call the base class. The page is still filled because SetUp turns on
    // autoFillBackground, which Qt applies before this handler runs.
    void paintEvent(QPaintEvent*) override { ++paints; }
};

// A 1024-bin row or curve with every bin at the same level. The temporary's data() pointer lives
// until the end of the full expression that passes it.
std::array<float, 1024> Flat(float level) {
    std::array<float, 1024> row;
    row.fill(level);
    return row;
}

// A cropped grab with helpers for checking pixels. at() forces the alpha byte to opaque, so pixels
// compare equal to qRgb constants whatever alpha the grab left.
struct Pixels {
    QImage image;
    QRgb at(int x, int y) const { return image.pixel(x, y) | 0xff000000u; }
    // Counts rows fromY..toY inclusive; a negative toY means down to the last row. For example,
    // countInColumn(x, kYellow, 1, 433) looks at 433 rows.
    int countInColumn(int x, QRgb colour, int fromY = 0, int toY = -1) const {
        const int last = toY < 0 ? image.height() - 1 : toY;
        int count = 0;
        for (int y = fromY; y <= last; ++y) {
            count += at(x, y) == colour;
        }
        return count;
    }
    // Sums whole columns fromX..toX inclusive. count(kGreen, 2, 575) leaves out columns 0, 1 and
    // 576 of the 577-wide spectrum.
    int count(QRgb colour, int fromX = 0, int toX = -1) const {
        const int last = toX < 0 ? image.width() - 1 : toX;
        int total = 0;
        for (int x = fromX; x <= last; ++x) {
            total += countInColumn(x, colour);
        }
        return total;
    }
};

// Prints the RGB part as a zero-padded "#rrggbb", so a failed EXPECT_EQ shows readable colours;
// qRgb(0, 0, 255) gives "#0000ff". The mask drops alpha.
QString Hex(QRgb rgb) {
    return QStringLiteral("#%1").arg(rgb & 0xffffffu, 6, 16, QLatin1Char('0'));
}

// Each test gets a 1920x1020 page with the graph on it. The graph reads the shared curves and
// spectrogram rows, and takes its settings from a lambda.
class FrequencyGraphTest : public ::testing::Test {
  protected:
    void SetUp() override {
        page.resize(1920, 1020);
        page.setAutoFillBackground(true);
        QPalette palette = page.palette();
        palette.setColor(QPalette::Window, QColor::fromRgb(kPageColour));
        page.setPalette(palette);
        // The page is the graph's parent and deletes it. The lambda captures this and returns a
        // copy of the fixture's settings at each call, so a change to settings reaches the next
        // paint.
        graph = new CFrequencyGraph(&page, curves, rows, [this] { return settings; });
    }

    // grab() renders the page without showing it. Converting to RGB32 gives every check the same
    // pixel format.
    QImage GrabPage() { return page.grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // The three areas in page coordinates: spectrum 577x435 at (685, 45), spectrogram 513x435 at
    // (685, 555), and colour bar 20x435 at (1211, 555).
    Pixels Spectrum() { return {GrabPage().copy(685, 45, 577, 435)}; }
    Pixels Spectrogram() { return {GrabPage().copy(685, 555, 513, 435)}; }
    Pixels ColourBar() { return {GrabPage().copy(1211, 555, 20, 435)}; }

    // Keeps the settings and the graph's range in step. The range starts 30 dB above the scale so
    // that -30 dB sits on the bottom edge: max 130 gives 0..160. A curve level L then lands on row
    // 435 - int((L + 30) * 435 / (max + 31)); at max 130, 5 dB gives 435 - 94 = 341.
    void SetSpectrumMax(int maxDb) {
        settings.spectrumMaxDb = maxDb;
        graph->SetRange(0, maxDb + 30);
    }
    // Live curve only, out of sight below the bottom edge.
    void HideCurves() {
        // Curves are set at -30 dB, which falls on row 435, one past the last row. The graph
        // therefore draws its grid and lines with no curve in view.
        curves.ClearCurves();
        curves.SetCurve(1, Flat(-30.0f).data());
        curves.SetCurve(2, Flat(-30.0f).data());
    }
    // Pushes count identical rows; a count of 0 pushes nothing.
    void PushRows(int count, float level) {
        const auto row = Flat(level);
        for (int i = 0; i < count; ++i) {
            rows.PushRow(row.data());
        }
    }

    // Declared before the page: the page deletes the graph, which lets go of these.
    CGraphCurves curves;
    CSpectrogramQueue rows;
    GraphSettings settings;
    CountingPage page;
    // Owned by the page, so the fixture never deletes it.
    CFrequencyGraph* graph = nullptr;
};

// --- Spectrogram --------------------------------------------------------------------------

TEST_F(FrequencyGraphTest, SpectrogramColoursFollowTheFiveBands) {
    // At max 80 each band spans 20 dB, going black at 0, blue at 20, red at 40, yellow at 60 and
    // white at 80. Levels between two band edges mix the two colours, so 10 dB gives (0, 0, 127)
    // and 30 dB gives (191, 0, 64). Levels below 0 stay black and levels above max stay white. The
    // bands scale with max: at 40, 10 dB is already blue.
    struct Case {
        int maxDb;
        float level;
        QRgb expected;
    };
    const Case cases[] = {
        {80, 20.0f, qRgb(0, 0, 255)},
        {80, 40.0f, qRgb(255, 0, 0)},
        {80, 60.0f, qRgb(255, 255, 0)},
        {80, 70.0f, qRgb(255, 255, 223)},
        {80, 80.0f, kWhite},
        {80, 500.0f, kWhite},
        {80, 0.0f, kBlackPixel},
        {80, -12.0f, kBlackPixel},
        {80, 10.0f, qRgb(0, 0, 127)},
        {80, 30.0f, qRgb(191, 0, 64)},
        {80, 50.0f, qRgb(255, 212, 0)},
        {40, 10.0f, qRgb(0, 0, 255)},
        {40, 40.0f, kWhite},
        {120, 60.0f, qRgb(255, 0, 0)},
    };
    // ClearCurves leaves HasCurves true (see the layout test below). Without some curve call the
    // graph draws nothing at all.
    curves.ClearCurves();
    for (const Case& c : cases) {
        settings.spectrogramMaxDb = c.maxDb;
        // One fresh row per case. The newest row takes the three columns at the right edge,
        // 510..512, and column 512 is frame, so only 510 and 511 are read.
        rows.ClearRows();
        PushRows(1, c.level);
        const Pixels spectrogram = Spectrogram();
        for (int x : {510, 511}) {
            EXPECT_EQ(Hex(spectrogram.at(x, 200)), Hex(c.expected))
                << "max " << c.maxDb << " level " << c.level << " x " << x;
        }
        // The free colour function has to agree with the painted pixel for the same level and max.
        EXPECT_EQ(Hex(SpectrogramColour(c.level, c.maxDb)), Hex(c.expected));
    }
}

// The bar is 20 columns wide with grey frame columns 0 and 19 and frame rows 0 and 434; j is
// therefore read at row 434 - j. The 433 inner rows climb through the bands about every 108 rows:
// j 108 is blue, 216 red, 324 yellow and 433 white. j 1 is already (0, 0, 2).
TEST_F(FrequencyGraphTest, ColourBarShowsTheBandsBottomUpInAGreyFrame) {
    struct Case {
        int j;  // counted from the bottom
        QRgb expected;
    };
    const Case cases[] = {
        {1, qRgb(0, 0, 2)},         {108, qRgb(0, 0, 255)}, {109, qRgb(2, 0, 253)},
        {216, qRgb(255, 0, 0)},     {217, qRgb(255, 2, 0)}, {324, qRgb(255, 255, 0)},
        {325, qRgb(255, 255, 191)}, {433, kWhite},
    };
    // The bar does not depend on the rows; clearing the curves only lets the graph draw.
    curves.ClearCurves();
    const Pixels bar = ColourBar();
    for (const Case& c : cases) {
        for (int x : {1, 10, 18}) {
            EXPECT_EQ(Hex(bar.at(x, 434 - c.j)), Hex(c.expected)) << "j " << c.j << " x " << x;
        }
    }
    for (const QPoint& edge : {QPoint(0, 200), QPoint(19, 200), QPoint(10, 0), QPoint(10, 434)}) {
        EXPECT_EQ(Hex(bar.at(edge.x(), edge.y())), Hex(kFrameGrey)) << edge.x() << "," << edge.y();
    }
}

TEST_F(FrequencyGraphTest, EmptyQueueKeepsThePreviousPixelsInsideTheGreyFrame) {
    curves.ClearCurves();
    // 171 rows of three columns each cover columns 0..512, and the frame overdraws columns 0 and
    // 512.
    PushRows(171, 40.0f);
    const Pixels before = Spectrogram();
    EXPECT_EQ(Hex(before.at(1, 200)), Hex(kRed));

    rows.ClearRows();
    // Painting again with the queue empty must keep the earlier red pixels and redraw nothing over
    // them.
    const Pixels kept = Spectrogram();
    for (const QPoint& inside : {QPoint(1, 1), QPoint(256, 200), QPoint(511, 433)}) {
        EXPECT_EQ(Hex(kept.at(inside.x(), inside.y())), Hex(kRed));
    }
    for (const QPoint& edge :
         {QPoint(0, 200), QPoint(512, 200), QPoint(256, 0), QPoint(256, 434)}) {
        EXPECT_EQ(Hex(kept.at(edge.x(), edge.y())), Hex(kFrameGrey));
    }

    // A run start blanks the pixels; the frame stays.
    graph->ClearSpectrogram();
    // After ClearSpectrogram the inside is black and column 0 is still frame grey.
    const Pixels blank = Spectrogram();
    EXPECT_EQ(blank.count(kRed), 0);
    EXPECT_EQ(Hex(blank.at(256, 200)), Hex(kBlackPixel));
    EXPECT_EQ(Hex(blank.at(0, 200)), Hex(kFrameGrey));
}

// With n rows the oldest starts at column 3 * (171 - n). For n = 10 that puts blue on 483..485,
// black on 482 and red from 486 up to 511. For n = 171 the start is 0, which the loop below clips
// to column 1. For n = 1 the start is 510, clipped at 512.
TEST_F(FrequencyGraphTest, RowsFillFromTheRightEdgeOldestLeftmost) {
    curves.ClearCurves();
    for (int n : {1, 10, 170, 171}) {
        graph->ClearSpectrogram();
        rows.ClearRows();
        // The oldest row is blue, the others red.
        PushRows(1, 20.0f);
        PushRows(n - 1, 40.0f);
        const Pixels spectrogram = Spectrogram();
        const int first = 3 * (171 - n);
        // Column 0 belongs to the frame.
        for (int x = std::max(first, 1); x < std::min(first + 3, 512); ++x) {
            EXPECT_EQ(Hex(spectrogram.at(x, 200)), Hex(qRgb(0, 0, 255))) << n << " x " << x;
        }
        // The column left of the oldest row was blanked by ClearSpectrogram and no row has reached
        // it.
        if (first > 0) {
            EXPECT_EQ(Hex(spectrogram.at(first - 1, 200)), Hex(kBlackPixel)) << n;
        }
        if (n > 1) {
            EXPECT_EQ(Hex(spectrogram.at(first + 3, 200)), Hex(kRed)) << n;
            EXPECT_EQ(Hex(spectrogram.at(511, 200)), Hex(kRed)) << n;
        }
        EXPECT_EQ(Hex(spectrogram.at(512, 200)), Hex(kFrameGrey)) << n;
    }

    // A 172nd row drops the oldest: the blue row is gone, red covers the whole width.
    graph->ClearSpectrogram();
    rows.ClearRows();
    PushRows(1, 20.0f);
    PushRows(171, 40.0f);
    // The queue holds at most 171 rows, so the 172nd push leaves the count at 171.
    EXPECT_EQ(rows.Count(), 171);
    const Pixels full = Spectrogram();
    EXPECT_EQ(full.count(qRgb(0, 0, 255)), 0);
    EXPECT_EQ(Hex(full.at(1, 200)), Hex(kRed));
}

TEST_F(FrequencyGraphTest, LowFrequenciesSitAtTheBottom) {
    struct Case {
        int k;  // pixel row 435 - k shows value int(1024 / 435 * k)
        int index;
    };
    curves.ClearCurves();
    // A single bin at 40 dB, with every other bin at 0 dB (black), must give exactly one red pixel
    // in the newest column. For example, k 100 reads int(2.354 * 100) = 235 and k 2 reads bin 4.
    for (const Case c : {Case{2, 4}, Case{100, 235}, Case{434, 1021}}) {
        rows.ClearRows();
        auto row = Flat(0.0f);
        row[c.index] = 40.0f;
        rows.PushRow(row.data());
        const Pixels spectrogram = Spectrogram();
        EXPECT_EQ(Hex(spectrogram.at(511, 435 - c.k)), Hex(kRed)) << c.k;
        EXPECT_EQ(spectrogram.countInColumn(511, kRed), 1) << c.k;
    }
}

// --- Spectrum ------------------------------------------------------------------------------

TEST_F(FrequencyGraphTest, CurveLevelsSitAboveTheBottomByThirtyDb) {
    // Rows follow the formula at SetSpectrumMax. At max 30, 25 dB is 435 - int(55 * 435 / 61) =
    // 435 - 392 = 43. A level of -30 lands on row 435, below the 435 rows, so no green appears and
    // bottom row 434 stays white.
    struct Case {
        int maxDb;
        float level;
        int row;  // -1: below the area
    };
    const Case cases[] = {
        {130, -30.0f, -1}, {130, 5.0f, 341}, {130, 25.0f, 287}, {130, 130.0f, 3},
        {30, 5.0f, 186},   {30, 25.0f, 43},  {30, 30.0f, 8},
    };
    for (const Case& c : cases) {
        SetSpectrumMax(c.maxDb);
        curves.ClearCurves();
        curves.SetCurve(1, Flat(c.level).data());
        curves.SetCurve(2, Flat(-30.0f).data());
        const Pixels spectrum = Spectrum();
        if (c.row < 0) {
            // Columns 2..575 only, leaving out the edge columns.
            EXPECT_EQ(spectrum.count(kGreen, 2, 575), 0) << c.level;
            EXPECT_EQ(Hex(spectrum.at(300, 434)), Hex(kWhite));
        } else {
            EXPECT_EQ(Hex(spectrum.at(300, c.row)), Hex(kGreen)) << c.maxDb << " " << c.level;
            EXPECT_EQ(spectrum.countInColumn(300, kGreen), 1) << c.maxDb << " " << c.level;
        }
    }

    // 0 dB lies on the yellow base line, which is drawn over the curve.
    SetSpectrumMax(130);
    curves.ClearCurves();
    const Pixels zero = Spectrum();
    EXPECT_EQ(zero.count(kGreen, 2, 575), 0);
    EXPECT_EQ(zero.count(kCyan, 2, 575), 0);
    // The 0 dB line at max 130 sits on row 435 - int(30 * 435 / 161) = 435 - 81 = 354. The edge
    // pixels are white and the plot inside is black.
    EXPECT_EQ(Hex(zero.at(300, 354)), Hex(kYellow));
    EXPECT_EQ(Hex(zero.at(0, 0)), Hex(kWhite));
    EXPECT_EQ(Hex(zero.at(576, 200)), Hex(kWhite));
    EXPECT_EQ(Hex(zero.at(300, 200)), Hex(kBlackPixel));
}

// The grid is read from column 300, top to bottom, over rows 1..433. At max 130 the lines cover
// -20..120 dB while the 17 labels run -30..130. At max 30 there are 5 lines (-20..20) and 7
// labels.
TEST_F(FrequencyGraphTest, DbGridAndLabelsFollowSpectrumMax) {
    struct Case {
        int maxDb;
        int gridLines;
        int labels;
    };
    // LayoutAxisLabels ends by calling this callback. HideCurves lets the graph draw while keeping
    // curve pixels out of column 300.
    CAxisLabels labels(&page, [this] { HideCurves(); });
    for (const Case c : {Case{130, 15, 17}, Case{30, 5, 7}, Case{80, 10, 12}}) {
        SetSpectrumMax(c.maxDb);
        labels.LayoutAxisLabels(c.maxDb);
        const Pixels spectrum = Spectrum();
        // The 0 dB base line covers the grid line of 0 dB.
        std::vector<int> gridRows;
        for (int y = 1; y < 434; ++y) {
            const QRgb pixel = spectrum.at(300, y);
            if (pixel == kGrey || pixel == kYellow) {
                gridRows.push_back(y);
            }
        }
        // ASSERT rather than EXPECT, because the loop below indexes gridRows up to gridLines - 1.
        ASSERT_EQ(static_cast<int>(gridRows.size()), c.gridLines) << c.maxDb;
        int shown = 0;
        for (int i = 0; i < 17; ++i) {
            shown += labels.DbLabel(i)->isVisibleTo(&page);
        }
        EXPECT_EQ(shown, c.labels) << c.maxDb;
        // Label i (10 i - 30 dB) is centred on its grid line; the lines run from -20 dB up.
        for (int i = 1; i <= c.gridLines; ++i) {
            const QRect label = labels.DbLabel(i)->geometry();
            // The label is 16 high, so y + 8 is its centre, and the spectrum starts at page y 45.
            // gridRows is ordered top-down, so label i's line is entry gridLines - i. At max 130,
            // label 3 (0 dB) at y 391 gives 354, the base line.
            EXPECT_EQ(label.y() + 8 - 45, gridRows[c.gridLines - i]) << c.maxDb << " label " << i;
        }
    }
}

TEST_F(FrequencyGraphTest, MeasurementBandAndFilterBoxesFollowDisplayFlagAndRange) {
    struct Case {
        int filterDisplay;
        int freqRange;
        std::vector<int> markerColumns;  // freqMin 3000 and freqMax 6000
        int boxMax;                      // columns of the enabled 10000..12500 Hz filter
        int boxMin;
    };
    // In range 0, 3000 and 6000 Hz fall on columns 70 and 141, and the filter band on 236..295. In
    // range 1 every column is about a quarter of that: 17, 35 and 59..73. With filterDisplay 0
    // there are neither markers nor boxes.
    const Case cases[] = {
        {0, 0, {}, -1, -1},
        {1, 0, {70, 141}, 295, 236},
        {1, 1, {17, 35}, 73, 59},
        {0, 1, {}, -1, -1},
    };
    SetSpectrumMax(130);
    settings.freqMin = 3000;
    settings.freqMax = 6000;
    // First field set: enabled. 12500 and 10000 are its band, and the last field is the 25 dB
    // inspection level the box rises to.
    settings.filters[0] = {1, 12500, 10000, 0, 25};
    // Disabled: never drawn, whatever its band.
    settings.filters[1] = {0, 22000, 18000, 0, 60};
    HideCurves();
    for (const Case& c : cases) {
        settings.filterDisplay = c.filterDisplay;
        settings.freqRange = c.freqRange;
        const Pixels spectrum = Spectrum();
        const std::string name =
            std::to_string(c.filterDisplay) + "/" + std::to_string(c.freqRange);
        // Yellow outside the base line row only where markers stand.
        int yellowColumns = 0;
        for (int x = 0; x < 577; ++x) {
            // Row 100 lies far from the base line at row 354, so yellow there can only come from a
            // marker.
            yellowColumns += spectrum.at(x, 100) == kYellow;
        }
        EXPECT_EQ(yellowColumns, static_cast<int>(c.markerColumns.size())) << name;
        for (int x : c.markerColumns) {
            // A marker fills rows 1..433 but leaves bottom row 434 white.
            EXPECT_EQ(spectrum.countInColumn(x, kYellow, 1, 433), 433) << name << " x " << x;
            EXPECT_EQ(Hex(spectrum.at(x, 434)), Hex(kWhite)) << name << " x " << x;
        }
        EXPECT_EQ(Hex(spectrum.at(300, 354)), Hex(kYellow)) << name;
        // The 1 kHz grid keeps the 25 kHz bin width in both ranges.
        for (int x : {23, 47, 70, 567}) {
            const QRgb pixel = spectrum.at(x, 200);
            EXPECT_TRUE(pixel == kGrey || pixel == kYellow) << name << " x " << x;
        }
        // No box when the display is off, and the disabled filter never makes one.
        if (c.boxMax < 0) {
            EXPECT_EQ(spectrum.count(kSalmon), 0) << name;
            continue;
        }
        // Sides rise from the bottom edge to the inspection level (25 dB, row 287), joined by
        // a top edge; the disabled filter leaves nothing.
        // Each line stops short of its end point and the base line crosses both sides, so the
        // high side keeps rows 287..434 and the low side 288..434, less row 354 each.
        EXPECT_EQ(spectrum.countInColumn(c.boxMax, kSalmon), 147) << name;
        EXPECT_EQ(spectrum.countInColumn(c.boxMin, kSalmon), 146) << name;
        for (int x : {c.boxMax, c.boxMin}) {
            EXPECT_EQ(Hex(spectrum.at(x, 434)), Hex(kSalmon)) << name << " x " << x;
            EXPECT_EQ(Hex(spectrum.at(x, 288)), Hex(kSalmon)) << name << " x " << x;
            EXPECT_EQ(Hex(spectrum.at(x, 354)), Hex(kYellow)) << name << " x " << x;
        }
        for (int x = c.boxMin + 1; x <= c.boxMax; ++x) {
            EXPECT_EQ(Hex(spectrum.at(x, 287)), Hex(kSalmon)) << name << " x " << x;
        }
        // The box is outlined, not filled: the pixel just above its top edge is plain background.
        EXPECT_EQ(Hex(spectrum.at((c.boxMax + c.boxMin) / 2, 286)), Hex(kBlackPixel)) << name;
        // The top edge spans boxMin+1..boxMax, and boxMax's pixel at row 287 is already counted in
        // the high side, so it adds boxMax - boxMin - 1. For 295/236 the total is 147 + 146 + 58 =
        // 351.
        EXPECT_EQ(spectrum.count(kSalmon), 147 + 146 + (c.boxMax - c.boxMin - 1)) << name;
    }
}

// Slot 3 is drawn in red only while ngLatched is set; at max 130, 45 dB lands on row 435 - int(75
// * 435 / 161) = 233. Slot 1 stays green at row 341 in every pass.
TEST_F(FrequencyGraphTest, NgCurveOnlyWhileLatched) {
    SetSpectrumMax(130);
    curves.ClearCurves();
    curves.SetCurve(1, Flat(5.0f).data());
    curves.SetCurve(3, Flat(45.0f).data());
    for (bool latched : {false, true, false}) {
        settings.ngLatched = latched;
        const Pixels spectrum = Spectrum();
        EXPECT_EQ(Hex(spectrum.at(300, 341)), Hex(kGreen)) << latched;
        // Columns 2..575 of a flat line, less the 24 frequency grid lines drawn over it.
        EXPECT_EQ(spectrum.count(kRed, 2, 575), latched ? 574 - 24 : 0) << latched;
        if (latched) {
            EXPECT_EQ(Hex(spectrum.at(300, 233)), Hex(kRed));
        }
    }
}

TEST_F(FrequencyGraphTest, SecondSlotIsDrawnInItsOwnColour) {
    // Slot 1 sits at -30 dB, below the area, so any curve pixel seen here comes from slot 2, in
    // cyan at row 287 (25 dB).
    SetSpectrumMax(130);
    curves.ClearCurves();
    curves.SetCurve(1, Flat(-30.0f).data());
    curves.SetCurve(2, Flat(25.0f).data());
    const Pixels spectrum = Spectrum();
    EXPECT_EQ(Hex(spectrum.at(300, 287)), Hex(kCyan));
    EXPECT_EQ(spectrum.count(kGreen, 2, 575), 0);
}

// The camera model changes where each kHz falls. Model 3 puts 13 and 24 kHz on columns 307 and
// 567, model 2 on 300 and 553. Each model's free column is the other's 13 kHz line, and both draw
// 24 grey columns that stop above white row 434.
TEST_F(FrequencyGraphTest, FrequencyGridFollowsTheCameraModel) {
    struct Case {
        int model;
        std::vector<int> gridColumns;  // 1, 13 and 24 kHz
        int freeColumn;
    };
    SetSpectrumMax(130);
    HideCurves();
    for (const Case& c : {Case{3, {23, 307, 567}, 300}, Case{2, {23, 300, 553}, 307}}) {
        settings.cameraModel = c.model;
        const Pixels spectrum = Spectrum();
        for (int x : c.gridColumns) {
            EXPECT_EQ(Hex(spectrum.at(x, 200)), Hex(kGrey)) << c.model << " x " << x;
            EXPECT_EQ(Hex(spectrum.at(x, 434)), Hex(kWhite)) << c.model << " x " << x;
        }
        EXPECT_EQ(Hex(spectrum.at(c.freeColumn, 200)), Hex(kBlackPixel)) << c.model;
        int gridColumns = 0;
        for (int x = 1; x < 576; ++x) {
            gridColumns += spectrum.at(x, 200) == kGrey;
        }
        EXPECT_EQ(gridColumns, 24) << c.model;
    }
}

// --- Life cycle ----------------------------------------------------------------------------

TEST_F(FrequencyGraphTest, NothingIsDrawnBeforeTheFirstCurve) {
    // Rows alone do not start drawing: all three areas stay the page colour until a curve call.
    PushRows(171, 40.0f);
    const QImage before = GrabPage();
    for (const QRect& rect :
         {GraphRects().spectrum, GraphRects().spectrogram, GraphRects().colourBar}) {
        const Pixels area{before.copy(rect)};
        EXPECT_EQ(area.count(kPageColour), rect.width() * rect.height())
            << rect.x() << "," << rect.y();
    }

    // The first curve starts the graph. The 171 queued rows then appear in red across the
    // spectrogram.
    curves.SetCurve(1, Flat(5.0f).data());
    const QImage after = GrabPage();
    EXPECT_EQ(Hex(after.pixel(685, 45) | 0xff000000u), Hex(kWhite));
    EXPECT_EQ(Hex(after.pixel(685, 555) | 0xff000000u), Hex(kFrameGrey));
    EXPECT_EQ(Hex(after.pixel(1211, 555) | 0xff000000u), Hex(kFrameGrey));
    EXPECT_EQ(Hex(after.pixel(685 + 300, 555 + 200) | 0xff000000u), Hex(kRed));
}

TEST_F(FrequencyGraphTest, DetachedGraphDrawsNothingAndOutlivesItsSources) {
    auto ownCurves = std::make_unique<CGraphCurves>();
    auto ownRows = std::make_unique<CSpectrogramQueue>();
    // A second graph on the same page with sources of its own. The fixture's graph and both panes
    // are hidden so that the grab shows only the new one.
    auto* detached = new CFrequencyGraph(&page, *ownCurves, *ownRows, [this] { return settings; });
    graph->hide();
    graph->SpectrogramPane()->hide();
    graph->ColourBarPane()->hide();
    ownCurves->ClearCurves();
    // White at the spectrum corner shows the second graph draws while attached.
    EXPECT_EQ(Hex(GrabPage().pixel(685, 45) | 0xff000000u), Hex(kWhite));

    // After Detach the sources are destroyed. The grab that follows must leave all three areas in
    // the page colour.
    detached->Detach();
    ownCurves.reset();
    ownRows.reset();
    const QImage image = GrabPage();
    for (const QRect& rect :
         {GraphRects().spectrum, GraphRects().spectrogram, GraphRects().colourBar}) {
        const Pixels area{image.copy(rect)};
        EXPECT_EQ(area.count(kPageColour), rect.width() * rect.height());
    }
    delete detached;
}

TEST_F(FrequencyGraphTest, CurveBurstFromTheWorkerCoalescesIntoOneGraphPaint) {
    curves.ClearCurves();
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QTest::qWait(50);
    const int pagePaints = page.paints;
    const int graphPaints = graph->PaintCount();
    const int requests = graph->UpdateRequestCount();
    const int changes = graph->ChangeCount();

    // The worker is joined before the event loop runs again, so all 200 calls come in before any
    // paint. They give 200 changes but only one update request.
    std::thread worker([this] {
        for (int i = 0; i < 200; ++i) {
            curves.SetCurve(1, Flat(static_cast<float>(i % 100)).data());
        }
    });
    worker.join();
    EXPECT_EQ(graph->ChangeCount() - changes, 200);
    EXPECT_EQ(graph->UpdateRequestCount() - requests, 1);

    // QTRY runs the event loop for up to 2000 ms until the first paint. The extra 50 ms wait would
    // catch a second paint.
    QTRY_VERIFY_WITH_TIMEOUT(graph->PaintCount() > graphPaints, 2000);
    QTest::qWait(50);
    EXPECT_EQ(graph->PaintCount() - graphPaints, 1);
    // The graph and its panes repaint alone; the page beneath is not repainted.
    EXPECT_EQ(page.paints, pagePaints);
    const QImage shown = GrabPage();
    // The last value is 199 % 100 = 99, so the curve lies at spectrum row 435 - int(129 * 435 /
    // 161) = 435 - 348 = 87.
    EXPECT_EQ(Hex(shown.pixel(685 + 300, 45 + 435 - static_cast<int>((99 + 30) * 435.0 / 161)) |
                  0xff000000u),
              Hex(kGreen));
}

// Counts the paints a pane receives.
class PaintCounter : public QObject {
  public:
    int paints = 0;

  protected:
    // Returns false, so the paint still reaches the pane; the filter only counts it.
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// Row of a flat live curve on the spectrum at the default 130 dB scale (0 .. 160 dB).
int CurveRow(float level) {
    // For example, 77 dB gives 435 - int(107 * 435 / 161) = 435 - 289 = 146.
    return 435 - static_cast<int>((level + 30.0f) * 435.0 / 161);
}

TEST_F(FrequencyGraphTest, AWorkerStreamPaintsAtMostThirtyTimesASecondAndEndsOnItsLastSpectrum) {
    curves.ClearCurves();
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QTest::qWait(50);
    const int paintsBefore = graph->PaintCount();
    std::atomic<bool> done{false};
    QElapsedTimer clock;
    clock.start();
    // Written by the worker before done is stored. The main thread reads it only after seeing done
    // and joining the worker.
    qint64 lastSent_ms = 0;
    // About 400 spectra a second, each a spectrogram row and the live curve, then a last one.
    std::thread worker([&] {
        for (int i = 0; clock.elapsed() < 400; ++i) {
            const auto levels = Flat(static_cast<float>(1 + i % 50));
            rows.PushRow(levels.data());
            curves.SetCurve(1, levels.data());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        const auto last = Flat(77.0f);
        rows.PushRow(last.data());
        curves.SetCurve(1, last.data());
        lastSent_ms = clock.elapsed();
        done.store(true);
    });
    // The main thread runs the event loop in 5 ms slices while the worker streams, so paints can
    // happen during the burst.
    while (!done.load()) {
        QTest::qWait(5);
    }
    worker.join();
    const int paints = graph->PaintCount() - paintsBefore;
    // At most 30 paints per second of stream plus one; for a 410 ms stream that is 13. At least 3,
    // so the graph does paint during the stream and not only at the end.
    EXPECT_LE(paints, lastSent_ms * 30 / 1000 + 1) << "in " << lastSent_ms << " ms";
    EXPECT_GE(paints, 3) << "in " << lastSent_ms << " ms";

    // The last spectrum is painted without a further change, within a paint interval and what a
    // loaded machine adds; the image is read as painted, not grabbed.
    const auto lastShown = [this] {
        return graph->SpectrumImage().pixel(300, CurveRow(77.0f)) == kGreen;
    };
    // Polls the event loop for up to one second past the last send. The latency measured below is
    // how long the last spectrum took to show without any further change.
    while (!lastShown() && clock.elapsed() < lastSent_ms + 1000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    const qint64 latency_ms = clock.elapsed() - lastSent_ms;
    std::printf(
        "[figure] %d paints in %lld ms of spectra; the last painted %lld ms after it came\n",
        paints, static_cast<long long>(lastSent_ms), static_cast<long long>(latency_ms));
    ASSERT_TRUE(lastShown());
    EXPECT_LT(latency_ms, 200);
    // The newest row, at column 511, has to match the colour SpectrogramColour gives 77 dB at max
    // 80.
    EXPECT_EQ(Hex(graph->SpectrogramImage().pixel(511, 200)), Hex(SpectrogramColour(77.0f, 80)));
}

// Each step has to cost exactly one graph paint. The spectrogram pane repaints once only when rows
// came with the curve, even for three rows, and the colour bar never repaints.
TEST_F(FrequencyGraphTest, PanesRepaintOnlyWhenTheirImagesChange) {
    PaintCounter spectrogramPaints;
    PaintCounter colourBarPaints;
    graph->SpectrogramPane()->installEventFilter(&spectrogramPaints);
    graph->ColourBarPane()->installEventFilter(&colourBarPaints);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    PushRows(1, 40.0f);
    curves.SetCurve(1, Flat(5.0f).data());
    // Waits for each pane's first paint, then 100 ms, so later counts start after the startup
    // paints.
    QTRY_VERIFY_WITH_TIMEOUT(spectrogramPaints.paints > 0 && colourBarPaints.paints > 0, 2000);
    QTest::qWait(100);

    struct Step {
        const char* what;
        int rows;     // pushed with the curve
        float level;  // of the curve
        int spectrogramPaints;
    };
    const Step steps[] = {
        {"a curve alone", 0, 25.0f, 0},
        {"a curve with a row", 1, 35.0f, 1},
        {"a curve with three rows", 3, 45.0f, 1},
        {"another curve alone", 0, 55.0f, 0},
    };
    for (const Step& step : steps) {
        const int graphBefore = graph->PaintCount();
        const int spectrogramBefore = spectrogramPaints.paints;
        const int colourBarBefore = colourBarPaints.paints;
        PushRows(step.rows, 20.0f);
        curves.SetCurve(1, Flat(step.level).data());
        // Waits on the painted spectrum image until the step's curve row turns green.
        QTRY_VERIFY_WITH_TIMEOUT(graph->SpectrumImage().pixel(300, CurveRow(step.level)) == kGreen,
                                 2000);
        QTest::qWait(100);
        EXPECT_EQ(graph->PaintCount() - graphBefore, 1) << step.what;
        EXPECT_EQ(spectrogramPaints.paints - spectrogramBefore, step.spectrogramPaints)
            << step.what;
        EXPECT_EQ(colourBarPaints.paints - colourBarBefore, 0) << step.what;
    }
    // The rows reached the screen: blue at the right edge.
    EXPECT_EQ(Hex(Spectrogram().at(511, 200)), Hex(qRgb(0, 0, 255)));
}

TEST_F(FrequencyGraphTest, WorkerPipelineFeedsTheCurves) {
    RunContext run;
    CInspectionPipeline pipeline(run);
    EXPECT_EQ(pipeline.GraphDisplayMode(), 0);
    // With no curves attached the call goes nowhere: the mode stays 0 and the fixture's curves get
    // nothing.
    pipeline.SetCurve(1, Flat(5.0f).data());
    EXPECT_FALSE(curves.HasCurves());

    // Once curves are attached, GraphDisplayMode follows them: it is 1 at first, then 2 after
    // SetDisplayMode(2) on the curves.
    pipeline.setGraphCurves(&curves);
    EXPECT_EQ(pipeline.GraphDisplayMode(), 1);
    curves.SetDisplayMode(2);
    EXPECT_EQ(pipeline.GraphDisplayMode(), 2);
    SetSpectrumMax(130);
    pipeline.SetCurve(1, Flat(5.0f).data());
    EXPECT_EQ(Hex(Spectrum().at(300, 341)), Hex(kGreen));
}

// --- Axis labels ---------------------------------------------------------------------------

TEST(AxisLabelLayoutTest, PlacesEverySetFromTheGraphRectangles) {
    // A label's centre y is 45 plus its level's row. For example, 130 dB at row 3 gives y 40, and
    // -30 dB at row 435 gives y 472. Spectrogram frequency labels step up 17 pixels per kHz from y
    // 982, and time labels 73 pixels per second from x 1196.
    const AxisLabelLayout layout = ComputeAxisLabelLayout(GraphRects(), 130);
    struct Case {
        const char* name;
        QRect actual;
        QRect expected;
    };
    const Case cases[] = {
        {"spectrum 0 Hz", layout.spectrumFrequency[0], QRect(681, 484, 18, 16)},
        {"spectrum 1 kHz", layout.spectrumFrequency[1], QRect(704, 484, 18, 16)},
        {"spectrum 24 kHz", layout.spectrumFrequency[24], QRect(1248, 484, 18, 16)},
        {"dB -30", layout.db[0], QRect(654, 472, 25, 16)},
        {"dB 0", layout.db[3], QRect(654, 391, 25, 16)},
        {"dB 130", layout.db[16], QRect(654, 40, 25, 16)},
        {"spectrogram 24 kHz", layout.spectrogramFrequency[24], QRect(654, 555, 18, 16)},
        {"spectrogram 23 kHz", layout.spectrogramFrequency[23], QRect(654, 572, 18, 16)},
        {"spectrogram 0 Hz", layout.spectrogramFrequency[0], QRect(654, 982, 18, 16)},
        {"7 Sec", layout.time[7], QRect(685, 994, 24, 16)},
        {"6 Sec", layout.time[6], QRect(758, 994, 24, 16)},
        {"0 Sec", layout.time[0], QRect(1196, 994, 24, 16)},
        {"colour top", layout.colour[4], QRect(1236, 555, 30, 16)},
        {"colour 1", layout.colour[1], QRect(1236, 879, 30, 16)},
        {"colour 0 dB", layout.colour[0], QRect(1236, 987, 30, 16)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.actual, c.expected) << c.name;
    }
    EXPECT_EQ(std::count(layout.dbShown.begin(), layout.dbShown.end(), true), 17);

    // At max 30 only 7 dB labels are shown. 30 dB on row 8 gives y 45, and 0 dB on row 222 gives y
    // 259.
    const AxisLabelLayout low = ComputeAxisLabelLayout(GraphRects(), 30);
    EXPECT_EQ(std::count(low.dbShown.begin(), low.dbShown.end(), true), 7);
    EXPECT_EQ(low.db[6], QRect(654, 45, 25, 16));
    EXPECT_EQ(low.db[3], QRect(654, 259, 25, 16));
}

TEST(AxisLabelsTest, CreatesTheFiveSetsWithTheirTextsAndLook) {
    QWidget page;
    // Spectrogram max 80 gives colour texts in steps of 80 / 4 = 20 dB. Label 25 gets its text
    // even though the layout keeps it hidden.
    CAxisLabels labels(&page, {}, 80);
    EXPECT_EQ(labels.SpectrumFrequencyLabel(0)->text(), "0");
    EXPECT_EQ(labels.SpectrumFrequencyLabel(25)->text(), "25k");
    EXPECT_EQ(labels.SpectrogramFrequencyLabel(7)->text(), "7k");
    EXPECT_EQ(labels.DbLabel(0)->text(), "-30dB");
    EXPECT_EQ(labels.DbLabel(16)->text(), "130dB");
    EXPECT_EQ(labels.TimeLabel(7)->text(), "7 Sec");
    const char* colour[] = {"0 dB", "20 dB", "40 dB", "60 dB", "80 dB"};
    for (int j = 0; j < 5; ++j) {
        EXPECT_EQ(labels.ColourLabel(j)->text(), colour[j]);
    }
    const CLabel* label = labels.DbLabel(3);
    // family() is the requested family. The fit test reads the family actually used through
    // QFontInfo.
    EXPECT_EQ(label->LabelFont().family(), "Tahoma");
    EXPECT_EQ(label->LabelFont().pixelSize(), 9);
    EXPECT_EQ(label->FontWeight(), 400);
    EXPECT_EQ(label->TextColor(), QColor(255, 255, 255));
    EXPECT_EQ(label->BkColor(), QColor(0, 0, 0));
    EXPECT_EQ(label->parentWidget(), &page);
}

// LayoutAxisLabels places every set, hides frequency label 25 and calls the clear callback once.
// The callback here counts and clears, so HasCurves is true afterwards. PlaceDbLabels alone does
// not call it again.
TEST(AxisLabelsTest, LayoutPlacesShowsAndEndsByClearingTheCurves) {
    QWidget page;
    CGraphCurves curves;
    int clears = 0;
    CAxisLabels labels(&page, [&] {
        ++clears;
        curves.ClearCurves();
    });
    labels.LayoutAxisLabels(130);
    EXPECT_EQ(clears, 1);
    EXPECT_TRUE(curves.HasCurves());
    EXPECT_FALSE(labels.SpectrumFrequencyLabel(25)->isVisibleTo(&page));
    EXPECT_FALSE(labels.SpectrogramFrequencyLabel(25)->isVisibleTo(&page));
    EXPECT_TRUE(labels.SpectrumFrequencyLabel(24)->isVisibleTo(&page));
    EXPECT_EQ(labels.SpectrumFrequencyLabel(1)->geometry(), QRect(704, 484, 18, 16));
    EXPECT_EQ(labels.TimeLabel(0)->geometry(), QRect(1196, 994, 24, 16));
    EXPECT_EQ(labels.ColourLabel(4)->geometry(), QRect(1236, 555, 30, 16));

    // The spectrum popup's 30 dB: only -30 .. 30 dB stay.
    labels.PlaceDbLabels(30);
    for (int i = 0; i < 17; ++i) {
        EXPECT_EQ(labels.DbLabel(i)->isVisibleTo(&page), i <= 6) << i;
    }
    EXPECT_EQ(clears, 1);
}

TEST(AxisLabelsTest, TextsFollowRangeAndSpectrogramMax) {
    QWidget page;
    CAxisLabels labels(&page, {});
    struct Case {
        int range;
        int index;
        const char* text;
    };
    // In range 1 each label index stands for 4 kHz, so index 24 reads 96k.
    const Case cases[] = {{0, 0, "0k"}, {0, 13, "13k"}, {0, 25, "25k"},
                          {1, 0, "0k"}, {1, 1, "4k"},   {1, 24, "96k"}};
    for (const Case& c : cases) {
        labels.SetFrequencyTexts(c.range);
        EXPECT_EQ(labels.SpectrumFrequencyLabel(c.index)->text(), c.text) << c.range;
        EXPECT_EQ(labels.SpectrogramFrequencyLabel(c.index)->text(), c.text) << c.range;
    }
    // The colour texts are j * top / 4 truncated: at 130 these are 32.5, 65 and 97.5, shown as 32,
    // 65 and 97.
    labels.SetColourScaleTexts(130);
    const char* expected[] = {"0 dB", "32 dB", "65 dB", "97 dB", "130 dB"};
    for (int j = 0; j < 5; ++j) {
        EXPECT_EQ(labels.ColourLabel(j)->text(), expected[j]) << j;
    }
}

TEST(AxisLabelsTest, LabelsPaintWhiteTextOnBlack) {
    QWidget page;
    page.resize(1920, 1020);
    CAxisLabels labels(&page, {});
    labels.LayoutAxisLabels(130);
    const QRect rect = labels.DbLabel(16)->geometry();
    // A grab of the page over the 130 dB label. More than half its pixels must be exact black, and
    // some near-white, since anti-aliased text is not pure white.
    const QImage image = page.grab(rect).toImage().convertToFormat(QImage::Format_RGB32);
    int white = 0;
    int black = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y) | 0xff000000u;
            white += qGray(pixel) > 200;
            black += pixel == kBlackPixel;
        }
    }
    EXPECT_GT(white, 0);
    EXPECT_GT(black, image.width() * image.height() / 2);
}

}  // namespace
