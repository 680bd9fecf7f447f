// The POSIX application object's own ways of finding things out.
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/platformApp.h"

namespace
{
// Asks IsDebuggerPresent in a child, traced by this process or not; -1 when the child
// could not be made or traced.
int DebuggerSeenByChild(bool traced)
{
    const pid_t child = fork();
    if (child == 0) {
        if (traced && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            _exit(2);
        _exit(zelPlatformApp::Get().IsDebuggerPresent() ? 1 : 0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 2)
        return -1;
    return WEXITSTATUS(status);
}
}

TEST(ZelPlatformAppPosix, DebuggerIsSeenThroughTheTracerOfTheProcess)
{
    EXPECT_EQ(DebuggerSeenByChild(false), 0);
    EXPECT_EQ(DebuggerSeenByChild(true), 1) << "-1: the child could not be traced here";
}
