// The portable part of the console: the line typed key by key.
#include "platform/platformConsole.h"

#include <cstring>

namespace
{
constexpr int KeyBackspace = 8;
}

const char* zelConsoleLineEditor::Poll(zelKeySource& keys, EchoFunction echo)
{
    while (keys.KeyWaiting()) {
        const int key = keys.ReadKey();
        const char c = static_cast<char>(key);
        if (key == KeyBackspace && m_uTyped > 0) {
            m_typed[--m_uTyped] = '\0';
            echo("\b ", 2);
        } else if (m_uTyped < LineSize - 1) {
            // The line stays NUL-terminated within its buffer: a key typed when it is
            // full is echoed but not kept.
            m_typed[m_uTyped++] = c;
            m_typed[m_uTyped] = '\0';
        }
        echo(&c, 1);
    }
    if (m_uTyped == 0 || (m_typed[m_uTyped - 1] != '\n' && m_typed[m_uTyped - 1] != '\r'))
        return nullptr;
    echo("\n", 1);
    std::memcpy(m_completed, m_typed, m_uTyped - 1);
    m_completed[m_uTyped - 1] = '\0';
    m_uTyped = 0;
    m_typed[0] = '\0';
    return m_completed;
}
