/*
 * Implements the Windows thread object and its NUMA affinity provider. The NUMA system calls are
 * reached only through a zelNumaCalls table; the provider keeps a pointer to it and uses it in
 * CountNumaNodes and DoInit, which reads win_numanode and stores one processor mask that every
 * mask query returns. Mutexes and condition variables are heap-allocated CRITICAL_SECTION and
 * CONDITION_VARIABLE objects behind opaque handles, while semaphores and events are kernel HANDLEs
 * closed with CloseHandle. Priority and affinity changes open a fresh handle to the target thread
 * by its stored id and close it straight after.
 */
#include "platform/windows/platformWindowsThread.h"

#include <cstdlib>
#include <new>

#include "reduda/cvar.h"
#include "reduda/log.h"

namespace
{
// GetLogicalProcessorInformation is found by name at run time, so a kernel32 without it gives null
// and CountNumaNodes then answers one node.
zelNumaCalls::LogicalProcessorInformationFn FindLogicalProcessorInformation()
{
    HMODULE kernel32 = GetModuleHandleA("kernel32");
    if (!kernel32)
        return nullptr;
    return reinterpret_cast<zelNumaCalls::LogicalProcessorInformationFn>(
        reinterpret_cast<void*>(GetProcAddress(kernel32, "GetLogicalProcessorInformation")));
}

DWORD LastError()
{
    return GetLastError();
}

// Wraps the system call in a function of the table's exact signature.
BOOL NumaNodeProcessorMask(USHORT node, PGROUP_AFFINITY affinity)
{
    return GetNumaNodeProcessorMaskEx(node, affinity);
}

HANDLE AsHandle(void* handle)
{
    return static_cast<HANDLE>(handle);
}

CRITICAL_SECTION* AsCriticalSection(zelMutexHandle mutex)
{
    return static_cast<CRITICAL_SECTION*>(mutex);
}

CONDITION_VARIABLE* AsCondition(zelConditionHandle condition)
{
    return static_cast<CONDITION_VARIABLE*>(condition);
}

// A handle to a thread of ours by its id, with the access asked for; null when the
// system refuses.
HANDLE OpenOwnThread(zelThreadHandle thread, DWORD access)
{
    // OpenThread wants a thread id, so the id is loaded atomically from the zelThreadRecord behind
    // the opaque handle; FALSE makes the new handle non-inheritable.
    return OpenThread(access, FALSE, static_cast<zelThreadRecord*>(thread)->m_dwThreadId.load());
}
}

// Constant-initialised, so the constinit provider below can hold its address without depending on
// the order of dynamic initialisation.
constinit const zelNumaCalls g_numaCallsWindows{&FindLogicalProcessorInformation, &LastError,
                                                &NumaNodeProcessorMask};

namespace
{
// The provider's mask and node count are filled in lazily by its first mask query, not here.
constinit zelPlatformThreadAffinityWindows s_affinityWindows{g_numaCallsWindows};
constinit zelPlatformThreadWindows s_thread;
}

zelPlatformThread& zelPlatformThread::Get()
{
    return s_thread;
}

uint32_t zelCurrentThreadId()
{
    return static_cast<uint32_t>(GetCurrentThreadId());
}

bool zelApplyCurrentThreadAffinity(uint64_t mask)
{
    // Only the calling thread is changed; SetThreadAffinityMask returns the previous mask, and
    // zero on failure.
    return SetThreadAffinityMask(GetCurrentThread(), static_cast<DWORD_PTR>(mask)) != 0;
}

// Uses the two-call pattern: the first call, with a null buffer and zero length, fails with
// ERROR_INSUFFICIENT_BUFFER and sets length; a buffer of that size is allocated and the call
// repeated, looping again if the needed size grew meanwhile. Every failure path answers one node.
uint32_t zelPlatformThreadAffinityWindows::CountNumaNodes()
{
    const zelNumaCalls::LogicalProcessorInformationFn query = m_pCalls->m_pfnFindLogicalProcessorInformation();
    if (!query)
        return 1;
    PSYSTEM_LOGICAL_PROCESSOR_INFORMATION pBuffer = nullptr;
    DWORD length = 0;
    for (;;) {
        if (query(pBuffer, &length)) {
            uint32_t count = 0;
            // length is in bytes, so dividing by the record size gives the number of records; each
            // RelationNumaNode record is one node.
            const DWORD records = length / sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION);
            for (DWORD i = 0; i < records; ++i)
                if (pBuffer[i].Relationship == RelationNumaNode)
                    ++count;
            std::free(pBuffer);
            // A machine that reports no NUMA records counts as one node, so the count is never 0
            // once computed.
            return count > 0 ? count : 1;
        }
        // Too small a buffer: the call has said how long it must be.
        if (m_pCalls->m_pfnGetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            std::free(pBuffer);
            return 1;
        }
        std::free(pBuffer);
        pBuffer = static_cast<PSYSTEM_LOGICAL_PROCESSOR_INFORMATION>(std::malloc(length));
        if (!pBuffer)
            return 1;
    }
}

