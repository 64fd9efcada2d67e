/*
 * Checks the picture routines against hand-traced values and against plain per-pixel reference
 * code written here. The routines are Bayer demosaicing to BGRA, darkening outside an inspection
 * area, area outlines, colouring the acoustic map by level, spot markers and spot examination,
 * thermal colouring, and halving or doubling a picture for the pane. The first tests pin single
 * pixels to worked numbers. The vectorised tests run random frames of every size in kFrameSizes
 * through both the library and the reference, and require identical output. Most buffers carry
 * guard regions with a known fill, so a write past either end of the picture shows up as a changed
 * guard.
 */
#include "sensor/PictureProcessing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

// Pixels are 32 bits: blue in bits 0-7, green in 8-15, red in 16-23 and alpha in 24-31, which is
// checked separately where it matters.
int Blue(BgraPixel p) {
    return p & 0xFF;
}
int Green(BgraPixel p) {
    return (p >> 8) & 0xFF;
}
int Red(BgraPixel p) {
    return (p >> 16) & 0xFF;
}
// Builds a pixel with alpha always 255, so any expected value built here also requires the code
// under test to leave touched pixels opaque.
BgraPixel Bgr(int b, int g, int r) {
    return 0xFF000000u | r << 16 | g << 8 | b;
}

// Area bounds are inclusive at both ends: DarkenTest keeps x 2..4 and y 1..3 for Area(2, 1, 4, 3).
InspectionArea Area(int x1, int y1, int x2, int y2) {
    InspectionArea a;
    a.area_rect_x1 = x1, a.area_rect_y1 = y1, a.area_rect_x2 = x2, a.area_rect_y2 = y2;
    return a;
}

// A 6 x 4 mosaic whose value at (x, y) is 10 * y + x + 1, so every mean is easy to check.
struct Mosaic {
    static constexpr int w = 6, h = 4;
    std::vector<uint8_t> raw;
    std::vector<BgraPixel> out;
    // Demosaics once, at construction. Because the raw values are linear in x and y, the mean of
    // any symmetric set of neighbours equals the centre value, so the interior cases expect one
    // number in all three channels. The mirrored borders break that symmetry, which gives the
    // border cases their differing values.
    Mosaic() : raw(w * h), out(w * h) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                raw[y * w + x] = static_cast<uint8_t>(10 * y + x + 1);
        DemosaicToBgra(raw.data(), w, h, out.data());
    }
    int v(int x, int y) const { return raw[y * w + x]; }
    BgraPixel at(int x, int y) const { return out[y * w + x]; }
};

// One pixel to check: its position and the three channel values DemosaicToBgra must produce there.
// PrintTo names the gtest case after it.
struct SiteCase {
    const char* name;
    int x, y;
    int blue, green, red;
    friend void PrintTo(const SiteCase& c, std::ostream* os) { *os << c.name; }
};

class DemosaicSiteTest : public ::testing::TestWithParam<SiteCase> {};

TEST_P(DemosaicSiteTest, GivesTheDefinedMeans) {
    const Mosaic m;
    const SiteCase& c = GetParam();
    const BgraPixel p = m.at(c.x, c.y);
    EXPECT_EQ(Blue(p), c.blue);
    EXPECT_EQ(Green(p), c.green);
    EXPECT_EQ(Red(p), c.red);
    EXPECT_EQ(p >> 24, 255u);
}

// Interior: blue site (3,2)... rows are counted from 0: row 2 is even, so x odd is blue.
INSTANTIATE_TEST_SUITE_P(
    Sites, DemosaicSiteTest,
    ::testing::Values(
        // blue (3,2)=24: green = (23+25+14+34)/4 = 24, red = (13+15+33+35)/4 = 24
        SiteCase{"BlueSite", 3, 2, 24, 24, 24},
        // red (2,1)=13: green = (12+14+3+23)/4 = 13, blue = (2+4+22+24)/4 = 13
        SiteCase{"RedSite", 2, 1, 13, 13, 13},
        // green in even row (2,2)=23: blue = (22+24)/2, red = (13+33)/2
        SiteCase{"GreenEvenRow", 2, 2, 23, 23, 23},
        // green in odd row (3,1)=14: red = (13+15)/2, blue = (4+24)/2
        SiteCase{"GreenOddRow", 3, 1, 14, 14, 14},
        // border, mirrored: green (0,0)=1: blue = (2+2)/2, red = (11+11)/2
        SiteCase{"CornerGreen", 0, 0, 2, 1, 11},
        // border blue (5,0)=6: green = (5+5+16+16)/4 = 10, red = (15+15+15+15)/4 = 15
        SiteCase{"RightEdgeBlue", 5, 0, 6, 10, 15},
        // border red (0,3)=31: green = (32+32+21+21)/4 = 26, blue = (22+22+22+22)/4 = 22
        SiteCase{"BottomLeftRed", 0, 3, 22, 26, 31}));

