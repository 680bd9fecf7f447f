#include "platform/platformPageAllocatorSystem.h"

#include <new>

#include "reduda/zelAssert.h"

namespace
{
uintptr_t AddressOf(const void* pointer)
{
    return reinterpret_cast<uintptr_t>(pointer);
}
} // namespace

uintptr_t zelPlatformPageAllocatorSystem::PageDown(uintptr_t address)
{
    return address & ~(PageSize() - 1);
}

uintptr_t zelPlatformPageAllocatorSystem::PageUp(uintptr_t address)
{
    return (address + PageSize() - 1) & ~(PageSize() - 1);
}

void* zelPlatformPageAllocatorSystem::Commit(zelPageReservation& reservation, uint64_t size)
{
    zelAssertText(reservation.IsValid(), "base.IsValid()");
    if (!reservation.IsValid())
        return nullptr;
    const uint64_t rounded = RoundUpOrThrow(size);
    CheckRoom(reservation, rounded);
    const uintptr_t begin = AddressOf(reservation.m_pBase) + reservation.m_qwCommitted;
    // The page holding the committed end is committed already (decommits never take it),
    // so only the pages from the next boundary on need the system. A refusal leaves the
    // books as they were.
    const uintptr_t first = PageUp(begin);
    const uintptr_t end = PageUp(begin + rounded);
    if (first < end && !CommitPages(first, end, reservation.m_dwAccess))
        throw std::bad_alloc();
    reservation.m_qwCommitted += rounded;
    return reinterpret_cast<void*>(begin);
}

void zelPlatformPageAllocatorSystem::DecommitFrom(zelPageReservation& reservation, void* address)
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

void zelPlatformPageAllocatorSystem::Decommit(zelPageReservation& reservation, void* address, uint64_t size)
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

namespace
{
constinit zelPlatformPageAllocatorSystem s_systemPageAllocator;
}

zelPlatformPageAllocator& zelPlatformPageAllocator::GetPlatform()
{
    return s_systemPageAllocator;
}
