/*
 * Implements the scratch directory, the whole-file reads and writes, and the directory attribute
 * scope used by the fixtures. ScratchDir creates a fresh directory under the system temp path and
 * makes it the process-wide working directory until it is destroyed. ReadOnlyScope adds attributes
 * to a directory and takes them off again in its destructor.
 */
#include "TestFiles.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace maptest
{
ScratchDir::ScratchDir()
{
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    // The atomic counter keeps names distinct within one process even if random_device repeats a
    // value.
    const std::string name = "mapshift-test-" + std::to_string(random()) + "-" + std::to_string(counter++);
    m_path = fs::temp_directory_path() / name;
    fs::create_directories(m_path);
    m_previous = fs::current_path();
    fs::current_path(m_path);
}

ScratchDir::~ScratchDir()
{
    std::error_code ignored;
    // Leaves the directory before removing it. Errors are ignored so the destructor never throws.
    fs::current_path(m_previous, ignored);
    fs::remove_all(m_path, ignored);
}

Bytes ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file yields empty bytes rather than an error.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadText(const fs::path& path)
{
    const Bytes bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

void WriteBytes(const fs::path& path, const Bytes& bytes)
{
    if (path.has_parent_path())
        fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

void WriteText(const fs::path& path, const std::string& text)
{
    WriteBytes(path, Bytes(text.begin(), text.end()));
}

ReadOnlyScope::ReadOnlyScope(const fs::path& directory) : m_directory(directory)
{
#ifdef _WIN32
    // SetFileAttributesA replaces the whole attribute set, so the destructor resets it to
    // FILE_ATTRIBUTE_NORMAL rather than to the earlier attributes.
    SetFileAttributesA(directory.string().c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
#else
    fs::permissions(directory, fs::perms::sticky_bit | fs::perms::set_gid, fs::perm_options::add);
#endif
}

ReadOnlyScope::~ReadOnlyScope()
{
#ifdef _WIN32
    SetFileAttributesA(m_directory.string().c_str(), FILE_ATTRIBUTE_NORMAL);
#else
    std::error_code ignored;
    fs::permissions(m_directory, fs::perms::sticky_bit | fs::perms::set_gid, fs::perm_options::remove, ignored);
#endif
}
}
