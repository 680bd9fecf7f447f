// Tagged memory: blocks linked into their heap's list, freed one by one or purged by
// heap, owner references, kept blocks, element destructors and the fatal paths.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FatalOutput.h"
#include "RecordedAsserts.h"
#include "platform/platformApp.h"
#include "reduda/memory/taggedMemory.h"

namespace
{
// A heap of the test's own, purged when the test ends.
class TestHeap
{
public:
    TestHeap() : m_heap("test") {}
    // Purging in the destructor frees whatever a test left in the heap, also when an expectation
    // failed midway.
    ~TestHeap() { zelTaggedMemory::Purge(m_heap, __FILE__, __LINE__); }
    TestHeap(const TestHeap&) = delete;
    TestHeap& operator=(const TestHeap&) = delete;

    zelMemoryHeap& operator*() { return m_heap; }
    zelMemoryHeap* operator->() { return &m_heap; }

private:
    zelMemoryHeap m_heap;
};

// This file and line are passed as the caller location that fatal messages print.
void* Alloc(zelMemoryHeap& heap, uint64_t size = 16)
{
    return zelTaggedMemory::Malloc(size, heap, __FILE__, __LINE__);
}

// Maps a data pointer back to the header that precedes it.
zelMemoryBlock* Block(void* pointer)
{
    return zelTaggedMemory::GetBlock(pointer, __FILE__, __LINE__);
}

// The heap's data pointers from the newest block to the oldest, checking the back links.
std::vector<void*> ListOf(zelMemoryHeap& heap)
{
    std::vector<void*> list;
    zelMemoryBlock* prev = nullptr;
    for (zelMemoryBlock* block = heap.m_pFirst; block; block = block->m_pNext) {
        // Each block's back link must name the block before it, and its heap pointer must name
        // this heap.
        EXPECT_EQ(block->m_pPrev, prev);
        EXPECT_EQ(block->m_pHeap, &heap);
        list.push_back(block->Data());
        prev = block;
    }
    return list;
}

std::vector<uintptr_t>& DestroyedElements()
{
    // A function-local static lets RecordElement, a plain function pointer with no context, record
    // calls; each case clears it first.
    static std::vector<uintptr_t> s_elements;
    return s_elements;
}

void RecordElement(void* element)
{
    DestroyedElements().push_back(reinterpret_cast<uintptr_t>(element));
}
} // namespace

TEST(ZelTaggedMemory, EngineHeapsAreNumberedInRegistrationOrder)
{
    EXPECT_STREQ(g_heapStatic.m_szName, "static");
    EXPECT_STREQ(g_heapAuto.m_szName, "auto");
    EXPECT_STREQ(g_heapObject.m_szName, "object");
    // Tags follow registration order, and the heap list runs newest first, so walking it ends at
    // "static".
    EXPECT_EQ(g_heapStatic.m_dwTag, 0u);
    EXPECT_EQ(g_heapAuto.m_dwTag, 1u);
    EXPECT_EQ(g_heapObject.m_dwTag, 2u);
    // The list of heaps runs from the newest back to "static".
    zelMemoryHeap* last = nullptr;
    for (zelMemoryHeap* heap = zelMemoryHeap::FirstHeap(); heap; heap = heap->m_pNextHeap)
        last = heap;
    EXPECT_EQ(last, &g_heapStatic);
    EXPECT_EQ(g_heapObject.m_pNextHeap, &g_heapAuto);
}

