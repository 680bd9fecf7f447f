// The job system on real worker threads, each test with its own instance and a given
// processor count.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "RecordedAsserts.h"
#include "ThreadTestKit.h"
#include "reduda/cvar.h"
#include "reduda/parallel/jobSystem.h"

namespace
{
// Bumps the std::atomic<int> behind the pointer; tests compare its total with the number of jobs
// that should have run.
void CountJob(void* pCounter)
{
    static_cast<std::atomic<int>*>(pCounter)->fetch_add(1);
}

// Jobs that note the order in which they ran and on which thread.
struct Trace
{
    // Next free slot: fetch_add hands each traced job a distinct position, so concurrent jobs
    // never write the same element.
    std::atomic<int> m_iNext{0};
    // The 4096 slots exist before any job runs, so jobs never resize the vectors; -1 marks a slot
    // no job reached.
    std::vector<int> m_order = std::vector<int>(4096, -1);
    std::vector<std::thread::id> m_threads = std::vector<std::thread::id>(4096);
};
struct TracedJob
{
    Trace* m_pTrace;
    int m_iId;
};
// Stores id and thread at the position taken from m_iNext, so m_order[k] is the id of the k-th job
// to run.
void TraceJob(void* pJob)
{
    TracedJob& job = *static_cast<TracedJob*>(pJob);
    const int position = job.m_pTrace->m_iNext.fetch_add(1);
    job.m_pTrace->m_order[position] = job.m_iId;
    job.m_pTrace->m_threads[position] = std::this_thread::get_id();
}

// Blocks the job until the test opens the gate, keeping its batch in flight for as long as the
// test needs.
void WaitAtGate(void* pGate)
{
    static_cast<Gate*>(pGate)->Wait();
}

// The warnings of the print family land on standard output.
class CapturedStdout
{
public:
    // Capture starts at construction; Take ends it and returns everything printed since.
    CapturedStdout() { testing::internal::CaptureStdout(); }
    std::string Take() { return testing::internal::GetCapturedStdout(); }
};

// An instance started with the given workers and processor count, shut down at the end.
struct Jobs
{
    // m_workers is declared before m_system, so it is constructed first and destroyed after it;
    // Init in the body runs once both exist, and Shutdown in the destructor body runs before
    // either is destroyed.
    Jobs(int32_t workers, uint32_t cores = 8) : m_workers(jobs_concurrentThreads, workers), m_system(cores)
    {
        m_system.Init();
    }
    ~Jobs() { m_system.Shutdown(); }

    CvarOverride m_workers;
    zelJobSystemLocal m_system;
};
}

TEST(ZelJobSystem, WorkerCountFollowsTheVariableAndTheCores)
{
    struct Case
    {
        int32_t concurrentThreads;
        uint32_t cores;
        uint32_t expectedWorkers;
    };
    // From the table: asking for 0 or 1 gives one worker, -1 on 8 cores gives 7 while -1 on a
    // single core still gives 1, and -5 on 4 cores gives 3.
    const Case cases[] = {
        {0, 8, 1}, {1, 8, 1}, {-1, 8, 7}, {-1, 1, 1}, {3, 8, 3}, {-5, 4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.concurrentThreads) + " on " + std::to_string(c.cores));
        Jobs jobs(c.concurrentThreads, c.cores);
        EXPECT_EQ(jobs.m_system.GetNumWorkers(), c.expectedWorkers);
        // GetNumCores reports the count given to the constructor.
        EXPECT_EQ(jobs.m_system.GetNumCores(), c.cores);
    }
}

