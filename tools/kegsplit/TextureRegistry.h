// The run's texture registry: every map texture converted in the run, with each
// distinct image kept once. An image is recognised by the SHA-1 digest of its
// row-ordered pixels together with its width and height; its unique id is its
// position in the order of first appearance. The map writers, anims.json and the
// de-duplicated texture set all name images by that id.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "DVTexture.h"
#include "qstring.h"

class KegArchive;

class TextureRegistry
{
public:
    // The process-wide registry, created empty on first use.
    static TextureRegistry& Instance();

    // Records texture `t` of map `mapNumber` at `localIndex`. A new image moves into
    // the registry with its pixel buffers (t keeps none); a known one leaves t as it is.
    // The first record given for a (map, index) pair stays.
    void Register(DVTexture& t, uint32_t mapNumber, uint32_t localIndex);

    // The record registered for (map, index), or null.
    const DVTexture* Find(uint32_t mapNumber, uint32_t localIndex) const;

    // Position of `record` in the unique list, or 0 when it is not there.
    int32_t PositionOf(const DVTexture* record) const;

    // The name a map gives its local texture: the unique id of the registered image,
    // or the local index itself when the map registered none there. Negative local
    // indexes (no texture) stay negative.
    int32_t UniqueId(uint32_t mapNumber, int32_t localIndex) const;

    const std::vector<std::unique_ptr<DVTexture>>& unique() const { return m_unique; }

private:
    struct ImageKey
    {
        qstring digest;  // 40 lowercase hexadecimal digits
        uint32_t width;
        uint32_t height;

        bool operator==(const ImageKey& other) const;
    };
    struct DigestHash
    {
        size_t operator()(const ImageKey& key) const;
    };
    struct LocationHash
    {
        size_t operator()(uint64_t location) const;
    };

    std::vector<std::unique_ptr<DVTexture>> m_unique;
    std::unordered_map<ImageKey, DVTexture*, DigestHash> m_byDigest;
    std::unordered_map<uint64_t, DVTexture*, LocationHash> m_byLocation;
};

// Writes every unique image once: ./dumpfmt/unique/textures/<id>.png, flats/<id>.png
// for square ones, and the two WADs packed from those folders.
void DumpUniqueTextures(KegArchive& archive);
void DumpUniqueTextures(KegArchive& archive, const TextureRegistry& registry);
