// What a test says about a program it started: the failed start's reason, or the end,
// with a Windows status in hex so that it reads as one.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "ProgramEnd.h"

TEST(ZelProgramEnd, DescribesHowAProgramWent)
{
    struct Case
    {
        zelProgramEnd m_end;
        std::string m_expected;
    };
    const Case cases[] = {
        {{false, "CreateProcessW failed: error 1359 (Internal error.)"},
         "p did not start: CreateProcessW failed: error 1359 (Internal error.)"},
        {{true, "", true, 0}, "p exited with 0"},
        {{true, "", true, 255}, "p exited with 255"},
        {{true, "", true, static_cast<int>(0xC0000135u)}, "p exited with -1073741515 (0xC0000135)"},
        {{true, "", true, -1}, "p exited with -1 (0xFFFFFFFF)"},
        {{true, "", true, 256}, "p exited with 256 (0x00000100)"},
        {{true, "", false, -1, true}, "p aborted"},
        {{true, "", false, -1, false}, "p ended by a signal"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DescribeEnd("p", c.m_end), c.m_expected);
}

// Error 2 is a missing file on both systems: the text is the system's own, on one line.
TEST(ZelProgramEnd, AFailedCallGivesItsNameTheCodeAndTheSystemsText)
{
    const std::string failure = SystemCallFailure("OpenThing", 2);
    const std::string start = "OpenThing failed: error 2 (";
    ASSERT_EQ(failure.substr(0, start.size()), start);
    std::string text = failure.substr(start.size());
    EXPECT_EQ(text.back(), ')');
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << failure;
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_NE(text.find("file"), std::string::npos) << failure;
}
