/*
 * Runs a worker-thread job system over a moodycamel ConcurrentQueue. Init starts workers that
 * sleep on one shared semaphore, take jobInfo_s records from the queue and count m_iPending down.
 * A standalone job's record comes from m_pool and goes back to it after the job runs. Batch jobs
 * live in one aligned allocation per batch and are split into groups that are queued one at a
 * time: the worker that finishes a group's last job calls CompleteGroup and submits the next
 * group, and the end of the run releases the batch semaphore that Wait takes. A batch moves Idle →
 * InFlight → Finished → Idle, and Shutdown drains queued work before stopping and joining the
 * workers.
 */
#include "reduda/parallel/jobSystem.h"

#include <cstring>
#include <new>

#include <fmt/format.h>

#include "platform/platformApp.h"
#include "reduda/cvar.h"
#include "reduda/log.h"
#include "reduda/zelAssert.h"

namespace
{
// The batch allocation is aligned to this value, and its size is rounded up to a multiple of it.
constexpr size_t StorageAlignment = 128;

// The batch storage: numGroups + 1 group records, then numGroups × maxJobs job records,
// rounded up to a multiple of the alignment. 0 when the size does not fit in 64 bits.
uint64_t BatchStorageSize(uint32_t maxJobs, uint32_t numGroups)
{
    uint64_t jobs = 0;
    uint64_t records = 0;
    uint64_t bytes = 0;
    // numGroups + 1 cannot overflow, because a uint32_t widened to 64 bits has room to spare.
    if (__builtin_mul_overflow(static_cast<uint64_t>(maxJobs), static_cast<uint64_t>(numGroups), &jobs) ||
        __builtin_add_overflow(jobs, static_cast<uint64_t>(numGroups) + 1, &records) ||
        __builtin_mul_overflow(records, static_cast<uint64_t>(sizeof(jobInfo_s)), &bytes) ||
        __builtin_add_overflow(bytes, static_cast<uint64_t>(StorageAlignment - 1), &bytes))
        return 0;
    // Rounds down after the add, which gives a round-up. Example: 352 bytes becomes 479 after the
    // add and 384 after the division and multiplication.
    return bytes / StorageAlignment * StorageAlignment;
}

void* AllocateStorage(uint64_t size)
{
    // A size of 0 is BatchStorageSize's overflow result. A size above SIZE_MAX can only occur
    // where size_t is narrower than 64 bits.
    if (size == 0 || size > static_cast<uint64_t>(SIZE_MAX))
        return nullptr;
    void* pStorage = ::operator new(static_cast<size_t>(size), std::align_val_t(StorageAlignment), std::nothrow);
    if (pStorage)
        std::memset(pStorage, 0, static_cast<size_t>(size));
    return pStorage;
}

void FreeStorage(void* pStorage)
{
    ::operator delete(pStorage, std::align_val_t(StorageAlignment));
}
}

zelJobSystem& zelJobSystem::Get()
{
    return g_jobSystem;
}

zelJobSystemLocal::zelJobSystemLocal(uint32_t coreCount) : m_dwCoreCountGiven(coreCount)
{
    m_batches.SetGranularity(256);
}

zelJobSystemLocal::~zelJobSystemLocal()
{
    // Workers still running would use the queue and the semaphore that go now.
    Shutdown();
    // Slots freed by DestroyBatch are null and are skipped.
    for (zelJobBatchLocal* pBatch : m_batches)
        if (pBatch)
            DestroyBatch(pBatch);
}

