/*
 * Lists the regular files under a folder with their sizes and optional FNV-1a checksums, compares
 * two such lists by path, writes them as manifests and reads whole files. ListTree sorts by
 * relative path, so manifests and comparisons do not depend on the order of the directory walk.
 * Differences and WriteManifest take ListTree's output; ReadFileBytes stands alone.
 */
#include "FileTree.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace
{
// The standard 64-bit FNV-1a offset basis and prime.
constexpr uint64_t FnvOffset = 0xcbf29ce484222325ull;
constexpr uint64_t FnvPrime = 0x100000001b3ull;

// Hashes the file in buffer-sized chunks, xor then multiply for each byte. A file that cannot be
// opened gets 0, the same value as no checksum.
uint64_t Checksum(const fs::path& path, std::vector<uint8_t>& buffer)
{
    uint64_t hash = FnvOffset;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return 0;
    size_t got;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0)
        for (size_t i = 0; i < got; ++i)
            hash = (hash ^ buffer[i]) * FnvPrime;
    std::fclose(file);
    return hash;
}
}

std::vector<TreeFile> ListTree(const std::string& root, bool withChecksums)
{
    std::vector<TreeFile> files;
    // One 1 MiB read buffer shared by every file's checksum.
    std::vector<uint8_t> buffer(1 << 20);
    std::error_code error;
    // Any iteration error ends the walk quietly, keeping the files found so far.
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
    {
        if (!it->is_regular_file())
            continue;
        TreeFile file;
        file.path = it->path().lexically_relative(root).generic_string();
        file.size = it->file_size();
        if (withChecksums)
            file.checksum = Checksum(it->path(), buffer);
        files.push_back(std::move(file));
    }
    std::sort(files.begin(), files.end(), [](const TreeFile& a, const TreeFile& b) { return a.path < b.path; });
    return files;
}

uint64_t TotalBytes(const std::vector<TreeFile>& files)
{
    uint64_t total = 0;
    for (const TreeFile& file : files)
        total += file.size;
    return total;
}

// Example: a = {x, y} and b = {y with another checksum, z} give y, z, x. b's changed or new paths
// come first in b's order, then a's leftovers in path order.
std::vector<std::string> Differences(const std::vector<TreeFile>& a, const std::vector<TreeFile>& b)
{
    std::map<std::string, const TreeFile*> byPath;
    for (const TreeFile& file : a)
        byPath[file.path] = &file;
    std::vector<std::string> differ;
    for (const TreeFile& file : b)
    {
        const auto found = byPath.find(file.path);
        if (found == byPath.end())
            differ.push_back(file.path);
        else
        {
            if (found->second->size != file.size || found->second->checksum != file.checksum)
                differ.push_back(file.path);
            byPath.erase(found);
        }
    }
    for (const auto& [path, file] : byPath)
        differ.push_back(path);
    return differ;
}

bool WriteManifest(const std::string& path, const std::vector<TreeFile>& files)
{
    FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr)
        return false;
    // Each line holds 16 zero-padded hex digits, the size right-aligned in 10 columns, then the
    // path.
    for (const TreeFile& file : files)
        std::fprintf(out, "%016" PRIx64 " %10" PRIu64 " %s\n", file.checksum, file.size, file.path.c_str());
    // A failed close, which can carry a delayed write error, also returns false.
    return std::fclose(out) == 0;
}

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    // bytes is cleared only after the open succeeds, so a missing file leaves its old contents in
    // place.
    bytes.clear();
    uint8_t buffer[1 << 16];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    // Returns false on a read error, even though bytes then holds part of the file.
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}
