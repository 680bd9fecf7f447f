#include "DVTexture.h"

#include <json/json.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "ContentReader.h"
#include "DecodeBudget.h"
#include "KegArchive.h"
#include "Platform.h"
#include "PngWriter.h"
#include "RunSettings.h"
#include "TextureRegistry.h"
#include "WadPacker.h"

namespace
{
constexpr uint32_t TextureLumpType = 1;
constexpr uint32_t TexturePaletteKegnum = 4;

const PngWriter::Messages TexturePngMessages = {
    "DVTexture::WriteToPNG: could not fopen '%s'\n",
    "DVTexture::WriteToPNG: '%s': could not png_create_write_struct!\n",
    "DVTexture::WriteToPNG: '%s': could not png_create_info_struct!\n",
    "DVTexture::WriteToPNG: '%s': libpng error occurred during write\n",
    "DVTexture::WriteToPNG: '%s': could not finish writing the file\n",
};

// Reads a 32-bit word only when all four of its bytes lie inside the lump.
bool ReadWord(const ContentReader& lump, uint64_t offset, uint32_t& value)
{
    if (!lump.has(offset, 4))
        return false;
    value = lump.u32(size_t(offset));
    return true;
}

// Reads one animation record and its steps. False when the record lies outside the lump,
// or when it holds more than `stepsAllowed` steps.
bool ReadAnimation(const ContentReader& lump, uint32_t recordOffset, uint64_t stepsAllowed, DVAnimation& animation)
{
    if (!lump.has(recordOffset, DVTextures::RecordHeaderSize))
        return false;
    ReadWord(lump, recordOffset, animation.header[0]);
    ReadWord(lump, uint64_t(recordOffset) + 4, animation.header[1]);
    ReadWord(lump, uint64_t(recordOffset) + 8, animation.baseIndex);

    uint64_t position = uint64_t(recordOffset) + DVTextures::RecordHeaderSize;
    DVAnimationStep step;
    while (ReadWord(lump, position, step.pixelOffset))
    {
        if (step.pixelOffset == DVTextures::EndOfSteps || !ReadWord(lump, position + 4, step.delay))
            break;
        if (animation.steps.size() == stepsAllowed)
            return false;
        animation.steps.push_back(step);
        position += 8;
    }
    return true;
}

qstring DecimalText(int32_t value)
{
    return qstring::formatted("%d", value);
}

// Turns the first `columns` columns of column-major pixels into rows. A band of columns
// is walked row by row, so the reads follow a few columns at once and each row of the
// band is written in one run, instead of every pixel landing on a cache line of its own.
void TransposeColumns(uint8_t* rows, const uint8_t* pixels, uint64_t width, uint64_t height, uint64_t columns)
{
    constexpr uint64_t BandWidth = 16;
    for (uint64_t first = 0; first < columns; first += BandWidth)
    {
        const uint64_t end = std::min(columns, first + BandWidth);
        for (uint64_t y = 0; y < height; ++y)
        {
            uint8_t* row = rows + y * width;
            for (uint64_t x = first; x < end; ++x)
                row[x] = pixels[x * height + y];
        }
    }
}
}

void DVTexture::DrawToBuffer(const uint8_t* pixels, uint64_t available, DecodeBudget* budget)
{
    if (pixels == nullptr)
    {
        std::printf("DVTexture::DrawToBuffer: nullptr\n");
        return;
    }
    // A size whose pixel count does not fit 32 bits is refused with the zero sizes:
    // no legacy texture comes near it, and the count must not wrap.
    const uint64_t count = uint64_t(width) * height;
    const uint64_t bufferBytes = width == height ? 2 * count : count;
    if (width == 0 || height == 0 || count > UINT32_MAX ||
        (budget != nullptr &&
         (count > DecodeBudget::BytesPerResourceByte * budget->resourceSize() || !budget->Take(bufferBytes))))
    {
        std::printf("DVTexture::DrawToBuffer: bad size (%ux%u)\n", width, height);
        return;
    }

    // Left uninitialised: every byte is written below, or zeroed when the lump ends early.
    rows.reset(new (std::nothrow) uint8_t[count]);
    rawCopy.reset(width == height ? new (std::nothrow) uint8_t[count] : nullptr);
    if (rows == nullptr || (width == height && rawCopy == nullptr))
    {
        std::printf("DVTexture::DrawToBuffer: failed on allocation of %u bytes\n", uint32_t(count));
        rows.reset();
        rawCopy.reset();
        return;
    }

    // Pixels beyond the lump stay index 0.
    const uint64_t inside = std::min(count, available);
    if (inside < count)
    {
        std::printf("DVTexture::DrawToBuffer: pixel data runs past the end of the lump\n");
        std::memset(rows.get(), 0, size_t(count));
        if (rawCopy != nullptr)
            std::memset(rawCopy.get() + inside, 0, size_t(count - inside));
    }

    // The lump holds the columns whole up to the one it ends in; that one is copied as
    // far as it goes.
    const uint64_t wholeColumns = std::min<uint64_t>(width, inside / height);
    TransposeColumns(rows.get(), pixels, width, height, wholeColumns);
    if (wholeColumns < width)
    {
        const uint64_t column = wholeColumns * height;
        for (uint64_t y = 0; y < inside - column; ++y)
            rows[y * width + wholeColumns] = pixels[column + y];
    }
    if (rawCopy != nullptr)
        std::memcpy(rawCopy.get(), pixels, size_t(inside));

    hasher.Reset();
    hasher.Update(rows.get(), size_t(count));
    hasher.Final();
}