// Runs once, through call_once. A negative win_numanode leaves the mask at all ones and counts no
// nodes. Example: on a two-node machine, win_numanode 1 gives node 1's mask; win_numanode 5 fails
// the lookup, so node 0's mask is taken and the variable becomes 0. If both lookups fail, the mask
// stays all ones.
void zelPlatformThreadAffinityWindows::DoInit()
{
    // Set before the early returns so that IsInitialised is true whichever path is taken.
    m_bInitialised = true;
    const int32_t node = win_numanode.GetInt();
    if (node < 0)
        return;
    if (m_dwNumaNodeCount == 0)
        m_dwNumaNodeCount = CountNumaNodes();
    zelLog::WriteFmt(zelSourceLocation::Current(), &g_logChannelZel, LOGLEVEL_INFO, "RelationNumaNode count: {}\n",
                     m_dwNumaNodeCount);
    // With a single node there is nothing to restrict: the mask stays all ones and the variable is
    // forced to 0.
    if (m_dwNumaNodeCount == 1) {
        win_numanode.SetInt(0);
        return;
    }
    GROUP_AFFINITY affinity{};
    if (m_pCalls->m_pfnGetNumaNodeProcessorMaskEx(static_cast<USHORT>(node), &affinity)) {
        m_qwMask = affinity.Mask;
        return;
    }
    // No such node: node 0 serves, and the variable says so.
    affinity = GROUP_AFFINITY{};
    if (m_pCalls->m_pfnGetNumaNodeProcessorMaskEx(0, &affinity)) {
        win_numanode.SetInt(0);
        m_qwMask = affinity.Mask;
    }
}

// Answers 0 only for a null thread and 1 otherwise, including an unknown level (nothing is
// changed) and a thread that cannot be opened.
uint32_t zelPlatformThreadWindows::ThreadSetPriority(zelThreadHandle thread, uint32_t level)
{
    if (!thread)
        return 0;
    int priority = 0;
    switch (level) {
    case PriorityLowest:
        priority = THREAD_PRIORITY_LOWEST;
        break;
    case PriorityNormal:
        priority = THREAD_PRIORITY_NORMAL;
        break;
    case PriorityHighest:
        priority = THREAD_PRIORITY_HIGHEST;
        break;
    default:
        return 1;
    }
    if (HANDLE handle = OpenOwnThread(thread, THREAD_SET_INFORMATION | THREAD_QUERY_INFORMATION)) {
        SetThreadPriority(handle, priority);
        CloseHandle(handle);
    }
    return 1;
}

void zelPlatformThreadWindows::ThreadSetAffinity(zelThreadHandle thread, uint64_t mask)
{
    // Manual masks are applied only when win_allowmanualaffinitymask is true; otherwise the call
    // does nothing.
    if (!thread || !win_allowmanualaffinitymask.GetBool())
        return;
    if (HANDLE handle = OpenOwnThread(thread, THREAD_SET_INFORMATION | THREAD_QUERY_INFORMATION)) {
        SetThreadAffinityMask(handle, static_cast<DWORD_PTR>(mask));
        CloseHandle(handle);
    }
}

zelMutexHandle zelPlatformThreadWindows::MutexCreate()
{
    // With nothrow new, an allocation failure gives a null handle instead of an exception, and the
    // other mutex calls answer -1 for null.
    CRITICAL_SECTION* pSection = new (std::nothrow) CRITICAL_SECTION;
    if (pSection)
        InitializeCriticalSection(pSection);
    return pSection;
}

int32_t zelPlatformThreadWindows::MutexLock(zelMutexHandle mutex, bool bTryOnly)
{
    if (!mutex)
        return -1;
    // 0 means locked, 1 means held elsewhere (try only), -1 means a null handle. A critical
    // section lets its owning thread enter again, and each entry needs its own leave.
    if (bTryOnly)
        return TryEnterCriticalSection(AsCriticalSection(mutex)) ? 0 : 1;
    EnterCriticalSection(AsCriticalSection(mutex));
    return 0;
}

int32_t zelPlatformThreadWindows::MutexUnlock(zelMutexHandle mutex)
{
    if (!mutex)
        return -1;
    LeaveCriticalSection(AsCriticalSection(mutex));
    return 0;
}

