#pragma once
// What the tests of the PNG, JPEG and DDS policies share beside the image test kit: a
// policy's Write into a file of the test's folder, and the IHDR fields of a PNG file.

#include <cstdio>
#include <string>

#include "FileTree.h"
#include "image/ImageTestKit.h"

namespace codectest
{

// The folder as the oracles take it (UTF-8, native separators).
inline std::string FolderOf(const FileTree& tree)
{
    return FileTree::ToUtf8(tree.Native());
}

// Writes the image through the policy into a new file of the folder (binary mode, as the
// policies' callers open it), captures what the engine printed, and gives the file's bytes.
inline std::string WriteThrough(zelImagePolicy& policy, zelImage& image, const std::string& folder,
                                const std::string& name, std::string* pPrinted = nullptr)
{
    const std::string path = folder + "/" + name;
    FILE* pFile = std::fopen(path.c_str(), "wb");
    EXPECT_NE(pFile, nullptr) << "could not create " << path;
    if (pFile == nullptr)
        return {};
    imagekit::CapturedOutput output;
    zelImageLoadParams params = image.MakeLoadParams();
    policy.Write(params, pFile);
    std::fclose(pFile);
    const std::string printed = output.Take();
    if (pPrinted != nullptr)
        *pPrinted = printed;
    return imagekit::ReadFileBytes(path);
}

// An image of the given format and size with the given bytes as its one level.
inline void FillRaw(zelImage& image, zelPixelFormat eFormat, uint32_t dwWidth, uint32_t dwHeight,
                    const std::string& bytes, uint32_t dwMipCount = 1)
{
    image.m_eFormat = eFormat;
    image.m_dwWidth = dwWidth;
    image.m_dwHeight = dwHeight;
    image.m_dwMipCount = dwMipCount;
    ASSERT_TRUE(image.AllocatePixels());
    ASSERT_EQ(image.m_pixels.m_qwSize, bytes.size());
    std::copy(bytes.begin(), bytes.end(), image.m_pixels.Bytes());
}

// The pixels of an image as a string of bytes (DataSize of them).
inline std::string PixelBytes(const zelImage& image)
{
    return std::string(reinterpret_cast<const char*>(image.m_pixels.Bytes()), image.DataSize());
}

}  // namespace codectest
