// The POSIX thread object: the generic one with Linux futex semaphores; and the
// platform's helpers.
#include "platform/generic/platformThreadPosix.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <bit>
#include <climits>
#include <ctime>
#include <new>

namespace
{
constinit zelPlatformThreadPosix s_thread;

zelSemaphoreRecordPosix* AsSemaphore(zelSemaphoreHandle semaphore)
{
    return static_cast<zelSemaphoreRecordPosix*>(semaphore);
}

uint32_t CountOf(uint64_t state)
{
    return static_cast<uint32_t>(state);
}

uint32_t WaitersOf(uint64_t state)
{
    return static_cast<uint32_t>(state >> 32);
}

// The count's half of the state word: what the kernel compares and sleeps on. Only its
// address is handed over; the engine reads the whole word atomically.
uint32_t* FutexWord(zelSemaphoreRecordPosix* pSemaphore)
{
    static_assert(std::endian::native == std::endian::little, "the count is the low half of the state");
    static_assert(sizeof pSemaphore->m_qwState == sizeof(uint64_t));
    return reinterpret_cast<uint32_t*>(&pSemaphore->m_qwState);
}

// Sleeps while the count is still 0, until woken, interrupted or past the deadline (on
// the monotonic clock; null: none). Every return is followed by a look at the state.
void FutexWait(zelSemaphoreRecordPosix* pSemaphore, const timespec* pDeadline)
{
    syscall(SYS_futex, FutexWord(pSemaphore), FUTEX_WAIT_BITSET | FUTEX_PRIVATE_FLAG, 0u, pDeadline, nullptr,
            FUTEX_BITSET_MATCH_ANY);
}

void FutexWake(zelSemaphoreRecordPosix* pSemaphore, uint32_t n)
{
    syscall(SYS_futex, FutexWord(pSemaphore), FUTEX_WAKE | FUTEX_PRIVATE_FLAG, n < INT_MAX ? static_cast<int>(n) : INT_MAX);
}

timespec Now()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

timespec DeadlineAfter(uint32_t timeoutMs)
{
    timespec deadline = Now();
    deadline.tv_sec += static_cast<time_t>(timeoutMs / 1000);
    deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000;
    if (deadline.tv_nsec >= 1000000000) {
        deadline.tv_nsec -= 1000000000;
        ++deadline.tv_sec;
    }
    return deadline;
}

bool HasPassed(const timespec& deadline)
{
    const timespec now = Now();
    return now.tv_sec > deadline.tv_sec || (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec);
}
}

zelPlatformThread& zelPlatformThread::Get()
{
    return s_thread;
}

zelSemaphoreHandle zelPlatformThreadPosix::SemaphoreCreate(uint32_t initialCount, uint32_t maximum)
{
    zelSemaphoreRecordPosix* pSemaphore = new (std::nothrow) zelSemaphoreRecordPosix;
    if (pSemaphore) {
        pSemaphore->m_qwState.store(initialCount);
        pSemaphore->m_dwMaximum = maximum;
    }
    return pSemaphore;
}

void zelPlatformThreadPosix::SemaphoreDestroy(zelSemaphoreHandle semaphore)
{
    delete AsSemaphore(semaphore);
}

bool zelPlatformThreadPosix::SemaphoreRelease(zelSemaphoreHandle semaphore, uint32_t n)
{
    zelSemaphoreRecordPosix* pSemaphore = AsSemaphore(semaphore);
    if (!pSemaphore)
        return false;
    uint64_t state = pSemaphore->m_qwState.load();
    do {
        if (pSemaphore->m_dwMaximum - CountOf(state) < n)
            return false;
    } while (!pSemaphore->m_qwState.compare_exchange_weak(state, state + n));
    // From here on the record may be gone: only its address goes to the kernel. No more
    // sleepers are woken than counts were given.
    const uint32_t waiters = WaitersOf(state);
    if (waiters > 0 && n > 0)
        FutexWake(pSemaphore, n < waiters ? n : waiters);
    return true;
}

bool zelPlatformThreadPosix::SemaphoreTryWait(zelSemaphoreHandle semaphore)
{
    return SemaphoreWait(semaphore, 0);
}

bool zelPlatformThreadPosix::SemaphoreWait(zelSemaphoreHandle semaphore, uint32_t timeoutMs)
{
    zelSemaphoreRecordPosix* pSemaphore = AsSemaphore(semaphore);
    if (!pSemaphore)
        return false;
    const bool bForever = timeoutMs == zelWaitForever;
    const timespec deadline = bForever || timeoutMs == 0 ? timespec{} : DeadlineAfter(timeoutMs);
    // OneWaiter while this thread counts among the waiters, which a release wakes.
    uint64_t waiter = 0;
    uint64_t state = pSemaphore->m_qwState.load();
    for (;;) {
        if (CountOf(state) > 0) {
            if (pSemaphore->m_qwState.compare_exchange_weak(state, state - 1 - waiter))
                return true;
            continue;
        }
        if (timeoutMs == 0 || (!bForever && HasPassed(deadline))) {
            if (waiter == 0 || pSemaphore->m_qwState.compare_exchange_weak(state, state - waiter))
                return false;
            continue;
        }
        if (waiter == 0) {
            if (!pSemaphore->m_qwState.compare_exchange_weak(state, state + zelSemaphoreRecordPosix::OneWaiter))
                continue;
            waiter = zelSemaphoreRecordPosix::OneWaiter;
        }
        FutexWait(pSemaphore, bForever ? nullptr : &deadline);
        state = pSemaphore->m_qwState.load();
    }
}

uint32_t zelCurrentThreadId()
{
    return static_cast<uint32_t>(gettid());
}

bool zelApplyCurrentThreadAffinity(uint64_t mask)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = 0; cpu < 64; ++cpu)
        if (mask & (1ull << cpu))
            CPU_SET(cpu, &set);
    return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}
