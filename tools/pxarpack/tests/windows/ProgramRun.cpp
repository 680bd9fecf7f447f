// Starts a program with CreateProcessW, its standard output and error in one file of the
// temporary folder, its standard input an empty file; what it wrote in text mode is read
// back with its CR LF line ends as LF. A start that fails leaves CreateProcessW's error in
// the result.
#include "ProgramRun.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace pxartest
{
namespace fs = std::filesystem;

namespace
{
// The C runtime's exit status after abort.
constexpr DWORD kAbortStatus = 3;

std::wstring Wide(const std::string& text)
{
    const int units = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), units);
    wide.resize(static_cast<size_t>(units) - 1);
    return wide;
}

// Each argument in double quotes; the tests' arguments hold no quote and end in no '\'.
std::wstring CommandLine(const std::vector<std::string>& argv)
{
    std::wstring line;
    for (const std::string& arg : argv) {
        if (!line.empty())
            line += L' ';
        line += L'"' + Wide(arg) + L'"';
    }
    return line;
}

HANDLE OpenForChild(const fs::path& path, bool bWrite)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(path.c_str(), bWrite ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &inherit, bWrite ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}
}

ProgramResult RunProgram(const std::vector<std::string>& argv, const ProgramOptions& options)
{
    ProgramResult result;
    const std::string tag = std::to_string(GetCurrentProcessId()) + "-" + std::to_string(std::random_device{}());
    const fs::path in = fs::temp_directory_path() / ("pxarpack-in-" + tag);
    const fs::path out = fs::temp_directory_path() / ("pxarpack-out-" + tag);
    { std::ofstream create(in, std::ios::binary); }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = OpenForChild(in, false);
    startup.hStdOutput = OpenForChild(out, true);
    startup.hStdError = startup.hStdOutput;
    std::wstring command = CommandLine(argv);
    const std::wstring directory = Wide(options.m_workingDirectory);
    PROCESS_INFORMATION process{};
    result.m_bStarted = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                       directory.empty() ? nullptr : directory.c_str(), &startup, &process) != 0;
    if (!result.m_bStarted) {
        result.m_startFailure = LastSystemCallFailure("CreateProcessW");
    } else {
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        result.m_bExited = true;
        result.m_iExitCode = static_cast<int>(code);
        result.m_bAborted = code == kAbortStatus;
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(startup.hStdInput);
    CloseHandle(startup.hStdOutput);

    std::ifstream file(out, std::ios::binary);
    const std::string raw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    file.close();
    for (size_t i = 0; i < raw.size(); ++i)
        if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n'))
            result.m_output += raw[i];
    std::error_code ignored;
    fs::remove(in, ignored);
    fs::remove(out, ignored);
    return result;
}

}  // namespace pxartest