bool DVTexture::WriteToPNG(const char* path, const uint8_t* palette, Which which) const
{
    const uint8_t* pixels = which == RawCopy ? rawCopy.get() : rows.get();
    if (pixels == nullptr)
    {
        std::printf("DVTexture::WriteToPNG: '%s': pData == nullptr\n", path);
        return false;
    }
    if (width == 0 || height == 0)
    {
        std::printf("DVTexture::WriteToPNG: '%s': texture is empty (%ux%u)\n", path, width, height);
        return false;
    }
    const PngWriter::Target target{path, path, TexturePngMessages};
    return PngWriter::WritePlainPalette(target, width, height, pixels, palette);
}

void DVTextures::ConvertFromData(const uint8_t* lump, uint32_t length)
{
    textures.clear();
    animations.clear();
    frames.clear();
    missingTextures = 0;

    const ContentReader reader(lump, length, ContentLittleEndian);
    DecodeBudget budget(length);
    uint32_t count = 0;
    if (length < HeaderSize || !ReadWord(reader, 0, count) || count == 0)
        return;

    // Only the entries that lie inside the lump become textures; the rest are counted
    // as missing, so that a table claiming billions of entries costs nothing.
    const uint32_t entriesInside = (length - HeaderSize) / EntrySize;
    textures.resize(std::min(count, entriesInside));
    missingTextures = count - uint32_t(textures.size());
    for (uint32_t i = 0; i < textures.size(); ++i)
    {
        DVTexture& texture = textures[i];
        const uint64_t entry = HeaderSize + uint64_t(EntrySize) * i;
        uint32_t pixelOffset = 0;
        texture.index = i;
        ReadWord(reader, entry, texture.width);
        ReadWord(reader, entry + 4, texture.height);
        ReadWord(reader, entry + 8, pixelOffset);
        if (pixelOffset <= length)
            texture.DrawToBuffer(lump + pixelOffset, length - pixelOffset, &budget);
    }

    uint32_t tableOffset = 0;
    uint32_t animationCount = 0;
    ReadWord(reader, 4, tableOffset);
    if (tableOffset == 0 || !ReadWord(reader, tableOffset, animationCount) || animationCount == 0)
        return;

    // The list holds the animations actually read: reading stops at the first record
    // offset or record that lies outside the lump, and at the first record whose steps
    // would bring the total past the steps the lump has room for (records named again
    // and again would otherwise multiply one record's steps without bound).
    const uint64_t recordOffsetsInside = (uint64_t(length) - tableOffset - 4) / 4;
    const uint64_t stepsInside = length / sizeof(DVAnimationStep);
    animations.reserve(size_t(std::min<uint64_t>(animationCount, recordOffsetsInside)));
    size_t stepCount = 0;
    for (uint32_t a = 0; a < animationCount; ++a)
    {
        uint32_t recordOffset = 0;
        if (!ReadWord(reader, uint64_t(tableOffset) + 4 + 4 * uint64_t(a), recordOffset))
            break;
        DVAnimation animation;
        if (!ReadAnimation(reader, recordOffset, stepsInside - stepCount, animation))
            break;
        stepCount += animation.steps.size();
        animations.push_back(std::move(animation));
    }
    if (stepCount == 0)
        return;

    // Frames fill the slots from the first one up; steps whose pixels or base texture
    // do not exist leave the last slots empty.
    frames.resize(stepCount);
    size_t slot = 0;
    for (const DVAnimation& animation : animations)
    {
        for (const DVAnimationStep& step : animation.steps)
        {
            if (step.pixelOffset > length || animation.baseIndex >= textures.size())
                continue;
            const DVTexture& base = textures[animation.baseIndex];
            DVTexture& frame = frames[slot++];
            frame.index = animation.baseIndex;
            frame.width = base.width;
            frame.height = base.height;
            frame.DrawToBuffer(lump + step.pixelOffset, length - step.pixelOffset, &budget);
        }
    }
}

