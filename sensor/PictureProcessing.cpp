/*
 * Turns an 8-bit raw sensor frame into 32-bit BGRA pictures and draws overlays on them. It darkens
 * raw bytes outside an inspection area, demosaics a Bayer pattern whose even rows hold green then
 * blue and odd rows red then green (or copies grey), shades an acoustic level grid cell by cell,
 * marks spots with nested discs and outlines the area. It also colours a 14-bit thermal frame into
 * a QImage and halves or doubles pictures, optionally turned by 180 degrees. The per-pixel loops
 * run in stages: an AVX2 path chosen at run time by HasAvx2 where one exists, an SSE2 path when
 * the build targets SSE2, then a scalar loop from the index where the wider path stopped. Pack
 * builds each pixel as a 32-bit word with alpha in the top byte, then red, green, and blue in the
 * lowest byte.
 */
#include "sensor/PictureProcessing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <vector>

#ifdef __SSE2__
#include <immintrin.h>
#endif

namespace {

#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
// Defined only where the SSE2 intrinsics and the GCC/Clang builtins used below
// (__builtin_cpu_supports and the target attribute) are both available; everything guarded by it
// compiles to nothing elsewhere.
#define STATION_PICTURE_AVX2 1
// Chosen once at run time: the same binary runs on processors without AVX2.
// STATION_PICTURE_SIMD=sse2 keeps to the SSE2 code (to compare the two on one machine).
bool HasAvx2() {
    // The lambda runs once, on the first call, and its result is cached in a function-local static
    // whose initialization C++ makes thread-safe; later changes to the environment variable have
    // no effect.
    static const bool has = [] {
        const char* simd = std::getenv("STATION_PICTURE_SIMD");
        return __builtin_cpu_supports("avx2") && !(simd && std::string_view(simd) == "sse2");
    }();
    return has;
}
// Lets single functions use AVX2 intrinsics while the rest of the file is built for the baseline
// processor; such functions are reached only after HasAvx2 returns true, which every caller below
// checks.
#define AVX2_FUNCTION __attribute__((target("avx2")))
#endif

// Callers pass values already in 0..255: nothing masks them, so a larger one would spill into the
// next byte. Alpha is always 255.
inline BgraPixel Pack(int blue, int green, int red) {
    return 0xFF000000u | static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(green) << 8 |
           static_cast<uint32_t>(blue);
}

inline int Clamp255(int v) {
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// Mirrors an index just outside 0..n-1 back inside without repeating the edge: with n = 4, -1
// gives 1 and 4 gives 2. With n = 1 every index maps to 0. Only one step beyond either edge is
// handled, which is as far as the demosaic ever reaches.
inline int Reflect(int i, int n) {
    if (i < 0) {
        return n > 1 ? -i : 0;
    }
    if (i >= n) {
        return n > 1 ? 2 * n - 2 - i : 0;
    }
    return i;
}

// One pixel from the rows above and below (`up`, `down`) and the columns left and right of it
// (`left`, `right`), which at the border are the mirrored ones.
inline BgraPixel DemosaicAt(const uint8_t* up, const uint8_t* row, const uint8_t* down, int x,
                            int left, int right, bool evenRow) {
    const int p = row[x];
    const bool evenColumn = (x & 1) == 0;
    if (evenRow == evenColumn) {  // green site
        // Green site: in even rows the left and right neighbours are blue and the ones above and
        // below red; odd rows swap them. For example an even-row green with blue neighbours 100
        // and 103 gets blue (100 + 103) >> 1 = 101.
        const int horizontal = (row[left] + row[right]) >> 1;
        const int vertical = (up[x] + down[x]) >> 1;
        return evenRow ? Pack(horizontal, p, vertical) : Pack(vertical, p, horizontal);
    }
    // Blue or red site: green comes from the four orthogonal neighbours and the opposite colour
    // from the four diagonal ones, each a truncated mean; an even row's non-green sites are blue,
    // an odd row's red.
    const int cross = (row[left] + row[right] + up[x] + down[x]) >> 2;
    const int diagonal = (up[left] + up[right] + down[left] + down[right]) >> 2;
    return evenRow ? Pack(p, cross, diagonal) : Pack(diagonal, cross, p);
}

// Interior pixels, one at a time; every neighbour exists.
void DemosaicInteriorSpan(const uint8_t* up, const uint8_t* row, const uint8_t* down, int from,
                          int to, bool evenRow, BgraPixel* out) {
    // Callers keep from and to within columns 1..width-1 (exclusive end), so x - 1 and x + 1 are
    // always inside the row.
    for (int x = from; x < to; ++x) {
        out[x] = DemosaicAt(up, row, down, x, x - 1, x + 1, evenRow);
    }
}

#ifdef __SSE2__
// Sixteen pixels from an even column, all in 8-bit lanes. Truncated means of two values are
// the rounding-up average less the dropped half; the mean of four is the mean of two such
// means, plus one exactly when both pair sums were odd and the two means differ in parity.
inline __m128i Load(const uint8_t* p) {
    // Unaligned load of 16 bytes; callers keep every address they pass within the row.
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Keeps the parity of a pair sum beside its floor mean so MeanOfFour can restore the bit lost when
// two truncated means are averaged again.
struct HalfSum {
    __m128i mean;  // floor((a + b) / 2)
    __m128i odd;   // (a + b) & 1
};

inline HalfSum MeanOfTwo(__m128i a, __m128i b, __m128i ones) {
    // The low bit of a ^ b is the low bit of a + b; _mm_avg_epu8 rounds up, so subtracting that
    // bit gives the floor: avg(3, 6) = 5, minus 1 gives 4.
    const __m128i odd = _mm_and_si128(_mm_xor_si128(a, b), ones);
    return {_mm_sub_epi8(_mm_avg_epu8(a, b), odd), odd};
}

inline __m128i MeanOfFour(const HalfSum& p, const HalfSum& q, __m128i ones) {
    // Worked example: 1, 2 and 3, 2 sum to 8. The pair means are 1 (odd) and 2 (odd); their mean
    // is 1 with odd bit 1, and all three bits set add one, giving 2 = 8 / 4.
    const HalfSum pq = MeanOfTwo(p.mean, q.mean, ones);
    return _mm_add_epi8(pq.mean, _mm_and_si128(pq.odd, _mm_and_si128(p.odd, q.odd)));
}

// Bitwise choice: a where mask bits are set, b elsewhere; with byte masks of 0xFF or 0 it picks
// whole lanes.
inline __m128i Select(__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// Sixteen output pixels x..x+15 of one interior row; x must be even and x + 16 must not pass the
// last column, because the loads read columns x - 1 through x + 16 of all three rows.
inline __attribute__((always_inline)) void Demosaic16(const uint8_t* up, const uint8_t* row,
                                                      const uint8_t* down, int x, bool evenRow,
                                                      BgraPixel* out) {
    const __m128i ones = _mm_set1_epi8(1);
    // 0x00FF in each 16-bit lane sets its low byte, i.e. byte lanes 0, 2, 4 and so on, which are
    // the even columns since x is even.
    const __m128i evenLanes = _mm_set1_epi16(0x00FF);
    const __m128i c = Load(row + x);
    const HalfSum h = MeanOfTwo(Load(row + x - 1), Load(row + x + 1), ones);
    const HalfSum v = MeanOfTwo(Load(up + x), Load(down + x), ones);
    const HalfSum hu = MeanOfTwo(Load(up + x - 1), Load(up + x + 1), ones);
    const HalfSum hd = MeanOfTwo(Load(down + x - 1), Load(down + x + 1), ones);
    const __m128i cross = MeanOfFour(h, v, ones);
    const __m128i diagonal = MeanOfFour(hu, hd, ones);
    __m128i blue, green, red;
    if (evenRow) {  // even columns green, odd columns blue
        blue = Select(evenLanes, h.mean, c);
        green = Select(evenLanes, c, cross);
        red = Select(evenLanes, v.mean, diagonal);
    } else {  // even columns red, odd columns green
        blue = Select(evenLanes, diagonal, v.mean);
        green = Select(evenLanes, cross, c);
        red = Select(evenLanes, c, h.mean);
    }
    const __m128i alpha = _mm_set1_epi8(static_cast<char>(0xFF));
    // Interleaving blue with green and red with alpha gives byte pairs; interleaving those pairs
    // gives B, G, R, A per pixel, four pixels per 16-byte store, in column order.
    const __m128i bgLo = _mm_unpacklo_epi8(blue, green), bgHi = _mm_unpackhi_epi8(blue, green);
    const __m128i raLo = _mm_unpacklo_epi8(red, alpha), raHi = _mm_unpackhi_epi8(red, alpha);
    auto* target = reinterpret_cast<__m128i*>(out + x);
    _mm_storeu_si128(target + 0, _mm_unpacklo_epi16(bgLo, raLo));
    _mm_storeu_si128(target + 1, _mm_unpackhi_epi16(bgLo, raLo));
    _mm_storeu_si128(target + 2, _mm_unpacklo_epi16(bgHi, raHi));
    _mm_storeu_si128(target + 3, _mm_unpackhi_epi16(bgHi, raHi));
}
#endif

#ifdef STATION_PICTURE_AVX2
// The same arithmetic as Demosaic16 on 32 pixels at once.
AVX2_FUNCTION inline __m256i Load32(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Same role as HalfSum for 32 lanes: the floor mean and the parity bit of each pair sum.
struct HalfSum32 {
    __m256i mean;
    __m256i odd;
};

AVX2_FUNCTION inline HalfSum32 MeanOfTwo32(__m256i a, __m256i b, __m256i ones) {
    const __m256i odd = _mm256_and_si256(_mm256_xor_si256(a, b), ones);
    return {_mm256_sub_epi8(_mm256_avg_epu8(a, b), odd), odd};
}

AVX2_FUNCTION inline __m256i MeanOfFour32(const HalfSum32& p, const HalfSum32& q, __m256i ones) {
    const HalfSum32 pq = MeanOfTwo32(p.mean, q.mean, ones);
    return _mm256_add_epi8(pq.mean, _mm256_and_si256(pq.odd, _mm256_and_si256(p.odd, q.odd)));
}

AVX2_FUNCTION inline __m256i Select32(__m256i mask, __m256i a, __m256i b) {
    // blendv picks by the top bit of each mask byte; with the 0xFF/0x00 byte masks used here it
    // makes the same choice as Select.
    return _mm256_blendv_epi8(b, a, mask);
}

// Blue, green and red of 32 pixels of one row from its centre values, its means of two
// neighbours (horizontal, vertical) and of four (cross, diagonal), stored as BGRA.
AVX2_FUNCTION inline void StoreColours32(bool evenRow, __m256i c, __m256i horizontal,
                                         __m256i vertical, __m256i cross, __m256i diagonal,
                                         BgraPixel* out) {
    // Low byte of each 16-bit lane set, so even byte lanes, which are even columns because blocks
    // start on even columns.
    const __m256i evenLanes = _mm256_set1_epi16(0x00FF);
    __m256i blue, green, red;
    if (evenRow) {  // even columns green, odd columns blue
        blue = Select32(evenLanes, horizontal, c);
        green = Select32(evenLanes, c, cross);
        red = Select32(evenLanes, vertical, diagonal);
    } else {  // even columns red, odd columns green
        blue = Select32(evenLanes, diagonal, vertical);
        green = Select32(evenLanes, cross, c);
        red = Select32(evenLanes, c, horizontal);
    }
    const __m256i alpha = _mm256_set1_epi8(static_cast<char>(0xFF));
    // The unpacks work within 128-bit halves: q0 holds pixels 0-3 and 16-19, q1 4-7 and
    // 20-23, q2 8-11 and 24-27, q3 12-15 and 28-31.
    const __m256i bgLo = _mm256_unpacklo_epi8(blue, green);
    const __m256i bgHi = _mm256_unpackhi_epi8(blue, green);
    const __m256i raLo = _mm256_unpacklo_epi8(red, alpha);
    const __m256i raHi = _mm256_unpackhi_epi8(red, alpha);
    const __m256i q0 = _mm256_unpacklo_epi16(bgLo, raLo), q1 = _mm256_unpackhi_epi16(bgLo, raLo);
    const __m256i q2 = _mm256_unpacklo_epi16(bgHi, raHi), q3 = _mm256_unpackhi_epi16(bgHi, raHi);
    auto* target = reinterpret_cast<__m256i*>(out);
    // Immediate 0x20 joins the low 128-bit halves of both sources and 0x31 the high halves, so the
    // four stores write pixels 0-7, 8-15, 16-23 and 24-31 in order.
    _mm256_storeu_si256(target + 0, _mm256_permute2x128_si256(q0, q1, 0x20));
    _mm256_storeu_si256(target + 1, _mm256_permute2x128_si256(q2, q3, 0x20));
    _mm256_storeu_si256(target + 2, _mm256_permute2x128_si256(q0, q1, 0x31));
    _mm256_storeu_si256(target + 3, _mm256_permute2x128_si256(q2, q3, 0x31));
}

// Thirty-two pixels x..x+31 of one interior row; the loads read columns x - 1 through x + 32, so x
// + 32 must not pass the last column, and x must be even for lane parity.
AVX2_FUNCTION inline void Demosaic32(const uint8_t* up, const uint8_t* row, const uint8_t* down,
                                     int x, bool evenRow, BgraPixel* out) {
    const __m256i ones = _mm256_set1_epi8(1);
    const HalfSum32 h = MeanOfTwo32(Load32(row + x - 1), Load32(row + x + 1), ones);
    const HalfSum32 v = MeanOfTwo32(Load32(up + x), Load32(down + x), ones);
    const HalfSum32 hu = MeanOfTwo32(Load32(up + x - 1), Load32(up + x + 1), ones);
    const HalfSum32 hd = MeanOfTwo32(Load32(down + x - 1), Load32(down + x + 1), ones);
    StoreColours32(evenRow, Load32(row + x), h.mean, v.mean, MeanOfFour32(h, v, ones),
                   MeanOfFour32(hu, hd, ones), out + x);
}

// Two rows at once (rows b and c, with a above b and d below c): the horizontal means of b and
// c serve both rows, each row's diagonal is made of its neighbours' horizontal means.
AVX2_FUNCTION inline void Demosaic32Pair(const uint8_t* a, const uint8_t* b, const uint8_t* c,
                                         const uint8_t* d, int x, bool evenRow, BgraPixel* outB,
                                         BgraPixel* outC) {
    const __m256i ones = _mm256_set1_epi8(1);
    const __m256i centreB = Load32(b + x), centreC = Load32(c + x);
    const HalfSum32 ha = MeanOfTwo32(Load32(a + x - 1), Load32(a + x + 1), ones);
    const HalfSum32 hb = MeanOfTwo32(Load32(b + x - 1), Load32(b + x + 1), ones);
    const HalfSum32 hc = MeanOfTwo32(Load32(c + x - 1), Load32(c + x + 1), ones);
    const HalfSum32 hd = MeanOfTwo32(Load32(d + x - 1), Load32(d + x + 1), ones);
    // Row b's vertical neighbours are a and c, row c's are b and d, so each centre row doubles as
    // the other's neighbour and is loaded once.
    const HalfSum32 vb = MeanOfTwo32(Load32(a + x), centreC, ones);
    const HalfSum32 vc = MeanOfTwo32(centreB, Load32(d + x), ones);
    StoreColours32(evenRow, centreB, hb.mean, vb.mean, MeanOfFour32(hb, vb, ones),
                   MeanOfFour32(ha, hc, ones), outB + x);
    // Row c has the opposite parity to row b, hence !evenRow for its colours.
    StoreColours32(!evenRow, centreC, hc.mean, vc.mean, MeanOfFour32(hc, vc, ones),
                   MeanOfFour32(hb, hd, ones), outC + x);
}

// Returns the first column not done, always even and at least 2, so DemosaicRowFrom goes on from
// there. Example: width 100 runs x = 2, 34 and 66 (66 + 32 = 98 <= 99) and returns 98, which the
// scalar span then does alone.
AVX2_FUNCTION int DemosaicRowPairAvx2(const uint8_t* a, const uint8_t* b, const uint8_t* c,
                                      const uint8_t* d, int width, bool evenRow, BgraPixel* outB,
                                      BgraPixel* outC) {
    int x = 2;
    for (; x + 32 <= width - 1; x += 32) {
        Demosaic32Pair(a, b, c, d, x, evenRow, outB, outC);
    }
    return x;
}

// Single-row form of DemosaicRowPairAvx2 with the same bounds and return value.
AVX2_FUNCTION int DemosaicInteriorRowAvx2(const uint8_t* up, const uint8_t* row,
                                          const uint8_t* down, int width, bool evenRow,
                                          BgraPixel* out) {
    int x = 2;
    for (; x + 32 <= width - 1; x += 32) {
        Demosaic32(up, row, down, x, evenRow, out);
    }
    return x;
}
#endif

// The rest of an interior row from the even column x >= 2 on; the final column (which reads
// beyond the row) is left to the border code.
void DemosaicRowFrom(const uint8_t* up, const uint8_t* row, const uint8_t* down, int width,
                     bool evenRow, BgraPixel* out, int x) {
#ifdef __SSE2__
    // Blocks start on even columns so that lane parity equals column parity.
    for (; x + 16 <= width - 1; x += 16) {
        // Each block covers columns x..x+15 and reads up to column x + 16, which the loop
        // condition keeps at or before width - 1.
        Demosaic16(up, row, down, x, evenRow, out);
    }
#endif
    // Scalar finish up to column width - 2; x may already equal width - 1, leaving nothing to do.
    DemosaicInteriorSpan(up, row, down, x, width - 1, evenRow, out);
}

void DemosaicInteriorRow(const uint8_t* up, const uint8_t* row, const uint8_t* down, int width,
                         bool evenRow, BgraPixel* out) {
    // Column 1 is odd and so cannot start an even-aligned block; it is done singly before the
    // blocks start at 2. The only caller passes width >= 3, so this span is exactly column 1.
    DemosaicInteriorSpan(up, row, down, 1, std::min(2, width - 1), evenRow, out);
    int x = 2;
#ifdef STATION_PICTURE_AVX2
    // Without AVX2, x stays 2 and the SSE2 and scalar code do the whole row.
    if (HasAvx2()) {
        x = DemosaicInteriorRowAvx2(up, row, down, width, evenRow, out);
    }
#endif
    DemosaicRowFrom(up, row, down, width, evenRow, out, x);
}

// Rows b and c (b above c), a the row above b and d the one below c.
void DemosaicInteriorRowPair(const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d,
                             int width, bool evenRow, BgraPixel* outB, BgraPixel* outC) {
    // Column 1 of both rows singly, as in DemosaicInteriorRow; row c uses b and d as its
    // neighbours and the opposite parity.
    DemosaicInteriorSpan(a, b, c, 1, std::min(2, width - 1), evenRow, outB);
    DemosaicInteriorSpan(b, c, d, 1, std::min(2, width - 1), !evenRow, outC);
    int x = 2;
#ifdef STATION_PICTURE_AVX2
    if (HasAvx2()) {
        x = DemosaicRowPairAvx2(a, b, c, d, width, evenRow, outB, outC);
    }
#endif
    // Both rows continue from the same x, where the paired AVX2 loop stopped for both.
    DemosaicRowFrom(a, b, c, width, evenRow, outB, x);
    DemosaicRowFrom(b, c, d, width, !evenRow, outC, x);
}

// Each byte shifted right by two bits.
void QuarterBytesScalar(uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<uint8_t>(bytes[i] >> 2);
    }
}

#ifdef STATION_PICTURE_AVX2
// Same masked 16-bit shift as the SSE2 loop in QuarterBytes, 32 bytes at a time, then the scalar
// tail.
AVX2_FUNCTION void QuarterBytesAvx2(uint8_t* bytes, size_t count) {
    const __m256i low6 = _mm256_set1_epi8(0x3F);
    size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        auto* p = reinterpret_cast<__m256i*>(bytes + i);
        _mm256_storeu_si256(p, _mm256_and_si256(_mm256_srli_epi16(_mm256_loadu_si256(p), 2), low6));
    }
    QuarterBytesScalar(bytes + i, count - i);
}
#endif

// Divides every byte of the span by four in place, rounding down: 255 becomes 63, 3 becomes 0. A
// count of 0 touches nothing.
void QuarterBytes(uint8_t* bytes, size_t count) {
#ifdef STATION_PICTURE_AVX2
    if (HasAvx2()) {
        QuarterBytesAvx2(bytes, count);
        return;
    }
#endif
    size_t i = 0;
#ifdef __SSE2__
    // Shifting 16-bit lanes moves two bits of each high byte into its low neighbour; the mask
    // takes them out again.
    const __m128i low6 = _mm_set1_epi8(0x3F);
    for (; i + 16 <= count; i += 16) {
        auto* p = reinterpret_cast<__m128i*>(bytes + i);
        _mm_storeu_si128(p, _mm_and_si128(_mm_srli_epi16(_mm_loadu_si128(p), 2), low6));
    }
#endif
    QuarterBytesScalar(bytes + i, count - i);
}

// The overlay's k for every blue value: half above 200, a third above 150, a quarter above 100.
constexpr std::array<uint8_t, 256> MakeShadeTable() {
    std::array<uint8_t, 256> k{};
    for (int a = 0; a < 256; ++a) {
        // The thresholds are strict: 201 gives 100, 200 gives 66, 151 gives 50, 101 gives 25 and
        // 100 gives 0.
        k[a] = static_cast<uint8_t>(a > 200 ? a / 2 : a > 150 ? a / 3 : a > 100 ? a / 4 : 0);
    }
    return k;
}
// Built at compile time; ShadeSpanScalar looks k up here, while the SIMD paths compute the same
// values arithmetically.
constexpr std::array<uint8_t, 256> kShadeOfBlue = MakeShadeTable();

// What one level class does to a pixel: blue always loses k; green and red either lose k or
// gain a constant. As each channel only falls or only rises, the clamp is a saturating step.
struct CellShade {
    uint32_t lose = 0xFFu;  // 0xFF in the channels that lose k
    uint32_t gain = 0;      // the constant of the channels that gain
    // A losing channel gets 0xFF in lose and nothing in gain, a gaining one the reverse, so no
    // channel both falls and rises; blue is always a losing channel. Gains must fit in a byte.
    static CellShade Make(bool greenLoses, bool redLoses, int greenGain, int redGain) {
        CellShade shade;
        shade.lose = 0xFFu | (greenLoses ? 0xFF00u : 0u) | (redLoses ? 0xFF0000u : 0u);
        shade.gain = (greenLoses ? 0u : static_cast<uint32_t>(greenGain) << 8) |
                     (redLoses ? 0u : static_cast<uint32_t>(redGain) << 16);
        return shade;
    }
    // Lets ColourAcousticMap merge neighbouring cells into one run only when both masks match.
    bool operator==(const CellShade&) const = default;
};

void ShadeSpanScalar(BgraPixel* pixels, int count, const CellShade& shade) {
    for (int i = 0; i < count; ++i) {
        const BgraPixel pixel = pixels[i];
        // k depends only on the pixel's blue byte before any change, and the same k is taken from
        // every losing channel.
        const int k = kShadeOfBlue[pixel & 0xFF];
        BgraPixel result = 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
            const int value = static_cast<int>((pixel >> shift) & 0xFF);
            // Clamping at 0 and 255 here gives the same bytes as the saturating subtract and add
            // of the SIMD paths.
            const int changed =
                (shade.lose >> shift) & 0xFF
                    ? std::max(value - k, 0)
                    : std::min(value + static_cast<int>((shade.gain >> shift) & 0xFF), 255);
            result |= static_cast<uint32_t>(changed) << shift;
        }
        pixels[i] = result;
    }
}

#ifdef __SSE2__
// k in each 32-bit lane from the blue byte; a / 3 is (a * 21846) >> 16 for every byte value.
inline __m128i ShadeOfBlue4(__m128i pixels) {
    // a is the blue byte in the low 16 bits of each 32-bit lane with the upper half zero, so the
    // 16-bit multiply-high yields the product's high half in the low half and 0 in the upper half.
    const __m128i a = _mm_and_si128(pixels, _mm_set1_epi32(0xFF));
    const __m128i half = _mm_srli_epi32(a, 1);
    const __m128i third = _mm_mulhi_epu16(a, _mm_set1_epi32(21846));
    const __m128i quarter = _mm_srli_epi32(a, 2);
    const __m128i above200 = _mm_cmpgt_epi32(a, _mm_set1_epi32(200));
    const __m128i above150 = _mm_cmpgt_epi32(a, _mm_set1_epi32(150));
    const __m128i above100 = _mm_cmpgt_epi32(a, _mm_set1_epi32(100));
    // The thresholds are applied from lowest to highest so each stronger class overwrites the
    // weaker: a = 180 is above 100 and 150 but not 200, so k ends as 180 / 3 = 60.
    __m128i k = _mm_and_si128(above100, quarter);
    k = _mm_or_si128(_mm_and_si128(above150, third), _mm_andnot_si128(above150, k));
    k = _mm_or_si128(_mm_and_si128(above200, half), _mm_andnot_si128(above200, k));
    return k;
}
#endif

#ifdef STATION_PICTURE_AVX2
// Eight pixels per step with the same k cascade as ShadeOfBlue4, using blendv for the overrides;
// returns the count of pixels done, a multiple of eight, for ShadeSpan to finish.
AVX2_FUNCTION int ShadeSpanAvx2(BgraPixel* pixels, int count, const CellShade& shade) {
    const __m256i lose = _mm256_set1_epi32(static_cast<int>(shade.lose));
    const __m256i gain = _mm256_set1_epi32(static_cast<int>(shade.gain));
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i blueMask = _mm256_set1_epi32(0xFF);
    const __m256i third = _mm256_set1_epi32(21846);
    const __m256i t200 = _mm256_set1_epi32(200), t150 = _mm256_set1_epi32(150),
                  t100 = _mm256_set1_epi32(100);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        auto* p = reinterpret_cast<__m256i*>(pixels + i);
        const __m256i v = _mm256_loadu_si256(p);
        const __m256i a = _mm256_and_si256(v, blueMask);
        __m256i k = _mm256_and_si256(_mm256_cmpgt_epi32(a, t100), _mm256_srli_epi32(a, 2));
        k = _mm256_blendv_epi8(k, _mm256_mulhi_epu16(a, third), _mm256_cmpgt_epi32(a, t150));
        k = _mm256_blendv_epi8(k, _mm256_srli_epi32(a, 1), _mm256_cmpgt_epi32(a, t200));
        // k is copied into the blue, green and red bytes and then masked to the losing channels; k
        // is at most 127, so no byte carries into the next.
        const __m256i spread = _mm256_and_si256(
            _mm256_or_si256(k, _mm256_or_si256(_mm256_slli_epi32(k, 8), _mm256_slli_epi32(k, 16))),
            lose);
        // Losing channels fall by k, stopping at 0, then gaining channels rise by their constant,
        // stopping at 255; each byte has at most one of the two nonzero. Alpha is forced to 255
        // afterwards.
        const __m256i result = _mm256_adds_epu8(_mm256_subs_epu8(v, spread), gain);
        _mm256_storeu_si256(p, _mm256_or_si256(result, alpha));
    }
    return i;
}
#endif

// Shades count pixels in place. Once AVX2 has run fewer than eight pixels remain, so the SSE2 loop
// handles at most one block of four before the scalar tail.
void ShadeSpan(BgraPixel* pixels, int count, const CellShade& shade) {
    int i = 0;
#ifdef STATION_PICTURE_AVX2
    if (HasAvx2()) {
        i = ShadeSpanAvx2(pixels, count, shade);
    }
#endif
#ifdef __SSE2__
    const __m128i lose = _mm_set1_epi32(static_cast<int>(shade.lose));
    const __m128i gain = _mm_set1_epi32(static_cast<int>(shade.gain));
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (; i + 4 <= count; i += 4) {
        auto* p = reinterpret_cast<__m128i*>(pixels + i);
        const __m128i v = _mm_loadu_si128(p);
        const __m128i k = ShadeOfBlue4(v);
        const __m128i spread = _mm_and_si128(
            _mm_or_si128(k, _mm_or_si128(_mm_slli_epi32(k, 8), _mm_slli_epi32(k, 16))), lose);
        const __m128i result = _mm_adds_epu8(_mm_subs_epu8(v, spread), gain);
        _mm_storeu_si128(p, _mm_or_si128(result, alpha));
    }
#endif
    ShadeSpanScalar(pixels + i, count - i, shade);
}

// Rounded means of 2 x 2 blocks, one output pixel at a time.
void HalveSpanScalar(const BgraPixel* upper, const BgraPixel* lower, int from, int to,
                     BgraPixel* out, bool turned) {
    // Output pixel x reads input columns 2x and 2x+1 of both rows; when turned it is written x
    // places to the left of out.
    for (int x = from; x < to; ++x) {
        BgraPixel result = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const uint32_t sum =
                ((upper[2 * x] >> shift) & 0xFF) + ((upper[2 * x + 1] >> shift) & 0xFF) +
                ((lower[2 * x] >> shift) & 0xFF) + ((lower[2 * x + 1] >> shift) & 0xFF);
            // Rounded mean per channel, alpha included: 10, 11, 12, 13 sum to 46 and (46 + 2) >> 2
            // = 12; a half such as sum 6 rounds up to 2.
            result |= ((sum + 2) >> 2) << shift;
        }
        *(turned ? out - x : out + x) = result;
    }
}

