/*
 * Drives mapshift: MapShiftMain picks one map or a directory, ConvertDirectory hands each WAD that
 * has a script to ConvertMap, and ConvertMap builds the WAD, script and output paths before
 * RunConversion reads, caches texture sizes and writes the UDMF WAD. The work happens in shared
 * map tables that the readers fill and ClearMapTables empties after every map, so maps go one at a
 * time. Each failure prints one line on standard error and becomes a false result, which ends as
 * exit code 1.
 */
#include "MapDriver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BoundedString.h"
#include "FileSystem.h"
#include "MapTables.h"
#include "MapWadReader.h"
#include "ScriptReader.h"
#include "TextureScales.h"
#include "UdmfWriter.h"

namespace
{
const char kUsageMessage[] = "Not enough, or too many arguments!\n";
const char kConvertingMessage[] = "Converting \"%s\" to \"%s\"\n";
const char kFailedMessage[] = "Failed to convert \"%s\": %s\n";

// The steps a conversion can fail in.
const char kPathTooLong[] = "path too long";
const char kOverwritesInput[] = "output would overwrite its input";
const char kCannotReadWad[] = "cannot read map WAD";
const char kCannotReadScript[] = "cannot read script";
const char kTexturePathTooLong[] = "texture path too long";
const char kCannotWriteOutput[] = "cannot write output";
const char kCannotReadDirectory[] = "cannot read directory";

// Standard output is flushed first so an earlier "Converting" line comes before the failure when
// both streams reach one place. Always false, so callers can return its result.
bool ReportFailure(const char* map, const char* step)
{
    std::fflush(stdout);
    std::fprintf(stderr, kFailedMessage, map, step);
    return false;
}

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// Existence is tested by opening for reading, so an unreadable file counts as missing.
bool FileExists(const char* path)
{
    FILE* file = OpenFile(path, "rb");
    if (!file)
        return false;
    std::fclose(file);
    return true;
}

// Runs the steps of one conversion on the tables; returns the step that failed, or null.
const char* RunConversion(const char* wadPath, const char* scriptPath, const char* outputPath)
{
    // The WAD is read before the script; whatever the tables hold after a failure is cleared by
    // ConvertMap.
    if (!ReadMapWAD(wadPath))
        return kCannotReadWad;
    if (!ReadScript(scriptPath))
        return kCannotReadScript;
    std::printf(kConvertingMessage, wadPath, outputPath);

    // All three texture names of every sidedef are cut to the name length and their sizes cached
    // before writing; the first that cannot be cached ends the conversion.
    for (const MapSidedef& side : Sidedefs)
    {
        for (const char* field : {side.topTexture, side.bottomTexture, side.midTexture})
        {
            char name[kTextureNameLength + 1];
            CutTextureName(field, name);
            if (!CacheTextureSize(name))
                return kTexturePathTooLong;
        }
    }
    switch (WriteUDMFWAD(outputPath))
    {
    case UdmfWriteResult::kWritten:
        return nullptr;
    case UdmfWriteResult::kTexturePathTooLong:
        return kTexturePathTooLong;
    case UdmfWriteResult::kWriteFailed:
        break;
    }
    return kCannotWriteOutput;
}
}

bool StripExtension(const char* path, char* buffer, size_t capacity)
{
    const size_t length = std::strlen(path);
    // Scans back from the last character to index 1 and stops at a separator, so a dot in a
    // directory name is never taken: "maps.v2/E1M1" is copied whole, "E1M1.wad" becomes "E1M1". A
    // prefix too long for the buffer falls through to a cut copy that returns false.
    for (size_t i = length; i-- > 1;)
    {
        if (IsSeparator(path[i]))
            break;
        if (path[i] == '.')
        {
            if (i >= capacity)
                break;
            std::memcpy(buffer, path, i);
            buffer[i] = '\0';
            return true;
        }
    }
    return SafeStrCpy(buffer, capacity, path);
}

bool ReplaceExtension(const char* path, const char* extension, char* buffer, size_t capacity)
{
    const bool stripped = StripExtension(path, buffer, capacity);
    // The extension is appended even when stripping was cut; the result is false if either step
    // failed.
    return SafeStrCat(buffer, capacity, extension) && stripped;
}

const char* GetExtension(const char* name)
{
    const size_t length = std::strlen(name);
    if (length < 2)
        return nullptr;
    // "MAP01.WAD" gives "WAD"; "a./b" gives null because a separator follows the dot.
    for (size_t i = length; i-- > 1;)
    {
        if (name[i] == '.')
            return IsSeparator(name[i + 1]) ? nullptr : name + i + 1;
    }
    return nullptr;
}