bool DVTextures::WritePNGs(const qstring& directory, const uint8_t* palette) const
{
    bool ok = true;
    if (missingTextures != 0)
    {
        std::printf("DVTextures::WritePNGs: %u textures of the table lie outside the lump\n", missingTextures);
        ok = false;
    }
    for (const DVTexture& texture : textures)
    {
        const qstring wall = qstring::formatted("%s/textures/%d.png", directory.c_str(), int(texture.index));
        ok = texture.WriteToPNG(wall.c_str(), palette, DVTexture::Rows) && ok;
        if (texture.rawCopy != nullptr)
        {
            const qstring flat = qstring::formatted("%s/flats/%d.png", directory.c_str(), int(texture.index));
            ok = texture.WriteToPNG(flat.c_str(), palette, DVTexture::RawCopy) && ok;
        }
    }
    int slot = 0;
    for (const DVTexture& frame : frames)
    {
        const qstring path =
            qstring::formatted("%s/textures/%d_anim_%d.png", directory.c_str(), int(frame.index), slot++);
        ok = frame.WriteToPNG(path.c_str(), palette, DVTexture::Rows) && ok;
    }
    return ok;
}

bool DVTextures::WriteAnims(const qstring& directory, const TextureRegistry& registry, uint32_t mapNumber) const
{
    std::string text;
    try
    {
        Json::Value root(Json::arrayValue);
        for (const DVAnimation& animation : animations)
        {
            const DVTexture* record = registry.Find(mapNumber, animation.baseIndex);
            if (record == nullptr)
                continue;
            const int32_t id = registry.PositionOf(record);
            const qstring idText = DecimalText(id);

            Json::Value entry(Json::objectValue);
            entry["texture"] = idText.c_str();
            Json::Value steps;  // null for an animation without steps
            for (size_t k = 0; k < animation.steps.size(); ++k)
            {
                Json::Value step(Json::objectValue);
                step["texture"] = k == 0 ? idText.c_str()
                                         : qstring::formatted("%u_%u", uint32_t(id), uint32_t(k)).c_str();
                step["delay"] = Json::UInt(animation.steps[k].delay);
                steps.append(step);
            }
            entry["steps"] = steps;
            root.append(entry);
        }
        Json::StreamWriterBuilder builder;
        text = Json::writeString(builder, root);
    }
    catch (const std::exception& e)
    {
        std::printf("Exception thrown while writing anims.json: %s\n", e.what());
        return false;
    }
    const qstring path = qstring::joinPath(directory, "anims.json");
    return WriteWholeFile(path.c_str(), text.data(), text.size());
}

void LoadTexturePalette(KegArchive& archive, uint8_t (&palette)[768], const char* caller)
{
    std::memset(palette, 0, sizeof palette);
    if (!LoadPalette(archive, palette, TexturePaletteKegnum))
        std::printf("%s: could not load palette %u, textures are written in black\n", caller, TexturePaletteKegnum);
}

bool DumpTextures(KegArchive& archive, uint32_t kegnum, uint32_t mapNumber)
{
    return DumpTextures(archive, kegnum, mapNumber, TextureRegistry::Instance());
}

bool DumpTextures(KegArchive& archive, uint32_t kegnum, uint32_t mapNumber, TextureRegistry& registry)
{
    const KegResource lump = archive.Load(kegnum, TextureLumpType);
    if (!lump.loaded() || lump.size == 0)
    {
        std::printf("DumpTextures: could not read texture lump, or lump is empty\n");
        return false;
    }
    uint8_t palette[768];
    LoadTexturePalette(archive, palette, "DumpTextures");

    const qstring directory = qstring::joinPath("./dumpfmt", qstring::formatted("MAP%02u", mapNumber));
    const qstring textureDirectory = qstring::joinPath(directory, "textures");
    const qstring flatDirectory = qstring::joinPath(directory, "flats");
    makeDirectory(directory.c_str());
    makeDirectory(textureDirectory.c_str());
    makeDirectory(flatDirectory.c_str());

    DVTextures set;
    set.ConvertFromData(lump.data.get(), lump.size);
    if (!set.WritePNGs(directory, palette))
    {
        std::printf("DumpTextures: one or more PNG file writes failed, not building wads\n");
        return false;
    }

    if (!WadPacker(textureDirectory.c_str(), qstring::joinPath(directory, "textures.wad").c_str(),
                   WadMarkers::Textures))
        std::printf("Warning: failed to write textures.wad\n");
    if (!WadPacker(flatDirectory.c_str(), qstring::joinPath(directory, "flats.wad").c_str(), WadMarkers::Flats))
        std::printf("Warning: failed to write flats.wad\n");

    for (uint32_t i = 0; i < set.textures.size(); ++i)
        registry.Register(set.textures[i], mapNumber, i);

    if (!set.WriteAnims(directory, registry, mapNumber))
        std::printf("Warning: failed to write anims.json\n");
    return true;
}
