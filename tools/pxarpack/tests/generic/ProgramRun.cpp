// Starts a program with fork and exec, its standard output and error one pipe. A call that
// fails on the way, in this process or in the child before exec, leaves its name and errno
// in the result.
#include "ProgramRun.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "generic/ChildStart.h"

namespace pxartest
{

ProgramResult RunProgram(const std::vector<std::string>& argv, const ProgramOptions& options)
{
    ProgramResult result;
    if (argv.empty()) {
        result.m_startFailure = "no program to run";
        return result;
    }
    zelChildStart start;
    if (!start.Open(result.m_startFailure))
        return result;
    int fds[2];
    if (pipe(fds) != 0) {
        result.m_startFailure = LastSystemCallFailure("pipe");
        return result;
    }
    // execv takes non-const, null-terminated pointers, so they point into a copy of the arguments
    // made before fork.
    std::vector<std::string> text(argv);
    std::vector<char*> pointers;
    for (std::string& arg : text)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) {
        // In the child, standard input comes from /dev/null, standard output and error both go to
        // the pipe's write end, and the pipe's original descriptors are closed.
        const int input = open("/dev/null", O_RDONLY);
        dup2(input, STDIN_FILENO);
        dup2(fds[1], STDOUT_FILENO);
        dup2(fds[1], STDERR_FILENO);
        close(fds[0]);
        close(fds[1]);
        if (!options.m_workingDirectory.empty() && chdir(options.m_workingDirectory.c_str()) != 0)
            start.Fail("chdir");
        if (options.m_llFileSizeLimit >= 0) {
            // Ignoring SIGXFSZ turns a write past the limit into an EFBIG failure instead of
            // killing the child. Only the soft limit changes; the hard limit is kept as read.
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = static_cast<rlim_t>(options.m_llFileSizeLimit);
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        execv(pointers[0], pointers.data());
        // Reached only when execv has returned, which means it failed.
        start.Fail("execv");
    }
    // The parent must close its copy of the write end, or read would never see end of file.
    close(fds[1]);
    if (child < 0) {
        result.m_startFailure = LastSystemCallFailure("fork");
        close(fds[0]);
        return result;
    }
    // The start is settled before any output is read; any failure text means the program did not
    // start.
    result.m_startFailure = start.Wait();
    result.m_bStarted = result.m_startFailure.empty();
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fds[0], buffer, sizeof buffer);
        if (got > 0)
            result.m_output.append(buffer, static_cast<size_t>(got));
        else if (got < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    close(fds[0]);
    int status = 0;
    // Retried while interrupted. m_iExitCode is -1 when a signal ended the child, and m_bAborted
    // is set only for SIGABRT.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.m_bExited = WIFEXITED(status);
    result.m_iExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.m_bAborted = WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT;
    return result;
}

}  // namespace pxartest
