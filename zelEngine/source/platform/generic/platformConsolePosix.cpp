// The POSIX console: with "-stdout", active when standard output is a terminal (there is
// no console to attach to or open, so any other standard output fails). Typed keys are
// read only from a terminal on standard input, without waiting.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/platformApp.h"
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

// Keys arrive one by one, unechoed, for as long as it lives; then the terminal's modes
// are back as they were.
class zelRawTerminal
{
public:
    explicit zelRawTerminal(zelTerminalKeys& keys)
    {
        if (tcgetattr(STDIN_FILENO, &m_saved) != 0)
            return;
        keys.m_erase = m_saved.c_cc[VERASE];
        termios raw = m_saved;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        m_bChanged = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    }
    ~zelRawTerminal()
    {
        if (m_bChanged)
            tcsetattr(STDIN_FILENO, TCSANOW, &m_saved);
    }
    zelRawTerminal(const zelRawTerminal&) = delete;
    zelRawTerminal& operator=(const zelRawTerminal&) = delete;

private:
    termios m_saved{};
    bool m_bChanged = false;
};

constinit zelConsoleLineEditor s_lineEditor;
constinit zelTerminalKeys s_terminalKeys;

void Echo(const char* bytes, size_t length)
{
    zelPlatformConsole::Get().Write(bytes, length);
}

class zelPlatformConsolePosix final : public zelPlatformConsole
{
public:
    constexpr zelPlatformConsolePosix() = default;

    void Init() override
    {
        if (!zelPlatformApp::Get().CheckParam("-stdout")) {
            m_bFailed = false;
            m_bActive = false;
            return;
        }
        m_bRealConsole = false;
        if (isatty(STDOUT_FILENO)) {
            m_bActive = true;
            m_bRealConsole = true;
        }
        if (m_bActive)
            zelPlatformApp::Get().Print("Dedicated console initialized\n");
        else
            m_bFailed = true;
    }

    bool EnsureInit() override
    {
        if (!m_bActive && !m_bFailed)
            Init();
        return IsActive();
    }

    bool IsActive() override { return m_bActive && !m_bFailed; }
    bool IsConsole() override { return m_bRealConsole; }
    bool HasFailed() override { return m_bFailed; }

    void Write(const char* bytes, size_t length) override
    {
        if (!IsActive())
            return;
        std::fwrite(bytes, 1, length, stdout);
        std::fflush(stdout);
    }

    zelStr ReadLine() override
    {
        if (!IsActive())
            return zelStr();
        const char* line = nullptr;
        if (m_pKeys) {
            line = s_lineEditor.Poll(*m_pKeys, &Echo);
        } else if (isatty(STDIN_FILENO)) {
            zelRawTerminal raw(s_terminalKeys);
            line = s_lineEditor.Poll(s_terminalKeys, &Echo);
        }
        return line ? zelStr(line) : zelStr();
    }

    void SetKeySource(zelKeySource* source) override { m_pKeys = source; }

private:
    zelKeySource* m_pKeys = nullptr;
    bool m_bFailed = false;
    bool m_bActive = false;
    bool m_bRealConsole = false;
};

constinit zelPlatformConsolePosix s_console;
}

zelPlatformConsole& zelPlatformConsole::Get()
{
    return s_console;
}
