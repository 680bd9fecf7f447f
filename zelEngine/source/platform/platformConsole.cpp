// The portable part of the console: start-up and its state, and the line typed key by
// key.
#include "platform/platformConsole.h"

#include <cstring>

#include "platform/platformApp.h"

namespace
{
constexpr int KeyBackspace = 8;

// constinit: one editor serves every ReadLine for the whole process, so a partly typed line
// carries over between calls.
constinit zelConsoleLineEditor s_lineEditor;

void Echo(const char* bytes, size_t length)
{
    zelPlatformConsole::Get().Write(bytes, length);
}
}

const char* zelConsoleLineEditor::Poll(zelKeySource& keys, EchoFunction echo)
{
    while (keys.KeyWaiting()) {
        const int key = keys.ReadKey();
        const char c = static_cast<char>(key);
        // With nothing typed, a backspace falls to the next branch and is kept like any other key.
        if (key == KeyBackspace && m_uTyped > 0) {
            m_typed[--m_uTyped] = '\0';
            // Together with the echo of the key itself below, this gives back, space, back, which
            // erases the last character on screen.
            echo("\b ", 2);
        } else if (m_uTyped < LineSize - 1) {
            // The line stays NUL-terminated within its buffer: a key typed when it is
            // full is echoed but not kept.
            m_typed[m_uTyped++] = c;
            m_typed[m_uTyped] = '\0';
        }
        echo(&c, 1);
    }
    // A line is complete only when the last kept key is '\n' or '\r'.
    if (m_uTyped == 0 || (m_typed[m_uTyped - 1] != '\n' && m_typed[m_uTyped - 1] != '\r'))
        return nullptr;
    echo("\n", 1);
    // Copies all but the final key: "ab\n" with m_uTyped 3 gives "ab".
    std::memcpy(m_completed, m_typed, m_uTyped - 1);
    m_completed[m_uTyped - 1] = '\0';
    m_uTyped = 0;
    m_typed[0] = '\0';
    return m_completed;
}

void zelPlatformConsoleCommon::Init()
{
    // CheckParam gives 0 when the switch is absent.
    if (!zelPlatformApp::Get().CheckParam("-stdout")) {
        m_bFailed = false;
        m_bActive = false;
        return;
    }
    m_bRealConsole = false;
    switch (OpenOutput()) {
    case Output::RealConsole:
        m_bActive = true;
        m_bRealConsole = true;
        break;
    case Output::OpenedConsole:
        m_bActive = true;
        break;
    // Both flags stay clear here, so the m_bFailed branch below stops EnsureInit from trying
    // again.
    case Output::None:
        break;
    }
    if (m_bActive)
        zelPlatformApp::Get().Print("Dedicated console initialized\n");
    else
        m_bFailed = true;
}

bool zelPlatformConsoleCommon::EnsureInit()
{
    // Without "-stdout", Init leaves both flags clear, so every call here runs Init again.
    if (!m_bActive && !m_bFailed)
        Init();
    return IsActive();
}

bool zelPlatformConsoleCommon::IsActive()
{
    return m_bActive && !m_bFailed;
}

bool zelPlatformConsoleCommon::IsConsole()
{
    return m_bRealConsole;
}

bool zelPlatformConsoleCommon::HasFailed()
{
    return m_bFailed;
}

zelStr zelPlatformConsoleCommon::ReadLine()
{
    if (!IsActive())
        return zelStr();
    // A test's key source takes precedence over the platform's keyboard.
    zelKeySource* keys = m_pKeys ? m_pKeys : PlatformKeys();
    const char* line = keys ? s_lineEditor.Poll(*keys, &Echo) : nullptr;
    // No console, no keyboard and no completed line all give an empty string.
    return line ? zelStr(line) : zelStr();
}

void zelPlatformConsoleCommon::SetKeySource(zelKeySource* source)
{
    m_pKeys = source;
}
