#pragma once
// The Windows thread object: the generic thread object's threads, with priorities,
// affinity and every synchronisation object replaced by Windows objects (critical
// sections, semaphores, events, condition variables); and the Windows affinity provider,
// which keeps every thread on one NUMA node when the machine has more than one.

#include <cstdint>
#include <mutex>

#include "platform/generic/platformThreadGeneric.h"
#include "platform/windows/windowsIncludes.h"

// The three operating-system calls of the NUMA provider. Tests replace the table.
struct zelNumaCalls
{
    using LogicalProcessorInformationFn = BOOL(WINAPI*)(PSYSTEM_LOGICAL_PROCESSOR_INFORMATION buffer, PDWORD length);

    // GetLogicalProcessorInformation, looked up by name in the loaded "kernel32"; null
    // when it is missing.
    LogicalProcessorInformationFn (*m_pfnFindLogicalProcessorInformation)();
    DWORD (*m_pfnGetLastError)();
    BOOL (*m_pfnGetNumaNodeProcessorMaskEx)(USHORT node, PGROUP_AFFINITY affinity);
};

// The system's own calls.
extern const zelNumaCalls g_numaCallsWindows;

class zelPlatformThreadAffinityWindows final : public zelPlatformThreadAffinity
{
public:
    constexpr explicit zelPlatformThreadAffinityWindows(const zelNumaCalls& calls) : m_pCalls(&calls) {}

    uint64_t Unnamed1(uint32_t) override { return Mask(); }
    uint64_t Unnamed2(uint32_t) override { return Mask(); }
    uint64_t Unnamed3(uint32_t) override { return Mask(); }
    uint64_t GetThreadMask(uint32_t) override { return Mask(); }

    bool IsInitialised() const { return m_bInitialised; }
    // The number of NUMA nodes: 0 until first computed, then at least 1 for good.
    uint32_t GetNumaNodeCount() const { return m_dwNumaNodeCount; }

private:
    // The first query runs DoInit, once even when several threads ask first at once.
    uint64_t Mask()
    {
        std::call_once(m_once, [this] { DoInit(); });
        return m_qwMask;
    }
    void DoInit();
    uint32_t CountNumaNodes();

    const zelNumaCalls* m_pCalls;
    uint64_t m_qwMask = ~0ull;
    bool m_bInitialised = false;
    uint32_t m_dwNumaNodeCount = 0;
    std::once_flag m_once;
};

class zelPlatformThreadWindows final : public zelPlatformThreadGeneric
{
public:
    constexpr zelPlatformThreadWindows() = default;

    uint32_t ThreadSetPriority(zelThreadHandle thread, uint32_t level) override;
    void ThreadSetAffinity(zelThreadHandle thread, uint64_t mask) override;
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
};
