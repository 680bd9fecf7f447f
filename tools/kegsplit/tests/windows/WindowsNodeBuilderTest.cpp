// The node builder found next to kegsplit and started from a folder whose name holds
// letters outside ASCII: the program's path and the start go through UTF-16, where the
// ANSI calls would have named another folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "MapDriver.h"
#include "MapTestSupport.h"
#include "NodeBuilder.h"
#include "TestUtil.h"

namespace
{
namespace fs = std::filesystem;

const fs::path NonAsciiFolder = fs::path(u8"Werkzeuge für Karten ŝ");
using kegtest::Utf8;

// The system's start of the node builder, and the error of a start that failed, kept
// right after the call.
decltype(NodeBuilderCalls::startProcess) realStart = nullptr;
std::string startError;

bool StartKeepingTheError(const char* program, const char* const* argv)
{
    if (realStart(program, argv))
        return true;
    startError = kegtest::SystemCallFailure("CreateProcessW", GetLastError());
    return false;
}

// Waits until the stand-in node builder has written its WAD; its arguments after
// argv[0], one per line, or empty when it never did.
std::string ArgumentsAfterTheProgram(const fs::path& built)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(built) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string arguments = kegtest::ReadText(built);
    const size_t firstLine = arguments.find('\n');
    return firstLine == std::string::npos ? std::string() : arguments.substr(firstLine + 1);
}
}

TEST(WindowsNodeBuilder, RealStartOfAProgramInANonAsciiFolder)
{
    kegtest::ScratchDir scratch;
    const fs::path programDir = scratch.path() / NonAsciiFolder;
    fs::create_directory(programDir);
    fs::copy_file(NODEBUILDER_DOUBLE, programDir / NodeBuilderProgramName);
    maptest::NodeBuilderCapture capture(Utf8(programDir / "kegsplit.exe"));
    capture.useRealStart();
    realStart = NodeBuilderSystem().startProcess;
    startError.clear();
    NodeBuilderSystem().startProcess = StartKeepingTheError;
    fs::create_directory("out");

    testing::internal::CaptureStdout();
    StartNodeBuilder("./in.wad", "./out/built.wad");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << startError;
    EXPECT_EQ(ArgumentsAfterTheProgram("out/built.wad"), "-c\n-X\n-o./out/built.wad\n./in.wad\n");
}

TEST(WindowsNodeBuilder, KegsplitInANonAsciiFolderFindsAndStartsItsNodeBuilder)
{
    const fs::path archive = fs::absolute(SAMPLE_ARCHIVE);
    kegtest::ScratchDir scratch;
    const fs::path programDir = scratch.path() / NonAsciiFolder;
    fs::create_directory(programDir);
    fs::copy_file(KEGSPLIT_EXE, programDir / "kegsplit.exe");
    fs::copy_file(NODEBUILDER_DOUBLE, programDir / NodeBuilderProgramName);

    const kegtest::RunResult run =
        kegtest::RunProgram("'" + Utf8(programDir / "kegsplit.exe") + "' -file '" + Utf8(archive) + "' -convert");
    EXPECT_EQ(run.exitCode, 0) << kegtest::ExitCodeText(run.exitCode) << "\n" << run.errors;
    EXPECT_EQ(run.output.find("NB: zdbsp is not installed"), std::string::npos);
    EXPECT_EQ(run.output.find("GetModuleFileName"), std::string::npos);
    EXPECT_EQ(run.output.find("failed to CreateProcess"), std::string::npos);
    EXPECT_EQ(ArgumentsAfterTheProgram("dumpfmt/MAP01/MAP01.wad"),
              "-c\n-X\n-o./dumpfmt/MAP01/MAP01.wad\n./dumpfmt/MAP01/MAP01_udmf.wad\n");
    // Every map's node builder is done before the scratch folder goes.
    for (uint32_t number = 2; number <= MapCount; ++number)
    {
        char name[8];
        std::snprintf(name, sizeof name, "MAP%02u", number);
        EXPECT_FALSE(ArgumentsAfterTheProgram(fs::path("dumpfmt") / name / (std::string(name) + ".wad")).empty())
            << name;
    }
}
