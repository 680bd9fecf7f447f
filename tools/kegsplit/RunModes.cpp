/*
 * Drives kegsplit's command-line modes. RunCommandLine reads the switches, sets the two run
 * settings and dispatches to a single mode. Each archive mode opens the archive through
 * OpenArchive, prints a header, then walks the archive's groups; a group of `count` entries covers
 * the consecutive kegnums starting at firstKegnum. DumpConverted sends each resource, by its table
 * row, either to the map dumper or to a converter chosen by the row's kind. It writes the
 * de-duplicated textures only after the whole walk. RunReportingExceptions wraps the run so that
 * an escaping exception becomes exit code 1.
 */
#include "RunModes.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "ActorDefs.h"
#include "CommandLine.h"
#include "ConvertRequest.h"
#include "KegArchive.h"
#include "LineActions.h"
#include "MapDriver.h"
#include "Platform.h"
#include "RunSettings.h"
#include "TextureRegistry.h"
#include "qstring.h"

namespace
{
constexpr uint32_t PaletteType = 1;
constexpr uint32_t SoundType = 5;
constexpr size_t PaletteBytes = 768;

// Opens the archive for a mode; prints the open failure itself.
std::unique_ptr<KegArchive> OpenArchive(const char* path)
{
    auto archive = std::make_unique<KegArchive>();
    // A null return makes each archive mode return false, which RunCommandLine turns into
    // ExitUsageOrOpen.
    if (!archive->Open(path))
    {
        std::printf("Could not open KEG file '%s'\n", path);
        return nullptr;
    }
    return archive;
}

void PrintHeader(const char* path, const KegArchive& archive)
{
    // The count printed is the number of groups, not of kegnums; one group can cover many kegnums.
    std::printf("KEG file '%s': %zu entries\n", path, archive.groups().size());
}

void PrintLoadFailure(uint32_t kegnum, uint32_t type)
{
    std::printf("ERROR: Failed to load lump with kegnum %u, type %u\n", kegnum, type);
}

// Calls `visit(kegnum)` for every entry of every group of `type`, in index order.
template <typename Visit>
void ForEachEntryOfType(const KegArchive& archive, uint32_t type, Visit visit)
{
    // Kegnums within a group are consecutive: a group with firstKegnum 40 and count 3 visits 40,
    // 41 and 42. Groups of any other type are skipped whole.
    for (const KegGroup& group : archive.groups())
        if (group.type == type)
            for (uint32_t i = 0; i < group.count; ++i)
                visit(group.firstKegnum + i);
}
}

const char* ArchiveStem(const char* path, char* buffer, size_t bufferSize)
{
    // Both '/' and '\\' count as separators, so the stem starts after the last of either; a path
    // with neither is used whole.
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    // The name is copied first and the dot is searched for in the copy, so dots in directory names
    // never take part; snprintf cuts a name that is too long to bufferSize - 1 characters.
    std::snprintf(buffer, bufferSize, "%s", name);
    // Only the last dot is cut: "data.old.bin" gives "data.old", a name with no dot stays whole,
    // and ".keg" becomes empty.
    if (char* dot = std::strrchr(buffer, '.'))
        *dot = '\0';
    return buffer;
}

bool ListIndex(const char* path)
{
    const auto archive = OpenArchive(path);
    if (!archive)
        return false;
    PrintHeader(path, *archive);
    // groupIndex numbers the printed groups from 0 in archive order and has nothing to do with
    // kegnums.
    uint32_t groupIndex = 0;
    for (const KegGroup& group : archive->groups())
    {
        std::printf("Entry %u: kegnum %u, type %u, subentries: %zu\n", groupIndex++, group.firstKegnum,
                    group.type, group.entries.size());
        uint32_t entryIndex = 0;
        for (const KegEntry& entry : group.entries)
            std::printf("\tSubentry %u: length %u, offset 0x%x, compression %u\n", entryIndex++, entry.length,
                        entry.offset(), entry.compression());
    }
    return true;
}

