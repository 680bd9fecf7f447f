// The JPEG policy: reads equal to Pillow's decode (the same libjpeg-turbo on Linux), the
// refusals of non-RGB files and of sizes beyond the caps, writes that Pillow and ImageMagick
// read, the library's errors on both paths, and the damaged-input sweep.
#include <gtest/gtest.h>

#include "image/CodecTestSupport.h"
#include "reduda/image/imageFormats/imagePolicyJPG.h"

using imagekit::Rgba;

namespace
{

// 37 x 23: partial MCUs at the right and bottom for every subsampling.
const char* const kJpegFixtures = R"(from PIL import Image
W, H = 37, 23
rgb = Image.new("RGB", (W, H))
rgb.putdata([((x * 7 + y * 3) % 256, (x * y * 5) % 256, (255 - x * 6 + y * 2) % 256) for y in range(H) for x in range(W)])
rgb.save("s420.jpg", quality=85, subsampling=2)
rgb.save("s422.jpg", quality=85, subsampling=1)
rgb.save("s444.jpg", quality=85, subsampling=0)
rgb.save("progressive.jpg", quality=85, progressive=True)
rgb.save("progressive444.jpg", quality=85, progressive=True, subsampling=0)
rgb.convert("L").save("grey.jpg")
rgb.convert("CMYK").save("cmyk.jpg")
)";

// Files with restart markers, which neither Pillow nor ImageMagick write: a small baseline
// encoder (4:4:4 and 4:2:0, one flat Huffman code length per table, which the format
// allows) that puts a DRI segment and an RST marker after every interval of MCUs.
const char* const kRestartFixtures = R"PY(import math, struct, sys

def zigzag():
    order = []
    for s in range(15):
        rng = range(max(0, s - 7), min(s, 7) + 1)
        cells = [(i, s - i) for i in rng]  # (row, column)
        order += cells if s % 2 else cells[::-1]
    return order
ZIGZAG = zigzag()
COS = [[math.cos((2 * x + 1) * u * math.pi / 16) for x in range(8)] for u in range(8)]
QUANT = [3] * 64
DC_SYMBOLS = list(range(12))
AC_SYMBOLS = [0x00, 0xF0] + [(run << 4) | size for run in range(16) for size in range(1, 11)]

def codes(symbols, length):
    return {s: (i, length) for i, s in enumerate(symbols)}
DC_CODES = codes(DC_SYMBOLS, 4)
AC_CODES = codes(AC_SYMBOLS, 8)

def fdct(block):
    out = []
    for u in range(8):
        for v in range(8):
            cu = 1 / math.sqrt(2) if u == 0 else 1
            cv = 1 / math.sqrt(2) if v == 0 else 1
            s = sum(block[y][x] * COS[v][y] * COS[u][x] for y in range(8) for x in range(8))
            out.append(0.25 * cu * cv * s)  # index v * 8 + u would be row-major; keep (u=column, v=row)
    return out

class Bits:
    def __init__(self):
        self.out = bytearray(); self.acc = 0; self.n = 0
    def put(self, value, length):
        for i in range(length - 1, -1, -1):
            self.acc = (self.acc << 1) | ((value >> i) & 1); self.n += 1
            if self.n == 8:
                self.out.append(self.acc)
                if self.acc == 0xFF:
                    self.out.append(0)
                self.acc = 0; self.n = 0
    def flush(self):
        while self.n:
            self.put(1, 1)

def category(v):
    size = abs(v).bit_length()
    return size, (v if v >= 0 else v + (1 << size) - 1)

