// pagebench: the engine's page allocators (the POSIX one over mmap and mprotect, the
// portable one over one zero-filled block) against the C library's allocator, on the
// three uses a page allocator serves: a buffer that grows in place, a large scratch
// range committed and given back again, and many small commits. Prints a Markdown table
// of medians. Run by hand; it is no test.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "BenchArgs.h"
#include "platform/platformPageAllocator.h"

namespace
{
constexpr uint64_t KiB = 1024;
constexpr uint64_t MiB = 1024 * KiB;
// 256 MiB in 64 KiB steps is 4096 commits, reallocs or touches per growth run.
constexpr uint64_t GrowthTotal = 256 * MiB;
constexpr uint64_t GrowthStep = 64 * KiB;
constexpr uint64_t CycleSize = 1 * MiB;
constexpr int Cycles = 1000;
constexpr int SmallCommits = 1000000;
// Touch writes one byte per page of this size, which faults every page in without writing the
// rest; 64 KiB takes 16 writes.
constexpr uint64_t Page = 4096;

// Keeps the compiler from dropping writes whose results nothing reads.
volatile uint8_t s_sink = 0;

void Touch(uint8_t* bytes, uint64_t size)
{
    for (uint64_t i = 0; i < size; i += Page)
        bytes[i] = static_cast<uint8_t>(i);
    // size must be at least 1, since the final read is at size - 1.
    s_sink = bytes[size - 1];
}

double Median(const std::function<void()>& work, int runs)
{
    std::vector<double> seconds;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(seconds.begin(), seconds.end());
    // For an even count this is the upper of the two middle values, with no averaging: 4 runs give
    // the third fastest.
    return seconds[seconds.size() / 2];
}

// Growing to 256 MiB in 64 KiB steps, writing each new step.
void GrowPages(zelPlatformPageAllocator& allocator)
{
    // One reservation covers the whole growth. The memory each Commit returns is written, so the
    // cost includes faulting in every page.
    zelPageReservation reservation = allocator.Reserve(GrowthTotal, zelPlatformPageAllocator::AccessWrite);
    for (uint64_t done = 0; done < GrowthTotal; done += GrowthStep)
        Touch(static_cast<uint8_t*>(allocator.Commit(reservation, GrowthStep)), GrowthStep);
    allocator.Release(reservation);
}

void GrowRealloc()
{
    uint8_t* bytes = nullptr;
    for (uint64_t size = GrowthStep; size <= GrowthTotal; size += GrowthStep) {
        // realloc may move the block, and that copying is part of what this variant measures. Only
        // the newly added 64 KiB is written each step.
        bytes = static_cast<uint8_t*>(std::realloc(bytes, size));
        if (!bytes)
            std::abort();
        Touch(bytes + size - GrowthStep, GrowthStep);
    }
    std::free(bytes);
}

void SingleMalloc()
{
    // The baseline without growth: the final size in one allocation, written in the same 64 KiB
    // steps.
    uint8_t* bytes = static_cast<uint8_t*>(std::malloc(GrowthTotal));
    if (!bytes)
        std::abort();
    for (uint64_t done = 0; done < GrowthTotal; done += GrowthStep)
        Touch(bytes + done, GrowthStep);
    std::free(bytes);
}

// 1 MiB committed, written and given back, again and again.
void CyclePages(zelPlatformPageAllocator& allocator)
{
    zelPageReservation reservation = allocator.Reserve(CycleSize, zelPlatformPageAllocator::AccessWrite);
    for (int i = 0; i < Cycles; ++i) {
        uint8_t* bytes = static_cast<uint8_t*>(allocator.Commit(reservation, CycleSize));
        Touch(bytes, CycleSize);
        // Each cycle's 1 MiB is committed, written once per page and given back from its start
        // before the next Commit.
        allocator.DecommitFrom(reservation, bytes);
    }
    allocator.Release(reservation);
}

void CycleMalloc()
{
    for (int i = 0; i < Cycles; ++i) {
        uint8_t* bytes = static_cast<uint8_t*>(std::malloc(CycleSize));
        if (!bytes)
            std::abort();
        Touch(bytes, CycleSize);
        std::free(bytes);
    }
}

// A million 32-byte commits, each written.
void SmallPages(zelPlatformPageAllocator& allocator)
{
    // The reservation holds exactly all commits, 1,000,000 × 32 = 32,000,000 bytes. Only the first
    // byte of each commit is written.
    zelPageReservation reservation = allocator.Reserve(uint64_t{SmallCommits} * 32, zelPlatformPageAllocator::AccessWrite);
    for (int i = 0; i < SmallCommits; ++i)
        *static_cast<uint8_t*>(allocator.Commit(reservation, 32)) = static_cast<uint8_t>(i);
    allocator.Release(reservation);
}

void SmallMalloc()
{
    // All blocks stay allocated until the end, just as the commits stay inside the reservation
    // until Release, so both variants hold all million allocations at once.
    std::vector<void*> blocks(SmallCommits);
    for (int i = 0; i < SmallCommits; ++i) {
        blocks[i] = std::malloc(32);
        *static_cast<uint8_t*>(blocks[i]) = static_cast<uint8_t>(i);
    }
    for (void* block : blocks)
        std::free(block);
}
} // namespace

