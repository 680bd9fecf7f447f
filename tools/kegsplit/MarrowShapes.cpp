/*
 * Splits a shape set resource into paletted PNG images, plus a JSON offsets file for each shape
 * that carries x and y offsets. ReadOffsetTable finds where each shape starts. ConvertFromData
 * decides for each shape whether offsets come before its width and height, and has ReadShape copy
 * its pixels. WriteFiles then writes every shape under a numbered name. One decode budget, made
 * from the resource size, is passed to all shapes of a set, and the three converters differ only
 * in how the offsets choice is made.
 */
#include "MarrowShapes.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "ContentReader.h"
#include "DecodeBudget.h"
#include "OffsetsFile.h"
#include "PngWriter.h"
#include "RunSettings.h"
#include "qstring.h"

namespace
{
constexpr size_t OffsetsSize = 4;
constexpr size_t SizeFieldsSize = 4;

const PngWriter::Messages ShapePngMessages{
    "MarrowShapePic::WriteToPNG: could not fopen '%s'\n",
    "MarrowShapePic::WriteToPNG: '%s': could not png_create_write_struct!\n",
    "MarrowShapePic::WriteToPNG: '%s': could not png_create_info_struct!\n",
    "MarrowShapePic::WriteToPNG: '%s': libpng error occurred during write\n",
    "MarrowShapePic::WriteToPNG: '%s': could not finish writing the file\n",
};

// The kind lists of the two mixed shape sets: entry i says whether shape i carries
// offsets (3) or not (2).
template <size_t N>
constexpr std::array<int, N> MakeKindList(size_t withoutOffsetsFrom, size_t withoutOffsetsTo)
{
    // Entries inside the inclusive range get kind 2, without offsets; all others get
    // KindWithOffsets.
    std::array<int, N> kinds{};
    for (size_t i = 0; i < N; ++i)
        kinds[i] = i >= withoutOffsetsFrom && i <= withoutOffsetsTo ? 2 : MarrowShapes::KindWithOffsets;
    return kinds;
}

// The first list marks only shape 1 as having no offsets; the second marks shapes 0 and 1.
constexpr std::array<int, 44> KindsFirst = MakeKindList<44>(1, 1);
constexpr std::array<int, 8> KindsSecond = MakeKindList<8>(0, 1);
}

const ExtraList ShapeKindListFirst{KindsFirst.data(), uint32_t(KindsFirst.size())};
const ExtraList ShapeKindListSecond{KindsSecond.data(), uint32_t(KindsSecond.size())};

bool MarrowShapePic::WriteToPNG(const char* path, const uint8_t* palette) const
{
    if (!valid)
    {
        printf("MarrowShapePic::WriteToPNG: '%s': shape pic is invalid\n", path);
        return false;
    }
    // The path serves both as the file to write and as the name in messages; pixels equal to
    // TransparentIndex are keyed out.
    return PngWriter::WriteKeyedPalette({path, path, ShapePngMessages}, width, height, pixels.get(),
                                        palette, TransparentIndex);
}

bool MarrowShapePic::WriteOffsets(const char* path) const
{
    if (!valid)
    {
        printf("MarrowShapePic::WriteOffsets: '%s': shape pic is invalid\n", path);
        return false;
    }
    // A shape without offsets writes no file and counts as a success.
    if (!hasOffsets)
        return true;
    switch (OffsetsFile::Write(path, x, y))
    {
    case OffsetsFile::Result::Written:
        return true;
    case OffsetsFile::Result::OpenFailed:
        printf("MarrowShapePic::WriteOffsets: could not fopen '%s'\n", path);
        return false;
    case OffsetsFile::Result::WriteFailed:
        printf("MarrowShapePic::WriteOffsets: could not write '%s'\n", path);
        return false;
    }
    return false;
}

// Offsets are little-endian 32-bit words at the start of the data, and the table ends where the
// earliest shape begins: a first offset of 16 shrinks the limit to 4 entries. Reading stops at the
// first offset outside the data, and the starting limit of size / 4 keeps every read inside it.
std::vector<uint32_t> MarrowShapes::ReadOffsetTable(const uint8_t* data, size_t size)
{
    const ContentReader reader(data, size, ContentLittleEndian);
    std::vector<uint32_t> offsets;
    size_t limit = size / 4;
    bool haveSmallest = false;
    uint32_t smallest = 0;

    for (size_t i = 0; i < limit; ++i)
    {
        const uint32_t offset = reader.u32(4 * i);
        if (offset >= size)
            break;
        if (!haveSmallest || offset < smallest)
        {
            haveSmallest = true;
            smallest = offset;
            limit = offset / 4;
        }
        offsets.push_back(offset);
    }

    // With no usable offset, the whole resource is taken as one shape starting at position 0.
    if (offsets.empty())
        offsets.push_back(0);
    return offsets;
}

