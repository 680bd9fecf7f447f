/*
 * Implements the byte writer and the archive builder. ByteWriter appends single bytes and builds
 * wider fields out of them in the chosen byte order. KegBuilder collects groups of entries, which
 * must follow a group() call or come through add(), and lays them out in build(). build() sizes
 * the header and index first, so that each entry's data offset is known while the index is
 * written, and then appends the stored data in the same order.
 */
#include "KegBuilder.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace kegtest
{
ByteWriter& ByteWriter::u8(uint8_t v)
{
    m_data.push_back(v);
    return *this;
}

// Example: 0x1234 is written as 34 12 when little-endian and as 12 34 otherwise.
ByteWriter& ByteWriter::u16(uint16_t v)
{
    if (m_little)
        return u8(uint8_t(v)).u8(uint8_t(v >> 8));
    return u8(uint8_t(v >> 8)).u8(uint8_t(v));
}

// Built from two 16-bit halves, the low half first when little-endian, so 0x11223344 becomes 44 33
// 22 11.
ByteWriter& ByteWriter::u32(uint32_t v)
{
    if (m_little)
        return u16(uint16_t(v)).u16(uint16_t(v >> 16));
    return u16(uint16_t(v >> 16)).u16(uint16_t(v));
}

ByteWriter& ByteWriter::bytes(const Bytes& b)
{
    m_data.insert(m_data.end(), b.begin(), b.end());
    return *this;
}

ByteWriter& ByteWriter::bytes(const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    m_data.insert(m_data.end(), p, p + size);
    return *this;
}

// Always writes exactly fieldSize bytes: "AB" in a field of 4 gives 41 42 00 00, and a longer
// string loses its tail.
ByteWriter& ByteWriter::text(const std::string& s, size_t fieldSize)
{
    for (size_t i = 0; i < fieldSize; ++i)
        u8(i < s.size() ? uint8_t(s[i]) : 0);
    return *this;
}

ByteWriter& ByteWriter::zeros(size_t count)
{
    m_data.insert(m_data.end(), count, 0);
    return *this;
}

// Encodes v through a temporary writer of the same byte order, so the field matches what u32 would
// have written; offset must leave four bytes inside the data.
void ByteWriter::patchU32(size_t offset, uint32_t v)
{
    ByteWriter field(m_little);
    field.u32(v);
    std::memcpy(&m_data.at(offset), field.data().data(), 4);
}

KegBuilder& KegBuilder::group(uint32_t type, uint32_t firstKegnum)
{
    m_groups.push_back(Group{type, firstKegnum, {}});
    return *this;
}

// Throws std::logic_error when no group has been started yet.
KegBuilder& KegBuilder::raw(Bytes data)
{
    if (m_groups.empty())
        throw std::logic_error("KegBuilder: entry added before any group");
    m_groups.back().entries.push_back(Entry{std::move(data), Storage::Raw});
    return *this;
}

// Goes through raw() for the group check and the move, then retags the new entry.
KegBuilder& KegBuilder::packed(Bytes data)
{
    raw(std::move(data));
    m_groups.back().entries.back().storage = Storage::Lzss;
    return *this;
}

KegBuilder& KegBuilder::absent()
{
    raw({});
    m_groups.back().entries.back().storage = Storage::Absent;
    return *this;
}

KegBuilder& KegBuilder::add(uint32_t kegnum, uint32_t type, Bytes data, Storage storage)
{
    group(type, kegnum);
    switch (storage)
    {
    case Storage::Raw: return raw(std::move(data));
    case Storage::Lzss: return packed(std::move(data));
    case Storage::Absent: return absent();
    }
    // Reached only for a storage value outside the three enumerators; nothing is added to the new
    // group then.
    return *this;
}

Bytes KegBuilder::build() const
{
    // The archive's header and index are little-endian whatever the contents use.
    ByteWriter out(true);
    out.bytes("MRRW", 4).u32(uint32_t(m_groups.size())).u32(1);

    // The header is 12 bytes, and each group adds 12 bytes plus 12 per entry. Example: one group
    // of two entries gives 12 + 12 + 24 = 48, so the first entry's data starts at offset 48.
    size_t indexSize = out.size();
    for (const Group& g : m_groups)
        indexSize += 12 + 12 * g.entries.size();

    std::vector<Bytes> stored;
    uint32_t offset = uint32_t(indexSize);
    for (const Group& g : m_groups)
    {
        out.u32(g.type).u32(g.firstKegnum).u32(uint32_t(g.entries.size()));
        for (const Entry& e : g.entries)
        {
            Bytes bytes;
            uint32_t compression = 0;
            if (e.storage == Storage::Lzss)
            {
                // Packed data is stored as its unpacked size, a little-endian u32, followed by the
                // encoded stream.
                ByteWriter packed(true);
                packed.u32(uint32_t(e.data.size())).bytes(LzssEncode(e.data));
                bytes = packed.take();
                compression = 1;
            }
            else if (e.storage == Storage::Raw)
            {
                bytes = e.data;
            }
            // Bit 29 of the offset word carries the compression flag, so packed data at 48 is
            // written as 0x20000030. An absent entry has empty bytes, so it gets size 0 and leaves
            // the running offset unchanged.
            out.u32(offset | compression << 29).u32(uint32_t(bytes.size())).u32(0);
            offset += uint32_t(bytes.size());
            stored.push_back(std::move(bytes));
        }
    }
    for (const Bytes& b : stored)
        out.bytes(b);
    return out.take();
}

bool KegBuilder::writeTo(const std::string& path) const
{
    const Bytes bytes = build();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    // The file is closed even after a short write, and success needs both the full write and a
    // clean close.
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}
}
