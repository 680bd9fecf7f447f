// Allocation wrappers whose failure is fatal: the message goes to fatalError, which
// ends the process with exit code -1.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>

void* E_Calloc(size_t size);
void* E_Realloc(void* block, size_t size);
void E_Free(void* block);

[[noreturn]] void ecnewFailed();

// With glibc: lets the heap keep and reuse blocks of up to 32 MB instead of handing
// each one back to the kernel when it is freed, which a -convert run of thousands of
// images pays for in page faults. Left alone when the user tunes the heap through the
// environment (MALLOC_MMAP_THRESHOLD_, MALLOC_TRIM_THRESHOLD_ or GLIBC_TUNABLES), and
// elsewhere. Called once by kegsplit's main.
void KeepFreedMemoryForReuse();

// Allocates an object with the standard object allocator; failure is fatal.
template <typename T, typename... Args>
T* ecnew(Args&&... args)
{
    T* object = new (std::nothrow) T(std::forward<Args>(args)...);
    if (object == nullptr)
        ecnewFailed();
    return object;
}
