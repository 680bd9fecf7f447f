// The job system against a plain pool of the same number of workers (one std::mutex,
// one std::condition_variable, one std::deque): short jobs in batch groups of 1, 64, 1024
// and 16384, standalone jobs from 1, 4 and 8 producers, a batch of several groups, and the
// round trip of a one-job batch. Prints medians of several runs, the ratios last.
//
//   jobbench [--runs <n>]     (--help: the usage, nothing run)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BenchArgs.h"
#include "platform/platformApp.h"
#include "reduda/cvar.h"
#include "reduda/parallel/jobSystem.h"

namespace
{
using Clock = std::chrono::steady_clock;

// A short job: a little arithmetic and one atomic increment.
std::atomic<uint64_t> g_done{0};
void ShortJob(void* pSeed)
{
    // The seed is forced odd, and the 64 steps of the multiply-and-add recurrence give each job a
    // small fixed amount of work that does not depend on the pool running it.
    uint64_t x = reinterpret_cast<uintptr_t>(pSeed) | 1;
    for (int i = 0; i < 64; ++i)
        x = x * 6364136223846793005ull + 1442695040888963407ull;
    // This test gives the loop's result a use, so the arithmetic has to be done.
    if (x == 0)
        std::puts("");
    // Relaxed is enough because the counter only counts finished jobs for WaitDone and orders no
    // other data.
    g_done.fetch_add(1, std::memory_order_relaxed);
}

// The comparison pool: a single mutex guards the queue, the outstanding count and the stop flag,
// and two condition variables wake workers and waiters.
class PlainPool
{
public:
    explicit PlainPool(uint32_t workers)
    {
        for (uint32_t i = 0; i < workers; ++i)
            m_threads.emplace_back([this] { Run(); });
    }
    // The stop flag is set under the mutex so that a worker between its predicate check and its
    // wait cannot miss the notification.
    ~PlainPool()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bStop = true;
        }
        m_wake.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
    }
    // The outstanding count rises under the same lock as the push, so WaitIdle cannot see zero
    // while this job is still queued.
    void Submit(zelJobFunction function, void* argument)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_jobs.push_back({function, argument});
            ++m_outstanding;
        }
        m_wake.notify_one();
    }
    // Returns only once every submitted job has finished running, because workers decrement the
    // count after the job returns, not when they dequeue it.
    void WaitIdle()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_idle.wait(lock, [this] { return m_outstanding == 0; });
    }

private:
    struct Job
    {
        zelJobFunction function;
        void* argument;
    };
    // The lock is held except while a job runs, and the worker returns only when stop is set and
    // the queue is empty, so jobs still queued at destruction are run first.
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_bStop || !m_jobs.empty(); });
            if (m_jobs.empty())
                return;
            const Job job = m_jobs.front();
            m_jobs.pop_front();
            lock.unlock();
            job.function(job.argument);
            lock.lock();
            // Only the worker that brings the count to zero wakes the waiters.
            if (--m_outstanding == 0)
                m_idle.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_jobs;
    uint64_t m_outstanding = 0;
    bool m_bStop = false;
    std::vector<std::thread> m_threads;
};

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Takes a copy and needs at least one value; with an even count it takes the upper middle, e.g.
// four values give index 2.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    // The index is p times the count, rounded down and clamped to the last element: five runs of
    // 2000 round trips give 10000 values, and p = 0.99 picks index 9900.
    return values[std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())))];
}

// Standalone jobs have no batch to wait on, so completion is detected by spinning on the global
// counter.
void WaitDone(uint64_t target)
{
    while (g_done.load() < target)
        std::this_thread::yield();
}

// 262144 jobs, which each group size used here divides exactly (16384 = 16 × 1024 too), so every
// run executes exactly this many jobs.
constexpr uint64_t JobsPerRun = 1 << 18;

// Jobs a second in batches of one group of the given size.
double JobSystemGroups(zelJobSystemLocal& jobs, uint32_t groupSize)
{
    // The batch is created once and reused every round; neither creation nor destruction is in the
    // timed span.
    zelJobBatch* batch = jobs.CreateBatch("bench", groupSize, 1);
    const auto start = Clock::now();
    // With groups of 1 this is 262144 dispatch-and-wait rounds; with groups of 16384 it is 16.
    for (uint64_t done = 0; done < JobsPerRun; done += groupSize) {
        for (uint32_t i = 0; i < groupSize; ++i)
            batch->AddJob(&ShortJob, reinterpret_cast<void*>(static_cast<uintptr_t>(i)), 0);
        batch->Dispatch();
        batch->Wait();
    }
    const double seconds = Seconds(start);
    jobs.DestroyBatch(batch);
    return static_cast<double>(JobsPerRun) / seconds;
}

