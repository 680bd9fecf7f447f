/* Runs one program and reports what it cost:
 *
 *   measurechild <result file> <log file> <folder> <program> [arguments...]
 *
 * runs <program> in <folder> with its standard output and standard error in <log
 * file>, waits for it, and writes "<wall s> <CPU s> <peak resident KiB> <exit code>"
 * to <result file>; its own exit code is 0 when that could be written.
 *
 * The benchmark starts this small program first and lets it start the measured one:
 * a process forked straight from the large benchmark would carry the benchmark's
 * resident pages into its peak resident set, which the kernel keeps across exec. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double Now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static double Seconds(struct timeval t)
{
    return (double)t.tv_sec + (double)t.tv_usec / 1e6;
}

int main(int argc, char** argv)
{
    if (argc < 5)
    {
        fprintf(stderr, "usage: measurechild <result file> <log file> <folder> <program> [arguments...]\n");
        return 2;
    }
    const double start = Now();
    const pid_t child = fork();
    if (child < 0)
        return 1;
    if (child == 0)
    {
        const int log = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (log < 0 || chdir(argv[3]) != 0 || dup2(log, STDOUT_FILENO) < 0 || dup2(log, STDERR_FILENO) < 0)
            _exit(127);
        close(log);
        execv(argv[4], argv + 4);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (wait4(child, &status, 0, &usage) != child)
        return 1;
    const double wall = Now() - start;
    FILE* result = fopen(argv[1], "w");
    if (result == NULL)
        return 1;
    fprintf(result, "%.6f %.6f %ld %d\n", wall, Seconds(usage.ru_utime) + Seconds(usage.ru_stime), usage.ru_maxrss,
            WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return fclose(result) == 0 ? 0 : 1;
}
