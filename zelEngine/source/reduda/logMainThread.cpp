// The main-thread test of the log is the thread object's: it is constant data, so it
// works from the first static initialiser to the last exit-time destructor.
#include "reduda/logMainThread.h"

#include "platform/platformThread.h"

void zelRecordMainThread()
{
    zelPlatformThread::Get().Init();
}

bool zelIsMainThread()
{
    return zelPlatformThread::Get().IsMainThread();
}
