// The page allocators: the books of reserve, commit, decommit and release on both the
// platform's allocator and the portable one; on the platform's, which bytes stay usable
// after a decommit and which pages fault.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "RecordedAsserts.h"
#include "platform/platformPageAllocator.h"

namespace
{
// A name for SCOPED_TRACE and the accessor for one allocator, so each test body runs once for the
// platform's allocator and once for the portable one.
struct AllocatorCase
{
    const char* name;
    zelPlatformPageAllocator& (*get)();
};

const AllocatorCase kAllocators[] = {
    {"platform", &zelPlatformPageAllocator::GetPlatform},
    {"portable", &zelPlatformPageAllocator::GetPortable},
};

// Casts to bytes, so that offsets into a reservation count in bytes.
uint8_t* Bytes(void* pointer)
{
    return static_cast<uint8_t*>(pointer);
}

// Releases the reservation at the end of a test, whatever it checked.
class ScopedReservation
{
public:
    // Reserves in the initialiser. The destructor releases the reservation even after a failed
    // ASSERT has ended the test early.
    ScopedReservation(zelPlatformPageAllocator& allocator, uint64_t size, uint32_t access)
        : m_allocator(allocator), m_reservation(allocator.Reserve(size, access))
    {
    }
    ~ScopedReservation() { m_allocator.Release(m_reservation); }
    ScopedReservation(const ScopedReservation&) = delete;
    ScopedReservation& operator=(const ScopedReservation&) = delete;

    zelPageReservation& operator*() { return m_reservation; }
    zelPageReservation* operator->() { return &m_reservation; }
    uint8_t* Base() { return Bytes(m_reservation.GetBase()); }

private:
    zelPlatformPageAllocator& m_allocator;
    zelPageReservation m_reservation;
};

// The page size the platform tests assume when they decide which pages a decommit gives back.
constexpr uint64_t kPage = 4096;
constexpr uint32_t kReadWrite = zelPlatformPageAllocator::AccessRead | zelPlatformPageAllocator::AccessWrite;
} // namespace

TEST(ZelPageAllocator, CommitsInGranularityStepsFromTheBase)
{
    for (const AllocatorCase& c : kAllocators) {
        SCOPED_TRACE(c.name);
        zelPlatformPageAllocator& allocator = c.get();
        // Both allocators round in 32-byte steps: Reserve(100) becomes 128 (four steps), and
        // Commit(1) takes a whole 32-byte step.
        EXPECT_EQ(allocator.GetGranularity(), 32u);

        ScopedReservation reservation(allocator, 100, kReadWrite);
        ASSERT_TRUE(reservation->IsValid());
        EXPECT_EQ(reservation->m_qwSize, 128u);
        EXPECT_EQ(reservation->m_qwCommitted, 0u);

        EXPECT_EQ(allocator.Commit(*reservation, 1), reservation.Base());
        EXPECT_EQ(reservation->m_qwCommitted, 32u);
        uint8_t* second = Bytes(allocator.Commit(*reservation, 1));
        EXPECT_EQ(second, reservation.Base() + 32);
        EXPECT_EQ(reservation->m_qwCommitted, 64u);
        // Committed bytes start zero and take writes.
        EXPECT_EQ(second[31], 0);
        std::memset(reservation.Base(), 0x5A, 64);
        // Committing 0 bytes gives the current committed end, base + 64, and leaves the count
        // unchanged.
        EXPECT_EQ(allocator.Commit(*reservation, 0), reservation.Base() + 64);
        EXPECT_EQ(reservation->m_qwCommitted, 64u);
    }
}

TEST(ZelPageAllocator, RefusedSizesThrowAndLeaveTheBooks)
{
    for (const AllocatorCase& c : kAllocators) {
        SCOPED_TRACE(c.name);
        zelPlatformPageAllocator& allocator = c.get();
        // A size whose rounding would wrap, and one no system grants.
        EXPECT_THROW(allocator.Reserve(UINT64_MAX, kReadWrite), std::bad_alloc);
        EXPECT_THROW(allocator.Reserve(UINT64_MAX - 31, kReadWrite), std::bad_alloc);
        EXPECT_THROW(allocator.Reserve(uint64_t{1} << 62, kReadWrite), std::bad_alloc);

        ScopedReservation reservation(allocator, 128, kReadWrite);
        allocator.Commit(*reservation, 64);
        struct Case
        {
            const char* name;
            uint64_t size;
        };
        // With 64 of 128 committed: 65 rounds to 96, more than the 64 left. UINT64_MAX - 63 is
        // 2^64 - 64, which added to 64 would wrap the count to 0. Each case must throw and keep
        // the count at 64.
        const Case cases[] = {
            {"one step more than is left", 65},
            {"far more than is left", uint64_t{1} << 40},
            {"a size whose rounding wraps", UINT64_MAX},
            {"a size that would wrap the committed count", UINT64_MAX - 63},
        };
        for (const Case& commit : cases) {
            SCOPED_TRACE(commit.name);
            EXPECT_THROW(allocator.Commit(*reservation, commit.size), std::bad_alloc);
            EXPECT_EQ(reservation->m_qwCommitted, 64u);
        }
        // After all the refusals, exactly the 64 bytes left can still be committed, ending at 128.
        EXPECT_EQ(allocator.Commit(*reservation, 64), reservation.Base() + 64);
        EXPECT_EQ(reservation->m_qwCommitted, 128u);
    }
}

