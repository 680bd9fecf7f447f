// The page allocator's system calls on Windows: VirtualAlloc with MEM_RESERVE and
// MEM_COMMIT, VirtualFree with MEM_DECOMMIT and MEM_RELEASE. The access flags become the
// page protection: read only for exactly AccessRead, read and write for any value with
// AccessWrite, no access otherwise. The system decommits every page a range touches,
// which is why the books hand it only whole pages.
#include "platform/platformPageAllocatorSystem.h"

#include "platform/windows/windowsIncludes.h"

#include <new>

#include "platform/platformApp.h"

namespace
{
DWORD ProtectionOf(uint32_t access)
{
    if (access == zelPlatformPageAllocator::AccessRead)
        return PAGE_READONLY;
    if (access & zelPlatformPageAllocator::AccessWrite)
        return PAGE_READWRITE;
    return PAGE_NOACCESS;
}
} // namespace

uintptr_t zelPlatformPageAllocatorSystem::PageSize()
{
    static const uintptr_t s_pageSize = [] {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        return static_cast<uintptr_t>(info.dwPageSize);
    }();
    return s_pageSize;
}

zelPageReservation zelPlatformPageAllocatorSystem::Reserve(uint64_t size, uint32_t access)
{
    const uint64_t rounded = RoundUpOrThrow(size);
    const DWORD protection = ProtectionOf(access);
    void* base = VirtualAlloc(nullptr, static_cast<SIZE_T>(rounded), MEM_RESERVE, protection);
    if (!base)
        throw std::bad_alloc();
    return zelPageReservation{base, 0, rounded, protection};
}

bool zelPlatformPageAllocatorSystem::CommitPages(uintptr_t first, uintptr_t end, uint32_t access)
{
    return VirtualAlloc(reinterpret_cast<void*>(first), static_cast<SIZE_T>(end - first), MEM_COMMIT, access) !=
           nullptr;
}

bool zelPlatformPageAllocatorSystem::GiveBackPages(uintptr_t begin, uintptr_t end)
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

void zelPlatformPageAllocatorSystem::Release(zelPageReservation& reservation)
{
    if (!reservation.m_pBase)
        return;
    VirtualFree(reservation.m_pBase, 0, MEM_RELEASE);
    reservation.m_pBase = nullptr;
}
