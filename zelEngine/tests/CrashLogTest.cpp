// The crash writer's portable pieces: the exception names, the heap-free formatter, the
// tar headers and the text buffer, with the tar writer's file replaced by memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "reduda/memory/crashFormat.h"
#include "reduda/memory/crashLog.h"
#include "reduda/memory/crashLogPlatform.h"

namespace
{
// The tar writer's three operations over a string, in place of the archive's file for
// as long as the object lives.
class MemoryArchive
{
public:
    // Saves the writer's state first, then points its file at this object's address and its three
    // operations at the statics below; the destructor copies the saved state back, so the writer
    // is redirected only while the object lives. Copying is deleted because a copy would have a
    // different address from the one the handle names.
    MemoryArchive() : m_saved(zelCrashTarWriter())
    {
        zelTarWriter& tar = zelCrashTarWriter();
        tar.m_hFile = reinterpret_cast<intptr_t>(this);
        tar.m_pfnWrite = &Write;
        tar.m_pfnSeek = &Seek;
        tar.m_pfnTell = &Tell;
    }
    ~MemoryArchive() { zelCrashTarWriter() = m_saved; }
    MemoryArchive(const MemoryArchive&) = delete;
    MemoryArchive& operator=(const MemoryArchive&) = delete;

    // m_bytes is the file's contents; m_writes has the size of each Write call in order, so a test
    // can check how the text was cut.
    std::string m_bytes;
    std::vector<size_t> m_writes;

private:
    static MemoryArchive& Of(intptr_t file) { return *reinterpret_cast<MemoryArchive*>(file); }
    // Writes at the current position like a file: bytes past the end grow the string, and a write
    // after a Seek back overwrites instead of appending. A Seek past the end followed by a Write
    // leaves NUL bytes in the gap, from resize.
    static void Write(intptr_t file, const void* data, size_t size)
    {
        MemoryArchive& archive = Of(file);
        if (archive.m_uPos + size > archive.m_bytes.size())
            archive.m_bytes.resize(archive.m_uPos + size);
        archive.m_bytes.replace(archive.m_uPos, size, static_cast<const char*>(data), size);
        archive.m_uPos += size;
        archive.m_writes.push_back(size);
    }
    static void Seek(intptr_t file, uint64_t position) { Of(file).m_uPos = static_cast<size_t>(position); }
    static uint64_t Tell(intptr_t file) { return Of(file).m_uPos; }

    zelTarWriter m_saved;
    size_t m_uPos = 0;
};

// Formats into 256 bytes and checks that the returned length counts exactly the characters before
// the NUL.
template <typename... Args>
std::string Fmt(const char* format, Args... args)
{
    char buffer[256];
    const size_t length = zelCrashFormat::Format(buffer, sizeof buffer, format, args...);
    EXPECT_EQ(length, std::strlen(buffer));
    return buffer;
}

std::string Field(const std::string& header, size_t offset, size_t size)
{
    return header.substr(offset, size);
}
} // namespace

TEST(ZelCrashLog, SectionsAndModulesAreSortedByStart)
{
    // Each record's name is its place in the input; equal starts keep their order, as the
    // lookups by address need only the starts in order.
    struct Case
    {
        std::vector<uint64_t> starts;
        std::string expected;
    };
    // Worked case: the starts {0x2000, 0x9000, 0x2000, 0x0} sort to input positions 3, 0, 2, 1;
    // the two records at 0x2000 stay in input order.
    const Case cases[] = {
        {{}, ""},
        {{0x1000}, "0"},
        {{0x1000, 0x2000, 0x3000}, "012"},
        {{0x3000, 0x2000, 0x1000}, "210"},
        {{0x2000, 0x9000, 0x2000, 0x0}, "3021"},
    };
    const char* const tags[] = {"0", "1", "2", "3"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        std::vector<zelCrashSection> sections;
        std::vector<zelCrashModule> modules;
        for (size_t i = 0; i < c.starts.size(); ++i) {
            // Value-initialised, so the name array is all NUL and setting its first byte leaves a
            // one-character name.
            zelCrashSection section{};
            section.m_szName[0] = tags[i][0];
            section.m_qwStart = c.starts[i];
            sections.push_back(section);
            zelCrashModule module{};
            module.m_szName = tags[i];
            module.m_qwStart = c.starts[i];
            modules.push_back(module);
        }
        zelCrashSortByStart(sections.data(), sections.size());
        zelCrashSortByStart(modules.data(), modules.size());
        std::string sectionOrder;
        std::string moduleOrder;
        for (const zelCrashSection& section : sections)
            sectionOrder += section.m_szName;
        for (const zelCrashModule& module : modules)
            moduleOrder += module.m_szName;
        EXPECT_EQ(sectionOrder, c.expected);
        EXPECT_EQ(moduleOrder, c.expected);
    }
}

