// Faults inside jobs: the crash filter sees each one, the worker it happened on ends and
// the others go on; the next Wait ends the process; a declined fault kills the process.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ThreadTestKit.h"
#include "platform/platformJobGuard.h"
#include "reduda/cvar.h"
#include "reduda/parallel/jobSystem.h"

namespace
{
// Records each code it is handed and answers with the verdict it was given.
class RecordingFilter
{
public:
    explicit RecordingFilter(int32_t verdict)
    {
        s_verdict = verdict;
        s_slots = 0;
        s_count = 0;
        m_previous = zelSetCrashFilter(&Record);
    }
    ~RecordingFilter() { zelSetCrashFilter(m_previous); }
    RecordingFilter(const RecordingFilter&) = delete;
    RecordingFilter& operator=(const RecordingFilter&) = delete;

    int Count() const { return s_count.load(); }
    std::vector<uint32_t> Codes() const
    {
        std::vector<uint32_t> codes(s_codes, s_codes + std::min(s_count.load(), MaxCodes));
        std::sort(codes.begin(), codes.end());
        return codes;
    }

private:
    static constexpr int MaxCodes = 16;
    // Called inside a signal handler: atomics and plain stores only.
    static int32_t Record(const zelCrashInfo& info)
    {
        const int slot = s_slots.fetch_add(1);
        if (slot < MaxCodes)
            s_codes[slot] = info.m_dwCode;
        s_count.fetch_add(1);
        return s_verdict;
    }

    static inline std::atomic<int> s_slots{0};
    static inline std::atomic<int> s_count{0};
    static inline uint32_t s_codes[MaxCodes] = {};
    static inline int32_t s_verdict = 0;
    zelCrashFilter m_previous = nullptr;
};

[[gnu::noinline, gnu::no_sanitize("undefined")]] void DivideByZero(void*)
{
    // A numerator the compiler cannot see, so that it emits a real division.
    volatile int numerator = 7;
    volatile int zero = 0;
    volatile int result = numerator / zero;
    (void)result;
}

void WriteInaccessiblePage(void* pPage)
{
    *static_cast<volatile int*>(pPage) = 1;
}

void Throw(void*)
{
    throw std::runtime_error("job failed");
}

void Count(void* pCounter)
{
    static_cast<std::atomic<int>*>(pCounter)->fetch_add(1);
}
}

TEST(ZelJobCrash, FilterSeesEachFaultAndOnlyThatWorkerEnds)
{
    void* page = InaccessiblePage();
    ASSERT_NE(page, nullptr);
    RecordingFilter filter(zelCrashExecuteHandler);
    CvarOverride workers(jobs_concurrentThreads, 4);
    zelJobSystemLocal system(8);
    system.Init();
    system.AddJob(&DivideByZero, nullptr);
    system.AddJob(&WriteInaccessiblePage, page);
    system.AddJob(&Throw, nullptr);
    while (filter.Count() < 3)
        std::this_thread::yield();
    EXPECT_EQ(filter.Codes(), (std::vector<uint32_t>{zelExceptionCode::AccessViolation,
                                                     zelExceptionCode::IntegerDivideByZero,
                                                     zelExceptionCode::CppException}));

    // The one worker left takes all further work.
    std::atomic<int> counter{0};
    for (int i = 0; i < 500; ++i)
        system.AddJob(&Count, &counter);
    while (counter.load() < 500)
        std::this_thread::yield();
    system.Shutdown(); // joins the crashed workers and the live one
    EXPECT_EQ(system.GetNumWorkers(), 0u);
    EXPECT_EQ(system.GetPoolUsed(), 0u);
    EXPECT_EQ(filter.Count(), 3);
}

TEST(ZelJobCrash, GuardOutsideTheJobSystemReportsWhetherTheJobReturned)
{
    RecordingFilter filter(zelCrashExecuteHandler);
    std::atomic<int> counter{0};
    EXPECT_TRUE(zelRunGuardedJob(&Count, &counter));
    EXPECT_FALSE(zelRunGuardedJob(&DivideByZero, nullptr));
    EXPECT_FALSE(zelRunGuardedJob(&Throw, nullptr));
    // The guard is armed again for the next job on the same thread.
    EXPECT_FALSE(zelRunGuardedJob(&DivideByZero, nullptr));
    EXPECT_TRUE(zelRunGuardedJob(&Count, &counter));
    EXPECT_EQ(counter.load(), 2);
    EXPECT_EQ(filter.Count(), 3);
}

TEST(ZelJobCrashDeathTest, NextWaitEndsTheProcess)
{
    EXPECT_DEATH(
        {
            PrepareFatalExit();
            RecordingFilter filter(zelCrashExecuteHandler);
            CvarOverride workers(jobs_concurrentThreads, 2);
            zelJobSystemLocal system(4);
            system.Init();
            zelJobBatch* batch = system.CreateBatch("crashing", 2, 1);
            batch->AddJob(&DivideByZero, nullptr, 0);
            batch->Dispatch();
            batch->Wait();
        },
        "zelJobThread crashed, exiting\\. See CRASHLOG\\.TXT for information\\.");
}

TEST(ZelJobCrashDeathTest, DeclinedOrUnfilteredFaultKillsTheProcess)
{
    // A declined exception ends the process as one that nobody catches: through the
    // runtime's terminate handler, which names it and aborts.
    const char* const uncaught = "terminate called after throwing an instance of 'std::runtime_error'";
    struct Case
    {
        const char* name;
        bool withFilter;
        zelJobFunction job;
        bool (*died)(int status);
        const char* message;
    };
    const Case cases[] = {
        {"division by zero, declining filter", true, &DivideByZero, &DiedOfDivideByZero, ""},
        {"division by zero, no filter", false, &DivideByZero, &DiedOfDivideByZero, ""},
        {"exception, declining filter", true, &Throw, &DiedOfAbort, uncaught},
        {"exception, no filter", false, &Throw, &DiedOfAbort, uncaught},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                RecordingFilter filter(zelCrashContinueSearch);
                if (!c.withFilter)
                    zelSetCrashFilter(nullptr);
                CvarOverride workers(jobs_concurrentThreads, 2);
                zelJobSystemLocal system(4);
                system.Init();
                system.AddJob(c.job, nullptr);
                system.Shutdown();
            },
            c.died, c.message);
    }
}
