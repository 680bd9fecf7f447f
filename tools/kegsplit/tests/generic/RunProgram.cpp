// Runs a program through the POSIX shell with its standard streams redirected to files.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <random>

#include "TestUtil.h"

namespace kegtest
{
namespace fs = std::filesystem;

RunResult RunProgram(const std::string& commandLine, const std::string& input)
{
    const fs::path dir = fs::temp_directory_path();
    // The process id and a random number give each run its own three temporary files.
    const std::string tag = std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}());
    const fs::path in = dir / ("run-in-" + tag), out = dir / ("run-out-" + tag), err = dir / ("run-err-" + tag);
    WriteFile(in, Bytes(input.begin(), input.end()));
    // The paths are quoted so directories with spaces survive the shell.
    const std::string full = commandLine + " <'" + in.string() + "' >'" + out.string() + "' 2>'" + err.string() + "'";
    const int status = std::system(full.c_str());
    RunResult result;
    // -1 when the program did not exit normally, for example when it was killed by a signal.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.output = ReadText(out);
    result.errors = ReadText(err);
    // The files are removed only after both outputs have been read.
    fs::remove(in);
    fs::remove(out);
    fs::remove(err);
    return result;
}
}
