/*
 * Loads kegsplit's PNGs into FloorImage records with libspng and writes them again with PngWriter.
 * LoadFloorImages reads each file, and Decode sorts it into one of three profiles: plain palette,
 * palette with one transparent key, or RGBA. MakeFloorFolders prepares the output folders, and
 * WriteFloorImages hands each image to the PngWriter call for its profile. Palette images keep one
 * index byte per pixel and a packed 768-byte RGB palette, the layout PngWriter is given back.
 */
#include "PngFloor.h"

#include <spng.h>

#include <filesystem>
#include <memory>
#include <set>

#include "FileTree.h"
#include "PngWriter.h"

namespace fs = std::filesystem;

namespace
{
// PNG colour types: 3 is indexed colour, 6 is truecolour with alpha.
constexpr uint8_t ColourTypePalette = 3;
constexpr uint8_t ColourTypeRgba = 6;
constexpr uint32_t PaletteEntries = 256;

const PngWriter::Messages FloorMessages = {
    "floor: could not fopen '%s'\n",
    "floor: '%s': could not png_create_write_struct!\n",
    "floor: '%s': could not png_create_info_struct!\n",
    "floor: '%s': libpng error occurred during write\n",
    "floor: '%s': could not finish writing the file\n",
};

struct ContextFree
{
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

bool Decode(const std::vector<uint8_t>& file, FloorImage& image, std::string& error)
{
    std::unique_ptr<spng_ctx, ContextFree> context(spng_ctx_new(0));
    spng_ihdr header{};
    if (!context || spng_set_png_buffer(context.get(), file.data(), file.size()) != 0 ||
        spng_get_ihdr(context.get(), &header) != 0)
    {
        error = "not a PNG";
        return false;
    }
    // Only 8-bit, non-interlaced palette or RGBA images are accepted; anything else fails here
    // before any pixel is decoded.
    if (header.bit_depth != 8 || header.interlace_method != 0 ||
        (header.color_type != ColourTypePalette && header.color_type != ColourTypeRgba))
    {
        error = "not in one of kegsplit's profiles";
        return false;
    }
    image.width = header.width;
    image.height = header.height;
    // SPNG_FMT_PNG keeps the file's own layout, so palette images decode to one index byte per
    // pixel. A 64 × 128 image gives 8192 bytes, against 32768 as RGBA8.
    const int format = header.color_type == ColourTypePalette ? SPNG_FMT_PNG : SPNG_FMT_RGBA8;
    size_t size = 0;
    if (spng_decoded_image_size(context.get(), format, &size) != 0)
    {
        error = "no image size";
        return false;
    }
    image.pixels.resize(size);
    if (spng_decode_image(context.get(), image.pixels.data(), size, format, 0) != 0)
    {
        error = "cannot decode";
        return false;
    }
    if (header.color_type == ColourTypeRgba)
    {
        image.profile = FloorImage::Profile::Rgba;
        return true;
    }

    spng_plte plte{};
    // The palette must hold exactly 256 entries, three bytes each, to fill the 768-byte table.
    if (spng_get_plte(context.get(), &plte) != 0 || plte.n_entries != PaletteEntries)
    {
        error = "palette is not 256 entries";
        return false;
    }
    for (uint32_t i = 0; i < PaletteEntries; ++i)
    {
        image.palette[3 * i] = plte.entries[i].red;
        image.palette[3 * i + 1] = plte.entries[i].green;
        image.palette[3 * i + 2] = plte.entries[i].blue;
    }
    spng_trns trns{};
    // No tRNS chunk means every entry is opaque, which is the plain profile.
    if (spng_get_trns(context.get(), &trns) != 0)
    {
        image.profile = FloorImage::Profile::PlainPalette;
        return true;
    }
    // The keyed profile: one entry fully transparent, every other opaque.
    int transparent = -1;
    for (uint32_t i = 0; i < trns.n_type3_entries; ++i)
    {
        if (trns.type3_alpha[i] == 0 && transparent < 0)
            transparent = int(i);
        else if (trns.type3_alpha[i] != 255)
            transparent = -2;
    }
    // Requires an alpha value for all 256 entries and a key found. For example, entry 5 at alpha 0
    // with all others at 255 gives transparentIndex 5.
    if (trns.n_type3_entries != PaletteEntries || transparent < 0)
    {
        error = "transparency is not one keyed entry";
        return false;
    }
    image.profile = FloorImage::Profile::KeyedPalette;
    image.transparentIndex = uint8_t(transparent);
    return true;
}
}

bool LoadFloorImages(const std::string& root, const std::vector<std::string>& paths,
                     std::vector<FloorImage>& images, std::string& error)
{
    // On failure, the images decoded so far stay in `images`. The `file` buffer is reused for
    // every read.
    images.clear();
    images.reserve(paths.size());
    std::vector<uint8_t> file;
    for (const std::string& path : paths)
    {
        FloorImage image;
        image.path = path;
        if (!ReadFileBytes(root + "/" + path, file))
        {
            error = path + ": cannot read";
            return false;
        }
        // Decode writes its reason into error, which is then prefixed with the path.
        if (!Decode(file, image, error))
        {
            error = path + ": " + error;
            return false;
        }
        images.push_back(std::move(image));
    }
    return true;
}

bool MakeFloorFolders(const std::string& root, const std::vector<FloorImage>& images)
{
    // A set, so a folder shared by many images is created once. create_directories also makes
    // missing parents and leaves existing folders alone.
    std::set<fs::path> folders;
    for (const FloorImage& image : images)
        folders.insert((fs::path(root) / image.path).parent_path());
    std::error_code error;
    for (const fs::path& folder : folders)
    {
        fs::create_directories(folder, error);
        if (error)
            return false;
    }
    return true;
}

size_t WriteFloorImages(const std::string& root, const std::vector<FloorImage>& images)
{
    size_t failed = 0;
    std::string path;
    for (const FloorImage& image : images)
    {
        path = root + "/" + image.path;
        const PngWriter::Target target{path.c_str(), path.c_str(), FloorMessages};
        bool written = false;
        switch (image.profile)
        {
        case FloorImage::Profile::PlainPalette:
            written = PngWriter::WritePlainPalette(target, image.width, image.height, image.pixels.data(),
                                                   image.palette.data());
            break;
        case FloorImage::Profile::KeyedPalette:
            written = PngWriter::WriteKeyedPalette(target, image.width, image.height, image.pixels.data(),
                                                   image.palette.data(), image.transparentIndex);
            break;
        case FloorImage::Profile::Rgba:
            written = PngWriter::WriteRgba(target, image.width, image.height, image.pixels.data());
            break;
        }
        // Failures are counted, not fatal, so every image is attempted.
        failed += written ? 0 : 1;
    }
    return failed;
}

uint64_t PixelBytes(const FloorImage& image)
{
    // Only the pixel buffer counts, not the palette: a 64 × 64 RGBA image is 16384 bytes, a
    // palette one 4096.
    return image.pixels.size();
}
