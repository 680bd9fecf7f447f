// Starts zel_probe with CreateProcessW, its standard output an anonymous pipe or a file.
// What the probe wrote in text mode is read back with its CR LF line ends as LF. A call
// that fails on the way leaves its name and the system's error in the result.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "ProbeRun.h"

namespace
{
// The C runtime's abort ends the process with this status.
constexpr DWORD AbortExitCode = 3;

// One argument as the C runtime's command-line parser reads it back.
std::wstring Quote(const std::wstring& arg)
{
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

std::wstring Wide(const std::string& text)
{
    // The length -1 makes the count include the terminating NUL, which the resize below drops;
    // text that does not convert gives an empty string.
    const int units = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(units > 0 ? units : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), units);
    wide.resize(wide.size() - 1);
    return wide;
}

// Drops a CR only when an LF follows it directly; a lone CR or a CR at the end is kept, so
// "a\r\n\r" becomes "a\n\r".
std::string TextMode(const std::string& raw)
{
    std::string text;
    text.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i)
        if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n'))
            text += raw[i];
    return text;
}

std::string ReadAll(HANDLE pipe)
{
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    // Stops when ReadFile fails or reads nothing, which for a pipe needs every write handle
    // closed, including the parent's copy (closed before this runs).
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    return text;
}
}

zelProbeResult RunProbe(const std::vector<std::string>& args, zelProbeOutput output, const std::string& input)
{
    zelProbeResult result;
    if (output == zelProbeOutput::Terminal) {
        result.m_startFailure = "a pseudo-terminal is POSIX only";
        return result;
    }

    // Both pipes are made inheritable, and the parent's own ends are then made non-inheritable so
    // the child holds only its ends; a child holding the write end of its own input would never
    // see that input end.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE inputRead = nullptr, inputWrite = nullptr, outputRead = nullptr, outputWrite = nullptr;
    if (!CreatePipe(&inputRead, &inputWrite, &inherit, 0)) {
        result.m_startFailure = LastSystemCallFailure("CreatePipe");
        return result;
    }
    SetHandleInformation(inputWrite, HANDLE_FLAG_INHERIT, 0);
    std::filesystem::path filePath;
    if (output == zelProbeOutput::Pipe) {
        if (!CreatePipe(&outputRead, &outputWrite, &inherit, 0)) {
            result.m_startFailure = LastSystemCallFailure("CreatePipe");
            CloseHandle(inputRead);
            CloseHandle(inputWrite);
            return result;
        }
        SetHandleInformation(outputRead, HANDLE_FLAG_INHERIT, 0);
    } else {
        // The name combines the process id and the tick count; CREATE_ALWAYS overwrites any file
        // already there.
        filePath = std::filesystem::temp_directory_path() /
                   ("zel_probe_out_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(GetTickCount64()));
        // The inheritable attributes let the child write to this handle as its standard output.
        outputWrite = CreateFileW(filePath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (outputWrite == INVALID_HANDLE_VALUE) {
            result.m_startFailure = LastSystemCallFailure("CreateFileW");
            CloseHandle(inputRead);
            CloseHandle(inputWrite);
            return result;
        }
    }

    std::wstring command = Quote(Wide(ZEL_PROBE_EXE));
    for (const std::string& arg : args)
        command += L" " + Quote(Wide(arg));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inputRead;
    startup.hStdOutput = outputWrite;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    result.m_bStarted =
        CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    if (!result.m_bStarted)
        result.m_startFailure = LastSystemCallFailure("CreateProcessW");
    // The parent closes its copies of the child's ends; without closing outputWrite, the output
    // pipe would never report its end and ReadAll would not return.
    CloseHandle(inputRead);
    CloseHandle(outputWrite);
    DWORD written = 0;
    if (result.m_bStarted && !input.empty())
        WriteFile(inputWrite, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
    // Closing the write end after the whole input is written gives the child the end of its input.
    CloseHandle(inputWrite);
    // Pipe output is read before waiting for exit, so a child writing more than the pipe holds is
    // not left blocked.
    if (outputRead) {
        if (result.m_bStarted)
            result.m_output = TextMode(ReadAll(outputRead));
        CloseHandle(outputRead);
    }
    if (!result.m_bStarted) {
        if (!filePath.empty())
            std::filesystem::remove(filePath);
        return result;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // File output is read only after the child has exited, when all of it is written; the file is
    // then deleted.
    if (!filePath.empty()) {
        std::ifstream file(filePath, std::ios::binary);
        result.m_output = TextMode(std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
        file.close();
        std::filesystem::remove(filePath);
    }
    // Any exit status of 3 counts as an abort, including a probe that exits normally with 3.
    result.m_bAborted = code == AbortExitCode;
    result.m_bExited = !result.m_bAborted;
    result.m_iExitCode = static_cast<int>(code);
    return result;
}