TEST(ZelJobSystem, EachGroupStartsAfterThePreviousEnded)
{
    constexpr uint32_t Groups = 6;
    constexpr uint32_t PerGroup = 64;
    struct Stamp
    {
        std::atomic<int>* m_pClock;
        int m_iStart = -1;
        int m_iEnd = -1;
    };
    std::atomic<int> clock{0};
    // Every Stamp shares the one clock; stamp g * PerGroup + j belongs to job j of group g and is
    // overwritten on each run.
    std::vector<Stamp> stamps(Groups * PerGroup, Stamp{&clock});
    Jobs jobs(4);
    zelJobBatch* batch = jobs.m_system.CreateBatch("ordered", PerGroup, Groups);
    ASSERT_NE(batch, nullptr);
    // The same batch is refilled and run three times, so it must be reusable after each Wait.
    for (int run = 0; run < 3; ++run) {
        for (uint32_t g = 0; g < Groups; ++g)
            for (uint32_t j = 0; j < PerGroup; ++j)
                batch->AddJob(
                    [](void* p) {
                        Stamp& stamp = *static_cast<Stamp*>(p);
                        // Start and end ticks come from one counter, so they order events across
                        // all workers; the yield widens the window in which a group started too
                        // early would overlap the previous one.
                        stamp.m_iStart = stamp.m_pClock->fetch_add(1);
                        std::this_thread::yield();
                        stamp.m_iEnd = stamp.m_pClock->fetch_add(1);
                    },
                    &stamps[g * PerGroup + j], g);
        batch->Dispatch();
        batch->Wait();
        EXPECT_FALSE(batch->IsInFlight());
        for (uint32_t g = 1; g < Groups; ++g) {
            int lastEnd = -1;
            // Larger than any tick: three runs of 384 jobs use at most 2304 ticks.
            int firstStart = 1 << 30;
            for (uint32_t j = 0; j < PerGroup; ++j) {
                lastEnd = std::max(lastEnd, stamps[(g - 1) * PerGroup + j].m_iEnd);
                firstStart = std::min(firstStart, stamps[g * PerGroup + j].m_iStart);
            }
            // Group g may start only after every job of group g - 1 has taken its end tick.
            EXPECT_GT(firstStart, lastEnd) << "run " << run << " group " << g;
        }
    }
    jobs.m_system.DestroyBatch(batch);
}

TEST(ZelJobSystem, DisabledJobsRunInlineInStorageOrderGroupByGroup)
{
    Jobs jobs(4);
    // With jobs_enable at 0 the test expects Dispatch to run every job on the calling thread
    // before returning.
    CvarOverride disabled(jobs_enable, 0);
    Trace trace;
    std::vector<TracedJob> records;
    for (int id = 0; id < 12; ++id)
        records.push_back({&trace, id});
    zelJobBatch* batch = jobs.m_system.CreateBatch("inline", 4, 3);
    ASSERT_NE(batch, nullptr);
    // Added out of group order: they run group by group, each group in storage order.
    for (int id : {8, 0, 4, 1, 9, 5, 2, 6, 10, 3, 7, 11})
        batch->AddJob(&TraceJob, &records[id], static_cast<uint32_t>(id / 4));
    // A job's group is id / 4, so group 0 receives 0, 1, 2, 3 in that order, group 1 receives 4 to
    // 7 and group 2 receives 8 to 11; running group by group in storage order therefore gives
    // m_order[i] == i.
    batch->Dispatch();
    // The inline run leaves the batch in StateFinished; only the Wait further down brings it back
    // to StateIdle.
    EXPECT_EQ(static_cast<zelJobBatchLocal*>(batch)->GetState(), zelJobBatchLocal::StateFinished);
    ASSERT_EQ(trace.m_iNext.load(), 12);
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(trace.m_order[i], i);
        // Every job ran on the test's own thread.
        EXPECT_EQ(trace.m_threads[i], std::this_thread::get_id());
    }
    batch->Wait();
    EXPECT_EQ(static_cast<zelJobBatchLocal*>(batch)->GetState(), zelJobBatchLocal::StateIdle);
    jobs.m_system.DestroyBatch(batch);
}

TEST(ZelJobSystem, EmptyGroupsFinishAtOnceWithoutDeepeningTheStack)
{
    struct Case
    {
        const char* name;
        bool enabled;
    };
    for (const Case& c : {Case{"workers", true}, Case{"inline", false}}) {
        SCOPED_TRACE(c.name);
        Jobs jobs(2);
        CvarOverride enable(jobs_enable, c.enabled ? 1 : 0);
        // A recursion per group would need far more than a thread's stack for these.
        constexpr uint32_t Groups = 400000;
        // One job slot in each of 400000 groups: the first Dispatch has no jobs at all, the second
        // has one job in group 0 and 399999 empty groups after it.
        zelJobBatch* batch = jobs.m_system.CreateBatch("empty", 1, Groups);
        ASSERT_NE(batch, nullptr);
        batch->Dispatch();
        batch->Wait();
        // One job in the first group only: the empty rest completes on the worker.
        std::atomic<int> counter{0};
        batch->AddJob(&CountJob, &counter, 0);
        batch->Dispatch();
        batch->Wait();
        // Only the job in group 0 ran; the empty groups added nothing.
        EXPECT_EQ(counter.load(), 1);
        jobs.m_system.DestroyBatch(batch);
    }
}

