// The spectrogram kept between paints against the build from every queued row that each paint
// used to make, and the colour table against the colour formula: the operator must see the same
// pixels either way.
#include "display/FrequencyGraphRender.h"
#include "display/KeptSpectrogram.h"
#include "sensor/SpectrogramQueue.h"

#include <QImage>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// Where two images first differ ("" when they are equal).
std::string FirstDifference(const QImage& actual, const QImage& expected) {
    if (actual.size() != expected.size() || actual.format() != expected.format()) {
        return "size or format";
    }
    for (int y = 0; y < actual.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
        const auto* e = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        for (int x = 0; x < actual.width(); ++x) {
            if (a[x] != e[x]) {
                char text[96];
                std::snprintf(text, sizeof text, "(%d, %d): #%06x instead of #%06x", x, y,
                              a[x] & 0xffffffu, e[x] & 0xffffffu);
                return text;
            }
        }
    }
    return {};
}

// A spectrum row across all colour bands, a little below zero too, and now and then a level on
// a band edge, NaN or an infinity.
std::array<float, 1024> RandomRow(std::mt19937& random, int maxDb) {
    std::uniform_real_distribution<float> level(-5.0f, static_cast<float>(maxDb) + 10.0f);
    std::uniform_int_distribution<int> special(0, 400);
    const float z = static_cast<float>(maxDb) * 0.25f;
    const float odd[] = {z,
                         2.0f * z,
                         3.0f * z,
                         0.0f,
                         std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    std::array<float, 1024> row;
    for (float& value : row) {
        const int pick = special(random);
        value = pick < static_cast<int>(std::size(odd)) ? odd[pick] : level(random);
    }
    return row;
}

struct Sequence {
    const char* name;
    unsigned seed;
    int paints;
    int maxRowsPerPaint;  // 0 .. this many rows arrive before each paint
    int clearPercent;     // a run start empties the queue
    int blankPercent;     // a run start blanks the image too
    int scalePercent;     // the operator picks another Spectrogram_MAX_DB
};

TEST(KeptSpectrogramTest, EveryPaintShowsThePixelsOfABuildFromEveryQueuedRow) {
    const Sequence sequences[] = {
        {"up to two rows a paint, from empty to full and on", 1, 220, 2, 0, 0, 0},
        {"bursts beyond a full queue", 2, 30, 400, 0, 0, 0},
        {"a few rows a paint, queue emptied now and then", 3, 150, 4, 8, 0, 0},
        {"run starts that blank the image", 4, 120, 6, 8, 6, 0},
        {"colour scale changes while filling and full", 5, 150, 3, 2, 0, 10},
        {"everything at once", 6, 180, 12, 5, 3, 5},
    };
    const int scales[] = {30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130};
    for (const Sequence& sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        std::mt19937 random(sequence.seed);
        std::uniform_int_distribution<int> percent(0, 99);
        std::uniform_int_distribution<int> rowCount(0, sequence.maxRowsPerPaint);
        std::uniform_int_distribution<int> scaleIndex(0, static_cast<int>(std::size(scales)) - 1);
        CSpectrogramQueue queue;
        CKeptSpectrogram kept;
        // The image the graph held before: black, rebuilt from every queued row on each paint.
        QImage rebuilt(graph::kSpectrogramWidth, graph::kSpectrogramHeight, QImage::Format_RGB32);
        rebuilt.fill(graph::kBlack);
        std::vector<float> all(static_cast<size_t>(graph::kMaxRows) * 1024);
        int maxDb = 80;
        bool rebuildDue = true;
        for (int paint = 0; paint < sequence.paints; ++paint) {
            if (percent(random) < sequence.clearPercent) {
                queue.ClearRows();
                if (percent(random) < sequence.blankPercent * 100 / sequence.clearPercent) {
                    kept.Clear();
                    rebuilt.fill(graph::kBlack);
                    rebuildDue = true;
                }
            }
            if (percent(random) < sequence.scalePercent) {
                const int next = scales[scaleIndex(random)];
                rebuildDue = rebuildDue || next != maxDb;
                maxDb = next;
            }
            for (int n = rowCount(random); n > 0; --n) {
                queue.PushRow(RandomRow(random, maxDb).data());
            }

            // Qt changes the key whenever pixels may have been written.
            const qint64 keyBefore = kept.Image().cacheKey();
            const bool changed = kept.Update(queue, maxDb);
            const int count = queue.CopyRows(all.data(), graph::kMaxRows);
            BuildSpectrogram(rebuilt, all.data(), count, maxDb);

            if (kept.Image() != rebuilt) {
                ASSERT_EQ(FirstDifference(kept.Image(), rebuilt), "")
                    << "paint " << paint << ", " << count << " rows, max " << maxDb;
            }
            ASSERT_EQ(kept.LastUpdateWasRebuild(), rebuildDue) << "paint " << paint;
            rebuildDue = false;
            // Without a change the pane is not repainted, so no pixel may have been touched.
            ASSERT_TRUE(changed || kept.Image().cacheKey() == keyBefore) << "paint " << paint;
        }
    }
}

// Levels where a colour changes: the band edges, every step of a channel and their neighbours.
std::vector<float> EdgeLevels(int maxDb) {
    const SpectrogramScale scale = MakeSpectrogramScale(maxDb);
    std::vector<float> levels;
    const auto around = [&levels](float level) {
        levels.push_back(level);
        levels.push_back(std::nextafter(level, -std::numeric_limits<float>::infinity()));
        levels.push_back(std::nextafter(level, std::numeric_limits<float>::infinity()));
    };
    for (float edge : {scale.z, 2.0f * scale.z, 3.0f * scale.z, 4.0f * scale.z}) {
        around(edge);
    }
    for (float factor : {scale.blueFactor, scale.redFactor, scale.greenFactor, scale.whiteFactor}) {
        for (int channel = 0; channel <= 256; ++channel) {
            around(static_cast<float>(channel) / factor);
        }
    }
    return levels;
}

TEST(SpectrogramPaletteTest, GivesTheColourOfTheFormulaForEveryKindOfLevel) {
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                              -std::numeric_limits<float>::quiet_NaN(),
                              kInfinity,
                              -kInfinity,
                              0.0f,
                              -0.0f,
                              std::numeric_limits<float>::denorm_min(),
                              -std::numeric_limits<float>::denorm_min(),
                              std::numeric_limits<float>::min(),
                              std::numeric_limits<float>::max(),
                              std::numeric_limits<float>::lowest(),
                              1.0e-30f,
                              1.0e30f};
    std::mt19937 random(29);
    std::uniform_int_distribution<std::uint32_t> bits;
    // The popups give 30 .. 130; the others show the table holds for any top value.
    for (int maxDb :
         {-40, -1, 0, 1, 7, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 131, 1000}) {
        const SpectrogramPalette palette(maxDb);
        const SpectrogramScale scale = MakeSpectrogramScale(maxDb);
        std::vector<float> levels(std::begin(specials), std::end(specials));
        const std::vector<float> edges = EdgeLevels(maxDb);
        levels.insert(levels.end(), edges.begin(), edges.end());
        std::uniform_real_distribution<float> usual(-10.0f,
                                                    std::abs(static_cast<float>(maxDb)) + 20.0f);
        for (int i = 0; i < 20000; ++i) {
            levels.push_back(usual(random));
            const std::uint32_t pattern = bits(random);
            float any;
            std::memcpy(&any, &pattern, sizeof any);
            levels.push_back(any);
        }
        int wrong = 0;
        for (float level : levels) {
            const QRgb expected = SpectrogramColour(level, scale);
            const QRgb actual = palette.Colour(level);
            if (actual != expected && ++wrong <= 3) {
                ADD_FAILURE() << "max " << maxDb << " level " << std::hexfloat << level << " ("
                              << std::defaultfloat << level << "): #" << std::hex
                              << (actual & 0xffffffu) << " instead of #" << (expected & 0xffffffu);
            }
        }
        EXPECT_EQ(wrong, 0) << "max " << maxDb << " of " << levels.size() << " levels";
    }
}

}  // namespace
