#pragma once
// The portable thread object: threads on the standard thread class, mutexes on the
// standard recursive mutex, semaphores on a count guarded by a mutex and a condition
// variable, events on a mutex, a condition and flags made through this class's own
// operations, conditions on the condition variable that works with any lockable object.
// The platforms' thread objects derive from it: the Linux one replaces its semaphores, the
// Windows one keeps only its thread creation, naming, joining, detaching and yielding.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/platformThread.h"
#include "reduda/text/kstring.h"

class zelPlatformThreadGeneric;

// How ThreadCreate waits for the new thread to store its id: on the creator's stack, gone
// once the creator returns. (A mutex and a condition: the waits on atomics of some
// standard libraries can miss a wake-up.)
struct zelThreadStartSignal
{
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_bStarted = false;
};

// What a thread handle points at. State moves 0 → 2 (finished, waiting to be joined) and
// the joiner destroys the record, or 0 → 1 (detached) → 3 and the thread destroys it.
struct zelThreadRecord
{
    enum : uint32_t
    {
        StateRunning = 0,
        StateDetached = 1,
        StateFinished = 2,
        StateFinishedDetached = 3,
    };

    std::atomic<uint32_t> m_dwThreadId{0};
    std::thread* m_pThread = nullptr;
    int32_t m_iExitCode = -1;
    std::atomic<uint32_t> m_dwState{StateRunning};
    zelStr m_name;
    void* m_pUserData = nullptr;
    zelThreadEntry m_pfnEntry = nullptr;
    // Applied by the new thread before its entry runs.
    uint32_t m_dwPriority = zelPlatformThread::PriorityNormal;
    uint64_t m_qwAffinityMask = ~0ull;
    zelPlatformThreadGeneric* m_pOwner = nullptr;
    zelThreadStartSignal* m_pStartSignal = nullptr;
};

struct zelSemaphoreRecordGeneric
{
    uint32_t m_dwCount = 0;
    uint32_t m_dwMaximum = 0;
    std::mutex m_mutex;
    std::condition_variable m_condition;
};

struct zelEventRecordGeneric
{
    zelMutexHandle m_pMutex = nullptr;
    zelConditionHandle m_pCondition = nullptr;
    uint32_t m_dwWaiters = 0;
    uint8_t m_bManualReset = 0;
    uint8_t m_bSignalled = 0;
    // Moves each time EventSet wakes waiters, so that a waiter whose time-out passed
    // while it was being woken still sees the set.
    uint32_t m_dwGeneration = 0;
};

// Every processor allowed.
class zelPlatformThreadAffinityGeneric final : public zelPlatformThreadAffinity
{
public:
    constexpr zelPlatformThreadAffinityGeneric() = default;

    uint64_t Unnamed1(uint32_t) override { return ~0ull; }
    uint64_t Unnamed2(uint32_t) override { return ~0ull; }
    uint64_t Unnamed3(uint32_t) override { return ~0ull; }
    uint64_t GetThreadMask(uint32_t) override { return ~0ull; }
};

class zelPlatformThreadGeneric : public zelPlatformThread
{
public:
    constexpr zelPlatformThreadGeneric() = default;

    void Init() override;
    bool IsMainThread() override;
    bool IsCurrentThread(zelThreadHandle thread) override;
    zelThreadHandle ThreadCreate(const char* name, void* pUserData, zelThreadEntry entry, uint32_t priority,
                                 uint64_t stackSize, uint64_t affinityMask) override;
    const char* ThreadGetName(zelThreadHandle thread) override;
    uint32_t ThreadSetPriority(zelThreadHandle thread, uint32_t level) override;
    void ThreadJoin(zelThreadHandle thread, uint32_t* pExitCode) override;
    bool ThreadDetach(zelThreadHandle thread) override;
    void ThreadSetAffinity(zelThreadHandle thread, uint64_t mask) override;
    void ThreadYield() override;
    zelMutexHandle MutexCreate() override;
    int32_t MutexLock(zelMutexHandle mutex, bool bTryOnly) override;
    int32_t MutexUnlock(zelMutexHandle mutex) override;
    void MutexDestroy(zelMutexHandle mutex) override;
    zelSemaphoreHandle SemaphoreCreate(uint32_t initialCount, uint32_t maximum) override;
    void SemaphoreDestroy(zelSemaphoreHandle semaphore) override;
    bool SemaphoreRelease(zelSemaphoreHandle semaphore, uint32_t n) override;
    bool SemaphoreTryWait(zelSemaphoreHandle semaphore) override;
    bool SemaphoreWait(zelSemaphoreHandle semaphore, uint32_t timeoutMs) override;
    zelEventHandle EventCreate(bool bManualReset) override;
    void EventDestroy(zelEventHandle event) override;
    int32_t EventSet(zelEventHandle event) override;
    int32_t EventReset(zelEventHandle event) override;
    bool EventWait(zelEventHandle event, uint32_t timeoutMs) override;
    zelConditionHandle ConditionCreate() override;
    void ConditionDestroy(zelConditionHandle condition) override;
    int32_t ConditionNotifyOne(zelConditionHandle condition) override;
    int32_t ConditionNotifyAll(zelConditionHandle condition) override;
    int32_t ConditionWait(zelConditionHandle condition, zelMutexHandle mutex, uint32_t timeoutMs) override;
    zelPlatformThreadAffinity& GetAffinityProvider() override;

private:
    static void Trampoline(zelThreadRecord* pRecord);
    static void DestroyRecord(zelThreadRecord* pRecord);
};
