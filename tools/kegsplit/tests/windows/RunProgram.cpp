// Runs a program with its standard streams redirected to files, without a shell: the
// command line goes to CreateProcessW. The tests write command lines the POSIX way,
// with single quotes around an argument; here those quotes become double quotes, which
// the C runtime of the started program understands. What the program wrote in text
// mode is read back in text mode, so its CR LF line ends come back as LF. A program that
// cannot be started ends 127, and standard error names it with CreateProcessW's error.
#include <windows.h>

#include <iterator>
#include <random>

#include "TestUtil.h"

namespace kegtest
{
namespace fs = std::filesystem;

namespace
{
// Exit code reported when the program cannot be started at all, as a shell does.
constexpr int NotStarted = 127;

std::wstring WindowsCommandLine(std::string commandLine)
{
    for (char& c : commandLine)
        if (c == '\'')
            c = '"';
    const int units = MultiByteToWideChar(CP_UTF8, 0, commandLine.c_str(), -1, nullptr, 0);
    std::wstring wide(size_t(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, commandLine.c_str(), -1, wide.data(), units);
    wide.resize(size_t(units) - 1);
    return wide;
}

HANDLE OpenForChild(const fs::path& path, bool forWriting)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(path.c_str(), forWriting ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ, &inherit,
                       forWriting ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string ReadTextMode(const fs::path& path)
{
    const std::string raw = ReadText(path);
    std::string text;
    text.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i)
        if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n'))
            text += raw[i];
    return text;
}
}

RunResult RunProgram(const std::string& commandLine, const std::string& input)
{
    const fs::path dir = fs::temp_directory_path();
    const std::string tag = std::to_string(GetCurrentProcessId()) + "-" + std::to_string(std::random_device{}());
    const fs::path in = dir / ("run-in-" + tag), out = dir / ("run-out-" + tag), err = dir / ("run-err-" + tag);
    WriteFile(in, Bytes(input.begin(), input.end()));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = OpenForChild(in, false);
    startup.hStdOutput = OpenForChild(out, true);
    startup.hStdError = OpenForChild(err, true);
    std::wstring command = WindowsCommandLine(commandLine);
    PROCESS_INFORMATION process{};
    RunResult result;
    const bool started =
        CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    const DWORD startError = started ? ERROR_SUCCESS : GetLastError();
    if (started)
    {
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        result.exitCode = static_cast<int>(code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    else
    {
        result.exitCode = NotStarted;
    }
    CloseHandle(startup.hStdInput);
    CloseHandle(startup.hStdOutput);
    CloseHandle(startup.hStdError);

    result.output = ReadTextMode(out);
    result.errors = ReadTextMode(err);
    if (!started)
        result.errors +=
            "could not start: " + commandLine + ": " + SystemCallFailure("CreateProcessW", startError) + "\n";
    std::error_code ignored;
    fs::remove(in, ignored);
    fs::remove(out, ignored);
    fs::remove(err, ignored);
    return result;
}

std::string SystemCallFailure(const char* call, unsigned long error)
{
    wchar_t text[512];
    DWORD units = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                 DWORD(std::size(text)), nullptr);
    while (units > 0 && (text[units - 1] == L'\n' || text[units - 1] == L'\r' || text[units - 1] == L' '))
        --units;
    std::string message = units == 0 ? "no text for this code" : Utf8(std::wstring(text, units));
    return std::string(call) + " failed: error " + std::to_string(error) + " (" + message + ")";
}
}
