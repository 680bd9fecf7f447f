// File helpers for the mapshift tests: a scratch directory that is the working directory
// while a test runs (the texture sizes are looked up under ./hiRes/), whole-file reads
// and writes.
#pragma once

#include <filesystem>
#include <string>

#include "WadBuilder.h"

namespace maptest
{
class ScratchDir
{
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_previous;
    std::filesystem::path m_path;
};

Bytes ReadBytes(const std::filesystem::path& path);
std::string ReadText(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const Bytes& bytes);
void WriteText(const std::filesystem::path& path, const std::string& text);

// Gives a directory more than the plain directory attribute for the life of the object:
// the read-only and archive attributes on Windows (neither stops writing into it), the
// sticky and set-group-ID bits on POSIX.
class ReadOnlyScope
{
public:
    explicit ReadOnlyScope(const std::filesystem::path& directory);
    ~ReadOnlyScope();
    ReadOnlyScope(const ReadOnlyScope&) = delete;
    ReadOnlyScope& operator=(const ReadOnlyScope&) = delete;

private:
    std::filesystem::path m_directory;
};
}