TEST(ZelPageAllocator, DecommitMovesTheCommittedEndDownOnly)
{
    struct Case
    {
        const char* name;
        uint64_t offset;
        uint64_t size; // 0: DecommitFrom
        uint64_t platformCommitted;
        uint64_t portableCommitted;
    };
    // 256 bytes committed of 512 reserved before each case.
    const Case cases[] = {
        {"from the base", 0, 0, 0, 0},
        {"from the middle", 96, 0, 96, 96},
        {"from the committed end", 256, 0, 256, 256},
        {"from beyond the committed end", 320, 0, 256, 256},
        {"a range inside keeps the books", 32, 64, 256, 256},
        {"a range reaching the end", 192, 64, 192, 192},
        {"a range past the end", 192, 1000, 192, 192},
        {"a size too large to round", 64, UINT64_MAX, 64, 64},
        // The portable allocator compares the size as given, the platform's rounded up.
        {"an inner range that rounds up to the end", 192, 33, 192, 256},
    };
    // From 256 committed, a cut from 96 ends the committed bytes at 96. A range from 32 of size 64
    // lies inside and keeps 256. For 192 plus 33, the platform rounds 33 up to 64, which reaches
    // 256, so it ends at 192; the portable allocator sees 225 < 256 and keeps 256.
    for (const AllocatorCase& c : kAllocators) {
        SCOPED_TRACE(c.name);
        zelPlatformPageAllocator& allocator = c.get();
        // Tells the allocators apart by their accessor, since the cases expect different counts
        // from each.
        const bool bPlatform = c.get == &zelPlatformPageAllocator::GetPlatform;
        for (const Case& decommit : cases) {
            SCOPED_TRACE(decommit.name);
            ScopedReservation reservation(allocator, 512, kReadWrite);
            allocator.Commit(*reservation, 256);
            // The address is taken from the base for each case, because every case gets a fresh
            // reservation with 256 bytes committed.
            uint8_t* address = reservation.Base() + decommit.offset;
            if (decommit.size == 0)
                allocator.DecommitFrom(*reservation, address);
            else
                allocator.Decommit(*reservation, address, decommit.size);
            EXPECT_EQ(reservation->m_qwCommitted,
                      bPlatform ? decommit.platformCommitted : decommit.portableCommitted);
        }
    }
}

TEST(ZelPageAllocator, ReleaseTwiceDoesNothingTheSecondTime)
{
    for (const AllocatorCase& c : kAllocators) {
        SCOPED_TRACE(c.name);
        zelPlatformPageAllocator& allocator = c.get();
        zelPageReservation reservation = allocator.Reserve(64, kReadWrite);
        allocator.Commit(reservation, 32);
        allocator.Release(reservation);
        // Release marks the reservation invalid but keeps its size and committed figures; the
        // second Release finds it invalid and does nothing.
        EXPECT_FALSE(reservation.IsValid());
        EXPECT_EQ(reservation.m_qwCommitted, 32u);
        EXPECT_EQ(reservation.m_qwSize, 64u);
        allocator.Release(reservation);
        EXPECT_FALSE(reservation.IsValid());
    }
}

TEST(ZelPageAllocator, AnInvalidReservationAssertsInEveryOperationButRelease)
{
    for (const AllocatorCase& c : kAllocators) {
        SCOPED_TRACE(c.name);
        zelPlatformPageAllocator& allocator = c.get();
        RecordedAsserts asserts;
        // A default-constructed reservation is invalid. Commit, DecommitFrom and Decommit each
        // record one failed "base.IsValid()" assert, Commit gives null, and Release records none.
        zelPageReservation reservation;
        EXPECT_EQ(allocator.Commit(reservation, 32), nullptr);
        allocator.DecommitFrom(reservation, nullptr);
        allocator.Decommit(reservation, nullptr, 32);
        allocator.Release(reservation);
        EXPECT_EQ(asserts.Conditions(), (std::vector<std::string>{"base.IsValid()", "base.IsValid()",
                                                                  "base.IsValid()"}));
        EXPECT_EQ(reservation.m_qwCommitted, 0u);
    }
}

