// The console's typed line, fed from a list of keys, and the inactive console.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/platformConsole.h"

namespace
{
// A key source over a queue of key codes: KeyWaiting is true while any remain, and ReadKey hands
// out the oldest, so the editor sees keys in the order Type queued them.
class ListedKeys final : public zelKeySource
{
public:
    bool KeyWaiting() override { return !m_keys.empty(); }
    // Must only be called while KeyWaiting is true; front() on an empty deque is undefined.
    int ReadKey() override
    {
        const int key = m_keys.front();
        m_keys.pop_front();
        return key;
    }
    // Each character of the string becomes one key, queued after any keys not yet read.
    void Type(const std::string& keys) { m_keys.insert(m_keys.end(), keys.begin(), keys.end()); }

    std::deque<int> m_keys;
};

// Every echo of every Poll lands here, so each test clears it before its first Poll.
std::string s_echo;
void RecordEcho(const char* bytes, size_t length)
{
    s_echo.append(bytes, length);
}
}

TEST(ZelConsole, TypedKeysMakeALineOnlyAtEnter)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> calls; // the keys that arrive before each call
        std::vector<std::string> lines; // what each call gives ("" for none)
        std::string echo;
    };
    // The echoes show how keys are drawn: a backspace that erases echoes "\b \b", a backspace on
    // an empty line is kept and echoed as typed, and Enter echoes itself and then "\n". A "\n"
    // with more keys waiting in the same call is kept in the line, so "ab\ncd" becomes one line at
    // the next call's Enter.
    const Case cases[] = {
        {"backspace erases", {"a", "b", "\b", "c", "\n"}, {"", "", "", "", "ac"}, "ab\b \bc\n\n"},
        {"carriage return ends", {"xy\r"}, {"xy"}, "xy\r\n"},
        {"backspace on an empty line is kept", {"\b\n"}, {"\b"}, "\b\n\n"},
        {"enter alone gives nothing", {"\n", "z\n"}, {"", "z"}, "\n\n" "z\n\n"},
        {"no keys", {"", ""}, {"", ""}, ""},
        {"a line end inside the keys of one call", {"ab\ncd", "\n"}, {"", "ab\ncd"}, "ab\ncd\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zelConsoleLineEditor editor;
        ListedKeys keys;
        s_echo.clear();
        for (size_t i = 0; i < c.calls.size(); ++i) {
            keys.Type(c.calls[i]);
            const char* line = editor.Poll(keys, &RecordEcho);
            EXPECT_EQ(line ? std::string(line) : std::string(), c.lines[i]) << "call " << i;
            EXPECT_TRUE(keys.m_keys.empty());
        }
        EXPECT_EQ(s_echo, c.echo);
    }
}

TEST(ZelConsole, AFullLineKeepsNoMoreKeys)
{
    zelConsoleLineEditor editor;
    ListedKeys keys;
    s_echo.clear();
    keys.Type(std::string(zelConsoleLineEditor::LineSize - 2, 'k') + "\n");
    const char* line = editor.Poll(keys, &RecordEcho);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(std::string(line), std::string(zelConsoleLineEditor::LineSize - 2, 'k'));

    // 1023 characters fill the line; the key after them is echoed, not kept, and a
    // backspace makes room for Enter again.
    keys.Type(std::string(zelConsoleLineEditor::LineSize - 1, 'm') + "n");
    // No Enter arrived, so there is no line; the 'n' found the line already full.
    EXPECT_EQ(editor.Poll(keys, &RecordEcho), nullptr);
    keys.Type("\b\n");
    line = editor.Poll(keys, &RecordEcho);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(std::string(line), std::string(zelConsoleLineEditor::LineSize - 2, 'm'));
}

TEST(ZelConsole, InactiveConsoleReadsNoKeys)
{
    // The test program runs without "-stdout": its console stays inactive.
    zelPlatformConsole& console = zelPlatformConsole::Get();
    EXPECT_FALSE(console.EnsureInit());
    EXPECT_FALSE(console.IsConsole());
    ListedKeys keys;
    keys.Type("typed\n");
    console.SetKeySource(&keys);
    EXPECT_STREQ(console.ReadLine().c_str(), "");
    // The source is cleared before keys is destroyed, so the console keeps no pointer to it.
    console.SetKeySource(nullptr);
    // Six keys, the five letters of "typed" and the "\n", are all still queued.
    EXPECT_EQ(keys.m_keys.size(), 6u);
}
