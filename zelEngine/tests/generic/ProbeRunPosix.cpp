// Starts zel_probe with fork and exec, its standard output a pipe, a file or the slave
// side of a pseudo-terminal. A call that fails on the way, in this process or in the
// child before exec, leaves its name and errno in the result.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ChildStart.h"
#include "ProbeRun.h"

namespace
{
std::string ReadAll(int fd)
{
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0)
            text.append(buffer, static_cast<size_t>(got));
        else if (got < 0 && errno == EINTR)
            continue;
        else
            break; // end of file, or EIO once the terminal's slave side is closed
    }
    return text;
}

// The write side of output, and for the parent the side it reads (-1 for a file).
struct OutputEnds
{
    int m_iChildFd = -1;
    int m_iParentFd = -1;
    std::string m_filePath;
};

// False, with the failed call and its error in `failure`, when the output cannot be made.
bool OpenOutput(zelProbeOutput kind, OutputEnds& ends, std::string& failure)
{
    switch (kind) {
    case zelProbeOutput::Pipe: {
        int fds[2];
        if (pipe(fds) != 0) {
            failure = LastSystemCallFailure("pipe");
            return false;
        }
        ends.m_iParentFd = fds[0];
        ends.m_iChildFd = fds[1];
        return true;
    }
    case zelProbeOutput::File: {
        char path[] = "/tmp/zel_probe_out_XXXXXX";
        ends.m_iChildFd = mkstemp(path);
        if (ends.m_iChildFd < 0) {
            failure = LastSystemCallFailure("mkstemp");
            return false;
        }
        ends.m_filePath = path;
        return true;
    }
    case zelProbeOutput::Terminal: {
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0) {
            failure = LastSystemCallFailure("posix_openpt");
            return false;
        }
        ends.m_iParentFd = master;
        if (grantpt(master) != 0 || unlockpt(master) != 0) {
            failure = LastSystemCallFailure("grantpt or unlockpt");
            return false;
        }
        const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        if (slave < 0) {
            failure = LastSystemCallFailure("open of the terminal's slave side");
            return false;
        }
        termios modes{};
        tcgetattr(slave, &modes);
        modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        // What the terminal echoes by itself would land anywhere in the output.
        modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(slave, TCSANOW, &modes);
        ends.m_iChildFd = slave;
        return true;
    }
    }
    failure = "no such kind of output";
    return false;
}

void CloseEnds(const OutputEnds& ends)
{
    if (ends.m_iChildFd >= 0)
        close(ends.m_iChildFd);
    if (ends.m_iParentFd >= 0)
        close(ends.m_iParentFd);
    if (!ends.m_filePath.empty())
        std::filesystem::remove(ends.m_filePath);
}
}

zelProbeResult RunProbe(const std::vector<std::string>& args, zelProbeOutput output, const std::string& input)
{
    zelProbeResult result;
    OutputEnds ends;
    zelChildStart start;
    if (!OpenOutput(output, ends, result.m_startFailure) || !start.Open(result.m_startFailure)) {
        CloseEnds(ends);
        return result;
    }
    int inputFds[2];
    if (pipe(inputFds) != 0) {
        result.m_startFailure = LastSystemCallFailure("pipe");
        CloseEnds(ends);
        return result;
    }

    std::vector<std::string> argvText{ZEL_PROBE_EXE};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argvText)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) {
        if (output == zelProbeOutput::Terminal)
            setsid();
        // On a terminal the keys come from the terminal; else from the input pipe.
        dup2(output == zelProbeOutput::Terminal ? ends.m_iChildFd : inputFds[0], STDIN_FILENO);
        dup2(ends.m_iChildFd, STDOUT_FILENO);
        if (ends.m_iParentFd >= 0)
            close(ends.m_iParentFd);
        close(inputFds[0]);
        close(inputFds[1]);
        close(ends.m_iChildFd);
        execv(argv[0], argv.data());
        start.Fail("execv");
    }
    if (child < 0) {
        result.m_startFailure = LastSystemCallFailure("fork");
        close(inputFds[0]);
        close(inputFds[1]);
        CloseEnds(ends);
        return result;
    }
    close(inputFds[0]);
    close(ends.m_iChildFd);
    result.m_startFailure = start.Wait();
    result.m_bStarted = result.m_startFailure.empty();
    // The input is small: it fits the pipe whole.
    signal(SIGPIPE, SIG_IGN);
    const int inputFd = output == zelProbeOutput::Terminal ? ends.m_iParentFd : inputFds[1];
    [[maybe_unused]] const ssize_t written = input.empty() ? 0 : write(inputFd, input.data(), input.size());
    close(inputFds[1]);
    if (ends.m_iParentFd >= 0) {
        result.m_output = ReadAll(ends.m_iParentFd);
        close(ends.m_iParentFd);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!ends.m_filePath.empty()) {
        std::ifstream file(ends.m_filePath, std::ios::binary);
        result.m_output.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        std::filesystem::remove(ends.m_filePath);
    }
    result.m_bExited = WIFEXITED(status);
    result.m_iExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.m_bAborted = WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT;
    return result;
}