constexpr const char* Usage =
    "Usage: pagebench [--runs <n>]\n"
    "Runs the engine's page allocators (the POSIX one and the portable one) and the C\n"
    "library's allocator on a growing buffer, 1 MiB commit cycles and 32-byte commits, and\n"
    "prints a table of the medians of n runs (5 unless given), in seconds.\n";

int main(int argc, char** argv)
{
    int runs = 5;
    // ParseBenchArgs returns a non-negative exit code when the program should stop at once.
    // Otherwise runs holds the count, which is 5 unless given.
    if (const int exitCode = ParseBenchArgs(argc, argv, Usage, runs); exitCode >= 0)
        return exitCode;
    zelPlatformPageAllocator& posix = zelPlatformPageAllocator::GetPlatform();
    zelPlatformPageAllocator& generic = zelPlatformPageAllocator::GetPortable();

    // Each Median call runs its work `runs` times. The allocators are captured by reference, and
    // all runs of one variant finish before the next variant starts.
    const double growPosix = Median([&] { GrowPages(posix); }, runs);
    const double growGeneric = Median([&] { GrowPages(generic); }, runs);
    const double growRealloc = Median(&GrowRealloc, runs);
    const double growSingle = Median(&SingleMalloc, runs);
    const double cyclePosix = Median([&] { CyclePages(posix); }, runs);
    const double cycleGeneric = Median([&] { CyclePages(generic); }, runs);
    const double cycleMalloc = Median(&CycleMalloc, runs);
    const double smallPosix = Median([&] { SmallPages(posix); }, runs);
    const double smallGeneric = Median([&] { SmallPages(generic); }, runs);
    const double smallMalloc = Median(&SmallMalloc, runs);

    std::printf("| work (median of %d runs) | POSIX pages | portable pages | C library |\n", runs);
    std::printf("|---|---|---|---|\n");
    std::printf("| grow to 256 MiB in 64 KiB steps, writing each (s) | %.3f | %.3f | %.3f realloc, %.3f one malloc |\n",
                growPosix, growGeneric, growRealloc, growSingle);
    std::printf("| %d cycles of 1 MiB commit, write, decommit (s) | %.3f | %.3f | %.3f malloc/free |\n", Cycles,
                cyclePosix, cycleGeneric, cycleMalloc);
    std::printf("| %d commits of 32 bytes (s) | %.3f | %.3f | %.3f malloc(32) |\n", SmallCommits, smallPosix,
                smallGeneric, smallMalloc);
    // Ratios above 1 mean the POSIX pages took longer. Example: 0.20 s against 0.25 s for realloc
    // prints 0.80.
    std::printf("\ngrowth, POSIX pages: %.2f x realloc, %.2f x one malloc (target: at most 1 and 1.5)\n",
                growPosix / growRealloc, growPosix / growSingle);
    return 0;
}
