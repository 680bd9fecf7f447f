/*
 * Implements the tagged allocator. Malloc puts a zelMemoryBlock header in front of each
 * std::malloc'd region and pushes the block onto the front of its heap's doubly linked list. Free
 * and Purge then clear the block's owner reference, run its element destructor over each element,
 * unlink it and std::free it. Every block operation runs under zelTaggedLock, which locks a
 * process-wide mutex that Mutex() creates lazily under a spin flag; the zelTaggedMemory destructor
 * destroys that mutex under the same flag. Each heap links itself into a newest-first list of
 * heaps as it is constructed.
 */
#include "reduda/memory/taggedMemory.h"

#include <cstdlib>

#include "platform/platformApp.h"
#include "platform/platformThread.h"
#include "reduda/zelAssert.h"

namespace
{
// fetch_add returns the old value, so the first heap constructed gets tag 0, the next 1, and so
// on.
constinit std::atomic<uint32_t> s_dwNextTag{0};
constinit std::atomic<zelMemoryHeap*> s_pFirstHeap{nullptr};

// The process-wide recursive mutex, made on first use. The spin flag guards the test
// whether it exists and its creation.
constinit std::atomic<uint32_t> s_dwMutexSpin{0};
// The lock is entered twice on one thread: Free takes it and then calls GetBlock, which takes it
// again.
constinit std::atomic<zelMutexHandle> s_pMutex{nullptr};

void Spin()
{
    uint32_t expected = 0;
    // On failure compare_exchange_weak writes the current value into expected, so it is reset to 0
    // before each retry; the weak form may also fail spuriously, which the loop absorbs. Acquire
    // pairs with the release in Unspin.
    while (!s_dwMutexSpin.compare_exchange_weak(expected, 1, std::memory_order_acquire))
        expected = 0;
}

void Unspin()
{
    s_dwMutexSpin.store(0, std::memory_order_release);
}

zelMutexHandle Mutex()
{
    Spin();
    // Relaxed loads and stores are enough here because the spin flag's acquire and release already
    // order them.
    zelMutexHandle mutex = s_pMutex.load(std::memory_order_relaxed);
    if (!mutex) {
        mutex = zelPlatformThread::Get().MutexCreate();
        s_pMutex.store(mutex, std::memory_order_relaxed);
    }
    Unspin();
    return mutex;
}

// Holds the mutex for the scope.
class zelTaggedLock
{
public:
    // Mutex() goes through the spin flag on every lock, so it recreates the mutex if the
    // destructor has removed it.
    zelTaggedLock() : m_pMutex(Mutex()) { zelPlatformThread::Get().MutexLock(m_pMutex, false); }
    ~zelTaggedLock() { zelPlatformThread::Get().MutexUnlock(m_pMutex); }
    zelTaggedLock(const zelTaggedLock&) = delete;
    zelTaggedLock& operator=(const zelTaggedLock&) = delete;

private:
    zelMutexHandle m_pMutex;
};

zelMemoryBlock* HeaderOf(void* pointer)
{
    // The 96-byte header sits directly before the caller's bytes, so stepping back one
    // zelMemoryBlock reaches it.
    return static_cast<zelMemoryBlock*>(pointer) - 1;
}

bool IsQuitting()
{
    return zelPlatformApp::Get().IsQuitting();
}

void ClearOwnerReference(zelMemoryBlock* block)
{
    if (!IsQuitting() && block->m_ppOwnerRef)
        *block->m_ppOwnerRef = nullptr;
}

void RunElementDestructor(zelMemoryBlock* block)
{
    if (!block->m_pfnElementDestructor)
        return;
    zelAssertText(block->m_dwCtorSize != 0, "block->dwCtorSize != 0");
    zelAssertText(block->m_dwCtorCount != 0, "block->dwCtorCount != 0");
    // With an element size of 0 every call would be for the same address.
    if (block->m_dwCtorSize == 0)
        return;
    uint8_t* element = static_cast<uint8_t*>(block->Data());
    // Example: with a count of 3 and a size of 16, the destructor is called for Data(), Data()+16
    // and Data()+32.
    for (uint64_t i = 0; i < block->m_dwCtorCount; ++i, element += block->m_dwCtorSize)
        block->m_pfnElementDestructor(element);
}

// Unlinks the block from its heap, takes its magic away and returns it to the general
// allocator.
void UnlinkAndFree(zelMemoryBlock* block)
{
    zelMemoryHeap* heap = block->m_pHeap;
    // A block with no newer neighbour is the list head, so the heap's head moves on to the next
    // older block.
    if (!block->m_pPrev)
        heap->m_pFirst = block->m_pNext;
    else
        block->m_pPrev->m_pNext = block->m_pNext;
    if (block->m_pNext)
        block->m_pNext->m_pPrev = block->m_pPrev;
    block->m_pHeap = nullptr;
    block->m_dwMagic = 0;
    std::free(block);
}
} // namespace

