/*
 * Implements the portable thread object over the standard library, with handles as opaque pointers
 * cast back to their objects. A new thread runs Trampoline, which records its id, applies affinity
 * and priority, and wakes the creator before the entry runs. The record's atomic state then
 * decides who frees it: a joiner for a running thread, or the thread itself after a detach.
 * Semaphores keep a count under a mutex with a condition variable. Events use this class's own
 * mutex and condition operations plus a waiter count and a generation counter, and conditions wait
 * on the recursive mutex.
 */
#include "platform/generic/platformThreadGeneric.h"

#include <chrono>
#include <new>
#include <system_error>

#include "reduda/zelAssert.h"

namespace
{
// The single shared instance that GetAffinityProvider returns; constinit keeps it initialized
// before any dynamic initializer runs.
constinit zelPlatformThreadAffinityGeneric s_affinityGeneric;

// The As* casts are valid only for handles made by this class's matching Create function.
zelThreadRecord* AsThread(zelThreadHandle thread)
{
    return static_cast<zelThreadRecord*>(thread);
}

std::recursive_mutex* AsMutex(zelMutexHandle mutex)
{
    return static_cast<std::recursive_mutex*>(mutex);
}

std::condition_variable_any* AsCondition(zelConditionHandle condition)
{
    return static_cast<std::condition_variable_any*>(condition);
}

zelSemaphoreRecordGeneric* AsSemaphore(zelSemaphoreHandle semaphore)
{
    return static_cast<zelSemaphoreRecordGeneric*>(semaphore);
}

zelEventRecordGeneric* AsEvent(zelEventHandle event)
{
    return static_cast<zelEventRecordGeneric*>(event);
}

// Uses the steady clock, so changing the wall clock neither shortens nor stretches a wait; 1500
// gives now plus 1.5 s.
std::chrono::steady_clock::time_point DeadlineAfter(uint32_t timeoutMs)
{
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
}
}

void zelPlatformThreadGeneric::Init()
{
    m_dwMainThreadId.store(zelCurrentThreadId());
}

bool zelPlatformThreadGeneric::IsMainThread()
{
    const uint32_t mainThreadId = m_dwMainThreadId.load();
    // Until Init stores an id, the stored value is 0 and every thread counts as the main one.
    return mainThreadId == 0 || mainThreadId == zelCurrentThreadId();
}

bool zelPlatformThreadGeneric::IsCurrentThread(zelThreadHandle thread)
{
    zelAssertText(thread != nullptr, "thread");
    if (!thread)
        return false;
    return AsThread(thread)->m_dwThreadId.load() == zelCurrentThreadId();
}

void zelPlatformThreadGeneric::Trampoline(zelThreadRecord* pRecord)
{
    // Stored before the start signal, so IsCurrentThread works on the handle as soon as
    // ThreadCreate returns it.
    pRecord->m_dwThreadId.store(zelCurrentThreadId());
    // The creation's mask and priority are in place before ThreadCreate returns, so that a
    // later ThreadSetPriority or ThreadSetAffinity of the creator is never overwritten by
    // them. A mask the system refuses leaves the thread on the processors it inherited.
    if (pRecord->m_qwAffinityMask != ~0ull)
        zelApplyCurrentThreadAffinity(pRecord->m_qwAffinityMask);
    // Called through the owner, so an override in a derived thread object takes effect.
    pRecord->m_pOwner->ThreadSetPriority(pRecord, pRecord->m_dwPriority);
    {
        // The signal lives on the creator's stack; once the lock is released the creator may
        // return, so nothing touches it after this block.
        zelThreadStartSignal& signal = *pRecord->m_pStartSignal;
        std::lock_guard<std::mutex> lock(signal.m_mutex);
        signal.m_bStarted = true;
        signal.m_condition.notify_all();
    }

    const int64_t result = pRecord->m_pfnEntry(pRecord->m_pUserData);
    // Keeps the low 32 bits of the entry's result: 0x100000005 becomes 5, and -1 stays -1.
    pRecord->m_iExitCode = static_cast<int32_t>(static_cast<uint32_t>(result));

    uint32_t expected = zelThreadRecord::StateRunning;
    // Exactly one of the two exchanges succeeds, because only ThreadDetach moves the state off
    // running. Once it reaches finished, the record belongs to the joiner.
    if (pRecord->m_dwState.compare_exchange_strong(expected, zelThreadRecord::StateFinished))
        return;
    expected = zelThreadRecord::StateDetached;
    if (pRecord->m_dwState.compare_exchange_strong(expected, zelThreadRecord::StateFinishedDetached)) {
        // Detaching first makes the std::thread non-joinable, so deleting it in DestroyRecord does
        // not terminate the process.
        pRecord->m_pThread->detach();
        DestroyRecord(pRecord);
    }
}

