/*
 * Returns the registered directory factory after asserting that one is registered.
 */
#include "platform/platformDirectory.h"

#include "reduda/zelAssert.h"

zelPlatformDirectoryFactoryBase* zelGetDirectoryFactory()
{
    zelPlatformDirectoryFactoryBase* pInstance = zelPlatformDirectoryFactoryBase::pInstance;
    zelAssert(pInstance != nullptr);
    return pInstance;
}
