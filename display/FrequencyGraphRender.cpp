/*
 * Draws the live graph's three images pixel by pixel straight into QImage memory through
 * PixelCanvas, which addresses rows by stride and clips every point and line to the image.
 * EnsureImage gives each image its size and a 32-bit format first, keeping the pixels of an image
 * that already fits, so a spectrogram kept between paints survives. Spectrogram rows are drawn
 * into fixed row places three columns wide, coloured by a SpectrogramPalette table, and the grey
 * frame is drawn after them. The spectrum is redrawn whole on each call: black fill, border,
 * curves, grids, band markers, filter boxes and last the baseline, so each later step draws over
 * the earlier ones.
 */
#include "display/FrequencyGraphRender.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// One 32-bit image written pixel by pixel; every write is clipped to the image.
class PixelCanvas {
  public:
    // The stride is counted in pixels, so Row can step over any padding at the end of each line.
    explicit PixelCanvas(QImage& image)
        : m_bits(image.bits()),
          m_stride(static_cast<int>(image.bytesPerLine() / sizeof(QRgb))),
          m_width(image.width()),
          m_height(image.height()) {}

    void Plot(int x, int y, QRgb colour) {
        if (x >= 0 && y >= 0 && x < m_width && y < m_height) {
            Row(y)[x] = colour;
        }
    }
    // No bounds check: callers must pass a row from 0 to height - 1.
    QRgb* Row(int y) {
        return reinterpret_cast<QRgb*>(m_bits) + static_cast<ptrdiff_t>(y) * m_stride;
    }

    // From (x0, y0) up to, not including, (x1, y1).
    void Line(int x0, int y0, int x1, int y1, QRgb colour) {
        // Grid lines and box sides: the same pixels, without a step decision per pixel.
        if (x0 == x1) {
            if (x0 < 0 || x0 >= m_width) {
                return;
            }
            // The end row is left out and the span clamped to the image; y0 = 434, y1 = 1 gives
            // rows 2..434, covering the start pixel and stopping short of the end.
            const int top = std::max(y0 < y1 ? y0 : y1 + 1, 0);
            const int bottom = std::min(y0 < y1 ? y1 - 1 : y0, m_height - 1);
            for (int y = top; y <= bottom; ++y) {
                Row(y)[x0] = colour;
            }
            return;
        }
        if (y0 == y1) {
            if (y0 < 0 || y0 >= m_height) {
                return;
            }
            // Same rule as the vertical case: the end column is dropped and the span clamped to
            // the image, so a line ending on the border leaves it untouched.
            const int left = std::max(x0 < x1 ? x0 : x1 + 1, 0);
            const int right = std::min(x0 < x1 ? x1 - 1 : x0, m_width - 1);
            if (left <= right) {
                std::fill_n(Row(y0) + left, right - left + 1, colour);
            }
            return;
        }
        // Integer Bresenham walk. The loop ends on reaching the end point, so that pixel is never
        // plotted; Plot clips each point, but the walk still takes one step per pixel of length,
        // even off the image.
        const int dx = std::abs(x1 - x0);
        const int dy = -std::abs(y1 - y0);
        const int sx = x0 < x1 ? 1 : -1;
        const int sy = y0 < y1 ? 1 : -1;
        int error = dx + dy;
        while (x0 != x1 || y0 != y1) {
            Plot(x0, y0, colour);
            const int twice = 2 * error;
            if (twice >= dy) {
                error += dy;
                x0 += sx;
            }
            if (twice <= dx) {
                error += dx;
                y0 += sy;
            }
        }
    }

    void Fill(QRgb colour) {
        for (int y = 0; y < m_height; ++y) {
            std::fill_n(Row(y), m_width, colour);
        }
    }

    // The outermost rows and columns.
    void Frame(QRgb colour) {
        // Guards an empty image, for which Row(0) and Row(-1) would point outside it.
        if (m_width <= 0 || m_height <= 0) {
            return;
        }
        std::fill_n(Row(0), m_width, colour);
        std::fill_n(Row(m_height - 1), m_width, colour);
        for (int y = 0; y < m_height; ++y) {
            Row(y)[0] = colour;
            Row(y)[m_width - 1] = colour;
        }
    }

    int width() const { return m_width; }
    int height() const { return m_height; }

  private:
    uchar* m_bits;
    int m_stride;
    int m_width;
    int m_height;
};