TEST(ZelTaggedMemory, MallocFillsTheHeaderAndLinksNewestFirst)
{
    TestHeap heap;
    // A zero-byte request returns null without linking a block or using a serial.
    EXPECT_EQ(zelTaggedMemory::Malloc(0, *heap, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(heap->m_pFirst, nullptr);
    EXPECT_EQ(heap->m_qwSerial, 0u);

    void* first = Alloc(*heap, 40);
    void* second = Alloc(*heap, 8);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 16, 0u);
    // Filling all 40 bytes before reading the header shows the data area does not overlap it.
    std::memset(first, 0xCD, 40);

    zelMemoryBlock* block = Block(first);
    // The header sits 96 bytes in front of the data pointer.
    EXPECT_EQ(static_cast<void*>(block), static_cast<uint8_t*>(first) - 96);
    EXPECT_EQ(block->m_dwMagic, 0x3151983u);
    EXPECT_EQ(block->m_dwHeapTag, heap->m_dwTag);
    // Serials start at 1 per heap, and the heap keeps the last one it gave out.
    EXPECT_EQ(block->m_qwSerial, 1u);
    EXPECT_EQ(block->m_qwSize, 40u);
    EXPECT_EQ(block->m_ppOwnerRef, nullptr);
    EXPECT_EQ(block->m_bKeep, 0);
    EXPECT_EQ(block->m_pfnElementDestructor, nullptr);
    EXPECT_EQ(block->m_dwCtorCount, 0u);
    EXPECT_EQ(block->m_dwCtorSize, 0u);
    EXPECT_EQ(Block(second)->m_qwSerial, 2u);
    EXPECT_EQ(heap->m_qwSerial, 2u);
    EXPECT_EQ(ListOf(*heap), (std::vector<void*>{second, first}));
}

TEST(ZelTaggedMemory, FreeUnlinksFromAnyPlaceInTheList)
{
    struct Case
    {
        const char* name;
        int freed; // index in allocation order of three blocks
        std::vector<int> left; // newest first
    };
    // Removing the newest, the middle and the oldest block exercises the head, an inner link and
    // the tail.
    const Case cases[] = {
        {"the newest", 2, {1, 0}},
        {"the middle", 1, {2, 0}},
        {"the oldest", 0, {2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestHeap heap;
        void* blocks[3] = {Alloc(*heap), Alloc(*heap), Alloc(*heap)};
        zelTaggedMemory::Free(blocks[c.freed], __FILE__, __LINE__);
        std::vector<void*> expected;
        for (int i : c.left)
            expected.push_back(blocks[i]);
        EXPECT_EQ(ListOf(*heap), expected);
    }
    // Freeing null must pass without any fatal message.
    zelTaggedMemory::Free(nullptr, __FILE__, __LINE__);
}

TEST(ZelTaggedMemory, PurgeFreesAllButKeptBlocksAndClearsOwnerReferencesOfFreedOnes)
{
    TestHeap heap;
    void* oldest = Alloc(*heap);
    void* kept = Alloc(*heap);
    void* newest = Alloc(*heap);
    void* ownerOfFreed = newest;
    void* ownerOfKept = kept;
    // Only the newest and the kept block have owner references; the oldest block is freed with no
    // owner to clear.
    Block(newest)->m_ppOwnerRef = &ownerOfFreed;
    Block(kept)->m_ppOwnerRef = &ownerOfKept;
    Block(kept)->m_bKeep = 1;

    zelTaggedMemory::Purge(*heap, __FILE__, __LINE__);
    EXPECT_EQ(ListOf(*heap), (std::vector<void*>{kept}));
    EXPECT_EQ(ownerOfFreed, nullptr);
    // A kept block stays reachable through its owner.
    EXPECT_EQ(ownerOfKept, kept);
    (void)oldest;

    // Once the keep flag is cleared, the next purge frees the block and nulls its owner too.
    Block(kept)->m_bKeep = 0;
    zelTaggedMemory::Purge(*heap, __FILE__, __LINE__);
    EXPECT_EQ(heap->m_pFirst, nullptr);
    EXPECT_EQ(ownerOfKept, nullptr);
}

TEST(ZelTaggedMemory, FreeClearsTheOwnerReference)
{
    TestHeap heap;
    void* data = Alloc(*heap);
    void* owner = data;
    Block(data)->m_ppOwnerRef = &owner;
    zelTaggedMemory::Free(data, __FILE__, __LINE__);
    EXPECT_EQ(owner, nullptr);
}

TEST(ZelTaggedMemory, ElementDestructorRunsCountTimesAtTheStride)
{
    struct Case
    {
        const char* name;
        uint64_t count;
        uint64_t size;
        std::vector<uintptr_t> offsets;
        std::vector<std::string> asserts;
    };
    // 72 bytes hold three elements of 24. A zero count or size records an assert and calls no
    // destructor, yet the block is still freed.
    const Case cases[] = {
        {"three elements of 24 bytes", 3, 24, {0, 24, 48}, {}},
        {"one element", 1, 72, {0}, {}},
        {"a count of 0", 0, 24, {}, {"block->dwCtorCount != 0"}},
        {"an element size of 0", 3, 0, {}, {"block->dwCtorSize != 0"}},
    };
    // Free and Purge must run element destructors the same way.
    for (bool bPurge : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (bPurge ? " (purge)" : " (free)"));
            TestHeap heap;
            RecordedAsserts asserts;
            DestroyedElements().clear();
            uint8_t* data = static_cast<uint8_t*>(Alloc(*heap, 72));
            zelMemoryBlock* block = Block(data);
            block->m_pfnElementDestructor = &RecordElement;
            block->m_dwCtorCount = c.count;
            block->m_dwCtorSize = c.size;
            if (bPurge)
                zelTaggedMemory::Purge(*heap, __FILE__, __LINE__);
            else
                zelTaggedMemory::Free(data, __FILE__, __LINE__);
            std::vector<uintptr_t> expected;
            for (uintptr_t offset : c.offsets)
                expected.push_back(reinterpret_cast<uintptr_t>(data) + offset);
            EXPECT_EQ(DestroyedElements(), expected);
            EXPECT_EQ(asserts.Conditions(), c.asserts);
            EXPECT_EQ(heap->m_pFirst, nullptr);
        }
    }
}

// The fatal paths, each in a child process, with the message on standard error.
TEST(ZelTaggedMemoryDeathTest, MisusedPointersEndWithTheOperationsMessage)
{
    // 96 readable bytes without the magic in front of the pointer.
    alignas(16) static uint8_t s_foreign[96 + 16];
    // Static storage starts zeroed, so the header read from it holds a zero magic.
    void* foreign = s_foreign + 96;

    // Each block runs in a child process; the parentheses are escaped because the message is
    // matched as a regular expression.
    EXPECT_DEATH(
        {
            RouteFatalOutputToStderr();
            zelTaggedMemory::Free(foreign, "caller.cpp", 12);
        },
        "zelTaggedMemory::Free: Freeing without heap tag \\(caller.cpp:12\\)");
    EXPECT_DEATH(
        {
            RouteFatalOutputToStderr();
            zelTaggedMemory::GetBlock(foreign, "caller.cpp", 34);
        },
        "zelTaggedMemory::GetBlock: found a pointer without heap tag \\(caller.cpp:34\\)");
    EXPECT_DEATH(
        {
            RouteFatalOutputToStderr();
            zelMemoryHeap heap("broken");
            void* data = zelTaggedMemory::Malloc(8, heap, __FILE__, __LINE__);
            zelTaggedMemory::GetBlock(data, __FILE__, __LINE__)->m_dwMagic = 0;
            zelTaggedMemory::Purge(heap, "caller.cpp", 56);
        },
        "zelTaggedMemory::Purge: Purging without heap tag \\(caller.cpp:56\\)");
    EXPECT_DEATH(
        {
            RouteFatalOutputToStderr();
            zelMemoryHeap heap("huge");
            zelTaggedMemory::Malloc(UINT64_MAX - 8, heap, "caller.cpp", 78);
        },
        "zelTaggedMemory::Malloc: failed on allocation of 18446744073709551607 bytes \\(caller.cpp:78\\)");
}

#if !defined(__SANITIZE_ADDRESS__)
// A freed block has lost its magic: a second Free is fatal instead of freeing twice.
// (Left out under AddressSanitizer, which rightly reports the read of freed memory first.)
TEST(ZelTaggedMemoryDeathTest, SecondFreeEndsWithTheFreeMessage)
{
    EXPECT_DEATH(
        {
            RouteFatalOutputToStderr();
            zelMemoryHeap heap("twice");
            void* data = zelTaggedMemory::Malloc(64, heap, __FILE__, __LINE__);
            zelTaggedMemory::Free(data, "caller.cpp", 1);
            zelTaggedMemory::Free(data, "caller.cpp", 2);
        },
        "zelTaggedMemory::Free: Freeing without heap tag \\(caller.cpp:2\\)");
}
#endif

// Once the application is quitting (its Shutdown sets the flag), freeing does not write
// through owner references: they may lie in objects already destroyed.
TEST(ZelTaggedMemoryDeathTest, WhileQuittingOwnerReferencesAreLeftAlone)
{
    // std::_Exit skips atexit handlers and static destructors, so the verdict is reported through
    // the exit code and the line on standard error.
    EXPECT_EXIT(
        {
            zelMemoryHeap heap("quitting");
            void* freed = zelTaggedMemory::Malloc(8, heap, __FILE__, __LINE__);
            void* purged = zelTaggedMemory::Malloc(8, heap, __FILE__, __LINE__);
            void* ownerOfFreed = freed;
            void* ownerOfPurged = purged;
            zelTaggedMemory::GetBlock(freed, __FILE__, __LINE__)->m_ppOwnerRef = &ownerOfFreed;
            zelTaggedMemory::GetBlock(purged, __FILE__, __LINE__)->m_ppOwnerRef = &ownerOfPurged;
            zelPlatformApp::Get().Shutdown();
            zelTaggedMemory::Free(freed, __FILE__, __LINE__);
            zelTaggedMemory::Purge(heap, __FILE__, __LINE__);
            const bool bLeftAlone = ownerOfFreed == freed && ownerOfPurged == purged && !heap.m_pFirst;
            std::fprintf(stderr, bLeftAlone ? "left alone\n" : "written through\n");
            std::_Exit(bLeftAlone ? 0 : 1);
        },
        testing::ExitedWithCode(0), "left alone");
}

// Shutdown purges "static" and "object" and leaves "auto" alone.
TEST(ZelTaggedMemoryDeathTest, ShutdownPurgesStaticAndObject)
{
    // Only the "auto" block may remain, and it must be first in its heap's list.
    EXPECT_EXIT(
        {
            zelTaggedMemory::Malloc(8, g_heapStatic, __FILE__, __LINE__);
            zelTaggedMemory::Malloc(8, g_heapObject, __FILE__, __LINE__);
            void* autoBlock = zelTaggedMemory::Malloc(8, g_heapAuto, __FILE__, __LINE__);
            zelPlatformApp::Get().Shutdown();
            const bool bPurged = !g_heapStatic.m_pFirst && !g_heapObject.m_pFirst &&
                                 g_heapAuto.m_pFirst && g_heapAuto.m_pFirst->Data() == autoBlock;
            std::fprintf(stderr, bPurged ? "purged\n" : "not purged\n");
            std::_Exit(bPurged ? 0 : 1);
        },
        testing::ExitedWithCode(0), "purged");
}
