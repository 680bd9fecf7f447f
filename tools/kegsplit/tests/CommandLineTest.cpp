#include <gtest/gtest.h>

#include "CommandLine.h"
#include "TestUtil.h"

TEST(CommandLine, FindArgAndFindArgValue)
{
    kegtest::ArgsScope args({"kegsplit", "-file", "a.keg", "-list", "-FILE", "-transp"});
    EXPECT_EQ(FindArg("-file"), 1);
    EXPECT_EQ(FindArgValue("-file"), 2);
    EXPECT_EQ(FindArg("-list"), 3);
    EXPECT_EQ(FindArg("-File"), 0);     // case-sensitive
    EXPECT_EQ(FindArg("kegsplit"), 0);  // the program path is never matched
    EXPECT_EQ(FindArg("-transp"), 5);
    EXPECT_EQ(FindArgValue("-transp"), 0);  // a value-taking switch given last counts as absent
    EXPECT_EQ(FindArgValue("-missing"), 0);
}

TEST(CommandLine, NothingMatchesWithoutArguments)
{
    kegtest::ArgsScope args({"kegsplit"});
    EXPECT_EQ(FindArg("kegsplit"), 0);
    EXPECT_EQ(FindArgValue("-file"), 0);
}
