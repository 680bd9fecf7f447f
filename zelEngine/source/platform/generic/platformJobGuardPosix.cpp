// The POSIX job guard: fault signals caught on a per-thread alternate stack while a job
// runs, and escaping C++ exceptions caught in the terminate handler; the job is left with
// siglongjmp when the filter accepts. The jump target keeps no signal mask (saving it is
// a system call per job): the fault path puts back the mask that the thread had when the
// fault came, which the kernel keeps in the signal's context, and so unblocks what the
// handler's call left blocked.
#include <cxxabi.h>
#include <setjmp.h>
#include <signal.h>
#include <ucontext.h>

#include <cstdlib>
#include <exception>
#include <mutex>

#include "platform/platformJobGuard.h"

namespace
{
constexpr int GuardedSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int GuardedSignalCount = sizeof GuardedSignals / sizeof GuardedSignals[0];

// The actions that were in place before ours, for faults outside a job and declined ones.
struct sigaction s_previous[GuardedSignalCount];
std::once_flag s_installed;

// The jump target of the job running on this thread; null outside a job.
constinit thread_local sigjmp_buf* t_pJump = nullptr;
// How the job was left through the jump: from a signal handler (the thread's mask then
// is the handler's, and t_faultMask the one to put back), or from the terminate handler
// (the exception is then still held as caught).
constinit thread_local bool t_bJumpFromSignal = false;
constinit thread_local sigset_t t_faultMask{};
constinit std::terminate_handler s_previousTerminate = nullptr;

// The alternate signal stack of a thread that runs jobs, so that a stack overflow in a
// job can still be handled; given back when the thread ends.
class zelAltStack
{
public:
    static constexpr size_t Size = 64 * 1024;

    zelAltStack()
    {
        m_pMemory = std::malloc(Size);
        if (!m_pMemory)
            return;
        stack_t stack{};
        stack.ss_sp = m_pMemory;
        stack.ss_size = Size;
        if (sigaltstack(&stack, nullptr) != 0) {
            std::free(m_pMemory);
            m_pMemory = nullptr;
        }
    }
    ~zelAltStack()
    {
        if (!m_pMemory)
            return;
        stack_t stack{};
        stack.ss_flags = SS_DISABLE;
        sigaltstack(&stack, nullptr);
        std::free(m_pMemory);
    }
    zelAltStack(const zelAltStack&) = delete;
    zelAltStack& operator=(const zelAltStack&) = delete;

private:
    void* m_pMemory = nullptr;
};

int SignalIndex(int signal)
{
    for (int i = 0; i < GuardedSignalCount; ++i)
        if (GuardedSignals[i] == signal)
            return i;
    return -1;
}

// The structured exception code of the same fault.
uint32_t CodeOfSignal(int signal, const siginfo_t* pInfo)
{
    switch (signal) {
    case SIGFPE:
        switch (pInfo->si_code) {
        case FPE_INTDIV:
            return zelExceptionCode::IntegerDivideByZero;
        case FPE_INTOVF:
            return zelExceptionCode::IntegerOverflow;
        case FPE_FLTDIV:
            return zelExceptionCode::FloatDivideByZero;
        case FPE_FLTOVF:
            return zelExceptionCode::FloatOverflow;
        case FPE_FLTUND:
            return zelExceptionCode::FloatUnderflow;
        case FPE_FLTRES:
            return zelExceptionCode::FloatInexactResult;
        case FPE_FLTSUB:
            return zelExceptionCode::ArrayBoundsExceeded;
        default:
            return zelExceptionCode::FloatInvalidOperation;
        }
    case SIGILL:
        return pInfo->si_code == ILL_PRVOPC ? zelExceptionCode::PrivilegedInstruction
                                            : zelExceptionCode::IllegalInstruction;
    case SIGBUS:
        return pInfo->si_code == BUS_ADRALN ? zelExceptionCode::DatatypeMisalignment
                                            : zelExceptionCode::InPageError;
    default:
        return zelExceptionCode::AccessViolation;
    }
}

// Hands the fault back to what was there before: returning re-runs the faulting
// instruction, which then meets the earlier action (by default the process dies of it).
void PassOn(int signal)
{
    const int index = SignalIndex(signal);
    if (index >= 0)
        sigaction(signal, &s_previous[index], nullptr);
}

void FaultHandler(int signal, siginfo_t* pInfo, void* pContext)
{
    sigjmp_buf* pJump = t_pJump;
    if (!pJump) {
        PassOn(signal);
        return;
    }
    t_pJump = nullptr;
    zelCrashInfo info;
    info.m_dwCode = CodeOfSignal(signal, pInfo);
    info.m_pSignalInfo = pInfo;
    info.m_pContext = pContext;
    const zelCrashFilter filter = zelGetCrashFilter();
    if (filter && filter(info) == zelCrashExecuteHandler) {
        t_bJumpFromSignal = true;
        t_faultMask = static_cast<const ucontext_t*>(pContext)->uc_sigmask;
        siglongjmp(*pJump, 1);
    }
    PassOn(signal);
}

// Reached with the frames of a throw that left a job still in place; any other reason
// to terminate, and an exception the filter declines, go on to the handler that was
// there before (by default the process aborts with the exception's text).
[[noreturn]] void TerminateHandler()
{
    sigjmp_buf* pJump = t_pJump;
    if (pJump && std::current_exception()) {
        t_pJump = nullptr;
        // The context of this frame, which lives on while the filter runs: the crash
        // log's backtrace starts here and runs through the throw and the job.
        ucontext_t context;
        getcontext(&context);
        zelCrashInfo info;
        info.m_dwCode = zelExceptionCode::CppException;
        info.m_pContext = &context;
        const zelCrashFilter filter = zelGetCrashFilter();
        if (filter && filter(info) == zelCrashExecuteHandler) {
            t_bJumpFromSignal = false;
            siglongjmp(*pJump, 1);
        }
    }
    if (s_previousTerminate)
        s_previousTerminate();
    std::abort();
}

void InstallHandlers()
{
    struct sigaction action{};
    action.sa_sigaction = &FaultHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < GuardedSignalCount; ++i)
        sigaction(GuardedSignals[i], &action, &s_previous[i]);
    s_previousTerminate = std::set_terminate(&TerminateHandler);
}

// Runs the job; kept apart from the sigsetjmp frame so that nothing of that frame
// changes between the jump target's setting and the jump. Nothing may leave it by an
// exception: a throw ends in the terminate handler above.
[[gnu::noinline]] void CallJob(zelJobFunction function, void* pArgument, sigjmp_buf* pJump) noexcept
{
    t_pJump = pJump;
    function(pArgument);
    t_pJump = nullptr;
}

// After the jump: what leaving the handler by the jump did not undo.
void AfterJump()
{
    if (t_bJumpFromSignal) {
        pthread_sigmask(SIG_SETMASK, &t_faultMask, nullptr);
        return;
    }
    // The terminate call holds the exception as caught; it is done with now.
    abi::__cxa_end_catch();
}
}

bool zelRunGuardedJob(zelJobFunction function, void* pArgument)
{
    std::call_once(s_installed, &InstallHandlers);
    thread_local zelAltStack t_altStack;

    sigjmp_buf jump;
    if (sigsetjmp(jump, 0) != 0) {
        // The filter accepted a fault or a throw inside the job.
        AfterJump();
        return false;
    }
    CallJob(function, pArgument, &jump);
    return true;
}
