// glibc's heap settings: kegsplit's main lets freed blocks be reused, unless the user
// tunes the heap through the environment; installing the platform entries (which every
// test binary does) leaves the heap alone. Each case runs in a fresh child process (the
// test binary started again), whose heap holds no freed blocks yet and whose mapping
// threshold is set to glibc's default.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>

#include "Memory.h"
#include "Platform.h"

namespace
{
constexpr size_t DefaultMappingThreshold = 128 * 1024;

// A block of 1 MiB gets a mapping of its own at the default threshold, and comes from
// the heap once freed blocks of that size are kept for reuse.
bool OneMebibyteIsMapped()
{
    const size_t before = mallinfo2().hblks;
    // Kept where the compiler cannot see it unused, or the pair of calls would go.
    static void* volatile block;
    block = std::malloc(1 << 20);
    const bool mapped = mallinfo2().hblks > before;
    std::free(block);
    return mapped;
}

[[noreturn]] void ExitWithMapping(void (*setUp)())
{
    mallopt(M_MMAP_THRESHOLD, int(DefaultMappingThreshold));
    setUp();
    std::_Exit(OneMebibyteIsMapped() ? 0 : 1);
}
}

TEST(HeapSettingsDeathTest, PlatformEntriesLeaveTheHeapAlone)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitWithMapping(InstallPlatformEntries), testing::ExitedWithCode(0), "");
}

TEST(HeapSettingsDeathTest, FreedMemoryIsKeptUnlessTheUserTunesTheHeap)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case
    {
        const char* variable;   // null: none set
        const char* value;
        int mapped;             // exit code: 0 mapped, 1 from the heap
    };
    const Case cases[] = {
        {nullptr, nullptr, 1},
        {"MALLOC_MMAP_THRESHOLD_", "131072", 0},
        {"MALLOC_TRIM_THRESHOLD_", "131072", 0},
        {"GLIBC_TUNABLES", "glibc.malloc.hugetlb=0", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.variable ? c.variable : "none");
        EXPECT_EXIT(
            {
                for (const char* name : {"MALLOC_MMAP_THRESHOLD_", "MALLOC_TRIM_THRESHOLD_", "GLIBC_TUNABLES"})
                    unsetenv(name);
                if (c.variable != nullptr)
                    setenv(c.variable, c.value, 1);
                ExitWithMapping(KeepFreedMemoryForReuse);
            },
            testing::ExitedWithCode(c.mapped), "");
    }
}
