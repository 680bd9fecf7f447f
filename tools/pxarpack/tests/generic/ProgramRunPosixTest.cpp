// The test runner tells a program that could not start, with the call that failed in the
// child and its errno, from one that started and ended with 127 itself.
#include <gtest/gtest.h>

#include "ProgramRun.h"

using namespace pxartest;

TEST(PxarpackProgramRun, AFailedStartNamesTheCallAndTheError)
{
    struct Case
    {
        const char* m_pszWhat;
        std::vector<std::string> m_argv;
        std::string m_workingDirectory;
        bool m_bStarted;
        std::string m_failureStart;
        int m_iExitCode;
    };
    const Case cases[] = {
        {"missing program", {"/nonexistent/program"}, "", false, "execv failed: error 2 (", 127},
        {"missing working directory", {"/bin/true"}, "/nonexistent/folder", false, "chdir failed: error 2 (", 127},
        {"program ending 127", {"/bin/sh", "-c", "exit 127"}, "", true, "", 127},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_pszWhat);
        ProgramOptions options;
        options.m_workingDirectory = c.m_workingDirectory;
        const ProgramResult run = RunProgram(c.m_argv, options);
        EXPECT_EQ(run.m_bStarted, c.m_bStarted) << run.m_startFailure;
        EXPECT_EQ(run.m_startFailure.substr(0, c.m_failureStart.size()), c.m_failureStart);
        EXPECT_EQ(run.m_startFailure.empty(), c.m_failureStart.empty()) << run.m_startFailure;
        EXPECT_EQ(run.m_iExitCode, c.m_iExitCode);
    }
}