#ifdef __SSE2__
// Four output pixels from eight pixels of each of two rows, in 16-bit sums.
inline __m128i HalveFour(const BgraPixel* upper, const BgraPixel* lower) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i two = _mm_set1_epi16(2);
    __m128i halves[2];
    for (int part = 0; part < 2; ++part) {
        const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + 4 * part));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + 4 * part));
        // Pixels 0 and 1 (then 2 and 3) of both rows summed per channel.
        const __m128i first = _mm_add_epi16(_mm_unpacklo_epi8(u, zero), _mm_unpacklo_epi8(d, zero));
        const __m128i second =
            _mm_add_epi16(_mm_unpackhi_epi8(u, zero), _mm_unpackhi_epi8(d, zero));
        // first holds the two-row sums of input pixels 0 and 1 and second those of 2 and 3;
        // pairing their low and high 64-bit halves adds pixel 0 to 1 and pixel 2 to 3, giving
        // output pixels 0 and 1 as 16-bit channel sums.
        const __m128i sum =
            _mm_add_epi16(_mm_unpacklo_epi64(first, second), _mm_unpackhi_epi64(first, second));
        // Sums reach at most 4 * 255 = 1020, which fits 16-bit lanes, and the rounded means never
        // exceed 255, so the saturating pack loses nothing.
        halves[part] = _mm_srli_epi16(_mm_add_epi16(sum, two), 2);
    }
    return _mm_packus_epi16(halves[0], halves[1]);
}
#endif

