/*
 * Replaces each global operator new and delete form listed below with versions that put the
 * block's size in a header in front of each malloc block, and keeps three relaxed atomic counters:
 * bytes in use, the highest in-use figure seen, and the running total ever allocated. Release
 * reads the size back from the header to lower the in-use count, and nothing lowers the total.
 * AllocationProbe snapshots in-use and total when it is built and resets the shared peak to the
 * current in-use figure, so its readings are deltas from that moment.
 */
#include "AllocationProbe.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace
{
// Every block carries its size in a header of the strictest fundamental alignment, so
// that the pointer handed out keeps the alignment malloc gives.
constexpr size_t HeaderSize = alignof(std::max_align_t) > sizeof(size_t) ? alignof(std::max_align_t) : sizeof(size_t);

std::atomic<uint64_t> g_inUse{0};
std::atomic<uint64_t> g_peak{0};
std::atomic<uint64_t> g_allocated{0};

void* Allocate(size_t size) noexcept
{
    // Refuses sizes whose header would wrap size_t, so Allocate returns null and the throwing
    // forms raise bad_alloc.
    if (size > SIZE_MAX - HeaderSize)
        return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(size + HeaderSize));
    if (block == nullptr)
        return nullptr;
    *reinterpret_cast<size_t*>(block) = size;
    // fetch_add returns the old value, so adding size gives the figure just after this block: 100
    // in use plus 24 gives 124.
    const uint64_t inUse = g_inUse.fetch_add(size, std::memory_order_relaxed) + size;
    g_allocated.fetch_add(size, std::memory_order_relaxed);
    uint64_t peak = g_peak.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so a larger value stored meanwhile by another thread ends
    // the loop instead of being overwritten.
    while (inUse > peak && !g_peak.compare_exchange_weak(peak, inUse, std::memory_order_relaxed))
    {
    }
    return block + HeaderSize;
}

void Release(void* pointer) noexcept
{
    if (pointer == nullptr)
        return;
    // Steps back over the header to reach both the stored size and the pointer malloc returned.
    unsigned char* block = static_cast<unsigned char*>(pointer) - HeaderSize;
    g_inUse.fetch_sub(*reinterpret_cast<size_t*>(block), std::memory_order_relaxed);
    std::free(block);
}

void* AllocateOrThrow(size_t size)
{
    void* pointer = Allocate(size);
    if (pointer == nullptr)
        throw std::bad_alloc();
    return pointer;
}
}

void* operator new(size_t size) { return AllocateOrThrow(size); }
void* operator new[](size_t size) { return AllocateOrThrow(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* pointer) noexcept { Release(pointer); }
void operator delete[](void* pointer) noexcept { Release(pointer); }
void operator delete(void* pointer, size_t) noexcept { Release(pointer); }
void operator delete[](void* pointer, size_t) noexcept { Release(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { Release(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { Release(pointer); }

namespace kegtest
{
AllocationProbe::AllocationProbe()
    : m_base(g_inUse.load(std::memory_order_relaxed)), m_allocatedAtStart(g_allocated.load(std::memory_order_relaxed))
{
    // The peak is global, so building a probe also resets the peak that any other live probe
    // reads.
    g_peak.store(m_base, std::memory_order_relaxed);
}

uint64_t AllocationProbe::peakBytes() const
{
    const uint64_t peak = g_peak.load(std::memory_order_relaxed);
    // Clamps to zero when a later probe has reset the peak below this probe's base.
    return peak > m_base ? peak - m_base : 0;
}

uint64_t AllocationProbe::allocatedBytes() const
{
    return g_allocated.load(std::memory_order_relaxed) - m_allocatedAtStart;
}
}
