/*
 * Fills an RGBA pixel buffer, encodes it as a PNG in memory with libspng, then writes that buffer
 * to the file.
 */
#include "PngFixture.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <spng.h>

namespace maptest
{
bool WritePng(const std::filesystem::path& path, uint32_t width, uint32_t height)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y)
    {
        for (uint32_t x = 0; x < width; ++x)
        {
            uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
            // Red alternates in 8-pixel squares, and green and blue ramp across and down. For
            // example, x = 64 of a width of 128 gives green 64 * 255 / 128 = 127.
            const bool light = ((x / 8) + (y / 8)) % 2 == 0;
            p[0] = light ? 0xC0 : 0x60;
            p[1] = static_cast<uint8_t>(x * 255 / (width ? width : 1));
            p[2] = static_cast<uint8_t>(y * 255 / (height ? height : 1));
            p[3] = 0xFF;
        }
    }

    spng_ctx* context = spng_ctx_new(SPNG_CTX_ENCODER);
    if (!context)
        return false;
    spng_set_option(context, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr header = {};
    header.width = width;
    header.height = height;
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    bool ok = spng_set_ihdr(context, &header) == 0 &&
              spng_encode_image(context, pixels.data(), pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) == 0;
    size_t size = 0;
    int error = 0;
    // The encoded buffer belongs to the caller, so it outlives the context freed next and is
    // released with std::free at the end.
    void* png = ok ? spng_get_png_buffer(context, &size, &error) : nullptr;
    spng_ctx_free(context);
    if (!png)
        return false;

    std::error_code ignored;
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), ignored);
    FILE* file = std::fopen(path.string().c_str(), "wb");
    ok = file && std::fwrite(png, 1, size, file) == size;
    // A failed fclose counts as a failure, since buffered bytes may not have reached the file.
    if (file)
        ok = std::fclose(file) == 0 && ok;
    std::free(png);
    return ok;
}
}