#ifdef STATION_PICTURE_AVX2
// Eight output pixels; the packed result holds them in the order 0 1 4 5 2 3 6 7, which the
// final permutation puts right (or turns round).
AVX2_FUNCTION int HalveRowAvx2(const BgraPixel* upper, const BgraPixel* lower, int count,
                               BgraPixel* out, bool turned) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i two = _mm256_set1_epi16(2);
    // With the turned order, result lane i holds output 7 - i, so storing at out - x - 7 puts
    // output x at out - x, as HalveSpanScalar does.
    const __m256i order = turned ? _mm256_setr_epi32(7, 6, 3, 2, 5, 4, 1, 0)
                                 : _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        __m256i halves[2];
        for (int part = 0; part < 2; ++part) {
            const __m256i u =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper + 2 * x + 8 * part));
            const __m256i d =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower + 2 * x + 8 * part));
            const __m256i first =
                _mm256_add_epi16(_mm256_unpacklo_epi8(u, zero), _mm256_unpacklo_epi8(d, zero));
            const __m256i second =
                _mm256_add_epi16(_mm256_unpackhi_epi8(u, zero), _mm256_unpackhi_epi8(d, zero));
            const __m256i sum = _mm256_add_epi16(_mm256_unpacklo_epi64(first, second),
                                                 _mm256_unpackhi_epi64(first, second));
            halves[part] = _mm256_srli_epi16(_mm256_add_epi16(sum, two), 2);
        }
        const __m256i result =
            _mm256_permutevar8x32_epi32(_mm256_packus_epi16(halves[0], halves[1]), order);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(turned ? out - x - 7 : out + x), result);
    }
    return x;
}
#endif

