#pragma once
// The engine's one interface to threads and to the synchronisation objects the rest of
// the engine uses: recursive mutexes, counting semaphores, events and condition
// variables. Every operation takes and returns opaque handles, owned by the caller from
// creation to destruction through the same object.
//
// One constant-initialised singleton of the platform's class (zelPlatformThreadPosix on
// Linux, zelPlatformThreadWindows on Windows) is reached through
// zelPlatformThread::Get(), usable from any static initialiser. Until Init records the
// main thread, every caller counts as the main thread.
//
// Operations that answer 0 / 1 / -1 return 0 for success, 1 for busy or timed out and
// -1 for a null handle.

#include <atomic>
#include <cstdint>

class zelPlatformThreadAffinity;

using zelThreadHandle = void*;
using zelMutexHandle = void*;
using zelSemaphoreHandle = void*;
using zelEventHandle = void*;
using zelConditionHandle = void*;

// The entry function of a thread: takes the user data, returns the exit code.
using zelThreadEntry = int64_t (*)(void* pUserData);

// A time-out that never passes.
inline constexpr uint32_t zelWaitForever = 0xFFFFFFFFu;

class zelPlatformThread
{
public:
    static zelPlatformThread& Get();

    // Thread priorities of ThreadCreate and ThreadSetPriority.
    static constexpr uint32_t PriorityLowest = 0;
    static constexpr uint32_t PriorityNormal = 1;
    static constexpr uint32_t PriorityHighest = 2;

    // Virtual operations, in the order of their slots.
    virtual void Init() = 0;
    virtual bool IsMainThread() = 0;
    virtual bool IsCurrentThread(zelThreadHandle thread) = 0;
    virtual zelThreadHandle ThreadCreate(const char* name, void* pUserData, zelThreadEntry entry, uint32_t priority,
                                         uint64_t stackSize, uint64_t affinityMask) = 0;
    virtual const char* ThreadGetName(zelThreadHandle thread) = 0;
    virtual uint32_t ThreadSetPriority(zelThreadHandle thread, uint32_t level) = 0;
    // Waits for the thread, stores its exit code and destroys its record. Called from the
    // thread itself it throws std::system_error (resource_deadlock_would_occur) and the
    // record stays, to be joined from another thread.
    virtual void ThreadJoin(zelThreadHandle thread, uint32_t* pExitCode) = 0;
    virtual bool ThreadDetach(zelThreadHandle thread) = 0;
    virtual void ThreadSetAffinity(zelThreadHandle thread, uint64_t mask) = 0;
    virtual void ThreadYield() = 0;
    virtual zelMutexHandle MutexCreate() = 0;
    virtual int32_t MutexLock(zelMutexHandle mutex, bool bTryOnly) = 0;
    virtual int32_t MutexUnlock(zelMutexHandle mutex) = 0;
    virtual void MutexDestroy(zelMutexHandle mutex) = 0;
    virtual zelSemaphoreHandle SemaphoreCreate(uint32_t initialCount, uint32_t maximum) = 0;
    virtual void SemaphoreDestroy(zelSemaphoreHandle semaphore) = 0;
    virtual bool SemaphoreRelease(zelSemaphoreHandle semaphore, uint32_t n) = 0;
    virtual bool SemaphoreTryWait(zelSemaphoreHandle semaphore) = 0;
    virtual bool SemaphoreWait(zelSemaphoreHandle semaphore, uint32_t timeoutMs) = 0;
    virtual zelEventHandle EventCreate(bool bManualReset) = 0;
    virtual void EventDestroy(zelEventHandle event) = 0;
    virtual int32_t EventSet(zelEventHandle event) = 0;
    virtual int32_t EventReset(zelEventHandle event) = 0;
    virtual bool EventWait(zelEventHandle event, uint32_t timeoutMs) = 0;
    virtual zelConditionHandle ConditionCreate() = 0;
    virtual void ConditionDestroy(zelConditionHandle condition) = 0;
    virtual int32_t ConditionNotifyOne(zelConditionHandle condition) = 0;
    virtual int32_t ConditionNotifyAll(zelConditionHandle condition) = 0;
    virtual int32_t ConditionWait(zelConditionHandle condition, zelMutexHandle mutex, uint32_t timeoutMs) = 0;
    virtual zelPlatformThreadAffinity& GetAffinityProvider() = 0;

protected:
    constexpr zelPlatformThread() = default;
    zelPlatformThread(const zelPlatformThread&) = delete;
    zelPlatformThread& operator=(const zelPlatformThread&) = delete;
    // The singleton lives until the process ends; nothing deletes through the interface.
    ~zelPlatformThread() = default;

    // The operating-system id of the main thread; 0 until Init records it.
    std::atomic<uint32_t> m_dwMainThreadId{0};
};

// Which logical processors a thread may run on, as a 64-bit mask (one bit a processor).
// Every operation answers the provider's mask and ignores its argument; the job system
// asks GetThreadMask once per worker.
class zelPlatformThreadAffinity
{
public:
    virtual uint64_t Unnamed1(uint32_t index) = 0;
    virtual uint64_t Unnamed2(uint32_t index) = 0;
    virtual uint64_t Unnamed3(uint32_t index) = 0;
    virtual uint64_t GetThreadMask(uint32_t workerIndex) = 0;

protected:
    constexpr zelPlatformThreadAffinity() = default;
    zelPlatformThreadAffinity(const zelPlatformThreadAffinity&) = delete;
    zelPlatformThreadAffinity& operator=(const zelPlatformThreadAffinity&) = delete;
    ~zelPlatformThreadAffinity() = default;
};

// A mutex of the thread object as a standard lockable (std::lock_guard, std::unique_lock).
// The handle is made on construction and never destroyed, so that a lock kept in a
// function-local static serves until the process ends.
class zelThreadMutex
{
public:
    zelThreadMutex() : m_pMutex(zelPlatformThread::Get().MutexCreate()) {}
    zelThreadMutex(const zelThreadMutex&) = delete;
    zelThreadMutex& operator=(const zelThreadMutex&) = delete;

    void lock() { zelPlatformThread::Get().MutexLock(m_pMutex, false); }
    bool try_lock() { return zelPlatformThread::Get().MutexLock(m_pMutex, true) == 0; }
    void unlock() { zelPlatformThread::Get().MutexUnlock(m_pMutex); }

private:
    zelMutexHandle m_pMutex;
};

// Records the thread that builds it as the main thread (the start-up unit builds one).
struct zelMainThreadRecording
{
    zelMainThreadRecording() { zelPlatformThread::Get().Init(); }
};

// The platform's helpers under both implementations: the operating-system id of the
// calling thread (gettid / GetCurrentThreadId), and applying an affinity mask to the
// calling thread, never beyond the processors the process may use (false when the system
// refuses it, or on Linux when the mask names none of those).
uint32_t zelCurrentThreadId();
bool zelApplyCurrentThreadAffinity(uint64_t mask);
