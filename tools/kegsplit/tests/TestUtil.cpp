/*
 * Implements the shared test helpers: a scratch directory that is the working directory while it
 * lives, UTF-8 path conversions, whole-file reads and writes, exit-code text, and a scope that
 * swaps the CommandLine singleton's arguments. ScratchDir and ArgsScope both save the state they
 * replace in their member initializers, before changing anything, and their destructors put it
 * back.
 */
#include "TestUtil.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "CommandLine.h"

namespace kegtest
{
namespace fs = std::filesystem;

ScratchDir::ScratchDir() : m_previous(fs::current_path())
{
    // The process id, a per-process counter and a random value together name the directory, so two
    // scratch directories in one process stay apart even if the random value repeats.
    static std::atomic<int> counter{0};
    std::random_device seed;
    m_path = fs::temp_directory_path() /
             ("kegsplit-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
              std::to_string(seed()));
    fs::create_directories(m_path);
    fs::current_path(m_path);
}

ScratchDir::~ScratchDir()
{
    std::error_code ignored;
    fs::current_path(m_previous, ignored);
    // Owner permissions are added back first so that a tree a test left unreadable or unwritable
    // can still be removed; errors are ignored because a destructor must not throw.
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(m_path, ignored);
}

std::string Utf8(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

fs::path PathFromUtf8(const std::string& text)
{
    return fs::path(std::u8string(text.begin(), text.end()));
}

Bytes ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadText(const fs::path& path)
{
    const Bytes bytes = ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

void WriteFile(const fs::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string ExitCodeText(int code)
{
    char text[40];
    // Codes 0 to 255 are printed in decimal only; -1073741515 becomes "exit code -1073741515
    // (0xC0000135)". The widest case is 34 characters, which fits the 40-byte buffer.
    if (code >= 0 && code <= 255)
        std::snprintf(text, sizeof text, "exit code %d", code);
    else
        std::snprintf(text, sizeof text, "exit code %d (0x%08X)", code, static_cast<unsigned>(code));
    return text;
}

ArgsScope::ArgsScope(std::vector<std::string> args)
    : m_storage(std::move(args)),
      m_savedArgc(CommandLine::Instance().argc),
      m_savedArgv(CommandLine::Instance().argv)
{
    // m_argv holds pointers into the strings of m_storage, so m_storage must not change after
    // this. The trailing nullptr ends the array as argv is ended.
    for (std::string& s : m_storage)
        m_argv.push_back(s.data());
    m_argv.push_back(nullptr);
    CommandLine::Instance() = CommandLine{int(m_storage.size()), m_argv.data()};
}

ArgsScope::~ArgsScope()
{
    CommandLine::Instance() = CommandLine{m_savedArgc, m_savedArgv};
}
}
