// The test runner names CreateProcessW and the system's error when a program cannot start.
#include <gtest/gtest.h>

#include <filesystem>

#include "ProgramRun.h"

using namespace pxartest;

TEST(PxarpackProgramRun, AFailedStartNamesTheCallAndTheError)
{
    const std::filesystem::path missing = std::filesystem::temp_directory_path() / "pxarpack-no-such-program.exe";
    const ProgramResult run = RunProgram({missing.string()});
    EXPECT_FALSE(run.m_bStarted);
    const std::string start = "CreateProcessW failed: error 2 (";
    EXPECT_EQ(run.m_startFailure.substr(0, start.size()), start) << run.m_startFailure;
}
