/*
 * Benchmarks pxarpack end to end. MeasurePxarpack generates high-resolution textures, has the
 * scan-tree script build pxarpack's input tree from them and dumpfmt, and runs pxarpack repeatedly
 * through RunMeasured. After the first run it reads the archive, has the reader script check it,
 * and rebuilds every entry's level chain with the engine's image code. Each pxarpack run is
 * followed by an in-process floor run (libspng decoding plus stb_dxt compression), whose blocks
 * are compared with the archive once. MeasureComparisons can also time ImageMagick and nvcompress
 * on the textures alone and pool their PSNR, and PrintPxarReport sets the figures of several input
 * sizes side by side and judges the targets.
 */
#include "PxarBench.h"

#include <spng.h>
#include <unistd.h>
#include <stb/stb_dxt.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <utility>

#include "FileTree.h"
#include "PxarFormat.h"
#include "reduda/image/image.h"

namespace fs = std::filesystem;

namespace
{
// pxarpack's wall time may be at most 1.15 times its floor's, taken as the median of paired
// ratios.
constexpr double FloorTarget = 1.15;
// ImageMagick must take at least twice pxarpack's wall time, both with its threads and with one.
constexpr double MagickTarget = 2.0;
// Each input size may multiply pxarpack's wall time over the size before it by at most 2.2.
constexpr double GrowthTarget = 2.2;
// Bytes allowed per pixel of the largest source in the memory bound.
constexpr double BytesPerSourcePixel = 10.0;
// Beyond the largest image's own buffers: the PNG decoder's, the heap's and what the
// buffers of smaller images leave between them.
constexpr double SlackMiB = 8.0;
constexpr double MiB = 1024.0 * 1024.0;
// An absolute path, because execv does not search PATH.
const char* const Python = "/usr/bin/python3";

bool Fail(const std::string& message)
{
    std::printf("FAILED: %s\n", message.c_str());
    // Flushed at once, so the message is not held in the buffer while later work runs.
    std::fflush(stdout);
    return false;
}

// The sum of several processes' costs; the peak is the largest of them.
Cost Add(const Cost& a, const Cost& b)
{
    // Example: 1.0 s, 0.8 s, 100 KiB plus 2.0 s, 1.5 s, 300 KiB gives 3.0 s, 2.3 s, 300 KiB.
    return {a.wallSeconds + b.wallSeconds, a.cpuSeconds + b.cpuSeconds, std::max(a.peakRssKiB, b.peakRssKiB)};
}

struct ContextFree
{
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

// The whole PNG as RGBA8, its palette transparency applied; false when it is no PNG.
bool DecodeRgba(const std::vector<uint8_t>& file, std::vector<uint8_t>& pixels, uint32_t& width, uint32_t& height)
{
    std::unique_ptr<spng_ctx, ContextFree> context(spng_ctx_new(0));
    spng_ihdr header{};
    size_t size = 0;
    if (!context || spng_set_png_buffer(context.get(), file.data(), file.size()) != 0 ||
        spng_get_ihdr(context.get(), &header) != 0 ||
        spng_decoded_image_size(context.get(), SPNG_FMT_RGBA8, &size) != 0)
        return false;
    pixels.resize(size);
    width = header.width;
    height = header.height;
    // SPNG_DECODE_TRNS turns a tRNS chunk into alpha values. The buffer is width × height × 4
    // bytes whatever the file's colour type.
    return spng_decode_image(context.get(), pixels.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) == 0;
}

bool WritePng(const std::string& path, const std::vector<uint8_t>& rgba, uint32_t side)
{
    std::unique_ptr<spng_ctx, ContextFree> context(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!context)
        return false;
    // The encoder writes into a buffer of its own. spng_get_png_buffer below hands that buffer to
    // the caller, hence the free.
    spng_set_option(context.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr header{};
    header.width = side;
    header.height = side;
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    // SPNG_FMT_PNG takes the pixels in the header's format, here 8-bit RGBA, so rgba must hold
    // side × side × 4 bytes.
    if (spng_set_ihdr(context.get(), &header) != 0 ||
        spng_encode_image(context.get(), rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) != 0)
        return false;
    size_t length = 0;
    int error = 0;
    void* buffer = spng_get_png_buffer(context.get(), &length, &error);
    if (buffer == nullptr)
        return false;
    FILE* out = std::fopen(path.c_str(), "wb");
    bool written = out != nullptr && std::fwrite(buffer, 1, length, out) == length;
    // A failed fclose also counts as a failed write, since buffered bytes may be lost there.
    if (out != nullptr)
        written = std::fclose(out) == 0 && written;
    std::free(buffer);
    return written;
}

uint32_t Hash(uint32_t x)
{
    // Mixes the bits of x so that neighbouring seeds and pixel indices give unrelated values;
    // every random choice in FillTexture uses it.
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

// One texture: two gradients, noise of a strength that varies from texture to texture and
// hard-edged shapes (a checker of bands and a disc), fully opaque.
void FillTexture(std::vector<uint8_t>& rgba, uint32_t side, uint32_t seed)
{
    rgba.resize(size_t(side) * side * 4);
    // The noise amplitude is in 8..63. It is centred by subtracting noise / 2 below, so an
    // amplitude of 8 shifts channels by -4..+3.
    const uint32_t noise = 8 + Hash(seed) % 56;
    // Checker cells are side / 4 down to side / 15 wide and at least 1 pixel: a side of 256 gives
    // 64 down to 17.
    const uint32_t band = std::max<uint32_t>(side / (4 + Hash(seed + 1) % 12), 1);
    // The disc radius runs from 0.2 to 0.4475 of the side, since (0..99) / 400 is added to 0.2.
    const double radius = side * (0.2 + (Hash(seed + 2) % 100) / 400.0);
    const double centre = side / 2.0;
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x)
        {
            uint8_t* p = &rgba[(size_t(y) * side + x) * 4];
            const uint32_t n = Hash(seed * 0x9e3779b9u ^ (y * side + x)) % noise;
            // Base gradients: red along x, green along y and blue along the diagonal at half
            // slope. Each is scaled by side, so the range is the same whatever the texture's size.
            int r = int(x * 255 / side), g = int(y * 255 / side), b = int((x + y) * 127 / side);
            // Odd checker cells invert red and replace blue with 200 - b / 2, giving hard edges
            // between cells.
            if (((x / band) + (y / band)) % 2 == 1)
            {
                r = 255 - r;
                b = 200 - b / 2;
            }
            const double dx = x - centre, dy = y - centre;
            if (dx * dx + dy * dy < radius * radius)
            {
                g = 255 - g;
                r = r / 2;
            }
            // The same noise value is added to all three channels, then clamped to 0..255.
            p[0] = uint8_t(std::clamp(r + int(n) - int(noise / 2), 0, 255));
            p[1] = uint8_t(std::clamp(g + int(n) - int(noise / 2), 0, 255));
            p[2] = uint8_t(std::clamp(b + int(n) - int(noise / 2), 0, 255));
            p[3] = 255;
        }
}

// The high-resolution set, one folder a side ("256" ... "2048"), so that one mogrify a
// folder meets textures of one size: about 50 megapixels at full size.
bool MakeHiresTextures(const std::string& root, double scale, uint64_t& textures, uint64_t& pixels)
{
    // Full-scale counts per side: 48 × 256² + 32 × 512² + 12 × 1024² + 6 × 2048² = 49,283,136
    // pixels.
    const std::pair<uint32_t, int> FullCounts[] = {{256, 48}, {512, 32}, {1024, 12}, {2048, 6}};
    std::vector<uint8_t> rgba;
    textures = pixels = 0;
    for (const auto& [side, fullCount] : FullCounts)
    {
        // Counts scale and round to nearest, never below one. Scale 0.5 gives 24, 16, 6 and 3;
        // scale 0.01 rounds 0.48 to 0, which is raised to 1.
        const int count = std::max(1, int(std::lround(fullCount * scale)));
        const std::string folder = root + "/" + std::to_string(side);
        std::error_code error;
        fs::create_directories(folder, error);
        for (int i = 0; i < count; ++i)
        {
            // The seed depends only on side and index, so the set comes out the same on every run.
            FillTexture(rgba, side, side * 1000 + uint32_t(i));
            char name[32];
            // Names such as wall0512_03.png. The folder name alone carries the side, which
            // ListHires parses back.
            std::snprintf(name, sizeof name, "/wall%04u_%02d.png", side, i);
            if (!WritePng(folder + name, rgba, side))
                return false;
            ++textures;
            pixels += uint64_t(side) * side;
        }
    }
    return true;
}

struct ArchiveEntry
{
    PxarEntry entry{};
    std::string sourcePath;  // below the scan folder, '/' separated
};

bool ReadArchive(const std::string& path, std::vector<ArchiveEntry>& entries, std::vector<uint8_t>& bytes,
                 uint64_t& dataStart)
{
    // The whole archive is read into memory; the floor's check later compares blocks straight out
    // of these bytes.
    if (!ReadFileBytes(path, bytes) || bytes.size() < sizeof(PxarHeader))
        return false;
    PxarHeader header{};
    // Copied with memcpy rather than cast, so the header need not be aligned within the byte
    // buffer.
    std::memcpy(&header, bytes.data(), sizeof header);
    // The entry table must fit in the file: with a header of H bytes, n entries need H + n ×
    // sizeof(PxarEntry) bytes.
    if (header.dwMagic != kPxarMagic ||
        sizeof header + uint64_t(header.dwNumEntries) * sizeof(PxarEntry) > bytes.size())
        return false;
    dataStart = header.qwPixelDataStart;
    entries.resize(header.dwNumEntries);
    for (uint32_t i = 0; i < header.dwNumEntries; ++i)
    {
        std::memcpy(&entries[i].entry, bytes.data() + sizeof header + i * sizeof(PxarEntry), sizeof(PxarEntry));
        // The name field need not end in a NUL, since strnlen stops at kPxarNameSize. Backslashes
        // become '/', so the path joins onto the scan folder.
        std::string name(entries[i].entry.szName, strnlen(entries[i].entry.szName, kPxarNameSize));
        for (char& c : name)
            c = c == '\\' ? '/' : c;
        entries[i].sourcePath = name;
        // Each entry's data must lie inside the file: a data start of 1000, offset 200 and size 64
        // need at least 1264 bytes.
        if (dataStart + entries[i].entry.qwDataOffset + entries[i].entry.dwDataSize > bytes.size())
            return false;
    }
    return true;
}

// One entry's level chain as pxarpack compressed it: the source decoded, cropped to the
// entry's box (a loading screen is kept whole) and given its mip maps by the engine.
struct Chain
{
    zelImage image;
    // DXT5 blocks are 16 bytes, with alpha; DXT1 blocks are 8.
    bool dxt5 = false;
};

bool PrepareChain(const std::string& scanDir, const ArchiveEntry& archived, Chain& chain, std::string& error)
{
    const PxarEntry& e = archived.entry;
    std::vector<uint8_t> file, pixels;
    uint32_t width = 0, height = 0;
    zelImage& image = chain.image;
    // A source that cannot be read or decoded leaves width and height at 0. It then ends in one of
    // the errors below unless the entry itself is 0 × 0.
    const bool loaded = ReadFileBytes(scanDir + "/" + archived.sourcePath, file) && DecodeRgba(file, pixels, width, height);
    image.m_eFormat = PIXFMT_RGBA8;
    image.m_dwMipCount = 1;
    image.m_dwWidth = loaded ? width : 0;
    image.m_dwHeight = loaded ? height : 0;
    if (!image.AllocatePixels())
    {
        error = archived.sourcePath + ": no pixel buffer";
        return false;
    }
    if (loaded && !pixels.empty())
        std::memcpy(image.m_pixels.Bytes(), pixels.data(), pixels.size());
    // Loading screens (any path containing loading_) are kept whole, and an empty image is not
    // cropped. The box is passed as two corners: the start, and the start plus the size.
    if (archived.sourcePath.find("loading_") == std::string::npos && image.DataSize() != 0)
        image.Crop(e.wCropX, e.wCropY, e.wCropX + e.wWidth, e.wCropY + e.wHeight);
    // Levels are generated only when pxarpack stored more than one.
    if (e.wMipCount > 1)
        image.GenerateMipmaps();
    // The rebuilt chain must match the entry's stored size and level count, or its compressed
    // blocks could not equal the archive's.
    if (image.Width() != e.wWidth || image.Height() != e.wHeight || image.m_dwMipCount != e.wMipCount)
    {
        error = archived.sourcePath + ": the prepared chain is not the entry's size";
        return false;
    }
    chain.dxt5 = e.wFormat == PIXFMT_DXT5;
    if (!chain.dxt5 && e.wFormat != PIXFMT_DXT1)
    {
        error = archived.sourcePath + ": not block compressed";
        return false;
    }
    return true;
}

// The floor's compression: every 4 x 4 block of every level through stb_dxt.
void CompressChain(const Chain& chain, std::vector<uint8_t>& out)
{
    const zelImage& image = chain.image;
    // Output sizes: a 256 × 256 level is 64 × 64 blocks, so 4096 × 16 = 65,536 bytes as DXT5 or
    // 32,768 as DXT1.
    const size_t blockBytes = chain.dxt5 ? 16 : 8;
    // One 4 × 4 block of RGBA8 pixels, 64 bytes, as stb_compress_dxt_block takes it.
    uint8_t block[16 * 4];
    out.clear();
    for (uint32_t level = 0; level < image.m_dwMipCount; ++level)
    {
        const uint32_t w = zelImage::LevelDimension(image.Width(), level);
        const uint32_t h = zelImage::LevelDimension(image.Height(), level);
        const uint8_t* pixels = image.m_pixels.Bytes() + image.LevelOffset(level);
        // Level 0 comes first and blocks go row by row, so the concatenated output is compared
        // with the entry's data in one memcmp. A level smaller than 4 still gets one block, since
        // x and y start at 0.
        for (uint32_t y = 0; y < h; y += 4)
            for (uint32_t x = 0; x < w; x += 4)
            {
                zelImage::ExtractBlock(pixels, x, y, w, h, block);
                const size_t at = out.size();
                // resize keeps the blocks already written, so out grows block by block into the
                // whole chain.
                out.resize(at + blockBytes);
                // The third argument asks for alpha (DXT5) or none (DXT1); STB_DXT_HIGHQUAL
                // selects stb_dxt's high-quality mode.
                stb_compress_dxt_block(out.data() + at, block, chain.dxt5 ? 1 : 0, STB_DXT_HIGHQUAL);
            }
    }
}

// Runs the floor once; the blocks are checked against the archive when asked.
bool RunFloor(const std::vector<std::string>& pngPaths, const std::vector<Chain>& chains,
              const std::vector<ArchiveEntry>& entries, const std::vector<uint8_t>& archive, uint64_t dataStart,
              bool check, Cost& cost)
{
    // These buffers are reused across files and chains, so each iteration grows one only when its
    // input is larger.
    std::vector<uint8_t> file, pixels, blocks;
    std::vector<std::vector<uint8_t>> all(check ? chains.size() : 0);
    const Stopwatch watch;
    // Every source PNG is read and decoded even though the chains were prepared beforehand. The
    // pixels are discarded and failures ignored; only the time of reading and decoding counts.
    for (const std::string& path : pngPaths)
    {
        uint32_t width = 0, height = 0;
        if (ReadFileBytes(path, file))
            DecodeRgba(file, pixels, width, height);
    }
    for (size_t i = 0; i < chains.size(); ++i)
    {
        CompressChain(chains[i], blocks);
        // On the checked run, each chain's blocks are copied out inside the timed span, which adds
        // that copy to the first floor's time.
        if (check)
            all[i] = blocks;
    }
    // Stopped before the comparison, so the check is not timed.
    cost = watch.stop();
    for (size_t i = 0; i < all.size(); ++i)
    {
        const PxarEntry& e = entries[i].entry;
        // The size mismatch is tested first, so memcmp never reads past the entry's data, whose
        // range ReadArchive checked.
        if (all[i].size() != e.dwDataSize ||
            std::memcmp(all[i].data(), archive.data() + dataStart + e.qwDataOffset, e.dwDataSize) != 0)
            return Fail("the floor's blocks differ from the archive's for " + entries[i].sourcePath);
    }
    return true;
}

// Level-0 RGB PSNR over several images together from each image's PSNR and pixel count.
struct PsnrSum
{
    double squaredError = 0.0;
    double pixels = 0.0;
    bool perfect = true;

    // Each image's PSNR is turned back into its summed squared error: MSE = 255² / 10^(psnr / 10),
    // times the pixel count. Example: 40 dB over 65,536 pixels gives an MSE of 6.5025 and a sum of
    // 426,147.84.
    void Add(double psnr, double count)
    {
        // An infinite PSNR means no error, so only its pixels are added.
        if (std::isinf(psnr))
            return void(pixels += count);
        perfect = false;
        squaredError += count * 255.0 * 255.0 / std::pow(10.0, psnr / 10.0);
        pixels += count;
    }
    // The PSNR of the pooled MSE, infinite only when every image was perfect (or none was added).
    // Example: two equal-sized images at 40 dB and infinity give half the MSE, 43.01 dB.
    double Value() const { return perfect ? INFINITY : 10.0 * std::log10(255.0 * 255.0 * pixels / squaredError); }
};

// The number after `key` in the last line of a log that holds it.
bool FindNumber(const std::string& logPath, const std::string& key, double& value)
{
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(logPath, bytes))
        return false;
    const std::string text(bytes.begin(), bytes.end());
    // rfind takes the key's last occurrence, so a log with several such lines yields the final
    // value.
    const size_t at = text.rfind(key);
    if (at == std::string::npos)
        return false;
    const std::string rest = text.substr(at + key.size());
    // A starts-with test: a value spelled inf is taken as infinite.
    if (rest.rfind("inf", 0) == 0)
        return (value = INFINITY), true;
    char* end = nullptr;
    value = std::strtod(rest.c_str(), &end);
    // False when no number could be parsed after the key.
    return end != rest.c_str();
}

bool DdsPsnr(const std::string& dds, const std::string& png, const std::string& log, double side, PsnrSum& sum)
{
    Cost cost;
    double psnr = 0.0;
    // The reader script runs in the log's folder and compares the DDS file with its PNG; its last
    // 'psnr ' value is taken.
    if (!RunMeasured({Python, PXAR_READER, "psnr-dds", dds, png}, fs::path(log).parent_path().string(), log, cost) ||
        !FindNumber(log, "psnr ", psnr))
        return Fail("the reader could not compare " + dds + " with its source; see " + log);
    // Weighted by side × side pixels, since every generated texture is square.
    sum.Add(psnr, side * side);
    return true;
}

struct HiresFolder
{
    uint32_t side = 0;
    std::vector<std::string> names;  // file names of the PNGs
};

std::vector<HiresFolder> ListHires(const std::string& root)
{
    // A std::map keyed by side returns the folders in ascending order of size, smallest first.
    std::map<uint32_t, HiresFolder> folders;
    // Each PNG's parent folder name is read as its side, so files are expected as side/name.png
    // below root.
    for (const TreeFile& file : ListTree(root, false))
    {
        const fs::path path(file.path);
        if (path.extension() != ".png")
            continue;
        const uint32_t side = uint32_t(std::stoul(path.parent_path().string()));
        folders[side].side = side;
        folders[side].names.push_back(path.filename().string());
    }
    std::vector<HiresFolder> list;
    for (auto& [side, folder] : folders)
        list.push_back(std::move(folder));
    return list;
}

uint32_t MipCountFor(const std::vector<ArchiveEntry>& entries, uint32_t side)
{
    // The first entry whose source is square with this side supplies the level count. It is 0 when
    // there is none, which RunMagick treats as a failure.
    for (const ArchiveEntry& e : entries)
        if (e.entry.wSourceWidth == side && e.entry.wSourceHeight == side)
            return e.entry.wMipCount;
    return 0;
}

// ImageMagick on every folder of the copy `dir` (one mogrify a folder), with the chain
// pxarpack made for that size; `oneThread` sets MAGICK_THREAD_LIMIT=1.
bool RunMagick(const std::string& dir, const std::vector<HiresFolder>& folders,
               const std::vector<ArchiveEntry>& hiresEntries, bool oneThread, const std::string& log, Cost& total)
{
    total = Cost{};
    for (const HiresFolder& folder : folders)
    {
        const uint32_t levels = MipCountFor(hiresEntries, folder.side);
        if (levels == 0)
            return Fail("pxarpack stored no " + std::to_string(folder.side) + " texture");
        // Run through env, which sets MAGICK_THREAD_LIMIT for the one-thread case and finds
        // mogrify on PATH, since execv itself does not search.
        std::vector<std::string> argv = {"/usr/bin/env"};
        if (oneThread)
            argv.push_back("MAGICK_THREAD_LIMIT=1");
        for (const char* arg : {"mogrify", "-format", "dds", "-define", "dds:compression=dxt5", "-define"})
            argv.push_back(arg);
        // One less than pxarpack's level count, leaving out the full-size level: a 12-level chain
        // asks for mipmaps=11.
        argv.push_back("dds:mipmaps=" + std::to_string(levels - 1));
        // All files of a folder go to one mogrify call. It runs inside that folder, so the bare
        // names resolve and the DDS files land beside them.
        argv.insert(argv.end(), folder.names.begin(), folder.names.end());
        Cost cost;
        if (!RunMeasured(argv, dir + "/" + std::to_string(folder.side), log, cost))
            return Fail("mogrify failed; see " + log);
        // Per-folder costs add up, and the peak is the largest single mogrify's.
        total = Add(total, cost);
    }
    return true;
}

bool RunNvcompress(const std::string& dir, const std::vector<HiresFolder>& folders, bool fast, const std::string& log,
                   Cost& total)
{
    total = Cost{};
    for (const HiresFolder& folder : folders)
        for (const std::string& name : folder.names)
        {
            // One process per file, unlike mogrify, so nvcompress's total includes a process start
            // for each texture.
            std::vector<std::string> argv = {"/usr/bin/nvcompress", "-bc3"};
            if (fast)
                argv.push_back("-fast");
            argv.push_back(name);
            // The output name swaps .png for .dds, in the same folder as its source.
            argv.push_back(fs::path(name).replace_extension(".dds").string());
            Cost cost;
            if (!RunMeasured(argv, dir + "/" + std::to_string(folder.side), log, cost))
                return Fail("nvcompress failed on " + name + "; see " + log);
            total = Add(total, cost);
        }
    return true;
}

// A fresh copy of the PNGs, so that every tool writes its DDS files beside its own copy.
bool CopyHires(const std::string& from, const std::string& to)
{
    std::error_code error;
    // Removing the old copy first drops DDS files left by another tool or run. The removal's error
    // is overwritten by the copy's, and only the copy's result is returned.
    fs::remove_all(to, error);
    fs::copy(from, to, fs::copy_options::recursive, error);
    return !error;
}

bool SumDdsPsnr(const std::string& copy, const std::vector<HiresFolder>& folders, const std::string& log, double& psnr)
{
    PsnrSum sum;
    for (const HiresFolder& folder : folders)
        for (const std::string& name : folder.names)
        {
            const std::string png = copy + "/" + std::to_string(folder.side) + "/" + name;
            // Each source's DDS sits beside it with the extension swapped, as both tools write it.
            if (!DdsPsnr(fs::path(png).replace_extension(".dds").string(), png, log, folder.side, sum))
                return false;
        }
    psnr = sum.Value();
    return true;
}

bool ReaderCheck(const std::string& archive, const std::string& scanDir, const std::string& log, double* psnr)
{
    Cost cost;
    // The reader checks the archive against the scan folder in its --fast mode and its exit code
    // decides. When psnr is given, the last 'psnr total ' value is also read.
    if (!RunMeasured({Python, PXAR_READER, "check", archive, scanDir, "--fast"}, fs::path(log).parent_path().string(),
                     log, cost))
        return Fail("the reader found faults in " + archive + "; see " + log);
    if (psnr != nullptr && !FindNumber(log, "psnr total ", *psnr))
        return Fail("the reader gave no total PSNR; see " + log);
    return true;
}

bool MeasureComparisons(const PxarSettings& settings, const std::string& dir, const std::string& hires,
                        PxarFigures& figures)
{
    // pxarpack on a tree that holds only the high-resolution textures.
    const std::string tree = dir + "/pxar-hires-tree";
    const std::string archive = dir + "/hires.pxar";
    std::error_code error;
    fs::remove_all(tree, error);
    fs::create_directories(tree, error);
    // The textures go under a folder named hires inside the tree. Each call resets error, so only
    // the copy's result is tested.
    fs::copy(hires, tree + "/hires", fs::copy_options::recursive, error);
    if (error)
        return Fail("cannot make " + tree);
    // The file lists come from the generated set, which every copy reproduces.
    const std::vector<HiresFolder> folders = ListHires(hires);
    std::vector<Cost> pxar, magick, magickOne, nv, nvFast;
    std::vector<ArchiveEntry> entries;
    // Each run times pxarpack and then every tool in turn, so the i-th costs of all lists come
    // from nearby moments, which PairedRatio relies on.
    for (int run = 0; run < settings.runs; ++run)
    {
        Cost cost;
        // The old archive is removed so pxarpack writes a new file each run.
        fs::remove(archive, error);
        if (!RunMeasured({settings.pxarpack, tree, archive}, dir, dir + "/pxarpack-hires.txt", cost))
            return Fail("pxarpack failed on the high-resolution tree; see " + dir + "/pxarpack-hires.txt");
        pxar.push_back(cost);
        // Only the first archive is read, because its entry table supplies the level counts for
        // mogrify. The tools' PSNR figures are likewise taken on the first run alone.
        if (run == 0)
        {
            std::vector<uint8_t> bytes;
            uint64_t dataStart = 0;
            if (!ReadArchive(archive, entries, bytes, dataStart))
                return Fail("cannot read " + archive);
        }
        const std::string copy = dir + "/magick";
        if (!CopyHires(hires, copy) || !RunMagick(copy, folders, entries, false, dir + "/magick.txt", cost))
            return false;
        magick.push_back(cost);
        if (run == 0 && !SumDdsPsnr(copy, folders, dir + "/psnr.txt", figures.psnrMagick))
            return false;
        // The same copy folder is refreshed for the one-thread run, so no DDS files are left from
        // the first mogrify.
        if (!CopyHires(hires, copy) || !RunMagick(copy, folders, entries, true, dir + "/magick.txt", cost))
            return false;
        magickOne.push_back(cost);
        const std::string nvCopy = dir + "/nvcompress";
        if (!CopyHires(hires, nvCopy) || !RunNvcompress(nvCopy, folders, false, dir + "/nvcompress.txt", cost))
            return false;
        nv.push_back(cost);
        if (run == 0 && !SumDdsPsnr(nvCopy, folders, dir + "/psnr.txt", figures.psnrNvcompress))
            return false;
        if (!CopyHires(hires, nvCopy) || !RunNvcompress(nvCopy, folders, true, dir + "/nvcompress.txt", cost))
            return false;
        nvFast.push_back(cost);
        if (run == 0 && !SumDdsPsnr(nvCopy, folders, dir + "/psnr.txt", figures.psnrNvcompressFast))
            return false;
        fs::remove_all(copy, error);
        fs::remove_all(nvCopy, error);
        std::printf("  hires run %d: pxarpack %.2f s, ImageMagick %.2f s, nvcompress %.2f s, -fast %.2f s\n", run + 1,
                    pxar.back().wallSeconds, magick.back().wallSeconds, nv.back().wallSeconds,
                    nvFast.back().wallSeconds);
        std::fflush(stdout);
    }
    // The last run's archive is checked, and the check gives pxarpack's pooled PSNR for the same
    // textures.
    if (!ReaderCheck(archive, tree, dir + "/reader-hires.txt", &figures.psnrPxarpack))
        return false;
    figures.withPsnr = true;
    figures.hiresPxarpack = MedianOf(pxar);
    figures.magick = MedianOf(magick);
    figures.magickOneThread = MedianOf(magickOne);
    figures.nvcompress = MedianOf(nv);
    figures.nvcompressFast = MedianOf(nvFast);
    // Ratios are tool time over pxarpack time, so 2.0 means the tool took twice as long. No paired
    // ratio is taken for nvcompress without -fast.
    figures.magickRatio = PairedRatio(magick, pxar);
    figures.magickOneThreadRatio = PairedRatio(magickOne, pxar);
    figures.nvcompressFastRatio = PairedRatio(nvFast, pxar);
    if (!settings.keepOutputs)
    {
        fs::remove_all(tree, error);
        fs::remove(archive, error);
    }
    return true;
}
}

bool MeasurePxarpack(const PxarSettings& settings, const std::string& dir, const std::string& dumpfmt, double scale,
                     bool comparisons, PxarFigures& figures)
{
    const std::string hires = dir + "/hires";
    const std::string tree = dir + "/pxar-tree";
    const std::string archive = dir + "/textures.pxar";
    std::error_code error;
    fs::remove_all(hires, error);
    fs::remove_all(tree, error);
    // Fills hiresTextures and hiresPixels with the generated set's counts.
    if (!MakeHiresTextures(hires, scale, figures.hiresTextures, figures.hiresPixels))
        return Fail("cannot write the high-resolution textures to " + hires);
    Cost cost;
    // The scan-tree script builds pxarpack's input tree from dumpfmt and the generated textures.
    // It runs once, outside the timed runs.
    if (!RunMeasured({Python, PXAR_SCAN_TREE, dumpfmt, hires, tree}, dir, dir + "/scan-tree.txt", cost))
        return Fail("pxar_scan_tree.py failed; see " + dir + "/scan-tree.txt");

    std::vector<Cost> costs, floors;
    std::vector<ArchiveEntry> entries;
    std::vector<uint8_t> bytes;
    uint64_t dataStart = 0;
    std::vector<Chain> chains;
    std::vector<std::string> pngPaths;
    for (int run = 0; run < settings.runs; ++run)
    {
        fs::remove(archive, error);
        // sync writes dirty file data out first, so writes from the previous run or the texture
        // generation are not flushed during pxarpack's timed run.
        sync();
        if (!RunMeasured({settings.pxarpack, tree, archive}, dir, dir + "/pxarpack.txt", cost))
            return Fail("pxarpack failed; see " + dir + "/pxarpack.txt");
        costs.push_back(cost);
        // Run 0 also sets up everything the floor needs: the archive's bytes and entries, a reader
        // check, every prepared chain and the source paths.
        if (run == 0)
        {
            if (!ReadArchive(archive, entries, bytes, dataStart))
                return Fail("cannot read " + archive);
            if (!ReaderCheck(archive, tree, dir + "/reader.txt", nullptr))
                return false;
            chains.resize(entries.size());
            std::string reason;
            for (size_t i = 0; i < entries.size(); ++i)
            {
                if (!PrepareChain(tree, entries[i], chains[i], reason))
                    return Fail(reason);
                pngPaths.push_back(tree + "/" + entries[i].sourcePath);
                // Source pixels come from the entry's stored source size; the largest feeds the
                // memory bound in the report.
                const uint64_t pixels = uint64_t(entries[i].entry.wSourceWidth) * entries[i].entry.wSourceHeight;
                figures.sourcePixels += pixels;
                figures.largestSourcePixels = std::max(figures.largestSourcePixels, pixels);
            }
            figures.entries = entries.size();
            figures.archiveBytes = bytes.size();
            // The table is the header plus one PxarEntry per entry, as ReadArchive reads it.
            figures.tableBytes = sizeof(PxarHeader) + entries.size() * sizeof(PxarEntry);
        }
        Cost floor;
        // Only the first floor run compares its blocks with the archive; later runs are for timing
        // only.
        if (!RunFloor(pngPaths, chains, entries, bytes, dataStart, run == 0, floor))
            return false;
        floors.push_back(floor);
        std::printf("  pxarpack run %d: %.2f s, floor %.2f s\n", run + 1, cost.wallSeconds, floor.wallSeconds);
        std::fflush(stdout);
    }
    // The chains are freed before the comparison runs, which do not need them.
    chains.clear();
    figures.pxarpack = MedianOf(costs);
    figures.floor = MedianOf(floors);
    figures.ratio = PairedRatio(costs, floors);

    // The program alone: pxarpack printing its usage line (exit code 1, so not through
    // RunMeasured's success check).
    Cost usage;
    // The result is false because of the exit code, but RunMeasured has already filled cost from
    // the result file by then, so the peak resident set is usable.
    RunMeasured({settings.pxarpack}, dir, dir + "/pxarpack-usage.txt", usage);
    figures.usageRssKiB = double(usage.peakRssKiB);

    // The comparisons reuse the generated textures, so they must run before the cleanup below.
    if (comparisons && !MeasureComparisons(settings, dir, hires, figures))
        return false;
    if (!settings.keepOutputs)
    {
        fs::remove_all(tree, error);
        fs::remove_all(hires, error);
        fs::remove(archive, error);
    }
    return true;
}

namespace
{
const char* Verdict(bool holds)
{
    return holds ? "holds" : "MISSED";
}

std::string Db(double value)
{
    char text[32];
    // Infinite values print as inf, and the value argument is then unused by the format.
    std::snprintf(text, sizeof text, std::isinf(value) ? "inf" : "%.2f", value);
    return text;
}
}

void PrintPxarReport(const std::vector<PxarFigures>& sizes, int runs)
{
    std::printf("\npxarpack on the sample's scan tree plus generated high-resolution textures, medians of %d runs.\n"
                "Times are wall / CPU seconds; the floor is libspng decoding every PNG and stb_dxt (high quality)\n"
                "over the same level chains, in this process; its blocks equal the archive's byte for byte.\n"
                "A ratio of two programs is the median of the ratios of their runs taken one beside the other.\n\n",
                runs);
    std::printf("%-34s", "");
    for (const PxarFigures& s : sizes)
        std::printf(" %18s", s.label.c_str());
    std::printf("\n");
    // Each PxarFigures is one column, one input size. row prints a label and then one cell per
    // size, in the order given.
    const auto row = [&](const char* name, const auto& cell) {
        std::printf("%-34s", name);
        for (const PxarFigures& s : sizes)
            std::printf(" %18s", cell(s).c_str());
        std::printf("\n");
    };
    const auto pair = [](double a, double b) {
        char text[64];
        std::snprintf(text, sizeof text, "%.2f / %.2f", a, b);
        return std::string(text);
    };
    const auto number = [](double a) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", a);
        return std::string(text);
    };
    // Megapixels are decimal: 49,283,136 pixels print as 49.3.
    row("hires textures / megapixels", [&](const PxarFigures& s) {
        return std::to_string(s.hiresTextures) + " / " + number(double(s.hiresPixels) / 1e6);
    });
    row("pxarpack s", [&](const PxarFigures& s) { return pair(s.pxarpack.wall, s.pxarpack.cpu); });
    row("  peak RSS MiB", [&](const PxarFigures& s) { return number(s.pxarpack.peakRssKiB / 1024.0); });
    row("  entries / MiB", [&](const PxarFigures& s) {
        return std::to_string(s.entries) + " / " + number(double(s.archiveBytes) / MiB);
    });
    row("  source megapixels", [&](const PxarFigures& s) { return number(double(s.sourcePixels) / 1e6); });
    row("floor (libspng + stb_dxt) s", [&](const PxarFigures& s) { return pair(s.floor.wall, s.floor.cpu); });
    // Sizes measured without comparisons print - in these rows.
    row("hires only: pxarpack s", [&](const PxarFigures& s) {
        return s.withPsnr ? pair(s.hiresPxarpack.wall, s.hiresPxarpack.cpu) : std::string("-");
    });
    row("  ImageMagick s", [&](const PxarFigures& s) {
        return s.withPsnr ? pair(s.magick.wall, s.magick.cpu) : std::string("-");
    });
    row("  ImageMagick, one thread s", [&](const PxarFigures& s) {
        return s.withPsnr ? pair(s.magickOneThread.wall, s.magickOneThread.cpu) : std::string("-");
    });
    row("  nvcompress -bc3 s", [&](const PxarFigures& s) {
        return s.withPsnr ? pair(s.nvcompress.wall, s.nvcompress.cpu) : std::string("-");
    });
    row("  nvcompress -bc3 -fast s", [&](const PxarFigures& s) {
        return s.withPsnr ? pair(s.nvcompressFast.wall, s.nvcompressFast.cpu) : std::string("-");
    });
    row("  PSNR dB pxarpack / ImageMagick", [&](const PxarFigures& s) {
        return s.withPsnr ? Db(s.psnrPxarpack) + " / " + Db(s.psnrMagick) : std::string("-");
    });
    row("  PSNR dB nvcompress / -fast", [&](const PxarFigures& s) {
        return s.withPsnr ? Db(s.psnrNvcompress) + " / " + Db(s.psnrNvcompressFast) : std::string("-");
    });