void zelPlatformThreadGeneric::DestroyRecord(zelThreadRecord* pRecord)
{
    // A thread object that is still joinable terminates the process here, as the
    // standard library wants.
    delete pRecord->m_pThread;
    delete pRecord;
}

zelThreadHandle zelPlatformThreadGeneric::ThreadCreate(const char* name, void* pUserData, zelThreadEntry entry,
                                                       uint32_t priority, uint64_t, uint64_t affinityMask)
{
    // The stack size is not applied: the standard thread cannot take one, and the
    // platforms' defaults (8 MiB with glibc, 2 MiB with mingw) cover what is asked for.
    zelThreadStartSignal signal;
    zelThreadRecord* pRecord = nullptr;
    // Both the allocation and the std::thread constructor can throw. A failed start leaves
    // m_pThread null, so only the record needs deleting.
    try {
        pRecord = new zelThreadRecord;
        pRecord->m_name = name;
        pRecord->m_pUserData = pUserData;
        pRecord->m_pfnEntry = entry;
        pRecord->m_dwPriority = priority;
        pRecord->m_qwAffinityMask = affinityMask;
        pRecord->m_pOwner = this;
        pRecord->m_pStartSignal = &signal;
        pRecord->m_pThread = new std::thread(&zelPlatformThreadGeneric::Trampoline, pRecord);
    } catch (...) {
        delete pRecord;
        return nullptr;
    }
    // The new thread stores its id before its entry runs.
    std::unique_lock<std::mutex> lock(signal.m_mutex);
    // The predicate covers a thread that set m_bStarted before this wait began, and it also covers
    // spurious wake-ups.
    signal.m_condition.wait(lock, [&signal] { return signal.m_bStarted; });
    return pRecord;
}

const char* zelPlatformThreadGeneric::ThreadGetName(zelThreadHandle thread)
{
    return thread ? AsThread(thread)->m_name.c_str() : nullptr;
}

uint32_t zelPlatformThreadGeneric::ThreadSetPriority(zelThreadHandle, uint32_t)
{
    // Raising a priority needs privileges on POSIX systems.
    return 0;
}

void zelPlatformThreadGeneric::ThreadJoin(zelThreadHandle thread, uint32_t* pExitCode)
{
    if (!thread)
        return;
    zelThreadRecord* pRecord = AsThread(thread);
    if (pRecord->m_pThread->joinable()) {
        // A thread cannot wait for itself: refused with the resource-deadlock error,
        // which reaches the caller; the record stays alive and can still be joined.
        if (pRecord->m_pThread->get_id() == std::this_thread::get_id())
            throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
        // The join waits for Trampoline to end, so m_iExitCode is written before it is read below.
        pRecord->m_pThread->join();
    }
    if (pExitCode)
        *pExitCode = static_cast<uint32_t>(pRecord->m_iExitCode);
    DestroyRecord(pRecord);
}

bool zelPlatformThreadGeneric::ThreadDetach(zelThreadHandle thread)
{
    if (!thread)
        return false;
    // Fails once the thread has finished (state 2): the record then still waits for a joiner to
    // free it.
    uint32_t expected = zelThreadRecord::StateRunning;
    return AsThread(thread)->m_dwState.compare_exchange_strong(expected, zelThreadRecord::StateDetached);
}

void zelPlatformThreadGeneric::ThreadSetAffinity(zelThreadHandle, uint64_t)
{
}

void zelPlatformThreadGeneric::ThreadYield()
{
    std::this_thread::yield();
}

zelMutexHandle zelPlatformThreadGeneric::MutexCreate()
{
    return new (std::nothrow) std::recursive_mutex;
}

int32_t zelPlatformThreadGeneric::MutexLock(zelMutexHandle mutex, bool bTryOnly)
{
    if (!mutex)
        return -1;
    // The mutex is recursive: the owning thread gets 0 again, and any other thread gets 1 while it
    // is held.
    if (bTryOnly)
        return AsMutex(mutex)->try_lock() ? 0 : 1;
    AsMutex(mutex)->lock();
    return 0;
}

int32_t zelPlatformThreadGeneric::MutexUnlock(zelMutexHandle mutex)
{
    if (!mutex)
        return -1;
    AsMutex(mutex)->unlock();
    return 0;
}

void zelPlatformThreadGeneric::MutexDestroy(zelMutexHandle mutex)
{
    delete AsMutex(mutex);
}

