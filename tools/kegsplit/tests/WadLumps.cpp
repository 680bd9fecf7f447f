/*
 * Parses a WAD file read whole into memory: a 12-byte header (4-byte identification, then a
 * little-endian lump count and directory offset), followed by one 16-byte directory entry per lump
 * holding offset, size and an 8-byte name. ReadWad checks the directory, then each non-empty lump,
 * against the file size. It stops at the first problem with ok left false and error set, keeping
 * the lumps read so far. names() and find() walk the lumps in directory order, and find returns
 * the first lump with a matching name.
 */
#include "WadLumps.h"

#include "TestUtil.h"

namespace kegtest
{
namespace
{
uint32_t Little32(const Bytes& bytes, size_t offset)
{
    // Least significant byte first, so the bytes 12, 0, 0, 0 give 12; the caller must keep offset
    // + 3 inside the vector.
    return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 |
           uint32_t(bytes[offset + 3]) << 24;
}
}

std::vector<std::string> WadContents::names() const
{
    std::vector<std::string> out;
    for (const WadLump& lump : lumps)
        out.push_back(lump.name);
    return out;
}

const WadLump* WadContents::find(const std::string& name) const
{
    for (const WadLump& lump : lumps)
        if (lump.name == name)
            return &lump;
    return nullptr;
}

WadContents ReadWad(const std::filesystem::path& path)
{
    WadContents wad;
    const Bytes file = ReadFile(path);
    if (file.size() < 12)
    {
        wad.error = "shorter than a header";
        return wad;
    }
    wad.identification.assign(file.begin(), file.begin() + 4);
    const uint32_t count = Little32(file, 4);
    wad.directoryOffset = Little32(file, 8);
    // The sum is done in 64 bits so count * 16 cannot wrap: with count 2 and offset 12 the file
    // must hold at least 44 bytes.
    if (wad.directoryOffset < 12 || uint64_t(wad.directoryOffset) + uint64_t(count) * 16 > file.size())
    {
        wad.error = "the directory lies outside the file";
        return wad;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        const size_t entry = wad.directoryOffset + size_t(i) * 16;
        WadLump lump;
        lump.offset = Little32(file, entry);
        lump.size = Little32(file, entry + 4);
        for (size_t c = 0; c < 8; ++c)
            lump.nameField[c] = char(file[entry + 8 + c]);
        // The name ends at the first NUL or after all 8 bytes, so "TX_START" with no NUL still
        // gives 8 characters; nameField keeps the padding.
        size_t length = 0;
        while (length < 8 && lump.nameField[length] != '\0')
            ++length;
        lump.name.assign(lump.nameField.data(), length);
        // Zero-sized lumps such as markers pass at any offset, including 0, and get no data.
        if (lump.size != 0 && (lump.offset < 12 || uint64_t(lump.offset) + lump.size > file.size()))
        {
            wad.error = "lump " + lump.name + " lies outside the file";
            return wad;
        }
        if (lump.size != 0)
            lump.data.assign(file.begin() + lump.offset, file.begin() + lump.offset + lump.size);
        wad.lumps.push_back(std::move(lump));
    }
    wad.ok = true;
    return wad;
}
}
