// The PNG policy over libspng. This is the one file that includes spng.h.
#include "reduda/image/imageFormats/imagePolicyPNG.h"

#include <cstdio>

#include <spng.h>

#include "platform/platformApp.h"
#include "reduda/image/image.h"

namespace
{

// The largest side the reader accepts, checked by the library while it reads the header.
constexpr uint32_t kMaxSide = 32768;
// The largest chunk the library takes in, and the most it keeps of the ancillary chunks
// (text, profiles) it caches: a file cannot make it hold more than this beside the pixels.
constexpr size_t kMaxChunkBytes = 64u << 20;
constexpr size_t kMaxChunkCacheBytes = 64u << 20;

// The most entries a palette chunk holds.
constexpr uint32_t kMaxPaletteEntries = 256;

// What precedes the image data in every file the header query accepted: the signature and
// the IHDR chunk (length, type, 13 bytes, CRC).
constexpr uint64_t kBytesBeforeImageData = 8 + 4 + 4 + 13 + 4;
// The most a deflate stream expands: a match of 258 bytes coded in two bits.
constexpr uint64_t kMaxDeflateRatio = 1032;

// The image data once inflated: every row of every pass, each with its filter byte.
uint64_t InflatedBytes(const spng_ihdr& header)
{
    uint64_t qwChannels = 1;  // grey, indexed
    if (header.color_type == SPNG_COLOR_TYPE_TRUECOLOR)
        qwChannels = 3;
    else if (header.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA)
        qwChannels = 2;
    else if (header.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA)
        qwChannels = 4;
    const uint64_t qwBitsPerPixel = qwChannels * header.bit_depth;
    const auto passBytes = [qwBitsPerPixel](uint64_t qwWidth, uint64_t qwHeight) -> uint64_t {
        return qwWidth == 0 ? 0 : qwHeight * (1 + (qwWidth * qwBitsPerPixel + 7) / 8);
    };
    if (header.interlace_method == SPNG_INTERLACE_NONE)
        return passBytes(header.width, header.height);

    // Adam7: each pass takes every dx-th column from x0 and every dy-th row from y0.
    struct Pass
    {
        uint32_t x0, y0, dx, dy;
    };
    static constexpr Pass kPasses[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                        {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    const auto count = [](uint32_t dwSize, uint32_t dwFirst, uint32_t dwStep) -> uint64_t {
        return dwSize > dwFirst ? (uint64_t{dwSize} - dwFirst + dwStep - 1) / dwStep : 0;
    };
    uint64_t qwBytes = 0;
    for (const Pass& pass : kPasses)
        qwBytes += passBytes(count(header.width, pass.x0, pass.dx), count(header.height, pass.y0, pass.dy));
    return qwBytes;
}

void WarnDecodeFailed(int code)
{
    zelPlatformApp::WarningFmt("zelImagePolicyPNG::Read: Failed to decode image ({})\n", code);
}

// Frees the library context when the call ends, whichever way.
struct zelSpngContext
{
    spng_ctx* m_pContext;
    explicit zelSpngContext(int flags) : m_pContext(spng_ctx_new(flags)) {}
    ~zelSpngContext() { spng_ctx_free(m_pContext); }
    zelSpngContext(const zelSpngContext&) = delete;
    zelSpngContext& operator=(const zelSpngContext&) = delete;
};

}  // namespace

constinit zelImagePolicyPNG g_imagePolicyPNG;

bool zelImagePolicyPNG::CheckSignature(const uint8_t* pData, uint64_t qwSize)
{
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (qwSize < sizeof(kSignature))
        return false;
    for (size_t i = 0; i < sizeof(kSignature); ++i)
        if (pData[i] != kSignature[i])
            return false;
    return true;
}

bool zelImagePolicyPNG::Read(zelImageLoadParams& params, const uint8_t* pData, uint64_t qwSize)
{
    zelSpngContext context(0);
    int code = 1;
    spng_ihdr header{};
    if (context.m_pContext != nullptr)
    {
        code = spng_set_png_buffer(context.m_pContext, pData, static_cast<size_t>(qwSize));
        if (code == 0)
            code = spng_set_image_limits(context.m_pContext, kMaxSide, kMaxSide);
        if (code == 0)
            code = spng_set_chunk_limits(context.m_pContext, kMaxChunkBytes, kMaxChunkCacheBytes);
        if (code == 0)
            code = spng_get_ihdr(context.m_pContext, &header);
    }
    if (code != 0)
    {
        zelPlatformApp::WarningFmt("zelImagePolicyPNG::Read: Failed to get IHDR ({})\n", code);
        return false;
    }

    *params.pWidth = header.width;
    *params.pHeight = header.height;
    *params.pFormat = PIXFMT_RGBA8;
    *params.pMipCount = 1;
    if (!params.pTarget->FitsCaps())
        return false;
    // Whatever the rest of the file holds, as image data at deflate's greatest ratio, must
    // be able to give the image; otherwise the data is too short, and no buffer is taken.
    const uint64_t qwDataBytes = qwSize > kBytesBeforeImageData ? qwSize - kBytesBeforeImageData : 0;
    if (InflatedBytes(header) > kMaxDeflateRatio * qwDataBytes)
    {
        WarnDecodeFailed(SPNG_EIDAT_TOO_SHORT);
        return false;
    }
    if (!params.pTarget->AllocatePixels())
        return false;

    code = spng_decode_image(context.m_pContext, params.pImage->m_pixels.Bytes(), static_cast<size_t>(params.pImage->m_pixels.m_qwSize),
                             SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
    if (code != 0)
    {
        WarnDecodeFailed(code);
        return false;
    }
    return true;
}

void zelImagePolicyPNG::Write(zelImageLoadParams& params, FILE* pFile)
{
    uint8_t colourType = 0;
    const zelImageBuffer& overridePalette = *params.pOverridePalette;
    switch (*params.pFormat)
    {
    case PIXFMT_RGB8:
        colourType = SPNG_COLOR_TYPE_TRUECOLOR;
        break;
    case PIXFMT_RGBA8:
        colourType = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
        break;
    case PIXFMT_R8:
        if (*params.pbUseOverridePalette)
        {
            if (overridePalette.m_qwSize == 0)
            {
                zelPlatformApp::Get().Warning("zelImagePolicyPNG::Write: Palette is empty\n");
                return;
            }
            colourType = SPNG_COLOR_TYPE_INDEXED;
            break;
        }
        [[fallthrough]];
    default:
        zelPlatformApp::Get().Warning("zelImagePolicyPNG::Write: Only RGB and RGBA pixel formats are supported\n");
        return;
    }
    if (!params.pImage->HasPixelData())
    {
        zelPlatformApp::Get().Warning("zelImagePolicyPNG::Write: Image has no pixel data\n");
        return;
    }

    zelSpngContext context(SPNG_CTX_ENCODER);
    int code = context.m_pContext != nullptr ? spng_set_png_file(context.m_pContext, pFile) : 1;
    if (code == 0)
    {
        spng_ihdr header{};
        header.width = *params.pWidth;
        header.height = *params.pHeight;
        header.bit_depth = 8;
        header.color_type = colourType;
        code = spng_set_ihdr(context.m_pContext, &header);
    }
    if (code == 0 && colourType == SPNG_COLOR_TYPE_INDEXED)
    {
        // Bytes 0, 1, 2 of each override entry are red, green and blue; the library takes 1 to
        // 256 entries and refuses the image at encoding when the chunk is missing.
        spng_plte palette{};
        const uint64_t entries = overridePalette.m_qwSize;
        palette.n_entries = static_cast<uint32_t>(entries < kMaxPaletteEntries ? entries : kMaxPaletteEntries);
        const uint8_t* pEntry = static_cast<const uint8_t*>(overridePalette.m_pData);
        for (uint32_t i = 0; i < palette.n_entries; ++i, pEntry += 4)
        {
            palette.entries[i].red = pEntry[0];
            palette.entries[i].green = pEntry[1];
            palette.entries[i].blue = pEntry[2];
        }
        spng_set_plte(context.m_pContext, &palette);
    }
    if (code == 0)
        code = spng_encode_image(context.m_pContext, params.pImage->m_pixels.Bytes(), static_cast<size_t>(params.pImage->m_pixels.m_qwSize),
                                 SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    if (code != 0)
        zelPlatformApp::WarningFmt("zelImagePolicyPNG::Write: Failed to encode image ({})\n", code);
}
