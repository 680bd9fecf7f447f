/*
 * Drives the whole benchmark. For each of three archive scales it generates an archive with
 * samplegen, times kegsplit -convert against an in-process libpng floor, and times mapshift
 * against mapfloor, a separately started floor. Each run's files are checked against the first
 * run's, and pxarpack can optionally run on the converted tree. Results collect in one SizeFigures
 * per scale and are printed only after every scale has succeeded. Order within a scale matters:
 * mapshift's work folder is built from the convert folder that the kegsplit step leaves behind, so
 * that folder must survive until mapshift and pxarpack are done. RunBenchmark first makes every
 * path absolute and places a private copy of kegsplit.
 */
#include "Bench.h"

#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "FileTree.h"
#include "MapFloor.h"
#include "Measure.h"
#include "MemoryBound.h"
#include "PngFloor.h"
#include "PxarBench.h"

namespace fs = std::filesystem;

namespace
{
// Maps in the generated archive, MAP01 to MAP19. The node builder notes, the mapshift outputs and
// mapshift's "Converting" lines must each number exactly this many.
constexpr int MapCount = 19;
// Mapshift and mapfloor run this many times per requested run, so with runs = 3 each gets 9
// samples for its median.
constexpr int MapshiftRunsPerRun = 3;
// The three targets are only printed beside the figures in the report; none of them decides the
// exit code.
constexpr double KegsplitTarget = 1.3;
constexpr double MapshiftTarget = 1.5;
constexpr double GrowthTarget = 2.2;
// Bytes per MiB (2^20), used by Mb and by the memory bound in PrintReport.
constexpr double MiB = 1024.0 * 1024.0;
// The line kegsplit logs when no node builder sits beside it; the first run's log must hold it on
// exactly MapCount lines.
constexpr const char* NodeBuilderNote = "NB: zdbsp is not installed";

// One archive scale. label names the work folder and the report column; factor goes verbatim to
// samplegen --scale and, through atof, to the pxarpack measurement.
struct Size
{
    const char* label;
    const char* factor;
};

// Measured in this order. The growth figures compare each entry with the one before it, so half to
// full and full to double each double the scale.
const Size Sizes[] = {{"half", "0.5"}, {"full", "1"}, {"double", "2"}};

// Everything measured for one scale. MeasureKegsplit and MeasureMapshift fill it only when the
// chain is measured, and PrintReport reads it.
struct SizeFigures
{
    std::string label;
    uint64_t archiveBytes = 0;
    // Medians over the runs. mapFloor is the separately started mapfloor; mapFloorInProcess is the
    // same reading timed inside this process.
    CostMedians kegsplit, pngFloor, mapshift, mapFloor, mapFloorInProcess;
    // Each program run is paired with the floor run next to it.
    CostMedians kegsplitRatio, mapshiftRatio;
    // Counts from the first run's trees: files and pngs from kegsplit's output, mapFiles from
    // mapshift's, and pngHeaders summed over the map jobs.
    size_t files = 0, pngs = 0, mapFiles = 0, pngHeaders = 0;
    uint64_t bytes = 0, pngBytes = 0, mapBytes = 0;
    // Peak RSS of one kegsplit -list run; it is the program-and-index term of the memory bound.
    double listRssKiB = 0.0;
    MemoryFigures memory;
};

// Always returns false, so callers can write return Fail(...). The flush puts the message out at
// once even when stdout is buffered.
bool Fail(const std::string& message)
{
    std::printf("FAILED: %s\n", message.c_str());
    std::fflush(stdout);
    return false;
}

// format must contain exactly one %s, which receives text. The flush makes progress visible while
// long runs are going.
void Progress(const char* format, const std::string& text)
{
    std::printf(format, text.c_str());
    std::fflush(stdout);
}

// Lines of a log that contain `text`.
size_t CountLines(const std::string& logPath, const std::string& text)
{
    // A log that cannot be opened counts 0 lines, and a line holding text twice still counts once.
    std::ifstream log(logPath);
    size_t count = 0;
    for (std::string line; std::getline(log, line);)
        count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
}

void ResetFolder(const std::string& path)
{
    std::error_code error;
    fs::remove_all(path, error);
    fs::create_directories(path, error);
}

// Gives one decimal of MiB: 1572864 bytes gives "1.5".
std::string Mb(uint64_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", double(bytes) / MiB);
    return text;
}

// Starts a timed run from the same state each time: an empty output folder and no
// dirty pages of an earlier run left for the kernel to write back meanwhile.
void PrepareRun(const std::string& outputDir)
{
    ResetFolder(outputDir);
    sync();
}

bool IsPng(const TreeFile& file)
{
    // Case-sensitive suffix test. The path must be longer than 4 characters, so a file named just
    // ".png" does not count.
    return file.path.size() > 4 && file.path.compare(file.path.size() - 4, 4, ".png") == 0;
}

// kegsplit -convert and its floor, run in turn so that both see the machine alike.
// Every kegsplit run must write what the first one wrote and report every resource
// converted; the floor's PNGs must come out byte for byte as kegsplit's.
bool MeasureKegsplit(const BenchSettings& settings, const std::string& program, const std::string& archive,
                     const std::string& dir, SizeFigures& figures, std::vector<TreeFile>& written)
{
    const std::string convertDir = dir + "/convert";
    const std::string floorDir = dir + "/floor";
    const std::string log = dir + "/convert.txt";
    std::vector<FloorImage> images;
    std::vector<TreeFile> pngs;
    std::vector<Cost> costs, floorCosts;
    // Each iteration times kegsplit and then the floor, so both samples of a pair meet the same
    // machine state; these pairs later feed PairedRatio.
    for (int run = 0; run < settings.runs; ++run)
    {
        PrepareRun(convertDir);
        Cost cost;
        if (!RunMeasured({program, "-file", archive, "-convert"}, convertDir, log, cost))
            return Fail("kegsplit -convert did not run to its end; see " + log);
        costs.push_back(cost);
        std::printf("  kegsplit run %d: %.2f s", run + 1, cost.wallSeconds);
        std::fflush(stdout);
        // Checksums serve both the run-to-run comparison and the byte check of the floor's PNGs.
        std::vector<TreeFile> files = ListTree(convertDir, true);
        // From the second run on, any added, missing or changed file fails. Differences is called
        // a second time only to name the first offending path.
        if (run > 0 && !Differences(written, files).empty())
            return Fail("kegsplit -convert wrote different files in run " + std::to_string(run + 1) + ": " +
                        Differences(written, files).front());

        // The first run sets the reference tree and does the one-off work: log checks, picking out
        // the PNGs and loading their images, which every later floor run reuses from memory.
        if (run == 0)
        {
            written = std::move(files);
            if (CountLines(log, "ERROR") + CountLines(log, "with errors") != 0)
                return Fail("kegsplit reported errors; see " + log);
            // Exactly MapCount lines are required; fewer and more both fail.
            if (CountLines(log, NodeBuilderNote) != MapCount)
                return Fail("kegsplit did not print the node builder note once a map; see " + log);
            std::vector<std::string> paths;
            for (const TreeFile& file : written)
                if (IsPng(file))
                {
                    paths.push_back(file.path);
                    pngs.push_back(file);
                }
            std::string error;
            if (!LoadFloorImages(convertDir, paths, images, error))
                return Fail("cannot load kegsplit's PNG " + error);
            // Fills the memory-bound figures from the archive and the loaded images.
            if (!FindMemoryFigures(archive, images, figures.memory))
                return Fail("cannot open " + archive);
        }

        // The folders are made before the stopwatch starts, so the floor time covers only
        // WriteFloorImages.
        PrepareRun(floorDir);
        if (!MakeFloorFolders(floorDir, images))
            return Fail("cannot create the floor's folders");
        const Stopwatch watch;
        const size_t failed = WriteFloorImages(floorDir, images);
        floorCosts.push_back(watch.stop());
        std::printf(", floor %.2f s\n", floorCosts.back().wallSeconds);
        if (failed != 0)
            return Fail(std::to_string(failed) + " floor PNGs could not be written");
        // Only the first run is compared byte for byte. The floor's whole tree is compared with
        // just kegsplit's PNGs, so an extra or a missing file in the floor also fails.
        if (run == 0)
        {
            const std::vector<std::string> differ = Differences(pngs, ListTree(floorDir, true));
            if (!differ.empty())
                return Fail("the floor's PNG differs from kegsplit's: " + differ.front());
        }
    }
    // costs[i] and floorCosts[i] come from the same iteration, and PairedRatio takes them
    // pairwise.
    figures.kegsplit = MedianOf(costs);
    figures.pngFloor = MedianOf(floorCosts);
    figures.kegsplitRatio = PairedRatio(costs, floorCosts);
    figures.files = written.size();
    figures.bytes = TotalBytes(written);
    figures.pngs = pngs.size();
    figures.pngBytes = TotalBytes(pngs);
    // Only the floor's tree is removed here; the convert folder stays as input for mapshift and
    // pxarpack.
    std::error_code error;
    fs::remove_all(floorDir, error);

    Cost list;
    // A single -list run, logged to list.txt; only its peak RSS is used.
    if (!RunMeasured({program, "-file", archive, "-list"}, dir, dir + "/list.txt", list))
        return Fail("kegsplit -list did not run");
    figures.listRssKiB = double(list.peakRssKiB);
    return true;
}

// mapshift writes NAME_udmf.wad beside its NAME_binary.wad inputs. Only the outputs match this
// suffix, so clearing outputs never touches the inputs.
bool IsMapshiftOutput(const TreeFile& file)
{
    const std::string suffix = "_udmf.wad";
    return file.path.size() > suffix.size() &&
           file.path.compare(file.path.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::vector<TreeFile> MapshiftOutputs(const std::string& mapsDir)
{
    std::vector<TreeFile> outputs;
    for (TreeFile& file : ListTree(mapsDir, true))
        if (IsMapshiftOutput(file))
            outputs.push_back(std::move(file));
    return outputs;
}

bool MeasureMapshift(const BenchSettings& settings, const std::string& dir, SizeFigures& figures,
                     std::vector<TreeFile>& outputs)
{
    const std::string mapsDir = dir + "/maps";
    const std::string log = dir + "/mapshift.txt";
    const std::string jobList = dir + "/mapfloor-jobs.txt";
    const std::string floorLog = dir + "/mapfloor.txt";
    std::vector<MapJob> jobs;
    std::string error;
    // Rebuilds dir/maps from kegsplit's converted tree, so MeasureKegsplit must already have run
    // in dir. jobs lists each map's WAD, script and PNGs.
    if (!PrepareMapWork(dir + "/convert", mapsDir, MapCount, jobs, error))
        return Fail(error);
    if (!WriteMapJobs(jobList, jobs))
        return Fail("cannot write " + jobList);
    // The number of headers every in-process floor run must read; it is checked after each run.
    for (const MapJob& job : jobs)
        figures.pngHeaders += job.pngs.size();

    // The floor runs as a program of its own, started and measured as mapshift is: a run
    // of a few milliseconds would otherwise be set against reading done in the
    // benchmark's own process, whose caches and heap are warm from the runs before.
    std::vector<Cost> costs, floorCosts, inProcessCosts;
    // With runs = 3 and MapshiftRunsPerRun = 3 this loop runs 9 times.
    for (int run = 0; run < settings.runs * MapshiftRunsPerRun; ++run)
    {
        // Earlier outputs are deleted so every run writes all of its WADs afresh. ListTree paths
        // are relative, hence the folder prefix.
        for (const TreeFile& file : MapshiftOutputs(mapsDir))
            fs::remove(mapsDir + "/" + file.path);
        sync();
        Cost cost;
        // mapshift runs inside the maps folder on ".", which holds the copied WADs, scripts and
        // art.
        if (!RunMeasured({settings.mapshift, "."}, mapsDir, log, cost))
            return Fail("mapshift did not convert every map; see " + log);
        costs.push_back(cost);
        std::vector<TreeFile> files = MapshiftOutputs(mapsDir);
        // The first run's outputs are the reference; later runs must match them in path, size and
        // checksum.
        if (run == 0)
            outputs = std::move(files);
        else if (!Differences(outputs, files).empty())
            return Fail("mapshift wrote different files in run " + std::to_string(run + 1));

        sync();
        Cost floorCost;
        // mapfloor reads the job list that WriteMapJobs wrote and is timed as a process of its
        // own, like mapshift.
        if (!RunMeasured({MAPFLOOR_EXE, jobList}, mapsDir, floorLog, floorCost))
            return Fail("the mapshift floor could not read every PNG header; see " + floorLog);
        floorCosts.push_back(floorCost);

        // The in-process read comes after mapfloor and enters no ratio; it only fills its own
        // report row.
        const Stopwatch watch;
        const size_t headers = ReadMapFloor(mapsDir, jobs);
        inProcessCosts.push_back(watch.stop());
        if (headers != figures.pngHeaders)
            return Fail("the mapshift floor could not read every PNG header");
    }
    // Checked once, after the loop: there must be exactly MapCount UDMF WADs, and exactly MapCount
    // lines containing "Converting" in the log.
    if (outputs.size() != size_t(MapCount) || CountLines(log, "Converting") != size_t(MapCount))
        return Fail("mapshift did not write a UDMF WAD for every map; see " + log);
    figures.mapshift = MedianOf(costs);
    figures.mapFloor = MedianOf(floorCosts);
    figures.mapFloorInProcess = MedianOf(inProcessCosts);
    // The ratio pairs each mapshift run with the mapfloor process run of the same iteration, not
    // with the in-process reading.
    figures.mapshiftRatio = PairedRatio(costs, floorCosts);
    figures.mapFiles = outputs.size();
    figures.mapBytes = TotalBytes(outputs);
    return true;
}

bool MeasureSize(const BenchSettings& settings, const std::string& kegsplit, const Size& size,
                 SizeFigures& figures, PxarFigures& pxarFigures)
{
    figures.label = size.label;
    // Each scale has its own folder, emptied first, so files from an earlier benchmark cannot leak
    // into the comparisons.
    const std::string dir = settings.workDir + "/" + size.label;
    const std::string archive = dir + "/archive.keg";
    ResetFolder(dir);

    Progress("%s: generating the archive\n", size.label);
    Cost generation;
    if (!RunMeasured({settings.samplegen, archive, "--scale", size.factor}, dir, dir + "/samplegen.txt", generation))
        return Fail("samplegen did not write " + archive);
    std::error_code error;
    figures.archiveBytes = fs::file_size(archive, error);

    std::vector<TreeFile> written, mapOutputs;
    // With the chain measured, kegsplit's timed runs also leave the convert folder pxarpack needs.
    // Otherwise one plain -convert run produces it, and its cost is discarded.
    if (settings.measureChain)
    {
        Progress("%s: kegsplit -convert and its PNG floor\n", size.label);
        if (!MeasureKegsplit(settings, kegsplit, archive, dir, figures, written))
            return false;
        Progress("%s: mapshift and its floor\n", size.label);
        if (!MeasureMapshift(settings, dir, figures, mapOutputs))
            return false;
    }
    else
    {
        Progress("%s: kegsplit -convert, once and untimed: pxarpack's input\n", size.label);
        ResetFolder(dir + "/convert");
        Cost cost;
        if (!RunMeasured({kegsplit, "-file", archive, "-convert"}, dir + "/convert", dir + "/convert.txt", cost))
            return Fail("kegsplit -convert did not run to its end; see " + dir + "/convert.txt");
    }
    if (settings.measurePxarpack)
    {
        Progress("%s: pxarpack and its floor\n", size.label);
        const PxarSettings pxar{settings.runs, settings.pxarpack, settings.keepOutputs};
        // pxarpack reads the dumpfmt tree inside the convert folder, and the scale reaches it as a
        // number through atof ("0.5" gives 0.5).
        if (!MeasurePxarpack(pxar, dir, dir + "/convert/dumpfmt", std::atof(size.factor), true, pxarFigures))
            return false;
        pxarFigures.label = size.label;
    }

    // Manifests are written only for the full scale and only when the chain ran, since written and
    // mapOutputs stay empty otherwise.
    if (settings.measureChain && !settings.manifestDir.empty() && std::string(size.label) == "full")
    {
        fs::create_directories(settings.manifestDir, error);
        if (!WriteManifest(settings.manifestDir + "/kegsplit-convert.txt", written) ||
            !WriteManifest(settings.manifestDir + "/mapshift.txt", mapOutputs))
            return Fail("cannot write the manifests to " + settings.manifestDir);
    }
    // Without keepOutputs, the converted tree, the map folder and the archive are removed; the
    // logs and the copied kegsplit in workDir/bin stay.
    if (!settings.keepOutputs)
    {
        fs::remove_all(dir + "/convert", error);
        fs::remove_all(dir + "/maps", error);
        fs::remove(archive, error);
    }
    return true;
}

// Returns the text after ": " on the first line starting with "model name", or the fallback text
// when no such line exists.
std::string MachineName()
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);)
        if (line.rfind("model name", 0) == 0 && line.find(':') != std::string::npos)
            return line.substr(line.find(':') + 2);
    return "unknown processor";
}

