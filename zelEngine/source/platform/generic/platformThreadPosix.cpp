// The POSIX thread object: the generic one with Linux futex semaphores; and the
// platform's helpers.
#include "platform/generic/platformThreadPosix.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <bit>
#include <ctime>
#include <new>

namespace
{
constinit zelPlatformThreadPosix s_thread;

using Record = zelSemaphoreRecordPosix;

Record* AsSemaphore(zelSemaphoreHandle semaphore)
{
    return static_cast<Record*>(semaphore);
}

uint32_t CountOf(uint64_t state)
{
    return static_cast<uint32_t>(state >> 32);
}

uint32_t SleepersOf(uint64_t state)
{
    return static_cast<uint32_t>(state & 0xFFFF);
}

uint32_t WakeUpsOf(uint64_t state)
{
    return static_cast<uint32_t>(state >> 16) & 0xFFFF;
}

// The low half of the state word: what the kernel compares and sleeps on. Only its
// address is handed over; the engine reads the whole word atomically.
uint32_t* FutexWord(Record* pSemaphore)
{
    static_assert(std::endian::native == std::endian::little, "the sleepers and wake-ups are the low half");
    static_assert(sizeof pSemaphore->m_qwState == sizeof(uint64_t));
    return reinterpret_cast<uint32_t*>(&pSemaphore->m_qwState);
}

// Sleeps while the low half of the state is still what the caller saw, until woken,
// interrupted or past the deadline (on the monotonic clock; null: none). Every return is
// followed by a look at the state.
void FutexWait(Record* pSemaphore, uint64_t seen, const timespec* pDeadline)
{
    syscall(SYS_futex, FutexWord(pSemaphore), FUTEX_WAIT_BITSET | FUTEX_PRIVATE_FLAG, static_cast<uint32_t>(seen),
            pDeadline, nullptr, FUTEX_BITSET_MATCH_ANY);
}

void FutexWake(Record* pSemaphore, uint32_t n)
{
    syscall(SYS_futex, FutexWord(pSemaphore), FUTEX_WAKE | FUTEX_PRIVATE_FLAG, static_cast<int>(n));
}

timespec DeadlineAfter(uint32_t timeoutMs)
{
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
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
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec > deadline.tv_sec || (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec);
}
}

zelPlatformThread& zelPlatformThread::Get()
{
    return s_thread;
}

zelSemaphoreHandle zelPlatformThreadPosix::SemaphoreCreate(uint32_t initialCount, uint32_t maximum)
{
    Record* pSemaphore = new (std::nothrow) Record;
    if (pSemaphore) {
        pSemaphore->m_qwState.store(initialCount * Record::OneCount);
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
    Record* pSemaphore = AsSemaphore(semaphore);
    if (!pSemaphore)
        return false;
    uint64_t state = pSemaphore->m_qwState.load();
    uint32_t wake = 0;
    do {
        if (pSemaphore->m_dwMaximum - CountOf(state) < n)
            return false;
        wake = n < SleepersOf(state) ? n : SleepersOf(state);
    } while (!pSemaphore->m_qwState.compare_exchange_weak(
        state, state + n * Record::OneCount - wake * Record::OneSleeper + wake * Record::OneWakeUp));
    // From here on the record may be gone: only its address goes to the kernel.
    if (wake > 0)
        FutexWake(pSemaphore, wake);
    return true;
}

bool zelPlatformThreadPosix::SemaphoreTryWait(zelSemaphoreHandle semaphore)
{
    return SemaphoreWait(semaphore, 0);
}

bool zelPlatformThreadPosix::SemaphoreWait(zelSemaphoreHandle semaphore, uint32_t timeoutMs)
{
    Record* pSemaphore = AsSemaphore(semaphore);
    if (!pSemaphore)
        return false;
    const bool bForever = timeoutMs == zelWaitForever;
    timespec deadline{};
    bool bAsleep = false;
    uint64_t state = pSemaphore->m_qwState.load();
    for (;;) {
        if (!bAsleep) {
            if (CountOf(state) > 0) {
                if (pSemaphore->m_qwState.compare_exchange_weak(state, state - Record::OneCount))
                    return true;
                continue;
            }
            if (timeoutMs == 0)
                return false;
            if (!pSemaphore->m_qwState.compare_exchange_weak(state, state + Record::OneSleeper))
                continue;
            state += Record::OneSleeper;
            bAsleep = true;
            if (!bForever)
                deadline = DeadlineAfter(timeoutMs);
        } else if (WakeUpsOf(state) > 0) {
            // A wake-up was given: this thread takes it up (sleepers are alike, whichever
            // was woken), with a count when there is one, else asleep again.
            const uint64_t woken = state - Record::OneWakeUp;
            if (CountOf(state) > 0) {
                if (pSemaphore->m_qwState.compare_exchange_weak(state, woken - Record::OneCount))
                    return true;
                continue;
            }
            if (!pSemaphore->m_qwState.compare_exchange_weak(state, woken + Record::OneSleeper))
                continue;
            state = woken + Record::OneSleeper;
        }
        if (bAsleep && !bForever && HasPassed(deadline)) {
            if (pSemaphore->m_qwState.compare_exchange_weak(state, state - Record::OneSleeper))
                return false;
            continue;
        }
        FutexWait(pSemaphore, state, bForever ? nullptr : &deadline);
        state = pSemaphore->m_qwState.load();
    }
}

uint32_t zelCurrentThreadId()
{
    return static_cast<uint32_t>(gettid());
}

// Linux lets a thread take any processor its cgroup allows, beyond the set that taskset or
// the parent gave the process: the mask is narrowed to the processors the process may use
// (its first thread's set, read now). When none is left, or the set cannot be read, the
// thread stays where it is.
bool zelApplyCurrentThreadAffinity(uint64_t mask)
{
    cpu_set_t allowed;
    if (sched_getaffinity(getpid(), sizeof allowed, &allowed) != 0)
        return false;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = 0; cpu < 64; ++cpu)
        if ((mask & (1ull << cpu)) && CPU_ISSET(cpu, &allowed))
            CPU_SET(cpu, &set);
    if (CPU_COUNT(&set) == 0)
        return false;
    return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}