bool DumpRaw(const char* path)
{
    const auto archive = OpenArchive(path);
    if (!archive)
        return false;
    makeDirectory("./dumpraw");
    PrintHeader(path, *archive);

    char stem[1024];
    // The stem prefixes every output name, so dumps of archives with different stems into
    // ./dumpraw keep apart.
    ArchiveStem(path, stem, sizeof stem);
    for (const KegGroup& group : archive->groups())
    {
        // This walk uses group.count kegnums and loads each by kegnum and the group's type, while
        // ListIndex prints group.entries.
        for (uint32_t i = 0; i < group.count; ++i)
        {
            const uint32_t kegnum = group.firstKegnum + i;
            const KegResource resource = archive->Load(kegnum, group.type);
            if (!resource.loaded())
            {
                PrintLoadFailure(kegnum, group.type);
                // A failed load skips only that entry; the mode still returns true, because its
                // result only reports whether the archive opened.
                continue;
            }
            // For path "data/maps.keg", kegnum 12 and type 3, the name is ./dumpraw/maps_12_3.raw.
            const qstring name = qstring::formatted("./dumpraw/%s_%u_%u.raw", stem, kegnum, group.type);
            // The stem is UTF-8 like the archive path: the platform table opens it as such.
            FILE* file = openFile(name.c_str(), "wb");
            if (file == nullptr)
            {
                std::printf("ERROR: Couldn't open '%s' for output\n", name.c_str());
                continue;
            }
            // written is true only when fwrite took every byte; FinishWrite gets it along with the
            // file, and its result picks the message.
            const bool written = std::fwrite(resource.data.get(), 1, resource.size, file) == resource.size;
            if (FinishWrite(file, name.c_str(), written))
                std::printf("Dumped '%s'\n", name.c_str());
            else
                std::printf("ERROR: Couldn't write to '%s'\n", name.c_str());
        }
    }
    return true;
}

bool DumpConverted(const char* path, const ContentTables& tables, const Converter* converters)
{
    const auto archive = OpenArchive(path);
    if (!archive)
        return false;
    makeDirectory("./dumpfmt");
    PrintHeader(path, *archive);

    // Zeroed, so a converter never sees stale memory when the first palette is missing.
    uint8_t palette[PaletteBytes] = {};
    // Only kegnums in groups of type 1 are walked, and only those with a row in the content tables
    // go any further.
    ForEachEntryOfType(*archive, PaletteType, [&](uint32_t kegnum) {
        const ResourceInfo* row = tables.FindResource(kegnum);
        if (row == nullptr)
            return;
        // Map rows skip the converter table and the load below: DumpMap is given the archive and
        // kegnum directly.
        if (row->kind == ResourceKind::Map)
        {
            if (DumpMap(*archive, kegnum))
                std::printf("Converted map from kegnum %u successfully\n", kegnum);
            else
                std::printf("Converted map from kegnum %u with errors\n", kegnum);
            return;
        }
        // The row's kind indexes the converter array directly, so the array needs a slot for every
        // kind; a null slot means that kind is skipped silently.
        const Converter convert = converters[size_t(row->kind)];
        if (convert == nullptr)
            return;
        const KegResource resource = archive->Load(kegnum, PaletteType);
        if (!resource.loaded())
        {
            PrintLoadFailure(kegnum, PaletteType);
            return;
        }
        // The palette goes in as a pointer to the shared array, so the palette loaded on the next
        // line still reaches the converter. The array carries over between entries: a row with
        // paletteKegnum 0, or whose load fails, converts with whatever the array already held.
        ConvertRequest request{kegnum, qstring::joinPath(qstring("./dumpfmt"), row->name), resource.data.get(),
                               resource.size, palette, row->extraList};
        if (row->paletteKegnum != 0 && !LoadPalette(*archive, palette, row->paletteKegnum))
            std::printf("Warning: could not load palette %u\n", row->paletteKegnum);
        if (convert(request))
            std::printf("Converted '%s'\n", request.basePath.c_str());
        else
            std::printf("ERROR: Couldn't convert '%s'\n", request.basePath.c_str());
    });
    // Every image the maps registered, once, under the ids the maps name them by.
    DumpUniqueTextures(*archive);
    return true;
}