// Counterpart of JobSystemGroups, with WaitIdle after each group in place of the batch's Wait.
double PoolGroups(PlainPool& pool, uint32_t groupSize)
{
    const auto start = Clock::now();
    for (uint64_t done = 0; done < JobsPerRun; done += groupSize) {
        for (uint32_t i = 0; i < groupSize; ++i)
            pool.Submit(&ShortJob, reinterpret_cast<void*>(static_cast<uintptr_t>(i)));
        pool.WaitIdle();
    }
    return static_cast<double>(JobsPerRun) / Seconds(start);
}

// Jobs a second, standalone, from several producers.
template <typename Submit>
double Producers(int producers, Submit submit)
{
    // g_done accumulates across all measurements, so the target is taken relative to its present
    // value.
    const uint64_t target = g_done.load() + JobsPerRun;
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back([&, p] {
            // Producer p submits p, p + producers, and so on, so together the producers submit
            // exactly JobsPerRun jobs; with 8 producers, 32768 each.
            for (uint64_t i = static_cast<uint64_t>(p); i < JobsPerRun; i += static_cast<uint64_t>(producers))
                submit(reinterpret_cast<void*>(static_cast<uintptr_t>(i)));
        });
    for (std::thread& thread : threads)
        thread.join();
    // Joining the producers only means every job was submitted; this waits until all of them have
    // run. Thread start-up and joins are inside the timing.
    WaitDone(target);
    return static_cast<double>(JobsPerRun) / Seconds(start);
}

constexpr uint32_t MultiGroups = 16;
constexpr uint32_t MultiGroupSize = 1024;

double JobSystemMultiGroup(zelJobSystemLocal& jobs)
{
    zelJobBatch* batch = jobs.CreateBatch("multi", MultiGroupSize, MultiGroups);
    const auto start = Clock::now();
    // Each round submits 16 × 1024 = 16384 jobs in one dispatch, so a run has 16 rounds.
    for (uint64_t done = 0; done < JobsPerRun; done += MultiGroups * MultiGroupSize) {
        for (uint32_t g = 0; g < MultiGroups; ++g)
            for (uint32_t i = 0; i < MultiGroupSize; ++i)
                batch->AddJob(&ShortJob, reinterpret_cast<void*>(static_cast<uintptr_t>(i)), g);
        batch->Dispatch();
        batch->Wait();
    }
    const double seconds = Seconds(start);
    jobs.DestroyBatch(batch);
    return static_cast<double>(JobsPerRun) / seconds;
}

// The pool has no groups, so each group of 1024 is submitted and then awaited on its own, giving
// 256 waits per run.
double PoolMultiGroup(PlainPool& pool)
{
    const auto start = Clock::now();
    for (uint64_t done = 0; done < JobsPerRun; done += MultiGroups * MultiGroupSize)
        for (uint32_t g = 0; g < MultiGroups; ++g) {
            for (uint32_t i = 0; i < MultiGroupSize; ++i)
                pool.Submit(&ShortJob, reinterpret_cast<void*>(static_cast<uintptr_t>(i)));
            pool.WaitIdle();
        }
    return static_cast<double>(JobsPerRun) / Seconds(start);
}

constexpr int RoundTrips = 2000;

// Microseconds from handing over one job to having waited for it.
std::vector<double> JobSystemRoundTrips(zelJobSystemLocal& jobs)
{
    zelJobBatch* batch = jobs.CreateBatch("roundTrip", 1, 1);
    std::vector<double> times;
    for (int i = 0; i < RoundTrips; ++i) {
        // The time covers adding, dispatching and waiting for a single job in a batch reused
        // across all 2000 trips.
        const auto start = Clock::now();
        batch->AddJob(&ShortJob, nullptr, 0);
        batch->Dispatch();
        batch->Wait();
        times.push_back(Seconds(start) * 1e6);
    }
    jobs.DestroyBatch(batch);
    return times;
}

std::vector<double> PoolRoundTrips(PlainPool& pool)
{
    std::vector<double> times;
    for (int i = 0; i < RoundTrips; ++i) {
        const auto start = Clock::now();
        pool.Submit(&ShortJob, nullptr);
        pool.WaitIdle();
        times.push_back(Seconds(start) * 1e6);
    }
    return times;
}

