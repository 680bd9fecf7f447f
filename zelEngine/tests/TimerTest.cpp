// The timer's counter conversion, its elapsed time over a fake clock, and the platform
// timer against the steady clock.
#include <gtest/gtest.h>

#include <limits>

#include "TimerTestKit.h"

TEST(ZelTimer, CounterConvertsToNanosecondsWithoutOverflow)
{
    struct Case
    {
        int64_t counter;
        int64_t frequency;
        int64_t expected;
    };
    constexpr int64_t Max = std::numeric_limits<int64_t>::max();
    const Case cases[] = {
        // wine's frequency: 100 ns a tick, exactly.
        {0, 10000000, 0},
        {1, 10000000, 100},
        {123456789, 10000000, 12345678900},
        // The ACPI timer's frequency and 24 MHz: whole seconds, then the remainder.
        {3579545, 3579545, 1000000000},
        {1, 3579545, 279},
        {3579545 + 1789772, 3579545, 1499999860},
        {24000000, 24000000, 1000000000},
        {24000001, 24000000, 1000000041},
        // Counters whose time is near 2^62 ns: counter × 10^9 would overflow; the split
        // into seconds and remainder does not.
        {46116860184273879, 10000000, 4611686018427387900},
        {16507737628831664, 3579545, 4611686018427387838},
        {16507737632411208, 3579545, 4611686019427387559},
        {110680464442257309, 24000000, 4611686018427387875},
        {110680464466257308, 24000000, 4611686019427387833},
        {Max, 1000000000, Max},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.counter) + " at " + std::to_string(c.frequency) + " Hz");
        EXPECT_EQ(zelCounterToNanoseconds(c.counter, c.frequency), c.expected);
    }
}

namespace
{
int64_t s_fakeNow = 0;
int64_t FakeNow()
{
    return s_fakeNow;
}
}

TEST(ZelTimer, FirstReadingIsZeroAndLaterOnesCountFromIt)
{
    zelElapsedClock clock(&FakeNow);
    struct Step
    {
        int64_t now;
        int64_t elapsed;
    };
    const Step steps[] = {
        {5000000000, 0},
        {5000000001, 1},
        {7500000000, 2500000000},
        // A later first call than the clock's zero does not move the base again.
        {5000000000, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.now);
        s_fakeNow = step.now;
        EXPECT_EQ(clock.ElapsedNanoseconds(), step.elapsed);
    }
}

TEST(ZelTimer, PlatformTimerScalesOneElapsedTime)
{
    // The singleton's clock is process-wide: whichever call came first, later ones
    // count from it and never go back.
    zelPlatformTimer& timer = zelPlatformTimer::Get();
    const int64_t nanoseconds = timer.Nanoseconds();
    const int64_t microseconds = timer.Microseconds();
    const int64_t milliseconds = timer.Milliseconds();
    const double seconds = timer.Seconds();
    EXPECT_GE(microseconds, nanoseconds / 1000);
    EXPECT_GE(milliseconds, microseconds / 1000);
    EXPECT_GE(seconds, static_cast<double>(milliseconds) / 1000.0);
}

TEST(ZelTimer, PlatformTimerCountsTheTimeThatPasses)
{
    const BracketedTimerReading first = ReadTimerBracketed();
    // At least two milliseconds between the readings, so that a timer of the wrong
    // unit or clock falls outside the bounds.
    while (std::chrono::steady_clock::now() - first.m_after < std::chrono::milliseconds(2)) {
    }
    EXPECT_TRUE(TimerCountedTheTimeBetween(first, ReadTimerBracketed()));
}