TEST(DemosaicTest, TruncatesMeansOnANonLinearFixture) {
    // Blue site with neighbours 0, 0, 0, 3 (mean 0.75 -> 0) and diagonals 1, 1, 1, 0 (-> 0).
    std::vector<uint8_t> raw(4 * 4, 0);
    raw[1 * 4 + 1] = 3;  // above the blue site (1,2)
    // The blue site itself; the output's blue channel is this raw value unchanged.
    raw[2 * 4 + 1] = 200;
    // Diagonals (0,1), (2,1) and (0,3) get 1 while (2,3) stays 0, so the diagonal sum is 3 and its
    // mean truncates to 0.
    raw[1 * 4 + 0] = 1, raw[1 * 4 + 2] = 1, raw[3 * 4 + 0] = 1;
    std::vector<BgraPixel> out(16);
    DemosaicToBgra(raw.data(), 4, 4, out.data());
    const BgraPixel p = out[2 * 4 + 1];
    EXPECT_EQ(Blue(p), 200);
    EXPECT_EQ(Green(p), 0);  // (0 + 0 + 3 + 0) / 4
    EXPECT_EQ(Red(p), 0);    // (1 + 1 + 1 + 0) / 4
}

// Outside pixels fall from 200 to 50, a quarter. The inclusive bounds keep column 4 and row 3 at
// full brightness.
TEST(DarkenTest, OnlyPixelsOutsideTheAreaAreQuartered) {
    std::vector<uint8_t> raw(8 * 6, 200);
    DarkenOutsideArea(raw.data(), 8, 6, Area(2, 1, 4, 3));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 2 && x <= 4 && y >= 1 && y <= 3;
            EXPECT_EQ(raw[y * 8 + x], inside ? 200 : 50) << x << "," << y;
        }
}

// An area lying partly or wholly off an 8 x 6 picture, or inverted, together with how many pixels
// it should leave undarkened.
struct BadAreaCase {
    const char* name;
    InspectionArea area;
    int keptPixels;  // pixels left at full brightness in an 8 x 6 picture
    friend void PrintTo(const BadAreaCase& c, std::ostream* os) { *os << c.name; }
};

class BadAreaTest : public ::testing::TestWithParam<BadAreaCase> {};

TEST_P(BadAreaTest, IsClippedAndNeverWritesOutside) {
    // Guard bytes around the picture catch a write outside the buffer.
    std::vector<uint8_t> buffer(8 * 6 + 64, 200);
    // The picture starts 32 bytes into the buffer, leaving 32 guard bytes before its 48 and 32
    // after.
    uint8_t* raw = buffer.data() + 32;
    DarkenOutsideArea(raw, 8, 6, GetParam().area);
    int kept = 0;
    // Pixels still at 200 are the kept ones, since darkened ones become 50.
    for (int i = 0; i < 48; ++i)
        kept += raw[i] == 200;
    EXPECT_EQ(kept, GetParam().keptPixels);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(buffer[i], 200);
        EXPECT_EQ(buffer[32 + 48 + i], 200);
    }
    // The outline is checked only for staying inside the picture, with 32 zero guard pixels at
    // each end.
    std::vector<BgraPixel> pixels(8 * 6 + 64, 0);
    DrawAreaOutline(pixels.data() + 32, 8, 6, GetParam().area, 2, false);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(pixels[i], 0u);
        EXPECT_EQ(pixels[32 + 48 + i], 0u);
    }
}

// Area(6, 4, 1279, 799) clips to x 6..7 and y 4..5, keeping 4 pixels. WhollyOutside and Inverted
// have no inside, so every pixel is darkened.
INSTANTIATE_TEST_SUITE_P(Areas, BadAreaTest,
                         ::testing::Values(BadAreaCase{"PartlyLeftAndAbove", Area(-5, -5, 1, 1), 4},
                                           BadAreaCase{"BeyondRightAndBottom",
                                                       Area(6, 4, 1279, 799), 4},
                                           BadAreaCase{"WhollyOutside", Area(20, 20, 30, 30), 0},
                                           BadAreaCase{"Inverted", Area(5, 1, 2, 3), 0},
                                           BadAreaCase{"WholePicture", Area(0, 0, 7, 5), 48}));