def encode(path, w, h, rgb, hs, vs, interval):
    planes = [[], [], []]
    for r, g, b in rgb:
        planes[0].append(0.299 * r + 0.587 * g + 0.114 * b)
        planes[1].append(-0.168736 * r - 0.331264 * g + 0.5 * b + 128)
        planes[2].append(0.5 * r - 0.418688 * g - 0.081312 * b + 128)
    mw, mh = 8 * hs, 8 * vs
    mcux, mcuy = (w + mw - 1) // mw, (h + mh - 1) // mh
    def sample(c, x, y, scale):
        # one sample of component c at its own resolution, edges replicated
        if scale == 1:
            return planes[c][min(y, h - 1) * w + min(x, w - 1)]
        total = 0
        for dy in range(vs):
            for dx in range(hs):
                total += planes[c][min(y * vs + dy, h - 1) * w + min(x * hs + dx, w - 1)]
        return total / (hs * vs)
    def block(c, bx, by, scale):
        b = [[sample(c, bx + x, by + y, scale) - 128 for x in range(8)] for y in range(8)]
        coef = fdct(b)
        # coef[u * 8 + v]: u column frequency, v row frequency; zigzag takes (row, column)
        return [round(coef[col * 8 + row] / QUANT[row * 8 + col]) for row, col in ZIGZAG]
    bits = Bits(); pred = [0, 0, 0]; out = bytearray(); mcu = 0; rst = 0
    def put_block(c, zz):
        diff = zz[0] - pred[c]; pred[c] = zz[0]
        size, value = category(diff)
        code, length = DC_CODES[size]; bits.put(code, length); bits.put(value, size)
        run = 0
        for k in range(1, 64):
            if zz[k] == 0:
                run += 1; continue
            while run > 15:
                code, length = AC_CODES[0xF0]; bits.put(code, length); run -= 16
            size, value = category(zz[k])
            code, length = AC_CODES[(run << 4) | size]; bits.put(code, length); bits.put(value, size); run = 0
        if run:
            code, length = AC_CODES[0x00]; bits.put(code, length)
    for my in range(mcuy):
        for mx in range(mcux):
            if interval and mcu and mcu % interval == 0:
                bits.flush(); out += bits.out; bits.out = bytearray()
                out += bytes((0xFF, 0xD0 + rst)); rst = (rst + 1) % 8; pred = [0, 0, 0]
            for by in range(vs):
                for bx in range(hs):
                    put_block(0, block(0, mx * mw + bx * 8, my * mh + by * 8, 1))
            for c in (1, 2):
                put_block(c, block(c, mx * 8, my * 8, 0 if (hs, vs) != (1, 1) else 1))
            mcu += 1
    bits.flush(); out += bits.out
    def segment(marker, payload):
        return bytes((0xFF, marker)) + struct.pack(">H", len(payload) + 2) + payload
    def dht(cls, symbols, length):
        counts = [0] * 16; counts[length - 1] = len(symbols)
        return bytes(((cls << 4) | 0,)) + bytes(counts) + bytes(symbols)
    data = b"\xFF\xD8"
    data += segment(0xDB, bytes((0,)) + bytes(QUANT[r * 8 + c] for r, c in ZIGZAG))
    data += segment(0xC0, struct.pack(">BHHB", 8, h, w, 3) + bytes((1, (hs << 4) | vs, 0, 2, 0x11, 0, 3, 0x11, 0)))
    data += segment(0xC4, dht(0, DC_SYMBOLS, 4) + dht(1, AC_SYMBOLS, 8))
    if interval:
        data += segment(0xDD, struct.pack(">H", interval))
    data += segment(0xDA, bytes((3, 1, 0x00, 2, 0x00, 3, 0x00, 0, 63, 0)))
    data += bytes(out) + b"\xFF\xD9"
    open(path, "wb").write(data)

W, H = 37, 23
rgb = [(x * 6, y * 10, 255 - x * 3 - y * 2) for y in range(H) for x in range(W)]
encode("restart444.jpg", W, H, rgb, 1, 1, 3)
encode("restart420.jpg", W, H, rgb, 2, 2, 1)
)PY";

// Writes the Pillow fixtures into folder and returns an empty string on success; any other text is
// the reason the script failed, which every caller prints in its assertion.
std::string MakeFixtures(const std::string& folder)
{
    return imagekit::RunPython(folder, kJpegFixtures, {});
}

// A JPEG as this policy writes it (the tests that need no oracle run on every platform).
std::string EncodedJpeg(const FileTree& tree, const Rgba& picture)
{
    // Fills a fresh image from the picture and writes it through the policy as encoded.jpg in the
    // tree's folder, returning the file's bytes, so the tests built on it need no Python.
    zelImage image;
    imagekit::FillImage(image, picture);
    return codectest::WriteThrough(g_imagePolicyJPG, image, codectest::FolderOf(tree), "encoded.jpg");
}