    std::printf("\nMemory of pxarpack (MiB): the bound is the program alone (its usage line), %.0f bytes a pixel\n"
                "of the largest source (file, level 0, mips, compressed chain), the table and %.0f MiB:\n",
                BytesPerSourcePixel, SlackMiB);
    // Set inside the cell lambda of the next row, which row calls for every size before the
    // verdict is printed below.
    bool memoryHolds = true;
    row("  alone + largest + table + slack", [&](const PxarFigures& s) {
        return number(s.usageRssKiB / 1024.0) + " + " +
               number(BytesPerSourcePixel * double(s.largestSourcePixels) / MiB) + " + " +
               number(double(s.tableBytes) / MiB) + " + " + number(SlackMiB);
    });
    row("  peak RSS - bound", [&](const PxarFigures& s) {
        // Example: 2048 KiB alone is 2 MiB, and a 2048 × 2048 largest source is 4,194,304 pixels ×
        // 10 = 40 MiB. With a 0.5 MiB table and 8 MiB slack the bound is 50.5 MiB, so a 48 MiB
        // peak prints -2.5 and holds.
        const double bound = s.usageRssKiB / 1024.0 + SlackMiB +
                             (BytesPerSourcePixel * double(s.largestSourcePixels) + double(s.tableBytes)) / MiB;
        const double over = s.pxarpack.peakRssKiB / 1024.0 - bound;
        memoryHolds = memoryHolds && over <= 0.0;
        return number(over);
    });

