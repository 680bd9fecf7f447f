// The page allocator's system calls on POSIX systems: mmap of inaccessible, unreserved
// pages to reserve, mprotect to commit, madvise(MADV_DONTNEED) and mprotect back to no
// access to decommit, munmap to release. The access flags become the protection of
// committed pages: read only for exactly AccessRead, read and write for any value with
// AccessWrite, no access otherwise.
#include "platform/platformPageAllocatorSystem.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "platform/platformApp.h"

namespace
{
int ProtectionOf(uint32_t access)
{
    if (access == zelPlatformPageAllocator::AccessRead)
        return PROT_READ;
    if (access & zelPlatformPageAllocator::AccessWrite)
        return PROT_READ | PROT_WRITE;
    return PROT_NONE;
}
} // namespace

uintptr_t zelPlatformPageAllocatorSystem::PageSize()
{
    static const uintptr_t s_pageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    return s_pageSize;
}

zelPageReservation zelPlatformPageAllocatorSystem::Reserve(uint64_t size, uint32_t access)
{
    const uint64_t rounded = RoundUpOrThrow(size);
    if (rounded > SIZE_MAX - PageSize())
        throw std::bad_alloc();
    // The mapping covers whole pages; the books keep the rounded size.
    void* base = mmap(nullptr, static_cast<size_t>(PageUp(rounded)), PROT_NONE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED)
        throw std::bad_alloc();
    return zelPageReservation{base, 0, rounded, static_cast<uint32_t>(ProtectionOf(access))};
}

bool zelPlatformPageAllocatorSystem::CommitPages(uintptr_t first, uintptr_t end, uint32_t access)
{
    return mprotect(reinterpret_cast<void*>(first), end - first, static_cast<int>(access)) == 0;
}

bool zelPlatformPageAllocatorSystem::GiveBackPages(uintptr_t begin, uintptr_t end)
{
    if (begin >= end)
        return true;
    void* pages = reinterpret_cast<void*>(begin);
    if (madvise(pages, end - begin, MADV_DONTNEED) != 0 || mprotect(pages, end - begin, PROT_NONE) != 0) {
        zelPlatformApp::WarningFmt("zelPlatformPageAllocatorPosix: errno = {}\n", errno);
        return false;
    }
    return true;
}

void zelPlatformPageAllocatorSystem::Release(zelPageReservation& reservation)
{
    if (!reservation.m_pBase)
        return;
    munmap(reservation.m_pBase, static_cast<size_t>(PageUp(reservation.m_qwSize)));
    reservation.m_pBase = nullptr;
}
