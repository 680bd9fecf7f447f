#include "Memory.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cstdlib>

#include "Platform.h"

void* E_Calloc(size_t size)
{
    void* block = std::calloc(1, size);
    if (block == nullptr)
        fatalError("E_Calloc: failed on allocation of %lu bytes", static_cast<unsigned long>(size));
    return block;
}

void* E_Realloc(void* block, size_t size)
{
    void* grown = std::realloc(block, size);
    if (grown == nullptr)
        fatalError("E_Realloc: failed on allocation of %lu bytes", static_cast<unsigned long>(size));
    return grown;
}

void E_Free(void* block)
{
    if (block == nullptr)
        fatalError("E_Free: attempt to free null pointer");
    std::free(block);
}

void ecnewFailed()
{
    fatalError("ecnew: Failed on allocation of object");
}

// Every PNG costs libpng and zlib some 300 KB of buffers, freed when the image is done,
// and every map its texture lump of a few MB. With glibc's defaults such frees hand the
// memory back to the kernel (the top of the heap, or a block of its own), and the next
// image or map faults it in again page by page: over the thousands of images of a
// -convert run that churn costs up to a third of its time. Serving blocks of up to
// 32 MB from the heap and keeping up to 32 MB of freed memory lets them be reused.
void KeepFreedMemoryForReuse()
{
#ifdef __GLIBC__
    for (const char* setting : {"MALLOC_MMAP_THRESHOLD_", "MALLOC_TRIM_THRESHOLD_", "GLIBC_TUNABLES"})
        if (std::getenv(setting) != nullptr)
            return;
    constexpr int ReuseLimit = 32 << 20;
    mallopt(M_MMAP_THRESHOLD, ReuseLimit);
    mallopt(M_TRIM_THRESHOLD, ReuseLimit);
#endif
}
