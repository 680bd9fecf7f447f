#include "Memory.h"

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