// One output row; `out` is its first pixel, or its last when turned (then written leftwards).
void HalveRow(const BgraPixel* upper, const BgraPixel* lower, int count, BgraPixel* out,
              bool turned) {
    // count is the number of output pixels; upper and lower must each hold 2 * count input pixels.
    // Each stage continues from the x the previous one reached.
    int x = 0;
#ifdef STATION_PICTURE_AVX2
    if (HasAvx2()) {
        x = HalveRowAvx2(upper, lower, count, out, turned);
    }
#endif
#ifdef __SSE2__
    for (; x + 4 <= count; x += 4) {
        __m128i result = HalveFour(upper + 2 * x, lower + 2 * x);
        if (turned) {
            // Reverses the four outputs so that the store at out - x - 3 puts output x at out - x.
            result = _mm_shuffle_epi32(result, _MM_SHUFFLE(0, 1, 2, 3));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(turned ? out - x - 3 : out + x), result);
    }
#endif
    HalveSpanScalar(upper, lower, x, count, out, turned);
}

// A spot marker's change on a run of pixels: first style blue and green fall and red rises by
// `amount`; second style blue and red fall and green rises.
void MarkSpan(BgraPixel* pixels, int count, int amount, SpotStyle style) {
    // amount must fit in a byte (DrawSpotMarker passes at most 84) because it is shifted into byte
    // positions without masking.
    const auto a = static_cast<uint32_t>(amount);
    const uint32_t falls = style == SpotStyle::First ? (a | a << 8) : (a | a << 16);
    const uint32_t rises = style == SpotStyle::First ? a << 16 : a << 8;
    int i = 0;
#ifdef __SSE2__
    const __m128i fall = _mm_set1_epi32(static_cast<int>(falls));
    const __m128i rise = _mm_set1_epi32(static_cast<int>(rises));
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (; i + 4 <= count; i += 4) {
        auto* p = reinterpret_cast<__m128i*>(pixels + i);
        // The channels in falls and rises never overlap, so a saturating subtract then a
        // saturating add equals the scalar clamp below.
        const __m128i changed = _mm_adds_epu8(_mm_subs_epu8(_mm_loadu_si128(p), fall), rise);
        _mm_storeu_si128(p, _mm_or_si128(changed, alpha));
    }
#endif
    for (; i < count; ++i) {
        BgraPixel result = 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
            const int value = static_cast<int>((pixels[i] >> shift) & 0xFF) -
                              static_cast<int>((falls >> shift) & 0xFF) +
                              static_cast<int>((rises >> shift) & 0xFF);
            result |= static_cast<uint32_t>(Clamp255(value)) << shift;
        }
        pixels[i] = result;
    }
}

}  // namespace

