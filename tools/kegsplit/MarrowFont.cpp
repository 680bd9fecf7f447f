/*
 * Turns a font resource into one RGBA image and writes it as a PNG. LoadFont reads the header,
 * maps up to 16 font colours to palette indices with FindNearestColor, sizes the image from the
 * glyph widths and unpacks each glyph's 4-bit pixels into it, setting the valid flag only at the
 * end. WriteToPNG refuses a font that did not load, and ConvertFont runs the two in order for one
 * request.
 */
#include "MarrowFont.h"

#include <cinttypes>
#include <cstdio>
#include <new>

#include "ContentReader.h"
#include "DecodeBudget.h"
#include "PngWriter.h"
#include "qstring.h"

namespace
{
constexpr size_t HeaderSize = 6;
constexpr size_t BytesPerPixel = 4;
constexpr uint8_t Opaque = 255;
constexpr int FirstChoosableIndex = 1;
constexpr int LastChoosableIndex = 254;

const PngWriter::Messages FontPngMessages{
    "MarrowFont::WriteToPNG: could not fopen '%s'\n",
    "MarrowFont::WriteToPNG: '%s': could not png_create_write_struct!\n",
    "MarrowFont::WriteToPNG: '%s': could not png_create_info_struct!\n",
    "MarrowFont::WriteToPNG: '%s': libpng error occurred during write\n",
    "MarrowFont::WriteToPNG: '%s': could not finish writing the file\n",
};
}

void MarrowFont::LoadFont(const uint8_t* data, size_t size, const uint8_t* palette)
{
    m_valid = false;
    const ContentReader reader(data, size, true);

    if (!reader.has(0, HeaderSize))
    {
        printf("MarrowFont::LoadFont: insufficient data for font header\n");
        return;
    }
    m_glyphHeight = reader.u16(0);
    m_tableLength = reader.u16(2);
    m_firstCode = reader.u16(4);

    // The widths end where the glyph offset table starts, so this also bounds them.
    m_glyphTablePosition = uint32_t(HeaderSize) + m_tableLength;
    if (m_glyphTablePosition > size)
    {
        printf("MarrowFont::LoadFont: bad offset %u\n", m_glyphTablePosition);
        return;
    }

    // The colour offset word lies right after the L glyph offset words, so this check also proves
    // that every glyph offset read below stays inside the data.
    const size_t colourOffsetPosition = m_glyphTablePosition + 2 * size_t(m_tableLength);
    if (!reader.has(colourOffsetPosition, 2))
    {
        printf("MarrowFont::LoadFont: insufficient data for flag\n");
        return;
    }
    const uint16_t colourTableOffset = reader.u16(colourOffsetPosition);
    const size_t colourTable = m_glyphTablePosition + size_t(colourTableOffset);
    if (!reader.has(colourTable, 1))
    {
        printf("MarrowFont::LoadFont: invalid flag %hu\n", colourTableOffset);
        return;
    }

    m_colourCount = reader.u8(colourTable);
    // Only 16 colours can be named by 4-bit numbers, so a larger count is cut; a table too short
    // for its count leaves the map as it was.
    if (m_colourCount > MaxColours)
        m_colourCount = MaxColours;
    if (m_colourCount != 0 && reader.has(colourTable + 1, 3 * size_t(m_colourCount)))
    {
        for (uint32_t k = 0; k < m_colourCount; ++k)
        {
            const size_t entry = colourTable + 1 + 3 * size_t(k);
            m_colourMap[k] = FindNearestColor(palette, reader.u8(entry), reader.u8(entry + 1), reader.u8(entry + 2));
        }
    }

    // The glyph count is L - F, or zero when F is not below L; zero glyphs then give an empty
    // image and the font is refused.
    const uint32_t glyphCount = m_firstCode < m_tableLength ? uint32_t(m_tableLength - m_firstCode) : 0;
    uint64_t imageWidth = 0;
    for (uint32_t glyph = 0; glyph < glyphCount; ++glyph)
        imageWidth += uint64_t(reader.u8(HeaderSize + glyph)) + 2;
    m_imageWidth = uint32_t(imageWidth);   // at most 65535 x 257
    m_imageHeight = m_glyphHeight;
    if (m_imageWidth == 0 || m_imageHeight == 0)
    {
        printf("MarrowFont::LoadFont: invalid font - empty graphics (%u x %u)\n", m_imageWidth, m_imageHeight);
        return;
    }

    // The header alone sets the height: an image the resource's budget cannot hold is
    // refused before anything is allocated, like one that cannot be allocated.
    const uint64_t byteCount = imageWidth * m_imageHeight * BytesPerPixel;
    DecodeBudget budget(size);
    // The fixed cap and the budget made from the resource size must both allow the image; the
    // value-initialising nothrow new zeroes every pixel, so unset pixels stay transparent, and it
    // yields null when allocation fails.
    const bool affordable = byteCount <= MaxImageBytes && budget.Take(byteCount);
    m_pixels.reset(affordable ? new (std::nothrow) uint8_t[byteCount]() : nullptr);
    if (m_pixels == nullptr)
    {
        printf("MarrowFont::LoadFont: failed on allocation of %" PRIu64 " bytes\n", byteCount);
        return;
    }

    size_t x = 0;
    for (uint32_t glyph = 0; glyph < glyphCount; ++glyph)
    {
        const uint32_t width = reader.u8(HeaderSize + glyph);
        // Two pixels share a byte, rounded up: width 5 uses 3 bytes a row, and the low half of the
        // last byte is unused.
        const size_t rowBytes = (width + 1) / 2;
        const size_t glyphData = m_glyphTablePosition + size_t(reader.u16(m_glyphTablePosition + 2 * size_t(glyph)));
        if (!reader.has(glyphData, rowBytes * m_glyphHeight))
        {
            printf("MarrowFont::LoadFont: glyph %u (character %u) runs past the end of the data; not drawn\n",
                   glyph, m_firstCode + glyph);
            // A cut-short glyph still advances x, so the glyphs after it keep their own columns.
            x += width + 2;
            continue;
        }

        for (uint32_t row = 0; row < m_glyphHeight; ++row)
        {
            for (uint32_t j = 0; j < width; ++j)
            {
                const uint8_t packed = reader.u8(glyphData + row * rowBytes + j / 2);
                // Even columns take the high half of the byte, odd columns the low half.
                const uint8_t colour = j % 2 == 0 ? packed >> 4 : packed & 0x0F;
                if (colour == TransparentColour)
                    continue;
                const uint8_t index = m_colourMap[colour];
                // The +1 skips the empty left column: with widths 3 and 5, the second glyph starts
                // at x 5 and fills columns 6 to 10.
                uint8_t* pixel = m_pixels.get() + (size_t(row) * m_imageWidth + x + 1 + j) * BytesPerPixel;
                pixel[0] = palette[3 * index];
                pixel[1] = palette[3 * index + 1];
                pixel[2] = palette[3 * index + 2];
                pixel[3] = Opaque;
            }
        }
        x += width + 2;
    }

    m_valid = true;
}