zelSemaphoreHandle zelPlatformThreadGeneric::SemaphoreCreate(uint32_t initialCount, uint32_t maximum)
{
    zelSemaphoreRecordGeneric* pSemaphore = new (std::nothrow) zelSemaphoreRecordGeneric;
    if (pSemaphore) {
        pSemaphore->m_dwCount = initialCount;
        pSemaphore->m_dwMaximum = maximum;
    }
    return pSemaphore;
}

void zelPlatformThreadGeneric::SemaphoreDestroy(zelSemaphoreHandle semaphore)
{
    delete AsSemaphore(semaphore);
}

bool zelPlatformThreadGeneric::SemaphoreRelease(zelSemaphoreHandle semaphore, uint32_t n)
{
    zelSemaphoreRecordGeneric* pSemaphore = AsSemaphore(semaphore);
    if (!pSemaphore)
        return false;
    std::lock_guard<std::mutex> lock(pSemaphore->m_mutex);
    bool bReleased = false;
    // Compared as a difference so count plus n cannot overflow. With maximum 4, count 3 and n 2,
    // the room is 1, so nothing is added and the call returns false.
    if (pSemaphore->m_dwMaximum - pSemaphore->m_dwCount >= n) {
        pSemaphore->m_dwCount += n;
        bReleased = true;
    }
    // Every waiter rechecks the count. Woken under the mutex: a waiter that takes the
    // count may destroy the semaphore as soon as it has it.
    pSemaphore->m_condition.notify_all();
    return bReleased;
}

bool zelPlatformThreadGeneric::SemaphoreTryWait(zelSemaphoreHandle semaphore)
{
    return SemaphoreWait(semaphore, 0);
}

bool zelPlatformThreadGeneric::SemaphoreWait(zelSemaphoreHandle semaphore, uint32_t timeoutMs)
{
    zelSemaphoreRecordGeneric* pSemaphore = AsSemaphore(semaphore);
    if (!pSemaphore)
        return false;
    std::unique_lock<std::mutex> lock(pSemaphore->m_mutex);
    // Checked under the mutex before any sleep. With a time-out of 0 the deadline has already
    // passed, so wait_until just returns the predicate, which is how SemaphoreTryWait gets its
    // answer.
    const auto available = [pSemaphore] { return pSemaphore->m_dwCount > 0; };
    if (timeoutMs == zelWaitForever)
        pSemaphore->m_condition.wait(lock, available);
    else if (!pSemaphore->m_condition.wait_until(lock, DeadlineAfter(timeoutMs), available))
        return false;
    --pSemaphore->m_dwCount;
    return true;
}

zelEventHandle zelPlatformThreadGeneric::EventCreate(bool bManualReset)
{
    zelEventRecordGeneric* pEvent = new (std::nothrow) zelEventRecordGeneric;
    if (!pEvent)
        return nullptr;
    // Both calls are qualified, so derived overrides are bypassed. The event therefore always
    // holds the recursive mutex and condition variable that EventWait casts to directly. Either
    // may be null if allocation fails.
    pEvent->m_pMutex = zelPlatformThreadGeneric::MutexCreate();
    pEvent->m_pCondition = zelPlatformThreadGeneric::ConditionCreate();
    pEvent->m_bManualReset = bManualReset ? 1 : 0;
    return pEvent;
}

void zelPlatformThreadGeneric::EventDestroy(zelEventHandle event)
{
    zelEventRecordGeneric* pEvent = AsEvent(event);
    if (!pEvent)
        return;
    zelPlatformThreadGeneric::ConditionDestroy(pEvent->m_pCondition);
    zelPlatformThreadGeneric::MutexDestroy(pEvent->m_pMutex);
    delete pEvent;
}

int32_t zelPlatformThreadGeneric::EventSet(zelEventHandle event)
{
    zelEventRecordGeneric* pEvent = AsEvent(event);
    if (!pEvent)
        return -1;
    zelAssertText(pEvent->m_pMutex, "m_pMutex");
    if (!pEvent->m_pMutex)
        return -1;
    zelPlatformThreadGeneric::MutexLock(pEvent->m_pMutex, false);
    // With no waiters, only the flag is set, and it stays set until a wait takes it (auto-reset)
    // or EventReset clears it.
    if (pEvent->m_dwWaiters > 0) {
        // Say two waiters saw generation 5 on an auto-reset event. The set moves it to 6, so both
        // return true while m_bSignalled stays 0.
        ++pEvent->m_dwGeneration;
        zelPlatformThreadGeneric::ConditionNotifyAll(pEvent->m_pCondition);
        // Every thread that was waiting returns true; an auto-reset event stays clear.
        if (!pEvent->m_bManualReset)
            return zelPlatformThreadGeneric::MutexUnlock(pEvent->m_pMutex);
    }
    pEvent->m_bSignalled = 1;
    return zelPlatformThreadGeneric::MutexUnlock(pEvent->m_pMutex);
}