TEST(OutlineTest, ColourAndThicknessFollowTheModel) {
    std::vector<BgraPixel> pixels(10 * 10, Bgr(1, 1, 1));
    // Thickness 1 with the flag false draws in red. The corner (2,2) and the bottom-edge pixel
    // (5,7) change, but the pixel one step in at (3,3) does not.
    DrawAreaOutline(pixels.data(), 10, 10, Area(2, 2, 7, 7), 1, false);
    EXPECT_EQ(pixels[2 * 10 + 2], Bgr(0, 0, 255));
    EXPECT_EQ(pixels[7 * 10 + 5], Bgr(0, 0, 255));
    EXPECT_EQ(pixels[3 * 10 + 3], Bgr(1, 1, 1));  // one pixel only

    // Thickness 2 with the flag true draws in green, adding a second line inside the first. Row 3
    // is painted; row 1 outside the area and row 4 further in are not.
    DrawAreaOutline(pixels.data(), 10, 10, Area(2, 2, 7, 7), 2, true);
    EXPECT_EQ(pixels[2 * 10 + 4], Bgr(0, 255, 0));
    EXPECT_EQ(pixels[3 * 10 + 4], Bgr(0, 255, 0));  // second line inside
    EXPECT_EQ(pixels[1 * 10 + 4], Bgr(1, 1, 1));    // not outside
    EXPECT_EQ(pixels[4 * 10 + 4], Bgr(1, 1, 1));
}

// One level against a maximum of 50, one starting blue value and one model. The pixel's green and
// red both start at 100.
struct OverlayCase {
    const char* name;
    float level;  // with maximum 50
    int blueIn;   // blue value before (decides k)
    int model;
    BgraPixel expected;  // for a pixel starting at (blueIn, 100, 100)
    friend void PrintTo(const OverlayCase& c, std::ostream* os) { *os << c.name; }
};

class OverlayTest : public ::testing::TestWithParam<OverlayCase> {};

TEST_P(OverlayTest, CellColourFollowsTheTable) {
    const OverlayCase& c = GetParam();
    // The picture is exactly one map cell for the model, so its single level colours every pixel
    // and all of them must come out equal.
    const int cell = CellSize(c.model);
    std::vector<BgraPixel> pixels(cell * cell, Bgr(c.blueIn, 100, 100));
    const float levels[1] = {c.level};
    ColourAcousticMap(pixels.data(), cell, cell, c.model, levels, 1, 1, 50.0f);
    for (BgraPixel p : pixels) {
        ASSERT_EQ(p, c.expected);
    }
}

// WithinTenth: 49.95 is within 0.1 of 50, and blue 160 gives k = 160 / 3 = 53. So blue becomes
// 107, green 100 - 53 = 47, and red gains half of s, 100 + 25 = 125. WithinSixTenths: blue 255
// gives k = 127, and red 100 - 127 clamps to 0.
INSTANTIATE_TEST_SUITE_P(
    Rows, OverlayTest,
    ::testing::Values(
        // k: A > 200 -> A/2; > 150 -> A/3; > 100 -> A/4; else 0. s = 50 (model 2) or 20.
        OverlayCase{"AtMaximumModel2", 50.0f, 210, 2, Bgr(105, 0, 150)},
        OverlayCase{"AtMaximumModel3", 50.0f, 210, 3, Bgr(105, 0, 120)},
        OverlayCase{"WithinTenth", 49.95f, 160, 2, Bgr(107, 47, 125)},
        OverlayCase{"WithinTwoTenths", 49.85f, 120, 2, Bgr(90, 150, 150)},
        OverlayCase{"WithinFourTenths", 49.7f, 90, 3, Bgr(90, 110, 110)},
        OverlayCase{"WithinSixTenths", 49.5f, 255, 2, Bgr(128, 150, 0)},
        OverlayCase{"BelowSixTenths", 49.3f, 255, 2, Bgr(255, 100, 100)},
        OverlayCase{"DarkPixelAtMaximum", 50.0f, 0, 2, Bgr(0, 100, 150)}));

