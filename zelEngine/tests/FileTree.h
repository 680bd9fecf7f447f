#pragma once
// A folder of the test's own under the system's temporary directory (or under the
// folder given), removed with everything in it when the object goes. Paths are UTF-8;
// Path() gives them in the engine's form (joined with '\'), Native() as the standard
// library wants them.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#define ZEL_TEST_GETPID _getpid
#else
#include <unistd.h>
#define ZEL_TEST_GETPID getpid
#endif

class FileTree
{
public:
    FileTree() : FileTree(std::filesystem::temp_directory_path()) {}
    explicit FileTree(const std::filesystem::path& parent)
    {
        static std::atomic<int> s_counter{0};
        // A folder of its own that did not exist before: a run that left a tree behind (wine
        // reuses process ids) never stands in this one's way.
        do {
            m_root = parent / ("zelfiles-" + std::to_string(ZEL_TEST_GETPID()) + "-" +
                             std::to_string(s_counter++));
        } while (!std::filesystem::create_directory(m_root));
    }
    ~FileTree()
    {
        std::error_code error;
        // Read-only files and folders would stop the removal.
        for (auto it = std::filesystem::recursive_directory_iterator(m_root, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            if (!it->is_symlink())
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, error);
        }
        std::filesystem::remove_all(m_root, error);
    }
    FileTree(const FileTree&) = delete;
    FileTree& operator=(const FileTree&) = delete;

    static std::filesystem::path FromUtf8(const std::string& text)
    {
        return std::filesystem::path(std::u8string(text.begin(), text.end()));
    }
    static std::string ToUtf8(const std::filesystem::path& path)
    {
        const std::u8string text = path.u8string();
        return std::string(text.begin(), text.end());
    }

    std::filesystem::path Native(const std::string& relative = "") const
    {
        return relative.empty() ? m_root : m_root / FromUtf8(relative);
    }
    // The engine's form: every separator '\'.
    std::string Path(const std::string& relative = "") const
    {
        std::string path = ToUtf8(m_root);
        if (!relative.empty())
            path += "/" + relative;
        for (char& c : path)
            if (c == '/')
                c = '\\';
        return path;
    }

    void MakeDir(const std::string& relative) const { std::filesystem::create_directories(Native(relative)); }
    void Write(const std::string& relative, const std::string& bytes) const
    {
        std::filesystem::create_directories(Native(relative).parent_path());
        std::ofstream out(Native(relative), std::ios::binary | std::ios::trunc);
        out << bytes;
        ASSERT_TRUE(out.good()) << "could not write the fixture " << relative;
    }
    std::string Read(const std::string& relative) const
    {
        std::ifstream in(Native(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool Exists(const std::string& relative) const
    {
        std::error_code error;
        return std::filesystem::exists(std::filesystem::symlink_status(Native(relative), error));
    }

private:
    std::filesystem::path m_root;
};

// count bytes that differ from position to position, so that a misplaced chunk shows.
inline std::string PatternBytes(size_t count)
{
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}
