// Shape sets of the legacy graphics library: pictures, status-bar and menu art, weapon
// views. A table of 32-bit shape offsets is followed by the shapes, each a rectangle of
// palette indices, optionally preceded by two drawing offsets. Every shape becomes a
// keyed-palette PNG (one transparent index, -transp) and, when it carries offsets, an
// offsets file beside it.
//
// Resource layout (multi-byte fields big-endian, or little-endian with -little):
//   offset table  u32 shape offsets from the start of the resource; its length is not
//                 stored (see ReadOffsetTable); none at all means one shape at 0
//   shape         [i16 x offset, i16 y offset when it carries offsets], u16 width,
//                 u16 height, width x height palette indices row after row
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "ConvertRequest.h"

class DecodeBudget;

class MarrowShapePic
{
public:
    bool WriteToPNG(const char* path, const uint8_t* palette) const;
    bool WriteOffsets(const char* path) const;

    std::unique_ptr<uint8_t[]> pixels;   // width x height palette indices, row-major
    bool hasOffsets = false;
    int16_t x = 0;
    int16_t y = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    bool valid = false;
};

class MarrowShapes
{
public:
    // The kind-list value of a shape that carries offsets.
    static constexpr int KindWithOffsets = 3;

    // Fills the set, one record per offset of the table. With a kind list, shape i
    // carries offsets when entry i exists and is KindWithOffsets; without one, every
    // shape carries offsets when `withOffsets` is set. Multi-byte fields follow
    // ContentLittleEndian. The shapes of one set are read within one DecodeBudget of
    // the resource, so a table that names the same shape again and again cannot make
    // copies out of proportion to the resource.
    void ConvertFromData(const uint8_t* data, size_t size, const ExtraList* kinds, bool withOffsets);

    // The table ends before the smallest offset read so far and at the first offset
    // that is not below `size`; an empty table becomes the single offset 0.
    static std::vector<uint32_t> ReadOffsetTable(const uint8_t* data, size_t size);

    // Reads the shape at `position` of the data (which ends at `end`) into `pic`. With a
    // budget, pixels it cannot pay for are refused like pixels the data does not hold.
    static bool ReadShape(MarrowShapePic& pic, const uint8_t* data, size_t position, size_t end,
                          size_t index, DecodeBudget* budget = nullptr);

    // Writes base path + "_NNNN.png" and its offsets file for every shape; true when
    // every write succeeded.
    bool WriteFiles(const char* basePath, const uint8_t* palette) const;

    const std::vector<MarrowShapePic>& shapes() const { return m_shapes; }

private:
    std::vector<MarrowShapePic> m_shapes;
};

// The converters of pictures (kind 2, no offsets), shape sets (kind 3, all with
// offsets) and mixed shape sets (kind 4, offsets chosen by the row's kind list).
bool ConvertPicture(const ConvertRequest& request);
bool ConvertShapes(const ConvertRequest& request);
bool ConvertShapesMixed(const ConvertRequest& request);
