// The POSIX console: with "-stdout", active when standard output is a terminal (there is
// no console to attach to or open, so any other standard output fails). Typed keys are
// read only from a terminal on standard input, without waiting.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/platformConsole.h"

namespace
{
constexpr int KeyBackspace = 8;
constexpr int KeyDelete = 127;

// Keys of the terminal on standard input. The terminal's erase key (usually DEL) is the
// console's backspace.
class zelTerminalKeys final : public zelKeySource
{
public:
    bool KeyWaiting() override
    {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        return poll(&input, 1, 0) > 0 && (input.revents & POLLIN);
    }

    int ReadKey() override
    {
        unsigned char key = 0;
        ssize_t got;
        do {
            got = read(STDIN_FILENO, &key, 1);
        } while (got < 0 && errno == EINTR);
        if (got != 1)
            return 0;
        if (key == KeyDelete || (m_erase != _POSIX_VDISABLE && key == m_erase))
            return KeyBackspace;
        return key;
    }

    cc_t m_erase = KeyDelete;
};

// From the first ReadLine on, the terminal hands over keys one by one and echoes none of
// them (ReadLine echoes what it keeps), as a console's keyboard does; its modes are back
// as they were when the process exits. A read still waits for one key, so that Error
// waits for one.
termios s_savedModes{};
bool s_bKeyMode = false;

void RestoreTerminal()
{
    tcsetattr(STDIN_FILENO, TCSANOW, &s_savedModes);
}

void EnterKeyMode(zelTerminalKeys& keys)
{
    if (s_bKeyMode)
        return;
    s_bKeyMode = true;
    if (tcgetattr(STDIN_FILENO, &s_savedModes) != 0)
        return;
    keys.m_erase = s_savedModes.c_cc[VERASE];
    termios keyModes = s_savedModes;
    keyModes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    // Enter arrives as '\r', as from a console's keyboard.
    keyModes.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
    keyModes.c_cc[VMIN] = 1;
    keyModes.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &keyModes) == 0)
        std::atexit(&RestoreTerminal);
}

constinit zelTerminalKeys s_terminalKeys;

class zelPlatformConsolePosix final : public zelPlatformConsoleCommon
{
public:
    constexpr zelPlatformConsolePosix() = default;

    void Write(const char* bytes, size_t length) override
    {
        if (!IsActive())
            return;
        std::fwrite(bytes, 1, length, stdout);
        std::fflush(stdout);
    }

private:
    // There is no console to attach to or open: only a terminal is one.
    Output OpenOutput() override { return isatty(STDOUT_FILENO) ? Output::RealConsole : Output::None; }

    zelKeySource* PlatformKeys() override
    {
        if (!isatty(STDIN_FILENO))
            return nullptr;
        EnterKeyMode(s_terminalKeys);
        return &s_terminalKeys;
    }
};

constinit zelPlatformConsolePosix s_console;
}

zelPlatformConsole& zelPlatformConsole::Get()
{
    return s_console;
}