// Takes the area's corners as inclusive pixel coordinates and cuts them to the picture: x1 = -5
// and x2 = 700 in a 640-wide picture give 0 and 639. A rectangle for which empty() holds before or
// after clipping comes back as a default PixelRect.
PixelRect ClipArea(const InspectionArea& area, int width, int height) {
    PixelRect r{area.area_rect_x1, area.area_rect_y1, area.area_rect_x2, area.area_rect_y2};
    if (r.empty()) {
        return PixelRect{};
    }
    r.x1 = std::max(r.x1, 0);
    r.y1 = std::max(r.y1, 0);
    r.x2 = std::min(r.x2, width - 1);
    r.y2 = std::min(r.y2, height - 1);
    return r.empty() ? PixelRect{} : r;
}

// Quarters the raw bytes outside the clipped area in place, one byte per pixel and width bytes per
// row, leaving the area itself untouched; an area wholly outside the picture darkens everything.
void DarkenOutsideArea(uint8_t* raw, int width, int height, const InspectionArea& area) {
    if (width <= 0 || height <= 0) {
        return;
    }
    const PixelRect inside = ClipArea(area, width, height);
    const size_t w = static_cast<size_t>(width);
    if (inside.empty()) {
        QuarterBytes(raw, w * height);
        return;
    }
    // Rows above and below the area lie next to each other in memory: one span each.
    QuarterBytes(raw, w * inside.y1);
    // The span below starts after row y2 and holds the remaining height - 1 - y2 rows; it is empty
    // when the area reaches the last row.
    QuarterBytes(raw + w * (inside.y2 + 1), w * (height - 1 - inside.y2));
    for (int y = inside.y1; y <= inside.y2; ++y) {
        uint8_t* row = raw + w * y;
        // In each area row the left part is columns 0..x1-1 and the right part x2+1..width-1:
        // width 10 with x1 = 2 and x2 = 6 darkens 2 and 3 bytes.
        QuarterBytes(row, static_cast<size_t>(inside.x1));
        QuarterBytes(row + inside.x2 + 1, static_cast<size_t>(width - 1 - inside.x2));
    }
}

