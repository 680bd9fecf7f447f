// The POSIX timer: the monotonic clock.
#include <time.h>

#include "platform/platformTimer.h"

namespace
{
// Nanoseconds on the monotonic clock, which never goes back, so the difference of two readings is
// elapsed time whatever happens to the wall clock.
int64_t MonotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// constinit builds the clock at compile time, so the timer works even from static initialisers
// that run before dynamic ones.
constinit zelElapsedClock s_clock{&MonotonicNanoseconds};

class zelPlatformTimerPosix final : public zelPlatformTimer
{
public:
    constexpr zelPlatformTimerPosix() = default;

protected:
    zelElapsedClock& Clock() override { return s_clock; }
};

constinit zelPlatformTimerPosix s_timer;
}

zelPlatformTimer& zelPlatformTimer::Get()
{
    return s_timer;
}
