#include "sensor/ReceiveRing.h"

#include "app/DebugLog.h"

#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

namespace {
constexpr size_t kRingBytes =
    static_cast<size_t>(CReceiveRing::kSlotCount) * CReceiveRing::kSlotBytes;
}

CReceiveRing::CReceiveRing()
    : m_lengths(new int[kSlotCount]()), m_gapAfter(new std::atomic<uint8_t>[kSlotCount]) {
    void* memory = mmap(nullptr, kRingBytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory == MAP_FAILED) {
        throw std::bad_alloc();
    }
    m_slots = static_cast<char*>(memory);
    for (int i = 0; i < kSlotCount; ++i) {
        m_gapAfter[i].store(0, std::memory_order_relaxed);
    }
}

CReceiveRing::~CReceiveRing() {
    munmap(m_slots, kRingBytes);
}

void CReceiveRing::reset() {
    m_dataReceived.store(0);
    m_head.store(0);
    m_tail.store(0);
    m_slotCount = kSlotCount;
    for (int i = 0; i < kSlotCount; ++i) {
        m_gapAfter[i].store(0, std::memory_order_relaxed);
    }
    std::lock_guard lock(m_waitMutex);
    m_wakeRequested = false;
}

char* CReceiveRing::reserve() {
    const int next = (m_head.load(std::memory_order_relaxed) + 1) % m_slotCount;
    if (next == m_tail.load(std::memory_order_acquire)) {
        return nullptr;
    }
    return slot(next);
}

int CReceiveRing::reserveSeveral(char** targets, int most) {
    const int head = m_head.load(std::memory_order_relaxed);
    const int tail = m_tail.load(std::memory_order_acquire);
    // The slot at the tail is never written, so head and tail never become equal by a store.
    const int freeSlots = (tail - head - 1 + m_slotCount) % m_slotCount;
    const int count = std::min(freeSlots, most);
    for (int i = 0; i < count; ++i) {
        targets[i] = slot((head + 1 + i) % m_slotCount);
    }
    return count;
}

void CReceiveRing::commit(int length, bool wake) {
    const int next = (m_head.load(std::memory_order_relaxed) + 1) % m_slotCount;
    m_lengths[next] = length;
    m_gapAfter[next].store(0, std::memory_order_relaxed);
    m_head.store(next, std::memory_order_seq_cst);
    if (wake) {
        WakeIfWaiting();
    }
}

void CReceiveRing::WakeIfWaiting() {
    if (!m_consumerWaiting.load(std::memory_order_seq_cst)) {
        return;
    }
    // Passing through the mutex puts a consumer that announced its sleep inside the wait (or past
    // it); the notification then goes out without the lock, so the woken consumer does not
    // block on it at once.
    { std::lock_guard lock(m_waitMutex); }
    m_arrival.notify_one();
}

void CReceiveRing::drop(int length) {
    // The slot at the head is never taken before a further store, so the mark is seen in time.
    m_gapAfter[m_head.load(std::memory_order_relaxed)].store(1, std::memory_order_release);
    DebugLogf("[Rx Len=%d]Queue Overflow....!!!", length);
}

bool CReceiveRing::store(const char* data, int length) {
    markDataReceived();
    char* target = reserve();
    if (target == nullptr) {
        drop(length);
        return false;
    }
    std::memcpy(target, data, static_cast<size_t>(length));
    commit(length);
    return true;
}

bool CReceiveRing::canTake() const {
    const int tail = m_tail.load(std::memory_order_relaxed);
    const int head = m_head.load(std::memory_order_seq_cst);
    return (tail + 1) % m_slotCount != head && head != tail;
}

bool CReceiveRing::WaitForChunk(int limit_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    std::unique_lock lock(m_waitMutex);
    m_consumerWaiting.store(true, std::memory_order_seq_cst);
    bool woken = true;
    while (!m_wakeRequested && !canTake()) {
        // A wait that runs out says so even when a chunk came meanwhile, so an arrival that never
        // woke the consumer can be told.
        if (m_arrival.wait_until(lock, deadline) == std::cv_status::timeout) {
            woken = false;
            break;
        }
    }
    m_consumerWaiting.store(false, std::memory_order_relaxed);
    m_wakeRequested = false;
    return woken;
}

void CReceiveRing::WakeConsumer() {
    std::lock_guard lock(m_waitMutex);
    m_wakeRequested = true;
    m_arrival.notify_one();
}

int CReceiveRing::take(const char** data, bool* gapFollows) {
    const int tail = m_tail.load(std::memory_order_relaxed);
    const int head = m_head.load(std::memory_order_acquire);
    const int next = (tail + 1) % m_slotCount;
    // Head and tail are equal only before the first store: nothing has arrived yet.
    if (next == head || head == tail) {
        return -1;
    }
    *data = slot(next);
    *gapFollows = m_gapAfter[next].load(std::memory_order_acquire) != 0;
    const int length = m_lengths[next];
    // The producer never writes the slot at the tail, so reading it after publishing is safe.
    m_tail.store(next, std::memory_order_release);
    return length;
}
