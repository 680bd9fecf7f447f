// Tagged memory under contention: eight threads allocating and freeing in one heap at
// once, through the one lazily made mutex.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "ThreadTestKit.h"
#include "reduda/memory/taggedMemory.h"

TEST(ZelTaggedMemoryParallel, EightThreadsLeaveTheHeapListWhole)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 2000;
    constexpr int kKeptPerThread = 50;
    zelMemoryHeap heap("parallel");
    zelPlatformThread& threads = zelPlatformThread::Get();
    Gate start;
    std::vector<std::vector<void*>> kept(kThreads);
    std::vector<zelThreadHandle> handles;
    for (int t = 0; t < kThreads; ++t) {
        handles.push_back(StartThread(threads, [&, t]() -> int64_t {
            start.Wait();
            std::vector<void*> live;
            for (int i = 0; i < kRounds; ++i) {
                void* data = zelTaggedMemory::Malloc(16 + (i % 7) * 8, heap, __FILE__, __LINE__);
                std::memset(data, t, 16);
                live.push_back(data);
                // Free every other block at once, and an older one now and then, so that
                // blocks leave from the head and from the middle of the list.
                if (i % 2 == 0) {
                    zelTaggedMemory::Free(live.back(), __FILE__, __LINE__);
                    live.pop_back();
                } else if (live.size() > kKeptPerThread) {
                    zelTaggedMemory::Free(live.front(), __FILE__, __LINE__);
                    live.erase(live.begin());
                }
            }
            kept[t] = live;
            return 0;
        }));
    }
    start.Open();
    for (zelThreadHandle handle : handles) {
        uint32_t exitCode = 1;
        threads.ThreadJoin(handle, &exitCode);
        EXPECT_EQ(exitCode, 0u);
    }

    std::set<void*> expected;
    for (const std::vector<void*>& live : kept)
        expected.insert(live.begin(), live.end());
    std::set<void*> listed;
    zelMemoryBlock* prev = nullptr;
    for (zelMemoryBlock* block = heap.m_pFirst; block; block = block->m_pNext) {
        ASSERT_EQ(block->m_pPrev, prev);
        ASSERT_EQ(block->m_pHeap, &heap);
        EXPECT_TRUE(listed.insert(block->Data()).second);
        prev = block;
    }
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(heap.m_qwSerial, uint64_t{kThreads} * kRounds);

    zelTaggedMemory::Purge(heap, __FILE__, __LINE__);
    EXPECT_EQ(heap.m_pFirst, nullptr);
}