void zelJobSystemLocal::Init()
{
    if (m_bInitialised)
        return;
    zelPlatformThread& threads = zelPlatformThread::Get();
    // A core count of 0 given to the constructor means the platform's processor count is used.
    m_dwCoreCount = m_dwCoreCountGiven ? m_dwCoreCountGiven
                                       : static_cast<uint32_t>(zelPlatformApp::Get().GetProcessorCount());
    m_pSemaphore = threads.SemaphoreCreate(0, SemaphoreMaximum);

    // A negative setting means one worker fewer than there are cores, and any result of 0 or less
    // becomes 1. Example: 8 cores give 7 workers; 1 core gives 0, and so 1.
    int32_t workers = jobs_concurrentThreads.GetInt();
    if (workers < 0)
        workers = static_cast<int32_t>(m_dwCoreCount) - 1;
    m_dwWorkerCount = workers > 0 ? static_cast<uint32_t>(workers) : 1;
    m_iPending.store(0);

    m_pWorkers = new zelJobWorker[m_dwWorkerCount];
    m_dwStartedWorkers = 0;
    zelPlatformThreadAffinity& affinity = threads.GetAffinityProvider();
    for (uint32_t i = 0; i < m_dwWorkerCount; ++i) {
        zelJobWorker& worker = m_pWorkers[i];
        worker.m_dwIndex = i;
        // Every worker points at the system's one semaphore, pending counter and queue.
        worker.m_pSemaphore = &m_pSemaphore;
        worker.m_pPending = &m_iPending;
        worker.m_pQueue = &m_queue;
        worker.m_pSystem = this;
        char name[16];
        // At most 15 characters are written, leaving room for the terminator placed at
        // written.out. Example: "JobThread_03".
        const auto written = fmt::format_to_n(name, sizeof name - 1, "JobThread_{:02}", i);
        *written.out = '\0';
        worker.m_pThread = threads.ThreadCreate(name, &worker, &WorkerLoop, zelPlatformThread::PriorityNormal,
                                                0x200000, affinity.GetThreadMask(i));
        // Only threads that were actually created are counted; with none started, HasRunningWorker
        // is false and jobs run on the caller.
        if (worker.m_pThread)
            ++m_dwStartedWorkers;
    }
    m_bInitialised = true;

    zelLog::WriteFmt(zelSourceLocation::Current(), &g_logChannelZel, LOGLEVEL_INFO, "Max Worker Threads: {}\n",
                     m_dwWorkerCount);
    zelLog::WriteFmt(zelSourceLocation::Current(), &g_logChannelZel, LOGLEVEL_INFO, "Max Logical CPU Cores: {}\n",
                     m_dwCoreCount);
    zelLog::WriteFmt(zelSourceLocation::Current(), &g_logChannelZel, LOGLEVEL_INFO, "Job System Initialized\n");
}

void zelJobSystemLocal::Shutdown()
{
    if (!m_bInitialised)
        return;
    zelLog::WriteFmt(zelSourceLocation::Current(), &g_logChannelZel, LOGLEVEL_INFO, "Shutting down job system\n");
    zelPlatformThread& threads = zelPlatformThread::Get();

    // Work queued before Shutdown runs first: its batches finish and no Wait is left
    // reading worker records that are gone. Workers that crashed take no more jobs.
    bool bLiveWorker = true;
    // The loop ends when nothing is pending and no live worker is busy, or when no worker is left
    // that has a thread and has not crashed.
    while (bLiveWorker && (m_iPending.load() > 0 || AnyLiveWorkerBusy())) {
        bLiveWorker = false;
        for (uint32_t i = 0; i < m_dwWorkerCount; ++i)
            if (m_pWorkers[i].m_pThread && !m_pWorkers[i].m_bCrashed.load())
                bLiveWorker = true;
        // If work is pending but nobody is running it, a wake-up was lost, so all workers are
        // woken again.
        if (m_iPending.load() > 0 && !AnyLiveWorkerBusy())
            WakeWorkers(m_dwWorkerCount);
        threads.ThreadYield();
    }

    for (uint32_t i = 0; i < m_dwWorkerCount; ++i)
        m_pWorkers[i].m_bStop.store(1);
    // Each worker passes the wake-up on as it leaves.
    threads.SemaphoreRelease(m_pSemaphore, 1);
    for (uint32_t i = 0; i < m_dwWorkerCount; ++i)
        threads.ThreadJoin(m_pWorkers[i].m_pThread, nullptr);
    // The semaphore is destroyed only after every join, because workers wait on it and release it
    // until they exit.
    threads.SemaphoreDestroy(m_pSemaphore);
    m_pSemaphore = nullptr;
    delete[] m_pWorkers;
    m_pWorkers = nullptr;
    m_dwWorkerCount = 0;
    m_dwStartedWorkers = 0;
    m_bInitialised = false;
}