TEST(ZelPageAllocator, PlatformReservesATebibyteOfAddressSpace)
{
    zelPlatformPageAllocator& allocator = zelPlatformPageAllocator::GetPlatform();
    ScopedReservation reservation(allocator, uint64_t{1} << 40, kReadWrite);
    ASSERT_TRUE(reservation->IsValid());
    // Only 1 MiB of the 2^40-byte reservation is committed and written.
    uint8_t* bytes = Bytes(allocator.Commit(*reservation, 1 << 20));
    std::memset(bytes, 0xA5, 1 << 20);
    EXPECT_EQ(bytes[(1 << 20) - 1], 0xA5);
}

// The decommit that must not take bytes below the new committed end: two 32-byte commits
// share the first page, and giving back the second leaves the first readable and writable.
TEST(ZelPageAllocator, PlatformDecommitKeepsBytesBelowTheNewEnd)
{
    zelPlatformPageAllocator& allocator = zelPlatformPageAllocator::GetPlatform();
    ScopedReservation reservation(allocator, 4 * kPage, kReadWrite);
    uint8_t* first = Bytes(allocator.Commit(*reservation, 32));
    allocator.Commit(*reservation, 32);
    std::memset(first, 0x11, 64);
    // The new end, 32, falls inside the first page, so that page keeps its bytes and its access.
    allocator.DecommitFrom(*reservation, first + 32);
    EXPECT_EQ(reservation->m_qwCommitted, 32u);
    EXPECT_EQ(first[0], 0x11);
    first[31] = 0x22;
    EXPECT_EQ(first[31], 0x22);

    // Committing again over the kept page and into the next one.
    uint8_t* more = Bytes(allocator.Commit(*reservation, kPage + 32));
    EXPECT_EQ(more, first + 32);
    more[kPage] = 0x33;
    EXPECT_EQ(more[kPage], 0x33);
    EXPECT_EQ(first[0], 0x11);
}

// A page lying wholly above the new committed end, or wholly inside an inner range, is
// given back: touching it faults (in a child process).
TEST(ZelPageAllocatorDeathTest, PlatformDecommittedPagesFault)
{
    zelPlatformPageAllocator& allocator = zelPlatformPageAllocator::GetPlatform();
    ScopedReservation reservation(allocator, 4 * kPage, kReadWrite);
    uint8_t* base = Bytes(allocator.Commit(*reservation, 3 * kPage));
    std::memset(base, 0x44, 3 * kPage);

    // Decommitting the whole middle page is an inner range: the committed count stays at three
    // pages, and the pages on either side keep their bytes.
    allocator.Decommit(*reservation, base + kPage, kPage);
    EXPECT_EQ(reservation->m_qwCommitted, 3 * kPage);
    EXPECT_EQ(base[kPage - 1], 0x44);
    EXPECT_EQ(base[2 * kPage], 0x44);
    // EXPECT_DEATH runs the write in a child process, so the fault does not end the test itself.
    EXPECT_DEATH({ *static_cast<volatile uint8_t*>(base + kPage) = 1; }, "");

    // Bytes below 32 keep the first page; the pages from kPage up lie wholly above the new end and
    // are given back.
    allocator.DecommitFrom(*reservation, base + 32);
    EXPECT_EQ(reservation->m_qwCommitted, 32u);
    EXPECT_EQ(base[31], 0x44);
    EXPECT_DEATH({ *static_cast<volatile uint8_t*>(base + 2 * kPage) = 1; }, "");
}

TEST(ZelPageAllocatorDeathTest, PlatformReadOnlyPagesRefuseWrites)
{
    zelPlatformPageAllocator& allocator = zelPlatformPageAllocator::GetPlatform();
    ScopedReservation reservation(allocator, kPage, zelPlatformPageAllocator::AccessRead);
    // volatile keeps the read and the write from being dropped, so the write in the child really
    // touches the read-only page.
    volatile uint8_t* bytes = Bytes(allocator.Commit(*reservation, 64));
    EXPECT_EQ(bytes[63], 0);
    EXPECT_DEATH({ bytes[0] = 1; }, "");
}
