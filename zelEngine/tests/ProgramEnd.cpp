/*
 * Builds the texts that tests attach to failed checks about a program they started.
 * SystemCallFailure formats a failed call from its name, code and the platform's text for that
 * code. DescribeEnd checks the end in a fixed order: not started, aborted, not exited, then exit
 * code.
 */
#include "ProgramEnd.h"

#include <cstdint>

#include <fmt/format.h>

std::string SystemCallFailure(const char* pszCall, unsigned long ulError)
{
    return fmt::format("{} failed: error {} ({})", pszCall, ulError, SystemErrorText(ulError));
}

std::string LastSystemCallFailure(const char* pszCall)
{
    return SystemCallFailure(pszCall, LastSystemError());
}

std::string DescribeEnd(const std::string& program, const zelProgramEnd& end)
{
    if (!end.m_bStarted)
        return program + " did not start: " + end.m_startFailure;
    if (end.m_bAborted)
        return program + " aborted";
    if (!end.m_bExited)
        return program + " ended by a signal";
    // Example: -1 falls outside the range, so it prints as "-1 (0xFFFFFFFF)", because the cast to
    // uint32_t shows the two's-complement bits.
    if (end.m_iExitCode >= 0 && end.m_iExitCode <= 255)
        return fmt::format("{} exited with {}", program, end.m_iExitCode);
    return fmt::format("{} exited with {} (0x{:08X})", program, end.m_iExitCode,
                       static_cast<uint32_t>(end.m_iExitCode));
}
