// POSIX forms of the thread layer: the affinity mask a thread is created with.
#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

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

namespace
{
// Narrows the process (its first thread, where the tests run) to one processor while it
// lives, as taskset would, and gives it back its whole set afterwards.
class ProcessNarrowedTo
{
public:
    ProcessNarrowedTo(const cpu_set_t& whole, int cpu) : m_whole(whole)
    {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        m_bNarrowed = sched_setaffinity(getpid(), sizeof one, &one) == 0;
    }
    ~ProcessNarrowedTo() { sched_setaffinity(getpid(), sizeof m_whole, &m_whole); }
    bool Narrowed() const { return m_bNarrowed; }

private:
    cpu_set_t m_whole;
    bool m_bNarrowed = false;
};
}

TEST(ZelThreadPosix, CreationMaskStaysInsideTheProcessorsOfTheProcess)
{
    cpu_set_t whole;
    ASSERT_EQ(sched_getaffinity(getpid(), sizeof whole, &whole), 0);
    int allowed[2] = {-1, -1};
    for (int cpu = 0, found = 0; cpu < 64 && found < 2; ++cpu)
        if (CPU_ISSET(cpu, &whole))
            allowed[found++] = cpu;
    ASSERT_GE(allowed[1], 0) << "the process may run on one processor below 64 only: no mask can name another";
    const int kept = allowed[0];
    const int other = allowed[1];

    ProcessNarrowedTo narrowed(whole, kept);
    ASSERT_TRUE(narrowed.Narrowed()) << "the process cannot narrow itself to processor " << kept;
    cpu_set_t process;
    CPU_ZERO(&process);
    CPU_SET(kept, &process);

    struct Case
    {
        const char* name;
        uint64_t mask;
    };
    // Either way the thread may run on the process's one processor and on no other.
    const Case cases[] = {
        {"only a processor outside the process", 1ull << other},
        {"the process's processor and one outside", (1ull << kept) | (1ull << other)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cpu_set_t inside;
        CPU_ZERO(&inside);
        zelThreadHandle thread = StartThread(
            zelPlatformThread::Get(),
            [&] {
                sched_getaffinity(0, sizeof inside, &inside);
                return int64_t{0};
            },
            "narrowed", zelPlatformThread::PriorityNormal, c.mask);
        ASSERT_NE(thread, nullptr);
        zelPlatformThread::Get().ThreadJoin(thread, nullptr);
        EXPECT_TRUE(CPU_EQUAL(&inside, &process))
            << "the thread's set: " << CPU_COUNT(&inside) << " processor(s); holds the process's processor " << kept
            << ": " << CPU_ISSET(kept, &inside) << ", processor " << other << ": " << CPU_ISSET(other, &inside);
    }
}
