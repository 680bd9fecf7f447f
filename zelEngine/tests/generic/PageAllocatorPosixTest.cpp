// The POSIX page allocator's failed decommit.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/platformPageAllocator.h"

// A decommit the system refuses (here: of a range released behind the books' back) warns
// with the system's error and leaves the committed count.
TEST(ZelPageAllocatorPosix, FailedDecommitWarnsAndKeepsTheBooks)
{
    zelPlatformPageAllocator& allocator = zelPlatformPageAllocator::GetPlatform();
    zelPageReservation reservation = allocator.Reserve(4 * 4096, zelPlatformPageAllocator::AccessWrite);
    allocator.Commit(reservation, 3 * 4096);
    zelPageReservation stale = reservation;

    testing::internal::CaptureStdout();
    allocator.Release(reservation);
    allocator.DecommitFrom(stale, stale.GetBase());
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(stale.m_qwCommitted, 3u * 4096);
    EXPECT_NE(output.find("zelPlatformPageAllocatorPosix: errno = 12\n"), std::string::npos) << output;
}
