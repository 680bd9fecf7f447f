#include "HeapSettings.h"

// <cstdlib> first: it brings the C library's own macros, __GLIBC__ among them.
#include <cstdlib>
#include <initializer_list>
#ifdef __GLIBC__
#include <malloc.h>
#endif

void KeepFreedImageBuffers()
{
#ifdef __GLIBC__
    for (const char* pszSetting : {"MALLOC_MMAP_THRESHOLD_", "MALLOC_TRIM_THRESHOLD_", "GLIBC_TUNABLES"})
        if (std::getenv(pszSetting) != nullptr)
            return;
    // The largest block the heap itself serves; larger ones are mapped and unmapped each time.
    constexpr int kLargestHeapBlock = 32 << 20;
    // Freed memory kept: one image's blocks from the heap (file, level 0, mip chain,
    // compressed chain), each below kLargestHeapBlock.
    constexpr int kKeptFreeBytes = 4 * kLargestHeapBlock;
    mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
    mallopt(M_TRIM_THRESHOLD, kKeptFreeBytes);
#endif
}