bool zelJobSystemLocal::IsEnabled()
{
    return jobs_enable.GetBool();
}

bool zelJobSystemLocal::HasRunningWorker() const
{
    return m_bInitialised && m_dwStartedWorkers > 0;
}

bool zelJobSystemLocal::AnyWorkerCrashed() const
{
    for (uint32_t i = 0; i < m_dwWorkerCount; ++i)
        if (m_pWorkers[i].m_bCrashed.load())
            return true;
    return false;
}

bool zelJobSystemLocal::AnyLiveWorkerBusy() const
{
    for (uint32_t i = 0; i < m_dwWorkerCount; ++i)
        if (m_pWorkers[i].m_bBusy.load() && !m_pWorkers[i].m_bCrashed.load())
            return true;
    return false;
}

void zelJobSystemLocal::WakeWorkers(uint32_t n)
{
    if (n > 0)
        zelPlatformThread::Get().SemaphoreRelease(m_pSemaphore, n);
}

void zelJobSystemLocal::CrashedExit()
{
    zelPlatformApp::ErrorFmt("zelJobThread crashed, exiting. See CRASHLOG.TXT for information.\n");
}

int64_t zelJobSystemLocal::WorkerLoop(void* pWorkerRecord)
{
    zelJobWorker& worker = *static_cast<zelJobWorker*>(pWorkerRecord);
    zelPlatformThread& threads = zelPlatformThread::Get();
    moodycamel::ConcurrentQueue<jobInfo_s>& queue = *worker.m_pQueue;
    std::atomic<int32_t>& pending = *worker.m_pPending;
    // The queue keeps a sub-queue for every thread that ever put jobs into it; with a
    // token the worker stays on the sub-queue it last took from instead of weighing them
    // all on every take.
    moodycamel::ConsumerToken token(queue);
    for (;;) {
        if (worker.m_bCrashed.load())
            return 0;
        worker.m_bBusy.store(0);
        // The busy flag is cleared before sleeping, and the fence keeps that store ordered before
        // the semaphore wait, which Shutdown and Wait read through AnyLiveWorkerBusy.
        std::atomic_thread_fence(std::memory_order_seq_cst);
        threads.SemaphoreWait(*worker.m_pSemaphore, zelWaitForever);
        if (worker.m_bStop.load()) {
            // The count this worker took is passed on, so the next stopping worker also wakes.
            threads.SemaphoreRelease(*worker.m_pSemaphore, 1);
            return 0;
        }
        std::atomic_thread_fence(std::memory_order_seq_cst);
        worker.m_bBusy.store(1);

        // m_iPending counts records enqueued and not yet taken. A failed take while it is nonzero
        // is retried up to MaxMisses times, because another thread's record may not yet be visible
        // to this token. At zero the worker goes back to sleep.
        uint32_t misses = 0;
        while (misses < MaxMisses) {
            jobInfo_s job;
            if (!queue.try_dequeue(token, job)) {
                if (pending.load() == 0)
                    break;
                ++misses;
                continue;
            }
            pending.fetch_sub(1);
            if (!zelRunGuardedJob(job.function, job.argument)) {
                // The crash writer took the fault: this worker ends, the others go on. A
                // standalone job's record goes back to the pool all the same.
                if (!job.batch)
                    worker.m_pSystem->m_pool.Give(job.self);
                // Releases one count so that a wake-up meant for the work is not lost with this
                // worker.
                threads.SemaphoreRelease(*worker.m_pSemaphore, 1);
                worker.m_bStop.store(1);
                worker.m_bCrashed.store(1);
                return 0;
            }
            misses = 0;
            if (job.batch) {
                // fetch_sub returns the old value, so 1 means this worker ran the group's last
                // job. CompleteGroup returning true means another group remains, and this worker
                // submits it.
                if (job.batch->m_dwRemainingJobs.fetch_sub(1) == 1 && worker.m_pSystem->CompleteGroup(job.batch))
                    worker.m_pSystem->SubmitBatch(job.batch);
            } else {
                worker.m_pSystem->m_pool.Give(job.self);
            }
        }
    }
}