// ARGB32 has the same memory layout, so it is kept; any other size or format is replaced by a
// black RGB32 image.
void EnsureImage(QImage& image, int width, int height) {
    if (image.width() != width || image.height() != height ||
        (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)) {
        image = QImage(width, height, QImage::Format_RGB32);
        image.fill(graph::kBlack);
    }
}

// Which of a row's 1024 values colours each pixel row: the value at int(1024 / h * k) colours
// pixel row h - k, so low frequencies sit at the bottom.
const std::array<int, graph::kSpectrogramHeight>& RowSampleIndex() {
    // Built once on first use. Entry 0 stays 0 and is unused; k = 1 gives int(2.354) = 2 and k =
    // 434 gives 1021.
    static const std::array<int, graph::kSpectrogramHeight> indices = [] {
        std::array<int, graph::kSpectrogramHeight> table{};
        for (int k = 1; k < graph::kSpectrogramHeight; ++k) {
            table[k] = static_cast<int>(1024.0 / graph::kSpectrogramHeight * k);
        }
        return table;
    }();
    return indices;
}

// A scaled band value: the product truncated, never above 255 (nor undefined for huge levels).
int Channel(float product) {
    // Written so that NaN and negative products both give 0, because any comparison with NaN is
    // false.
    if (!(product > 0.0f)) {
        return 0;
    }
    return product >= 255.0f ? 255 : static_cast<int>(product);
}

// Pixel row of a curve value; wildly out-of-range values are pinned well outside the area so
// the line walk stays short.
int CurveY(float level, double pixelsPerDb, int height) {
    // With the default range (161 dB over 435 rows, 2.70186 px/dB), level 100 lifts to 351.24 and
    // lands on row 435 - 351 = 84.
    const double lifted = (static_cast<double>(level) + graph::kLevelOffsetDb) * pixelsPerDb;
    if (std::isnan(lifted)) {
        // A NaN level lands on row `height`, one row below the area.
        return height;
    }
    // Limits y to between -1305 and 2175 for the 435-row spectrum, so no line walk runs longer
    // than a few thousand steps.
    const double bounded = std::clamp(lifted, -4.0 * height, 4.0 * height);
    return height - static_cast<int>(bounded);
}

// A column for a line: anything beyond the area is drawn from just outside it.
int LineColumn(int frequencyHz, float binWidth) {
    // -1 and kSpectrumWidth both lie one column outside the area, so a vertical line clamped there
    // is dropped entirely by Line.
    return std::clamp(FrequencyColumn(frequencyHz, binWidth, graph::kSpectrumWidth), -1,
                      graph::kSpectrumWidth);
}

}  // namespace

float BinWidth(int cameraModel, int freqRange) {
    const bool model2 = cameraModel == 2;
    if (freqRange == 1) {
        return model2 ? 97.65625f : 95.36743f;
    }
    return model2 ? 24.41406f : 23.84186f;
}

// 1000 Hz at 23.84186 Hz per bin is 41.943 bins; times 577/1024 that is 23.63, truncated to column
// 23.
int FrequencyColumn(int frequencyHz, float binWidth, int width) {
    const float bins = static_cast<float>(frequencyHz) / binWidth;
    const float scale = static_cast<float>(width / 1024.0);
    // Bounded so that a nonsense setting cannot overflow the conversion.
    return static_cast<int>(std::clamp(bins * scale, -1.0e6f, 1.0e6f));
}

// Each factor brings a band's top to 255: a top value of 80 gives z = 20 and a blue factor of
// 12.75, so level 20 is full blue.
SpectrogramScale MakeSpectrogramScale(int spectrogramMaxDb) {
    SpectrogramScale scale;
    scale.z = static_cast<float>(spectrogramMaxDb) * 0.25f;
    scale.blueFactor = 255.0f / scale.z;
    scale.redFactor = 255.0f / (2.0f * scale.z);
    scale.greenFactor = 255.0f / (3.0f * scale.z);
    scale.whiteFactor = 255.0f / (4.0f * scale.z);
    return scale;
}

