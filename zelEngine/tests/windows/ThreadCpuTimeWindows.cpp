// The calling thread's processor time, kernel and user, from GetThreadTimes.
#include "ThreadCpuTime.h"

#include <windows.h>

namespace
{
double Seconds(const FILETIME& time)
{
    const ULARGE_INTEGER ticks{{time.dwLowDateTime, time.dwHighDateTime}};
    return static_cast<double>(ticks.QuadPart) / 1e7;  // 100 ns ticks
}
}

double ThreadCpuSeconds()
{
    FILETIME creation{}, exit{}, kernel{}, user{};
    GetThreadTimes(GetCurrentThread(), &creation, &exit, &kernel, &user);
    return Seconds(kernel) + Seconds(user);
}