// The file with another size in its frame header (SOF0, SOF1 or SOF2); empty when none.
std::string WithFrameSize(std::string file, uint16_t wWidth, uint16_t wHeight)
{
    // Starts after the two-byte start-of-image marker and takes the first FF byte followed by C0,
    // C1 or C2 as the frame header; the bound keeps every byte up to i + 8 inside the string, so a
    // header cut off at the end is never patched and the result is empty.
    for (size_t i = 2; i + 9 < file.size(); ++i) {
        const uint8_t marker = static_cast<uint8_t>(file[i + 1]);
        if (static_cast<uint8_t>(file[i]) == 0xFF && marker >= 0xC0 && marker <= 0xC2) {
            // length (2), precision (1), height (2), width (2)
            file[i + 5] = static_cast<char>(wHeight >> 8);
            // Both sizes are stored big-endian: a height of 40000 (0x9C40) becomes the byte 0x9C
            // and then 0x40.
            file[i + 6] = static_cast<char>(wHeight & 0xFF);
            file[i + 7] = static_cast<char>(wWidth >> 8);
            file[i + 8] = static_cast<char>(wWidth & 0xFF);
            return file;
        }
    }
    // An empty string means no frame header was found, and each caller asserts against that before
    // using the file.
    return {};
}

}  // namespace

// Each fixture must decode to the same pixels as Pillow, with nothing printed, in RGBA8 and with
// one level, so subsampled, 4:4:4 and progressive scans all reach one output layout.
TEST(ZelImagePolicyJPGOracle, ReadsSubsampledAndProgressiveFilesExactlyAsPillowDecodesThem)
{
    FileTree tree;
    const std::string folder = codectest::FolderOf(tree);
    const std::string reason = MakeFixtures(folder);
    ASSERT_TRUE(reason.empty()) << "the fixture script (Pillow) failed: " << reason;

    for (const char* pszFile : {"s420.jpg", "s422.jpg", "s444.jpg", "progressive.jpg", "progressive444.jpg"}) {
        SCOPED_TRACE(pszFile);
        std::string oracle;
        // PillowDecode leaves oracle empty when its decode succeeded and puts the reason there
        // otherwise; without that decode the comparison below means nothing.
        const Rgba expected = imagekit::PillowDecode(folder, pszFile, oracle);
        ASSERT_TRUE(oracle.empty()) << oracle;
        zelImage image;
        imagekit::CapturedOutput output;
        // ReadInto hands the policy the file's bytes and reports whether the read succeeded; the
        // output captured around it must stay empty, as a clean file draws no warning.
        ASSERT_TRUE(imagekit::ReadInto(g_imagePolicyJPG, image, imagekit::ReadFileBytes(folder + "/" + pszFile)));
        EXPECT_EQ(output.Take(), "");
        EXPECT_EQ(image.m_eFormat, PIXFMT_RGBA8);
        EXPECT_EQ(image.m_dwMipCount, 1u);
        // Equality is exact, not within a tolerance: the same decoding library on both sides must
        // give the same bytes.
        EXPECT_TRUE(imagekit::LevelOf(image, 0) == expected);
    }
}

TEST(ZelImagePolicyJPGOracle, ReadsFilesWithRestartMarkersExactlyAsPillowDecodesThem)
{
    FileTree tree;
    const std::string folder = codectest::FolderOf(tree);
    // The script writes restart444.jpg with a restart every 3 MCUs and restart420.jpg with one
    // after every MCU; at 37 x 23 that is 5 x 3 = 15 MCUs of 8 x 8 and so 4 restart markers, and 3
    // x 2 = 6 MCUs of 16 x 16 and so 5 markers.
    const std::string reason = imagekit::RunPython(folder, kRestartFixtures, {});
    ASSERT_TRUE(reason.empty()) << "the restart-marker encoder failed: " << reason;
    for (const char* pszFile : {"restart444.jpg", "restart420.jpg"}) {
        SCOPED_TRACE(pszFile);
        const std::string file = imagekit::ReadFileBytes(folder + "/" + pszFile);
        // These guards check that the generated file really carries a DRI segment and at least one
        // RST marker; without them an encoder that wrote plain files would let the test pass
        // without exercising restarts.
        ASSERT_NE(file.find("\xFF\xDD"), std::string::npos) << "no DRI segment";
        ASSERT_NE(file.find("\xFF\xD0"), std::string::npos) << "no RST0 marker";
        std::string oracle;
        const Rgba expected = imagekit::PillowDecode(folder, pszFile, oracle);
        ASSERT_TRUE(oracle.empty()) << oracle;
        zelImage image;
        imagekit::CapturedOutput output;
        ASSERT_TRUE(imagekit::ReadInto(g_imagePolicyJPG, image, file));
        EXPECT_EQ(output.Take(), "");  // the library warns of no corrupt data
        EXPECT_TRUE(imagekit::LevelOf(image, 0) == expected);
    }
}

