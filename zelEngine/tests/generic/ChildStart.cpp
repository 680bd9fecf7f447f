/*
 * Reports whether a forked child reached exec. Open makes a close-on-exec pipe before fork. In the
 * child, Fail writes one fixed-size record of errno and the failed call's name, then exits with
 * 127. The parent's Wait closes its own write end and reads: end of file means exec closed the
 * child's copy, and a full record names the failure.
 */
#include "ChildStart.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>

#include "ProgramEnd.h"

namespace
{
// What a failing child writes: errno and the call's name, in one write that the pipe
// delivers whole.
struct ChildFailure
{
    int m_iError;
    char m_szCall[28];
};
// Writes of at most PIPE_BUF bytes reach the pipe whole, so Wait never sees half a record.
static_assert(sizeof(ChildFailure) <= PIPE_BUF);
}

zelChildStart::~zelChildStart()
{
    if (m_iRead >= 0)
        close(m_iRead);
    if (m_iWrite >= 0)
        close(m_iWrite);
}

bool zelChildStart::Open(std::string& failure)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        failure = LastSystemCallFailure("pipe2");
        return false;
    }
    m_iRead = fds[0];
    m_iWrite = fds[1];
    return true;
}

void zelChildStart::Fail(const char* pszCall)
{
    // Only async-signal-safe work between fork and exec: no allocation, no stdio.
    ChildFailure failure{errno, {}};
    for (size_t i = 0; i + 1 < sizeof failure.m_szCall && pszCall[i] != '\0'; ++i)
        failure.m_szCall[i] = pszCall[i];
    [[maybe_unused]] const ssize_t written = write(m_iWrite, &failure, sizeof failure);
    _exit(127);
}

std::string zelChildStart::Wait()
{
    // The parent's copy of the write end must close, or read would never see end of file after a
    // successful exec.
    close(m_iWrite);
    m_iWrite = -1;
    ChildFailure failure{};
    ssize_t got;
    while ((got = read(m_iRead, &failure, sizeof failure)) < 0 && errno == EINTR) {
    }
    if (got == 0)
        return {};
    if (got < 0)
        return LastSystemCallFailure("read");
    if (got != static_cast<ssize_t>(sizeof failure))
        return "the child's report of its start was cut short";
    // Ensures termination even if the child's name filled the whole array.
    failure.m_szCall[sizeof failure.m_szCall - 1] = '\0';
    return SystemCallFailure(failure.m_szCall, static_cast<unsigned long>(failure.m_iError));
}
