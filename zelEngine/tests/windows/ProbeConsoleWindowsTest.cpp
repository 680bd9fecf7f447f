// A probe started without a standard output handle: "-stdout" attaches to the parent's
// console or opens one, and the console is active without being the standard output
// the process started with. The flags go to a file; what a new console shows is not read.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ProgramEnd.h"

namespace
{
std::wstring Wide(const std::string& text)
{
    const int units = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(units > 0 ? units : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), units);
    wide.resize(wide.size() - 1);
    return wide;
}
}

TEST(ZelProbeWindows, NoStandardOutputGetsAConsoleOfItsOwn)
{
    const std::filesystem::path flags =
        std::filesystem::temp_directory_path() / ("zel_probe_flags_" + std::to_string(GetCurrentProcessId()));
    std::filesystem::remove(flags);
    std::wstring command =
        L"\"" + Wide(ZEL_PROBE_EXE) + L"\" -stdout -flagsto \"" + flags.wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = nullptr;
    startup.hStdError = nullptr;
    PROCESS_INFORMATION process{};
    zelProgramEnd end;
    // Detached: the probe has no console until its own Init finds or opens one.
    end.m_bStarted = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                                    nullptr, &startup, &process);
    if (!end.m_bStarted)
        end.m_startFailure = LastSystemCallFailure("CreateProcessW");
    ASSERT_TRUE(end.m_bStarted) << DescribeEnd(ZEL_PROBE_EXE, end);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    end.m_bExited = true;
    end.m_iExitCode = static_cast<int>(code);
    EXPECT_EQ(code, 0u) << DescribeEnd(ZEL_PROBE_EXE, end);

    std::ifstream file(flags);
    std::string line;
    ASSERT_TRUE(std::getline(file, line)) << "the probe wrote no flags";
    EXPECT_EQ(line, "active 1 failed 0 real 0");
    file.close();
    std::filesystem::remove(flags);
}
