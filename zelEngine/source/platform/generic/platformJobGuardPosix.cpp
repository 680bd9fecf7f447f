// The POSIX job guard: fault signals caught on a per-thread alternate stack while a job
// runs, the job left with siglongjmp when the filter accepts the fault.
#include <setjmp.h>
#include <signal.h>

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
    if (filter && filter(info) == zelCrashExecuteHandler)
        siglongjmp(*pJump, 1);
    PassOn(signal);
}

void InstallHandlers()
{
    struct sigaction action{};
    action.sa_sigaction = &FaultHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < GuardedSignalCount; ++i)
        sigaction(GuardedSignals[i], &action, &s_previous[i]);
}

// Runs the job; kept apart from the sigsetjmp frame so that nothing of that frame
// changes between the jump target's setting and the jump.
[[gnu::noinline]] void CallJob(zelJobFunction function, void* pArgument, sigjmp_buf* pJump)
{
    t_pJump = pJump;
    function(pArgument);
    t_pJump = nullptr;
}
}

bool zelRunGuardedJob(zelJobFunction function, void* pArgument)
{
    std::call_once(s_installed, &InstallHandlers);
    thread_local zelAltStack t_altStack;

    sigjmp_buf jump;
    if (sigsetjmp(jump, 1) != 0)
        return false; // the filter accepted a fault inside the job
    try {
        CallJob(function, pArgument, &jump);
    } catch (...) {
        t_pJump = nullptr;
        zelCrashInfo info;
        info.m_dwCode = zelExceptionCode::CppException;
        const zelCrashFilter filter = zelGetCrashFilter();
        if (filter && filter(info) == zelCrashExecuteHandler)
            return false;
        throw;
    }
    return true;
}
