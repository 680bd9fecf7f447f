#pragma once
// The job system: small units of work (a function and one argument) run on a fixed set of
// worker threads. Standalone jobs are handed over one at a time; a batch holds groups of
// jobs that run group after group, the jobs of one group in any order and in parallel. A
// caller fills a batch, dispatches it and waits for it; when jobs are disabled
// (jobs_enable 0), a group is too large, or no worker runs, the dispatching thread runs
// the jobs itself.
//
// Workers sleep on one semaphore and take job records from a lock-free queue. Every job
// call runs under the crash guard (platform/platformJobGuard.h): a job whose fault the
// crash writer accepts ends its worker, and the next Wait of any batch ends the process.
//
// One static instance serves the process (zelJobSystem::Get()); zelPlatformApp::Init
// starts its workers and zelPlatformApp::Shutdown stops and joins them.

#include <atomic>
#include <cstdint>

#include <concurrentqueue/concurrentqueue.h>

#include "platform/platformJobGuard.h"
#include "platform/platformThread.h"
#include "reduda/containers/array.h"
#include "reduda/parallel/lockFreeList.h"

class zelJobBatchLocal;
class zelJobSystemLocal;

class zelNonCopyable
{
protected:
    zelNonCopyable() = default;
    ~zelNonCopyable() = default;

public:
    zelNonCopyable(const zelNonCopyable&) = delete;
    zelNonCopyable& operator=(const zelNonCopyable&) = delete;
};

// One job record.
struct jobInfo_s
{
    zelJobFunction function = nullptr;
    void* argument = nullptr;
    // The batch that owns the job; null for a standalone job.
    zelJobBatchLocal* batch = nullptr;
    // Where the record was built: a slot of the batch's storage, or the pool record of a
    // standalone job.
    jobInfo_s* self = nullptr;
};

// A group of a batch: the jobs from m_pStartJob up to m_pNextJob, room up to m_pEndJob.
// It takes the room of one job record in the batch's storage.
struct zelJobGroup
{
    jobInfo_s* m_pStartJob;
    jobInfo_s* m_pEndJob;
    jobInfo_s* m_pNextJob;
    void* m_pUnused;
};
static_assert(sizeof(zelJobGroup) == sizeof(jobInfo_s));

class zelJobBatch : public zelNonCopyable
{
public:
    virtual void AddJob(zelJobFunction function, void* argument, uint32_t group) = 0;
    virtual void Dispatch() = 0;
    virtual void Wait() = 0;
    virtual bool TryWait() = 0;
    virtual bool IsInFlight() = 0;
    virtual uint32_t GetNumGroups() = 0;
    virtual uint32_t GetMaxJobs() = 0;
};

class zelJobSystem : public zelNonCopyable
{
public:
    static zelJobSystem& Get();

    virtual ~zelJobSystem() = default;
    virtual void Init() = 0;
    virtual void Shutdown() = 0;
    virtual zelJobBatch* CreateBatch(const char* name, uint32_t maxJobs, uint32_t numGroups) = 0;
    virtual void DestroyBatch(zelJobBatch* batch) = 0;
    virtual void WaitAll() = 0;
    virtual uint32_t GetNumCores() = 0;
    virtual uint32_t GetNumWorkers() = 0;
    virtual bool IsEnabled() = 0;
    virtual void AddJob(zelJobFunction function, void* argument) = 0;
};

// One worker thread.
struct zelJobWorker
{
    uint32_t m_dwIndex = 0;
    // 1 while the worker takes and runs jobs, 0 while it waits.
    std::atomic<uint8_t> m_bBusy{0};
    // Set by Shutdown: leave after the next wake-up.
    std::atomic<uint8_t> m_bStop{0};
    // A job faulted on this worker and the worker has ended.
    std::atomic<uint8_t> m_bCrashed{0};
    zelSemaphoreHandle* m_pSemaphore = nullptr;
    std::atomic<int32_t>* m_pPending = nullptr;
    zelThreadHandle m_pThread = nullptr;
    moodycamel::ConcurrentQueue<jobInfo_s>* m_pQueue = nullptr;
    zelJobSystemLocal* m_pSystem = nullptr;
};

