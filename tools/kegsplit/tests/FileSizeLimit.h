// Lowers the largest file this process may write, so that writes past it fail with
// EFBIG (SIGXFSZ is ignored meanwhile); both are restored when the object goes. Lets
// tests make a write fail on an ordinary file.
#pragma once

#ifdef _WIN32
#include <gtest/gtest.h>

using rlim_t = unsigned long long;

namespace kegtest
{
// Windows has no limit on the size of the files a process writes: a test that needs one
// cannot run there, and fails saying so rather than pass without it.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t) { ADD_FAILURE() << "no limit on the size of written files on Windows"; }
};
}
#else
#include <sys/resource.h>

#include <csignal>

namespace kegtest
{
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit lowered = m_previous;
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int);
};
}
#endif
