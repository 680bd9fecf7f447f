#pragma once
// The engine's timer: elapsed time since its first use, in milliseconds, microseconds,
// nanoseconds or seconds. One constant-initialised singleton of the platform's class,
// reached through zelPlatformTimer::Get(). The first call of Milliseconds, Microseconds
// or Nanoseconds returns 0; later calls count from that moment.

#include <cstdint>

// A performance-counter reading in nanoseconds: counter × 100 at exactly 10 MHz, else
// whole seconds and the remainder scaled apart so that large counters do not overflow.
constexpr int64_t zelCounterToNanoseconds(int64_t counter, int64_t frequency)
{
    constexpr int64_t NanosecondsPerSecond = 1000000000;
    if (frequency == 10000000)
        return counter * 100;
    return (counter / frequency) * NanosecondsPerSecond + ((counter % frequency) * NanosecondsPerSecond) / frequency;
}

// The process-wide start flag and base time over one clock. The first reading sets the
// base and gives 0.
class zelElapsedClock
{
public:
    using NowFunction = int64_t (*)();

    constexpr explicit zelElapsedClock(NowFunction now) : m_pfnNow(now) {}

    int64_t ElapsedNanoseconds()
    {
        const int64_t now = m_pfnNow();
        if (m_bStart) {
            m_qwBase = now;
            m_bStart = false;
        }
        return now - m_qwBase;
    }

private:
    NowFunction m_pfnNow;
    bool m_bStart = true;
    int64_t m_qwBase = 0;
};

class zelPlatformTimer
{
public:
    static zelPlatformTimer& Get();

    // Virtual operations, in the order of their slots.
    virtual void Init() {}
    virtual void Unnamed1() {}
    virtual int64_t Milliseconds() { return Clock().ElapsedNanoseconds() / 1000000; }
    virtual int64_t Microseconds() { return Clock().ElapsedNanoseconds() / 1000; }
    virtual int64_t Nanoseconds() { return Clock().ElapsedNanoseconds(); }
    virtual double Seconds() { return static_cast<double>(static_cast<uint64_t>(Microseconds())) / 1000000.0; }
    virtual int64_t Unnamed2() { return 0; }
    virtual int64_t Unnamed3() { return 0; }
    virtual double Unnamed4() { return 0.0; }

protected:
    constexpr zelPlatformTimer() = default;
    ~zelPlatformTimer() = default;

    // The platform's process-wide clock.
    virtual zelElapsedClock& Clock() = 0;
};