// Greyscale and CMYK fixtures must be refused; the expected text pins the policy's own warning
// first and the library's message second, which comes as the decode is ended with its rows unread.
TEST(ZelImagePolicyJPGOracle, GreyAndCmykFilesAreRefusedWithThePolicysWarningThenTheLibrarys)
{
    FileTree tree;
    const std::string folder = codectest::FolderOf(tree);
    const std::string reason = MakeFixtures(folder);
    ASSERT_TRUE(reason.empty()) << "the fixture script (Pillow) failed: " << reason;
    for (const char* pszFile : {"grey.jpg", "cmyk.jpg"}) {
        SCOPED_TRACE(pszFile);
        zelImage image;
        imagekit::CapturedOutput output;
        EXPECT_FALSE(imagekit::ReadInto(g_imagePolicyJPG, image, imagekit::ReadFileBytes(folder + "/" + pszFile)));
        EXPECT_EQ(output.Take(), imagekit::Warned("zelImagePolicyJPG::Read: Only RGB JPEG format is supported\n") +
                                     imagekit::Warned("Application transferred too few scanlines"));
    }
}

// The cases show that CheckSignature needs at least five bytes beginning FF D8: two or four bytes
// are refused even with a valid start, and FF D9 at the start is refused at full length.
TEST(ZelImagePolicyJPG, CheckSignatureWantsFiveBytesStartingWithStartOfImage)
{
    struct Case
    {
        const char* m_pszWhat;
        std::string m_bytes;
        bool m_bExpected;
    };
    const Case cases[] = {
        {"FF D8 alone", std::string("\xFF\xD8", 2), false},
        {"FF D8 FF and two more", std::string("\xFF\xD8\xFF\x00\x00", 5), true},
        {"FF D8 FF and one more", std::string("\xFF\xD8\xFF\x00", 4), false},
        {"FF D9 FF and two more", std::string("\xFF\xD9\xFF\x00\x00", 5), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_pszWhat);
        EXPECT_EQ(g_imagePolicyJPG.CheckSignature(reinterpret_cast<const uint8_t*>(c.m_bytes.data()), c.m_bytes.size()),
                  c.m_bExpected);
    }

    // Past the signature test, the library finds no image and says so.
    zelImage image;
    imagekit::CapturedOutput output;
    // Five bytes that pass the signature but hold no frame reach the library, whose error is
    // printed behind the "!!! " prefix; only the prefix and some following text are pinned, not
    // the library's wording.
    EXPECT_FALSE(imagekit::ReadInto(g_imagePolicyJPG, image, std::string("\xFF\xD8\xFF\x00\x00", 5)));
    const std::string printed = output.Take();
    EXPECT_EQ(printed.rfind("!!! ", 0), 0u) << printed;
    EXPECT_GT(printed.size(), 4u);
}

