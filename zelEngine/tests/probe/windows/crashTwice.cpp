// The crash writer called twice on the main thread with its own context (Windows).
#include <windows.h>

#include "../crashJob.h"
#include "platform/platformApp.h"
#include "reduda/memory/crashLog.h"

void zelProbeCrashTwice()
{
    static CONTEXT s_context;
    RtlCaptureContext(&s_context);
    static EXCEPTION_RECORD s_record;
    s_record.ExceptionCode = 0xC0000005;
    s_record.ExceptionAddress = reinterpret_cast<void*>(s_context.Rip);
    static EXCEPTION_POINTERS s_pointers{&s_record, &s_context};
    zelCrashInfo info;
    info.m_dwCode = 0xC0000005;
    info.m_pExceptionPointers = &s_pointers;
    const int32_t first = WriteCrashLog(info);
    const int32_t second = WriteCrashLog(info);
    zelPlatformApp::PrintFmt("verdict {}\nverdict {}\n", first, second);
}