QRgb SpectrogramColour(float level, const SpectrogramScale& scale) {
    if (!(level > 0.0f)) {
        return graph::kBlack;
    }
    // Bands run up to z, 2z, 3z and beyond; with top 80, level 30 falls in the second band, giving
    // red int(30 * 6.375) = 191 and blue 64.
    if (level <= scale.z) {
        return qRgb(0, 0, Channel(level * scale.blueFactor));
    }
    if (level <= 2.0f * scale.z) {
        const int red = Channel(level * scale.redFactor);
        return qRgb(red, 0, 255 - red);
    }
    if (level <= 3.0f * scale.z) {
        return qRgb(255, Channel(level * scale.greenFactor), 0);
    }
    return qRgb(255, 255, Channel(level * scale.whiteFactor));
}

SpectrogramPalette::SpectrogramPalette(int spectrogramMaxDb) : m_maxDb(spectrogramMaxDb) {
    const SpectrogramScale scale = MakeSpectrogramScale(spectrogramMaxDb);
    m_bandTop = {scale.z, 2.0f * scale.z, 3.0f * scale.z};
    // Band 0 has factor 0, so its product, and hence its table index, is always 0.
    m_factor = {0.0f, scale.blueFactor, scale.redFactor, scale.greenFactor, scale.whiteFactor};
    for (int c = 0; c < 256; ++c) {
        m_colours[0][c] = graph::kBlack;
        m_colours[1][c] = qRgb(0, 0, c);
        m_colours[2][c] = qRgb(c, 0, 255 - c);
        m_colours[3][c] = qRgb(255, c, 0);
        m_colours[4][c] = qRgb(255, 255, c);
    }
}

void DrawSpectrogramRows(QImage& image, const float* rows, int count, int firstPlace,
                         const SpectrogramPalette& palette) {
    using namespace graph;
    PixelCanvas canvas(image);
    const auto& sampleIndex = RowSampleIndex();
    const int height = kSpectrogramHeight;
    // A negative count draws nothing, and places past kMaxRows - 1 are dropped, so rows never run
    // off the right edge.
    const int first = std::clamp(firstPlace, 0, kMaxRows);
    const int last = std::min(first + std::max(count, 0), kMaxRows);
    for (int place = first; place < last; ++place) {
        const float* row = rows + static_cast<size_t>(place - first) * CurveSnapshot::kLevels;
        // Place 170 covers columns 510..512, the last three of the 513-column image.
        const int x = kColumnsPerRow * place;
        // Pixel row 0 is never written here; rows 1..434 are, and the bottom one is covered again
        // by the frame drawn afterwards.
        for (int k = 1; k < height; ++k) {
            const QRgb colour = palette.Colour(row[sampleIndex[k]]);
            QRgb* pixels = canvas.Row(height - k) + x;
            pixels[0] = colour;
            pixels[1] = colour;
            pixels[2] = colour;
        }
    }
}

void DrawSpectrogramFrame(QImage& image) {
    PixelCanvas(image).Frame(graph::kFrame);
}

void BuildSpectrogram(QImage& image, const float* rows, int rowCount,
                      const SpectrogramPalette& palette) {
    using namespace graph;
    EnsureImage(image, kSpectrogramWidth, kSpectrogramHeight);
    // A null `rows` gives a count of 0, so only the frame is drawn; ten rows fill places 161..170,
    // putting the newest against the right edge.
    const int count = rows ? std::clamp(rowCount, 0, kMaxRows) : 0;
    DrawSpectrogramRows(image, rows, count, kMaxRows - count, palette);
    DrawSpectrogramFrame(image);
}

void BuildSpectrogram(QImage& image, const float* rows, int rowCount, int spectrogramMaxDb) {
    BuildSpectrogram(image, rows, rowCount, SpectrogramPalette(spectrogramMaxDb));
}

void BuildColourBar(QImage& image) {
    using namespace graph;
    EnsureImage(image, kColourBarWidth, kColourBarHeight);
    PixelCanvas canvas(image);
    const int height = kColourBarHeight;
    // With 435 rows q is 108: j = 0 black, 1..108 blue ramp, 109..216 blue to red, 217..324 red to
    // yellow, 325..434 yellow to white.
    const int q = height / 4;
    for (int j = 0; j < height; ++j) {
        int red = 0;
        int green = 0;
        int blue = 0;
        if (j == 0) {
        } else if (j <= q) {
            blue = j * 255 / q;
        } else if (j <= 2 * q) {
            red = (j - q) * 255 / q;
            blue = 255 - red;
        } else if (j <= 3 * q) {
            red = 255;
            green = (j - 2 * q) * 255 / q;
        } else {
            red = 255;
            green = 255;
            // Blue starts at 191 for j = 325 and reaches 255 at j = 432.
            blue = std::min(j * 255 / (4 * q), 255);
        }
        // j counts up from the bottom row.
        std::fill_n(canvas.Row(height - 1 - j), kColourBarWidth, qRgb(red, green, blue));
    }
    canvas.Frame(kFrame);
}

