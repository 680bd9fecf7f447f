/*
 * Called from zelLockFreePool's destructor with a deleter for T; the loop pops until TryPop fails,
 * freeing each pooled object, and deletes the list only after that.
 */
#include "reduda/parallel/lockFreeList.h"

#include "reduda/zelAssert.h"

void zelLockFreePoolDrain(zelLockFreeListInternals::zelLockFreeList* pList, std::atomic<uint32_t>& nUsed,
                          std::atomic<uint32_t>& nFree, void (*pfnFree)(void* pItem))
{
    zelAssertText(nUsed.load() == 0, "m_nUsed.Get() == 0");
    void* pItem = nullptr;
    while (pList->TryPop(pItem)) {
        pfnFree(pItem);
        nFree.fetch_sub(1);
    }
    zelAssertText(nFree.load() == 0, "m_nFree.Get() == 0");
    delete pList;
}
