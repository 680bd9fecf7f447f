// The main-thread test of the log: a flag of the recording thread and a process-wide
// flag saying that one was recorded, both constant data and trivially destructible, so
// they work from the first static initialiser to the last exit-time destructor.
#include "reduda/logMainThread.h"

#include <atomic>

namespace
{
constinit std::atomic<bool> s_bRecorded{false};
constinit thread_local bool t_bMainThread = false;
}

void zelRecordMainThread()
{
    t_bMainThread = true;
    s_bRecorded.store(true, std::memory_order_release);
}

bool zelIsMainThread()
{
    return t_bMainThread || !s_bRecorded.load(std::memory_order_acquire);
}
