/*
 * Packs one directory into a PWAD. WadPacker first writes a header whose count and directory
 * offset are still 0. PackFiles then appends each readable file whole as lump data and records its
 * name, size and offset. WriteDirectory appends the 16-byte entries and seeks back to fill in the
 * header. The records vector carries the lumps between these steps: the opening marker first, one
 * record per file in listing order, and the closing marker only when every file was written.
 */
#include "WadPacker.h"

#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Memory.h"
#include "Platform.h"
#include "WadFile.h"
#include "qstring.h"

namespace
{
// WriteDirectory turns each record into a WADLumpEntry, copying 8 of the 9 name bytes; the ninth
// leaves room for the NUL that CopyLumpName writes behind an 8-character name.
struct LumpRecord
{
    char name[LumpNameFieldSize];
    uint32_t size;
    uint32_t offset;
};

// A namespace marker record: its size and offset stay 0 from value-initialisation, and only the
// name is set.
LumpRecord Marker(const char* name)
{
    LumpRecord record{};
    std::memset(record.name, '0', sizeof record.name);
    CopyLumpName(record.name, name);
    return record;
}

bool WriteAll(FILE* file, const void* data, size_t size)
{
    return std::fwrite(data, 1, size, file) == size;
}

bool WriteWord(FILE* file, int32_t value)
{
    return WriteAll(file, &value, sizeof value);
}

// The whole file in a zeroed block; size 0 when it cannot be opened or read in full.
struct FileData
{
    uint8_t* data = nullptr;
    uint32_t size = 0;

    ~FileData()
    {
        if (data != nullptr)
            E_Free(data);
    }
};

void ReadWholeFile(const char* path, FileData& file)
{
    errno = 0;
    FILE* stream = openFile(path, "rb");
    if (stream == nullptr)
        return;
    long size = -1;
    if (std::fseek(stream, 0, SEEK_END) == 0)
        size = std::ftell(stream);
    // A size that is 0, unknown or above UINT32_MAX leaves the result empty, so PackFiles skips
    // the file.
    if (size > 0 && uint64_t(size) <= UINT32_MAX && std::fseek(stream, 0, SEEK_SET) == 0)
    {
        file.data = static_cast<uint8_t*>(E_Calloc(size_t(size)));
        // After a short read the size stays 0, but the block still belongs to file and its
        // destructor frees it.
        if (std::fread(file.data, 1, size_t(size), stream) == size_t(size))
            file.size = uint32_t(size);
    }
    std::fclose(stream);
}

// The lump name of a file: its name without the last extension, upper-cased.
void LumpNameOf(const char* fileName, char (&field)[LumpNameFieldSize])
{
    qstring name(fileName);
    // Only the last dot is cut, so "wall.old.png" becomes "WALL.OLD". A dot found here always lies
    // before the end of the text, so truncate's range check passes.
    if (const char* dot = std::strrchr(name.c_str(), '.'))
        name.truncate(uint32_t(dot - name.c_str()));
    char* text = name.data();
    for (uint32_t i = 0; i < name.length(); ++i)
        text[i] = char(std::toupper(static_cast<unsigned char>(text[i])));
    std::memset(field, '0', sizeof field);
    CopyLumpName(field, name.c_str());
}

// Packs the listing's files into the open output. False at the first short write.
bool PackFiles(const char* directory, DirListing* listing, FILE* out, std::vector<LumpRecord>& records)
{
    while (DirEntry* entry = Platform.readDir(listing))
    {
        const char* name = Platform.entryName(entry);
        if (name[0] == '.')
            continue;
        const qstring path = qstring::joinPath(qstring(directory), name);
        if (!fileExists(path.c_str()))
            continue;

        FileData file;
        ReadWholeFile(path.c_str(), file);
        if (file.size == 0)
            continue;

        // Each lump's offset is wherever the output stands now, because lumps follow one another;
        // the first starts at 12, just past the header.
        const long position = std::ftell(out);
        if (position < 0 || uint64_t(position) > UINT32_MAX)
            return false;
        LumpRecord record{};
        LumpNameOf(name, record.name);
        record.size = file.size;
        record.offset = uint32_t(position);
        records.push_back(record);
        if (!WriteAll(out, file.data, file.size))
            return false;
    }
    return true;
}

bool WriteDirectory(FILE* out, const std::vector<LumpRecord>& records)
{
    // Example: lumps of 100 and 50 bytes sit at 12 and 112, so the directory starts at 162 and,
    // with both markers, holds 4 entries of 64 bytes in all.
    const long directoryOffset = std::ftell(out);
    if (directoryOffset < 0 || uint64_t(directoryOffset) > UINT32_MAX)
        return false;

    // A record that fails to write does not stop the ones after it.
    bool written = true;
    for (const LumpRecord& record : records)
    {
        WADLumpEntry entry;
        entry.filePos = int32_t(record.offset);
        entry.size = int32_t(record.size);
        std::memcpy(entry.name, record.name, WADLumpNameSize);
        written = WriteAll(out, &entry, sizeof entry) && written;
    }
    if (!written)
        return false;

    // The header was written first at offset 0, so seeking to offsetof numLumps (4) lands on the
    // count, and the directory offset follows right behind it.
    return std::fseek(out, offsetof(WADHeader, numLumps), SEEK_SET) == 0 &&
           WriteWord(out, int32_t(records.size())) && WriteWord(out, int32_t(directoryOffset));
}
}

size_t CopyLumpName(char (&field)[LumpNameFieldSize], const char* source)
{
    // Returns the full source length rather than the number copied, so a result above 8 shows the
    // name was cut.
    const size_t length = std::strlen(source);
    const size_t copied = length < WADLumpNameSize ? length : WADLumpNameSize;
    std::memcpy(field, source, copied);
    field[copied] = '\0';
    return length;
}

bool WadPacker(const char* directory, const char* outputPath, WadMarkers markers)
{
    DirListing* listing = Platform.openDir(directory);
    if (listing == nullptr)
        return false;

    FILE* out = std::fopen(outputPath, "wb");
    if (out == nullptr)
    {
        Platform.closeDir(listing);
        return false;
    }

    const bool textures = markers == WadMarkers::Textures;
    std::vector<LumpRecord> records;
    // Textures get TX_START and TX_END; any other value, Flats included, gets FF_START and F_END.
    records.push_back(Marker(textures ? "TX_START" : "FF_START"));

    // The header's count and directory offset are filled in once the directory is written.
    const WADHeader header{{'P', 'W', 'A', 'D'}, 0, 0};
    bool ok = WriteAll(out, &header, sizeof header);
    ok = ok && PackFiles(directory, listing, out, records);
    if (ok)
    {
        records.push_back(Marker(textures ? "TX_END" : "F_END"));
        ok = WriteDirectory(out, records);
    }

    // A tail that cannot be flushed is a short write as well; a WAD cut short is removed.
    ok = FinishWrite(out, outputPath, ok);
    Platform.closeDir(listing);
    return ok;
}
