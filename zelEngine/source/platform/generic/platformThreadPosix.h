#pragma once
// The Linux thread object: the generic thread object with its semaphores replaced by
// futex-based ones, whose release of n counts wakes at most n waiting threads (the
// generic semaphore wakes every waiter to recheck the count).

#include <atomic>
#include <cstdint>

#include "platform/generic/platformThreadGeneric.h"

// One 64-bit word: the count in the low half, which is the futex word the waiters sleep
// on, and the number of waiting threads in the high half. A release changes the word by
// one atomic operation and then touches the record no more (it only names its address to
// the kernel), so a waiter that takes the count may destroy the semaphore at once.
struct zelSemaphoreRecordPosix
{
    static constexpr uint64_t OneWaiter = uint64_t{1} << 32;

    std::atomic<uint64_t> m_qwState{0};
    uint32_t m_dwMaximum = 0;
};

class zelPlatformThreadPosix final : public zelPlatformThreadGeneric
{
public:
    constexpr zelPlatformThreadPosix() = default;

    zelSemaphoreHandle SemaphoreCreate(uint32_t initialCount, uint32_t maximum) override;
    void SemaphoreDestroy(zelSemaphoreHandle semaphore) override;
    bool SemaphoreRelease(zelSemaphoreHandle semaphore, uint32_t n) override;
    bool SemaphoreTryWait(zelSemaphoreHandle semaphore) override;
    bool SemaphoreWait(zelSemaphoreHandle semaphore, uint32_t timeoutMs) override;
};