void DrawSpectrum(QImage& image, const CurveSnapshot& curves, const GraphSettings& settings,
                  DbRange range) {
    using namespace graph;
    EnsureImage(image, kSpectrumWidth, kSpectrumHeight);
    PixelCanvas canvas(image);
    const int w = kSpectrumWidth;
    const int h = kSpectrumHeight;
    // The default range 0..160 gives a span of 161, 2.702 px/dB and a baseline at 435 - 81 = 354.
    const int span = std::max(range.max - range.min + 1, 1);
    const double pixelsPerDb = static_cast<double>(h) / span;
    const int baseLine = h - static_cast<int>(kLevelOffsetDb * pixelsPerDb);

    canvas.Fill(kBlack);
    canvas.Frame(kSpectrumBorder);

    static constexpr QRgb kCurveColours[CGraphCurves::kSlotCount] = {kLiveCurve, kSecondCurve,
                                                                     kNgCurve};
    for (int slot = 0; slot < CGraphCurves::kSlotCount; ++slot) {
        // The curve in slot kNgSlot - 1 is drawn only while settings.ngLatched is set.
        if (!curves.valid[slot] || (slot == CGraphCurves::kNgSlot - 1 && !settings.ngLatched)) {
            continue;
        }
        const auto& levels = curves.levels[slot];
        // Each curve starts at the baseline in column 0, then joins one sampled level per column;
        // because Line stops short of its end, each segment leaves that pixel to start the next
        // one.
        int x = 0;
        int y = baseLine;
        for (int i = 1; i < w; ++i) {
            const int index = static_cast<int>(1024.0 / w * i);
            const int nextY = CurveY(levels[index], pixelsPerDb, h);
            canvas.Line(x, y, i, nextY, kCurveColours[slot]);
            x = i;
            y = nextY;
        }
    }

    // The 1 kHz grid keeps the 25 kHz bin width in both ranges.
    const float gridBin = BinWidth(settings.cameraModel, 0);
    // 24 lines at 1..24 kHz, running from row 1 to row h - 2, so the border stays whole.
    for (int f = 1000; f <= 24000; f += 1000) {
        const int x = FrequencyColumn(f, gridBin, w);
        canvas.Line(x, 1, x, h - 1, kGrid);
    }
    // One line per 10 dB; more lines than pixel rows would only draw over each other (and a
    // scale from an unchecked setting would keep the UI thread for seconds).
    const long long wanted = (static_cast<long long>(settings.spectrumMaxDb) + kLevelOffsetDb) / 10;
    const int dbLines = static_cast<int>(std::clamp<long long>(wanted, 0, h));
    for (int i = 1; i < dbLines; ++i) {
        const int y = h - static_cast<int>(10 * i * pixelsPerDb);
        canvas.Line(1, y, w - 1, y, kGrid);
    }

    if (settings.filterDisplay == 1) {
        const float bin = BinWidth(settings.cameraModel, settings.freqRange);
        // The two edges of the measurement band use the bin width of the selected range, unlike
        // the grid.
        for (int f : {settings.freqMax, settings.freqMin}) {
            const int x = LineColumn(f, bin);
            canvas.Line(x, 1, x, h - 1, kRangeMarker);
        }
        for (const SensorFilter& filter : settings.filters) {
            if (filter.enable != 1) {
                continue;
            }
            const int x1 = LineColumn(filter.freq_max, bin);
            const int x2 = LineColumn(filter.freq_min, bin);
            // Each side runs up from the bottom edge and stops one row below y; the top edge then
            // joins the two sides at y.
            const int y = CurveY(static_cast<float>(filter.inspection_level), pixelsPerDb, h);
            canvas.Line(x1, h, x1, y, kFilterBox);
            canvas.Line(x2, h, x2, y, kFilterBox);
            canvas.Line(x1, y, x2, y, kFilterBox);
        }
    }

    // Drawn last so the baseline shows over the curves and the grid.
    canvas.Line(1, baseLine, w - 1, baseLine, kRangeMarker);
}
