#include "ProgramRun.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace pxartest
{

ProgramResult RunProgram(const std::vector<std::string>& argv, const ProgramOptions& options)
{
    ProgramResult result;
    int fds[2];
    if (argv.empty() || pipe(fds) != 0)
        return result;
    std::vector<std::string> text(argv);
    std::vector<char*> pointers;
    for (std::string& arg : text)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) {
        const int input = open("/dev/null", O_RDONLY);
        dup2(input, STDIN_FILENO);
        dup2(fds[1], STDOUT_FILENO);
        dup2(fds[1], STDERR_FILENO);
        close(fds[0]);
        close(fds[1]);
        if (!options.m_workingDirectory.empty() && chdir(options.m_workingDirectory.c_str()) != 0)
            _exit(126);
        if (options.m_llFileSizeLimit >= 0) {
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = static_cast<rlim_t>(options.m_llFileSizeLimit);
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        execv(pointers[0], pointers.data());
        _exit(127);
    }
    close(fds[1]);
    if (child < 0) {
        close(fds[0]);
        return result;
    }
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
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.m_bStarted = !(WIFEXITED(status) && (WEXITSTATUS(status) == 127 || WEXITSTATUS(status) == 126));
    result.m_bExited = WIFEXITED(status);
    result.m_iExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.m_bAborted = WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT;
    return result;
}

}  // namespace pxartest
