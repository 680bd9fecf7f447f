// POSIX forms of the job system: its workers as the process's tasks.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdlib>
#include <set>

#include "ThreadTestKit.h"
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
