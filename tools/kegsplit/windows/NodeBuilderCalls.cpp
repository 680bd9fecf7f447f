// Windows calls behind the node-builder start: GetModuleFileNameW for the program's
// path and CreateProcessW with the program as application name, so the command line
// is never searched for the program. Paths cross the boundary through the UTF-8 <->
// UTF-16 layer, so a folder with any letters in its name works.
#include <windows.h>

#include <string>
#include <vector>

#include "NodeBuilder.h"
#include "WindowsPath.h"

const char* const NodeBuilderProgramName = "zdbsp.exe";

namespace
{
constexpr DWORD FirstPathBufferSize = 260;
constexpr DWORD LargestPathBufferSize = 1 << 16;   // past the longest path Windows allows

bool ExecutablePath(qstring& path, unsigned long& errorCode)
{
    // The buffer grows until the whole path fits: a path cut to the buffer fills it.
    for (DWORD size = FirstPathBufferSize; size <= LargestPathBufferSize; size *= 2)
    {
        std::vector<wchar_t> buffer(size, L'\0');
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), size);
        if (length == 0)
        {
            errorCode = GetLastError();
            return false;
        }
        if (length < size)
        {
            path.assign(WideToUtf8(buffer.data()).c_str());
            return true;
        }
    }
    errorCode = ERROR_INSUFFICIENT_BUFFER;
    return false;
}

bool StartProcess(const char* program, const char* const* argv)
{
    std::wstring wideProgram, wideCommandLine;
    if (!Utf8ToWide(program, wideProgram) || !Utf8ToWide(QuoteCommandLine(argv).c_str(), wideCommandLine))
        return false;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line: it gets a copy of its own.
    if (!CreateProcessW(wideProgram.c_str(), wideCommandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return false;
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return true;
}
}

NodeBuilderCalls PlatformNodeBuilderCalls()
{
    return NodeBuilderCalls{ExecutablePath, StartProcess};
}
