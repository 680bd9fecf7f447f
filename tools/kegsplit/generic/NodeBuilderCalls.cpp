// POSIX calls behind the node-builder start: the program's path from /proc/self/exe
// and posix_spawn with an argument vector (no shell).
#include <fcntl.h>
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

constexpr const char* NullDevice = "/dev/null";
constexpr const char* Terminal = "/dev/tty";

// Where the node builder's output goes: the controlling terminal when this process has
// one (where a console program started on Windows shows its output), else nowhere.
const char* NodeBuilderOutput()
{
    const int terminal = ::open(Terminal, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0)
        return NullDevice;
    ::close(terminal);
    return Terminal;
}

// The node builder runs on its own, and nothing of this process reaches it: its input
// is /dev/null, its output and errors go to NodeBuilderOutput() and never into this
// program's (perhaps redirected, still buffered) streams, and no other descriptor of
// this process stays open in it.
bool StartProcess(const char* program, const char* const* argv)
{
    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0)
        return false;
    const char* output = NodeBuilderOutput();
    bool ready = ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, NullDevice, O_RDONLY, 0) == 0 &&
                 ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output, O_WRONLY | O_NOCTTY, 0) == 0 &&
                 ::posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO) == 0;
#ifdef __GLIBC__
    ready = ready && ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1) == 0;
#endif
    pid_t child = 0;
    // posix_spawn takes the vector as char* const*; it does not change the strings.
    const bool started =
        ready && ::posix_spawn(&child, program, &actions, nullptr, const_cast<char* const*>(argv), environ) == 0;
    ::posix_spawn_file_actions_destroy(&actions);
    return started;
}
}

NodeBuilderCalls PlatformNodeBuilderCalls()
{
    return NodeBuilderCalls{ExecutablePath, StartProcess};
}