// Copies each grey byte into blue, green and red with alpha 255; out must hold width * height
// pixels.
void GreyToBgra(const uint8_t* raw, int width, int height, BgraPixel* out) {
    const size_t count = static_cast<size_t>(width) * height;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t g = raw[i];
        out[i] = 0xFF000000u | g << 16 | g << 8 | g;
    }
}

// Fills out with width * height pixels. Interior columns 1..width-2 come from the row functions,
// two rows per call, and the first and last column of every row come afterwards from edges. Rows
// outside the picture are mirrored by line, so row -1 reads row 1 and row height reads row height
// - 2.
void DemosaicToBgra(const uint8_t* raw, int width, int height, BgraPixel* out) {
    if (width <= 0 || height <= 0) {
        return;
    }
    const size_t w = static_cast<size_t>(width);
    auto line = [&](int y) { return raw + w * Reflect(y, height); };
    // The first and last rows take their mirrored neighbour rows as any other row takes its
    // real ones.
    auto edges = [&](int y) {
        const uint8_t *up = line(y - 1), *row = line(y), *down = line(y + 1);
        const bool evenRow = (y & 1) == 0;
        BgraPixel* outRow = out + w * y;
        // With fewer than three columns there is no interior and the row pass is skipped, so edges
        // does every column with mirrored neighbours: in width 2, column 0 uses column 1 on both
        // sides and column 1 uses column 0.
        if (width < 3) {
            for (int x = 0; x < width; ++x) {
                outRow[x] = DemosaicAt(up, row, down, x, Reflect(x - 1, width),
                                       Reflect(x + 1, width), evenRow);
            }
            return;
        }
        // Mirrored columns: column 0's left neighbour is column 1, the last column's right
        // neighbour is width - 2.
        outRow[0] = DemosaicAt(up, row, down, 0, 1, 1, evenRow);
        outRow[width - 1] = DemosaicAt(up, row, down, width - 1, width - 2, width - 2, evenRow);
    };
    int y = 0;
    if (width >= 3) {
        // y is even at each pair, so the upper row is always a green-blue row. The last pair may
        // have y + 2 == height, which line mirrors to height - 2.
        for (; y + 1 < height; y += 2) {
            DemosaicInteriorRowPair(line(y - 1), line(y), line(y + 1), line(y + 2), width,
                                    (y & 1) == 0, out + w * y, out + w * (y + 1));
        }
        // An odd height leaves one last row, done alone; with height 1 its rows above and below
        // both mirror to row 0.
        if (y < height) {
            DemosaicInteriorRow(line(y - 1), line(y), line(y + 1), width, (y & 1) == 0,
                                out + w * y);
        }
    }
    // The interior code never writes columns 0 and width - 1, so every row needs this pass.
    for (y = 0; y < height; ++y) {
        edges(y);
    }
}

// Draws thickness nested outlines, each one pixel inside the last, in green or else red, stopping
// once the inset rectangle turns inside out. The corners are taken unclipped, so every write goes
// through the bounds check in put.
void DrawAreaOutline(BgraPixel* pixels, int width, int height, const InspectionArea& area,
                     int thickness, bool green) {
    const BgraPixel colour = green ? Pack(0, 255, 0) : Pack(0, 0, 255);
    for (int line = 0; line < thickness; ++line) {
        const int x1 = area.area_rect_x1 + line, y1 = area.area_rect_y1 + line;
        const int x2 = area.area_rect_x2 - line, y2 = area.area_rect_y2 - line;
        if (x1 > x2 || y1 > y2) {
            return;
        }
        auto put = [&](int x, int y) {
            if (x >= 0 && x < width && y >= 0 && y < height) {
                pixels[static_cast<size_t>(y) * width + x] = colour;
            }
        };
        // The loops are clamped to the picture, but y1 and y2 (and x1 and x2 in the second loop)
        // may still lie outside it, which put skips.
        for (int x = std::max(x1, 0); x <= std::min(x2, width - 1); ++x) {
            put(x, y1);
            put(x, y2);
        }
        for (int y = std::max(y1, 0); y <= std::min(y2, height - 1); ++y) {
            put(x1, y);
            put(x2, y);
        }
    }
}

