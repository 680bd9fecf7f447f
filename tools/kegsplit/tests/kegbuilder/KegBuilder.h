// Test-side builder of KEG archives: groups of raw, LZSS-packed or absent entries,
// and a byte writer for resource contents in either byte order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kegtest
{
using Bytes = std::vector<uint8_t>;

// Appends multi-byte fields in the chosen byte order.
class ByteWriter
{
public:
    explicit ByteWriter(bool littleEndian = false) : m_little(littleEndian) {}

    ByteWriter& u8(uint8_t v);
    ByteWriter& u16(uint16_t v);
    ByteWriter& u32(uint32_t v);
    ByteWriter& i16(int16_t v) { return u16(uint16_t(v)); }
    ByteWriter& i32(int32_t v) { return u32(uint32_t(v)); }
    ByteWriter& bytes(const Bytes& b);
    ByteWriter& bytes(const void* data, size_t size);
    ByteWriter& text(const std::string& s, size_t fieldSize);  // NUL-padded or cut
    ByteWriter& zeros(size_t count);

    // Overwrites a 32-bit field at `offset` (for offsets known only later).
    void patchU32(size_t offset, uint32_t v);

    size_t size() const { return m_data.size(); }
    const Bytes& data() const { return m_data; }
    Bytes take() { return std::move(m_data); }
    bool littleEndian() const { return m_little; }

private:
    bool m_little;
    Bytes m_data;
};

// Packs `data` with the archive's LZSS variant (greedy matches of 3 to 18 bytes
// up to 4096 bytes back) so that LzssDecode reproduces it.
Bytes LzssEncode(const Bytes& data);

class KegBuilder
{
public:
    enum class Storage { Raw, Lzss, Absent };

    struct Entry
    {
        Bytes data;
        Storage storage = Storage::Raw;
    };

    struct Group
    {
        uint32_t type;
        uint32_t firstKegnum;
        std::vector<Entry> entries;
    };

    // Starts a new group; entries added next belong to it.
    KegBuilder& group(uint32_t type, uint32_t firstKegnum);
    KegBuilder& raw(Bytes data);
    KegBuilder& packed(Bytes data);
    KegBuilder& absent();

    // Adds the resource (kegnum, type) as its own one-entry group.
    KegBuilder& add(uint32_t kegnum, uint32_t type, Bytes data, Storage storage = Storage::Raw);

    // The archive bytes: "MRRW", group count, a nonzero second word, the index, then
    // the stored data of every entry in index order.
    Bytes build() const;
    bool writeTo(const std::string& path) const;

    const std::vector<Group>& groups() const { return m_groups; }

private:
    std::vector<Group> m_groups;
};
}
