// POSIX forms of the job system: its workers as the process's tasks.
#include <gtest/gtest.h>

#include <dirent.h>

#include "ThreadTestKit.h"
#include "reduda/cvar.h"
#include "reduda/parallel/jobSystem.h"

namespace
{
int TaskCount()
{
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return -1;
    int count = 0;
    while (const dirent* entry = readdir(tasks))
        if (entry->d_name[0] != '.')
            ++count;
    closedir(tasks);
    return count;
}
}

TEST(ZelJobPosix, WorkersComeAndGoAsTasksOfTheProcess)
{
    const int before = TaskCount();
    ASSERT_GT(before, 0) << "/proc/self/task cannot be read";
    CvarOverride workers(jobs_concurrentThreads, 5);
    zelJobSystemLocal system(8);
    system.Init();
    EXPECT_EQ(TaskCount(), before + 5);
    system.Init(); // a second Init starts nothing
    EXPECT_EQ(TaskCount(), before + 5);
    system.Shutdown();
    EXPECT_EQ(TaskCount(), before);
}
