#pragma once
// Single-producer single-consumer ring of received chunks between the socket (UI thread) and the
// decoding worker. The slot memory is reserved once and committed by the kernel as it is used.
// A consumer with nothing to take sleeps until a chunk arrives; the producer pays for the wake-up
// only while the consumer sleeps.

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

class CReceiveRing {
  public:
    static constexpr int kSlotCount = 96000;
    static constexpr int kSlotBytes = 5120;

    CReceiveRing();
    ~CReceiveRing();
    CReceiveRing(const CReceiveRing&) = delete;
    CReceiveRing& operator=(const CReceiveRing&) = delete;

    // Empties the ring: head 0, tail 0, data-received flag 0. Only while neither side runs.
    void reset();

    // Producer side. reserve() gives the slot after the head, or nullptr when the ring is full;
    // commit() publishes the filled slot and wakes a sleeping consumer (a producer that stores
    // several chunks in a row may pass wake = false and call WakeIfWaiting() after the last).
    // drop() accounts for a chunk that found the ring full: the overflow debug line, and the
    // last stored chunk is marked as followed by a gap.
    char* reserve();
    // The free slots after the head, in order, at most `most` of them: a producer may fill
    // several with one read and then commit them one by one. Returns their number (0: full).
    int reserveSeveral(char** targets, int most);
    void commit(int length, bool wake = true);
    void WakeIfWaiting();
    void drop(int length);
    // reserve + copy + commit, or drop. False when the chunk was dropped.
    bool store(const char* data, int length);
    bool store(const QByteArray& chunk) {
        return store(chunk.constData(), static_cast<int>(chunk.size()));
    }
    void markDataReceived() { m_dataReceived.store(1, std::memory_order_release); }

    // Consumer side: the chunk after the tail, once a further chunk has been stored after it.
    // Returns its length, or -1 when nothing can be taken. *gapFollows tells that chunks were
    // dropped right after this one.
    int take(const char** data, bool* gapFollows);

    // Consumer side: returns once take() can give a chunk, WakeConsumer() was called since the
    // last return, or `limit_ms` passed. True unless the time ran out.
    bool WaitForChunk(int limit_ms);
    // Ends the consumer's current or next wait at once (a stop).
    void WakeConsumer();

    bool dataReceived() const { return m_dataReceived.load(std::memory_order_acquire) != 0; }
    int head() const { return m_head.load(std::memory_order_acquire); }
    int tail() const { return m_tail.load(std::memory_order_acquire); }
    int slotCount() const { return m_slotCount; }

  private:
    char* slot(int index) const { return m_slots + static_cast<size_t>(index) * kSlotBytes; }
    bool canTake() const;

    std::atomic<uint8_t> m_dataReceived{0};
    std::atomic<int> m_tail{0};
    std::atomic<int> m_head{0};
    int m_slotCount = kSlotCount;
    char* m_slots = nullptr;
    std::unique_ptr<int[]> m_lengths;
    std::unique_ptr<std::atomic<uint8_t>[]> m_gapAfter;

    // The consumer announces its sleep before it looks at the head a last time, and the producer
    // looks at the announcement after publishing the head (both sequentially consistent), so one
    // of them always sees the other and no arrival is slept through.
    std::atomic<bool> m_consumerWaiting{false};
    std::mutex m_waitMutex;
    std::condition_variable m_arrival;
    bool m_wakeRequested = false;  // guarded by m_waitMutex
};