uint8_t MarrowFont::FindNearestColor(const uint8_t* palette, uint8_t red, uint8_t green, uint8_t blue)
{
    // The starting value exceeds the largest possible distance, 3 × 255 × 255, so the first index
    // tried always becomes the best so far.
    double best = 999999.0;
    int bestIndex = FirstChoosableIndex;
    for (int i = FirstChoosableIndex; i <= LastChoosableIndex; ++i)
    {
        const double dr = double(red) - palette[3 * i];
        const double dg = double(green) - palette[3 * i + 1];
        const double db = double(blue) - palette[3 * i + 2];
        const double distance = dr * dr + dg * dg + db * db;
        // An exact match ends the search at once; otherwise the strict < keeps the lowest index
        // among equal distances.
        if (distance == 0.0)
            return uint8_t(i);
        if (distance < best)
        {
            best = distance;
            bestIndex = i;
        }
    }
    return uint8_t(bestIndex);
}

bool MarrowFont::WriteToPNG(const char* basePath) const
{
    if (!m_valid)
    {
        printf("MarrowFont::WriteToPNG: '%s': font is invalid\n", basePath);
        return false;
    }
    const qstring path = qstring(basePath) + ".png";
    return PngWriter::WriteRgba({path.c_str(), basePath, FontPngMessages}, m_imageWidth, m_imageHeight,
                                m_pixels.get());
}

bool ConvertFont(const ConvertRequest& request)
{
    MarrowFont font;
    // The write runs even after a failed load; WriteToPNG then reports the font invalid and
    // returns false.
    font.LoadFont(request.data, request.size, request.palette);
    return font.WriteToPNG(request.basePath.c_str());
}
