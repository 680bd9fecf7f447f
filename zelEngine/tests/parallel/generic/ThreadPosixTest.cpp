// POSIX forms of the thread layer: the affinity mask a thread is created with.
#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>

#include "ThreadTestKit.h"

TEST(ZelThreadPosix, OneProcessorMaskIsSeenInsideTheNewThread)
{
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int cpu = 0;
    while (cpu < 64 && !CPU_ISSET(cpu, &allowed))
        ++cpu;
    ASSERT_LT(cpu, 64) << "no processor below 64 is allowed to this process";

    std::atomic<int> seenCount{-1};
    std::atomic<bool> seenCpu{false};
    zelThreadHandle thread = StartThread(
        zelPlatformThread::Get(),
        [&] {
            cpu_set_t inside;
            sched_getaffinity(0, sizeof inside, &inside);
            seenCount = CPU_COUNT(&inside);
            seenCpu = CPU_ISSET(cpu, &inside);
            return int64_t{0};
        },
        "pinned", zelPlatformThread::PriorityNormal, 1ull << cpu);
    ASSERT_NE(thread, nullptr);
    zelPlatformThread::Get().ThreadJoin(thread, nullptr);
    EXPECT_EQ(seenCount, 1);
    EXPECT_TRUE(seenCpu);
}
