#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestUtil.h"

namespace
{
namespace fs = std::filesystem;

// The definition modes never open the archive: a -file path that does not exist
// still gives the files, and a failure is reported, not passed off as success.
TEST(DefsModes, WriteWithoutAnArchiveAndReportEachFile)
{
    struct Case
    {
        const char* mode;
        bool blocked;   // ./dumpfmt is a file, so nothing can be written
        const char* output;
        std::vector<fs::path> files;
    };
    const Case cases[] = {
        {"-defs", false, "Wrote defs/actors.json successfully\nWrote defs/states.json successfully\n",
         {"dumpfmt/defs/actors.json", "dumpfmt/defs/states.json"}},
        {"-linespecs", false, "Wrote defs/lines.txt successfully\n", {"dumpfmt/defs/lines.txt"}},
        {"-defs", true, "Error writing defs/actors.json\nError writing defs/states.json\n", {}},
        {"-linespecs", true, "Error writing defs/lines.txt\n", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.mode) + (c.blocked ? " blocked" : ""));
        kegtest::ScratchDir scratch;
        if (c.blocked)
            kegtest::WriteFile("dumpfmt", {'x'});
        const kegtest::RunResult run =
            kegtest::RunProgram(std::string("'") + KEGSPLIT_EXE + "' -file missing/none.keg " + c.mode);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.output, c.output);
        for (const fs::path& file : c.files)
            EXPECT_GT(fs::file_size(file), 0u) << file;
        if (!c.blocked)
        {
            EXPECT_EQ(std::distance(fs::directory_iterator("dumpfmt/defs"), fs::directory_iterator()),
                      std::ptrdiff_t(c.files.size()));
        }
    }
}
}