// Today's date in UTC, as YYYY-MM-DD.
std::string Today()
{
    const std::time_t now = std::time(nullptr);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d", std::gmtime(&now));
    return text;
}

// cell is any callable taking a SizeFigures and returning a std::string. The name fills 34
// columns, then each size gets a right-aligned 16-column cell, in the order of sizes.
void PrintRow(const char* name, const std::vector<SizeFigures>& sizes, const auto& cell)
{
    std::printf("%-34s", name);
    for (const SizeFigures& size : sizes)
        std::printf(" %16s", cell(size).c_str());
    std::printf("\n");
}

// format must take two doubles. The default shows hundredths of a second; the map rows pass a
// thousandths format.
std::string Pair(double a, double b, const char* format = "%.2f / %.2f")
{
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

std::string Count(uint64_t n)
{
    return std::to_string(n);
}

// The one-minute load average of the machine, from /proc/loadavg; -1 when unknown.
double LoadAverage()
{
    std::ifstream loadavg("/proc/loadavg");
    double load = -1.0;
    loadavg >> load;
    return load;
}

// What ran where: the machine, the build and how busy the machine was at the start and
// at the end (other work running beside the benchmark shows here).
void PrintMachine(const BenchSettings& settings, double startLoad)
{
    // Processors online now, as sysconf reports them.
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    // The title names what was measured, chosen from the two flags. The end load is read here,
    // after every scale has run.
    std::printf("\nBenchmark of %s, %s, %ld cores, %s, build %s, load average %.1f at the start and %.1f at the end\n",
                settings.measureChain && settings.measurePxarpack ? "kegsplit -convert, mapshift and pxarpack"
                : settings.measureChain                           ? "kegsplit -convert and mapshift"
                                                                  : "pxarpack",
                Today().c_str(), cores, MachineName().c_str(), BENCH_BUILD_TYPE, startLoad, LoadAverage());
}

void PrintReport(const std::vector<SizeFigures>& sizes, int runs)
{
    // The note's two counts are runs for kegsplit and its floor, and runs times MapshiftRunsPerRun
    // for mapshift and mapfloor.
    std::printf("\nkegsplit -convert and mapshift, medians of %d runs (mapshift and its floor: %d). kegsplit\n"
                "runs as a copy with no node builder beside it, so it prints its \"not installed\" note once a\n"
                "map and starts nothing: the figures are kegsplit's own work. mapshift's floor, mapfloor, is\n"
                "started and measured as mapshift is; the row below it gives the same reading done inside the\n"
                "benchmark, with warm caches.\n"
                "Times are wall / CPU seconds; MiB are 2^20 bytes.\n\n",
                runs, runs * MapshiftRunsPerRun);

    // Header row: an empty name column, then the size labels.
    std::printf("%-34s", "");
    for (const SizeFigures& size : sizes)
        std::printf(" %16s", size.label.c_str());
    std::printf("\n");
    PrintRow("archive MiB", sizes, [](const SizeFigures& s) { return Mb(s.archiveBytes); });
    PrintRow("kegsplit -convert s", sizes, [](const SizeFigures& s) { return Pair(s.kegsplit.wall, s.kegsplit.cpu); });
    PrintRow("  peak RSS MiB", sizes, [](const SizeFigures& s) { return Number(s.kegsplit.peakRssKiB / 1024.0); });
    PrintRow("  files / MiB written", sizes,
             [](const SizeFigures& s) { return Count(s.files) + " / " + Mb(s.bytes); });
    PrintRow("PNG floor (libpng) s", sizes, [](const SizeFigures& s) { return Pair(s.pngFloor.wall, s.pngFloor.cpu); });
    PrintRow("  PNGs / MiB", sizes, [](const SizeFigures& s) { return Count(s.pngs) + " / " + Mb(s.pngBytes); });
    PrintRow("mapshift, 19 maps s", sizes,
             [](const SizeFigures& s) { return Pair(s.mapshift.wall, s.mapshift.cpu, "%.3f / %.3f"); });
    PrintRow("  UDMF WADs / MiB", sizes,
             [](const SizeFigures& s) { return Count(s.mapFiles) + " / " + Mb(s.mapBytes); });
    PrintRow("mapshift floor (mapfloor) s", sizes,
             [](const SizeFigures& s) { return Pair(s.mapFloor.wall, s.mapFloor.cpu, "%.3f / %.3f"); });
    PrintRow("  the same, in this process s", sizes, [](const SizeFigures& s) {
        return Pair(s.mapFloorInProcess.wall, s.mapFloorInProcess.cpu, "%.3f / %.3f");
    });
    PrintRow("  PNG headers read", sizes, [](const SizeFigures& s) { return Count(s.pngHeaders); });

    std::printf("\nMemory of kegsplit -convert (MiB). The bound: the program with the archive's index (the peak\n"
                "of kegsplit -list), the resource that needs most with its decoded images, and the texture\n"
                "registry, which keeps every unique image (and the flat copy of a square one) by design:\n");
    PrintRow("  peak RSS", sizes, [](const SizeFigures& s) { return Number(s.kegsplit.peakRssKiB / 1024.0); });
    PrintRow("  program and index (-list)", sizes, [](const SizeFigures& s) { return Number(s.listRssKiB / 1024.0); });
    PrintRow("  largest resource + its images", sizes, [](const SizeFigures& s) {
        return Mb(s.memory.largestResourceBytes) + " + " + Mb(s.memory.largestImageBytes);
    });
    PrintRow("  registry: unique images", sizes, [](const SizeFigures& s) { return Count(s.memory.uniqueImages); });
    PrintRow("  registry: rows + flat copies", sizes, [](const SizeFigures& s) { return Mb(s.memory.registryBytes); });
    // Peak RSS minus the bound, in MiB. Example: -list at 51200 KiB (50 MiB) plus resource, images
    // and registry summing to 30 MiB gives a bound of 80, so a 100 MiB peak prints 20.0. A
    // negative value means the peak stayed below the bound.
    PrintRow("  peak RSS - bound", sizes, [](const SizeFigures& s) {
        const MemoryFigures& m = s.memory;
        const double bound =
            s.listRssKiB / 1024.0 + double(m.largestResourceBytes + m.largestImageBytes + m.registryBytes) / MiB;
        return Number(s.kegsplit.peakRssKiB / 1024.0 - bound);
    });

    std::printf("\nGrowth of the wall time with the archive (target <= %.1f for twice the archive; the floors'\n"
                "growth in brackets, for what the machine adds):\n",
                GrowthTarget);
    // Starts at 1 so each size is set against the one before it; with the three sizes this prints
    // half -> full and full -> double.
    for (size_t i = 1; i < sizes.size(); ++i)
    {
        const SizeFigures& from = sizes[i - 1];
        const SizeFigures& to = sizes[i];
        std::printf("  %s -> %s: kegsplit x%.2f (x%.2f), mapshift x%.2f (x%.2f)\n", from.label.c_str(),
                    to.label.c_str(), Ratio(to.kegsplit.wall, from.kegsplit.wall),
                    Ratio(to.pngFloor.wall, from.pngFloor.wall), Ratio(to.mapshift.wall, from.mapshift.wall),
                    Ratio(to.mapFloor.wall, from.mapFloor.wall));
    }

    // These are medians of the per-pair ratios, not ratios of the medians shown above.
    std::printf("\nRatio program / floor, wall time (CPU time in brackets), the median of the ratios of each\n"
                "program run to the floor run beside it:\n");
    std::printf("kegsplit / PNG floor (target <= %.1f):", KegsplitTarget);
    for (const SizeFigures& s : sizes)
        std::printf("  %s %.2f (%.2f)", s.label.c_str(), s.kegsplitRatio.wall, s.kegsplitRatio.cpu);
    std::printf("\nmapshift / read floor (target <= %.1f):", MapshiftTarget);
    for (const SizeFigures& s : sizes)
        std::printf("  %s %.2f (%.2f)", s.label.c_str(), s.mapshiftRatio.wall, s.mapshiftRatio.cpu);
    std::printf("\n");
}
}