TEST(SpotMarkerTest, DiscsAddUpTowardsTheCentreAndClipAtTheEdge) {
    constexpr int w = kModel2Width, h = kModel2Height;
    std::vector<BgraPixel> pixels(w * h, Bgr(128, 128, 128));
    // Cell (10,10) is centred at pixel (52,52). That is cell/2 + cell * 10 with the 5-pixel cell
    // these expected centres imply for model 2.
    DrawSpotMarker(pixels.data(), w, h, 2, 10, 10, SpotStyle::First);
    const BgraPixel centre = pixels[52 * w + 52];
    // The centre lies in every disc that adds anything, n = 1..7. Each adds 3 * (8 - n), giving 3
    // * (7 + ... + 1) = 84, taken from blue and green and added to red.
    EXPECT_EQ(centre, Bgr(128 - 84, 128 - 84, 128 + 84));
    // Distance 3 lies in discs 2..8 (radius 4..16): 3 * (6 + 5 + ... + 0) = 63.
    EXPECT_EQ(pixels[52 * w + 55], Bgr(128 - 63, 128 - 63, 128 + 63));
    // 17 pixels to the right is beyond radius 14 of disc 7, the last disc that adds anything; disc
    // 8, radius 16, adds 0.
    EXPECT_EQ(pixels[52 * w + 52 + 17], Bgr(128, 128, 128));

    // The second style swaps the signs of green and red, so at cell (0,0)'s centre (2,2) green
    // rises by 84 and red falls by 84.
    DrawSpotMarker(pixels.data(), w, h, 2, 0, 0, SpotStyle::Second);
    EXPECT_EQ(pixels[2 * w + 2], Bgr(128 - 84, 128 + 84, 128 - 84));
    // The map's last cell: centre (317, 237), clipped without touching memory outside.
    DrawSpotMarker(pixels.data(), w, h, 2, 63, 47, SpotStyle::First);
    EXPECT_EQ(pixels[237 * w + 317], Bgr(128 - 84, 128 - 84, 128 + 84));
    // On a black model-3 picture, blue and green cannot drop below 0, so only red shows the 84.
    // The centre (1272, 792) of cell (79, 49) fits a 16-pixel cell.
    std::vector<BgraPixel> model3(kModel3Width * kModel3Height, Bgr(0, 0, 0));
    DrawSpotMarker(model3.data(), kModel3Width, kModel3Height, 3, 79, 49, SpotStyle::First);
    EXPECT_EQ(model3[792 * kModel3Width + 1272], Bgr(0, 0, 84));
}

// Three cells reach the maximum of 60. Only the two centred at (52,52) and (152,102), inside the
// pixel area, are handed to the callback; the one centred at (7,7) is not.
TEST(ExamineAreaSpotsTest, EveryInAreaCellAtTheMaximumIsExamined) {
    constexpr int w = kModel2Width, h = kModel2Height;
    std::vector<BgraPixel> pixels(w * h, Bgr(100, 100, 100));
    std::vector<float> levels(64 * 48, 40.0f);
    levels[10 * 64 + 10] = 60.0f;  // in the area
    levels[20 * 64 + 30] = 60.0f;  // in the area, shares the maximum
    levels[1 * 64 + 1] = 60.0f;    // outside the area
    std::vector<std::pair<int, int>> examined;
    // Records each examined cell and accepts only column 10, so one spot is accepted and one is
    // rejected.
    auto accept = [&](int c, int r, float) {
        examined.emplace_back(c, r);
        return c == 10;
    };
    const bool any = ExamineAreaSpots(pixels.data(), w, h, 2, levels.data(), 64, 48, 60.0f,
                                      Area(25, 25, 300, 200), accept, 1);
    // True with one acceptance; the second call, whose callback accepts nothing, returns false.
    EXPECT_TRUE(any);
    ASSERT_EQ(examined.size(), 2u);
    EXPECT_EQ(examined[0], std::make_pair(10, 10));
    EXPECT_EQ(examined[1], std::make_pair(30, 20));
    // The accepted spot gets the first style: red 100 + 84 at its centre.
    EXPECT_EQ(Red(pixels[52 * w + 52]), 184);          // accepted: first style
    // The rejected spot gets the second style because the last argument is 1: green 100 + 84.
    EXPECT_EQ(Green(pixels[102 * w + 152]), 184);      // rejected, shown in the second style
    EXPECT_EQ(pixels[7 * w + 7], Bgr(100, 100, 100));  // the outside cell is untouched

    std::vector<BgraPixel> plain(w * h, Bgr(100, 100, 100));
    EXPECT_FALSE(ExamineAreaSpots(
        plain.data(), w, h, 2, levels.data(), 64, 48, 60.0f, Area(25, 25, 300, 200),
        [](int, int, float) { return false; }, 0));
    EXPECT_EQ(plain[102 * w + 152], Bgr(100, 100, 100));  // no second style without the flag
}

