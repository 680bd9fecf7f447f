/*
 * Reads the KEG archive. Open checks the magic and two nonzero header words, then ReadIndex loads
 * every group and entry descriptor into memory while the file stays open. Load finds a resource by
 * type and kegnum in those groups, seeks to its stored offset and returns the bytes raw, or
 * LZSS-decoded using the unpacked size stored in front of the packed stream. Every read goes
 * through the one FILE the archive owns, so Open must succeed before Load returns anything, and
 * each Load moves the shared file position.
 */
#include "KegArchive.h"

#include <cstring>

#include "Lzss.h"
#include "Platform.h"

namespace
{
// Builds the word the same way whatever the host byte order: bytes 01 02 03 04 give 0x04030201.
uint32_t LittleWord(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool SeekTo(FILE* file, uint64_t offset)
{
#ifdef _WIN32
    return _fseeki64(file, int64_t(offset), SEEK_SET) == 0;
#else
    return fseeko(file, off_t(offset), SEEK_SET) == 0;
#endif
}

// Returns 0 when the size cannot be found, so ReadIndex refuses the file; it leaves the position
// at the end, so the caller must seek back.
uint64_t FileSize(FILE* file)
{
#ifdef _WIN32
    if (_fseeki64(file, 0, SEEK_END) != 0)
        return 0;
    const int64_t size = _ftelli64(file);
#else
    if (fseeko(file, 0, SEEK_END) != 0)
        return 0;
    const int64_t size = ftello(file);
#endif
    return size < 0 ? 0 : uint64_t(size);
}

bool ReadExactly(FILE* file, void* buffer, size_t size)
{
    return std::fread(buffer, 1, size, file) == size;
}
}

KegArchive::~KegArchive()
{
    Close();
}

// The handle is nulled after closing, so the destructor and a later Open can call this again
// without closing twice.
void KegArchive::Close()
{
    if (m_file != nullptr)
        std::fclose(m_file);
    m_file = nullptr;
}

std::optional<uint32_t> KegArchive::ReadWord()
{
    uint8_t bytes[4];
    if (!ReadExactly(m_file, bytes, sizeof bytes))
        return std::nullopt;
    return LittleWord(bytes);
}

bool KegArchive::Open(const char* path)
{
    // A failed reopen leaves no file and no groups from the previous archive for Load to use.
    Close();
    m_groups.clear();
    // Through the platform table: the path is UTF-8, as the command line gives it.
    m_file = openFile(path, "rb");
    if (m_file == nullptr)
        return false;
    m_fileSize = FileSize(m_file);
    if (!SeekTo(m_file, 0))
        return false;

    char magic[sizeof Magic];
    if (!ReadExactly(m_file, magic, sizeof magic) || std::memcmp(magic, Magic, sizeof Magic) != 0)
        return false;
    const auto groupCount = ReadWord();
    if (!groupCount || *groupCount == 0)
        return false;
    const auto secondWord = ReadWord();
    if (!secondWord || *secondWord == 0)
        return false;
    m_groupCount = *groupCount;
    m_secondWord = *secondWord;
    return ReadIndex();
}

bool KegArchive::ReadIndex()
{
    // Every count is checked against the bytes the file still holds before anything is
    // sized by it, so a damaged index cannot ask for more memory than the file could
    // describe. The third word of the very last entry is never used and may be missing.
    uint64_t position = HeaderSize;
    if (m_fileSize < position)
        return false;
    // Each group header needs 12 bytes, so 3 groups need 36 bytes after the header; a larger count
    // is refused before the vector is sized.
    if (uint64_t(m_groupCount) * GroupHeaderSize > m_fileSize - position)
        return false;
    m_groups.resize(m_groupCount);

    for (KegGroup& group : m_groups)
    {
        const auto type = ReadWord();
        const auto first = ReadWord();
        const auto count = ReadWord();
        if (!type || !first || !count)
            return false;
        position += GroupHeaderSize;
        const uint64_t remaining = m_fileSize - position;
        // The extra 4 bytes admit a file that ends before the unused third word of its last entry:
        // 2 entries need 24 bytes, but 20 remaining pass.
        if (uint64_t(*count) * EntrySize > remaining + 4)
            return false;

        group.type = *type;
        group.firstKegnum = *first;
        group.count = *count;
        group.entries.resize(group.count);
        for (KegEntry& entry : group.entries)
        {
            const auto offsetWord = ReadWord();
            const auto length = ReadWord();
            if (!offsetWord || !length)
                return false;
            // The result is ignored, so a missing third word does not fail the index.
            ReadWord();
            entry.offsetWord = *offsetWord;
            entry.length = *length;
        }
        position += uint64_t(group.count) * EntrySize;
    }
    return true;
}

KegResource KegArchive::Load(uint32_t kegnum, uint32_t type)
{
    if (m_file == nullptr)
        return {};

    const KegEntry* entry = nullptr;
    for (const KegGroup& group : m_groups)
    {
        // Unsigned subtraction wraps a kegnum below firstKegnum to a huge value, so one comparison
        // checks both ends: first 10 and count 5 accept 10 to 14.
        if (group.type == type && kegnum - group.firstKegnum < group.count)
        {
            entry = &group.entries[kegnum - group.firstKegnum];
            break;
        }
    }
    if (entry == nullptr || entry->length == 0)
        return {};
    // Widening to 64 bits keeps offset plus length from wrapping before it is compared with the
    // file size.
    if (uint64_t(entry->offset()) + entry->length > m_fileSize)
        return {};
    if (!SeekTo(m_file, entry->offset()))
        return {};

    KegResource resource;
    switch (entry->compression())
    {
    case Raw:
        resource.data.reset(new uint8_t[entry->length]);
        if (!ReadExactly(m_file, resource.data.get(), entry->length))
            return {};
        resource.size = entry->length;
        return resource;

    case Lzss:
    {
        // An LZSS entry starts with its 4-byte unpacked size, so fewer than 5 bytes leaves no
        // packed data.
        if (entry->length < 5)
            return {};
        const auto unpackedSize = ReadWord();
        const uint32_t packedLength = entry->length - 4;
        // Capping the stored size by the decoder's bound means a damaged size cannot allocate more
        // than nine times the packed bytes.
        if (!unpackedSize || *unpackedSize == 0 || *unpackedSize > LzssMaxOutput(packedLength))
            return {};
        std::unique_ptr<uint8_t[]> packed(new uint8_t[packedLength]);
        if (!ReadExactly(m_file, packed.get(), packedLength))
            return {};
        resource.data.reset(new uint8_t[*unpackedSize]);  // the decoder writes every byte
        if (!LzssDecode(resource.data.get(), packed.get(), *unpackedSize, packedLength))
            return {};
        resource.size = *unpackedSize;
        return resource;
    }

    default:
        return {};
    }
}

// Only a type-1 resource of exactly the palette size is copied; anything else returns false and
// leaves destination untouched.
bool LoadPalette(KegArchive& archive, uint8_t* destination, uint32_t kegnum)
{
    constexpr uint32_t PaletteSize = 768;
    const KegResource palette = archive.Load(kegnum, 1);
    if (!palette.loaded() || palette.size != PaletteSize)
        return false;
    std::memcpy(destination, palette.data.get(), PaletteSize);
    return true;
}
