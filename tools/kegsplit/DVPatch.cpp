/*
 * Decodes sprite resources into RGBA patch images and writes each patch as a PNG with an offsets
 * file beside it. DVPatches reads the frame table and creates one DVPatch per frame, or eight for
 * a frame with rotations. Each patch then decodes its own bytes, drawing on one DecodeBudget sized
 * to the resource. DVPatch::ConvertFromData checks the header and column table and allocates a
 * zeroed buffer; DrawColumn then paints each column's posts through the palette. ConvertSprite
 * decodes every patch before writing any file.
 */
#include "DVPatch.h"

#include <cstdio>
#include <new>

#include "ContentReader.h"
#include "DecodeBudget.h"
#include "OffsetsFile.h"
#include "PngWriter.h"
#include "RunSettings.h"
#include "qstring.h"

namespace
{
// Pixels are red, green, blue, alpha. Drawn pixels get full alpha; undrawn ones stay all zero.
constexpr size_t BytesPerPixel = 4;
constexpr uint8_t Opaque = 255;

const PngWriter::Messages PatchPngMessages{
    "DVPatch::WriteToPNG: could not fopen '%s'\n",
    "DVPatch::WriteToPNG: '%s': could not png_create_write_struct!\n",
    "DVPatch::WriteToPNG: '%s': could not png_create_info_struct!\n",
    "DVPatch::WriteToPNG: '%s': libpng error occurred during write\n",
    "DVPatch::WriteToPNG: '%s': could not finish writing the file\n",
};
}

bool DVPatch::ConvertFromData(const uint8_t* data, size_t size, const uint8_t* palette, DecodeBudget* budget)
{
    // The reader spans only the patch start to the resource end, so every position below,
    // including column and pixel offsets, counts from the patch start.
    const ContentReader reader(data, size, ContentLittleEndian);

    if (!reader.has(0, HeaderSize))
    {
        printf("DVPatch::ConvertFromData: frame %u rot %u - bad patch: insufficient data for header\n",
               m_frame, m_rotation);
        return false;
    }
    m_width = reader.u16(0);
    m_height = reader.u16(2);
    m_xOffset = reader.u16(4);
    m_yOffset = reader.u16(6);

    // With both sides capped at 256, the buffer is at most 256*256*4 = 262144 bytes.
    if (m_width > MaxSide || m_height > MaxSide)
    {
        printf("DVPatch::ConvertFromData: frame %u rot %u - bad patch: insane width or height: %ux%u\n",
               m_frame, m_rotation, m_width, m_height);
        return false;
    }
    if (m_width == 0 || m_height == 0)
    {
        printf("DVPatch::ConvertFromData: frame %u rot %u - bad patch: 0 width or height: %ux%u\n",
               m_frame, m_rotation, m_width, m_height);
        return false;
    }
    // One u16 per column follows the header; for example, width 64 needs bytes 8 to 135.
    if (!reader.has(HeaderSize, 2 * size_t(m_width)))
    {
        printf("DVPatch::ConvertFromData: frame %u rot %u - bad patch: insufficient data for offset table\n",
               m_frame, m_rotation);
        return false;
    }

    // For example, a 64x100 patch needs 64*100*4 = 25600 bytes.
    const uint32_t byteCount = uint32_t(m_width) * m_height * BytesPerPixel;
    // A budget refusal takes the same path as a failed nothrow new. The trailing () zero-fills the
    // buffer, so undrawn pixels keep alpha 0.
    const bool affordable = budget == nullptr || budget->Take(byteCount);
    m_pixels.reset(affordable ? new (std::nothrow) uint8_t[byteCount]() : nullptr);
    if (m_pixels == nullptr)
    {
        printf("DVPatch::ConvertFromData: frame %u rot %u - failed on allocation of %u bytes\n",
               m_frame, m_rotation, byteCount);
        return false;
    }

    for (uint32_t column = 0; column < m_width; ++column)
    {
        const uint16_t columnOffset = reader.u16(HeaderSize + 2 * size_t(column));
        // A zero offset leaves the whole column undrawn.
        if (columnOffset != 0)
            DrawColumn(reader, column, columnOffset, palette, budget);
    }

    // Set even when columns stopped early, because DrawColumn only logs and returns, keeping the
    // pixels already drawn.
    m_valid = true;
    return true;
}

