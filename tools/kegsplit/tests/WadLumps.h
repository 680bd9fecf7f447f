// A small reader of our own for the WAD files kegsplit writes: header, directory and
// each lump's bytes, with every field checked against the file's size. The directory
// may lie anywhere behind the header.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "KegBuilder.h"

namespace kegtest
{
struct WadLump
{
    std::string name;                // up to the first NUL, at most 8 characters
    std::array<char, 8> nameField;  // the 8 bytes as stored
    uint32_t offset = 0;
    uint32_t size = 0;
    Bytes data;
};

struct WadContents
{
    bool ok = false;
    std::string error;  // why the file is not a well-formed WAD
    std::string identification;
    uint32_t directoryOffset = 0;
    std::vector<WadLump> lumps;

    std::vector<std::string> names() const;
    const WadLump* find(const std::string& name) const;
};

WadContents ReadWad(const std::filesystem::path& path);
}