bool ConvertMap(const char* input, const char* output)
{
    char wadPath[kMapPathCapacity];
    char outputPath[kMapPathCapacity];
    char scriptPath[kMapPathCapacity];
    // An input that already ends in ".wad" in any case is taken as it is: on a file
    // system that tells case apart, "MAP01.WAD" must not become "MAP01.wad".
    const char* inputExtension = GetExtension(input);
    // fits only collects results: each later step keeps it on the right of &&, so every path is
    // still built before the single check below.
    bool fits = inputExtension && EqualIgnoringCase(inputExtension, "wad")
                    ? SafeStrCpy(wadPath, sizeof(wadPath), input)
                    : ReplaceExtension(input, ".wad", wadPath, sizeof(wadPath));
    if (output)
    {
        fits = ReplaceExtension(output, ".wad", outputPath, sizeof(outputPath)) && fits;
    }
    else
    {
        // With no output name, "E1M1.WAD" gives "E1M1_udmf.wad".
        fits = StripExtension(wadPath, outputPath, sizeof(outputPath)) && fits;
        fits = SafeStrCat(outputPath, sizeof(outputPath), "_udmf.wad") && fits;
    }
    // The script path comes from wadPath, so "E1M1.WAD" gives "E1M1.scrpt".
    fits = ReplaceExtension(wadPath, ".scrpt", scriptPath, sizeof(scriptPath)) && fits;
    if (!fits)
        return ReportFailure(input, kPathTooLong);
    // An output naming the WAD or the script itself is refused before anything is read.
    if (IsSameFile(outputPath, wadPath) || IsSameFile(outputPath, scriptPath))
        return ReportFailure(wadPath, kOverwritesInput);

    const char* failedStep = RunConversion(wadPath, scriptPath, outputPath);
    // Cleared before the report, whichever step failed, so the next map starts from empty tables.
    ClearMapTables();
    if (failedStep)
        return ReportFailure(wadPath, failedStep);
    return true;
}

bool ConvertDirectory(const char* directory)
{
    std::vector<std::string> names;
    if (!ListDirectory(directory, names))
        return ReportFailure(directory, kCannotReadDirectory);
    // Sorted so that every run converts the maps in the same order.
    std::sort(names.begin(), names.end());

    const size_t length = std::strlen(directory);
    const bool endsInSeparator = length > 0 && IsSeparator(directory[length - 1]);
    const char separator[2] = {kPathSeparator, '\0'};
    bool ok = true;
    for (const std::string& name : names)
    {
        const char* extension = GetExtension(name.c_str());
        if (!extension || !EqualIgnoringCase(extension, "wad"))
            continue;
        char path[kMapPathCapacity];
        char scriptPath[kMapPathCapacity];
        bool fits = SafeStrCpy(path, sizeof(path), directory);
        // The paths printed and opened use one separator style throughout.
        for (size_t i = 0; i < length && path[i] != '\0'; ++i)
            if (path[i] == '/')
                path[i] = kPathSeparator;
        if (!endsInSeparator)
            fits = SafeStrCat(path, sizeof(path), separator) && fits;
        fits = SafeStrCat(path, sizeof(path), name.c_str()) && fits;
        fits = ReplaceExtension(path, ".scrpt", scriptPath, sizeof(scriptPath)) && fits;
        if (!fits)
        {
            // The failure is recorded and the loop goes on with the remaining names.
            ok = ReportFailure(name.c_str(), kPathTooLong) && ok;
            continue;
        }
        // A WAD without a script of its own, such as an earlier output, is not a map.
        if (!FileExists(scriptPath))
            continue;
        ok = ConvertMap(path, nullptr) && ok;
    }
    return ok;
}

int MapShiftMain(int argc, char** argv)
{
    // With a directory, a third argument is accepted but not used.
    if (argc < 2 || argc > 3)
    {
        std::fputs(kUsageMessage, stdout);
        return 1;
    }
    char argument[kArgumentPathCapacity];
    bool ok;
    // The 260-byte copy only picks the route: a directory that does not fit is refused, while a
    // map path goes to ConvertMap unchanged, whose buffers hold 1024 bytes.
    if (SafeStrCpy(argument, sizeof(argument), argv[1]))
    {
        ok = IsDirectory(argument) ? ConvertDirectory(argument)
                                   : ConvertMap(argument, argc == 3 ? argv[2] : nullptr);
    }
    else if (IsDirectory(argv[1]))
    {
        ok = ReportFailure(argv[1], kPathTooLong);
    }
    else
    {
        ok = ConvertMap(argv[1], argc == 3 ? argv[2] : nullptr);
    }
    return ok ? 0 : 1;
}
