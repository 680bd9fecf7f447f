#pragma once
// For death tests of the engine's fatal path: Error writes its message on standard
// output and waits for one character of standard input before it aborts. Inside the
// death test's child, standard output goes to standard error (where the test matches it)
// and standard input reads nothing.

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

inline void RouteFatalOutputToStderr()
{
    std::fflush(stdout);
#ifdef _WIN32
    _dup2(2, 1);
    std::freopen("NUL", "r", stdin);
#else
    dup2(2, 1);
    std::freopen("/dev/null", "r", stdin);
#endif
}