void zelJobSystemLocal::AddJob(zelJobFunction function, void* argument)
{
    // With no worker to take it, the job runs at once.
    if (!HasRunningWorker()) {
        // Runs synchronously on the calling thread.
        function(argument);
        return;
    }
    jobInfo_s* pRecord = m_pool.Take();
    *pRecord = jobInfo_s{function, argument, nullptr, pRecord};
    // The count is raised before the enqueue, so the worker's fetch_sub after taking the record
    // never drives it below zero.
    m_iPending.fetch_add(1);
    m_queue.enqueue(*pRecord);
    WakeWorkers(1);
}

zelJobBatch* zelJobSystemLocal::CreateBatch(const char* name, uint32_t maxJobs, uint32_t numGroups)
{
    zelAssertText(maxJobs > 0, "dwMaxJobs > 0");
    zelAssertText(numGroups > 0, "dwGroups > 0");
    // A batch without room or without groups could never run: none is made.
    if (maxJobs == 0 || numGroups == 0)
        return nullptr;

    // BatchStorageSize's 0 on overflow makes AllocateStorage return null, so no batch is made.
    void* pAllocation = AllocateStorage(BatchStorageSize(maxJobs, numGroups));
    zelAssertText(pAllocation != nullptr, "m_pAllocation != nullptr");
    if (!pAllocation)
        return nullptr;

    zelJobBatchLocal* pBatch = new zelJobBatchLocal;
    pBatch->m_dwMaxJobs = maxJobs;
    pBatch->m_dwNumGroups = numGroups;
    pBatch->m_pAllocation = pAllocation;
    pBatch->m_pszName = name;
    pBatch->m_pSystem = this;
    pBatch->m_pSemaphore = zelPlatformThread::Get().SemaphoreCreate(0, SemaphoreMaximum);
    pBatch->m_pGroups = static_cast<zelJobGroup*>(pAllocation);
    // The job records start after numGroups + 1 group records. The extra, zeroed record is what
    // m_pEndGroup points at.
    pBatch->m_pJobs = reinterpret_cast<jobInfo_s*>(pBatch->m_pGroups + numGroups + 1);
    for (uint32_t g = 0; g < numGroups; ++g) {
        zelJobGroup& group = pBatch->m_pGroups[g];
        // Group g owns jobs g × maxJobs up to (g + 1) × maxJobs. Example: with maxJobs 4, group 1
        // owns records 4 to 7.
        group.m_pStartJob = pBatch->m_pJobs + static_cast<uint64_t>(g) * maxJobs;
        group.m_pNextJob = group.m_pStartJob;
        group.m_pEndJob = group.m_pStartJob + maxJobs;
    }
    pBatch->m_pCurrentGroup = pBatch->m_pGroups;
    pBatch->m_pEndGroup = pBatch->m_pGroups + numGroups;

    // The first empty slot is reused, otherwise one is appended; the slot is the batch's
    // m_dwIndex.
    uint32_t slot = 0;
    while (slot < m_batches.Length() && m_batches[slot])
        ++slot;
    if (slot == m_batches.Length())
        m_batches.Append() = nullptr;
    m_batches[slot] = pBatch;
    pBatch->m_dwIndex = slot;
    return pBatch;
}

void zelJobSystemLocal::DestroyBatch(zelJobBatch* batch)
{
    for (uint32_t slot = 0; slot < m_batches.Length(); ++slot) {
        zelJobBatchLocal* pBatch = m_batches[slot];
        if (!pBatch || pBatch != batch)
            continue;
        // The batch is waited for first, so no worker still runs its jobs when its storage is
        // freed.
        pBatch->Wait();
        zelPlatformThread::Get().SemaphoreDestroy(pBatch->m_pSemaphore);
        zelAssertText(pBatch->m_pAllocation != nullptr, "m_pAllocation != nullptr");
        FreeStorage(pBatch->m_pAllocation);
        delete pBatch;
        m_batches[slot] = nullptr;
        return;
    }
}

