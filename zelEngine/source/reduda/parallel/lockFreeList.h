#pragma once
// The engine's lock-free list: a multi-producer, multi-consumer bag of untyped pointers.
// Items are taken in no guaranteed order across producers. zelMoodyCamelQueue implements
// it over the concurrentqueue library's queue at the library's defaults.

#include <new>

#include <concurrentqueue/concurrentqueue.h>

namespace zelLockFreeListInternals
{
class zelLockFreeList
{
public:
    zelLockFreeList() = default;
    zelLockFreeList(const zelLockFreeList&) = delete;
    zelLockFreeList& operator=(const zelLockFreeList&) = delete;

    // Virtual operations, in the order of their slots.
    virtual ~zelLockFreeList() = default;
    // True, with pItem filled, when an item was taken.
    virtual bool TryPop(void*& pItem) = 0;
    virtual void Push(void* pItem) = 0;
};

class zelMoodyCamelQueue final : public zelLockFreeList
{
public:
    bool TryPop(void*& pItem) override { return m_queue.try_dequeue(pItem); }

    // The queue refuses an item only when it cannot allocate room for it.
    void Push(void* pItem) override
    {
        if (!m_queue.enqueue(pItem))
            throw std::bad_alloc();
    }

private:
    moodycamel::ConcurrentQueue<void*> m_queue;
};
}
