// POSIX calls behind the node-builder start: the program's path from /proc/self/exe
// and posix_spawn with an argument vector (no shell).
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "NodeBuilder.h"

extern char** environ;

const char* const NodeBuilderProgramName = "zdbsp";

namespace
{
constexpr size_t FirstPathBufferSize = 1024;

bool ExecutablePath(qstring& path, unsigned long& errorCode)
{
    for (size_t size = FirstPathBufferSize;; size *= 2)
    {
        std::vector<char> buffer(size, '\0');
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), size);
        if (length < 0)
        {
            errorCode = static_cast<unsigned long>(errno);
            return false;
        }
        if (size_t(length) < size)
        {
            path = buffer.data();
            return true;
        }
    }
}

bool StartProcess(const char* program, const char* const* argv)
{
    pid_t child = 0;
    // posix_spawn takes the vector as char* const*; it does not change the strings.
    return ::posix_spawn(&child, program, nullptr, nullptr, const_cast<char* const*>(argv), environ) == 0;
}
}

NodeBuilderCalls PlatformNodeBuilderCalls()
{
    return NodeBuilderCalls{ExecutablePath, StartProcess};
}
