// The command system in-process: the engine's six commands in their start-up order, the
// output of listcmds, find and terminate byte for byte, and the words Execute hands over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CvarTestKit.h"
#include "reduda/cmdSystem.h"

TEST(ZelCmdSystem, ListcmdsNamesTheSixCommandsInStartUpOrder)
{
    // The count line counts the commands listed above it.
    EXPECT_EQ(RunCmd({"listcmds"}), "... Available commands:\n"
                                    "... listcmds\n"
                                    "... find\n"
                                    "... listvars\n"
                                    "... seta\n"
                                    "... toggle\n"
                                    "... terminate\n"
                                    "... 6 commands\n");
}

TEST(ZelCmdSystem, FindListsMatchingVariablesAndCommands)
{
    DeveloperScope developerScope;
    // The variable's value appears in find's output, so it is fixed at "0" first.
    developer.StoreValue("0");
    struct Case
    {
        std::vector<const char*> words;
        const char* output;
    };
    const Case cases[] = {
        {{"find", "cvar"}, "!!! No command found: cvar\n"},
        {{"find", "LIST"}, "... \nCommands:\n... listcmds\n... listvars\n"},
        {{"find", "a", "b"}, " find <substring>\n"},
        {{"find"}, " find <substring>\n"},
        {{"find", "developer"}, "... \nCvars:\n... developer (0) - Developer mode\n"},
        {{"find", "log_"},
         "... \nCvars:\n"
         "... log_separateLogfile (0) - If true, each log channel is written to its own file.  Must be set on boot.\n"
         "... log_logStringFunc (0) - If true, write function names instead of file:line combinations to default "
         "log string.\n"},
        {{"find", ""}, "!!! No command found: \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.size() > 1 ? c.words[1] : "no text");
        EXPECT_EQ(RunCmd(c.words), c.output);
    }
}

TEST(ZelCmdSystem, FindShowsBothBlocksWithTheVariablesValue)
{
    DeveloperScope developerScope;
    jobs_enable.StoreValue("0");
    EXPECT_EQ(RunCmd({"find", "Jobs"}),
              "... \nCvars:\n"
              "... jobs_enable (0) - Enables tasks to be distributed into job threads for performance\n"
              "... jobs_concurrentThreads (-1) - Specifies number of concurrent threads to process jobs. if none "
              "specified then all jobs are executed immediately. (Requires restart)\n");
    jobs_enable.StoreValue("1");
    // "se" matches log_separateLogfile, zf_basepath and seta. The base path's current value is
    // read back because it is not fixed by the test.
    EXPECT_EQ(RunCmd({"find", "se"}),
              "... \nCvars:\n"
              "... log_separateLogfile (0) - If true, each log channel is written to its own file.  Must be set on "
              "boot.\n"
              "... zf_basepath (" +
                  std::string(zf_basepath.GetString(0)) +
                  ") - Base file path to look for files\n"
                  "... \nCommands:\n"
                  "... seta\n");
}

TEST(ZelCmdSystem, TerminatePrintsItsOneLine)
{
    EXPECT_EQ(RunCmd({"terminate"}), " This command is disabled in release builds.\n");
    // The command name ignores case, and extra words make no difference.
    EXPECT_EQ(RunCmd({"TERMINATE", "now"}), " This command is disabled in release builds.\n");
}

TEST(ZelCmdSystem, ExecuteFindsNoUnknownNameAndPrintsNothing)
{
    struct Case
    {
        std::vector<const char*> words;
    };
    // "list" and "listcmdsx" show that only whole names match. The last case passes no words at
    // all.
    const Case cases[] = {{{"nosuchcommand"}}, {{"list"}}, {{"listcmdsx"}}, {{""}}, {{}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.empty() ? "no words" : c.words[0]);
        bool ran = true;
        const std::string output = CapturedOutput(
            [&] { ran = zelCmdSystem::Get().Execute(c.words.data(), static_cast<uint32_t>(c.words.size())); });
        EXPECT_FALSE(ran);
        EXPECT_EQ(output, "");
    }
}

TEST(ZelCmdSystem, ExecuteTakesSixtyFourWordsCutAt1023Bytes)
{
    const std::string longWord(2000, 'w');
    std::vector<std::string> texts;
    for (int i = 0; i < 70; ++i)
        texts.push_back("word" + std::to_string(i));
    texts[1] = longWord;
    std::vector<const char*> words = {"terminate"};
    for (int i = 1; i < 70; ++i)
        words.push_back(texts[i].c_str());
    // Of 70 words only 64 are kept, and the 2000-byte word 1 is cut to 1023 bytes. The 3 comes
    // back as UserIndex.
    RunCmd(words, 3);
    EXPECT_EQ(zelCmdSystem::ArgCount(), 64u);
    EXPECT_EQ(zelCmdSystem::UserIndex(), 3);
    EXPECT_STREQ(zelCmdSystem::Arg(0), "terminate");
    EXPECT_EQ(std::string(zelCmdSystem::Arg(1)), longWord.substr(0, 1023));
    EXPECT_STREQ(zelCmdSystem::Arg(63), "word63");

    // A shorter command leaves no word of the longer one behind.
    RunCmd({"terminate", "one"});
    EXPECT_EQ(zelCmdSystem::ArgCount(), 2u);
    EXPECT_EQ(zelCmdSystem::UserIndex(), 0);
    EXPECT_STREQ(zelCmdSystem::Arg(1), "one");
    for (uint32_t i = 2; i < zelCmdSystem::MaxWords; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(zelCmdSystem::Arg(i), "");
    }
}
