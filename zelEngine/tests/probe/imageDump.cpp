/*
 * Loads an image file through zelImage and writes three results beside a prefix: the decoded
 * pixels, and DXT1 and DXT5 chains made by loading the file again, generating mipmaps and
 * compressing. Each result prints one line with size, format name, mip count, byte count and a
 * 64-bit hash, so runs on two platforms can be compared as text. A result without pixel data is
 * still written, as an empty file.
 */
#include "imageDump.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/platformApp.h"
#include "reduda/image/image.h"

namespace
{
// FNV-1a, 64 bits.
uint64_t Hash(const uint8_t* pData, uint64_t qwSize)
{
    // The standard 64-bit FNV-1a start value and multiplier.
    uint64_t h = 0xCBF29CE484222325ull;
    for (uint64_t i = 0; i < qwSize; ++i)
        h = (h ^ pData[i]) * 0x100000001B3ull;
    return h;
}

bool WriteBytes(const std::string& path, const zelImage& image)
{
    FILE* pFile = std::fopen(path.c_str(), "wb");
    if (pFile == nullptr)
        return false;
    const uint64_t qwSize = image.HasPixelData() ? image.DataSize() : 0;
    // Zero bytes counts as written, so an image without data still gives an empty file.
    const bool bWritten = qwSize == 0 || std::fwrite(image.m_pixels.m_pData, 1, qwSize, pFile) == qwSize;
    // The close is checked too, as buffered bytes may only fail to reach the file there.
    return std::fclose(pFile) == 0 && bWritten;
}

// One line: what was made, the description and the data's size and hash.
void Show(const char* pszWhat, const zelImage& image, bool bMade)
{
    if (!bMade) {
        zelPlatformApp::PrintFmt("{}: none\n", pszWhat);
        return;
    }
    const zelPixelFormatInfo* pInfo = zelFindPixelFormat(image.m_eFormat);
    const uint64_t qwSize = image.HasPixelData() ? image.DataSize() : 0;
    zelPlatformApp::PrintFmt("{}: {} x {} {} levels {} bytes {} hash {:016x}\n", pszWhat, image.m_dwWidth,
                             image.m_dwHeight, pInfo ? pInfo->m_pszName : "?", image.m_dwMipCount, qwSize,
                             qwSize ? Hash(image.m_pixels.Bytes(), qwSize) : 0);
}
}

bool zelProbeDumpImage(const char* pszFile, const char* pszOutPrefix)
{
    const std::string prefix = pszOutPrefix;
    zelImage pixels;
    const bool bLoaded = pixels.LoadFromPlatformFile(pszFile);
    Show("pixels", pixels, bLoaded);
    if (!WriteBytes(prefix + ".pixels", pixels))
        return false;

    const struct {
        const char* pszWhat;
        zelPixelFormat eTarget;
    } chains[] = {{"dxt1", PIXFMT_DXT1}, {"dxt5", PIXFMT_DXT5}};
    for (const auto& chain : chains) {
        zelImage image;
        // Each chain starts from a fresh load, so the mipmaps and compression of DXT1 do not carry
        // into DXT5.
        bool bMade = bLoaded && image.LoadFromPlatformFile(pszFile);
        if (bMade) {
            image.GenerateMipmaps();
            bMade = image.Compress(chain.eTarget);
        }
        Show(chain.pszWhat, image, bMade);
        if (!WriteBytes(prefix + "." + chain.pszWhat, image))
            return false;
    }
    return true;
}
