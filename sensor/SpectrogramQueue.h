#pragma once
// The spectrogram history: the newest spectrum rows of 1024 float levels (dB). The worker pushes
// and the run start empties it through the locked calls, and the graph copies the rows out under
// the same lock, so a painted row is always one whole push.

#include "sensor/HistoryQueue.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>

class CSpectrogramQueue : public CHistoryQueue<4096, 172> {
  public:
    static constexpr int kLevels = 1024;
    static constexpr int kMaxRows = 171;

    const float* Row(int slotIndex) const {
        return reinterpret_cast<const float*>(Element(slotIndex));
    }

    // Push; when full, the oldest row is dropped first, so the newest 171 rows stay.
    void PushRow(const float* levels) {
        std::lock_guard lock(m_rowsMutex);
        PushDiscardingOldest(levels);
        ++m_pushes;
    }

    // Empties the queue (read = write = 0).
    void ClearRows() {
        std::lock_guard lock(m_rowsMutex);
        Clear();
    }

    // Copies up to `maxRows` rows, oldest first, 1024 levels each, into `destination`; returns
    // how many. The rows stay queued.
    int CopyRows(float* destination, int maxRows) const {
        std::lock_guard lock(m_rowsMutex);
        const int count = std::min(Count(), std::max(maxRows, 0));
        int slot = TailIndex();
        for (int row = 0; row < count; ++row) {
            std::memcpy(destination + static_cast<size_t>(row) * kLevels, Row(slot),
                        sizeof(float) * kLevels);
            slot = (slot + 1) % kSlotCount;
        }
        return count;
    }

    struct NewRows {
        int queued = 0;  // rows in the queue at the copy
        int copied = 0;  // of them pushed after `pushesSeen`, the newest last
    };
    // For a painter that keeps what it drew: copies the queued rows pushed after the first
    // `pushesSeen` pushes (at most `maxRows`, the newest), oldest first, and sets `pushesSeen` to
    // the pushes so far. The queue holds only the newest pushes and a clear empties it, so the
    // queued rows not copied are the newest ones of the previous copy. 0 copies every queued row.
    NewRows CopyRowsSince(std::uint64_t& pushesSeen, float* destination, int maxRows) const {
        std::lock_guard lock(m_rowsMutex);
        NewRows result;
        result.queued = Count();
        const std::uint64_t fresh = m_pushes - std::min(pushesSeen, m_pushes);
        result.copied = static_cast<int>(
            std::min<std::uint64_t>({fresh, static_cast<std::uint64_t>(result.queued),
                                     static_cast<std::uint64_t>(std::max(maxRows, 0))}));
        int slot = (TailIndex() + result.queued - result.copied) % kSlotCount;
        for (int row = 0; row < result.copied; ++row) {
            std::memcpy(destination + static_cast<size_t>(row) * kLevels, Row(slot),
                        sizeof(float) * kLevels);
            slot = (slot + 1) % kSlotCount;
        }
        pushesSeen = m_pushes;
        return result;
    }

  private:
    mutable std::mutex m_rowsMutex;
    std::uint64_t m_pushes = 0;
};
