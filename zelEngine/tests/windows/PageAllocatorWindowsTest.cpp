// The Windows page allocator's failed decommit.
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>

#include "platform/platformPageAllocator.h"

// A decommit the system refuses (here: of a range released behind the books' back) warns
// with the system's error (Windows answers ERROR_INVALID_ADDRESS, wine ERROR_INVALID_PARAMETER)
// and leaves the committed count.
TEST(ZelPageAllocatorWindows, FailedDecommitWarnsAndKeepsTheBooks)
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
    EXPECT_TRUE(std::regex_search(output, std::regex("zelPlatformPageAllocatorWindows: GetLastError\\(\\) = [1-9][0-9]*\n")))
        << output;
}
