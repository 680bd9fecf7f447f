/*
 * Windows forms of the crash-test helpers, where a death test's status is the process's exit code.
 */
#include <io.h>

#include <cstdio>

#include "ThreadTestKit.h"
#include "platform/windows/windowsIncludes.h"

void* InaccessiblePage()
{
    // Committed with no access, so any touch faults; null when the allocation fails.
    return VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
}

void PrepareFatalExit()
{
    std::fflush(stdout);
    _dup2(_fileno(stderr), _fileno(stdout));
    if (!std::freopen("NUL", "r", stdin))
        std::fclose(stdin);
}

bool DiedOfDivideByZero(int status)
{
    return static_cast<uint32_t>(status) == 0xC0000094u;
}

bool DiedOfAbort(int status)
{
    // The C runtime's abort ends the process with exit code 3.
    return status == 3;
}
