#include "platform/generic/platformPageAllocatorPosix.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "platform/platformApp.h"
#include "reduda/zelAssert.h"

namespace
{
uintptr_t PageSize()
{
    static const uintptr_t s_pageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    return s_pageSize;
}

uintptr_t PageDown(uintptr_t address)
{
    return address & ~(PageSize() - 1);
}

uintptr_t PageUp(uintptr_t address)
{
    return (address + PageSize() - 1) & ~(PageSize() - 1);
}

int ProtectionOf(uint32_t access)
{
    if (access == zelPlatformPageAllocator::AccessRead)
        return PROT_READ;
    if (access & zelPlatformPageAllocator::AccessWrite)
        return PROT_READ | PROT_WRITE;
    return PROT_NONE;
}

uintptr_t AddressOf(const void* pointer)
{
    return reinterpret_cast<uintptr_t>(pointer);
}
} // namespace

zelPageReservation zelPlatformPageAllocatorPosix::Reserve(uint64_t size, uint32_t access)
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

void* zelPlatformPageAllocatorPosix::Commit(zelPageReservation& reservation, uint64_t size)
{
    zelAssertText(reservation.IsValid(), "base.IsValid()");
    if (!reservation.IsValid())
        return nullptr;
    const uint64_t rounded = RoundUpOrThrow(size);
    CheckRoom(reservation, rounded);
    const uintptr_t begin = AddressOf(reservation.m_pBase) + reservation.m_qwCommitted;
    // The page holding the committed end is accessible already (decommits never take it),
    // so only the pages from the next boundary on need the system.
    const uintptr_t first = PageUp(begin);
    const uintptr_t end = PageUp(begin + rounded);
    if (first < end &&
        mprotect(reinterpret_cast<void*>(first), end - first, static_cast<int>(reservation.m_dwAccess)) != 0)
        throw std::bad_alloc();
    reservation.m_qwCommitted += rounded;
    return reinterpret_cast<void*>(begin);
}

bool zelPlatformPageAllocatorPosix::GiveBackPages(uintptr_t begin, uintptr_t end)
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

void zelPlatformPageAllocatorPosix::DecommitFrom(zelPageReservation& reservation, void* address)
{
    zelAssertText(reservation.IsValid(), "base.IsValid()");
    if (!reservation.IsValid())
        return;
    const uintptr_t base = AddressOf(reservation.m_pBase);
    const uint64_t offset = static_cast<uint64_t>(AddressOf(address) - base);
    if (offset >= reservation.m_qwCommitted)
        return;
    // The page holding the new committed end keeps its bytes below that end.
    if (!GiveBackPages(PageUp(AddressOf(address)), PageUp(base + reservation.m_qwCommitted)))
        return;
    reservation.m_qwCommitted = offset;
}

void zelPlatformPageAllocatorPosix::Decommit(zelPageReservation& reservation, void* address, uint64_t size)
{
    zelAssertText(reservation.IsValid(), "base.IsValid()");
    if (!reservation.IsValid())
        return;
    const uintptr_t begin = AddressOf(address);
    const uint64_t offset = static_cast<uint64_t>(begin - AddressOf(reservation.m_pBase));
    uint64_t rounded = 0;
    // A size too large to round reaches the committed end.
    if (RoundUp(size, rounded) && offset < reservation.m_qwCommitted &&
        rounded < reservation.m_qwCommitted - offset) {
        // A hole inside the committed part: only the pages lying wholly inside it.
        GiveBackPages(PageUp(begin), PageDown(begin + rounded));
        return;
    }
    DecommitFrom(reservation, address);
}

void zelPlatformPageAllocatorPosix::Release(zelPageReservation& reservation)
{
    if (!reservation.m_pBase)
        return;
    munmap(reservation.m_pBase, static_cast<size_t>(PageUp(reservation.m_qwSize)));
    reservation.m_pBase = nullptr;
}

namespace
{
constinit zelPlatformPageAllocatorPosix s_posixPageAllocator;
}

zelPlatformPageAllocator& zelPlatformPageAllocator::GetPlatform()
{
    return s_posixPageAllocator;
}
