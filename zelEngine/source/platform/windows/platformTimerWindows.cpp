// The Windows timer: the performance counter, its frequency read once.
#include <windows.h>

#include "platform/platformTimer.h"

namespace
{
int64_t CounterNanoseconds()
{
    static const int64_t s_frequency = [] {
        LARGE_INTEGER frequency{};
        QueryPerformanceFrequency(&frequency);
        return static_cast<int64_t>(frequency.QuadPart);
    }();
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    return zelCounterToNanoseconds(static_cast<int64_t>(counter.QuadPart), s_frequency);
}

constinit zelElapsedClock s_clock{&CounterNanoseconds};

class zelPlatformTimerWindows final : public zelPlatformTimer
{
public:
    constexpr zelPlatformTimerWindows() = default;

protected:
    zelElapsedClock& Clock() override { return s_clock; }
};

constinit zelPlatformTimerWindows s_timer;
}

zelPlatformTimer& zelPlatformTimer::Get()
{
    return s_timer;
}