TEST(ThermalTest, UniformFrameIsBlueAndBandsFollowTheScale) {
    // A uniform frame comes out pure blue in both corners checked.
    std::vector<uint16_t> values(kThermalWidth * kThermalHeight, 0xC000 | 12000);
    QImage bitmap;
    ASSERT_TRUE(ColourThermalFrame(values.data(), int(values.size()), bitmap));
    EXPECT_EQ(bitmap.size(), QSize(160, 120));
    EXPECT_EQ(bitmap.pixelColor(0, 0), QColor(0, 0, 255));
    EXPECT_EQ(bitmap.pixelColor(159, 119), QColor(0, 0, 255));

    // lo 0, hi 1024: e = 1/8, 3/8, 5/8, 7/8 and 1 (bit 14 is not part of the value); each band
    // gives 127.5, truncated to 127.
    values.assign(values.size(), 0);
    // The last value carries bit 14 on top of 1024. The rest of the frame stays 0, so (5,0) maps
    // to blue again.
    const int v[] = {128, 384, 640, 896, 1024 | 0x4000};
    for (int i = 0; i < 5; ++i)
        values[i] = static_cast<uint16_t>(v[i]);
    ASSERT_TRUE(ColourThermalFrame(values.data(), int(values.size()), bitmap));
    // Each band is a quarter of the scale. From blue to cyan green rises; from cyan to green blue
    // falls; from green to yellow red rises; from yellow to red green falls. 1/8 lies midway
    // through the first band.
    EXPECT_EQ(bitmap.pixelColor(0, 0), QColor(0, 127, 255));
    EXPECT_EQ(bitmap.pixelColor(1, 0), QColor(0, 255, 127));
    EXPECT_EQ(bitmap.pixelColor(2, 0), QColor(127, 255, 0));
    EXPECT_EQ(bitmap.pixelColor(3, 0), QColor(255, 127, 0));
    EXPECT_EQ(bitmap.pixelColor(4, 0), QColor(255, 0, 0));
    EXPECT_EQ(bitmap.pixelColor(5, 0), QColor(0, 0, 255));

    // A count of 100 does not cover the frame, and the call returns false.
    EXPECT_FALSE(ColourThermalFrame(values.data(), 100, bitmap));
}

}  // namespace

namespace {

// The definition written out pixel by pixel, as the reference for the vectorised interior.
BgraPixel ReferenceDemosaic(const std::vector<uint8_t>& raw, int w, int h, int x, int y) {
    // Mirrors without repeating the edge: x = -1 reads column 1 and x = w reads column w - 2. For
    // w = 1, column 1 lies outside the row, which is why the whole-frame test skips sizes below 2.
    auto at = [&](int xx, int yy) {
        xx = xx < 0 ? -xx : (xx >= w ? 2 * w - 2 - xx : xx);
        yy = yy < 0 ? -yy : (yy >= h ? 2 * h - 2 - yy : yy);
        return int(raw[yy * w + xx]);
    };
    const int p = at(x, y);
    // Integer division truncates every mean: neighbours 0, 0, 3 and 0 give 3 / 4 = 0.
    const int cross = (at(x - 1, y) + at(x + 1, y) + at(x, y - 1) + at(x, y + 1)) / 4;
    const int diagonal =
        (at(x - 1, y - 1) + at(x + 1, y - 1) + at(x - 1, y + 1) + at(x + 1, y + 1)) / 4;
    const int horizontal = (at(x - 1, y) + at(x + 1, y)) / 2;
    const int vertical = (at(x, y - 1) + at(x, y + 1)) / 2;
    // Blue sites are even rows at odd columns and red sites odd rows at even columns; the rest are
    // green. A green site takes blue from its row neighbours on even rows and from its column
    // neighbours on odd rows, and red the other way round.
    const bool evenRow = y % 2 == 0, evenColumn = x % 2 == 0;
    if (evenRow && !evenColumn)
        return Bgr(p, cross, diagonal);
    if (!evenRow && evenColumn)
        return Bgr(diagonal, cross, p);
    return evenRow ? Bgr(horizontal, p, vertical) : Bgr(vertical, p, horizontal);
}

}  // namespace

namespace {

// The vector code against the same steps written out one pixel at a time, on random frames of
// every picture size and on small ones whose widths leave every kind of tail.

uint32_t NextRandom(uint32_t& seed) {
    // A linear congruential step. Unsigned arithmetic wraps modulo 2^32, so each seed gives the
    // same frames on every run.
    seed = seed * 1664525u + 1013904223u;
    return seed;
}

std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed) {
    std::vector<uint8_t> bytes(count);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(NextRandom(seed) >> 24);
    return bytes;
}

