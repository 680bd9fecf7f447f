/*
 * Decodes a PNG file with libspng into its header fields, its PLTE and tRNS tables, an RGBA8 image
 * and, for palette images, the raw indices. It can also walk a file's chunk headers without
 * decoding anything. DecodePng fills a DecodedPng in stages and returns early, with ok false and
 * the libspng message, at the first step that fails. ok becomes true only after every decode has
 * succeeded.
 */
#include "PngDecode.h"

#include <spng.h>

#include <algorithm>
#include <memory>

#include "TestUtil.h"

namespace kegtest
{
std::array<uint8_t, 4> DecodedPng::pixel(uint32_t x, uint32_t y) const
{
    // Pixels are stored row by row at four bytes each. The row is widened to size_t before the
    // multiply, and at() throws std::out_of_range for a pixel outside the image.
    const size_t at = (size_t(y) * width + x) * 4;
    return {rgba.at(at), rgba.at(at + 1), rgba.at(at + 2), rgba.at(at + 3)};
}

namespace
{
using Context = std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)>;

bool Decode(const Bytes& file, int format, int flags, std::vector<uint8_t>& out, std::string& error)
{
    // Each call builds a fresh context, so the same file buffer can be decoded once as RGBA and
    // again as indices. The chain of rc checks stops at the first call that fails.
    Context ctx(spng_ctx_new(0), spng_ctx_free);
    int rc = spng_set_png_buffer(ctx.get(), file.data(), file.size());
    size_t size = 0;
    if (rc == 0)
        rc = spng_decoded_image_size(ctx.get(), format, &size);
    if (rc == 0)
    {
        out.resize(size);
        rc = spng_decode_image(ctx.get(), out.data(), size, format, flags);
    }
    if (rc != 0)
        error = spng_strerror(rc);
    return rc == 0;
}
}

DecodedPng DecodePng(const std::filesystem::path& path)
{
    DecodedPng png;
    const Bytes file = ReadFile(path);

    Context ctx(spng_ctx_new(0), spng_ctx_free);
    spng_set_png_buffer(ctx.get(), file.data(), file.size());
    spng_ihdr ihdr{};
    int rc = spng_get_ihdr(ctx.get(), &ihdr);
    if (rc != 0)
    {
        png.error = spng_strerror(rc);
        return png;
    }
    png.width = ihdr.width;
    png.height = ihdr.height;
    png.bitDepth = ihdr.bit_depth;
    png.colourType = ihdr.color_type;
    png.interlace = ihdr.interlace_method;

    spng_plte plte{};
    // A missing PLTE or tRNS chunk makes its getter fail and leaves the vector empty.
    if (spng_get_plte(ctx.get(), &plte) == 0)
        for (uint32_t i = 0; i < plte.n_entries; ++i)
            png.palette.push_back({plte.entries[i].red, plte.entries[i].green, plte.entries[i].blue});
    spng_trns trns{};
    if (spng_get_trns(ctx.get(), &trns) == 0)
        png.transparency.assign(trns.type3_alpha, trns.type3_alpha + trns.n_type3_entries);

    if (!Decode(file, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS, png.rgba, png.error))
        return png;
    // SPNG_FMT_PNG gives samples in the file's own format, which for an 8-bit palette image is one
    // index per byte.
    if (png.colourType == SPNG_COLOR_TYPE_INDEXED && !Decode(file, SPNG_FMT_PNG, 0, png.indices, png.error))
        return png;
    png.ok = true;
    return png;
}

std::vector<uint8_t> DistinctPalette()
{
    std::vector<uint8_t> palette(768);
    for (int i = 0; i < 256; ++i)
    {
        palette[3 * i] = uint8_t(i);
        palette[3 * i + 1] = uint8_t(255 - i);
        // Red alone equals the index, so all 256 entries differ. For example, index 40 becomes
        // (40, 215, 24), since 280 wraps to 24.
        palette[3 * i + 2] = uint8_t(i * 7);
    }
    return palette;
}

std::array<uint8_t, 4> Opaque(const std::vector<uint8_t>& palette, uint8_t index)
{
    return {palette.at(3 * index), palette.at(3 * index + 1), palette.at(3 * index + 2), 255};
}

std::vector<std::string> PngChunks(const std::filesystem::path& path)
{
    static const uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const Bytes file = ReadFile(path);
    std::vector<std::string> chunks;
    if (file.size() < 8 || !std::equal(Signature, Signature + 8, file.begin()))
        return chunks;
    size_t at = 8;
    while (at + 12 <= file.size())
    {
        const uint32_t length = uint32_t(file[at]) << 24 | uint32_t(file[at + 1]) << 16 |
                                uint32_t(file[at + 2]) << 8 | file[at + 3];
        chunks.emplace_back(reinterpret_cast<const char*>(&file[at + 4]), 4);
        // Each chunk is a 4-byte big-endian length, the 4-byte type, the data and a 4-byte CRC,
        // hence 12 plus the length. A 13-byte IHDR at offset 8 puts the next chunk at 33. The walk
        // ends once fewer than 12 bytes remain.
        at += 12 + size_t(length);
    }
    return chunks;
}
}