// Pixel side of one acoustic map cell.
int CellSize(int model) {
    return model == 3 ? 16 : 5;
}

// levels holds rows * columns values row by row, one per cell of CellSize pixels; cells running
// past the picture are cut at its edge, and those starting beyond it end the row or the map. Each
// cell within 0.6 of maximum gets a CellShade by how close it is, and blue always loses the table
// k of its own value.
void ColourAcousticMap(BgraPixel* pixels, int width, int height, int model, const float* levels,
                       int columns, int rows, float maximum) {
    const int cell = CellSize(model);
    // s is the gain for the strongest classes and h half of it: 20 and 10 for model 3, else 50 and
    // 25.
    const int s = model == 3 ? 20 : 50;
    const int h = s / 2;
    const double m = maximum;
    // Per map row, neighbouring cells of one class make one run; the runs are then shaded line
    // by line, so memory is walked in order.
    struct Run {
        int x0, x1;
        CellShade shade;
    };
    std::vector<Run> runs;
    runs.reserve(static_cast<size_t>(std::max(columns, 0)));
    for (int r = 0; r < rows; ++r) {
        const int y0 = r * cell, y1 = std::min(y0 + cell, height);
        if (y0 >= y1) {
            break;
        }
        runs.clear();
        for (int c = 0; c < columns; ++c) {
            const int x0 = c * cell, x1 = std::min(x0 + cell, width);
            if (x0 >= x1) {
                break;
            }
            const double level = levels[r * columns + c];
            // Written as a negated >= so that a NaN level is skipped along with levels more than
            // 0.6 below the maximum.
            if (!(level >= m - 0.6)) {
                continue;
            }
            CellShade shade;
            // Classes from nearest to farthest: exactly the maximum (green loses k, red +s),
            // within 0.1 (green loses, red +h), within 0.2 (green and red +s), within 0.4 (both
            // +h), within 0.6 (red loses, green +s). Maximum 10 and level 9.75 gives green and red
            // +h.
            if (level == m) {
                shade = CellShade::Make(true, false, 0, s);
            } else if (level >= m - 0.1) {
                shade = CellShade::Make(true, false, 0, h);
            } else if (level >= m - 0.2) {
                shade = CellShade::Make(false, false, s, s);
            } else if (level >= m - 0.4) {
                shade = CellShade::Make(false, false, h, h);
            } else {
                shade = CellShade::Make(false, true, s, 0);
            }
            // A cell joins the previous run only when it starts where that run ends and shades the
            // same way; a skipped cell breaks the chain because x0 then differs.
            if (!runs.empty() && runs.back().x1 == x0 && runs.back().shade == shade) {
                runs.back().x1 = x1;
            } else {
                runs.push_back({x0, x1, shade});
            }
        }
        // Each run is applied to every pixel line of the map row, which y1 has already cut to the
        // picture height.
        for (int y = y0; y < y1; ++y) {
            BgraPixel* line = pixels + static_cast<size_t>(y) * width;
            for (const Run& run : runs) {
                ShadeSpan(line + run.x0, run.x1 - run.x0, run.shade);
            }
        }
    }
}

// Centres seven nested discs on the given cell and changes each pixel through MarkSpan by an
// amount set by the smallest disc containing it, in one pass per pixel line. Nothing outside the
// picture is written, though the centre itself may lie outside it.
void DrawSpotMarker(BgraPixel* pixels, int width, int height, int model, int column, int row,
                    SpotStyle style) {
    const int cell = CellSize(model);
    const int centreX = cell / 2 + cell * column;
    const int centreY = cell / 2 + cell * row;
    const int step = model == 3 ? 8 : 2;
    // Disc n (radius step * n) changes its pixels by 3 * (8 - n); the discs are nested, so a
    // pixel whose smallest disc is n changes by the sum over n..7, and as each channel only
    // falls or only rises, one saturating step equals the discs' steps one after another.
    // The largest disc (n = 8) changes nothing.
    constexpr int kDiscs = 7;
    const int outer = step * kDiscs;
    for (int y = std::max(centreY - outer, 0); y <= std::min(centreY + outer, height - 1); ++y) {
        const int dy = y - centreY;
        // half[n]: the half width of disc n on this row, -1 where the row misses it.
        int half[kDiscs + 1];
        half[0] = -1;
        for (int n = 1; n <= kDiscs; ++n) {
            // room is the squared radius minus dy squared; its integer square root is the half
            // width of disc n on this row, and negative room means the row misses the disc.
            const int room = step * n * step * n - dy * dy;
            int d = room < 0 ? -1 : static_cast<int>(std::sqrt(static_cast<double>(room)));
            // std::sqrt works in double; the two loops correct any rounding so that d * d <= room
            // < (d + 1) * (d + 1).
            while (d >= 0 && d * d > room) {
                --d;
            }
            while (room >= 0 && (d + 1) * (d + 1) <= room) {
                ++d;
            }
            half[n] = d;
        }
        BgraPixel* line = pixels + static_cast<size_t>(y) * width;
        auto mark = [&](int from, int to, int n) {
            from = std::max(from, 0);
            to = std::min(to, width - 1);
            if (from <= to) {
                // 3 * (8 - n) * (9 - n) / 2 is the sum of 3 * (8 - j) for j = n..7: n = 7 gives 3
                // and n = 1 gives 84; two consecutive numbers have an even product, so the
                // division is exact.
                MarkSpan(line + from, to - from + 1, 3 * (8 - n) * (9 - n) / 2, style);
            }
        };
        // From the outermost disc inwards each step marks the ring between disc n - 1 and disc n;
        // half[0] is -1, so the innermost disc is reached at n = 1 at the latest. With step 2 and
        // dy = 0, disc 7 marks centreX - 14..centreX - 13 and centreX + 13..centreX + 14.
        for (int n = kDiscs; n >= 1 && half[n] >= 0; --n) {
            if (half[n - 1] < 0) {
                mark(centreX - half[n], centreX + half[n], n);  // the innermost disc of this row
                break;
            }
            mark(centreX - half[n], centreX - half[n - 1] - 1, n);
            mark(centreX + half[n - 1] + 1, centreX + half[n], n);
        }
    }
}

