/*
 * Drives kegsplit's run modes on small archives built with KegBuilder. Some runs happen in process
 * through RunCommandLine, DumpSounds and DumpConverted, others as a separate program through
 * RunProgram. In-process runs set the arguments with ArgsScope and capture stdout, then compare
 * the printed report line by line and the files written under dumpraw or dumpfmt. The RunModes
 * fixture gives each test a scratch directory and afterwards resets the global TransparentIndex
 * and ContentLittleEndian, since command-line runs change them. Name and converter tables are
 * handed in as ContentTables, so each test chooses which kegnums have names, palettes and
 * converters.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "ConvertRequest.h"
#include "FullVolume.h"
#include "KegBuilder.h"
#include "RunModes.h"
#include "RunSettings.h"
#include "TestUtil.h"

namespace fs = std::filesystem;
using kegtest::Bytes;
using kegtest::KegBuilder;

namespace
{
// The fixture's three payloads. PackedB's long run of one byte gives the packed entry something to
// compress.
const Bytes RawA = {'r', 'a', 'w'};
const Bytes PackedB(100, 'a');
const Bytes SoundC = {'R', 'I', 'F', 'F'};

// Two groups: three type-1 entries (raw, packed, absent) from kegnum 10, and one
// type-5 entry at kegnum 1.
void WriteFixture(const char* name)
{
    KegBuilder keg;
    // Kegnums count up from the group's start, so these entries are 10, 11 and 12.
    keg.group(1, 10).raw(RawA).packed(PackedB).absent();
    keg.group(5, 1).raw(SoundC);
    ASSERT_TRUE(keg.writeTo(name));
}

std::string RunInProcess(std::initializer_list<const char*> args, int* exitCode = nullptr)
{
    kegtest::ArgsScope scope(args);
    // Capture starts once the arguments are in place and ends after the run, so only this run's
    // stdout is returned.
    testing::internal::CaptureStdout();
    const int code = RunCommandLine();
    if (exitCode)
        *exitCode = code;
    return testing::internal::GetCapturedStdout();
}

class RunModes : public testing::Test
{
protected:
    void TearDown() override
    {
        // Restores index 255 and ContentLittleEndian off, the values a run without -transp or
        // -little leaves in place.
        TransparentIndex = 255;
        ContentLittleEndian = false;
    }
    kegtest::ScratchDir m_dir;
};

std::string Quoted(const std::string& s)
{
    // Single quotes let the shell take a path with spaces as one argument.
    return "'" + s + "'";
}
}

TEST_F(RunModes, ListPrintsTheIndexExactly)
{
    WriteFixture("fixture.keg");
    int code = -1;
    // The data starts at 0x54 (84). The 3 raw bytes end at 0x57 and the 18 packed ones at 0x69.
    // The absent entry and the sound both show offset 0x69 because the absent one has length 0.
    EXPECT_EQ(RunInProcess({"kegsplit", "-file", "fixture.keg", "-list"}, &code),
              "KEG file 'fixture.keg': 2 entries\n"
              "Entry 0: kegnum 10, type 1, subentries: 3\n"
              "\tSubentry 0: length 3, offset 0x54, compression 0\n"
              "\tSubentry 1: length 18, offset 0x57, compression 1\n"
              "\tSubentry 2: length 0, offset 0x69, compression 0\n"
              "Entry 1: kegnum 1, type 5, subentries: 1\n"
              "\tSubentry 0: length 4, offset 0x69, compression 0\n");
    EXPECT_EQ(code, 0);
    // Listing writes no output folders.
    EXPECT_FALSE(fs::exists("dumpraw"));
    EXPECT_FALSE(fs::exists("dumpfmt"));
}

TEST_F(RunModes, DumpRawWritesEveryResourceAsStoredOrUnpacked)
{
    WriteFixture("data.old.bin");
    // Only the last extension is cut from the archive name, giving the stem data.old. Files are
    // named stem_kegnum_type.raw.
    EXPECT_EQ(RunInProcess({"kegsplit", "-file", "data.old.bin", "-dumpraw"}),
              "KEG file 'data.old.bin': 2 entries\n"
              "Dumped './dumpraw/data.old_10_1.raw'\n"
              "Dumped './dumpraw/data.old_11_1.raw'\n"
              "ERROR: Failed to load lump with kegnum 12, type 1\n"
              "Dumped './dumpraw/data.old_1_5.raw'\n");
    EXPECT_EQ(kegtest::ReadFile("dumpraw/data.old_10_1.raw"), RawA);
    // The packed entry is written unpacked, equal to the 100 bytes it was built from.
    EXPECT_EQ(kegtest::ReadFile("dumpraw/data.old_11_1.raw"), PackedB);
    EXPECT_EQ(kegtest::ReadFile("dumpraw/data.old_1_5.raw"), SoundC);
}

TEST_F(RunModes, DumpRawReportsAFileItCannotCreate)
{
    WriteFixture("fixture.keg");
    // A directory with the first output's name makes its open fail, and the run still goes on to
    // the next resource.
    fs::create_directories("dumpraw/fixture_10_1.raw");  // a directory in the way
    const std::string out = RunInProcess({"kegsplit", "-file", "fixture.keg", "-dumpraw"});
    EXPECT_NE(out.find("ERROR: Couldn't open './dumpraw/fixture_10_1.raw' for output\n"), std::string::npos);
    EXPECT_NE(out.find("Dumped './dumpraw/fixture_11_1.raw'\n"), std::string::npos);
}

// Every resource that cannot reach a full volume is reported, and no file is left
// cut short, whatever letters the archive's name gives the files.
TEST(DumpRawOnAFullVolume, ReportsEveryFailedWriteAndLeavesNoFile)
{
    kegtest::ScratchDir inputs;
    WriteFixture("fixture.keg");
    fs::copy_file("fixture.keg", kegtest::PathFromUtf8("Archiv ŝ.keg"));
    kegtest::FullVolume volume;
    ASSERT_TRUE(volume.ready());
    // dumpraw is made before the volume fills and is reused for both archives.
    fs::create_directory("dumpraw");
    for (const std::string stem : {"fixture", "Archiv ŝ"})
    {
        SCOPED_TRACE(stem);
        // The archive is named by its full path under inputs, converted to UTF-8 for the argument
        // list.
        const std::string archive = kegtest::Utf8(inputs.path() / kegtest::PathFromUtf8(stem + ".keg"));
        // Captured outside the filled span: the capture is a file of its own.
        kegtest::ArgsScope scope({"kegsplit", "-file", archive.c_str(), "-dumpraw"});
        testing::internal::CaptureStdout();
        {
            const auto filled = volume.fill();
            RunCommandLine();
        }
        const std::string out = testing::internal::GetCapturedStdout();
        // Each of the three resources that load must report a failed write and none a success, and
        // dumpraw must stay empty.
        for (const char* suffix : {"_10_1.raw", "_11_1.raw", "_1_5.raw"})
            EXPECT_NE(out.find("ERROR: Couldn't write to './dumpraw/" + stem + suffix + "'\n"), std::string::npos)
                << out;
        EXPECT_EQ(out.find("Dumped"), std::string::npos) << out;
        EXPECT_TRUE(fs::is_empty("dumpraw"));
    }
}

TEST(ArchiveStem, IsTheLastComponentWithoutItsLastExtension)
{
    struct Case
    {
        const char* path;
        const char* stem;
    };
    // Separators may be / or a backslash, only the last dot is cut, and a dot in a folder name is
    // not taken as an extension.
    const Case cases[] = {
        {"data.old.bin", "data.old"}, {"dir/game.keg", "game"}, {"c:\\games\\GAME.KEG", "GAME"},
        {"noext", "noext"},           {"dir.d/noext", "noext"},
    };
    for (const Case& c : cases)
    {
        char buffer[64];
        EXPECT_STREQ(ArchiveStem(c.path, buffer, sizeof buffer), c.stem) << c.path;
    }
}

TEST_F(RunModes, DumpSoundsWritesNamedSoundsOnly)
{
    KegBuilder keg;
    // These are kegnums 0 to 4, and the names cover 0 to 3. The empty names at 0 and 3 are
    // skipped, and the packed sound at 2 is written unpacked. The absent one at 4 is reported as a
    // load failure even though the name table has no entry for it.
    keg.group(5, 0).raw(Bytes{0}).raw(Bytes{1, 1}).packed(Bytes(50, 2)).raw(Bytes{3}).absent();
    // A type-1 group, which DumpSounds leaves alone.
    keg.group(1, 1).raw(Bytes{9});
    ASSERT_TRUE(keg.writeTo("sfx.keg"));
    const char* const names[] = {"", "one.wav", "two.wav", ""};
    const ContentTables tables{{}, names};

    testing::internal::CaptureStdout();
    EXPECT_TRUE(DumpSounds("sfx.keg", tables));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "KEG file 'sfx.keg': 2 entries\n"
              "ERROR: Failed to load lump with kegnum 4, type 5\n");
    EXPECT_EQ(kegtest::ReadFile("dumpfmt/sounds/one.wav"), (Bytes{1, 1}));
    EXPECT_EQ(kegtest::ReadFile("dumpfmt/sounds/two.wav"), Bytes(50, 2));
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator("dumpfmt/sounds"))
        files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"one.wav", "two.wav"}));
}

// A sound whose kegnum lies past the end of the name table loads and is passed over:
// the table is never read beyond its end (the sanitizer run would see it).
TEST_F(RunModes, DumpSoundsPassesOverSoundsBeyondTheNameTable)
{
    KegBuilder keg;
    // These are kegnums 1 to 3, but names exist only for 0 and 1, so 2 and 3 load without a
    // message and are written nowhere.
    keg.group(5, 1).raw(Bytes{1}).raw(Bytes{2}).raw(Bytes{3});
    ASSERT_TRUE(keg.writeTo("sfx.keg"));
    const char* const names[] = {"", "one.wav"};
    testing::internal::CaptureStdout();
    EXPECT_TRUE(DumpSounds("sfx.keg", ContentTables{{}, names}));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "KEG file 'sfx.keg': 1 entries\n");
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator("dumpfmt/sounds"))
        files.push_back(e.path().filename().string());
    EXPECT_EQ(files, (std::vector<std::string>{"one.wav"}));
    EXPECT_EQ(kegtest::ReadFile("dumpfmt/sounds/one.wav"), Bytes{1});
}

TEST_F(RunModes, DumpSoundsWarnsWhenASoundCannotBeWritten)
{
    KegBuilder keg;
    keg.group(5, 1).raw(Bytes{1});
    ASSERT_TRUE(keg.writeTo("sfx.keg"));
    // A directory at the sound's path makes the write fail, and only a warning is printed.
    fs::create_directories("dumpfmt/sounds/one.wav");
    const char* const names[] = {"", "one.wav"};
    testing::internal::CaptureStdout();
    DumpSounds("sfx.keg", ContentTables{{}, names});
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "KEG file 'sfx.keg': 1 entries\nWarning: couldn't write ./dumpfmt/sounds/one.wav\n");
}

namespace
{
struct Seen
{
    uint32_t kegnum;
    std::string basePath;
    Bytes data;
    uint8_t firstPaletteByte;
    const ExtraList* extraList;
};
std::vector<Seen> g_seen;

bool RecordingConverter(const ConvertRequest& r)
{
    // The base path is copied into a std::string, the palette is recorded by its first byte, and
    // the extra list is kept as a pointer so identity can be checked.
    g_seen.push_back({r.kegnum, r.basePath.c_str(), Bytes(r.data, r.data + r.size), r.palette[0], r.extraList});
    return r.size != 1;  // a one-byte resource "fails" to convert
}
}

TEST_F(RunModes, ConvertWalksTypeOneResourcesThroughTheConverterOfTheirKind)
{
    // Kegnums 1 and 2 hold full 768-byte palettes, and 3 holds a palette one byte short.
    Bytes palette1(768, 11), palette2(768, 22), shortPalette(767, 33);
    KegBuilder keg;
    keg.group(1, 1).raw(palette1).raw(palette2).raw(shortPalette);
    // These are kegnums 20 to 25. Kegnum 22 is a single byte, which RecordingConverter fails, and
    // 25 is absent.
    keg.group(1, 20).raw(Bytes{7, 7}).packed(Bytes(40, 8)).raw(Bytes{5}).raw(Bytes{6, 6}).raw(Bytes{4, 4}).absent();
    keg.group(1, 90).raw(Bytes{1, 2});  // no row: skipped without a message
    keg.group(2, 20).raw(Bytes{3, 3});  // not type 1: never walked
    ASSERT_TRUE(keg.writeTo("conv.keg"));

    static const int kindValues[] = {2, 3};
    static const ExtraList kinds{kindValues, 2};
    const ResourceInfo rows[] = {
        {"first", ResourceKind::Picture, 20, 2, nullptr},
        {"second", ResourceKind::ShapesMixed, 21, 1, &kinds},
        {"third", ResourceKind::Picture, 22, 0, nullptr},   // no palette: keeps the last one
        {"fourth", ResourceKind::Font, 23, 3, nullptr},     // palette of 767 bytes: kept, with a warning
        {"fifth", ResourceKind::NoConverter, 24, 1, nullptr},
        {"sixth", ResourceKind::Picture, 25, 1, nullptr},   // not in the archive
        {"pal", ResourceKind::Palette, 1, 0, nullptr},
    };
    // Kinds left without an entry here, NoConverter and Palette, are passed over with no message.
    Converter converters[ResourceKindCount] = {};
    converters[size_t(ResourceKind::Picture)] = RecordingConverter;
    converters[size_t(ResourceKind::ShapesMixed)] = RecordingConverter;
    converters[size_t(ResourceKind::Font)] = RecordingConverter;

    g_seen.clear();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(DumpConverted("conv.keg", ContentTables{rows, {}}, converters));
    // The report follows the row order. third fails in the converter, fourth warns about palette 3
    // but still converts, fifth and pal print nothing, and sixth fails to load.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "KEG file 'conv.keg': 4 entries\n"
              "Converted './dumpfmt/first'\n"
              "Converted './dumpfmt/second'\n"
              "ERROR: Couldn't convert './dumpfmt/third'\n"
              "Warning: could not load palette 3\n"
              "Converted './dumpfmt/fourth'\n"
              "ERROR: Failed to load lump with kegnum 25, type 1\n");
    EXPECT_TRUE(fs::is_directory("dumpfmt"));

    // There are four calls. first gets palette 2 (22), and second gets palette 1 (11) with the
    // kinds list. third and fourth still carry palette 1, since their own rows gave nothing new.
    ASSERT_EQ(g_seen.size(), 4u);
    EXPECT_EQ(g_seen[0].kegnum, 20u);
    EXPECT_EQ(g_seen[0].data, (Bytes{7, 7}));
    EXPECT_EQ(g_seen[0].firstPaletteByte, 22);
    EXPECT_EQ(g_seen[1].basePath, "./dumpfmt/second");
    EXPECT_EQ(g_seen[1].data, Bytes(40, 8));
    EXPECT_EQ(g_seen[1].firstPaletteByte, 11);
    EXPECT_EQ(g_seen[1].extraList, &kinds);
    EXPECT_EQ(g_seen[2].firstPaletteByte, 11);
    EXPECT_EQ(g_seen[3].firstPaletteByte, 11);
}

TEST_F(RunModes, ConvertHandsAZeroedPaletteWhenTheFirstOneIsMissing)
{
    KegBuilder keg;
    keg.group(1, 20).raw(Bytes{7, 7});
    ASSERT_TRUE(keg.writeTo("conv.keg"));
    // Palette 5 is not in the archive, and no earlier palette was loaded.
    const ResourceInfo rows[] = {{"only", ResourceKind::Picture, 20, 5, nullptr}};
    Converter converters[ResourceKindCount] = {};
    converters[size_t(ResourceKind::Picture)] = RecordingConverter;
    g_seen.clear();
    testing::internal::CaptureStdout();
    DumpConverted("conv.keg", ContentTables{rows, {}}, converters);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "KEG file 'conv.keg': 1 entries\nWarning: could not load palette 5\nConverted './dumpfmt/only'\n");
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].firstPaletteByte, 0);
}

TEST_F(RunModes, SettingsFromTheCommandLine)
{
    struct Case
    {
        std::vector<const char*> args;
        uint8_t transparent;
        bool little;
    };
    const Case cases[] = {
        {{"-transp", "300"}, 44, false},
        {{"-transp", "12"}, 12, false},
        {{"-transp", "abc"}, 0, false},
        {{"-transp"}, 255, false},  // the value is missing: the switch counts as absent
        {{"-little"}, 255, true},
        {{"-little", "-transp", "-1"}, 255, true},
    };
    WriteFixture("fixture.keg");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.args[0]);
        TransparentIndex = 255;
        ContentLittleEndian = false;
        // The archive is missing, yet the settings still take effect from the switches.
        std::vector<std::string> args = {"kegsplit", "-file", "missing.keg"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        kegtest::ArgsScope scope(args);
        testing::internal::CaptureStdout();
        RunCommandLine();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(TransparentIndex, c.transparent);
        EXPECT_EQ(ContentLittleEndian, c.little);
    }
}

// The program as a user runs it: exit codes, mode order, and the -wait prompt.
TEST(RunReportingExceptions, ReportsAnEscapingExceptionWithExitCodeOne)
{
    struct Case
    {
        const char* what;
        int (*run)();
        int exitCode;
        const char* errors;
    };
    // Lambdas without captures convert to the int (*)() the table holds. Each kind of exception
    // gets its own report line on stderr, after a blank line.
    const Case cases[] = {
        {"no exception", [] { return 0; }, 0, ""},
        {"exit code passed on", [] { return 1; }, 1, ""},
        {"standard exception", []() -> int { throw std::runtime_error("lump table broken"); }, 1,
         "\nException: lump table broken\n"},
        {"allocation failure", []() -> int { throw std::bad_alloc(); }, 1, "\nException: std::bad_alloc\n"},
        {"anything else", []() -> int { throw 42; }, 1, "\nException: Unknown exception caught in main\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStderr();
        EXPECT_EQ(RunReportingExceptions(c.run), c.exitCode);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.errors);
    }
}

TEST_F(RunModes, ProgramRunsOneModeAndEndsWithItsExitCode)
{
    WriteFixture("fixture.keg");
    // KEGSPLIT_EXE is the built program's path, quoted for the shell.
    const std::string exe = Quoted(KEGSPLIT_EXE);
    struct Case
    {
        const char* args;
        std::string input;
        int exitCode;
        std::string outputStart;
        std::string errors;
    };
    const Case cases[] = {
        {"-file", "", 1, "-file argument required\n", ""},
        {"-wait -list -file", "", 1, "-file argument required\n", ""},
        {"-list", "", 1, "-file argument required\n", ""},
        {"-file missing.keg -list", "", 1, "Could not open KEG file 'missing.keg'\n", ""},
        {"-file fixture.keg", "", 0, "", ""},
        {"-file fixture.keg -convert -list", "", 0, "KEG file 'fixture.keg': 2 entries\nEntry 0:", ""},
        {"-file fixture.keg -dumpsfx -dumpraw", "", 0, "KEG file 'fixture.keg': 2 entries\nDumped", ""},
        {"-file fixture.keg -list -wait", "\n", 0, "KEG file", "Process complete, hit enter to exit\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.args);
        const kegtest::RunResult r = kegtest::RunProgram(exe + " " + c.args, c.input);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.output.substr(0, c.outputStart.size()), c.outputStart);
        // An empty expected start means the whole output must be empty.
        if (c.outputStart.empty())
        {
            EXPECT_EQ(r.output, "");
        }
        EXPECT_EQ(r.errors, c.errors);
    }
}

// Folder and archive names with a letter of the ANSI code page (ü), one beyond it (ŝ) and
// a CJK letter, given relative and absolute: the program opens the archive, prints its
// path and names the dumped files in the same UTF-8 as it was given, on every platform.
TEST_F(RunModes, ProgramTakesNonAsciiPathsAsUtf8)
{
    WriteFixture("fixture.keg");
    const std::string exe = Quoted(KEGSPLIT_EXE);
    for (const std::string letter : {"ü", "ŝ", "地"})
    {
        const std::string folder = "Keg " + letter, stem = "Archiv " + letter;
        const std::string relative = folder + "/" + stem + ".keg";
        fs::create_directory(kegtest::PathFromUtf8(folder));
        fs::copy_file("fixture.keg", kegtest::PathFromUtf8(relative));
        // make_preferred turns the separators into the platform's own before the path is turned
        // back into UTF-8.
        const std::string absolute = kegtest::Utf8((m_dir.path() / kegtest::PathFromUtf8(relative)).make_preferred());
        for (const std::string& path : {relative, absolute})
        {
            SCOPED_TRACE(path);
            const kegtest::RunResult run = kegtest::RunProgram(exe + " -file '" + path + "' -dumpraw");
            EXPECT_EQ(run.exitCode, 0);
            // The archive path is echoed exactly as given, whether relative or absolute.
            EXPECT_EQ(run.output, "KEG file '" + path + "': 2 entries\n"
                                  "Dumped './dumpraw/" + stem + "_10_1.raw'\n"
                                  "Dumped './dumpraw/" + stem + "_11_1.raw'\n"
                                  "ERROR: Failed to load lump with kegnum 12, type 1\n"
                                  "Dumped './dumpraw/" + stem + "_1_5.raw'\n");
            std::map<std::string, Bytes> dumped;
            // With an error code, a missing dumpraw yields no entries instead of throwing, so the
            // map comparison reports it.
            std::error_code noFolder;
            for (const fs::directory_entry& entry : fs::directory_iterator("dumpraw", noFolder))
                dumped[kegtest::Utf8(entry.path().filename())] = kegtest::ReadFile(entry.path());
            const std::map<std::string, Bytes> expected = {
                {stem + "_10_1.raw", RawA}, {stem + "_11_1.raw", PackedB}, {stem + "_1_5.raw", SoundC}};
            EXPECT_EQ(dumped, expected);
            // Cleared after each run so the next run's listing holds only its own files.
            fs::remove_all("dumpraw");
        }
    }
}