TEST(ZelCrashLog, ExceptionNamesComeFromTheTable)
{
    struct Case
    {
        uint32_t code;
        const char* name;
    };
    // Each name carries its article, so it reads correctly inside "caused %s Exception"; 0 and a
    // code one digit away from a listed one both fall back to "an Unknown".
    const Case cases[] = {
        {0x40010005, "a Ctrl+C"},
        {0x80000002, "a Data Type Misalignment"},
        {0xC0000005, "an Access Violation"},
        {0xC000008E, "a Float Divide by Zero"},
        {0xC0000094, "an Integer Divide by Zero"},
        {0xC00000FD, "a Stack Overflow"},
        {0xC0000142, "a DLL Initialization Failure"},
        {0xE06D7363, "a C++ Exception"},
        {0, "an Unknown"},
        {0xC0000094 + 0x10000, "an Unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(zelCrashExceptionName(c.code), c.name);
    }
}

TEST(ZelCrashLog, FormatterFollowsTheReportsConventions)
{
    struct Case
    {
        const char* expected;
        std::string actual;
    };
    // Conventions shown: %I64 takes a 64-bit argument; %p gives 16 upper-case hex digits with no
    // 0x; a null %s prints "(null)"; %-5s pads on the right; "%%" is one percent sign. In octal,
    // 100 is 144, which %011I64o pads to 00000000144.
    const Case cases[] = {
        {"0x00000000c0000094", Fmt("0x%016I64x", uint64_t{0xC0000094})},
        {"0xc0000094 0x0000002b", Fmt("0x%08x 0x%08x", 0xC0000094u, 0x2Bu)},
        {"0033:ffffffffffffffff", Fmt("%04x:%016I64x", 0x33u, UINT64_MAX)},
        {"00007FF612340000", Fmt("%p", reinterpret_cast<void*>(0x7FF612340000))},
        {"0000000000400000 - 00000000004A1000",
         Fmt("%p - %p", reinterpret_cast<void*>(0x400000), reinterpret_cast<void*>(0x4A1000))},
        {"18446744073709551615 MB", Fmt("%I64u MB", UINT64_MAX)},
        {"-42 7 +1F0", Fmt("%d %i +%X", -42, 7, 0x1F0u)},
        {"0f ?? 100%", Fmt("%02x ?? %d%%", 15u, 100)},
        {"[ab   ][   ab](null)", Fmt("[%-5s][%5s]%s", "ab", "ab", static_cast<const char*>(nullptr))},
        {"00000000144 000644", Fmt("%011I64o %06o", uint64_t{100}, 420u)},
        {"zel_probe caused an Integer Divide by Zero Exception (0xc0000094)",
         Fmt("%s caused %s Exception (0x%08x)", "zel_probe", zelCrashExceptionName(0xC0000094), 0xC0000094u)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.actual, c.expected);
    }

    char buffer[64];
    // A small buffer cuts the text and still ends it with a NUL; one write gives at most 1024.
    EXPECT_EQ(zelCrashFormat::Format(buffer, 5, "%s", "abcdefgh"), 4u);
    EXPECT_STREQ(buffer, "abcd");
    std::vector<char> big(4096);
    const std::string long_text(3000, 'x');
    // Even with 4096 bytes of room, a 3000-character argument stops at 1024.
    EXPECT_EQ(zelCrashFormat::Format(big.data(), big.size(), "%s", long_text.c_str()), 1024u);
    EXPECT_EQ(std::strlen(big.data()), 1024u);
}

TEST(ZelCrashLog, TarHeaderIsAUstarBlockWithItsChecksum)
{
    struct Case
    {
        const char* name;
        uint64_t size;
        const char* sizeField; // 12 bytes; null: the base-256 form
    };
    // 077777777777 is the largest size that fits the field's eleven octal digits; eight GiB needs
    // twelve, so it and larger sizes take the base-256 form.
    const Case cases[] = {
        {"CRASHLOG.TXT", 100, "00000000144\0"},
        {"empty", 0, "00000000000\0"},
        {"eight GiB less one", 077777777777ull, "77777777777\0"},
        {"eight GiB", uint64_t{8} << 30, nullptr},
        {"a full-memory dump of 40 GiB", uint64_t{40} << 30, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh archive for each case, so each header is the only 512 bytes written.
        MemoryArchive archive;
        // The header's time must fall between these two readings.
        const uint64_t before = static_cast<uint64_t>(std::time(nullptr));
        WriteTarHeader(c.name, c.size);
        const uint64_t after = static_cast<uint64_t>(std::time(nullptr));
        ASSERT_EQ(archive.m_bytes.size(), 512u);
        const std::string& h = archive.m_bytes;

        std::string name(100, '\0');
        name.replace(0, std::strlen(c.name), c.name);
        EXPECT_EQ(Field(h, 0, 100), name);
        EXPECT_EQ(Field(h, 100, 8), std::string("0000644\0", 8));
        EXPECT_EQ(Field(h, 108, 16), std::string(16, '\0'));
        if (c.sizeField) {
            EXPECT_EQ(Field(h, 124, 12), std::string(c.sizeField, 12));
        } else {
            // Expected base-256 form: first byte 0x80, then the size big-endian in the last eight
            // bytes; for 40 GiB, 40 << 30 is 0xA00000000, so byte 7 is 0x0A and bytes 8 to 11 are
            // zero.
            std::string base256(12, '\0');
            base256[0] = '\x80';
            for (int i = 0; i < 8; ++i)
                base256[11 - i] = static_cast<char>(c.size >> (8 * i));
            EXPECT_EQ(Field(h, 124, 12), base256);
        }
        // Byte 147 is the NUL ending the eleven octal digits of the time field that starts at 136.
        EXPECT_EQ(h[147], '\0');
        const uint64_t time = std::stoull(Field(h, 136, 11), nullptr, 8);
        EXPECT_GE(time, before);
        EXPECT_LE(time, after);

        // The tar checksum is the sum of all 512 bytes with the eight checksum bytes counted as
        // spaces, stored as six octal digits, a NUL and a space.
        uint32_t sum = 0;
        for (size_t i = 0; i < 512; ++i)
            sum += (i >= 148 && i < 156) ? ' ' : static_cast<uint8_t>(h[i]);
        char checksum[9];
        std::snprintf(checksum, sizeof checksum, "%06o", sum);
        EXPECT_EQ(Field(h, 148, 8), std::string(checksum, 6) + std::string("\0 ", 2));
        // Type '0' is a regular file; then come an empty link name, the magic "ustar\0" with
        // version "00", and zeros to the end of the block.
        EXPECT_EQ(h[156], '0');
        EXPECT_EQ(Field(h, 157, 100), std::string(100, '\0'));
        EXPECT_EQ(Field(h, 257, 8), std::string("ustar\0" "00", 8));
        EXPECT_EQ(Field(h, 265, 247), std::string(247, '\0'));
    }

    // A name longer than 99 bytes is cut there and keeps its NUL.
    MemoryArchive archive;
    WriteTarHeader(std::string(150, 'n').c_str(), 1);
    EXPECT_EQ(Field(archive.m_bytes, 0, 100), std::string(99, 'n') + '\0');
}

TEST(ZelCrashLog, TextLongerThanTheBufferArrivesWhole)
{
    MemoryArchive archive;
    std::string expected;
    // 300 formatted lines plus twenty 1024-character writes make more than three buffers' worth,
    // so the buffer must be written out several times mid-stream.
    for (int i = 0; i < 300; ++i) {
        char line[128];
        // The expected text uses the standard %llx for what Printf receives as %I64x.
        std::snprintf(line, sizeof line, "0x%016llx: %016llx line %d\r\n", 0x7ffe0000ull + i * 8ull, 0x1234ull * i, i);
        expected += line;
        zelCrashText::Printf("0x%016I64x: %016I64x line %d\r\n", uint64_t{0x7ffe0000} + i * 8u, uint64_t{0x1234} * i, i);
    }
    // Writes of the largest size one call allows still fit.
    const std::string wide(1024, 'w');
    for (int i = 0; i < 20; ++i) {
        zelCrashText::Printf("%s", wide.c_str());
        expected += wide;
    }
    zelCrashText::Flush();
    EXPECT_GT(expected.size(), 3 * zelCrashText::BufferSize);
    ASSERT_EQ(archive.m_bytes.size(), expected.size());
    EXPECT_TRUE(archive.m_bytes == expected);
    for (size_t size : archive.m_writes)
        EXPECT_LE(size, zelCrashText::BufferSize);
    // Nothing is left to write.
    zelCrashText::Flush();
    EXPECT_EQ(archive.m_bytes.size(), expected.size());
}

// A run that stopped half-way leaves its archive open; at process exit the crash log's
// destructor ends it with the two closing zero blocks.
TEST(ZelCrashLog, OpenArchiveIsClosedWithTwoZeroBlocks)
{
    MemoryArchive archive;
    // The archive is marked open by hand, as a half-finished run would leave it.
    zelCrashTarWriter().m_bOpen = true;
    WriteTarHeader("CRASHLOG.TXT", 0);
    zelCrashLog::CloseOpenArchive();
    EXPECT_FALSE(zelCrashTarWriter().m_bOpen);
    // 512 header bytes plus two 512-byte zero blocks.
    ASSERT_EQ(archive.m_bytes.size(), 512u + 1024u);
    EXPECT_EQ(archive.m_bytes.substr(512), std::string(1024, '\0'));
    // Closed once: a second close writes nothing.
    zelCrashLog::CloseOpenArchive();
    EXPECT_EQ(archive.m_bytes.size(), 512u + 1024u);
}

TEST(ZelCrashLog, WriterIsTheJobGuardsFilter)
{
    // zelGetCrashFilter must hand back WriteCrashLog's own address.
    EXPECT_EQ(zelGetCrashFilter(), &WriteCrashLog);
}
