// The job system under load: many producers of standalone jobs while other threads drive
// batches of their own, and start-up and shutdown with work in flight.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ThreadTestKit.h"
#include "reduda/cvar.h"
#include "reduda/parallel/jobSystem.h"

namespace
{
// One counter per job: every job must run exactly once.
struct Tally
{
    // Atomics are created with new[] and then set to 0 one by one, so every slot starts at zero.
    explicit Tally(size_t count) : m_counts(new std::atomic<uint32_t>[count]), m_count(count)
    {
        for (size_t i = 0; i < count; ++i)
            m_counts[i].store(0);
    }
    // Slots that ran a number of times other than expected.
    size_t Mismatches(uint32_t expected) const
    {
        size_t wrong = 0;
        for (size_t i = 0; i < m_count; ++i)
            wrong += m_counts[i].load() != expected;
        return wrong;
    }

    std::unique_ptr<std::atomic<uint32_t>[]> m_counts;
    size_t m_count;
};

// Each job is handed its own slot, so a job that runs twice, or not at all, shows in exactly that
// slot.
void Bump(void* pCounter)
{
    static_cast<std::atomic<uint32_t>*>(pCounter)->fetch_add(1);
}
}

TEST(ZelJobStress, StandaloneProducersAndBatchDriversRunEveryJobOnce)
{
    constexpr int Producers = 8;
    constexpr int StandaloneJobs = 200000;
    constexpr int Drivers = 4;
    constexpr int RunsPerDriver = 30;
    constexpr uint32_t Groups = 5;
    constexpr uint32_t MaxJobs = 300;

    // Each worker count gets a fresh system. The ASSERT confirms the cvar override took effect
    // before any work is added.
    for (int workers : {1, 3, 8}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        CvarOverride workerCount(jobs_concurrentThreads, workers);
        zelJobSystemLocal system(8);
        system.Init();
        ASSERT_EQ(system.GetNumWorkers(), static_cast<uint32_t>(workers));

        Tally standalone(StandaloneJobs);
        // The batch list is changed by one thread only: every batch is made up front.
        std::vector<zelJobBatch*> batches;
        for (int d = 0; d < Drivers; ++d)
            batches.push_back(system.CreateBatch("stress", MaxJobs, Groups));
        // There is a slot for every possible job: 4 × 30 × 5 × 300 = 180,000. expectedBatched
        // marks only the first size slots of each group with 1, so a bump outside a group's real
        // jobs also counts as wrong.
        Tally batched(static_cast<size_t>(Drivers) * RunsPerDriver * Groups * MaxJobs);
        std::vector<uint32_t> expectedBatched(batched.m_count, 0);

        // What each driver will add, decided before the threads start.
        std::vector<std::vector<uint32_t>> groupSizes(Drivers);
        // The seed depends on the worker count, so each count draws its own sizes while runs stay
        // repeatable. A size lies anywhere in 0..300, so both empty groups and full groups occur.
        std::mt19937 random(1234 + workers);
        for (int d = 0; d < Drivers; ++d)
            for (int run = 0; run < RunsPerDriver; ++run)
                for (uint32_t g = 0; g < Groups; ++g) {
                    const uint32_t size = random() % (MaxJobs + 1);
                    groupSizes[d].push_back(size);
                    for (uint32_t j = 0; j < size; ++j)
                        expectedBatched[((static_cast<size_t>(d) * RunsPerDriver + run) * Groups + g) * MaxJobs + j] = 1;
                }

        std::vector<std::thread> threads;
        for (int p = 0; p < Producers; ++p)
            threads.emplace_back([&, p] {
                // Producer p takes indices p, p + 8, p + 16, and so on, so the eight producers
                // cover all 200,000 slots without overlap.
                for (int i = p; i < StandaloneJobs; i += Producers)
                    system.AddJob(&Bump, &standalone.m_counts[i]);
            });
        for (int d = 0; d < Drivers; ++d)
            threads.emplace_back([&, d] {
                zelJobBatch* batch = batches[d];
                // Each driver reuses only its own batch, and Wait returns before the next run adds
                // to it.
                for (int run = 0; run < RunsPerDriver; ++run) {
                    for (uint32_t g = 0; g < Groups; ++g) {
                        const uint32_t size = groupSizes[d][run * Groups + g];
                        const size_t base = ((static_cast<size_t>(d) * RunsPerDriver + run) * Groups + g) * MaxJobs;
                        for (uint32_t j = 0; j < size; ++j)
                            batch->AddJob(&Bump, &batched.m_counts[base + j], g);
                    }
                    batch->Dispatch();
                    batch->Wait();
                }
            });
        for (std::thread& thread : threads)
            thread.join();
        // Shutdown runs only after every producer and driver has joined, so every job has been
        // added first.
        system.Shutdown();

        EXPECT_EQ(standalone.Mismatches(1), 0u);
        size_t wrong = 0;
        for (size_t i = 0; i < batched.m_count; ++i)
            wrong += batched.m_counts[i].load() != expectedBatched[i];
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(system.GetPoolUsed(), 0u);
        EXPECT_EQ(system.GetPending(), 0);
        // Batches are destroyed after Shutdown and after the checks.
        for (zelJobBatch* batch : batches)
            system.DestroyBatch(batch);
    }
}

