// Counts what the test binary allocates through operator new (every container, string,
// image buffer and resource buffer of kegsplit): the bytes in use, their peak and the
// bytes allocated in all. The counting operators replace the global ones for the whole
// binary, on every platform, and cost a few additions per allocation.
#pragma once

#include <cstdint>

namespace kegtest
{
class AllocationProbe
{
public:
    // Starts measuring from what is in use now.
    AllocationProbe();

    // The most bytes in use at once since the start, above what was in use then.
    uint64_t peakBytes() const;
    // Every byte allocated since the start, freed or not: the work of allocation.
    uint64_t allocatedBytes() const;

private:
    uint64_t m_base;
    uint64_t m_allocatedAtStart;
};
}
