/*
 * Keeps the crash filter in a process-wide atomic, so any thread can swap or read it.
 */
#include "platform/platformJobGuard.h"

#include <atomic>

namespace
{
constinit std::atomic<zelCrashFilter> s_filter{nullptr};
}

zelCrashFilter zelSetCrashFilter(zelCrashFilter filter)
{
    return s_filter.exchange(filter);
}

zelCrashFilter zelGetCrashFilter()
{
    return s_filter.load();
}
