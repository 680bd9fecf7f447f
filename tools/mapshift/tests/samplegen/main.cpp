// Writes the sample's map scripts and high-resolution textures for mapshift:
// `mapshift_samplegen <output directory>` makes <dir>/MAP01_binary.scrpt to
// MAP19_binary.scrpt, one beside each binary map WAD that kegsplit -convert writes, and
// the PNGs they name under <dir>/hiRes/Walls/.
//
// kegsplit names the textures of its binary WADs by number, so every script lists the
// numbers 0 to 99 and gives them files from a small set of PNGs whose sizes equal, halve
// and double the walls of the sample maps (rooms 128 to 192 high, walls 64 to 512 long).
#include <cstdio>
#include <filesystem>
#include <string>

#include "PngFixture.h"

namespace
{
struct HiResTexture
{
    const char* file;  // without ".png"
    uint32_t width;
    uint32_t height;
};

const HiResTexture kTextures[] = {
    {"wall_00", 128, 128}, {"wall_01", 256, 256}, {"wall_02", 64, 64},   {"wall_03", 512, 160},
    {"wall_04", 320, 192}, {"wall_05", 64, 24},   {"wall_06", 32, 32},   {"wall 07", 1024, 256},
};
constexpr int kTextureCount = static_cast<int>(std::size(kTextures));
constexpr int kMapCount = 19;
constexpr int kNamesPerMap = 100;

std::string Script(int map)
{
    // Half of the scripts use the legacy CR LF line ends, the others line feeds alone.
    const char* eol = map % 2 == 0 ? "\r\n" : "\n";
    std::string text;
    auto line = [&](const std::string& content) { text += content + eol; };
    char name[32];
    std::snprintf(name, sizeof(name), "MAP%02d", map + 1);
    line(std::string("# Script of ") + name + ": art directories, texture table, triggers and zones");
    line(">WAD " + std::string(name) + ".wad");
    line(">ARTLO :Art:Walls:Low:");
    line(">ARTHI :Art:Walls:");
    line(">YOFF 8");
    line(">ARTARRAY");
    for (int i = 0; i < kNamesPerMap; ++i)
    {
        const HiResTexture& texture = kTextures[(i + map) % kTextureCount];
        line(std::to_string(i) + " \"" + texture.file + "\"   # wall or flat number " + std::to_string(i));
    }
    line(">TRIGGER 1 door_" + std::to_string(map) + " open");
    line(">ZONE 0 outside");
    line(">END");
    line("# nothing after >END is read");
    line("0 ignored");
    return text;
}

bool WriteText(const std::filesystem::path& path, const std::string& text)
{
    FILE* file = std::fopen(path.string().c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}
}

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: mapshift_samplegen <output directory>\n");
        return 1;
    }
    const std::filesystem::path out = argv[1];
    std::error_code error;
    std::filesystem::create_directories(out, error);
    for (const HiResTexture& texture : kTextures)
    {
        const auto path = out / "hiRes" / "Walls" / (std::string(texture.file) + ".png");
        if (!maptest::WritePng(path, texture.width, texture.height))
        {
            std::fprintf(stderr, "mapshift_samplegen: cannot write %s\n", path.string().c_str());
            return 1;
        }
    }
    // The first script is the build's marker, so it is written last.
    for (int map = kMapCount - 1; map >= 0; --map)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "MAP%02d_binary.scrpt", map + 1);
        if (!WriteText(out / name, Script(map)))
        {
            std::fprintf(stderr, "mapshift_samplegen: cannot write %s\n", (out / name).string().c_str());
            return 1;
        }
    }
    return 0;
}