// Examines cells inside the area whose level equals maximum exactly, asks checkSpot about each
// with its column, row and level, and marks accepted ones in the first style; rejected ones get
// the second style only when filterDisplay is 1. Returns whether any cell was accepted; an
// inverted area returns false without calling checkSpot.
bool ExamineAreaSpots(BgraPixel* pixels, int width, int height, int model, const float* levels,
                      int columns, int rows, float maximum, const InspectionArea& area,
                      const std::function<bool(int, int, float)>& checkSpot, int filterDisplay) {
    const int cell = CellSize(model);
    const InspectionArea& a = area;
    if (a.area_rect_x1 > a.area_rect_x2 || a.area_rect_y1 > a.area_rect_y2) {
        return false;
    }
    // Pixel corners become cell indices by integer division and are then clamped to the grid: with
    // cell 5, x1 = 12 and x2 = 31 give columns 2..6.
    const int c1 = std::max(a.area_rect_x1 / cell, 0),
              c2 = std::min(a.area_rect_x2 / cell, columns - 1);
    const int r1 = std::max(a.area_rect_y1 / cell, 0),
              r2 = std::min(a.area_rect_y2 / cell, rows - 1);
    bool accepted = false;
    for (int r = r1; r <= r2; ++r) {
        for (int c = c1; c <= c2; ++c) {
            const float level = levels[r * columns + c];
            // Exact float comparison: only cells holding the maximum itself are examined.
            if (level != maximum) {
                continue;
            }
            if (checkSpot(c, r, level)) {
                accepted = true;
                DrawSpotMarker(pixels, width, height, model, c, r, SpotStyle::First);
            } else if (filterDisplay == 1) {
                DrawSpotMarker(pixels, width, height, model, c, r, SpotStyle::Second);
            }
        }
    }
    return accepted;
}

// Needs at least kThermalWidth * kThermalHeight values and otherwise returns false, leaving bitmap
// as it was. Values are stretched between their own minimum and maximum over the frame and
// coloured along blue, cyan, green, yellow and red.
bool ColourThermalFrame(const uint16_t* values, int count, QImage& bitmap) {
    constexpr int kValues = kThermalWidth * kThermalHeight;
    if (values == nullptr || count < kValues) {
        return false;
    }
    // Only the low 14 bits of each value count, both for the range and for the colours.
    int lo = values[0] & 0x3FFF, hi = lo;
    for (int i = 1; i < kValues; ++i) {
        const int v = values[i] & 0x3FFF;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // A flat frame gets a span of 1, so every value maps to e = 0 (blue) instead of dividing by
    // zero.
    if (hi <= lo) {
        hi = lo + 1;
    }
    // The bitmap is reallocated only when its size or format differs, so a reused one keeps its
    // buffer.
    if (bitmap.size() != QSize(kThermalWidth, kThermalHeight) ||
        bitmap.format() != QImage::Format_RGB888) {
        bitmap = QImage(kThermalWidth, kThermalHeight, QImage::Format_RGB888);
    }
    const double span = hi - lo;
    for (int y = 0; y < kThermalHeight; ++y) {
        uchar* line = bitmap.scanLine(y);
        for (int x = 0; x < kThermalWidth; ++x) {
            const int v = values[y * kThermalWidth + x] & 0x3FFF;
            const double e = std::clamp((v - lo) / span, 0.0, 1.0);
            int blue, green, red;
            // Each quarter of e moves one channel across 0..255 with slope 1020: e = 0.6 gives
            // blue 0, green 255 and red 1020 * 0.1 = 102.
            if (e < 0.25) {
                blue = 255, green = static_cast<int>(1020 * e), red = 0;
            } else if (e < 0.5) {
                blue = static_cast<int>(255 - 1020 * (e - 0.25)), green = 255, red = 0;
            } else if (e < 0.75) {
                blue = 0, green = 255, red = static_cast<int>(1020 * (e - 0.5));
            } else {
                blue = 0, green = static_cast<int>(255 - 1020 * (e - 0.75)), red = 255;
            }
            // RGB888 stores red first in each 3-byte pixel.
            line[x * 3 + 0] = static_cast<uchar>(Clamp255(red));
            line[x * 3 + 1] = static_cast<uchar>(Clamp255(green));
            line[x * 3 + 2] = static_cast<uchar>(Clamp255(blue));
        }
    }
    return true;
}

// Shrinks in to width / 2 by height / 2, dropping an odd last row or column, each output pixel the
// rounded mean of a 2 x 2 block. outStride is in bytes. When turned, output rows and columns are
// both reversed, a half turn of the picture.
void HalvePicture(const BgraPixel* in, int width, int height, bool turned, BgraPixel* out,
                  size_t outStride) {
    const int outWidth = width / 2, outHeight = height / 2;
    for (int y = 0; y < outHeight; ++y) {
        const BgraPixel* upper = in + static_cast<size_t>(2 * y) * width;
        const int outRow = turned ? outHeight - 1 - y : y;
        BgraPixel* line = reinterpret_cast<BgraPixel*>(reinterpret_cast<uint8_t*>(out) +
                                                       outStride * static_cast<size_t>(outRow));
        // When turned, HalveRow gets the row's last pixel and writes leftwards.
        HalveRow(upper, upper + width, outWidth, turned ? line + outWidth - 1 : line, turned);
    }
}

// Enlarges in to 2 * width by 2 * height, each pixel becoming a 2 x 2 block; outStride is in bytes
// and the two output rows of an input row lie one stride apart. Turned reverses rows and columns
// as in HalvePicture.
void DoublePicture(const BgraPixel* in, int width, int height, bool turned, BgraPixel* out,
                   size_t outStride) {
    for (int y = 0; y < height; ++y) {
        const BgraPixel* row = in + static_cast<size_t>(y) * width;
        const int outRow = 2 * (turned ? height - 1 - y : y);
        auto* upper = reinterpret_cast<BgraPixel*>(reinterpret_cast<uint8_t*>(out) +
                                                   outStride * static_cast<size_t>(outRow));
        auto* lower = reinterpret_cast<BgraPixel*>(reinterpret_cast<uint8_t*>(upper) + outStride);
        int x = 0;
#ifdef __SSE2__
        for (; x + 4 <= width; x += 4) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
            int to = 2 * x;
            if (turned) {
                v = _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
                // Turned, the four reversed pixels go to the mirrored block: with width 8 and x =
                // 0 they land at 8..15, input pixel 0 at 14 and 15.
                to = 2 * (width - 4 - x);
            }
            // Each pixel is doubled side by side: p0 p0 p1 p1, then p2 p2 p3 p3.
            const __m128i first = _mm_unpacklo_epi32(v, v), second = _mm_unpackhi_epi32(v, v);
            for (BgraPixel* line : {upper, lower}) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(line + to), first);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(line + to + 4), second);
            }
        }
#endif
        for (; x < width; ++x) {
            // Scalar tail for the last width % 4 pixels, or every pixel without SSE2, with the
            // same mirrored placement when turned.
            const int to = 2 * (turned ? width - 1 - x : x);
            for (BgraPixel* line : {upper, lower}) {
                line[to] = line[to + 1] = row[x];
            }
        }
    }
}