// The darkening rule pixel by pixel: a right shift by two quarters the value (201 becomes 50), and
// bounds are inclusive. An inverted or off-picture area has no inside, so every pixel is darkened.
void ReferenceDarken(std::vector<uint8_t>& raw, int w, int h, const InspectionArea& a) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool inside = x >= a.area_rect_x1 && x <= a.area_rect_x2 && y >= a.area_rect_y1 &&
                                y <= a.area_rect_y2;
            if (!inside)
                raw[y * w + x] >>= 2;
        }
}

// Adds signed amounts per channel and saturates at 0 and 255. Rebuilding through Bgr sets alpha to
// 255, so the code under test must also leave touched pixels opaque.
void ReferenceAdd(BgraPixel& pixel, int dBlue, int dGreen, int dRed) {
    auto clamp = [](int v) { return std::clamp(v, 0, 255); };
    pixel = Bgr(clamp(Blue(pixel) + dBlue), clamp(Green(pixel) + dGreen), clamp(Red(pixel) + dRed));
}

void ReferenceOverlay(std::vector<BgraPixel>& pixels, int w, int h, int model,
                      const std::vector<float>& levels, int columns, int rows, float maximum) {
    // s is the full step and half is half of it: 50 and 25, or 20 and 10 for model 3.
    const int cell = CellSize(model), s = model == 3 ? 20 : 50, half = s / 2;
    const double m = maximum;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const double level = levels[r * columns + c];
            // Written as a negation so that a NaN level is skipped too. Levels more than 0.6 below
            // the maximum leave their cell unchanged.
            if (!(level >= m - 0.6))
                continue;
            // Cell rows and columns are clipped to the picture, so a map larger than the picture
            // touches nothing outside it.
            for (int y = r * cell; y < std::min((r + 1) * cell, h); ++y)
                for (int x = c * cell; x < std::min((c + 1) * cell, w); ++x) {
                    BgraPixel& p = pixels[y * w + x];
                    const int a = Blue(p);
                    // k comes from this pixel's blue value before any change: 180 gives 60, and
                    // 100 gives 0.
                    const int k = a > 200 ? a / 2 : a > 150 ? a / 3 : a > 100 ? a / 4 : 0;
                    if (level == m)
                        ReferenceAdd(p, -k, -k, s);
                    else if (level >= m - 0.1)
                        ReferenceAdd(p, -k, -k, half);
                    else if (level >= m - 0.2)
                        ReferenceAdd(p, -k, s, s);
                    else if (level >= m - 0.4)
                        ReferenceAdd(p, -k, half, half);
                    else
                        ReferenceAdd(p, -k, s, -k);
                }
        }
}

// A picture size together with the model that sets its cell size and colour steps.
struct FrameSize {
    int width, height, model;
};
constexpr FrameSize kFrameSizes[] = {{kModel3Width, kModel3Height, 3},
                                     {kModel2Width, kModel2Height, 2},
                                     {37, 5, 2},
                                     {1, 1, 2},
                                     {2, 3, 3},
                                     {95, 7, 3},
                                     {33, 33, 2},
                                     {64, 8, 3},
                                     {38, 5, 3},
                                     {3, 3, 3}};

TEST(VectorisedPictureTest, DarkeningEqualsThePixelRuleForOddAreas) {
    uint32_t seed = 7;
    for (const FrameSize& f : kFrameSizes) {
        const int w = f.width, h = f.height;
        // Ten areas per size: inside, crossing each edge, a single pixel, inverted (5,5,4,4), the
        // whole picture, one column overhanging both ends, and one wholly before the picture.
        const InspectionArea areas[] = {
            Area(10, 10, 309, 229),     Area(-3, -7, w - 2, 5),   Area(1, 1, 1, 1),
            Area(17, 3, w + 40, h - 2), Area(5, 5, 4, 4),         Area(0, 0, w - 1, h - 1),
            Area(33, -1, 33, h + 5),    Area(-100, -100, -1, -1), Area(w - 1, h - 1, w + 9, h + 9),
            Area(31, 2, 64, 3)};
        for (const InspectionArea& area : areas) {
            SCOPED_TRACE(::testing::Message() << w << "x" << h << " area " << area.area_rect_x1
                                              << "," << area.area_rect_y1 << " "
                                              << area.area_rect_x2 << "," << area.area_rect_y2);
            // Guard bytes on both sides catch a write outside the picture.
            std::vector<uint8_t> buffer = RandomBytes(static_cast<size_t>(w) * h + 128, ++seed);
            std::vector<uint8_t> expected(buffer.begin() + 64, buffer.end() - 64);
            ReferenceDarken(expected, w, h, area);
            const std::vector<uint8_t> before = buffer;
            DarkenOutsideArea(buffer.data() + 64, w, h, area);
            ASSERT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin() + 64));
            // Both guard regions must still hold the bytes they had before the call.
            ASSERT_TRUE(std::equal(before.begin(), before.begin() + 64, buffer.begin()));
            ASSERT_TRUE(std::equal(before.end() - 64, before.end(), buffer.end() - 64));
        }
    }
}

