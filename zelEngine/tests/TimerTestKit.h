#pragma once
// Readings of the engine timer checked against the steady clock. Both count the
// system's monotonic counter (CLOCK_MONOTONIC; on Windows the performance counter), so
// the time the timer counts between two readings lies between the steady clock's
// readings taken around them.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "platform/platformTimer.h"

struct BracketedTimerReading
{
    std::chrono::steady_clock::time_point m_before;
    int64_t m_qwNanoseconds = 0;
    std::chrono::steady_clock::time_point m_after;
};

inline BracketedTimerReading ReadTimerBracketed()
{
    BracketedTimerReading reading;
    reading.m_before = std::chrono::steady_clock::now();
    reading.m_qwNanoseconds = zelPlatformTimer::Get().Nanoseconds();
    reading.m_after = std::chrono::steady_clock::now();
    return reading;
}

// The timer's interval from `earlier` to `later` against the least and the most time
// that can have passed between them. The two clocks may round a counter tick to
// nanoseconds differently, so each bound gives a microsecond.
inline testing::AssertionResult TimerCountedTheTimeBetween(const BracketedTimerReading& earlier,
                                                            const BracketedTimerReading& later)
{
    using std::chrono::nanoseconds;
    constexpr int64_t Rounding = 1000;
    const int64_t counted = later.m_qwNanoseconds - earlier.m_qwNanoseconds;
    const int64_t least = std::chrono::duration_cast<nanoseconds>(later.m_before - earlier.m_after).count();
    const int64_t most = std::chrono::duration_cast<nanoseconds>(later.m_after - earlier.m_before).count();
    if (counted < least - Rounding || counted > most + Rounding)
        return testing::AssertionFailure() << "the timer counted " << counted << " ns where " << least << " to "
                                           << most << " ns passed";
    return testing::AssertionSuccess() << counted << " ns";
}