// Each case patches a valid file's frame header and expects the image's own size check to refuse
// it before any pixel buffer exists: 32769 is one past the 32768-wide image the mip map tests
// allocate, 40000 is too tall, and 20000 x 20000 is refused although both sides are smaller than
// those.
TEST(ZelImagePolicyJPG, SizesBeyondTheCapsAreRefusedBeforeAnythingIsAllocated)
{
    FileTree tree;
    // A 16 x 8 file written by the policy itself serves as the template, so this test runs without
    // Pillow; only its size fields are changed.
    const std::string good = EncodedJpeg(tree, imagekit::MakeGradient(16, 8));
    struct Case
    {
        uint16_t m_wWidth;
        uint16_t m_wHeight;
        const char* m_pszMessage;
    };
    const Case cases[] = {
        {32769, 8, "zelImage::AllocatePixels: 32769 x 8 with 1 levels is too large (test)\n"},
        {8, 40000, "zelImage::AllocatePixels: 8 x 40000 with 1 levels is too large (test)\n"},
        {20000, 20000, "zelImage::AllocatePixels: 20000 x 20000 with 1 levels is too large (test)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_pszMessage);
        const std::string file = WithFrameSize(good, c.m_wWidth, c.m_wHeight);
        ASSERT_FALSE(file.empty());
        imagekit::ExpectRefusedBeforeAllocating(g_imagePolicyJPG, file, c.m_pszMessage);
    }
}

TEST(ZelImagePolicyJPGOracle, ProgressiveFileClaimingAHugeSizeIsRefusedByTheLibrarysMemoryLimit)
{
    FileTree tree;
    const std::string folder = codectest::FolderOf(tree);
    const std::string reason = MakeFixtures(folder);
    ASSERT_TRUE(reason.empty()) << "the fixture script (Pillow) failed: " << reason;
    // 16384 x 12000: 750 MiB of RGBA8, within the image's cap, but 1.1 GiB of coefficients
    // that a progressive 4:4:4 file makes the library hold.
    const std::string bomb =
        WithFrameSize(imagekit::ReadFileBytes(folder + "/progressive444.jpg"), 16384, 12000);
    ASSERT_FALSE(bomb.empty());
    // The probe's request count must stay at zero: the library's memory limit has to stop the read
    // before the image asks for its RGBA8 buffer.
    imagekit::AllocatorProbe probe;
    zelImage image;
    imagekit::CapturedOutput output;
    EXPECT_FALSE(imagekit::ReadInto(g_imagePolicyJPG, image, bomb));
    // This is the library's message when a request would pass its memory limit and it has no
    // temporary storage to fall back on.
    EXPECT_EQ(output.Take(), imagekit::Warned("Backing store not supported"));
    EXPECT_EQ(probe.m_qwRequests, 0u);
}

// RGBA8 and RGB8 sources must both give the same kind of file: quality 90, not interlaced, sRGB,
// with 2x2 luma and 1x1 chroma sampling as ImageMagick's identify reports them.
TEST(ZelImagePolicyJPGOracle, WritesBaselineQuality90FilesThatPillowAndImageMagickRead)
{
    FileTree tree;
    const std::string folder = codectest::FolderOf(tree);
    Rgba picture = imagekit::MakeGradient(64, 48, true);
    for (const zelPixelFormat eFormat : {PIXFMT_RGBA8, PIXFMT_RGB8}) {
        SCOPED_TRACE(g_zelPixelFormats[eFormat].m_pszName);
        zelImage image;
        if (eFormat == PIXFMT_RGBA8) {
            imagekit::FillImage(image, picture);
        } else {
            std::string rgb;
            // The RGB8 source copies the first three bytes of each RGBA pixel, so both passes
            // encode the same colours.
            for (size_t i = 0; i < picture.m_bytes.size(); i += 4)
                rgb.append(reinterpret_cast<const char*>(&picture.m_bytes[i]), 3);
            codectest::FillRaw(image, PIXFMT_RGB8, 64, 48, rgb);
        }
        std::string printed;
        // WriteThrough returns the written file's bytes, empty when the write failed, and puts
        // anything printed into printed; a good write prints nothing.
        const std::string file = codectest::WriteThrough(g_imagePolicyJPG, image, folder, "written.jpg", &printed);
        EXPECT_EQ(printed, "");
        ASSERT_FALSE(file.empty());

        const std::string verbose = folder + "/verbose.txt";
        // The report goes to a file in the test folder and is searched for whole lines, each with
        // its newline, so a longer value that merely starts the same does not match.
        const std::string run =
            imagekit::RunCommand("/usr/bin/identify -verbose '" + folder + "/written.jpg' > '" + verbose + "'");
        ASSERT_TRUE(run.empty()) << run;
        const std::string report = imagekit::ReadFileBytes(verbose);
        for (const char* pszLine : {"Quality: 90\n", "Interlace: None\n", "Colorspace: sRGB\n",
                                    "jpeg:sampling-factor: 2x2,1x1,1x1\n"}) {
            EXPECT_NE(report.find(pszLine), std::string::npos) << pszLine << " missing from\n" << report;
        }

        // Alpha is dropped; the colours stay within the lossy bound.
        std::string oracle;
        const Rgba decoded = imagekit::PillowDecode(folder, "written.jpg", oracle);
        ASSERT_TRUE(oracle.empty()) << oracle;
        ASSERT_EQ(decoded.m_dwWidth, 64u);
        ASSERT_EQ(decoded.m_dwHeight, 48u);
        // The last argument is false here and true only when the compression tests check DXT5,
        // where alpha survives; 38 dB is the bound shared with those tests.
        EXPECT_GE(imagekit::Psnr(decoded, picture, false), 38.0);
        zelImage back;
        ASSERT_TRUE(imagekit::ReadInto(g_imagePolicyJPG, back, file));
        // Reading the file back through the policy must match Pillow's decode byte for byte,
        // closing the loop between writer and reader.
        EXPECT_TRUE(imagekit::LevelOf(back, 0) == decoded);
    }
}

// Writer and reader together must keep the size, stay within 38 dB of the gradient, and set every
// alpha byte to 255 since the file holds no alpha.
TEST(ZelImagePolicyJPG, RoundTripThroughWriterAndReaderStaysClose)
{
    FileTree tree;
    const Rgba picture = imagekit::MakeGradient(40, 24, true);
    const std::string file = EncodedJpeg(tree, picture);
    zelImage back;
    imagekit::CapturedOutput output;
    ASSERT_TRUE(imagekit::ReadInto(g_imagePolicyJPG, back, file));
    EXPECT_EQ(output.Take(), "");
    const Rgba decoded = imagekit::LevelOf(back, 0);
    ASSERT_EQ(decoded.m_dwWidth, 40u);
    ASSERT_EQ(decoded.m_dwHeight, 24u);
    EXPECT_GE(imagekit::Psnr(decoded, picture, false), 38.0);
    for (size_t i = 3; i < decoded.m_bytes.size(); i += 4)
        ASSERT_EQ(decoded.m_bytes[i], 255) << "pixel " << i / 4;
}

// Refusals for unsupported formats and missing pixels are printed by the policy and leave no file;
// the zero-wide image gets past them to the library, whose error text is expected instead.
TEST(ZelImagePolicyJPG, RefusedWritesAndLibraryErrorsWriteNothingOrEndCleanly)
{
    FileTree tree;
    const std::string folder = codectest::FolderOf(tree);
    struct Case
    {
        const char* m_pszWhat;
        zelPixelFormat m_eFormat;
        uint32_t m_dwWidth;
        bool m_bPixels;
        const char* m_pszMessage;
    };
    const Case cases[] = {
        {"R8", PIXFMT_R8, 8, true, "zelImagePolicyJPG::Write: Only RGB and RGBA pixel formats are supported\n"},
        {"DXT1", PIXFMT_DXT1, 8, true, "zelImagePolicyJPG::Write: Only RGB and RGBA pixel formats are supported\n"},
        {"RGBA8 without pixels", PIXFMT_RGBA8, 8, false, "zelImagePolicyJPG::Write: Image has no pixel data\n"},
        // The library refuses an empty image through its error hook: its text, and the
        // row buffer given back (the sanitizer run would see it left behind).
        {"RGBA8 zero pixels wide", PIXFMT_RGBA8, 0, true, "Empty JPEG image (DNL not supported)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_pszWhat);
        zelImage image;
        image.m_eFormat = c.m_eFormat;
        image.m_dwWidth = c.m_dwWidth;
        image.m_dwHeight = 8;
        if (c.m_bPixels) {
            // AllocatePixels must succeed even for the zero-wide case, so that the library, not a
            // pixel check, is what refuses it.
            ASSERT_TRUE(image.AllocatePixels());
        }
        std::string printed;
        const std::string file = codectest::WriteThrough(g_imagePolicyJPG, image, folder, "refused.jpg", &printed);
        EXPECT_EQ(printed, imagekit::Warned(c.m_pszMessage));
        // The zero-wide write is ended by the library after it has begun, so its file contents are
        // not pinned; every other case must leave nothing.
        if (c.m_dwWidth != 0) {
            EXPECT_EQ(file, "");
        }
    }
}

TEST(ZelImagePolicyJPG, SweepOfDamagedFilesGivesFalseOrAWholeImage)
{
    FileTree tree;
    // A 19 x 11 picture leaves partial MCUs on both edges, so damage can land in edge blocks too.
    const std::string file = EncodedJpeg(tree, imagekit::MakeNoise(19, 11, 7, true));
    // Each damaged read is held to the image's own buffer cap, whatever the damage.
    const auto bound = [](const std::string&, const zelImage&, bool) { return zelImage::kMaxBufferBytes; };
    EXPECT_GT(imagekit::SweepReader(g_imagePolicyJPG, file, 64, bound), file.size());
}

TEST(ZelImagePolicyJPGOracle, SweepOfDamagedProgressiveFilesGivesFalseOrAWholeImage)
{
    FileTree tree;
    const std::string folder = codectest::FolderOf(tree);
    const std::string reason = MakeFixtures(folder);
    ASSERT_TRUE(reason.empty()) << "the fixture script (Pillow) failed: " << reason;
    // The progressive fixture is swept as well, since its several scans reach decoding paths that
    // a baseline file does not.
    const std::string file = imagekit::ReadFileBytes(folder + "/progressive.jpg");
    const auto bound = [](const std::string&, const zelImage&, bool) { return zelImage::kMaxBufferBytes; };
    EXPECT_GT(imagekit::SweepReader(g_imagePolicyJPG, file, 64, bound), file.size());
}
