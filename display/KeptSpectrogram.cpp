#include "display/KeptSpectrogram.h"

#include <algorithm>
#include <cstring>

namespace {

using namespace graph;

// Moves the newest `keep` row places left by `by` places. Only the pixel rows between the frame's
// rows move; the frame's right column stood where the newest kept row's third column belongs, so
// that column takes the colour of the two beside it, as a build would have drawn it.
void ShiftRowsLeft(QImage& image, int keep, int by) {
    const int from = kColumnsPerRow * (kMaxRows - keep);
    const int to = from - kColumnsPerRow * by;
    const int width = kColumnsPerRow * keep;
    const int hidden = kSpectrogramWidth - 1 - kColumnsPerRow * by;
    for (int y = 1; y < kSpectrogramHeight - 1; ++y) {
        auto* pixels = reinterpret_cast<QRgb*>(image.scanLine(y));
        std::memmove(pixels + to, pixels + from, sizeof(QRgb) * static_cast<size_t>(width));
        pixels[hidden] = pixels[hidden - 1];
    }
}

}  // namespace

CKeptSpectrogram::CKeptSpectrogram()
    : m_image(kSpectrogramWidth, kSpectrogramHeight, QImage::Format_RGB32),
      m_rows(static_cast<size_t>(kMaxRows) * CSpectrogramQueue::kLevels) {
    m_image.fill(kBlack);
}

void CKeptSpectrogram::Clear() {
    m_image.fill(kBlack);
    m_rebuildNeeded = true;
}

bool CKeptSpectrogram::Update(const CSpectrogramQueue& rows, int spectrogramMaxDb) {
    if (!m_palette || m_palette->MaxDb() != spectrogramMaxDb) {
        m_palette.emplace(spectrogramMaxDb);
        m_rebuildNeeded = true;
    }
    if (m_rebuildNeeded) {
        Rebuild(rows);
        return true;
    }
    m_lastRebuild = false;
    const CSpectrogramQueue::NewRows fresh =
        rows.CopyRowsSince(m_pushesSeen, m_rows.data(), kMaxRows);
    if (fresh.copied == 0) {
        // Either nothing came or the queue was emptied: a build of no rows leaves the pixels.
        return false;
    }
    const int kept = fresh.queued - fresh.copied;
    if (kept > 0) {
        ShiftRowsLeft(m_image, kept, fresh.copied);
    }
    DrawSpectrogramRows(m_image, m_rows.data(), fresh.copied, kMaxRows - fresh.copied, *m_palette);
    DrawSpectrogramFrame(m_image);
    return true;
}

void CKeptSpectrogram::Rebuild(const CSpectrogramQueue& rows) {
    m_pushesSeen = 0;
    const CSpectrogramQueue::NewRows all =
        rows.CopyRowsSince(m_pushesSeen, m_rows.data(), kMaxRows);
    BuildSpectrogram(m_image, m_rows.data(), all.copied, *m_palette);
    m_rebuildNeeded = false;
    m_lastRebuild = true;
}