class zelJobBatchLocal final : public zelJobBatch
{
public:
    enum : uint32_t
    {
        StateIdle = 0,
        StateInFlight = 1,
        StateFinished = 2,
    };

    void AddJob(zelJobFunction function, void* argument, uint32_t group) override;
    void Dispatch() override;
    void Wait() override;
    bool TryWait() override;
    bool IsInFlight() override { return m_dwState.load() == StateInFlight; }
    uint32_t GetNumGroups() override { return m_dwNumGroups; }
    uint32_t GetMaxJobs() override { return m_dwMaxJobs; }

    uint32_t GetState() const { return m_dwState.load(); }

private:
    friend class zelJobSystemLocal;

    zelJobBatchLocal() = default;
    // Takes the count that a finished run left on the batch semaphore.
    void TakeCompletion();

    uint32_t m_dwIndex = 0;
    uint32_t m_dwMaxJobs = 0;
    uint32_t m_dwNumGroups = 0;
    void* m_pAllocation = nullptr;
    jobInfo_s* m_pJobs = nullptr;
    zelJobGroup* m_pGroups = nullptr;
    zelJobGroup* m_pCurrentGroup = nullptr;
    zelJobGroup* m_pEndGroup = nullptr;
    const char* m_pszName = nullptr;
    std::atomic<uint32_t> m_dwState{StateIdle};
    std::atomic<uint32_t> m_dwRemainingJobs{0};
    std::atomic<uint32_t> m_dwRemainingGroups{0};
    zelSemaphoreHandle m_pSemaphore = nullptr;
    zelJobSystemLocal* m_pSystem = nullptr;
};

class zelJobSystemLocal final : public zelJobSystem
{
public:
    // A group of more jobs than this runs on the dispatching thread.
    static constexpr uint32_t MaxJobsPerGroup = 0x20000;
    static constexpr uint32_t SemaphoreMaximum = 0x7FFFFFFF;
    // Empty tries a worker makes while jobs are pending before it sleeps again.
    static constexpr uint32_t MaxMisses = 16;

    // coreCount 0: the application's processor count, read by Init.
    explicit zelJobSystemLocal(uint32_t coreCount = 0);
    ~zelJobSystemLocal() override;

    void Init() override;
    void Shutdown() override;
    zelJobBatch* CreateBatch(const char* name, uint32_t maxJobs, uint32_t numGroups) override;
    void DestroyBatch(zelJobBatch* batch) override;
    void WaitAll() override;
    uint32_t GetNumCores() override { return m_dwCoreCount; }
    uint32_t GetNumWorkers() override { return m_dwWorkerCount; }
    bool IsEnabled() override;
    void AddJob(zelJobFunction function, void* argument) override;

    // Objects handed out by the standalone job pool and not yet given back.
    uint32_t GetPoolUsed() const { return m_pool.Used(); }
    int32_t GetPending() const { return m_iPending.load(); }

private:
    friend class zelJobBatchLocal;

    static int64_t WorkerLoop(void* pWorker);
    // Submits the batch's current group, and the next ones as long as each finishes at
    // once (empty, or run inline).
    void SubmitBatch(zelJobBatchLocal* pBatch);
    // Ends the current group; true when the next group is to be submitted.
    bool CompleteGroup(zelJobBatchLocal* pBatch);
    void RunJob(const jobInfo_s& job);
    bool HasRunningWorker() const;
    bool AnyWorkerCrashed() const;
    bool AnyLiveWorkerBusy() const;
    void WakeWorkers(uint32_t n);
    [[noreturn]] static void CrashedExit();

    zelJobWorker* m_pWorkers = nullptr;
    uint32_t m_dwWorkerCount = 0;
    uint32_t m_dwCoreCount = 0;
    uint32_t m_dwCoreCountGiven = 0;
    uint32_t m_dwStartedWorkers = 0;
    bool m_bInitialised = false;
    zelSemaphoreHandle m_pSemaphore = nullptr;
    zelArray<zelJobBatchLocal*> m_batches;
    moodycamel::ConcurrentQueue<jobInfo_s> m_queue;
    zelLockFreePool<jobInfo_s> m_pool;
    std::atomic<int32_t> m_iPending{0};
};

// The process's job system (reduda/zelStatics.cpp).
extern zelJobSystemLocal g_jobSystem;
