// The write side of libpng, in the three profiles of PngWriter.h.
#include "PngWriter.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include "Platform.h"

namespace PngWriter
{
namespace
{
constexpr int PaletteEntries = 256;
constexpr size_t PaletteBytes = PaletteEntries * 3;

// Owns the libpng write and information structures of one write and destroys both
// when it goes out of scope.
class PngWriteContext
{
public:
    explicit PngWriteContext(png_structp png) : m_png(png) {}
    ~PngWriteContext() { release(); }

    PngWriteContext(const PngWriteContext&) = delete;
    PngWriteContext& operator=(const PngWriteContext&) = delete;

    void takeInfo(png_infop info) { m_info = info; }

    void release()
    {
        if (m_png != nullptr)
        {
            png_destroy_write_struct(&m_png, m_info != nullptr ? &m_info : nullptr);
            m_png = nullptr;
            m_info = nullptr;
        }
    }

    png_structp png() const { return m_png; }
    png_infop info() const { return m_info; }

private:
    png_structp m_png;
    png_infop m_info = nullptr;
};

// What one profile puts into the file beside the pixels.
struct Profile
{
    int colourType;
    uint32_t bytesPerPixel;
    const png_color* palette;       // null: no PLTE chunk
    const png_byte* transparency;   // null: no tRNS chunk
};

// The libpng calls between the jump point and the end of the image. Kept apart from
// every object with a destructor: libpng's default error handling leaves through
// longjmp, which must not skip one. Returns false when libpng reported an error.
bool WriteImage(png_structp png, png_infop info, FILE* file, uint32_t width, uint32_t height,
                const Profile& profile, png_bytep const* rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;

    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, profile.colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (profile.palette != nullptr)
        png_set_PLTE(png, info, profile.palette, PaletteEntries);
    if (profile.transparency != nullptr)
        png_set_tRNS(png, info, profile.transparency, PaletteEntries, nullptr);

    png_write_info(png, info);
    for (uint32_t row = 0; row < height; ++row)
        png_write_row(png, rows[row]);
    png_write_end(png, info);
    return true;
}

bool Write(const Target& target, uint32_t width, uint32_t height, const uint8_t* pixels,
           const Profile& profile)
{
    const Messages& messages = target.messages;

    FILE* file = std::fopen(target.path, "wb");
    if (file == nullptr)
    {
        printf(messages.couldNotOpen, target.shownPath);
        return false;
    }

    bool written = false;
    {
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        if (png == nullptr)
        {
            printf(messages.noWriteStruct, target.shownPath);
        }
        else
        {
            PngWriteContext context(png);
            png_infop info = png_create_info_struct(png);
            if (info == nullptr)
            {
                printf(messages.noInfoStruct, target.shownPath);
            }
            else
            {
                context.takeInfo(info);

                // libpng reads the rows straight out of the caller's buffer.
                std::vector<png_bytep> rows(height);
                const size_t rowBytes = size_t(width) * profile.bytesPerPixel;
                for (uint32_t row = 0; row < height; ++row)
                    rows[row] = const_cast<png_bytep>(pixels + row * rowBytes);

                written = WriteImage(context.png(), context.info(), file, width, height, profile,
                                     rows.data());
                if (!written)
                    printf(messages.libpngError, target.shownPath);
            }
        }
    }

    // A buffered tail that cannot reach the disk is a failed write as well.
    if (!FinishWrite(file, target.path, written) && written)
    {
        printf(messages.couldNotFinish, target.shownPath);
        written = false;
    }
    return written;
}

void CopyPalette(const uint8_t* palette, png_color (&colours)[PaletteEntries])
{
    for (size_t i = 0; i < PaletteEntries; ++i)
    {
        colours[i].red = palette[3 * i];
        colours[i].green = palette[3 * i + 1];
        colours[i].blue = palette[3 * i + 2];
    }
    static_assert(sizeof(colours) == PaletteBytes);
}
}

bool WritePlainPalette(const Target& target, uint32_t width, uint32_t height,
                       const uint8_t* indices, const uint8_t* palette)
{
    png_color colours[PaletteEntries];
    CopyPalette(palette, colours);
    const Profile profile{PNG_COLOR_TYPE_PALETTE, 1, colours, nullptr};
    return Write(target, width, height, indices, profile);
}

bool WriteKeyedPalette(const Target& target, uint32_t width, uint32_t height,
                       const uint8_t* indices, const uint8_t* palette, uint8_t transparentIndex)
{
    png_color colours[PaletteEntries];
    CopyPalette(palette, colours);
    png_byte alpha[PaletteEntries];
    for (int i = 0; i < PaletteEntries; ++i)
        alpha[i] = i == transparentIndex ? 0 : 255;
    const Profile profile{PNG_COLOR_TYPE_PALETTE, 1, colours, alpha};
    return Write(target, width, height, indices, profile);
}

bool WriteRgba(const Target& target, uint32_t width, uint32_t height, const uint8_t* rgba)
{
    const Profile profile{PNG_COLOR_TYPE_RGB_ALPHA, 4, nullptr, nullptr};
    return Write(target, width, height, rgba, profile);
}
}
