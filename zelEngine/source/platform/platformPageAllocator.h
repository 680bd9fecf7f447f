#pragma once
// Page allocators: reserve a range of address space once, then commit memory from its
// start upwards, step by step; committed memory can be given back from any point to the
// end. Every size is first rounded up to the granularity, 32 bytes.
//
// Two constant-initialised instances are published: the platform's allocator
// (zelPlatformPageAllocatorWindows on Windows, zelPlatformPageAllocatorPosix elsewhere),
// reached through GetPlatform(), and the portable one that takes the whole range from the
// general allocator and only keeps the books (zelPlatformPageAllocatorGeneric), reached
// through GetPortable().
//
// A size whose rounding would overflow, a commit past the reservation and a reservation
// or commit the system refuses throw std::bad_alloc and leave the reservation unchanged.

#include <cstdint>

// A reserved range, owned by the caller. base is null when the reservation is not valid.
struct zelPageReservation
{
    void* m_pBase = nullptr;
    uint64_t m_qwCommitted = 0;
    uint64_t m_qwSize = 0;
    uint32_t m_dwAccess = 0;

    bool IsValid() const { return m_pBase != nullptr; }
    void* GetBase() const { return m_pBase; }
};

class zelPlatformPageAllocator
{
public:
    // Access flags of Reserve.
    static constexpr uint32_t AccessRead = 1;
    static constexpr uint32_t AccessWrite = 2;
    static constexpr uint64_t Granularity = 32;

    static zelPlatformPageAllocator& GetPlatform();
    static zelPlatformPageAllocator& GetPortable();

    // Virtual operations, in the order of their slots.
    virtual ~zelPlatformPageAllocator() = default;
    virtual zelPageReservation Reserve(uint64_t size, uint32_t access) = 0;
    // The address of the newly committed bytes: base + the committed size before.
    virtual void* Commit(zelPageReservation& reservation, uint64_t size) = 0;
    virtual void Decommit(zelPageReservation& reservation, void* address, uint64_t size) = 0;
    // Gives back everything from address to the committed end.
    virtual void DecommitFrom(zelPageReservation& reservation, void* address) = 0;
    virtual void Unnamed1() {}
    virtual void Release(zelPageReservation& reservation) = 0;
    virtual uint64_t GetGranularity() { return Granularity; }

protected:
    constexpr zelPlatformPageAllocator() = default;
    zelPlatformPageAllocator(const zelPlatformPageAllocator&) = delete;
    zelPlatformPageAllocator& operator=(const zelPlatformPageAllocator&) = delete;

    // size rounded up to the granularity; throws std::bad_alloc when that overflows.
    static uint64_t RoundUpOrThrow(uint64_t size);
    // size rounded up to the granularity, or false when that overflows.
    static bool RoundUp(uint64_t size, uint64_t& rounded);
    // Throws std::bad_alloc unless size more bytes fit in the reservation.
    static void CheckRoom(const zelPageReservation& reservation, uint64_t size);
};

// The whole range from the general allocator, zero-filled; commits only keep the books.
class zelPlatformPageAllocatorGeneric final : public zelPlatformPageAllocator
{
public:
    constexpr zelPlatformPageAllocatorGeneric() = default;

    zelPageReservation Reserve(uint64_t size, uint32_t access) override;
    void* Commit(zelPageReservation& reservation, uint64_t size) override;
    void Decommit(zelPageReservation& reservation, void* address, uint64_t size) override;
    void DecommitFrom(zelPageReservation& reservation, void* address) override;
    void Release(zelPageReservation& reservation) override;
};
