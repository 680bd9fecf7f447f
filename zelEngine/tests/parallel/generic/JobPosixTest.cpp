// POSIX forms of the job system: its workers as the process's tasks, and the signal mask
// that the job guard leaves after a fault.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>

#include <cstdlib>
#include <set>
#include <string>

#include "ThreadTestKit.h"
#include "platform/platformJobGuard.h"
#include "reduda/cvar.h"
#include "reduda/parallel/jobSystem.h"

namespace
{
// The ids of the process's tasks (threads). Threads of earlier tests may still be
// leaving, so the test looks at the ids that the job system adds.
std::set<int> TaskIds()
{
    std::set<int> ids;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks))
            if (entry->d_name[0] != '.')
                ids.insert(std::atoi(entry->d_name));
        closedir(tasks);
    }
    return ids;
}

std::set<int> Added(const std::set<int>& before, const std::set<int>& after)
{
    std::set<int> added;
    for (int id : after)
        if (!before.count(id))
            added.insert(id);
    return added;
}
}

TEST(ZelJobPosix, WorkersComeAndGoAsTasksOfTheProcess)
{
    const std::set<int> before = TaskIds();
    ASSERT_FALSE(before.empty()) << "/proc/self/task cannot be read";
    CvarOverride workers(jobs_concurrentThreads, 5);
    zelJobSystemLocal system(8);
    system.Init();
    const std::set<int> workerIds = Added(before, TaskIds());
    EXPECT_EQ(workerIds.size(), 5u);
    system.Init(); // a second Init starts nothing
    EXPECT_EQ(Added(before, TaskIds()), workerIds);
    system.Shutdown();
    EXPECT_TRUE(Added(before, TaskIds()).empty());
}

namespace
{
void WriteInaccessiblePage(void* pPage)
{
    *static_cast<volatile int*>(pPage) = 1;
}

void ExecuteIllegalInstruction(void*)
{
    __builtin_trap();
}

int32_t AcceptEveryFault(const zelCrashInfo&)
{
    return zelCrashExecuteHandler;
}

// The signals of the guard, and one that a thread may keep blocked of its own.
std::string BlockedOf(const sigset_t& mask)
{
    std::string blocked;
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGUSR1})
        if (sigismember(&mask, signal))
            blocked += std::to_string(signal) + " ";
    return blocked;
}
}

TEST(ZelJobPosix, FaultLeavesTheThreadsSignalMaskAsItWas)
{
    void* page = InaccessiblePage();
    ASSERT_NE(page, nullptr);
    const zelCrashFilter previous = zelSetCrashFilter(&AcceptEveryFault);
    sigset_t original;
    pthread_sigmask(SIG_BLOCK, nullptr, &original);
    struct Case
    {
        const char* name;
        zelJobFunction job;
        void* argument;
        bool blockUsr1;
    };
    const Case cases[] = {
        {"access violation", &WriteInaccessiblePage, page, false},
        {"illegal instruction", &ExecuteIllegalInstruction, nullptr, false},
        {"access violation, SIGUSR1 blocked", &WriteInaccessiblePage, page, true},
        {"illegal instruction, SIGUSR1 blocked", &ExecuteIllegalInstruction, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sigset_t before = original;
        if (c.blockUsr1)
            sigaddset(&before, SIGUSR1);
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        EXPECT_FALSE(zelRunGuardedJob(c.job, c.argument));
        sigset_t after;
        pthread_sigmask(SIG_BLOCK, nullptr, &after);
        EXPECT_EQ(BlockedOf(after), BlockedOf(before));
    }
    pthread_sigmask(SIG_SETMASK, &original, nullptr);
    zelSetCrashFilter(previous);
}