int32_t zelPlatformThreadGeneric::EventReset(zelEventHandle event)
{
    zelEventRecordGeneric* pEvent = AsEvent(event);
    if (!pEvent)
        return -1;
    zelAssertText(pEvent->m_pMutex, "m_pMutex");
    if (!pEvent->m_pMutex)
        return -1;
    zelPlatformThreadGeneric::MutexLock(pEvent->m_pMutex, false);
    pEvent->m_bSignalled = 0;
    return zelPlatformThreadGeneric::MutexUnlock(pEvent->m_pMutex);
}

bool zelPlatformThreadGeneric::EventWait(zelEventHandle event, uint32_t timeoutMs)
{
    zelEventRecordGeneric* pEvent = AsEvent(event);
    if (!pEvent)
        return false;
    zelAssertText(pEvent->m_pMutex, "m_pMutex");
    if (!pEvent->m_pMutex)
        return false;
    std::recursive_mutex& mutex = *AsMutex(pEvent->m_pMutex);
    std::condition_variable_any& condition = *AsCondition(pEvent->m_pCondition);
    std::unique_lock<std::recursive_mutex> lock(mutex);
    if (pEvent->m_bSignalled) {
        if (!pEvent->m_bManualReset)
            pEvent->m_bSignalled = 0;
        return true;
    }

    // Lets EventSet know someone is asleep, so it uses the generation instead of the flag.
    ++pEvent->m_dwWaiters;
    const uint32_t generation = pEvent->m_dwGeneration;
    // Wakes on either a set that released waiters (generation moved) or a flag set by a
    // manual-reset event.
    const auto setSeen = [pEvent, generation] { return pEvent->m_bSignalled || pEvent->m_dwGeneration != generation; };
    if (timeoutMs == zelWaitForever)
        condition.wait(lock, setSeen);
    else
        condition.wait_until(lock, DeadlineAfter(timeoutMs), setSeen);
    --pEvent->m_dwWaiters;

    // A set that woke the waiters answers true even when the time-out passed meanwhile.
    if (pEvent->m_dwGeneration != generation)
        return true;
    // An auto-reset set made while no one was counted as waiting is taken here by a single waiter.
    if (pEvent->m_bSignalled) {
        if (!pEvent->m_bManualReset)
            pEvent->m_bSignalled = 0;
        return true;
    }
    return false;
}

zelConditionHandle zelPlatformThreadGeneric::ConditionCreate()
{
    return new (std::nothrow) std::condition_variable_any;
}

void zelPlatformThreadGeneric::ConditionDestroy(zelConditionHandle condition)
{
    delete AsCondition(condition);
}

int32_t zelPlatformThreadGeneric::ConditionNotifyOne(zelConditionHandle condition)
{
    if (!condition)
        return -1;
    AsCondition(condition)->notify_one();
    return 0;
}

int32_t zelPlatformThreadGeneric::ConditionNotifyAll(zelConditionHandle condition)
{
    if (!condition)
        return -1;
    AsCondition(condition)->notify_all();
    return 0;
}

int32_t zelPlatformThreadGeneric::ConditionWait(zelConditionHandle condition, zelMutexHandle mutex,
                                                uint32_t timeoutMs)
{
    if (!condition || !mutex)
        return -1;
    std::recursive_mutex& held = *AsMutex(mutex);
    // The wait unlocks the recursive mutex only once, so other threads get it only when the caller
    // holds it at a single level.
    if (timeoutMs == zelWaitForever) {
        AsCondition(condition)->wait(held);
        return 0;
    }
    if (timeoutMs == 0) {
        // A zero time-out does not wait: it only lets another thread take the mutex, then reports
        // a time-out.
        held.unlock();
        held.lock();
        return 1;
    }
    // Returns 1 on time-out; a notification or a spurious wake-up gives 0.
    return AsCondition(condition)->wait_until(held, DeadlineAfter(timeoutMs)) == std::cv_status::timeout ? 1 : 0;
}

// The generic provider reports every processor as allowed for any query.
zelPlatformThreadAffinity& zelPlatformThreadGeneric::GetAffinityProvider()
{
    return s_affinityGeneric;
}
