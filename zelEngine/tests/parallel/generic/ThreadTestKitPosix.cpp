/*
 * POSIX forms of the crash-test helpers: a page that faults, standard streams redirected before a
 * fatal exit, and checks on a wait status.
 */
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "ThreadTestKit.h"

void* InaccessiblePage()
{
    // PROT_NONE makes any read or write fault; MAP_FAILED becomes null, which the tests assert
    // against.
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return page == MAP_FAILED ? nullptr : page;
}

void PrepareFatalExit()
{
    std::fflush(stdout);
    // Flushed first, so buffered output leaves before stdout's descriptor becomes a copy of
    // stderr's.
    dup2(STDERR_FILENO, STDOUT_FILENO);
    if (!std::freopen("/dev/null", "r", stdin))
        std::fclose(stdin);
}

bool DiedOfDivideByZero(int status)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers take the signal themselves, report it and exit.
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        return true;
#endif
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGFPE;
}

bool DiedOfAbort(int status)
{
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT;
}
