#include "platform/windows/platformPageAllocatorWindows.h"

#include "platform/windows/windowsIncludes.h"

#include <new>

#include "platform/platformApp.h"
#include "reduda/zelAssert.h"

namespace
{
uintptr_t PageSize()
{
    static const uintptr_t s_pageSize = [] {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        return static_cast<uintptr_t>(info.dwPageSize);
    }();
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

DWORD ProtectionOf(uint32_t access)
{
    if (access == zelPlatformPageAllocator::AccessRead)
        return PAGE_READONLY;
    if (access & zelPlatformPageAllocator::AccessWrite)
        return PAGE_READWRITE;
    return PAGE_NOACCESS;
}

uintptr_t AddressOf(const void* pointer)
{
    return reinterpret_cast<uintptr_t>(pointer);
}
} // namespace

zelPageReservation zelPlatformPageAllocatorWindows::Reserve(uint64_t size, uint32_t access)
{
    const uint64_t rounded = RoundUpOrThrow(size);
    const DWORD protection = ProtectionOf(access);
    void* base = VirtualAlloc(nullptr, static_cast<SIZE_T>(rounded), MEM_RESERVE, protection);
    if (!base)
        throw std::bad_alloc();
    return zelPageReservation{base, 0, rounded, protection};
}

void* zelPlatformPageAllocatorWindows::Commit(zelPageReservation& reservation, uint64_t size)
{
    zelAssertText(reservation.IsValid(), "base.IsValid()");
    if (!reservation.IsValid())
        return nullptr;
    const uint64_t rounded = RoundUpOrThrow(size);
    CheckRoom(reservation, rounded);
    const uintptr_t begin = AddressOf(reservation.m_pBase) + reservation.m_qwCommitted;
    // The page holding the committed end is committed already (decommits never take it),
    // so only the pages from the next boundary on need the system. A null answer leaves
    // the books as they were.
    const uintptr_t first = PageUp(begin);
    const uintptr_t end = PageUp(begin + rounded);
    if (first < end && !VirtualAlloc(reinterpret_cast<void*>(first), static_cast<SIZE_T>(end - first), MEM_COMMIT,
                                     reservation.m_dwAccess))
        throw std::bad_alloc();
    reservation.m_qwCommitted += rounded;
    return reinterpret_cast<void*>(begin);
}

bool zelPlatformPageAllocatorWindows::GiveBackPages(uintptr_t begin, uintptr_t end)
{
    if (begin >= end)
        return true;
    if (!VirtualFree(reinterpret_cast<void*>(begin), static_cast<SIZE_T>(end - begin), MEM_DECOMMIT)) {
        zelPlatformApp::WarningFmt("zelPlatformPageAllocatorWindows: GetLastError() = {}\n",
                                   static_cast<uint32_t>(GetLastError()));
        return false;
    }
    return true;
}

void zelPlatformPageAllocatorWindows::DecommitFrom(zelPageReservation& reservation, void* address)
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

void zelPlatformPageAllocatorWindows::Decommit(zelPageReservation& reservation, void* address, uint64_t size)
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

void zelPlatformPageAllocatorWindows::Release(zelPageReservation& reservation)
{
    if (!reservation.m_pBase)
        return;
    VirtualFree(reservation.m_pBase, 0, MEM_RELEASE);
    reservation.m_pBase = nullptr;
}

namespace
{
constinit zelPlatformPageAllocatorWindows s_windowsPageAllocator;
}

zelPlatformPageAllocator& zelPlatformPageAllocator::GetPlatform()
{
    return s_windowsPageAllocator;
}
