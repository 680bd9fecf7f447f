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

// Allocates an object with the standard object allocator; failure is fatal.
template <typename T, typename... Args>
T* ecnew(Args&&... args)
{
    T* object = new (std::nothrow) T(std::forward<Args>(args)...);
    if (object == nullptr)
        ecnewFailed();
    return object;
}