bool MarrowShapes::ReadShape(MarrowShapePic& pic, const uint8_t* data, size_t position, size_t end,
                             size_t index, DecodeBudget* budget)
{
    // The reader is bounded by end, the size of the whole resource, not by where the next shape
    // starts.
    const ContentReader reader(data, end, ContentLittleEndian);

    if (pic.hasOffsets)
    {
        if (!reader.has(position, OffsetsSize))
        {
            printf("MarrowShapes::ReadShape: %zu: cannot get x/y offsets for xshape pic; insufficient data\n",
                   index);
            return false;
        }
        pic.x = reader.i16(position);
        pic.y = reader.i16(position + 2);
        position += OffsetsSize;
    }

    if (!reader.has(position, SizeFieldsSize))
    {
        printf("MarrowShapes::ReadShape: %zu: cannot get width/height for pic; insufficient data\n", index);
        return false;
    }
    pic.width = reader.u16(position);
    pic.height = reader.u16(position + 2);
    position += SizeFieldsSize;

    // The product is at most 65535 × 65535, which still fits 32 bits.
    const uint32_t pixelCount = uint32_t(pic.width) * pic.height;
    // An empty shape, one that runs past the data or one the budget refuses is marked invalid, and
    // the caller goes on with the next shape.
    if (pixelCount == 0 || !reader.has(position, pixelCount) || (budget != nullptr && !budget->Take(pixelCount)))
    {
        printf("MarrowShapes::ReadShape: %zu: shape is empty or insufficient data available (size=%u, limit=%u)\n",
               index, pixelCount, uint32_t(end));
        return false;
    }

    pic.pixels = std::make_unique<uint8_t[]>(pixelCount);
    std::memcpy(pic.pixels.get(), data + position, pixelCount);
    return true;
}

void MarrowShapes::ConvertFromData(const uint8_t* data, size_t size, const ExtraList* kinds,
                                   bool withOffsets)
{
    const std::vector<uint32_t> offsets = ReadOffsetTable(data, size);
    DecodeBudget budget(size);
    m_shapes.clear();
    m_shapes.resize(offsets.size());

    for (size_t i = 0; i < offsets.size(); ++i)
    {
        MarrowShapePic& pic = m_shapes[i];
        if (kinds != nullptr)
            pic.hasOffsets = i < kinds->count && kinds->values[i] == KindWithOffsets;
        else
            pic.hasOffsets = withOffsets;
        // The same budget object is passed for every shape, so each Take draws on one allowance
        // for the whole set.
        pic.valid = ReadShape(pic, data, offsets[i], size, i, &budget);
    }
}

bool MarrowShapes::WriteFiles(const char* basePath, const uint8_t* palette) const
{
    bool result = true;
    for (size_t i = 0; i < m_shapes.size(); ++i)
    {
        // The names run base_0000.png, base_0001.png and so on, with each offsets file beside its
        // image as base_0000.png.json.
        const qstring png = qstring::formatted("%s_%04zu.png", basePath, i);
        // &= keeps the loop going after a failure, so every shape is attempted and any failure
        // makes the result false.
        result &= m_shapes[i].WriteToPNG(png.c_str(), palette);
        result &= m_shapes[i].WriteOffsets((png + ".json").c_str());
    }
    return result;
}

namespace
{
// The whole set is read first, so all its reading messages come before any write's.
bool ConvertShapeSet(const ConvertRequest& request, const ExtraList* kinds, bool withOffsets)
{
    MarrowShapes shapes;
    shapes.ConvertFromData(request.data, request.size, kinds, withOffsets);
    return shapes.WriteFiles(request.basePath.c_str(), request.palette);
}
}

bool ConvertPicture(const ConvertRequest& request)
{
    // Plain pictures never carry offsets.
    return ConvertShapeSet(request, nullptr, false);
}

bool ConvertShapes(const ConvertRequest& request)
{
    return ConvertShapeSet(request, nullptr, true);
}

bool ConvertShapesMixed(const ConvertRequest& request)
{
    // The mixed converter needs a kind list; without one, nothing is read or written.
    if (request.extraList == nullptr)
        return false;
    return ConvertShapeSet(request, request.extraList, false);
}