struct Row
{
    std::string name;
    double jobSystem;
    double pool;
    bool higherIsBetter;
};
}

constexpr const char* Usage =
    "Usage: jobbench [--runs <n>]\n"
    "Runs the engine's job system and a plain thread pool of as many workers (one mutex, one\n"
    "condition variable, one deque) on the same short jobs, one after the other in each run,\n"
    "and prints the medians of n runs (5 unless given), the ratios last. The workers are as\n"
    "many as the engine counts processors, less one; to measure a smaller machine, pin the\n"
    "program to a few processors: taskset -c 6,7 jobbench\n";

int main(int argc, char** argv)
{
    int runs = 5;
    // A result of zero or more means the program ends with that code without measuring anything.
    if (const int exitCode = ParseBenchArgs(argc, argv, Usage, runs); exitCode >= 0)
        return exitCode;

    zelJobSystemLocal jobs;
    jobs.Init();
    const uint32_t workers = jobs.GetNumWorkers();
    // The pool gets exactly as many threads as the job system reports workers, so both sides have
    // the same parallelism.
    PlainPool pool(workers);
    std::printf("%u logical processors, %u workers for both, %d runs, medians, %llu short jobs a run\n\n",
                jobs.GetNumCores(), workers, runs, static_cast<unsigned long long>(JobsPerRun));

    std::vector<Row> rows;
    // Each run measures the job system and then the pool, back to back, so slow drifts in the
    // machine affect both; each row keeps the median of each side.
    const auto measure = [&](const std::string& name, auto jobSystem, auto plain) {
        std::vector<double> a;
        std::vector<double> b;
        for (int r = 0; r < runs; ++r) {
            a.push_back(jobSystem());
            b.push_back(plain());
        }
        rows.push_back({name, Median(a), Median(b), true});
    };
    for (uint32_t size : {1u, 64u, 1024u, 16384u})
        measure("batch, groups of " + std::to_string(size) + " (jobs/s)", [&] { return JobSystemGroups(jobs, size); },
                [&] { return PoolGroups(pool, size); });
    for (int producers : {1, 4, 8})
        measure("standalone, " + std::to_string(producers) + " producer(s) (jobs/s)",
                [&] { return Producers(producers, [&](void* seed) { jobs.AddJob(&ShortJob, seed); }); },
                [&] {
                    // Producers returns as soon as every job has incremented g_done, but a pool
                    // worker may not yet have decremented its outstanding count; waiting here,
                    // outside the timing, brings the pool back to idle before it is used again.
                    const double rate = Producers(producers, [&](void* seed) { pool.Submit(&ShortJob, seed); });
                    pool.WaitIdle();
                    return rate;
                });
    measure("batch of " + std::to_string(MultiGroups) + " groups of " + std::to_string(MultiGroupSize) + " (jobs/s)",
            [&] { return JobSystemMultiGroup(jobs); }, [&] { return PoolMultiGroup(pool); });

    std::vector<double> jobTrips;
    std::vector<double> poolTrips;
    // The samples of all runs are pooled into one list per side, so the median and percentile are
    // taken over every trip rather than over per-run figures.
    for (int r = 0; r < runs; ++r) {
        const std::vector<double> a = JobSystemRoundTrips(jobs);
        const std::vector<double> b = PoolRoundTrips(pool);
        jobTrips.insert(jobTrips.end(), a.begin(), a.end());
        poolTrips.insert(poolTrips.end(), b.begin(), b.end());
    }
    rows.push_back({"one-job batch round trip, median (us)", Median(jobTrips), Median(poolTrips), false});
    rows.push_back({"one-job batch round trip, 99th percentile (us)", Percentile(jobTrips, 0.99),
                    Percentile(poolTrips, 0.99), false});
    // Shut down after all measurements and before printing; the plain pool stops when main
    // returns.
    jobs.Shutdown();

    std::printf("| | job system | plain pool | job system / pool |\n|---|---|---|---|\n");
    for (const Row& row : rows)
        std::printf("| %s | %.4g | %.4g | %.2f |\n", row.name.c_str(), row.jobSystem, row.pool, row.jobSystem / row.pool);
    std::printf("\nRatios (throughput: above 1 is faster; round trip: below 1 is faster):\n");
    for (const Row& row : rows)
        std::printf("  %-50s %.2f\n", row.name.c_str(), row.jobSystem / row.pool);
    return 0;
}
