#pragma once
// The page allocator over the system's virtual memory on Windows: VirtualAlloc with
// MEM_RESERVE and MEM_COMMIT, VirtualFree with MEM_DECOMMIT and MEM_RELEASE. The access
// flags become the page protection: read only for exactly AccessRead, read and write for
// any value with AccessWrite, no access otherwise.
//
// The system decommits every page a range touches, so decommits hand it only whole
// pages: those lying entirely at or above the new committed end, or entirely inside an
// inner range. No byte the books count as committed is taken away.

#include "platform/platformPageAllocator.h"

class zelPlatformPageAllocatorWindows final : public zelPlatformPageAllocator
{
public:
    constexpr zelPlatformPageAllocatorWindows() = default;

    zelPageReservation Reserve(uint64_t size, uint32_t access) override;
    void* Commit(zelPageReservation& reservation, uint64_t size) override;
    void Decommit(zelPageReservation& reservation, void* address, uint64_t size) override;
    void DecommitFrom(zelPageReservation& reservation, void* address) override;
    void Release(zelPageReservation& reservation) override;

private:
    // Decommits the pages of [begin, end); false (with the warning) when the system refuses.
    static bool GiveBackPages(uintptr_t begin, uintptr_t end);
};
