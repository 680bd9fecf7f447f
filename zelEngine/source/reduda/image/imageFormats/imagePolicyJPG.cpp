// The JPEG policy over libjpeg's classic interface (only calls that the IJG library's release 9
// has too). This is the one file that includes jpeglib.h.
//
// libjpeg reports errors by calling error_exit, which must not return; here it jumps back with
// longjmp to the setjmp point of the running decode or encode. Each of those runs in a function
// of its own that holds no C++ objects, so the jump skips no destructor; whatever must be given
// back on the error path (the scanline buffer) is kept in a record that outlives the jump.
#include "reduda/image/imageFormats/imagePolicyJPG.h"

#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include <jpeglib.h>

#include "platform/platformApp.h"
#include "reduda/image/image.h"
#include "reduda/memory/taggedMemory.h"

namespace
{

// The library's decoder may use this much memory for its own buffers (a progressive file keeps
// every coefficient); beyond it the library refuses the file rather than use a backing store.
constexpr long kMaxLibraryMemory = 1L << 30;

constexpr int kQuality = 90;

// The standard error manager followed by the jump buffer its error_exit returns through.
struct zelJpegErrorManager
{
    jpeg_error_mgr m_manager;
    std::jmp_buf m_jumpBuffer;
};

// Prints the library's pending message as a warning, as the library has formatted it.
void OutputMessage(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    zelPlatformApp::WarningFmt("{}", static_cast<const char*>(text));
}

[[noreturn]] void ErrorExit(j_common_ptr cinfo)
{
    (*cinfo->err->output_message)(cinfo);
    zelJpegErrorManager* pManager = reinterpret_cast<zelJpegErrorManager*>(cinfo->err);
    std::longjmp(pManager->m_jumpBuffer, 1);
}

void InstallErrorManager(zelJpegErrorManager& manager)
{
    jpeg_std_error(&manager.m_manager);
    manager.m_manager.error_exit = ErrorExit;
    manager.m_manager.output_message = OutputMessage;
}

// Everything one decode needs across the jump: plain data only.
struct zelJpegDecode
{
    jpeg_decompress_struct m_cinfo;
    zelJpegErrorManager m_error;
    zelImageLoadParams* m_pParams;
    const uint8_t* m_pData;
    unsigned long m_dwSize;  // the library takes the size as an unsigned long
    uint8_t* m_pScanline;  // 8 bytes a pixel of one row from the "static" heap, freed on both paths
};

// Decodes into the image of the load record; false after any library error or refusal.
bool DecodeJpeg(zelJpegDecode* pDecode)
{
    j_decompress_ptr cinfo = &pDecode->m_cinfo;
    pDecode->m_pScanline = nullptr;
    InstallErrorManager(pDecode->m_error);
    cinfo->err = &pDecode->m_error.m_manager;
    if (setjmp(pDecode->m_error.m_jumpBuffer) != 0)
    {
        jpeg_destroy_decompress(cinfo);
        return false;
    }

    jpeg_create_decompress(cinfo);
    cinfo->mem->max_memory_to_use = kMaxLibraryMemory;
    jpeg_mem_src(cinfo, pDecode->m_pData, pDecode->m_dwSize);
    jpeg_read_header(cinfo, TRUE);

    // The header's size is checked before the library sizes its own buffers for it (a few
    // bytes can claim any size). The image takes the size now; a size beyond the image's
    // caps is refused by AllocatePixels, which allocates nothing then and says why.
    zelImageLoadParams& params = *pDecode->m_pParams;
    zelImage& image = *params.pTarget;
    *params.pWidth = cinfo->image_width;
    *params.pHeight = cinfo->image_height;
    *params.pFormat = PIXFMT_RGBA8;
    *params.pMipCount = 1;
    if (image.Width() > zelImage::kMaxSide || image.Height() > zelImage::kMaxSide ||
        image.DataSize() > zelImage::kMaxBufferBytes)
    {
        image.AllocatePixels();
        jpeg_destroy_decompress(cinfo);
        return false;
    }

    jpeg_start_decompress(cinfo);
    if (cinfo->out_color_space != JCS_RGB || cinfo->output_components != 3)
    {
        zelPlatformApp::Get().Warning("zelImagePolicyJPG::Read: Only RGB JPEG format is supported\n");
        // No scanline has been read, so the library ends this through its error hook.
        jpeg_finish_decompress(cinfo);
        jpeg_destroy_decompress(cinfo);
        return false;
    }

    // No scaling is asked for: the output size is the header's.
    *params.pWidth = cinfo->output_width;
    *params.pHeight = cinfo->output_height;
    if (!image.AllocatePixels())
    {
        jpeg_destroy_decompress(cinfo);
        return false;
    }

    // The scanline buffer comes from the "static" heap (an allocation failure there is fatal).
    const uint32_t width = cinfo->output_width;
    const uint64_t qwScanlineBytes = static_cast<uint64_t>(width) * 8;
    pDecode->m_pScanline =
        static_cast<uint8_t*>(zelTaggedMemory::Malloc(qwScanlineBytes, g_heapStatic, __FILE__, __LINE__));
    if (pDecode->m_pScanline != nullptr)
        std::memset(pDecode->m_pScanline, 0, static_cast<size_t>(qwScanlineBytes));
    uint8_t* pPixels = params.pImage->m_pixels.Bytes();
    while (cinfo->output_scanline < cinfo->output_height)
    {
        uint8_t* pDest = pPixels + static_cast<size_t>(cinfo->output_scanline) * width * 4;
        JSAMPROW row = pDecode->m_pScanline;
        jpeg_read_scanlines(cinfo, &row, 1);
        const uint8_t* pSource = pDecode->m_pScanline;
        for (uint32_t x = 0; x < width; ++x, pSource += 3, pDest += 4)
        {
            pDest[0] = pSource[0];
            pDest[1] = pSource[1];
            pDest[2] = pSource[2];
        }
    }
    zelTaggedMemory::Free(pDecode->m_pScanline, __FILE__, __LINE__);
    pDecode->m_pScanline = nullptr;
    jpeg_finish_decompress(cinfo);
    jpeg_destroy_decompress(cinfo);
    return true;
}

// Everything one encode needs across the jump: plain data only.
struct zelJpegEncode
{
    jpeg_compress_struct m_cinfo;
    zelJpegErrorManager m_error;
    FILE* m_pFile;
    const uint8_t* m_pPixels;
    uint32_t m_dwWidth;
    uint32_t m_dwHeight;
    uint32_t m_dwPixelBytes;
    uint8_t* m_pRow;  // the caller's buffer of 3 bytes a pixel
};

void EncodeJpeg(zelJpegEncode* pEncode)
{
    j_compress_ptr cinfo = &pEncode->m_cinfo;
    InstallErrorManager(pEncode->m_error);
    cinfo->err = &pEncode->m_error.m_manager;
    if (setjmp(pEncode->m_error.m_jumpBuffer) != 0)
    {
        jpeg_destroy_compress(cinfo);
        return;
    }

    jpeg_create_compress(cinfo);
    jpeg_stdio_dest(cinfo, pEncode->m_pFile);
    cinfo->image_width = pEncode->m_dwWidth;
    cinfo->image_height = pEncode->m_dwHeight;
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_RGB;
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, kQuality, TRUE);
    jpeg_start_compress(cinfo, TRUE);