void zelJobSystemLocal::WaitAll()
{
    for (uint32_t slot = 0; slot < m_batches.Length(); ++slot)
        if (zelJobBatchLocal* pBatch = m_batches[slot])
            pBatch->Wait();
}

void zelJobSystemLocal::RunJob(const jobInfo_s& job)
{
    job.function(job.argument);
}

void zelJobSystemLocal::SubmitBatch(zelJobBatchLocal* pBatch)
{
    // Groups that finish at once (empty, or run here) lead straight to the next one: a
    // loop, so that any number of them leaves the stack as it is.
    for (;;) {
        zelJobGroup& group = *pBatch->m_pCurrentGroup;
        // The group's job count is the number of records added since the batch was last reset.
        const uint64_t n = static_cast<uint64_t>(group.m_pNextJob - group.m_pStartJob);
        bool bInline = false;
        if (n == 0) {
            if (!CompleteGroup(pBatch))
                return;
            continue;
        }
        // An oversized group runs on the caller with a warning instead of being queued.
        if (n > MaxJobsPerGroup) {
            zelPlatformApp::WarningFmt("zelJobSystemLocal::SubmitBatch: Exceeded max jobs! Num jobs = {}, Max jobs = {}\n",
                                       n, MaxJobsPerGroup);
            bInline = true;
        } else if (!IsEnabled() || !HasRunningWorker()) {
            bInline = true;
        }
        if (bInline) {
            for (jobInfo_s* pJob = group.m_pStartJob; pJob != group.m_pNextJob; ++pJob)
                RunJob(*pJob);
            if (!CompleteGroup(pBatch))
                return;
            continue;
        }

        // The state is set before enqueueing, so AddJob and Dispatch see InFlight while workers
        // run the group.
        pBatch->m_dwState.store(zelJobBatchLocal::StateInFlight);
        // The remaining count must be in place before the enqueue, because workers decrement it as
        // soon as they finish jobs.
        pBatch->m_dwRemainingJobs.store(static_cast<uint32_t>(n));
        m_iPending.fetch_add(static_cast<int32_t>(n));
        m_queue.enqueue_bulk(group.m_pStartJob, static_cast<size_t>(n));
        std::atomic_thread_fence(std::memory_order_seq_cst);
        // All workers are woken, since a group can hold many jobs.
        WakeWorkers(m_dwWorkerCount);
        return;
    }
}

bool zelJobSystemLocal::CompleteGroup(zelJobBatchLocal* pBatch)
{
    pBatch->m_dwRemainingJobs.store(0);
    // fetch_sub returns the old value, so this holds the groups still to run. Example: with 3
    // groups, finishing the first leaves 2.
    const uint32_t remainingGroups = pBatch->m_dwRemainingGroups.fetch_sub(1) - 1;
    zelAssertText(pBatch->m_pEndGroup->m_pStartJob == nullptr, "m_pEndGroup->m_pStartJob == nullptr");
    zelAssertText(pBatch->m_pEndGroup->m_pNextJob == nullptr, "m_pEndGroup->m_pNextJob == nullptr");
    zelAssertText(pBatch->m_pEndGroup->m_pEndJob == nullptr, "m_pEndGroup->m_pEndJob == nullptr");

    ++pBatch->m_pCurrentGroup;
    // True tells the caller to submit the group that m_pCurrentGroup now points at.
    if (pBatch->m_pCurrentGroup != pBatch->m_pEndGroup && remainingGroups != 0)
        return true;

    // The run is over: the batch is empty and can be filled again.
    pBatch->m_pCurrentGroup = pBatch->m_pGroups;
    pBatch->m_dwState.store(zelJobBatchLocal::StateFinished);
    pBatch->m_dwRemainingGroups.store(0);
    pBatch->m_dwRemainingJobs.store(0);
    // Moving each m_pNextJob back to its start empties the groups for the next fill.
    for (zelJobGroup* pGroup = pBatch->m_pGroups; pGroup != pBatch->m_pEndGroup; ++pGroup)
        pGroup->m_pNextJob = pGroup->m_pStartJob;
    // Each finished run leaves exactly one count, taken by Wait, TryWait or TakeCompletion.
    zelPlatformThread::Get().SemaphoreRelease(pBatch->m_pSemaphore, 1);
    return false;
}