TEST(VectorisedPictureTest, OverlayEqualsTheTableForEveryBlueValueAndLevelClass) {
    uint32_t seed = 99;
    // The offsets put levels in each class, on each threshold, just either side of the 0.6 cut-off
    // (0.6 and 0.61) and far below it (3.0).
    const float maximum = 61.3f;
    // One of each class, the borders between them and the ones left out.
    const float offsets[] = {0.0f, 0.05f, 0.1f, 0.15f, 0.2f, 0.3f,
                             0.4f, 0.5f,  0.6f, 0.61f, 0.7f, 3.0f};
    for (const FrameSize& f : kFrameSizes) {
        const int w = f.width, h = f.height, cell = CellSize(f.model);
        // Maps that stop short of the picture, cover it exactly and reach beyond it.
        for (int extra : {-1, 0, 2}) {
            // The cells needed to cover the picture, rounded up, plus extra and never fewer than
            // 1. For w = 37 and a cell of 5 that is 8 columns, so 7, 8 and 10 are tried.
            const int columns = std::max((w + cell - 1) / cell + extra, 1);
            const int rows = std::max((h + cell - 1) / cell + extra, 1);
            std::vector<float> levels(columns * rows);
            for (auto& level : levels)
                level = maximum - offsets[NextRandom(seed) % std::size(offsets)];
            std::vector<BgraPixel> pixels(static_cast<size_t>(w) * h);
            for (size_t i = 0; i < pixels.size(); ++i)  // every blue value, the rest at random
                pixels[i] = (NextRandom(seed) & 0xFFFFFF00u) | static_cast<uint32_t>(i % 256);
            std::vector<BgraPixel> expected = pixels;
            ReferenceOverlay(expected, w, h, f.model, levels, columns, rows, maximum);
            ColourAcousticMap(pixels.data(), w, h, f.model, levels.data(), columns, rows, maximum);
            ASSERT_EQ(pixels, expected) << w << "x" << h << " map " << columns << "x" << rows;
        }
    }
}

TEST(VectorisedPictureTest, DemosaicOfWholeFramesEqualsTheDefinition) {
    uint32_t seed = 3;
    for (const FrameSize& f : kFrameSizes) {
        const int w = f.width, h = f.height;
        if (w < 2 || h < 2)
            continue;  // the mirrored neighbours need a second row and column
        const std::vector<uint8_t> raw = RandomBytes(static_cast<size_t>(w) * h, ++seed);
        std::vector<BgraPixel> out(static_cast<size_t>(w) * h);
        DemosaicToBgra(raw.data(), w, h, out.data());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(out[y * w + x], ReferenceDemosaic(raw, w, h, x, y))
                    << w << "x" << h << " at " << x << "," << y;
    }
}

void ReferenceMarker(std::vector<BgraPixel>& pixels, int w, int h, int model, int column, int row,
                     SpotStyle style) {
    // Discs grow by 2 pixels per step for model 2 and by 8 for model 3. The centre is the middle
    // of the cell, cell/2 + cell * index.
    const int cell = CellSize(model), step = model == 3 ? 8 : 2;
    const int cx = cell / 2 + cell * column, cy = cell / 2 + cell * row;
    // The first style lowers blue and green and raises red; the second lowers blue and red and
    // raises green.
    const int sign = style == SpotStyle::First ? 1 : -1;
    // Disc n has radius step * n and adds 3 * (8 - n), so disc 8 adds nothing and is skipped. A
    // point near the centre lies in every larger disc too and receives each of their amounts.
    for (int n = 8; n >= 1; --n) {
        const int radius = step * n, m = 3 * (8 - n);
        if (m == 0)
            continue;
        for (int y = std::max(cy - radius, 0); y <= std::min(cy + radius, h - 1); ++y)
            for (int x = std::max(cx - radius, 0); x <= std::min(cx + radius, w - 1); ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius)
                    ReferenceAdd(pixels[y * w + x], -m, -sign * m, sign * m);
    }
}

