/*
 * Tests the platform helpers: creating and querying directories, whole-file writes that leave no
 * partial file, and the exit paths of fatalError, infoExit and the E_ allocators. The death tests
 * run each call in a child process and match its exit status and stderr against a regular
 * expression. An exit with -1 shows up there as status 255.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Memory.h"
#include "Platform.h"
#include "FullVolume.h"
#include "TestUtil.h"

namespace fs = std::filesystem;

TEST(Platform, MakeDirectoryIsOneLevelAndAcceptsAnExistingDirectory)
{
    kegtest::ScratchDir dir;
    EXPECT_TRUE(makeDirectory("./dumpfmt"));
    EXPECT_TRUE(fs::is_directory("dumpfmt"));
    EXPECT_TRUE(makeDirectory("./dumpfmt"));
    // Only one level is made, so the parent 'missing' is not created along the way.
    EXPECT_FALSE(makeDirectory("./missing/child"));
    EXPECT_FALSE(fs::exists("missing"));
}

TEST(Platform, FileExistsAndIsDirectory)
{
    kegtest::ScratchDir dir;
    fs::create_directory("folder");
    kegtest::WriteFile("file.bin", {1, 2, 3});

    EXPECT_TRUE(fileExists("file.bin"));
    EXPECT_FALSE(fileExists("folder"));
    EXPECT_FALSE(fileExists("nothing"));

    EXPECT_TRUE(isDirectory("folder"));
    EXPECT_FALSE(isDirectory("file.bin"));
    EXPECT_FALSE(isDirectory("nothing"));
    // An empty or null path is taken as a directory.
    EXPECT_TRUE(isDirectory(""));
    EXPECT_TRUE(isDirectory(nullptr));
}

TEST(Platform, WriteWholeFileWritesEveryByteOrLeavesNothing)
{
    kegtest::ScratchDir dir;
    const kegtest::Bytes data = {0, 1, 2, 255, 10, 13};
    ASSERT_TRUE(WriteWholeFile("out.bin", data.data(), data.size()));
    EXPECT_EQ(kegtest::ReadFile("out.bin"), data);

    EXPECT_FALSE(WriteWholeFile("no/such/dir.bin", data.data(), data.size()));
    EXPECT_FALSE(fs::exists("no"));
}

TEST(Platform, WriteWholeFileRemovesAShortFile)
{
    kegtest::FullVolume volume;
    ASSERT_TRUE(volume.ready());
    // Larger than a stream buffer, and small enough to sit in one.
    for (size_t size : {size_t(100000), size_t(10)})
    {
        SCOPED_TRACE(size);
        const kegtest::Bytes data(size, 7);
        {
            const auto filled = volume.fill();
            EXPECT_FALSE(WriteWholeFile("full.bin", data.data(), data.size()));
        }
        // Whether the write fails at once or only at the final flush, no file named full.bin
        // remains.
        EXPECT_FALSE(fs::exists("full.bin"));
    }
}

TEST(PlatformDeathTest, FatalErrorShowsTheMessageAndExitsWithMinusOne)
{
    EXPECT_EXIT(fatalError("broken %d", 42), testing::ExitedWithCode(255), "^kegsplit: broken 42\n$");
    EXPECT_EXIT(E_Free(nullptr), testing::ExitedWithCode(255), "E_Free: attempt to free null pointer");
    // Half the address space cannot be allocated, so the allocator must report the size it asked
    // for and exit.
    EXPECT_EXIT(E_Calloc(size_t(-1) / 2), testing::ExitedWithCode(255),
                "E_Calloc: failed on allocation of [0-9]+ bytes");
    EXPECT_EXIT(E_Realloc(nullptr, size_t(-1) / 2), testing::ExitedWithCode(255),
                "E_Realloc: failed on allocation of [0-9]+ bytes");
    EXPECT_EXIT(infoExit("done"), testing::ExitedWithCode(0), "kegsplit: done");
}

TEST(PlatformDeathTest, AMessageTheUserIsNotShownStillEndsTheProcess)
{
    EXPECT_EXIT(
        {
            Platform.askMessageBox = [](const char*, const char*, int) { return 0; };
            fatalError("hidden");
        },
        testing::ExitedWithCode(255), "^$");
}

TEST(PlatformDeathTest, ASecondExitRequestNeverReturnsToItsCaller)
{
    // A fatal error raised while the process is already exiting (here from an exit
    // handler) must not return into code that relies on it not returning.
    EXPECT_EXIT(
        {
            std::atexit([] { fatalError("during exit"); });
            Platform.exitSuccess();
        },
        testing::ExitedWithCode(255), "kegsplit: during exit");
}

TEST(PlatformDeathTest, LongMessagesAreCutTo1023Characters)
{
    const std::string longText(2000, 'x');
    // 2000 characters go in, and the regex allows exactly 1023 between the prefix and the newline.
    EXPECT_EXIT(fatalError("%s", longText.c_str()), testing::ExitedWithCode(255),
                "^kegsplit: x{1023}\n$");
}
