#pragma once
// The engine string: a byte string, always NUL-terminated, holding no NUL of its own.
// Texts of up to 15 bytes live in the object's own 16-byte buffer; longer ones in a
// zero-filled heap buffer whose size grows in steps of 32 bytes, never by doubling.
// Beside the class: the path helpers built on it, the path parser zelPath, the
// resolution of relative paths against the base path, and the fmt glue.

#include "reduda/containers/array.h"

#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

class zelStr {
public:
    static constexpr uint64_t kInlineSize = 16;
    static constexpr uint64_t kNpos = ~uint64_t{0};

    // Constant: a zelStr may be a member of a constinit object.
    constexpr zelStr() noexcept
        : m_szInline{}, m_pData(m_szInline), m_qwLength(0), m_qwCapacity(kInlineSize)
    {
    }
    zelStr(const char* pszText);              // null gives the empty string
    explicit zelStr(std::string_view text);   // cut at an embedded NUL
    explicit zelStr(uint64_t qwCapacity);     // > 16: a zeroed heap buffer of exactly that size
    zelStr(const zelStr& other);
    zelStr(zelStr&& other) noexcept;
    ~zelStr();

    zelStr& operator=(const zelStr& other);
    zelStr& operator=(zelStr&& other) noexcept;
    zelStr& operator=(const char* pszText) { return Assign(pszText); }
    zelStr& operator=(std::string_view text) { return Assign(text); }

    // Null zero-fills the current buffer (a heap buffer is kept) and empties the string.
    zelStr& Assign(const char* pszText);
    zelStr& Assign(std::string_view text);
    void Clear() noexcept;

    // Sets the buffer to n rounded up to a multiple of 32 bytes (see the .cpp).
    void Resize(uint64_t n, bool bKeep);

    zelStr& Append(const char* pszText);
    zelStr& Append(const zelStr& other);
    zelStr& Append(char c);
    zelStr& operator+=(const char* pszText) { return Append(pszText); }
    zelStr& operator+=(const zelStr& other) { return Append(other); }
    zelStr& operator+=(char c) { return Append(c); }

    // Index up to the length: the terminating NUL may be read.
    const char& operator[](uint64_t index) const;
    char& operator[](uint64_t index);

    const char* c_str() const noexcept { return m_pData; }
    char* Data() noexcept { return m_pData; }
    uint64_t Length() const noexcept { return m_qwLength; }
    uint64_t Capacity() const noexcept { return m_qwCapacity; }
    bool IsEmpty() const noexcept { return m_qwLength == 0; }
    bool IsInline() const noexcept { return m_pData == m_szInline; }
    std::string_view View() const noexcept { return {m_pData, static_cast<size_t>(m_qwLength)}; }

    // Search folding only 'A'-'Z'.
    bool ContainsNoCase(const char* pszSub) const;
    // Index of the last '\\' or '/', kNpos when there is none.
    uint64_t LastSeparatorIndex() const;
    // Bytes from pos, at most count of them; kNpos means to the end.
    zelStr Substr(uint64_t pos, uint64_t count = kNpos) const;

    // Path helpers: '\\' and '/' are separators on input, '\\' on output.
    zelStr& NormalizePath();
    zelStr& AppendPath(const zelStr& other);
    zelStr JoinPath(const char* pszOther) const;
    void InsertSeparator(uint64_t pos);
    void SplitBySeparators(zelArray<zelStr>& out) const;

    // Output iterator that appends each character written through it.
    class BackInserter {
    public:
        using iterator_category = std::output_iterator_tag;
        using value_type = void;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = void;

        explicit BackInserter(zelStr& str) noexcept : m_pStr(&str) {}
        BackInserter& operator=(char c)
        {
            m_pStr->Append(c);
            return *this;
        }
        BackInserter& operator*() noexcept { return *this; }
        BackInserter& operator++() noexcept { return *this; }
        BackInserter operator++(int) noexcept { return *this; }

    private:
        zelStr* m_pStr;
    };

private:
    bool PointsInside(const char* p) const noexcept;
    void SetHeap(char* pBuffer, uint64_t qwCapacity) noexcept;

    char m_szInline[kInlineSize];
    char* m_pData;
    uint64_t m_qwLength;
    uint64_t m_qwCapacity;
};
static_assert(sizeof(zelStr) == 40, "zelStr is 16 inline bytes, data, length and capacity");

zelStr operator+(const zelStr& lhs, const zelStr& rhs);
zelStr operator+(const zelStr& lhs, const char* rhs);
zelStr operator+(const char* lhs, const zelStr& rhs);

bool operator==(const zelStr& lhs, const zelStr& rhs) noexcept;
bool operator==(const zelStr& lhs, const char* rhs) noexcept;

// A Windows-form path split into root name (drive letter, UNC server or volume name),
// directories, file name and extension. Separators are '\\' or '/'; built paths use '\\'.
class zelPath {
public:
    zelPath() = default;
    explicit zelPath(std::string_view path);
    // The directory of the file text is dropped: ("a\\b", "c\\d.txt") is "a\\b\\d.txt".
    zelPath(std::string_view directory, std::string_view file);

    zelStr GetDirectory() const;
    zelStr GetFileName() const;
    zelStr GetFullPath() const;

    zelStr m_strRootName;
    zelStr m_strFileName;
    zelStr m_strExtension;
    zelArray<zelStr> m_arrDirectories;
    bool m_bHasExtension = false;
    bool m_bIsRelative = true;

private:
    void ParseFile(zelStr& directoryPart, zelStr filePart);
    void ParseDirectory(zelStr directoryPart);
};

// The case folding by which the engine compares and hashes names and keys: 'A'-'Z' to
// 'a'-'z', every other byte as it is (so no letter outside ASCII folds, and neither do '['
// and '{'). The POSIX directory listing orders names by a Unicode folding of its own, as
// an NTFS directory does.
constexpr char zelAsciiLower(char c) noexcept
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Two C strings equal under zelAsciiLower; the same pointer is equal to itself.
bool zelEqualsNoCase(const char* pszA, const char* pszB) noexcept;

// A relative path resolved against the application's base path; absolute paths, paths
// already below the base, and everything when the base is empty, come back unchanged.
zelStr ResolveBasePath(std::string_view path);

// A zelStr formats as its text does as a C string.
template <>
struct fmt::formatter<zelStr> {
    constexpr auto parse(fmt::format_parse_context& ctx) -> decltype(ctx.begin())
    {
        auto it = ctx.begin();
        if (it == ctx.end())
            return it;
        auto close = it;
        while (close != ctx.end() && *close != '}')
            ++close;
        if (close == ctx.end())
            throw fmt::format_error("invalid format");
        return m_inner.parse(ctx);
    }

    template <typename FormatContext>
    auto format(const zelStr& str, FormatContext& ctx) const -> decltype(ctx.out())
    {
        return m_inner.format(str.c_str(), ctx);
    }

private:
    fmt::formatter<const char*> m_inner;
};
