#pragma once
// The spectrogram image kept between paints of the graph. A paint adds only the rows pushed since
// the previous one: the rows still queued move left and the new ones are drawn at the right edge,
// which leaves the same pixels as building the image again from every queued row. The whole image
// is built again only after a clear or a change of the colour scale (its size never changes).

#include "display/FrequencyGraphRender.h"
#include "sensor/SpectrogramQueue.h"

#include <QImage>

#include <cstdint>
#include <optional>
#include <vector>

class CKeptSpectrogram {
  public:
    CKeptSpectrogram();

    // Brings the image up to the queue's rows in the colours of `spectrogramMaxDb`; true when
    // pixels changed.
    bool Update(const CSpectrogramQueue& rows, int spectrogramMaxDb);
    // Black pixels, as at a run start; the next update draws every queued row again.
    void Clear();

    const QImage& Image() const { return m_image; }
    // How the last update went, for tests: every queued row drawn, or only the new ones.
    bool LastUpdateWasRebuild() const { return m_lastRebuild; }

  private:
    void Rebuild(const CSpectrogramQueue& rows);

    QImage m_image;
    std::optional<SpectrogramPalette> m_palette;
    std::vector<float> m_rows;
    std::uint64_t m_pushesSeen = 0;
    bool m_rebuildNeeded = true;
    bool m_lastRebuild = false;
};
