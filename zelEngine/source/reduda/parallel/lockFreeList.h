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

#include <atomic>
#include <cstdint>

// The end of a pool: asserts that nothing is still handed out, frees every object in the
// list, asserts that the count of free objects came back to 0 and destroys the list.
void zelLockFreePoolDrain(zelLockFreeListInternals::zelLockFreeList* pList, std::atomic<uint32_t>& nUsed,
                          std::atomic<uint32_t>& nFree, void (*pfnFree)(void* pItem));

// A pool of recycled heap objects of one type over a lock-free list: objects given back
// are kept for the next taker instead of being freed. Counts what is handed out (m_nUsed)
// and what waits in the list (m_nFree).
template <typename T>
class zelLockFreePool
{
public:
    zelLockFreePool() : m_pList(new zelLockFreeListInternals::zelMoodyCamelQueue) {}
    ~zelLockFreePool()
    {
        zelLockFreePoolDrain(m_pList, m_nUsed, m_nFree, [](void* pItem) { delete static_cast<T*>(pItem); });
    }
    zelLockFreePool(const zelLockFreePool&) = delete;
    zelLockFreePool& operator=(const zelLockFreePool&) = delete;

    // A recycled object when the list holds one, else a new one.
    T* Take()
    {
        m_nUsed.fetch_add(1);
        void* pItem = nullptr;
        if (m_pList->TryPop(pItem)) {
            m_nFree.fetch_sub(1);
            return static_cast<T*>(pItem);
        }
        return new T();
    }

    void Give(T* pItem)
    {
        m_nUsed.fetch_sub(1);
        m_pList->Push(pItem);
        m_nFree.fetch_add(1);
    }

    uint32_t Used() const { return m_nUsed.load(); }
    uint32_t Free() const { return m_nFree.load(); }

private:
    zelLockFreeListInternals::zelLockFreeList* m_pList;
    std::atomic<uint32_t> m_nUsed{0};
    std::atomic<uint32_t> m_nFree{0};
};
