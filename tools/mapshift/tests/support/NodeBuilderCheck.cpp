/*
 * Checks a UDMF WAD by running zdbsp on it and then inspecting the WAD zdbsp wrote.
 * NodeBuilderAccepts runs the builder through RunProgram, scans its lower-cased output for "error"
 * and "incomplete", and reads the result back. HoldsBuiltNodes then parses that WAD's
 * little-endian header and directory with the helpers in the unnamed namespace, refusing any
 * directory or lump that runs past the end of the file.
 */
#include "NodeBuilderCheck.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "RunProgram.h"
#include "TestFiles.h"

namespace maptest
{
namespace
{
std::string Lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

uint32_t UInt32At(const Bytes& bytes, size_t offset)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(bytes[offset + i]) << (8 * i);
    return value;
}

constexpr size_t HeaderSize = 12;
constexpr size_t EntrySize = 16;

// True when the header, the directory and every lump lie inside the file.
bool IsWhole(const Bytes& wad)
{
    if (wad.size() < HeaderSize)
        return false;
    const uint64_t count = UInt32At(wad, 4);
    const uint64_t directory = UInt32At(wad, 8);
    // The directory offset and count are widened to 64 bits, so directory + 16 * count cannot wrap
    // around and slip under the file size.
    if (directory + EntrySize * count > wad.size())
        return false;
    for (uint64_t entry = directory; entry < directory + EntrySize * count; entry += EntrySize)
    {
        if (uint64_t(UInt32At(wad, entry)) + UInt32At(wad, entry + 4) > wad.size())
            return false;
    }
    return true;
}

// The size of the named lump, or -1 when the WAD has none.
long LumpSize(const Bytes& wad, const char* name)
{
    if (wad.size() < HeaderSize)
        return -1;
    const uint32_t count = UInt32At(wad, 4);
    const uint32_t directory = UInt32At(wad, 8);
    char field[8] = {};
    // Names shorter than eight characters are padded with zeros, as the directory stores them. The
    // loop stops at the first entry that would run past the file and returns the first match.
    std::memcpy(field, name, std::min<size_t>(8, std::strlen(name)));
    for (uint32_t i = 0; i < count && directory + 16u * (i + 1) <= wad.size(); ++i)
    {
        if (std::memcmp(&wad[directory + 16u * i + 8], field, 8) == 0)
            return static_cast<long>(UInt32At(wad, directory + 16u * i + 4));
    }
    return -1;
}
}

bool HoldsBuiltNodes(const Bytes& wad)
{
    return IsWhole(wad) && LumpSize(wad, "TEXTMAP") > 0 && LumpSize(wad, "ZNODES") > 0;
}

testing::AssertionResult NodeBuilderAccepts(const std::filesystem::path& udmfWad)
{
    // The output goes to a separate file beside the input, e.g. map0_udmf.wad.nodes.wad.
    const std::filesystem::path built = udmfWad.string() + ".nodes.wad";
    const RunResult run = RunProgram(std::string(ZDBSP_EXE) + " -o " + ShellQuote(built.string()) + " " +
                                     ShellQuote(udmfWad.string()));
    const std::string output = Lowered(run.output);
    if (run.exitCode != 0 || output.find("error") != std::string::npos ||
        output.find("incomplete") != std::string::npos)
    {
        return testing::AssertionFailure() << "zdbsp exit code " << run.exitCode << " on " << udmfWad
                                           << ":\n" << run.output;
    }
    if (!HoldsBuiltNodes(ReadBytes(built)))
        return testing::AssertionFailure() << "zdbsp wrote no TEXTMAP and ZNODES for " << udmfWad;
    return testing::AssertionSuccess();
}
}
