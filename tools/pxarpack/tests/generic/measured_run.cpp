// Runs a program as its child and, once it has ended, writes "measured: <peak resident
// KiB> <processor microseconds>" on a line of its own to standard error, then ends as the
// child ended. A program forked straight from a large test process has that process's
// pages in its peak (the fork's copy counts in its usage); forked from this small one, its
// peak is its own.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: measured_run <program> [arguments...]\n");
        return 2;
    }
    const pid_t child = fork();
    if (child == 0) {
        execv(argv[1], argv + 1);
        _exit(127);
    }
    if (child < 0)
        return 126;
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR)
            return 126;
    }
    const long long llMicroseconds = (static_cast<long long>(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000000 +
                                     usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
    std::fprintf(stderr, "measured: %ld %lld\n", usage.ru_maxrss, llMicroseconds);
    std::fflush(stderr);
    if (WIFSIGNALED(status)) {
        signal(WTERMSIG(status), SIG_DFL);
        raise(WTERMSIG(status));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