TEST(ZelJobStress, InitAndShutdownCyclesWithWorkInFlight)
{
    constexpr int Cycles = 50;
    constexpr int JobsPerCycle = 200;
    CvarOverride workerCount(jobs_concurrentThreads, 3);
    zelJobSystemLocal system(8);
    // One batch is created before the first Init and reused across all 50 cycles.
    zelJobBatch* batch = system.CreateBatch("cycle", JobsPerCycle, 2);
    Tally tally(static_cast<size_t>(Cycles) * JobsPerCycle * 2);
    for (int cycle = 0; cycle < Cycles; ++cycle) {
        SCOPED_TRACE(cycle);
        system.Init();
        // Each cycle gets 400 slots of its own: the first 200 for standalone jobs, and the next
        // 200 for batch jobs that alternate between groups 0 and 1.
        std::atomic<uint32_t>* counts = &tally.m_counts[static_cast<size_t>(cycle) * JobsPerCycle * 2];
        for (int i = 0; i < JobsPerCycle; ++i) {
            system.AddJob(&Bump, &counts[i]);
            batch->AddJob(&Bump, &counts[JobsPerCycle + i], static_cast<uint32_t>(i % 2));
        }
        batch->Dispatch();
        // Shutdown comes while the jobs may still be queued, and Wait comes after it.
        // Mismatches(1) at the end asks that every one of the 10,000 jobs ran exactly once anyway.
        system.Shutdown();
        batch->Wait();
        ASSERT_EQ(system.GetPoolUsed(), 0u);
    }
    EXPECT_EQ(tally.Mismatches(1), 0u);
    system.DestroyBatch(batch);
}

TEST(ZelJobStress, ShutdownJoinsEveryWorker)
{
    constexpr int Workers = 4;
    static std::atomic<int> s_exited;
    // The count is static, because the captureless job lambda and ExitCounter can only reach it
    // that way. It is reset so a repeated run of this test starts at zero.
    s_exited = 0;
    struct ExitCounter
    {
        ~ExitCounter() { s_exited.fetch_add(1); }
    };
    struct Hold
    {
        Gate m_release;
        std::atomic<int> m_held{0};
    } hold;

    CvarOverride workerCount(jobs_concurrentThreads, Workers);
    zelJobSystemLocal system(8);
    system.Init();
    zelJobBatch* batch = system.CreateBatch("hold", Workers, 1);
    for (int i = 0; i < Workers; ++i)
        batch->AddJob(
            [](void* p) {
                // Each worker builds its own ExitCounter on its first job here, and the destructor
                // runs when that thread exits. So s_exited counts worker threads that have ended.
                thread_local ExitCounter t_counter;
                (void)t_counter;
                Hold& h = *static_cast<Hold*>(p);
                h.m_held.fetch_add(1);
                // A worker blocked here cannot take another job. Waiting below until all four are
                // held therefore proves the four jobs sit on four different workers.
                h.m_release.Wait();
            },
            &hold, 0);
    batch->Dispatch();
    // Every worker holds one job at once.
    while (hold.m_held.load() < Workers)
        std::this_thread::yield();
    // The jobs are released before Shutdown, so the workers can finish and exit.
    hold.m_release.Open();
    system.Shutdown();
    // All four thread-local destructors have run only if Shutdown joined every worker before it
    // returned.
    EXPECT_EQ(s_exited.load(), Workers);
    batch->Wait();
    system.DestroyBatch(batch);
}
