#pragma once
// The guard around each job call: a fault inside the job (an access violation, a division
// by zero, an illegal instruction) or a C++ exception that escapes it is handed to the
// crash filter. When the filter accepts it, the job is abandoned where it stood and the
// call reports the crash; when it declines, or no filter is set, the fault goes on to the
// process (which normally dies of it).
//
// POSIX: handlers for SIGSEGV, SIGBUS, SIGFPE and SIGILL on a per-thread alternate stack,
// active only inside a job, leave the job with siglongjmp. Windows: a vectored exception
// handler, active only inside a job and only for the structured exception codes below,
// resumes the thread at a context captured before the call. On both, the job is called
// behind a noexcept boundary, so an exception that escapes it reaches the terminate
// handler while the job's frames are still on the stack (the unwinder only runs the
// destructors on the way, which pops the frames below one that has some); the handler
// asks the filter there and leaves the job the same way. A declined exception ends the
// process through the terminate handler that was set before.

#include <cstdint>

// The structured exception codes the guard acts on, as the operating system names them;
// a POSIX signal is reported under the code of the same fault.
namespace zelExceptionCode
{
inline constexpr uint32_t CtrlC = 0x40010005;
inline constexpr uint32_t CtrlBreak = 0x40010008;
inline constexpr uint32_t DatatypeMisalignment = 0x80000002;
inline constexpr uint32_t Breakpoint = 0x80000003;
inline constexpr uint32_t AccessViolation = 0xC0000005;
inline constexpr uint32_t InPageError = 0xC0000006;
inline constexpr uint32_t NoMemory = 0xC0000017;
inline constexpr uint32_t IllegalInstruction = 0xC000001D;
inline constexpr uint32_t NoncontinuableException = 0xC0000025;
inline constexpr uint32_t InvalidDisposition = 0xC0000026;
inline constexpr uint32_t ArrayBoundsExceeded = 0xC000008C;
inline constexpr uint32_t FloatDenormalOperand = 0xC000008D;
inline constexpr uint32_t FloatDivideByZero = 0xC000008E;
inline constexpr uint32_t FloatInexactResult = 0xC000008F;
inline constexpr uint32_t FloatInvalidOperation = 0xC0000090;
inline constexpr uint32_t FloatOverflow = 0xC0000091;
inline constexpr uint32_t FloatStackCheck = 0xC0000092;
inline constexpr uint32_t FloatUnderflow = 0xC0000093;
inline constexpr uint32_t IntegerDivideByZero = 0xC0000094;
inline constexpr uint32_t IntegerOverflow = 0xC0000095;
inline constexpr uint32_t PrivilegedInstruction = 0xC0000096;
inline constexpr uint32_t StackOverflow = 0xC00000FD;
inline constexpr uint32_t DllInitializationFailed = 0xC0000142;
// A C++ exception thrown by the program and not caught inside the job.
inline constexpr uint32_t CppException = 0xE06D7363;

// The codes of the operating system's structured exceptions that the guard takes (every
// one above but the C++ exception's).
inline constexpr uint32_t Structured[] = {
    CtrlC, CtrlBreak, DatatypeMisalignment, Breakpoint, AccessViolation, InPageError, NoMemory,
    IllegalInstruction, NoncontinuableException, InvalidDisposition, ArrayBoundsExceeded, FloatDenormalOperand,
    FloatDivideByZero, FloatInexactResult, FloatInvalidOperation, FloatOverflow, FloatStackCheck, FloatUnderflow,
    IntegerDivideByZero, IntegerOverflow, PrivilegedInstruction, StackOverflow, DllInitializationFailed,
};
}

// What the filter is handed. m_pExceptionPointers is the system's own record of the fault:
// EXCEPTION_POINTERS on Windows (a synthetic one for a C++ exception), null on POSIX,
// where m_pSignalInfo and m_pContext are the signal handler's siginfo_t and ucontext_t.
// For a C++ exception on POSIX there is no siginfo_t, and the ucontext_t is that of the
// guard's own frame, below which the frames of the throw still lie while the filter runs.
struct zelCrashInfo
{
    uint32_t m_dwCode = 0;
    void* m_pExceptionPointers = nullptr;
    void* m_pSignalInfo = nullptr;
    void* m_pContext = nullptr;
};

// The filter's verdicts.
inline constexpr int32_t zelCrashContinueSearch = 0;
inline constexpr int32_t zelCrashExecuteHandler = 1;

using zelCrashFilter = int32_t (*)(const zelCrashInfo& info);

// Sets the filter that every guard calls (null: none); returns the one set before.
zelCrashFilter zelSetCrashFilter(zelCrashFilter filter);
zelCrashFilter zelGetCrashFilter();

using zelJobFunction = void (*)(void* pArgument);

// Runs function(argument) under the guard. True when it returned; false when it faulted
// or threw and the filter accepted the fault.
bool zelRunGuardedJob(zelJobFunction function, void* pArgument);
