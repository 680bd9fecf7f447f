#pragma once
// The page allocator over the system's virtual memory on POSIX systems: mmap of
// inaccessible, unreserved pages to reserve, mprotect to commit, madvise(MADV_DONTNEED)
// and mprotect back to no access to decommit, munmap to release. The access flags become
// the protection of committed pages: read only for exactly AccessRead, read and write for
// any value with AccessWrite, no access otherwise.
//
// Decommits give back only whole pages: those lying entirely at or above the new
// committed end, or entirely inside an inner range, so no byte the books count as
// committed is taken away.

#include "platform/platformPageAllocator.h"

class zelPlatformPageAllocatorPosix final : public zelPlatformPageAllocator
{
public:
    constexpr zelPlatformPageAllocatorPosix() = default;

    zelPageReservation Reserve(uint64_t size, uint32_t access) override;
    void* Commit(zelPageReservation& reservation, uint64_t size) override;
    void Decommit(zelPageReservation& reservation, void* address, uint64_t size) override;
    void DecommitFrom(zelPageReservation& reservation, void* address) override;
    void Release(zelPageReservation& reservation) override;

private:
    // Gives the pages of [begin, end) back; false (with the warning) when the system refuses.
    static bool GiveBackPages(uintptr_t begin, uintptr_t end);
};
