/*
 * Provides the shared rounding and room checks and the portable allocator, which takes the whole
 * rounded range zero-filled from calloc at Reserve and afterwards only moves the committed
 * counter. Commit hands out the bytes at the old committed end, and the decommits pull the counter
 * back to an address's offset. GetPortable returns a constinit instance of it.
 */
#include "platform/platformPageAllocator.h"

#include <cstdlib>
#include <new>

#include "reduda/zelAssert.h"

// Adding Granularity - 1 and clearing the low bits rounds up because the granularity is a power of
// two: 33 becomes 64 and 32 stays 32; sizes within 31 of UINT64_MAX would wrap and are refused.
bool zelPlatformPageAllocator::RoundUp(uint64_t size, uint64_t& rounded)
{
    if (size > UINT64_MAX - (Granularity - 1))
        return false;
    rounded = (size + Granularity - 1) & ~(Granularity - 1);
    return true;
}

uint64_t zelPlatformPageAllocator::RoundUpOrThrow(uint64_t size)
{
    uint64_t rounded = 0;
    if (!RoundUp(size, rounded))
        throw std::bad_alloc();
    return rounded;
}

void zelPlatformPageAllocator::CheckRoom(const zelPageReservation& reservation, uint64_t size)
{
    // Written as a subtraction so that committed + size cannot wrap.
    if (size > reservation.m_qwSize - reservation.m_qwCommitted)
        throw std::bad_alloc();
}

zelPageReservation zelPlatformPageAllocatorGeneric::Reserve(uint64_t size, uint32_t access)
{
    const uint64_t rounded = RoundUpOrThrow(size);
    if (rounded > SIZE_MAX)
        throw std::bad_alloc();
    void* base = std::calloc(static_cast<size_t>(rounded), 1);
    if (!base)
        throw std::bad_alloc();
    return zelPageReservation{base, 0, rounded, access};
}

void* zelPlatformPageAllocatorGeneric::Commit(zelPageReservation& reservation, uint64_t size)
{
    zelAssertText(reservation.IsValid(), "base.IsValid()");
    if (!reservation.IsValid())
        return nullptr;
    const uint64_t rounded = RoundUpOrThrow(size);
    CheckRoom(reservation, rounded);
    // With 64 committed, a commit of 40 rounds to 64, returns base + 64 and leaves 128 committed.
    void* address = static_cast<uint8_t*>(reservation.m_pBase) + reservation.m_qwCommitted;
    reservation.m_qwCommitted += rounded;
    return address;
}

void zelPlatformPageAllocatorGeneric::DecommitFrom(zelPageReservation& reservation, void* address)
{
    zelAssertText(reservation.IsValid(), "base.IsValid()");
    if (!reservation.IsValid())
        return;
    const uint64_t offset = static_cast<uint64_t>(static_cast<uint8_t*>(address) -
                                                  static_cast<uint8_t*>(reservation.m_pBase));
    if (offset >= reservation.m_qwCommitted)
        return;
    reservation.m_qwCommitted = offset;
}

void zelPlatformPageAllocatorGeneric::Decommit(zelPageReservation& reservation, void* address, uint64_t size)
{
    zelAssertText(reservation.IsValid(), "base.IsValid()");
    if (!reservation.IsValid())
        return;
    // A range that ends below the committed end keeps the books as they are.
    const uint64_t offset = static_cast<uint64_t>(static_cast<uint8_t*>(address) -
                                                  static_cast<uint8_t*>(reservation.m_pBase));
    // With 128 committed, 32 bytes at offset 64 return here, while 64 or more bytes at offset 64
    // drop the counter to 64.
    if (offset < reservation.m_qwCommitted && size < reservation.m_qwCommitted - offset)
        return;
    DecommitFrom(reservation, address);
}

void zelPlatformPageAllocatorGeneric::Release(zelPageReservation& reservation)
{
    if (!reservation.m_pBase)
        return;
    // Only the base is nulled, which makes IsValid false; the other fields keep their values.
    std::free(reservation.m_pBase);
    reservation.m_pBase = nullptr;
}

namespace
{
constinit zelPlatformPageAllocatorGeneric s_genericPageAllocator;
}

zelPlatformPageAllocator& zelPlatformPageAllocator::GetPortable()
{
    return s_genericPageAllocator;
}
