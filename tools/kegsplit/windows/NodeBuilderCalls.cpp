// Windows calls behind the node-builder start: GetModuleFileNameA for the program's
// path and CreateProcessA with the program as application name, so the command line
// is never searched for the program.
#include <windows.h>

#include <vector>

#include "NodeBuilder.h"

const char* const NodeBuilderProgramName = "zdbsp.exe";

namespace
{
constexpr DWORD FirstPathBufferSize = 1024;

bool ExecutablePath(qstring& path, unsigned long& errorCode)
{
    DWORD size = FirstPathBufferSize;
    std::vector<char> buffer(size, '\0');
    DWORD length = GetModuleFileNameA(nullptr, buffer.data(), size);
    while (length == size && GetLastError() == ERROR_INSUFFICIENT_BUFFER)
    {
        size *= 2;
        buffer.assign(size, '\0');
        length = GetModuleFileNameA(nullptr, buffer.data(), size);
    }
    if (length == 0 || length >= size)
    {
        errorCode = GetLastError();
        return false;
    }
    path = buffer.data();
    return true;
}

bool StartProcess(const char* program, const char* const* argv)
{
    qstring commandLine = QuoteCommandLine(argv);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(program, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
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
