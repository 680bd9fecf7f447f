/*
 * Builds the folder mapshift runs in, and the reading that serves as mapshift's floor.
 * PrepareMapWork copies each map's binary WAD out of kegsplit's converted tree and reads the
 * texture names of its sidedefs and sectors from the WAD's lumps. It then places the matching
 * unique PNGs in an art folder, writes a CR LF script naming each texture once, and records per
 * map the files the floor must read. WriteMapJobs and ReadMapJobs store and restore that job list
 * as text lines. ReadMapFloor reads each WAD and script whole, but only the header of each listed
 * PNG, through libspng.
 */
#include "MapFloor.h"

#include <spng.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string_view>

#include "FileTree.h"

namespace fs = std::filesystem;

namespace
{
// WAD layout: a 12-byte header (magic, lump count, directory offset), 16-byte directory entries
// (offset, size, 8-byte name), then the fixed record sizes of the binary SIDEDEFS and SECTORS
// lumps.
constexpr size_t HeaderSize = 12;
constexpr size_t DirectoryEntrySize = 16;
constexpr size_t NameSize = 8;
constexpr size_t SidedefSize = 30;
constexpr size_t SectorSize = 26;
// Names follow each other 8 bytes apart from byte 4: at 4, 12 and 20 in a sidedef, and at 4 and 12
// in a sector.
constexpr size_t SidedefNamesAt = 4;    // top, bottom, middle
constexpr size_t SectorNamesAt = 4;     // floor, ceiling
constexpr const char* ArtFolder = "hiRes/Walls";

// Little-endian 32-bit read; callers keep at + 4 within bytes.
uint32_t Word(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// Names fill 8 bytes and are NUL-padded when shorter; strnlen stops at 8, so a full-length name
// without a NUL is kept whole.
std::string Name(const std::vector<uint8_t>& bytes, size_t at)
{
    const char* text = reinterpret_cast<const char*>(bytes.data() + at);
    return std::string(text, strnlen(text, NameSize));
}

// Empty names and names starting with '-' are treated as naming no texture.
bool IsTexture(const std::string& name)
{
    return !name.empty() && name[0] != '-';
}

// The texture names of the map's sidedefs (top, bottom, middle, sidedef by sidedef)
// and of its sectors (floor, ceiling), in that order.
bool TextureNames(const std::vector<uint8_t>& wad, std::vector<std::string>& sideNames,
                  std::vector<std::string>& sectorNames)
{
    if (wad.size() < HeaderSize || std::memcmp(wad.data(), "PWAD", 4) != 0)
        return false;
    // Widened to 64 bits so the bound checks cannot wrap. Example: count = 3 with the directory at
    // 100 needs 100 + 3 * 16 = 148 bytes.
    const uint64_t count = Word(wad, 4), directory = Word(wad, 8);
    if (directory + count * DirectoryEntrySize > wad.size())
        return false;
    for (uint64_t i = 0; i < count; ++i)
    {
        const size_t entry = size_t(directory + i * DirectoryEntrySize);
        const uint64_t position = Word(wad, entry), size = Word(wad, entry + 4);
        const std::string lump = Name(wad, entry + 8);
        // Any lump reaching past the file's end fails the whole map.
        if (position + size > wad.size())
            return false;
        // Only whole records are read; a trailing partial record is ignored.
        if (lump == "SIDEDEFS")
            for (uint64_t at = position; at + SidedefSize <= position + size; at += SidedefSize)
                for (size_t part = 0; part < 3; ++part)
                    sideNames.push_back(Name(wad, size_t(at + SidedefNamesAt + part * NameSize)));
        if (lump == "SECTORS")
            for (uint64_t at = position; at + SectorSize <= position + size; at += SectorSize)
                for (size_t part = 0; part < 2; ++part)
                    sectorNames.push_back(Name(wad, size_t(at + SectorNamesAt + part * NameSize)));
    }
    return true;
}

// Texture FOO is placed as tex_FOO.png and named "tex_FOO" in the script.
std::string ArtFile(const std::string& textureName)
{
    return "tex_" + textureName;
}

// Binary mode keeps the script's CR LF line ends as written. Returns false on a failed open, a
// short write or a failed close.
bool WriteText(const fs::path& path, const std::string& text)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

// Puts kegsplit's unique texture `name` into the art folder; false when there is none.
bool PlaceArt(const fs::path& uniqueDir, const fs::path& artDir, const std::string& name)
{
    const fs::path source = uniqueDir / (name + ".png");
    const fs::path target = artDir / (ArtFile(name) + ".png");
    std::error_code error;
    // An existing target counts as placed, so a texture shared by several maps is placed once.
    if (fs::exists(target, error))
        return true;
    if (!fs::exists(source, error))
        return false;
    // A hard link is tried first; a copy is made only when linking fails.
    fs::create_hard_link(source, target, error);
    if (error)
        fs::copy_file(source, target, error);
    return !error;
}

// Reads only as far as the PNG header. Returns 0 when the file cannot be opened or the header
// cannot be read.
uint32_t PngWidth(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return 0;
    uint32_t width = 0;
    spng_ctx* context = spng_ctx_new(0);
    spng_ihdr header{};
    if (context != nullptr && spng_set_png_file(context, file) == 0 && spng_get_ihdr(context, &header) == 0)
        width = header.width;
    spng_ctx_free(context);
    std::fclose(file);
    return width;
}
}

bool PrepareMapWork(const std::string& convertedDir, const std::string& workDir, int mapCount,
                    std::vector<MapJob>& jobs, std::string& error)
{
    const fs::path work(workDir);
    const fs::path artDir = work / ArtFolder;
    const fs::path uniqueDir = fs::path(convertedDir) / "dumpfmt/unique/textures";
    std::error_code fsError;
    // The work folder is wiped first, so the art and WADs of an earlier benchmark are never
    // reused.
    fs::remove_all(work, fsError);
    fs::create_directories(artDir, fsError);
    if (fsError)
    {
        error = "cannot create " + artDir.string();
        return false;
    }

    jobs.clear();
    for (int map = 1; map <= mapCount; ++map)
    {
        char stem[32];
        // Maps are MAP01 up to mapCount; each is read from its own dumpfmt subfolder as
        // <stem>_binary.wad.
        std::snprintf(stem, sizeof stem, "MAP%02d", map);
        const fs::path source = fs::path(convertedDir) / "dumpfmt" / stem / (std::string(stem) + "_binary.wad");
        MapJob job;
        job.wad = std::string(stem) + "_binary.wad";
        job.script = std::string(stem) + "_binary.scrpt";

        std::vector<uint8_t> wad;
        std::vector<std::string> sideNames, sectorNames;
        // A missing or malformed WAD fails the whole preparation, with the WAD's path in error.
        if (!ReadFileBytes(source.string(), wad) || !TextureNames(wad, sideNames, sectorNames))
        {
            error = "cannot read the map WAD " + source.string();
            return false;
        }
        fs::copy_file(source, work / job.wad, fs::copy_options::overwrite_existing, fsError);
        if (fsError)
        {
            error = "cannot copy " + source.string();
            return false;
        }

        // The script names every texture of the map once, with legacy CR LF line ends
        // (a '#' comment runs to the next carriage return).
        std::string script = "# Script of " + std::string(stem) + ": art directories and texture table\r\n";
        script += ">WAD " + std::string(stem) + ".wad\r\n>ARTLO :Art:Walls:Low:\r\n>ARTHI :Art:Walls:\r\n>ARTARRAY\r\n";
        std::set<std::string> listed, read;
        // Sidedef names come first, then sector names, so the script lists textures in first-use
        // order over that sequence.
        std::vector<std::string> all = sideNames;
        all.insert(all.end(), sectorNames.begin(), sectorNames.end());
        for (const std::string& name : all)
        {
            // A texture is listed once per map, and only when its unique PNG exists. One without
            // art is left out of both the script and the job's PNGs.
            if (!IsTexture(name) || listed.count(name) != 0 || !PlaceArt(uniqueDir, artDir, name))
                continue;
            listed.insert(name);
            script += name + " \"" + ArtFile(name) + "\"\r\n";
        }
        script += ">END\r\n";
        if (!WriteText(work / job.script, script))
        {
            error = "cannot write " + job.script;
            return false;
        }
        // The floor reads headers only for listed textures used on sidedefs, each once per map.
        // Textures used only by sectors appear in the script but not in pngs.
        for (const std::string& name : sideNames)
            if (listed.count(name) != 0 && read.insert(name).second)
                job.pngs.push_back(std::string(ArtFolder) + "/" + ArtFile(name) + ".png");
        jobs.push_back(std::move(job));
    }
    return true;
}

// Returns how many PNG headers gave a nonzero width. The WAD and the script are read into bytes
// and dropped, and their read results do not enter the count.
size_t ReadMapFloor(const std::string& workDir, const std::vector<MapJob>& jobs)
{
    size_t headers = 0;
    std::vector<uint8_t> bytes;
    for (const MapJob& job : jobs)
    {
        ReadFileBytes(workDir + "/" + job.wad, bytes);
        ReadFileBytes(workDir + "/" + job.script, bytes);
        for (const std::string& png : job.pngs)
            headers += PngWidth(workDir + "/" + png) != 0 ? 1 : 0;
    }
    return headers;
}

bool WriteMapJobs(const std::string& path, const std::vector<MapJob>& jobs)
{
    // Writes one "map <wad> <script>" line per job, followed by one "png <path>" line per PNG.
    std::ofstream file(path, std::ios::binary);
    for (const MapJob& job : jobs)
    {
        file << "map " << job.wad << ' ' << job.script << '\n';
        for (const std::string& png : job.pngs)
            file << "png " << png << '\n';
    }
    file.close();
    // close flushes, so a write error shows in fail() here.
    return !file.fail();
}

bool ReadMapJobs(const std::string& path, std::vector<MapJob>& jobs)
{
    // Read and split by hand: this runs inside the measured floor, so it must cost next
    // to nothing beside the reading it sets up.
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, bytes))
        return false;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    jobs.clear();
    for (size_t start = 0; start < text.size();)
    {
        // A last line without '\n' ends at the text's end. After a final newline, start equals the
        // size and the loop stops.
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        const size_t space = line.find(' ');
        // A line with no space, including an empty line, makes the whole list invalid.
        if (space == std::string_view::npos)
            return false;
        const std::string_view kind = line.substr(0, space), rest = line.substr(space + 1);
        const size_t split = rest.find(' ');
        // The WAD name ends at the second space, so it must hold no spaces; the script name takes
        // the rest of the line.
        if (kind == "map" && split != std::string_view::npos)
        {
            jobs.push_back({std::string(rest.substr(0, split)), std::string(rest.substr(split + 1)), {}});
        }
        else if (kind == "png" && !jobs.empty())
        {
            // A png line before any map line fails; its path is the whole rest of the line, spaces
            // included.
            jobs.back().pngs.emplace_back(rest);
        }
        else
        {
            return false;
        }
    }
    // A file with no map line yields false.
    return !jobs.empty();
}
