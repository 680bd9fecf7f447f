// The files below a folder: relative paths, sizes and a checksum of every file, so
// that two outputs can be compared file by file and a list of them kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TreeFile
{
    std::string path;  // relative to the folder, '/' separated
    uint64_t size = 0;
    uint64_t checksum = 0;  // 64-bit FNV-1a of the contents; 0 when not asked for
};

// Every regular file below `root`, sorted by path; with checksums when asked.
std::vector<TreeFile> ListTree(const std::string& root, bool withChecksums);

uint64_t TotalBytes(const std::vector<TreeFile>& files);

// The paths whose size or checksum differ, or that only one of the lists holds.
std::vector<std::string> Differences(const std::vector<TreeFile>& a, const std::vector<TreeFile>& b);

// One line a file: checksum (16 hex digits), size and path. False when it cannot be written.
bool WriteManifest(const std::string& path, const std::vector<TreeFile>& files);

// Whole file into `bytes`; false when it cannot be read.
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes);
