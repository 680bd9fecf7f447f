// The Windows job guard. g++ has no __try/__except: a vectored exception handler, active
// only while a job runs on its thread and only for the operating system's structured
// exception codes (the C++ runtime's own throw codes and debug notifications pass by),
// asks the crash filter and, when it accepts, resumes the thread at a context captured
// before the job was called.
//
// A C++ exception that escapes the job meets the noexcept of the call: the unwinder then
// calls the terminate handler where the exception stands, so the filter sees the frames
// from the throw down to the worker, and an accepted one resumes at the same context.
#include <cxxabi.h>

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
    // Set with it when the job was left by a C++ exception, which the terminate call
    // still holds as caught.
    volatile bool m_bThrown;
};

// The guard of the job running on this thread; null outside a job.
constinit thread_local zelGuardFrame* t_pFrame = nullptr;
std::once_flag s_installed;
constinit std::terminate_handler s_previousTerminate = nullptr;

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

// A C++ exception that escaped the job, reported under the thrown-exception code with a
// record of the system's shape; its context is this frame's, under which the throw's
// frames still lie.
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

// Reached with the frames of a throw that left a job still in place; any other reason
// to terminate, and an exception the filter declines, go on to the handler that was
// there before (by default the process aborts with the exception's text).
[[noreturn]] void TerminateHandler()
{
    zelGuardFrame* pFrame = t_pFrame;
    if (pFrame && std::current_exception()) {
        t_pFrame = nullptr;
        if (FilterCppException() == zelCrashExecuteHandler) {
            pFrame->m_bFaulted = true;
            pFrame->m_bThrown = true;
            RtlRestoreContext(&pFrame->m_context, nullptr);
        }
    }
    if (s_previousTerminate)
        s_previousTerminate();
    std::abort();
}

void InstallHandler()
{
    AddVectoredExceptionHandler(1, &VectoredHandler);
    s_previousTerminate = std::set_terminate(&TerminateHandler);
}

// Calls the job with the guard armed. Kept out of line so that the frame the handler
// resumes in (zelRunGuardedJob's) holds nothing that the call changes. Nothing may leave
// it by an exception: a throw ends in the terminate handler above.
[[gnu::noinline]] void CallJob(zelJobFunction function, void* pArgument, zelGuardFrame* pFrame) noexcept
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
    pFrame->m_bThrown = false;
    // The handlers resume here, as if the capture returned a second time.
    RtlCaptureContext(&pFrame->m_context);
    if (pFrame->m_bFaulted) {
        if (pFrame->m_bThrown)
            abi::__cxa_end_catch();
        return false;
    }
    CallJob(function, pArgument, pFrame);
    return true;
}
