/*
 * Keeps one copy of each distinct map texture image and points every (map, local index) location
 * at it. Register builds a key from the texture's digest text, width and height. A new key moves
 * the texture's buffers into a heap record owned by m_unique, and m_byDigest and m_byLocation hold
 * raw pointers to those records, which stay put when the vector grows. UniqueId turns a location
 * into its record's position in m_unique, and DumpUniqueTextures names its files by that same
 * position. The shown code never removes or reorders records, which keeps the two in step.
 */
#include "TextureRegistry.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "KegArchive.h"
#include "Platform.h"
#include "WadPacker.h"

namespace
{
constexpr uint32_t DigestHashFactor = 65599;

// The map number goes in the high 32 bits and the index in the low 32: map 3, index 7 gives
// 0x0000000300000007, so every pair gets its own key.
uint64_t Location(uint32_t mapNumber, uint32_t localIndex)
{
    return uint64_t(mapNumber) << 32 | localIndex;
}
}

TextureRegistry& TextureRegistry::Instance()
{
    static TextureRegistry registry;
    return registry;
}

bool TextureRegistry::ImageKey::operator==(const ImageKey& other) const
{
    // Lengths are compared before memcmp so a shorter digest cannot match the start of a longer
    // one; the digest comparison itself is case-sensitive.
    return width == other.width && height == other.height && digest.length() == other.digest.length() &&
           std::memcmp(digest.c_str(), other.digest.c_str(), digest.length()) == 0;
}

size_t TextureRegistry::DigestHash::operator()(const ImageKey& key) const
{
    uint32_t h = 0;
    // Folds the upper-cased digest characters into a 32-bit polynomial hash. Width and height are
    // left out, so images that differ only in size share a bucket and operator== tells them apart;
    // equal keys have equal digests, so they always hash alike.
    for (uint32_t i = 0; i < key.digest.length(); ++i)
        h = h * DigestHashFactor + uint32_t(std::toupper(static_cast<unsigned char>(key.digest[i])));
    return h;
}

size_t TextureRegistry::LocationHash::operator()(uint64_t location) const
{
    const uint32_t mapNumber = uint32_t(location >> 32);
    const uint32_t localIndex = uint32_t(location);
    // The map number sits from bit 16 up and the index in the low 16 bits: map 3, index 7 hashes
    // to 0x30007. Indexes of 65536 or more overlap the map bits, which only adds collisions,
    // because lookups still compare the full 64-bit location.
    return uint32_t(mapNumber << 16 | localIndex);
}

void TextureRegistry::Register(DVTexture& t, uint32_t mapNumber, uint32_t localIndex)
{
    // The key uses whatever digest t.hasher holds at this moment.
    ImageKey key{t.hasher.DigestText(), t.width, t.height};
    DVTexture* record;
    const auto found = m_byDigest.find(key);
    if (found != m_byDigest.end())
    {
        record = found->second;
    }
    else
    {
        auto owned = std::make_unique<DVTexture>();
        owned->width = t.width;
        owned->height = t.height;
        owned->index = t.index;
        // Only these fields go into the record: t keeps its width, height and hasher but loses
        // rows and rawCopy.
        owned->hasher = t.hasher;
        owned->rows = std::move(t.rows);
        owned->rawCopy = std::move(t.rawCopy);
        // The pointer is taken before the unique_ptr moves into the vector; the heap object itself
        // does not move, so both maps can keep the pointer.
        record = owned.get();
        m_unique.push_back(std::move(owned));
        m_byDigest.emplace(std::move(key), record);
    }
    // emplace leaves an existing location untouched, so the first registration of a (map, index)
    // pair wins even if a later one names another image.
    m_byLocation.emplace(Location(mapNumber, localIndex), record);
}

const DVTexture* TextureRegistry::Find(uint32_t mapNumber, uint32_t localIndex) const
{
    const auto found = m_byLocation.find(Location(mapNumber, localIndex));
    return found == m_byLocation.end() ? nullptr : found->second;
}

int32_t TextureRegistry::PositionOf(const DVTexture* record) const
{
    // A linear scan, so each UniqueId call costs time in proportion to the number of unique
    // images.
    for (size_t i = 0; i < m_unique.size(); ++i)
        if (m_unique[i].get() == record)
            return int32_t(i);
    return 0;
}

int32_t TextureRegistry::UniqueId(uint32_t mapNumber, int32_t localIndex) const
{
    if (localIndex < 0)
        return localIndex;
    const DVTexture* record = Find(mapNumber, uint32_t(localIndex));
    // If map 2's index 5 was registered to the third unique image, this returns 2; an unregistered
    // index 5 returns 5 unchanged.
    return record != nullptr ? PositionOf(record) : localIndex;
}

void DumpUniqueTextures(KegArchive& archive)
{
    DumpUniqueTextures(archive, TextureRegistry::Instance());
}

void DumpUniqueTextures(KegArchive& archive, const TextureRegistry& registry)
{
    // The palette matters only when there are images to draw; a run without maps
    // has no use for it and no reason to warn about it.
    uint8_t palette[768] = {};
    if (!registry.unique().empty())
        LoadTexturePalette(archive, palette, "DumpUniqueTextures");

    const qstring directory("./dumpfmt/unique");
    const qstring textureDirectory = qstring::joinPath(directory, "textures");
    const qstring flatDirectory = qstring::joinPath(directory, "flats");
    makeDirectory(directory.c_str());
    makeDirectory(textureDirectory.c_str());
    makeDirectory(flatDirectory.c_str());

    // id counts in m_unique order, the same position PositionOf returns, so file <id>.png holds
    // the image UniqueId calls <id>.
    int id = 0;
    for (const auto& record : registry.unique())
    {
        const qstring wall = qstring::formatted("%s/%d.png", textureDirectory.c_str(), id);
        record->WriteToPNG(wall.c_str(), palette, DVTexture::Rows);
        // Only records that kept a raw copy get a flat PNG, and it is drawn from that copy, not
        // from the rows.
        if (record->rawCopy != nullptr)
        {
            const qstring flat = qstring::formatted("%s/%d.png", flatDirectory.c_str(), id);
            record->WriteToPNG(flat.c_str(), palette, DVTexture::RawCopy);
        }
        ++id;
    }

    // Each WAD packs whatever its folder holds at this point; a failure only warns and does not
    // stop the other WAD.
    if (!WadPacker(textureDirectory.c_str(), qstring::joinPath(directory, "textures.wad").c_str(),
                   WadMarkers::Textures))
        std::printf("Warning: failed to write deduped textures.wad\n");
    if (!WadPacker(flatDirectory.c_str(), qstring::joinPath(directory, "flats.wad").c_str(), WadMarkers::Flats))
        std::printf("Warning: failed to write deduped flats.wad\n");
}
