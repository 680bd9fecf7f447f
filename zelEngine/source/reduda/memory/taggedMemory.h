#pragma once
// Tagged memory: blocks that belong to a named heap. Each block carries a 96-byte header
// in front of the caller's bytes that names its heap, records its size and links it into
// the heap's list, so that a whole heap can be freed at once (Purge) and a pointer can be
// checked for being one of the allocator's own (the magic).
//
// Three heaps exist, registered in this order at start-up: "static", "auto", "object".
// One process-wide recursive mutex, created on first use through the thread object,
// guards every heap and block list, so blocks may be allocated and freed on any thread.
//
// Failures are fatal through zelPlatformApp::ErrorFmt, naming the caller's file and line.

#include <atomic>
#include <cstdint>

struct zelMemoryBlock;

// Called once per element, with the element's address, before a block is freed.
using zelElementDestructor = void (*)(void* pElement);

class zelMemoryHeap
{
public:
    // Takes the next tag number (0 for the first heap made) and links the heap into the
    // list of heaps.
    explicit zelMemoryHeap(const char* name);
    // Heaps live for the whole process; their blocks are not freed here.
    ~zelMemoryHeap() {}
    zelMemoryHeap(const zelMemoryHeap&) = delete;
    zelMemoryHeap& operator=(const zelMemoryHeap&) = delete;

    const char* m_szName;
    // The most recently allocated block still alive, or null.
    zelMemoryBlock* m_pFirst = nullptr;
    uint32_t m_dwTag;
    // Blocks allocated from the heap so far.
    uint64_t m_qwSerial = 0;
    // The heap registered before this one (the list of heaps, newest first).
    zelMemoryHeap* m_pNextHeap;

    // The most recently registered heap.
    static zelMemoryHeap* FirstHeap();
};

struct alignas(16) zelMemoryBlock
{
    uint32_t m_dwMagic;
    uint32_t m_dwHeapTag;
    // The heap's serial after this allocation (1 for the heap's first block).
    uint64_t m_qwSerial;
    // The size the caller asked for.
    uint64_t m_qwSize;
    // The owning heap; null once the block is freed.
    zelMemoryHeap* m_pHeap;
    // A place holding a pointer to this block's data, cleared when the block is freed.
    void** m_ppOwnerRef;
    // The next newer block of the heap (null for the list head), and the next older one.
    zelMemoryBlock* m_pPrev;
    zelMemoryBlock* m_pNext;
    // When set, Purge leaves the block alone.
    uint8_t m_bKeep;
    zelElementDestructor m_pfnElementDestructor;
    // Number of elements and the size of one, for the element destructor.
    uint64_t m_dwCtorCount;
    uint64_t m_dwCtorSize;

    void* Data() { return this + 1; }
};
static_assert(sizeof(zelMemoryBlock) == 96, "the block header is 96 bytes");
static_assert(sizeof(zelMemoryBlock) % 16 == 0, "the caller's bytes keep the allocator's alignment");

class zelTaggedMemory
{
public:
    static constexpr uint32_t Magic = 0x3151983;

    zelTaggedMemory() = default;
    // Destroys the process-wide mutex; a later operation makes a new one.
    ~zelTaggedMemory();
    zelTaggedMemory(const zelTaggedMemory&) = delete;
    zelTaggedMemory& operator=(const zelTaggedMemory&) = delete;

    // size bytes from the heap, or null for size 0.
    static void* Malloc(uint64_t size, zelMemoryHeap& heap, const char* file, int line);
    // A null pointer is ignored; any pointer Malloc did not return (or already freed) is fatal.
    static void Free(void* pointer, const char* file, int line);
    // The header of a pointer that Malloc returned. The owner reference, the keep flag
    // and the element destructor are set through it.
    static zelMemoryBlock* GetBlock(void* pointer, const char* file, int line);
    // Frees every block of the heap that is not marked keep.
    static void Purge(zelMemoryHeap& heap, const char* file, int line);
};

// The three heaps and the tagged memory, defined in the start-up unit in this order.
extern zelMemoryHeap g_heapStatic;
extern zelMemoryHeap g_heapAuto;
extern zelMemoryHeap g_heapObject;
extern zelTaggedMemory g_taggedMemory;
