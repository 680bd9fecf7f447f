// The wall textures of one legacy map: a table of 8-bit palette-indexed images stored
// column by column, and an animation table whose steps are further images of a base
// texture's size. Every texture is written as a wall PNG, every square one also as a
// flat, every animation step as a frame; the two folders are packed into WADs.
//
// Texture lump (all words 32-bit, big-endian unless ContentLittleEndian):
//   0          texture count
//   4          offset of the animation table, 0 for none
//   8 + 12 i   texture i: width, height, offset of its pixels
// Pixels of a texture: byte for column x, row y at pixel offset + x * height + y.
// Animation table: count, then one record offset per animation. Record: two words no
// output uses, the base texture's local index, then steps {pixel offset, delay} up to
// a pixel offset of 0xFFFFFFFF.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "SHA1Hash.h"
#include "qstring.h"

class DecodeBudget;
class KegArchive;
class TextureRegistry;

class DVTexture
{
public:
    enum Which { Rows = 0, RawCopy = 1 };

    // Makes the row-ordered pixels, the stored copy of a square texture and the digest
    // of the rows. `available` is how many bytes of the lump follow `pixels`: pixels
    // beyond them are drawn as index 0 and reported. With a budget, a texture of more
    // pixels than DecodeBudget::BytesPerResourceByte x the lump's size, or one whose
    // buffers the budget cannot hold, is refused with the bad-size message: its lump
    // could not describe it.
    void DrawToBuffer(const uint8_t* pixels, uint64_t available, DecodeBudget* budget = nullptr);

    // Writes the rows (Rows) or the stored copy (RawCopy) as a plain-palette PNG. The
    // stored copy is column-ordered, so its image is the texture transposed: a flat.
    bool WriteToPNG(const char* path, const uint8_t* palette, Which which) const;

    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t index = 0;                  // position in the map's table
    std::unique_ptr<uint8_t[]> rows;     // width * height, row y holds columns 0..width-1
    std::unique_ptr<uint8_t[]> rawCopy;  // the stored bytes; square textures only
    DV::SHA1Hash hasher;                 // digest of the rows once drawn
};

struct DVAnimationStep
{
    uint32_t pixelOffset;
    uint32_t delay;
};

struct DVAnimation
{
    std::vector<DVAnimationStep> steps;
    uint32_t header[2] = {};  // carried along, used by no output
    uint32_t baseIndex = 0;
};

class DVTextures
{
public:
    static constexpr uint32_t HeaderSize = 8;
    static constexpr uint32_t EntrySize = 12;
    static constexpr uint32_t RecordHeaderSize = 12;
    static constexpr uint32_t EndOfSteps = 0xFFFFFFFF;

    // Fills the set from a texture lump. Tables are read only as far as they lie
    // inside the lump; nothing outside it is read. Textures and frames together are
    // drawn within the lump's DecodeBudget, and the steps of all animations together
    // cannot outnumber the 8-byte steps the lump has room for: reading animations
    // stops before the one that would pass that.
    void ConvertFromData(const uint8_t* lump, uint32_t length);

    // Writes textures/<index>.png for every texture, flats/<index>.png for the square
    // ones and textures/<index>_anim_<n>.png for every frame slot below `directory`.
    // Every file is attempted; true when all of them were written.
    bool WritePNGs(const qstring& directory, const uint8_t* palette) const;

    // Writes <directory>/anims.json: the animations named by unique texture id.
    bool WriteAnims(const qstring& directory, const TextureRegistry& registry, uint32_t mapNumber) const;

    std::vector<DVTexture> textures;
    std::vector<DVAnimation> animations;
    std::vector<DVTexture> frames;
    // Textures the table claims beyond the entries that fit in the lump.
    uint32_t missingTextures = 0;
};

// Converts the texture lump of map `mapNumber` (resource `kegnum`, type 1) into
// ./dumpfmt/MAPnn: PNGs, textures.wad, flats.wad and anims.json, and registers the
// map's textures. False when the lump is missing or a PNG could not be written.
bool DumpTextures(KegArchive& archive, uint32_t kegnum, uint32_t mapNumber);
bool DumpTextures(KegArchive& archive, uint32_t kegnum, uint32_t mapNumber, TextureRegistry& registry);

// Loads the texture palette (kegnum 4) into a zeroed buffer; a missing palette is
// reported once, naming `caller`, and leaves the buffer black.
void LoadTexturePalette(KegArchive& archive, uint8_t (&palette)[768], const char* caller);
