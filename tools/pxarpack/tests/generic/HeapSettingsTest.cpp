// glibc's heap settings for pxarpack: the buffers of one large texture come from the heap
// and stay there for the next image, unless the user tunes the heap through the
// environment. Each case runs in a fresh child process (the test binary started again),
// with glibc's default thresholds set first.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>

#include "HeapSettings.h"

namespace
{
constexpr int kDefaultMappingThreshold = 128 * 1024;
constexpr int kDefaultTrimThreshold = 128 * 1024;

// A 2048 x 2048 RGBA texture's level 0 (16 MiB) and mip chain (21.3 MiB): served by the heap
// rather than mapped on their own, and still held by the heap once both are freed.
bool TextureBuffersAreKept()
{
    const size_t mappedBefore = mallinfo2().hblks;
    const size_t heapBefore = mallinfo2().arena;
    // Kept where the compiler cannot see them unused, or the calls would go.
    static void* volatile level0;
    static void* volatile chain;
    level0 = std::malloc(size_t{16} << 20);
    chain = std::malloc(size_t{22} << 20);
    const bool fromHeap = mallinfo2().hblks == mappedBefore;
    std::free(chain);
    std::free(level0);
    return fromHeap && mallinfo2().arena >= heapBefore + (size_t{38} << 20);
}
}

TEST(HeapSettingsDeathTest, TextureBuffersAreKeptUnlessTheUserTunesTheHeap)
{
    struct Case
    {
        const char* variable;  // null: none set
        const char* value;
        int exitCode;          // 0 kept in the heap, 1 not
    };
    const Case cases[] = {
        {nullptr, nullptr, 0},
        {"MALLOC_MMAP_THRESHOLD_", "131072", 1},
        {"MALLOC_TRIM_THRESHOLD_", "131072", 1},
        {"GLIBC_TUNABLES", "glibc.malloc.hugetlb=0", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable ? c.variable : "none");
        EXPECT_EXIT(
            {
                for (const char* name : {"MALLOC_MMAP_THRESHOLD_", "MALLOC_TRIM_THRESHOLD_", "GLIBC_TUNABLES"})
                    unsetenv(name);
                if (c.variable != nullptr)
                    setenv(c.variable, c.value, 1);
                mallopt(M_MMAP_THRESHOLD, kDefaultMappingThreshold);
                mallopt(M_TRIM_THRESHOLD, kDefaultTrimThreshold);
                KeepFreedImageBuffers();
                std::_Exit(TextureBuffersAreKept() ? 0 : 1);
            },
            testing::ExitedWithCode(c.exitCode), "");
    }
}
