// The crash log end to end on POSIX: a copy of zel_probe runs from a folder of its own, its
// jobs fault, and the archive it leaves is checked by check_crashlog.py (Python's tarfile,
// GNU tar, addr2line) and here.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FileTree.h"

namespace
{
struct CrashRun
{
    bool m_bStarted = false;
    int m_iStatus = 0;
    std::string m_output;
};

// Runs the probe copy in its folder with standard input from /dev/null.
CrashRun RunIn(const std::filesystem::path& folder, const std::vector<std::string>& args)
{
    CrashRun run;
    const std::filesystem::path output = folder / "output.txt";
    const std::string exe = (folder / "zel_probe").string();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || chdir(folder.c_str()) != 0)
            _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    if (child < 0)
        return run;
    run.m_bStarted = waitpid(child, &run.m_iStatus, 0) == child;
    std::ifstream file(output);
    run.m_output.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return run;
}

// A folder with a copy of the probe.
std::filesystem::path ProbeCopy(FileTree& tree)
{
    const std::filesystem::path copy = tree.Native("zel_probe");
    std::filesystem::copy_file(ZEL_PROBE_EXE, copy);
    return copy.parent_path();
}

bool HasProgram(const char* name)
{
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

const char* const FatalMessage = "zelJobThread crashed, exiting. See CRASHLOG.TXT for information.\n";
} // namespace

TEST(ZelCrashLogPosix, FaultingJobsLeaveACheckedArchiveAndEndTheProcess)
{
    for (const char* program : {"python3", "tar", "addr2line"})
        ASSERT_TRUE(HasProgram(program)) << program << " is needed to check the archive";
    struct Case
    {
        const char* name;
        std::vector<std::string> args;
        const char* kind;
    };
    const Case cases[] = {
        {"a division by zero", {"-crashjob", "divide", "1"}, "divide"},
        {"a write to an inaccessible page", {"-crashjob", "access", "1"}, "access"},
        {"a thrown exception", {"-crashjob", "throw", "1"}, "throw"},
        {"two workers faulting together", {"-setvar", "jobs_concurrentThreads", "2", "-crashjob", "divide", "2"},
         "divide"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileTree tree;
        const std::filesystem::path folder = ProbeCopy(tree);
        const CrashRun run = RunIn(folder, c.args);
        ASSERT_TRUE(run.m_bStarted);
        // The next wait ends the process through the fatal path (abort).
        EXPECT_TRUE(WIFSIGNALED(run.m_iStatus) && WTERMSIG(run.m_iStatus) == SIGABRT) << run.m_output;
        EXPECT_NE(run.m_output.find(FatalMessage), std::string::npos) << run.m_output;
        EXPECT_EQ(run.m_output.find("crash job returned"), std::string::npos);

        const std::filesystem::path archive = folder / "crashlog.tar";
        ASSERT_TRUE(std::filesystem::is_regular_file(archive));
        const std::string check = std::string("python3 '") + ZEL_CRASHLOG_CHECKER + "' '" + archive.string() +
                                  "' --exe '" + (folder / "zel_probe").string() + "' --addr2line addr2line --kind " +
                                  c.kind;
        EXPECT_EQ(std::system(check.c_str()), 0) << check;
    }
}

TEST(ZelCrashLogPosix, ArchiveThatCannotBeCreatedLetsTheFaultKillTheProcess)
{
    FileTree tree;
    const std::filesystem::path folder = ProbeCopy(tree);
    std::filesystem::create_directory(folder / "crashlog.tar");
    const CrashRun run = RunIn(folder, {"-crashjob", "divide", "1"});
    ASSERT_TRUE(run.m_bStarted);
    // The fault goes on to the action that was there before the guard's: by default the
    // process dies of the signal; under AddressSanitizer its handler reports the fault.
    const bool bDiedOfSignal = WIFSIGNALED(run.m_iStatus) && WTERMSIG(run.m_iStatus) == SIGFPE;
    const bool bReportedBySanitizer = WIFEXITED(run.m_iStatus) && WEXITSTATUS(run.m_iStatus) != 0 &&
                                      run.m_output.find("AddressSanitizer: FPE") != std::string::npos;
    EXPECT_TRUE(bDiedOfSignal || bReportedBySanitizer) << run.m_output;
    EXPECT_EQ(run.m_output.find(FatalMessage), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(folder / "crashlog.tar"));
}

TEST(ZelCrashLogPosix, SecondRunOnOneThreadAnswersZero)
{
    FileTree tree;
    const std::filesystem::path folder = ProbeCopy(tree);
    const CrashRun run = RunIn(folder, {"-crashtwice"});
    ASSERT_TRUE(run.m_bStarted);
    EXPECT_TRUE(WIFEXITED(run.m_iStatus) && WEXITSTATUS(run.m_iStatus) == 0) << run.m_output;
    EXPECT_NE(run.m_output.find("verdict 1\nverdict 0\n"), std::string::npos) << run.m_output;
    // The archive of the first run is whole.
    const std::string check = std::string("python3 '") + ZEL_CRASHLOG_CHECKER + "' '" +
                              (folder / "crashlog.tar").string() + "' --exe '" + (folder / "zel_probe").string() +
                              "' --addr2line addr2line --kind any";
    EXPECT_EQ(std::system(check.c_str()), 0) << check;
}