TEST(VectorisedPictureTest, SpotMarkerEqualsTheDiscsOneAfterAnother) {
    uint32_t seed = 5;
    for (const FrameSize& f : kFrameSizes) {
        const int w = f.width, h = f.height, cell = CellSize(f.model);
        std::vector<BgraPixel> pixels(static_cast<size_t>(w) * h);
        for (auto& p : pixels)
            p = NextRandom(seed);
        // Cells in the corners, on the edges, in the middle and beyond the picture.
        const int lastColumn = (w - 1) / cell, lastRow = (h - 1) / cell;
        const std::pair<int, int> cells[] = {
            {0, 0},       {lastColumn, lastRow}, {lastColumn / 2, lastRow / 2},
            {0, lastRow}, {lastColumn + 2, 1},   {-1, -1}};
        for (const auto& [column, row] : cells)
            for (SpotStyle style : {SpotStyle::First, SpotStyle::Second}) {
                std::vector<BgraPixel> expected = pixels;
                ReferenceMarker(expected, w, h, f.model, column, row, style);
                // pixels keeps the marks of earlier calls, and expected is copied from it each
                // time, so each call is compared on its own.
                DrawSpotMarker(pixels.data(), w, h, f.model, column, row, style);
                ASSERT_EQ(pixels, expected) << w << "x" << h << " cell " << column << "," << row;
            }
    }
}

// The pane's picture: each output pixel is the rounded mean of its 2 x 2 block (halving) or a
// copy of its source pixel (doubling), at the turned place when the picture is turned.
TEST(PanePictureTest, HalvingAndDoublingEqualThePixelRuleBothWaysRound) {
    uint32_t seed = 11;
    for (const FrameSize& f : kFrameSizes) {
        const int w = f.width, h = f.height;
        std::vector<BgraPixel> in(static_cast<size_t>(w) * h);
        for (auto& p : in)
            p = NextRandom(seed);
        for (bool turned : {false, true}) {
            SCOPED_TRACE(::testing::Message() << w << "x" << h << (turned ? " turned" : ""));
            // Halving: a wider output line than needed, its tail and the guard rows untouched.
            const int hw = w / 2, hh = h / 2, stride = hw + 3;
            std::vector<BgraPixel> half(static_cast<size_t>(stride) * (hh + 2), 0x12345678u);
            HalvePicture(in.data(), w, h, turned, half.data() + stride, stride * 4);
            for (int y = 0; y < hh + 2; ++y)
                for (int x = 0; x < stride; ++x) {
                    BgraPixel expected = 0x12345678u;
                    if (y >= 1 && y <= hh && x < hw) {
                        // Turned means rotated half a turn: output (x, y) reads block (hw - 1 - x,
                        // hh - 1 - (y - 1)), where y - 1 removes the guard row.
                        const int sx = turned ? hw - 1 - x : x, sy = turned ? hh - y : y - 1;
                        expected = 0;
                        for (int c = 0; c < 32; c += 8) {
                            uint32_t sum = 0;
                            for (int dy = 0; dy < 2; ++dy)
                                for (int dx = 0; dx < 2; ++dx)
                                    sum += (in[(2 * sy + dy) * w + 2 * sx + dx] >> c) & 0xFF;
                            // Per channel, alpha included: the four bytes plus 2, divided by 4,
                            // round halves up. For example, 1 + 2 + 2 + 2 = 7 gives 9 / 4 = 2.
                            expected |= ((sum + 2) / 4) << c;
                        }
                    }
                    ASSERT_EQ(half[y * stride + x], expected) << "halved at " << x << "," << y;
                }
            const int dw = 2 * w, dh = 2 * h;
            // One extra pixel per line beyond the doubled width, which must keep its fill value.
            std::vector<BgraPixel> twice(static_cast<size_t>(dw + 1) * dh, 0x12345678u);
            DoublePicture(in.data(), w, h, turned, twice.data(), (dw + 1) * 4);
            for (int y = 0; y < dh; ++y)
                for (int x = 0; x <= dw; ++x) {
                    // Each source pixel fills a 2 x 2 block. When turned, the source is mirrored
                    // in both directions, so x = 0 reads column w - 1.
                    const int sx = turned ? w - 1 - x / 2 : x / 2;
                    const int sy = turned ? h - 1 - y / 2 : y / 2;
                    const BgraPixel expected = x == dw ? 0x12345678u : in[sy * w + sx];
                    ASSERT_EQ(twice[y * (dw + 1) + x], expected) << "doubled at " << x << "," << y;
                }
        }
    }
}

}  // namespace
