#pragma once
// How a program that a test started went, and what the test says about it when a check
// fails: the call that failed and the system's reason when it did not start, its exit
// code when it did. A code beyond 0-255 is a Windows status (0xC0000135: a DLL was not
// found) and is shown in hex as well, so that a program that started and died is not
// read as one that never started. Each platform supplies the system's error texts
// (generic/, windows/).

#include <string>

struct zelProgramEnd
{
    bool m_bStarted = false;
    // When it did not start: the call that failed with the system's error code and text,
    // as SystemCallFailure gives them.
    std::string m_startFailure;
    // Ended by returning from main or exit: its code.
    bool m_bExited = false;
    int m_iExitCode = -1;
    // Ended by abort: SIGABRT on POSIX, the C runtime's abort status on Windows.
    bool m_bAborted = false;
};

// The error code that the calling thread's last failed call left: GetLastError on
// Windows, errno on POSIX; and the system's text for such a code.
unsigned long LastSystemError();
std::string SystemErrorText(unsigned long ulError);

// "CALL failed: error CODE (TEXT)".
std::string SystemCallFailure(const char* pszCall, unsigned long ulError);
// The same for the error that the calling thread's last failed call left.
std::string LastSystemCallFailure(const char* pszCall);

// "PROGRAM did not start: ...", "PROGRAM exited with CODE", "PROGRAM aborted" or
// "PROGRAM ended by a signal".
std::string DescribeEnd(const std::string& program, const zelProgramEnd& end);
