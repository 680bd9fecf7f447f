// The test kit's BC1/BC3 decoder, which every compression test trusts, checked against
// Pillow's decode of the same blocks (random blocks: both BC1 colour modes and both BC3
// alpha modes occur). Pillow is a Linux program here: left out of the Windows run.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "FileTree.h"
#include "image/ImageTestKit.h"

using namespace imagekit;

TEST(ZelBcDecoderOracle, DecodesRandomBlocksAsPillowDoes)
{
    FileTree tree;
    const std::string folder = FileTree::ToUtf8(tree.Native());
    std::mt19937 random(2024);
    struct Case {
        const char* file;
        const char* fourCC;
        uint32_t w, h;
        size_t blockBytes;
    };
    const Case cases[] = {
        {"bc1.dds", "DXT1", 32, 16, 8},
        {"bc3.dds", "DXT5", 32, 16, 16},
        {"bc1odd.dds", "DXT1", 13, 6, 8},
        {"bc3odd.dds", "DXT5", 6, 9, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const size_t blocks = size_t{(c.w + 3) / 4} * ((c.h + 3) / 4);
        std::string payload(blocks * c.blockBytes, '\0');
        for (char& byte : payload)
            byte = static_cast<char>(random() & 0xFF);
        DdsSpec spec;
        spec.m_dwWidth = c.w;
        spec.m_dwHeight = c.h;
        spec.m_dwHeaderFlags = 0x81007;
        spec.m_dwPitchOrLinearSize = static_cast<uint32_t>(payload.size());
        std::copy(c.fourCC, c.fourCC + 4, spec.m_fourCC);
        spec.m_payload = payload;
        tree.Write(c.file, BuildDds(spec));
        std::string reason;
        const Rgba expected = PillowDecode(folder, c.file, reason);
        ASSERT_EQ(reason, "");
        const auto* blocksData = reinterpret_cast<const uint8_t*>(payload.data());
        const Rgba ours = c.blockBytes == 8 ? DecodeBc1(blocksData, c.w, c.h) : DecodeBc3(blocksData, c.w, c.h);
        ASSERT_EQ(ours.m_dwWidth, expected.m_dwWidth);
        ASSERT_EQ(ours.m_dwHeight, expected.m_dwHeight);
        for (uint32_t y = 0; y < c.h; ++y)
            for (uint32_t x = 0; x < c.w; ++x)
                for (int ch = 0; ch < 4; ++ch)
                    ASSERT_EQ(ours.At(x, y)[ch], expected.At(x, y)[ch]) << x << "," << y << " channel " << ch;
    }
}
