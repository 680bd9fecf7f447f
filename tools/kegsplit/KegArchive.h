// The legacy KEG resource archive: a little-endian header and index of groups, each
// group a run of consecutive kegnums of one type, each entry stored raw or packed
// with LZSS.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

// A resource loaded from the archive. An empty `data` means nothing was loaded.
struct KegResource
{
    std::unique_ptr<uint8_t[]> data;
    uint32_t size = 0;

    bool loaded() const { return data != nullptr; }
};

struct KegEntry
{
    static constexpr uint32_t OffsetMask = 0x1FFFFFFF;
    static constexpr uint32_t CompressionShift = 29;

    uint32_t offsetWord = 0;
    uint32_t length = 0;

    uint32_t offset() const { return offsetWord & OffsetMask; }
    uint32_t compression() const { return (offsetWord >> CompressionShift) & 3; }
};

struct KegGroup
{
    uint32_t type = 0;
    uint32_t firstKegnum = 0;
    uint32_t count = 0;
    std::vector<KegEntry> entries;
};

class KegArchive
{
public:
    static constexpr char Magic[4] = {'M', 'R', 'R', 'W'};
    static constexpr uint32_t HeaderSize = 12;
    static constexpr uint32_t GroupHeaderSize = 12;
    static constexpr uint32_t EntrySize = 12;

    enum Compression : uint32_t { Raw = 0, Lzss = 1 };

    KegArchive() = default;
    ~KegArchive();
    KegArchive(const KegArchive&) = delete;
    KegArchive& operator=(const KegArchive&) = delete;

    bool Open(const char* path);
    KegResource Load(uint32_t kegnum, uint32_t type);

    uint32_t groupCount() const { return m_groupCount; }
    const std::vector<KegGroup>& groups() const { return m_groups; }

private:
    bool ReadIndex();
    std::optional<uint32_t> ReadWord();
    void Close();

    FILE* m_file = nullptr;
    uint64_t m_fileSize = 0;
    uint32_t m_groupCount = 0;
    uint32_t m_secondWord = 0;
    std::vector<KegGroup> m_groups;
};

// Loads the 768-byte palette at (kegnum, type 1) into `destination`; anything else
// leaves the destination untouched. True when the palette was copied.
bool LoadPalette(KegArchive& archive, uint8_t* destination, uint32_t kegnum);
