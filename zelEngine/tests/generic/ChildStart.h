#pragma once
// A child's report of a call that failed between fork and exec (chdir, execv): a pipe
// whose write end closes on exec. The parent reads nothing when the program started,
// and else the call's name and errno, so that a program that could not start is not
// taken for one that ran and ended with 127.

#include <string>

class zelChildStart
{
public:
    zelChildStart() = default;
    ~zelChildStart();
    zelChildStart(const zelChildStart&) = delete;
    zelChildStart& operator=(const zelChildStart&) = delete;

    // Before fork: false, with the failed call and its error in `failure`, when the pipe
    // cannot be made.
    bool Open(std::string& failure);
    // In the child, after `pszCall` has failed: hands its name and errno to the parent and
    // ends the child with 127.
    [[noreturn]] void Fail(const char* pszCall);
    // In the parent, after fork: waits until the child runs its program or gives up. Empty
    // when the program started, else the failed call and its error.
    std::string Wait();

private:
    int m_iRead = -1;
    int m_iWrite = -1;
};