// Works on a copy of the settings with absolute paths. Returns 1 at the first failure, which has
// already been printed, and 0 after the reports.
int RunBenchmark(const BenchSettings& given)
{
    // The programs run in folders of their own: every path handed to them is absolute.
    BenchSettings settings = given;
    settings.workDir = fs::absolute(given.workDir).lexically_normal().string();
    if (!settings.manifestDir.empty())
        settings.manifestDir = fs::absolute(given.manifestDir).lexically_normal().string();
    settings.kegsplit = fs::absolute(given.kegsplit).string();
    settings.mapshift = fs::absolute(given.mapshift).string();
    settings.pxarpack = fs::absolute(given.pxarpack).string();

    // kegsplit looks for the node builder beside itself: a copy in a folder of its own
    // has none.
    const std::string binDir = settings.workDir + "/bin";
    const std::string kegsplit = binDir + "/kegsplit";
    std::error_code error;
    fs::create_directories(binDir, error);
    // overwrite_existing lets a rerun on the same workDir replace the earlier copy.
    fs::copy_file(settings.kegsplit, kegsplit, fs::copy_options::overwrite_existing, error);
    // The copy in workDir/bin must have no node builder beside it, so a zdbsp already in that
    // folder aborts the benchmark just as a failed copy does.
    if (error || fs::exists(binDir + "/zdbsp"))
    {
        Fail("cannot place a copy of kegsplit without the node builder in " + binDir);
        return 1;
    }

    // Read before any run, so the report can set it beside the load at the end.
    const double startLoad = LoadAverage();
    std::vector<SizeFigures> sizes;
    std::vector<PxarFigures> pxarSizes;
    // A failed scale ends the benchmark with no report, and the figures of scales already done are
    // dropped.
    for (const Size& size : Sizes)
    {
        SizeFigures figures;
        PxarFigures pxarFigures;
        if (!MeasureSize(settings, kegsplit, size, figures, pxarFigures))
            return 1;
        sizes.push_back(figures);
        pxarSizes.push_back(pxarFigures);
    }
    PrintMachine(settings, startLoad);
    // Each report prints only when its part was measured; otherwise its figures stay at their
    // defaults.
    if (settings.measureChain)
        PrintReport(sizes, settings.runs);
    if (settings.measurePxarpack)
        PrintPxarReport(pxarSizes, settings.runs);
    return 0;
}