    const size_t rowBytes = static_cast<size_t>(pEncode->m_dwWidth) * pEncode->m_dwPixelBytes;
    for (uint32_t y = 0; y < pEncode->m_dwHeight; ++y)
    {
        const uint8_t* pSource = pEncode->m_pPixels + rowBytes * y;
        uint8_t* pDest = pEncode->m_pRow;
        for (uint32_t x = 0; x < pEncode->m_dwWidth; ++x, pSource += pEncode->m_dwPixelBytes, pDest += 3)
        {
            pDest[0] = pSource[0];
            pDest[1] = pSource[1];
            pDest[2] = pSource[2];
        }
        JSAMPROW row = pEncode->m_pRow;
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    jpeg_destroy_compress(cinfo);
}

}  // namespace

constinit zelImagePolicyJPG g_imagePolicyJPG;

bool zelImagePolicyJPG::CheckSignature(const uint8_t* pData, uint64_t qwSize)
{
    return qwSize >= 5 && pData[0] == 0xFF && pData[1] == 0xD8 && pData[2] == 0xFF;
}

bool zelImagePolicyJPG::Read(zelImageLoadParams& params, const uint8_t* pData, uint64_t qwSize)
{
    zelJpegDecode decode{};
    decode.m_pParams = &params;
    decode.m_pData = pData;
    // A file beyond what an unsigned long counts is cut there; the library reports it short.
    decode.m_dwSize = qwSize > ULONG_MAX ? ULONG_MAX : static_cast<unsigned long>(qwSize);
    const bool bDecoded = DecodeJpeg(&decode);
    zelTaggedMemory::Free(decode.m_pScanline, __FILE__, __LINE__);  // still held when the library ended the decode
    if (!bDecoded)
        return false;
    params.pTarget->SetOpaque();
    return true;
}

void zelImagePolicyJPG::Write(zelImageLoadParams& params, FILE* pFile)
{
    const zelPixelFormat format = *params.pFormat;
    if (format != PIXFMT_RGB8 && format != PIXFMT_RGBA8)
    {
        zelPlatformApp::Get().Warning("zelImagePolicyJPG::Write: Only RGB and RGBA pixel formats are supported\n");
        return;
    }
    if (!params.pImage->HasPixelData())
    {
        zelPlatformApp::Get().Warning("zelImagePolicyJPG::Write: Image has no pixel data\n");
        return;
    }

    const uint32_t width = *params.pWidth;
    zelJpegEncode encode{};
    encode.m_pFile = pFile;
    encode.m_pPixels = params.pImage->m_pixels.Bytes();
    encode.m_dwWidth = width;
    encode.m_dwHeight = *params.pHeight;
    encode.m_dwPixelBytes = g_zelPixelFormats[format].m_dwBytesPerBlock;
    // The row buffer is released here whether the encode ended normally or through the library's
    // error hook.
    std::unique_ptr<uint8_t[]> row(new (std::nothrow) uint8_t[static_cast<size_t>(width) * 3 + 1]);
    if (!row)
    {
        zelPlatformApp::WarningFmt("zelImagePolicyJPG::Write: Out of memory for {} bytes ({})\n",
                                   static_cast<size_t>(width) * 3, params.pszName);
        return;
    }
    encode.m_pRow = row.get();
    EncodeJpeg(&encode);
}