void DVPatch::DrawColumn(const ContentReader& reader, uint32_t column, uint16_t columnOffset,
                         const uint8_t* palette, DecodeBudget* budget)
{
    // Only the first byte is checked here; the post loop checks each post again before reading it.
    if (!reader.has(columnOffset, 1))
    {
        printf("DVPatch::ConvertFromData: frame %u rot %u - insufficient data for columnofs[%u]: 0x%08x\n",
               m_frame, m_rotation, column, columnOffset);
        return;
    }

    for (size_t post = columnOffset;; post += PostSize)
    {
        // The terminator needs just one byte, so a 0xFF at the very last byte ends the column
        // without a full post.
        if (reader.has(post, 1) && reader.u8(post) == EndOfColumn)
            return;
        if (!reader.has(post, PostSize))
        {
            printf("DVPatch::ConvertFromData: frame %u rot %u - insufficient data for post in column %u at 0x%zx\n",
                   m_frame, m_rotation, column, post);
            return;
        }

        const uint32_t top = reader.u8(post);
        const uint32_t count = reader.u8(post + 1);
        // With height 100, top 90 and count 10 cover rows 90 to 99 and pass, while count 11 is
        // refused. The subtraction runs only after top < height, so it cannot wrap. A 10-pixel
        // post costs 4 + 40 = 44 budget bytes.
        const uint16_t pixelOffset = reader.u16(post + 2);
        // A post is paid for by its header and the pixels it draws.
        if (top >= m_height || count > m_height - top ||
            (budget != nullptr && !budget->Take(PostSize + BytesPerPixel * count)))
        {
            printf("DVPatch::ConvertFromData: frame %u rot %u - bad topy or count (%u, %u) vs height %u\n",
                   m_frame, m_rotation, top, count, m_height);
            return;
        }
        // The pixel bytes sit at pixelOffset from the patch start, not after the post header.
        if (!reader.has(pixelOffset, count))
        {
            printf("DVPatch::ConvertFromData: frame %u rot %u - bad patch: insufficient data for offset to post\n",
                   m_frame, m_rotation);
            return;
        }

        // A later post overwrites an earlier one where they overlap.
        for (uint32_t i = 0; i < count; ++i)
        {
            const uint8_t index = reader.u8(pixelOffset + i);
            // The buffer is row-major: width 64, top 2, i 1 and column 5 give ((3*64)+5)*4 = 788.
            uint8_t* pixel = m_pixels.get() + ((size_t(top) + i) * m_width + column) * BytesPerPixel;
            // The palette holds 3 bytes per entry, so index 10 reads bytes 30 to 32.
            pixel[0] = palette[3 * index];
            pixel[1] = palette[3 * index + 1];
            pixel[2] = palette[3 * index + 2];
            pixel[3] = Opaque;
        }
    }
}

bool DVPatch::WriteToPNG(const char* path) const
{
    // An invalid patch writes nothing and reports failure, which makes ConvertSprite's result
    // false.
    if (!m_valid)
    {
        printf("DVPatch::WriteToPNG: '%s': patch is invalid\n", path);
        return false;
    }
    return PngWriter::WriteRgba({path, path, PatchPngMessages}, m_width, m_height, m_pixels.get());
}

bool DVPatch::WriteOffsets(const char* path) const
{
    if (!m_valid)
    {
        printf("DVPatch::WriteOffsets: '%s': patch is invalid\n", path);
        return false;
    }
    // The stored u16 values are written as signed, so 0xFFF0 becomes -16.
    switch (OffsetsFile::Write(path, xOffset(), yOffset()))
    {
    case OffsetsFile::Result::Written:
        return true;
    case OffsetsFile::Result::OpenFailed:
        printf("DVPatch::WriteOffsets: could not fopen '%s'\n", path);
        return false;
    case OffsetsFile::Result::WriteFailed:
        printf("DVPatch::WriteOffsets: could not write '%s'\n", path);
        return false;
    }
    return false;
}

