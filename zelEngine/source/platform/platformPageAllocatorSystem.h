#pragma once
// The page allocator over the system's virtual memory. The books (rounding, the committed
// size, which pages a decommit may give back) are the same on every platform; the
// platform's source supplies the page size and the system calls.
//
// Decommits give back only whole pages: those lying entirely at or above the new
// committed end, or entirely inside an inner range, so no byte the books count as
// committed is taken away.

#include "platform/platformPageAllocator.h"

class zelPlatformPageAllocatorSystem final : public zelPlatformPageAllocator
{
public:
    constexpr zelPlatformPageAllocatorSystem() = default;

    zelPageReservation Reserve(uint64_t size, uint32_t access) override;
    void* Commit(zelPageReservation& reservation, uint64_t size) override;
    void Decommit(zelPageReservation& reservation, void* address, uint64_t size) override;
    void DecommitFrom(zelPageReservation& reservation, void* address) override;
    void Release(zelPageReservation& reservation) override;

private:
    // The system's page size, and addresses rounded down or up to it.
    static uintptr_t PageSize();
    static uintptr_t PageDown(uintptr_t address);
    static uintptr_t PageUp(uintptr_t address);
    // Makes the pages of [first, end) usable with the reservation's access value; false
    // when the system refuses.
    static bool CommitPages(uintptr_t first, uintptr_t end, uint32_t access);
    // Gives the pages of [begin, end) back; false (with the warning) when the system refuses.
    static bool GiveBackPages(uintptr_t begin, uintptr_t end);
};
