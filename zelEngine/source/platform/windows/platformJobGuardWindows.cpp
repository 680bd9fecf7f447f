// The Windows job guard. g++ has no __try/__except: a vectored exception handler, active
// only while a job runs on its thread and only for the operating system's structured
// exception codes (the C++ runtime's own throw codes and debug notifications pass by),
// asks the crash filter and, when it accepts, resumes the thread at a context captured
// before the job was called.
#include <exception>
#include <mutex>

#include "platform/platformJobGuard.h"
#include "platform/windows/windowsIncludes.h"

namespace
{
struct alignas(16) zelGuardFrame
{
    CONTEXT m_context;
    // Set by the handler when it resumes the thread at m_context.
    volatile bool m_bFaulted;
};

// The guard of the job running on this thread; null outside a job.
constinit thread_local zelGuardFrame* t_pFrame = nullptr;
std::once_flag s_installed;

bool IsGuardedCode(DWORD code)
{
    for (uint32_t guarded : zelExceptionCode::Structured)
        if (guarded == code)
            return true;
    return false;
}

LONG CALLBACK VectoredHandler(EXCEPTION_POINTERS* pPointers)
{
    zelGuardFrame* pFrame = t_pFrame;
    if (!pFrame || !IsGuardedCode(pPointers->ExceptionRecord->ExceptionCode))
        return EXCEPTION_CONTINUE_SEARCH;
    t_pFrame = nullptr;
    zelCrashInfo info;
    info.m_dwCode = pPointers->ExceptionRecord->ExceptionCode;
    info.m_pExceptionPointers = pPointers;
    const zelCrashFilter filter = zelGetCrashFilter();
    // Declined: the fault goes on to the process's own handling (g++'s catch clauses
    // do not take structured exceptions).
    if (!filter || filter(info) != zelCrashExecuteHandler)
        return EXCEPTION_CONTINUE_SEARCH;
    pFrame->m_bFaulted = true;
    *pPointers->ContextRecord = pFrame->m_context;
    return EXCEPTION_CONTINUE_EXECUTION;
}

void InstallHandler()
{
    AddVectoredExceptionHandler(1, &VectoredHandler);
}

// A C++ exception that escaped the job, reported under the thrown-exception code with a
// record of the system's shape.
int32_t FilterCppException()
{
    const zelCrashFilter filter = zelGetCrashFilter();
    if (!filter)
        return zelCrashContinueSearch;
    EXCEPTION_RECORD record{};
    record.ExceptionCode = zelExceptionCode::CppException;
    record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
    alignas(16) CONTEXT context{};
    RtlCaptureContext(&context);
    record.ExceptionAddress = reinterpret_cast<void*>(context.Rip);
    EXCEPTION_POINTERS pointers{&record, &context};
    zelCrashInfo info;
    info.m_dwCode = zelExceptionCode::CppException;
    info.m_pExceptionPointers = &pointers;
    return filter(info);
}

// Calls the job with the guard armed. Kept out of line so that the frame the handler
// resumes in (zelRunGuardedJob's) holds nothing that the call changes.
[[gnu::noinline]] void CallJob(zelJobFunction function, void* pArgument, zelGuardFrame* pFrame)
{
    t_pFrame = pFrame;
    function(pArgument);
    t_pFrame = nullptr;
}
}

bool zelRunGuardedJob(zelJobFunction function, void* pArgument)
{
    std::call_once(s_installed, &InstallHandler);
    zelGuardFrame frame;
    zelGuardFrame* volatile pFrame = &frame;
    pFrame->m_bFaulted = false;
    // The handler resumes here, as if the capture returned a second time.
    RtlCaptureContext(&pFrame->m_context);
    if (pFrame->m_bFaulted)
        return false;
    try {
        CallJob(function, pArgument, pFrame);
    } catch (...) {
        t_pFrame = nullptr;
        if (FilterCppException() == zelCrashExecuteHandler)
            return false;
        throw;
    }
    return true;
}