void DVPatches::ConvertFromData(const uint8_t* data, size_t size, const uint8_t* palette)
{
    const ContentReader reader(data, size, ContentLittleEndian);
    // One budget serves all patches in frame and rotation order, so once it runs out, only the
    // later patches are refused.
    DecodeBudget budget(size);
    // Clearing first means the vector holds only this call's patches.
    m_patches.clear();

    // Each frame takes 4 bytes, so 10 frames need 40. The 64-bit product keeps a large frame count
    // from wrapping.
    if (!reader.has(0, uint64_t(m_frameCount) * 4))
    {
        printf("DVPatches::ConvertFromData: insufficient data for frame offsets\n");
        return;
    }

    for (uint32_t frame = 0; frame < m_frameCount; ++frame)
    {
        const uint32_t frameWord = reader.u32(4 * size_t(frame));
        // For example, 0x40000010 is a frame with rotations whose table is at offset 16.
        const size_t position = frameWord & OffsetMask;

        if (!(frameWord & RotationsFlag))
        {
            // The patch is added before decoding, so an offset past the end still leaves an
            // invalid rotation-0 entry, whose writes then fail.
            DVPatch& patch = m_patches.emplace_back(frame, 0);
            if (position < size)
                patch.ConvertFromData(data + position, size - position, palette, &budget);
            continue;
        }

        // An offset past the end skips the message below, but it leaves all eight rotations
        // invalid, just like a short table.
        const bool haveRotations = position < size && reader.has(position, 4 * RotationCount);
        if (position < size && !haveRotations)
            printf("DVPatches::ConvertFromData: insufficient data for rotation offsets of frame %u\n", frame);
        for (uint32_t r = 0; r < RotationCount; ++r)
        {
            // Rotations are numbered from 1, which keeps 0 for frames without rotations.
            DVPatch& patch = m_patches.emplace_back(frame, r + 1);
            if (!haveRotations)
                continue;
            const uint32_t offset = reader.u32(position + 4 * r) & OffsetMask;
            // A table at 100 with offset 40 puts the patch at 140; the 64-bit sum cannot wrap.
            const uint64_t patchPosition = uint64_t(position) + offset;
            if (patchPosition >= size)
                printf("DVPatches::ConvertFromData: bad rotation offset for rot %u: %u\n", r, offset);
            else
                patch.ConvertFromData(data + patchPosition, size - patchPosition, palette, &budget);
        }
    }
}

// The whole sprite is decoded first, so all its decoding messages come before any
// write's.
bool ConvertSprite(const ConvertRequest& request, std::span<const SpriteFrameInfo> frameTable)
{
    // The frame count comes from the frame table looked up by kegnum, not from the resource bytes.
    DVPatches sprite(SpriteFrameCount(frameTable, request.kegnum));
    sprite.ConvertFromData(request.data, request.size, request.palette);

    bool result = true;
    // Every patch is written, valid or not, and &= keeps going past failures so each file is
    // attempted.
    for (const DVPatch& patch : sprite.patches())
    {
        // Base ./dumpfmt/a, frame 3 and rotation 5 give ./dumpfmt/a_03_5.png and
        // ./dumpfmt/a_03_5.png.json.
        const qstring png =
            qstring::formatted("%s_%02u_%u.png", request.basePath.c_str(), patch.frame(), patch.rotation());
        result &= patch.WriteToPNG(png.c_str());
        result &= patch.WriteOffsets((png + ".json").c_str());
    }
    return result;
}

bool ConvertSprite(const ConvertRequest& request)
{
    // Uses the program's SpriteFrameTable; the overload taking a span accepts any other table.
    return ConvertSprite(request, SpriteFrameTable);
}