bool DumpSounds(const char* path, const ContentTables& tables)
{
    const auto archive = OpenArchive(path);
    if (!archive)
        return false;
    makeDirectory("./dumpfmt");
    makeDirectory("./dumpfmt/sounds");
    PrintHeader(path, *archive);

    ForEachEntryOfType(*archive, SoundType, [&](uint32_t kegnum) {
        // The resource is loaded before its name is checked, so a load failure is reported even
        // for a sound that would not be written.
        const KegResource resource = archive->Load(kegnum, SoundType);
        if (!resource.loaded())
        {
            PrintLoadFailure(kegnum, SoundType);
            return;
        }
        // The kegnum indexes soundNames directly: a kegnum past the table's end, or one with an
        // empty name, is skipped without a message.
        if (kegnum >= tables.soundNames.size() || tables.soundNames[kegnum][0] == '\0')
            return;
        const qstring name = qstring::joinPath(qstring("./dumpfmt/sounds"), tables.soundNames[kegnum]);
        // A failed write is only a warning; the other sounds are still written and the mode still
        // returns true.
        if (!WriteWholeFile(name.c_str(), resource.data.get(), resource.size))
            std::printf("Warning: couldn't write %s\n", name.c_str());
    });
    return true;
}

void DumpDefs()
{
    // The two files are written independently: a failure on the actors file does not stop the
    // states file.
    if (WriteActorsJSON())
        std::printf("Wrote defs/actors.json successfully\n");
    else
        std::printf("Error writing defs/actors.json\n");
    if (WriteStatesJSON())
        std::printf("Wrote defs/states.json successfully\n");
    else
        std::printf("Error writing defs/states.json\n");
}

void DumpLineSpecs()
{
    if (WriteLineSpecs())
        std::printf("Wrote defs/lines.txt successfully\n");
    else
        std::printf("Error writing defs/lines.txt\n");
}

int RunCommandLine()
{
    InstallPlatformEntries();

    // A result of 0 is taken as the switch being absent; any other value is the argv index of the
    // archive path.
    const int fileArg = FindArgValue("-file");
    if (fileArg == 0)
    {
        std::printf("-file argument required\n");
        return ExitUsageOrOpen;
    }
    char** argv = CommandLine::Instance().argv;
    const char* path = argv[fileArg];

    // atoi's result is narrowed to 8 bits: "-transp 0" gives index 0, "-transp 300" gives 44, and
    // text that is not a number gives 0.
    if (const int transp = FindArgValue("-transp"))
        TransparentIndex = uint8_t(std::atoi(argv[transp]));
    // Both settings are set before any mode runs, because the modes read them while converting.
    if (FindArg("-little"))
        ContentLittleEndian = true;

    // Only the first switch found in this order runs, so "-list -dumpraw" only lists. -defs and
    // -linespecs leave opened true, and with no mode switch the run does nothing and exits with
    // ExitOk.
    bool opened = true;
    if (FindArg("-list"))
        opened = ListIndex(path);
    else if (FindArg("-dumpraw"))
        opened = DumpRaw(path);
    else if (FindArg("-convert"))
        opened = DumpConverted(path);
    else if (FindArg("-dumpsfx"))
        opened = DumpSounds(path);
    else if (FindArg("-defs"))
        DumpDefs();
    else if (FindArg("-linespecs"))
        DumpLineSpecs();

    if (FindArg("-wait"))
    {
        // stdout is flushed before the prompt goes to stderr, so all mode output appears above the
        // prompt even when stdout is buffered.
        std::fflush(stdout);
        std::fputs("Process complete, hit enter to exit\n", stderr);
        std::fflush(stderr);
        std::getchar();
    }
    return opened ? ExitOk : ExitUsageOrOpen;
}

int RunReportingExceptions(int (*run)())
{
    try
    {
        // The handlers cover the whole run, so an exception from any mode ends up here, not only
        // one from reading the switches.
        return run();
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "\nException: %s\n", e.what());
    }
    catch (...)
    {
        std::fprintf(stderr, "\nException: Unknown exception caught in main\n");
    }
    // Reached only through one of the catch blocks.
    return ExitUsageOrOpen;
}
