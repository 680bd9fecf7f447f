// The crash writer called twice on the main thread with its own context (POSIX).
#include <signal.h>
#include <ucontext.h>

#include "../crashJob.h"
#include "platform/platformApp.h"
#include "reduda/memory/crashLog.h"

void zelProbeCrashTwice()
{
    static ucontext_t s_context;
    getcontext(&s_context);
    siginfo_t signal{};
    signal.si_signo = SIGSEGV;
    zelCrashInfo info;
    info.m_dwCode = 0xC0000005;
    info.m_pSignalInfo = &signal;
    info.m_pContext = &s_context;
    const int32_t first = WriteCrashLog(info);
    const int32_t second = WriteCrashLog(info);
    zelPlatformApp::PrintFmt("verdict {}\nverdict {}\n", first, second);
}