    std::printf("\nTargets:\n");
    bool growthHolds = true;
    // Each size is compared with the one before it, so sizes must come in growing order. 10 s
    // before and 21 s after gives x2.10, within 2.2.
    for (size_t i = 1; i < sizes.size(); ++i)
    {
        const double growth = Ratio(sizes[i].pxarpack.wall, sizes[i - 1].pxarpack.wall);
        growthHolds = growthHolds && growth <= GrowthTarget;
        std::printf("  %s -> %s: pxarpack x%.2f (floor x%.2f)\n", sizes[i - 1].label.c_str(), sizes[i].label.c_str(),
                    growth, Ratio(sizes[i].floor.wall, sizes[i - 1].floor.wall));
    }
    std::printf("  twice the input takes <= %.1f x the time: %s\n", GrowthTarget, Verdict(growthHolds));
    std::printf("  peak RSS within the bound: %s\n", Verdict(memoryHolds));
    for (const PxarFigures& s : sizes)
    {
        if (!s.withPsnr)
            continue;
        // ImageMagick's verdict needs both its threaded and one-thread ratios at 2 or more, and
        // pxarpack's PSNR at least equal to ImageMagick's.
        const bool magick = s.magickRatio.wall >= MagickTarget && s.magickOneThreadRatio.wall >= MagickTarget &&
                            s.psnrPxarpack >= s.psnrMagick;
        // Against nvcompress -fast any ratio above 1 suffices, again with pxarpack's PSNR at least
        // as high.
        const bool nv = s.nvcompressFastRatio.wall > 1.0 && s.psnrPxarpack >= s.psnrNvcompressFast;
        std::printf("  %s: ImageMagick >= %.0f x pxarpack's time at equal or better PSNR: %s (x%.2f, one thread x%.2f)\n",
                    s.label.c_str(), MagickTarget, Verdict(magick), s.magickRatio.wall, s.magickOneThreadRatio.wall);
        std::printf("  %s: pxarpack faster than nvcompress -bc3 -fast at equal or better PSNR: %s (x%.2f)\n",
                    s.label.c_str(), Verdict(nv), s.nvcompressFastRatio.wall);
    }
    bool floorHolds = true;
    std::printf("\nRatio pxarpack / floor, wall time (CPU time in brackets), the median of the ratios of each\n"
                "pxarpack run to the floor run beside it (target <= %.2f):",
                FloorTarget);
    for (const PxarFigures& s : sizes)
    {
        // Every size must hold: a single ratio above 1.15 makes the floor verdict MISSED.
        floorHolds = floorHolds && s.ratio.wall <= FloorTarget;
        std::printf("  %s %.2f (%.2f)", s.label.c_str(), s.ratio.wall, s.ratio.cpu);
    }
    std::printf("\n  pxarpack <= %.2f x its floor: %s\n", FloorTarget, Verdict(floorHolds));
}