TEST(ZelJobSystem, FullGroupDropsTheJobWithAWarning)
{
    Jobs jobs(2);
    std::atomic<int> counter{0};
    // Three slots per group, two groups.
    zelJobBatch* batch = jobs.m_system.CreateBatch("smallBatch", 3, 2);
    ASSERT_NE(batch, nullptr);
    CapturedStdout out;
    for (int i = 0; i < 4; ++i)
        batch->AddJob(&CountJob, &counter, 1);
    EXPECT_EQ(out.Take(),
              "!!! zelJobBatchLocal::AddJob: Job list is full while trying to add job to smallBatch / group 1\n");
    batch->Dispatch();
    batch->Wait();
    // The three stored jobs ran and the dropped fourth did not.
    EXPECT_EQ(counter.load(), 3);
    // Waited for, the batch is empty again: a second run runs nothing.
    batch->Dispatch();
    batch->Wait();
    EXPECT_EQ(counter.load(), 3);
    jobs.m_system.DestroyBatch(batch);
}

TEST(ZelJobSystem, BatchInFlightWarnsOnAddAndDispatch)
{
    Jobs jobs(2);
    Gate gate;
    std::atomic<int> counter{0};
    zelJobBatch* batch = jobs.m_system.CreateBatch("busyBatch", 4, 1);
    ASSERT_NE(batch, nullptr);
    batch->AddJob(&WaitAtGate, &gate, 0);
    batch->Dispatch();
    // The gated job holds the run open, so TryWait must report it unfinished.
    EXPECT_TRUE(batch->IsInFlight());
    EXPECT_FALSE(batch->TryWait());

    CapturedStdout dispatchOut;
    // A Dispatch while the run is in flight is expected to print only this warning.
    batch->Dispatch();
    EXPECT_EQ(dispatchOut.Take(),
              "!!! zelJobBatchLocal::Dispatch: Attempted to dispatch busyBatch while already in flight\n");

    // AddJob stalls until the run is over. The job holding the batch in flight is let go
    // only once AddJob's warning has reached standard output: AddJob has then seen the
    // batch in flight, however slowly the threads run.
    CapturedStdout addOut;
    // ftell reports how far the captured output has advanced; the opener thread watches for it to
    // move.
    const long outputBefore = std::ftell(stdout);
    // Without a position the opener could never see the warning, so the gate is opened to release
    // the worker before the test fails.
    if (outputBefore < 0) {
        gate.Open();
        FAIL() << "standard output cannot tell its position";
    }
    std::thread opener([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The 30 s deadline opens the gate anyway, so the test cannot hang if the warning never
        // appears.
        while (std::ftell(stdout) == outputBefore && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        gate.Open();
    });
    // Returns only after the gated run has ended, having added the job to the now idle batch.
    batch->AddJob(&CountJob, &counter, 0);
    EXPECT_EQ(addOut.Take(), "!!! zelJobBatchLocal::AddJob: busyBatch is already executing - stalling until finished\n");
    opener.join();
    EXPECT_FALSE(batch->IsInFlight());
    batch->Dispatch();
    batch->Wait();
    // Only the job added after the stall ran in the later Dispatch.
    EXPECT_EQ(counter.load(), 1);
    jobs.m_system.DestroyBatch(batch);
}

TEST(ZelJobSystem, OversizedGroupRunsInlineAfterAWarning)
{
    Jobs jobs(2);
    // One job more than MaxJobsPerGroup, so the single group is too large to submit to the
    // workers.
    constexpr uint32_t Count = zelJobSystemLocal::MaxJobsPerGroup + 1;
    std::atomic<int> counter{0};
    zelJobBatch* batch = jobs.m_system.CreateBatch("huge", Count, 1);
    ASSERT_NE(batch, nullptr);
    for (uint32_t i = 0; i < Count; ++i)
        batch->AddJob(&CountJob, &counter, 0);
    CapturedStdout out;
    batch->Dispatch();
    EXPECT_EQ(out.Take(), "!!! zelJobSystemLocal::SubmitBatch: Exceeded max jobs! Num jobs = 131073, Max jobs = 131072\n");
    // Dispatch has returned with all Count jobs done, so the oversized group ran on the caller.
    EXPECT_EQ(counter.load(), static_cast<int>(Count));
    EXPECT_EQ(static_cast<zelJobBatchLocal*>(batch)->GetState(), zelJobBatchLocal::StateFinished);
    batch->Wait();
    jobs.m_system.DestroyBatch(batch);
}

TEST(ZelJobSystem, FinishedRunIsCountedBeforeTheNextOne)
{
    // A run that finished inline and was never waited for leaves its completion count; the
    // next run's Wait must still wait for the next run.
    Jobs jobs(2);
    zelJobBatch* batch = jobs.m_system.CreateBatch("again", 4, 1);
    ASSERT_NE(batch, nullptr);
    std::atomic<int> counter{0};
    {
        // Inside the braces the run finishes inline and is never waited for.
        CvarOverride disabled(jobs_enable, 0);
        batch->AddJob(&CountJob, &counter, 0);
        batch->Dispatch();
    }
    ASSERT_EQ(static_cast<zelJobBatchLocal*>(batch)->GetState(), zelJobBatchLocal::StateFinished);
    struct Case
    {
        const char* name;
        bool addFirst;
    };
    // "add" goes straight to a gated run after that unwaited inline run; "dispatch only" first
    // runs and waits once on a worker, then leaves another unwaited inline run before the gated
    // one.
    for (const Case& c : {Case{"add", true}, Case{"dispatch only", false}}) {
        SCOPED_TRACE(c.name);
        if (!c.addFirst) {
            batch->AddJob(&CountJob, &counter, 0);
            batch->Dispatch(); // finishes on a worker
            batch->Wait();
            CvarOverride disabled(jobs_enable, 0);
            batch->AddJob(&CountJob, &counter, 0);
            batch->Dispatch();
            ASSERT_EQ(static_cast<zelJobBatchLocal*>(batch)->GetState(), zelJobBatchLocal::StateFinished);
        }
        Gate gate;
        batch->AddJob(&WaitAtGate, &gate, 0);
        batch->Dispatch();
        EXPECT_FALSE(batch->TryWait()); // the old count is gone; the run still holds
        gate.Open();
        batch->Wait();
    }
    // One inline job before the loop plus two in the second case gives 1 + 2 = 3; the gated jobs
    // count nothing.
    EXPECT_EQ(counter.load(), 3);
    jobs.m_system.DestroyBatch(batch);
}

TEST(ZelJobSystem, WithoutWorkersJobsRunOnTheCaller)
{
    CvarOverride workers(jobs_concurrentThreads, 2);
    // The system is never initialised in the first case and is initialised and shut down in the
    // second, so it has no running workers in either.
    zelJobSystemLocal system(4);
    struct Case
    {
        const char* name;
        bool initThenShutdown;
    };
    for (const Case& c : {Case{"before Init", false}, Case{"after Shutdown", true}}) {
        SCOPED_TRACE(c.name);
        if (c.initThenShutdown) {
            system.Init();
            system.Shutdown();
        }
        Trace trace;
        TracedJob standalone{&trace, 1};
        // Without workers the standalone job has run before AddJob returns.
        system.AddJob(&TraceJob, &standalone);
        EXPECT_EQ(trace.m_iNext.load(), 1);
        zelJobBatch* batch = system.CreateBatch("noWorkers", 2, 2);
        TracedJob batched{&trace, 2};
        batch->AddJob(&TraceJob, &batched, 1);
        batch->Dispatch();
        EXPECT_EQ(trace.m_iNext.load(), 2);
        // The batch job took position 1 and ran on the calling thread.
        EXPECT_EQ(trace.m_threads[1], std::this_thread::get_id());
        batch->Wait();
        system.DestroyBatch(batch);
        // Destroying the batch leaves no pool use behind.
        EXPECT_EQ(system.GetPoolUsed(), 0u);
    }
}

TEST(ZelJobSystem, ShutdownRunsQueuedWorkFirstAndASecondOneDoesNothing)
{
    constexpr int Count = 5000;
    std::atomic<int> counter{0};
    Jobs jobs(3);
    // Two groups; job i goes to group i % 2, 2500 in each.
    zelJobBatch* batch = jobs.m_system.CreateBatch("queued", Count, 2);
    for (int i = 0; i < Count; ++i) {
        jobs.m_system.AddJob(&CountJob, &counter);
        batch->AddJob(&CountJob, &counter, static_cast<uint32_t>(i % 2));
    }
    batch->Dispatch();
    // Shutdown is expected to run every queued standalone and batch job before stopping: 5000 +
    // 5000 = 10000.
    jobs.m_system.Shutdown();
    EXPECT_EQ(counter.load(), 2 * Count);
    EXPECT_EQ(jobs.m_system.GetNumWorkers(), 0u);
    EXPECT_EQ(jobs.m_system.GetPoolUsed(), 0u);
    batch->Wait(); // the run finished before the workers went
    // A second Shutdown on a stopped system changes nothing; the Jobs destructor then calls it a
    // third time.
    jobs.m_system.Shutdown();
    jobs.m_system.DestroyBatch(batch);
}

TEST(ZelJobSystem, SecondInitKeepsTheRunningWorkers)
{
    Jobs jobs(3);
    // Asks for five workers after the first Init has started three.
    CvarOverride more(jobs_concurrentThreads, 5);
    jobs.m_system.Init();
    EXPECT_EQ(jobs.m_system.GetNumWorkers(), 3u);
    std::atomic<int> counter{0};
    for (int i = 0; i < 100; ++i)
        jobs.m_system.AddJob(&CountJob, &counter);
    jobs.m_system.Shutdown();
    // Every job queued on the three kept workers ran by the time Shutdown returned.
    EXPECT_EQ(counter.load(), 100);
}

TEST(ZelJobSystem, WaitAllSkipsDestroyedBatches)
{
    Jobs jobs(2);
    std::atomic<int> counter{0};
    zelJobBatch* first = jobs.m_system.CreateBatch("first", 2, 1);
    zelJobBatch* second = jobs.m_system.CreateBatch("second", 2, 1);
    zelJobBatch* third = jobs.m_system.CreateBatch("third", 2, 1);
    // Destroyed before any use, leaving an empty slot between first and third.
    jobs.m_system.DestroyBatch(second);
    first->AddJob(&CountJob, &counter, 0);
    third->AddJob(&CountJob, &counter, 0);
    first->Dispatch();
    third->Dispatch();
    // WaitAll must pass over the destroyed batch's slot and wait only for first and third.
    jobs.m_system.WaitAll();
    EXPECT_EQ(counter.load(), 2);
    EXPECT_FALSE(first->IsInFlight());
    EXPECT_FALSE(third->IsInFlight());
    jobs.m_system.DestroyBatch(second); // no longer listed: nothing happens
    zelJobBatch* reused = jobs.m_system.CreateBatch("reused", 2, 1); // takes the empty slot
    reused->AddJob(&CountJob, &counter, 0);
    reused->Dispatch();
    jobs.m_system.WaitAll();
    EXPECT_EQ(counter.load(), 3);
    for (zelJobBatch* batch : {first, third, reused})
        jobs.m_system.DestroyBatch(batch);
}

TEST(ZelJobSystem, BadBatchSizesAssertAndGiveNoBatch)
{
    struct Case
    {
        uint32_t maxJobs;
        uint32_t groups;
        const char* condition;
    };
    // Each bad size is expected to fire exactly one assert, named by its condition text, and give
    // back nullptr.
    const Case cases[] = {
        {0, 4, "dwMaxJobs > 0"},
        {4, 0, "dwGroups > 0"},
        {0xFFFFFFFFu, 0xFFFFFFFFu, "m_pAllocation != nullptr"}, // overflows 64 bits
        {0x7FFFFFFFu, 0x00FFFFFFu, "m_pAllocation != nullptr"}, // too large to allocate
    };
    zelJobSystemLocal system(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        RecordedAsserts asserts;
        EXPECT_EQ(system.CreateBatch("bad", c.maxJobs, c.groups), nullptr);
        EXPECT_EQ(asserts.Conditions(), std::vector<std::string>{c.condition});
    }
    // A failed batch took no slot.
    zelJobBatch* batch = system.CreateBatch("good", 1, 1);
    ASSERT_NE(batch, nullptr);
    // The good batch reports the one group it was created with.
    EXPECT_EQ(static_cast<zelJobBatchLocal*>(batch)->GetNumGroups(), 1u);
    system.DestroyBatch(batch);
}

TEST(ZelJobSystem, GroupIndexOutOfRangeAssertsAndDropsTheJob)
{
    Jobs jobs(1);
    std::atomic<int> counter{0};
    zelJobBatch* batch = jobs.m_system.CreateBatch("range", 2, 2);
    RecordedAsserts asserts;
    // Group 2 in a batch that has only groups 0 and 1.
    batch->AddJob(&CountJob, &counter, 2);
    EXPECT_EQ(asserts.Conditions(), std::vector<std::string>{"dwGroup < m_dwNumGroups"});
    batch->Dispatch();
    batch->Wait();
    // The dropped job never ran.
    EXPECT_EQ(counter.load(), 0);
    jobs.m_system.DestroyBatch(batch);
}