zelMemoryHeap::zelMemoryHeap(const char* name)
    : m_szName(name), m_dwTag(s_dwNextTag.fetch_add(1)), m_pNextHeap(s_pFirstHeap.load())
{
    // The new heap becomes the head, and m_pNextHeap holds the head that was loaded in the
    // initialiser list.
    s_pFirstHeap.store(this);
}

zelMemoryHeap* zelMemoryHeap::FirstHeap()
{
    return s_pFirstHeap.load();
}

zelTaggedMemory::~zelTaggedMemory()
{
    Spin();
    // exchange leaves null behind, so the next Mutex() call creates a fresh mutex; the spin flag
    // keeps this from racing with creation.
    if (zelMutexHandle mutex = s_pMutex.exchange(nullptr, std::memory_order_relaxed))
        zelPlatformThread::Get().MutexDestroy(mutex);
    Unspin();
}

void* zelTaggedMemory::Malloc(uint64_t size, zelMemoryHeap& heap, const char* file, int line)
{
    if (size == 0)
        return nullptr;
    zelTaggedLock lock;
    void* memory = nullptr;
    // The header is added to size, so the sum must fit in size_t. Example: size = SIZE_MAX - 10
    // skips malloc, leaving memory null, which leads to the error report.
    if (size <= SIZE_MAX - sizeof(zelMemoryBlock))
        memory = std::malloc(static_cast<size_t>(size) + sizeof(zelMemoryBlock));
    if (!memory)
        zelPlatformApp::ErrorFmt("zelTaggedMemory::Malloc: failed on allocation of {} bytes ({}:{})", size, file,
                                 line);
    zelMemoryBlock* block = static_cast<zelMemoryBlock*>(memory);
    block->m_dwMagic = Magic;
    block->m_dwHeapTag = heap.m_dwTag;
    // The counter is incremented before it is stored, so the heap's first block gets serial 1.
    block->m_qwSerial = ++heap.m_qwSerial;
    block->m_qwSize = size;
    block->m_pHeap = &heap;
    block->m_ppOwnerRef = nullptr;
    block->m_pPrev = nullptr;
    // The new block goes in front of the old head, and the old head's m_pPrev is pointed back at
    // it below.
    block->m_pNext = heap.m_pFirst;
    block->m_bKeep = 0;
    block->m_pfnElementDestructor = nullptr;
    block->m_dwCtorCount = 0;
    block->m_dwCtorSize = 0;
    if (heap.m_pFirst)
        heap.m_pFirst->m_pPrev = block;
    heap.m_pFirst = block;
    return block->Data();
}

zelMemoryBlock* zelTaggedMemory::GetBlock(void* pointer, const char* file, int line)
{
    zelTaggedLock lock;
    zelMemoryBlock* block = HeaderOf(pointer);
    if (block->m_dwMagic != Magic)
        zelPlatformApp::ErrorFmt("zelTaggedMemory::GetBlock: found a pointer without heap tag ({}:{})", file, line);
    return block;
}

void zelTaggedMemory::Free(void* pointer, const char* file, int line)
{
    if (!pointer)
        return;
    zelTaggedLock lock;
    // Checked here first, so that a foreign or freed pointer is named as a Free.
    if (HeaderOf(pointer)->m_dwMagic != Magic)
        zelPlatformApp::ErrorFmt("zelTaggedMemory::Free: Freeing without heap tag ({}:{})", file, line);
    zelMemoryBlock* block = GetBlock(pointer, file, line);
    ClearOwnerReference(block);
    RunElementDestructor(block);
    UnlinkAndFree(block);
}

void zelTaggedMemory::Purge(zelMemoryHeap& heap, const char* file, int line)
{
    zelTaggedLock lock;
    zelMemoryBlock* next = nullptr;
    for (zelMemoryBlock* block = heap.m_pFirst; block; block = next) {
        // next is read before the block is handled, because UnlinkAndFree frees the memory that
        // holds m_pNext.
        next = block->m_pNext;
        if (block->m_dwMagic != Magic)
            zelPlatformApp::ErrorFmt("zelTaggedMemory::Purge: Purging without heap tag ({}:{})", file, line);
        // A kept block stays reachable through its owner reference.
        if (block->m_bKeep)
            continue;
        ClearOwnerReference(block);
        RunElementDestructor(block);
        UnlinkAndFree(block);
    }
}
