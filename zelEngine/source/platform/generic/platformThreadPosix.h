#pragma once
// The Linux thread object: the generic thread object with its semaphores replaced by
// futex-based ones, whose release of n counts wakes at most n waiting threads (the
// generic semaphore wakes every waiter to recheck the count).

#include <atomic>
#include <cstdint>

#include "platform/generic/platformThreadGeneric.h"

// One 64-bit word: the count in the high half; in the low half, which is the futex word
// that sleepers wait on, the threads asleep that no release has woken yet (bits 0-15) and
// the wake-ups given and not yet taken up (bits 16-31). A release of n counts turns at
// most n sleepers into wake-ups and wakes as many, so a sleeper already woken is never
// woken twice. A woken thread takes a count and a wake-up together, or goes back to
// sleep when a thread that never slept took the count first. A release changes the word
// by one atomic operation and then touches the record no more (it only names its address
// to the kernel), so a waiter that takes its count may destroy the semaphore at once.
struct zelSemaphoreRecordPosix
{
    static constexpr uint64_t OneSleeper = 1;
    static constexpr uint64_t OneWakeUp = uint64_t{1} << 16;
    static constexpr uint64_t OneCount = uint64_t{1} << 32;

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
