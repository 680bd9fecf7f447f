// The POSIX thread object is the generic one; this unit adds the platform's helpers.
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include "platform/generic/platformThreadGeneric.h"

namespace
{
constinit zelPlatformThreadGeneric s_thread;
}

zelPlatformThread& zelPlatformThread::Get()
{
    return s_thread;
}

uint32_t zelCurrentThreadId()
{
    return static_cast<uint32_t>(gettid());
}

bool zelApplyCurrentThreadAffinity(uint64_t mask)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = 0; cpu < 64; ++cpu)
        if (mask & (1ull << cpu))
            CPU_SET(cpu, &set);
    return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}