void zelJobBatchLocal::TakeCompletion()
{
    zelPlatformThread::Get().SemaphoreWait(m_pSemaphore, zelWaitForever);
    // Consuming the count returns the batch to Idle.
    m_dwState.store(StateIdle);
}

void zelJobBatchLocal::AddJob(zelJobFunction function, void* argument, uint32_t group)
{
    if (m_dwState.load() == StateInFlight) {
        zelPlatformApp::WarningFmt("zelJobBatchLocal::AddJob: {} is already executing - stalling until finished\n",
                                   m_pszName);
        Wait();
    }
    // A finished run not yet waited for: its completion count goes first, or the next
    // Wait would return while the new run still executes.
    if (m_dwState.load() == StateFinished)
        TakeCompletion();
    zelAssertText(group < m_dwNumGroups, "dwGroup < m_dwNumGroups");
    // A job for a group out of range is dropped after the assert.
    if (group >= m_dwNumGroups)
        return;
    zelJobGroup& target = m_pGroups[group];
    // When the group is full, the job is dropped and only a warning is issued.
    if (target.m_pNextJob < target.m_pEndJob) {
        *target.m_pNextJob = jobInfo_s{function, argument, this, target.m_pNextJob};
        ++target.m_pNextJob;
    } else {
        zelPlatformApp::WarningFmt(
            "zelJobBatchLocal::AddJob: Job list is full while trying to add job to {} / group {}\n", m_pszName,
            group);
    }
}

void zelJobBatchLocal::Dispatch()
{
    if (m_dwState.load() == StateInFlight) {
        zelPlatformApp::WarningFmt("zelJobBatchLocal::Dispatch: Attempted to dispatch {} while already in flight\n",
                                   m_pszName);
        return;
    }
    if (m_dwState.load() == StateFinished)
        TakeCompletion();
    // The count of groups left is set before SubmitBatch, because CompleteGroup decrements it as
    // each group ends.
    m_dwRemainingGroups.store(m_dwNumGroups);
    m_pSystem->SubmitBatch(this);
}

void zelJobBatchLocal::Wait()
{
    zelPlatformThread& threads = zelPlatformThread::Get();
    // An Idle batch has no completion to take (never dispatched, or already waited for). Otherwise
    // a single short try comes first, before polling.
    if (m_dwState.load() != StateIdle && !threads.SemaphoreWait(m_pSemaphore, 1)) {
        // Polls in steps of 1, checks for crashed workers on each round, and from round 17 on
        // re-wakes workers if work is pending but none is busy.
        for (uint32_t round = 1;; ++round) {
            if (threads.SemaphoreWait(m_pSemaphore, 1))
                break;
            if (m_pSystem->AnyWorkerCrashed())
                zelJobSystemLocal::CrashedExit();
            // Workers whose wake-up was lost: wake them again.
            if (round >= 17 && !m_pSystem->AnyLiveWorkerBusy() && m_pSystem->m_iPending.load() > 0)
                m_pSystem->WakeWorkers(m_pSystem->m_dwWorkerCount);
            threads.ThreadYield();
        }
    }
    m_dwState.store(StateIdle);
    // Checked again after the wait, so a crash during a run that still completed is not missed.
    if (m_pSystem->AnyWorkerCrashed())
        zelJobSystemLocal::CrashedExit();
}

bool zelJobBatchLocal::TryWait()
{
    // A single short try: true consumes the completion and makes the batch Idle.
    if (!zelPlatformThread::Get().SemaphoreWait(m_pSemaphore, 1))
        return false;
    m_dwState.store(StateIdle);
    return true;
}