void zelPlatformThreadWindows::MutexDestroy(zelMutexHandle mutex)
{
    if (!mutex)
        return;
    // The section is deleted before its memory is freed, and must not be owned or waited on at
    // this point.
    DeleteCriticalSection(AsCriticalSection(mutex));
    delete AsCriticalSection(mutex);
}

zelSemaphoreHandle zelPlatformThreadWindows::SemaphoreCreate(uint32_t initialCount, uint32_t maximum)
{
    // CreateSemaphoreA returns null when maximum is 0 or initialCount exceeds it, and every other
    // semaphore call treats null as failure.
    return CreateSemaphoreA(nullptr, static_cast<LONG>(initialCount), static_cast<LONG>(maximum), nullptr);
}

void zelPlatformThreadWindows::SemaphoreDestroy(zelSemaphoreHandle semaphore)
{
    if (semaphore)
        CloseHandle(AsHandle(semaphore));
}

bool zelPlatformThreadWindows::SemaphoreRelease(zelSemaphoreHandle semaphore, uint32_t n)
{
    // ReleaseSemaphore fails and leaves the count as it was when adding n would pass the maximum.
    return semaphore && ReleaseSemaphore(AsHandle(semaphore), static_cast<LONG>(n), nullptr) != 0;
}

bool zelPlatformThreadWindows::SemaphoreTryWait(zelSemaphoreHandle semaphore)
{
    // A zero timeout only polls: true only when a unit was taken, and false for a timeout or a
    // failed wait alike.
    return semaphore && WaitForSingleObject(AsHandle(semaphore), 0) == WAIT_OBJECT_0;
}

bool zelPlatformThreadWindows::SemaphoreWait(zelSemaphoreHandle semaphore, uint32_t timeoutMs)
{
    return semaphore && WaitForSingleObject(AsHandle(semaphore), timeoutMs) == WAIT_OBJECT_0;
}

zelEventHandle zelPlatformThreadWindows::EventCreate(bool bManualReset)
{
    // Created non-signalled; an auto-reset event lets one waiter through per Set and then resets
    // itself.
    return CreateEventA(nullptr, bManualReset ? TRUE : FALSE, FALSE, nullptr);
}

void zelPlatformThreadWindows::EventDestroy(zelEventHandle event)
{
    if (event)
        CloseHandle(AsHandle(event));
}

int32_t zelPlatformThreadWindows::EventSet(zelEventHandle event)
{
    if (!event)
        return -1;
    return SetEvent(AsHandle(event)) ? 0 : -1;
}

int32_t zelPlatformThreadWindows::EventReset(zelEventHandle event)
{
    if (!event)
        return -1;
    return ResetEvent(AsHandle(event)) ? 0 : -1;
}

bool zelPlatformThreadWindows::EventWait(zelEventHandle event, uint32_t timeoutMs)
{
    return event && WaitForSingleObject(AsHandle(event), timeoutMs) == WAIT_OBJECT_0;
}

zelConditionHandle zelPlatformThreadWindows::ConditionCreate()
{
    CONDITION_VARIABLE* pCondition = new (std::nothrow) CONDITION_VARIABLE;
    if (pCondition)
        InitializeConditionVariable(pCondition);
    return pCondition;
}

void zelPlatformThreadWindows::ConditionDestroy(zelConditionHandle condition)
{
    // Takes no null check, since deleting null does nothing, and a condition variable has no
    // system cleanup call.
    delete AsCondition(condition);
}

int32_t zelPlatformThreadWindows::ConditionNotifyOne(zelConditionHandle condition)
{
    if (!condition)
        return -1;
    WakeConditionVariable(AsCondition(condition));
    return 0;
}

int32_t zelPlatformThreadWindows::ConditionNotifyAll(zelConditionHandle condition)
{
    if (!condition)
        return -1;
    WakeAllConditionVariable(AsCondition(condition));
    return 0;
}

int32_t zelPlatformThreadWindows::ConditionWait(zelConditionHandle condition, zelMutexHandle mutex, uint32_t timeoutMs)
{
    if (!condition || !mutex)
        return -1;
    // The critical section is released while sleeping and entered again before returning, on
    // success and on timeout alike; 1 covers a timeout and any other failure.
    if (SleepConditionVariableCS(AsCondition(condition), AsCriticalSection(mutex), timeoutMs))
        return 0;
    return 1;
}

zelPlatformThreadAffinity& zelPlatformThreadWindows::GetAffinityProvider()
{
    return s_affinityWindows;
}
