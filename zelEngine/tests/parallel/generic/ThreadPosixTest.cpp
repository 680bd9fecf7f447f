// POSIX forms of the thread layer: the affinity mask a thread is created with.
#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <vector>

#include "ThreadTestKit.h"

namespace
{
// The processors the process may use that a mask can name (those below 64); none when
// the set cannot be read.
std::vector<int> AllowedProcessors()
{
    std::vector<int> cpus;
    cpu_set_t allowed;
    if (sched_getaffinity(getpid(), sizeof allowed, &allowed) == 0)
        for (int cpu = 0; cpu < 64; ++cpu)
            if (CPU_ISSET(cpu, &allowed))
                cpus.push_back(cpu);
    return cpus;
}

// Starts a thread with the mask and reads, inside it, the processors it may run on.
// False when the thread could not be created.
bool SetInsideThreadCreatedWith(uint64_t mask, cpu_set_t& inside)
{
    CPU_ZERO(&inside);
    zelThreadHandle thread = StartThread(
        zelPlatformThread::Get(),
        [&] {
            sched_getaffinity(0, sizeof inside, &inside);
            return int64_t{0};
        },
        "pinned", zelPlatformThread::PriorityNormal, mask);
    if (!thread)
        return false;
    zelPlatformThread::Get().ThreadJoin(thread, nullptr);
    return true;
}

// Narrows the process (its first thread, where the tests run) to a set while it lives,
// as taskset would, and gives it back its former set afterwards.
class ProcessNarrowedTo
{
public:
    explicit ProcessNarrowedTo(const cpu_set_t& narrowed)
    {
        m_bNarrowed = sched_getaffinity(getpid(), sizeof m_former, &m_former) == 0 &&
                      sched_setaffinity(getpid(), sizeof narrowed, &narrowed) == 0;
    }
    ~ProcessNarrowedTo()
    {
        if (m_bNarrowed)
            sched_setaffinity(getpid(), sizeof m_former, &m_former);
    }
    bool Narrowed() const { return m_bNarrowed; }

private:
    cpu_set_t m_former;
    bool m_bNarrowed = false;
};
}

TEST(ZelThreadPosix, OneProcessorMaskIsSeenInsideTheNewThread)
{
    const std::vector<int> allowed = AllowedProcessors();
    ASSERT_FALSE(allowed.empty()) << "no processor below 64 is allowed to this process";
    const int cpu = allowed[0];

    cpu_set_t inside;
    ASSERT_TRUE(SetInsideThreadCreatedWith(1ull << cpu, inside));
    EXPECT_EQ(CPU_COUNT(&inside), 1);
    EXPECT_TRUE(CPU_ISSET(cpu, &inside));
}

TEST(ZelThreadPosix, CreationMaskStaysInsideTheProcessorsOfTheProcess)
{
    const std::vector<int> allowed = AllowedProcessors();
    ASSERT_GE(allowed.size(), 2u) << "the process may run on one processor below 64 only: no mask can name another";
    const int kept = allowed[0];
    const int other = allowed[1];

    cpu_set_t process;
    CPU_ZERO(&process);
    CPU_SET(kept, &process);
    ProcessNarrowedTo narrowed(process);
    ASSERT_TRUE(narrowed.Narrowed()) << "the process cannot narrow itself to processor " << kept;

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
        ASSERT_TRUE(SetInsideThreadCreatedWith(c.mask, inside));
        EXPECT_TRUE(CPU_EQUAL(&inside, &process))
            << "the thread's set: " << CPU_COUNT(&inside) << " processor(s); holds the process's processor " << kept
            << ": " << CPU_ISSET(kept, &inside) << ", processor " << other << ": " << CPU_ISSET(other, &inside);
    }
}
