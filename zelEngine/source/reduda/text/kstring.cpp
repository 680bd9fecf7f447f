/*
 * Holds a text in the 16-byte inline buffer until it needs more than 15 bytes plus its NUL, then
 * in a calloc'd heap buffer that Resize sizes in multiples of 32; Clear returns the string to the
 * empty inline state. Assign, Append and Substr keep the length and the terminator in step, and
 * the path members build on them, with AppendPath joining texts and NormalizePath rewriting
 * separators in place. zelPath splits a text with SplitRootName into root name, directories, file
 * name and extension, and GetDirectory and GetFileName put it back together. ResolveBasePath
 * parses a relative text this way before joining it under the base path.
 */
#include "reduda/text/kstring.h"

#include "platform/platformApp.h"
#include "reduda/cvar.h"
#include "reduda/zelAssert.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>

namespace {

constexpr bool IsSeparator(char c) noexcept
{
    return c == '\\' || c == '/';
}

constexpr bool IsAsciiLetter(char c) noexcept
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// n rounded up to a multiple of 32.
constexpr uint64_t RoundTo32(uint64_t n) noexcept
{
    // Adds the distance to the next multiple of 32, that is (-n) mod 32: 33 gets 31 and becomes
    // 64, 32 gets 0 and stays 32, and 0 stays 0.
    return n + ((~n + 1) & 31);
}

char* AllocateZeroed(uint64_t qwSize)
{
    // Zero filling leaves every byte past the text a NUL in a fresh buffer, which is what lets
    // Resize recover the length with strlen.
    void* p = std::calloc(static_cast<size_t>(qwSize), 1);
    if (p == nullptr)
        throw std::bad_alloc();
    return static_cast<char*>(p);
}

size_t BoundedLength(std::string_view text) noexcept
{
    // The length stops at the first embedded NUL, so a zelStr never holds a NUL of its own: a view
    // of size 5 with a NUL at index 2 gives 2.
    const void* pNul = text.empty() ? nullptr : std::memchr(text.data(), '\0', text.size());
    return pNul ? static_cast<size_t>(static_cast<const char*>(pNul) - text.data()) : text.size();
}

constexpr char kVolumePrefix[] = "\\\\?\\Volume{";
constexpr uint64_t kVolumePrefixLength = sizeof(kVolumePrefix) - 1;
// "\\?\Volume{" and a 36-character GUID, its closing brace at 47, the separator at 48.
constexpr uint64_t kVolumeSeparatorIndex = 48;

bool IsVolumePath(const zelStr& s)
{
    // The length must exceed 48 so that index 48 lies inside the text before it is read; the
    // prefix test compares the 11 bytes of kVolumePrefix.
    return s.Length() > kVolumeSeparatorIndex &&
           std::memcmp(s.c_str(), kVolumePrefix, kVolumePrefixLength) == 0 &&
           s[kVolumeSeparatorIndex] == '\\';
}

bool IsUncPath(const zelStr& s)
{
    // Two separators, then a non-separator, at least four bytes in all: //srv passes, while ///x
    // and //a do not.
    return s.Length() >= 4 && IsSeparator(s[0]) && IsSeparator(s[1]) && !IsSeparator(s[2]);
}

// Splits the root name (drive, UNC server or volume) off a path. Returns the rest.
zelStr SplitRootName(const zelStr& path, zelStr& rootName)
{
    rootName.Clear();
    zelStr s(path);
    if (IsVolumePath(s)) {
        // The separator after the GUID's brace becomes a colon with a new separator after it;
        // dropping the four-byte prefix leaves Volume{GUID}:\rest, so the root name is
        // Volume{GUID} and the rest starts with a separator.
        s[kVolumeSeparatorIndex] = ':';
        s.InsertSeparator(kVolumeSeparatorIndex + 1);
        s = s.Substr(4);
    } else if (IsUncPath(s)) {
        // For //server/share/x the leading pair goes and the first separator becomes a colon plus
        // a separator: server:\share\x gives root name server and rest \share\x. With no separator
        // after the server, the text comes back as the bare server name with no root name.
        s = s.Substr(2);
        for (uint64_t i = 0; i < s.Length(); ++i) {
            if (IsSeparator(s[i])) {
                s[i] = ':';
                s.InsertSeparator(i + 1);
                break;
            }
        }
    } else {
        const char* pColon = std::strchr(s.c_str(), ':');
        // Only a letter at index 0 with the colon at index 1 is a drive: C:\x gives root C and
        // rest \x, C: gives root C and an empty rest, and ab:c comes back whole.
        if (pColon == nullptr || pColon - s.c_str() != 1 || !IsAsciiLetter(s[0]))
            return s;
    }
    const char* pColon = std::strchr(s.c_str(), ':');
    // A colon at index 0 would give an empty root name, so the text is returned unsplit.
    if (pColon == nullptr || pColon == s.c_str())
        return s;
    const uint64_t colon = static_cast<uint64_t>(pColon - s.c_str());
    rootName = s.Substr(0, colon);
    return s.Substr(colon + 1);
}

} // namespace

// ---------------------------------------------------------------------------------------
// zelStr

zelStr::zelStr(const char* pszText) : zelStr()
{
    Assign(pszText);
}

zelStr::zelStr(std::string_view text) : zelStr()
{
    Assign(text);
}

zelStr::zelStr(uint64_t qwCapacity) : zelStr()
{
    // A capacity of 16 or less stays inline; above that, the heap buffer is exactly qwCapacity
    // bytes, not rounded up to 32 as Resize would round it.
    if (qwCapacity > kInlineSize)
        SetHeap(AllocateZeroed(qwCapacity), qwCapacity);
}

zelStr::zelStr(const zelStr& other) : zelStr()
{
    // Goes through the C-string Assign, which measures other with strlen.
    Assign(other.m_pData);
}

zelStr::zelStr(zelStr&& other) noexcept : zelStr()
{
    *this = std::move(other);
}

zelStr::~zelStr()
{
    Clear();
}

zelStr& zelStr::operator=(const zelStr& other)
{
    // Assigning a string to itself changes nothing; View hands Assign the length directly.
    if (this != &other)
        Assign(other.View());
    return *this;
}

zelStr& zelStr::operator=(zelStr&& other) noexcept
{
    if (this == &other)
        return *this;
    // Clear frees this string's own heap buffer before it is replaced.
    Clear();
    // An inline source is copied and left as it is; a heap source hands over its buffer and is
    // reset to the empty inline state, so its destructor frees nothing.
    if (other.IsInline()) {
        std::memcpy(m_szInline, other.m_szInline, kInlineSize);
        m_qwLength = other.m_qwLength;
        return *this;
    }
    SetHeap(other.m_pData, other.m_qwCapacity);
    m_qwLength = other.m_qwLength;
    other.m_pData = other.m_szInline;
    other.m_qwCapacity = kInlineSize;
    other.m_qwLength = 0;
    return *this;
}

bool zelStr::PointsInside(const char* p) const noexcept
{
    // std::less gives a total order even for pointers into unrelated buffers, where the built-in <
    // is unspecified; the range covers the whole capacity, not just the text.
    std::less<const char*> less;
    return !less(p, m_pData) && less(p, m_pData + m_qwCapacity);
}

void zelStr::SetHeap(char* pBuffer, uint64_t qwCapacity) noexcept
{
    // Zeroing the inline bytes keeps them all NUL while the heap buffer is in use.
    std::memset(m_szInline, 0, kInlineSize);
    m_pData = pBuffer;
    m_qwCapacity = qwCapacity;
}

zelStr& zelStr::Assign(const char* pszText)
{
    if (pszText == nullptr) {
        // The whole capacity is zeroed, heap or inline, so no old byte stays after the terminator.
        std::memset(m_pData, 0, static_cast<size_t>(m_qwCapacity));
        m_qwLength = 0;
        return *this;
    }
    return Assign(std::string_view(pszText));
}

// The length is taken first and a text from inside this string is moved, not copied:
// a text that lies inside the buffer is never longer than it, so no resize can free it.
zelStr& zelStr::Assign(std::string_view text)
{
    const uint64_t n = BoundedLength(text);
    // Room is the length plus one for the NUL: a 20-byte text assigned to an inline string calls
    // Resize(21), which gives a 32-byte heap buffer, while a 15-byte text still fits inline.
    if (n + 1 > m_qwCapacity)
        Resize(n + 1, false);
    if (n != 0)
        std::memmove(m_pData, text.data(), static_cast<size_t>(n));
    m_pData[n] = '\0';
    m_qwLength = n;
    return *this;
}

void zelStr::Clear() noexcept
{
    if (!IsInline())
        std::free(m_pData);
    std::memset(m_szInline, 0, kInlineSize);
    m_pData = m_szInline;
    m_qwLength = 0;
    m_qwCapacity = kInlineSize;
}

void zelStr::Resize(uint64_t n, bool bKeep)
{
    if (n == 0)
        return;
    // A heap string never goes back inline: any n from 1 to 32 still gives a 32-byte heap buffer,
    // and the heap buffer may shrink and cut the text.
    const uint64_t qwNewCapacity = RoundTo32(n);
    if (IsInline()) {
        // An inline string already has 16 bytes, so a request that fits them changes nothing.
        if (n <= kInlineSize)
            return;
        char* pBuffer = AllocateZeroed(qwNewCapacity);
        uint64_t qwKept = 0;
        if (bKeep) {
            // Only the first 15 inline bytes can hold text; the 16th is kept for the terminator.
            qwKept = BoundedLength(std::string_view(m_szInline, kInlineSize - 1));
            std::memcpy(pBuffer, m_szInline, static_cast<size_t>(qwKept));
        }
        SetHeap(pBuffer, qwNewCapacity);
        m_qwLength = qwKept;
        return;
    }
    char* pBuffer = AllocateZeroed(qwNewCapacity);
    if (bKeep) {
        // Shrinking keeps at most capacity minus one bytes so that a NUL still fits: a 40-byte
        // text resized to 10 becomes a 31-byte text in a 32-byte buffer.
        const uint64_t qwCopy = std::min(m_qwLength, qwNewCapacity - 1);
        std::memcpy(pBuffer, m_pData, static_cast<size_t>(qwCopy));
    }
    std::free(m_pData);
    m_pData = pBuffer;
    m_qwCapacity = qwNewCapacity;
    // Because the new buffer is zeroed, strlen gives the kept length, which is 0 when nothing was
    // kept.
    m_qwLength = std::strlen(pBuffer);
}

// A text from inside this string is found again in the new buffer after a resize.
zelStr& zelStr::Append(const char* pszText)
{
    if (pszText == nullptr)
        return *this;
    const uint64_t n = std::strlen(pszText);
    if (n == 0)
        return *this;
    // The check counts the length, the NUL and the new bytes: an inline hello plus 12 bytes needs
    // 18, so Resize(18, true) moves the string to a 32-byte heap buffer.
    if (m_qwLength + 1 + n > m_qwCapacity) {
        // The offset has to be taken before Resize frees the old buffer, because the source may
        // lie in that buffer.
        const bool bInside = PointsInside(pszText);
        const uint64_t qwOffset = bInside ? static_cast<uint64_t>(pszText - m_pData) : 0;
        Resize(m_qwLength + 1 + n, true);
        if (bInside)
            pszText = m_pData + qwOffset;
    }
    std::memmove(m_pData + m_qwLength, pszText, static_cast<size_t>(n));
    m_qwLength += n;
    m_pData[m_qwLength] = '\0';
    return *this;
}

zelStr& zelStr::Append(const zelStr& other)
{
    return Append(other.m_pData);
}

// A NUL is not text: appending one changes nothing.
zelStr& zelStr::Append(char c)
{
    if (c == '\0')
        return *this;
    // Room for the character and its NUL: an inline string of 15 bytes needs 17 and moves to a
    // 32-byte buffer.
    if (m_qwLength + 2 > m_qwCapacity)
        Resize(m_qwLength + 2, true);
    m_pData[m_qwLength] = c;
    ++m_qwLength;
    m_pData[m_qwLength] = '\0';
    return *this;
}

const char& zelStr::operator[](uint64_t index) const
{
    zelAssertText(index <= m_qwLength, "index <= length");
    return m_pData[index];
}

char& zelStr::operator[](uint64_t index)
{
    zelAssertText(index <= m_qwLength, "index <= length");
    return m_pData[index];
}

bool zelStr::ContainsNoCase(const char* pszSub) const
{
    // A null text counts as found, and so does this string's own buffer; an empty text falls
    // through to a first window that matches at once.
    if (pszSub == nullptr || pszSub == m_pData)
        return true;
    const uint64_t n = std::strlen(pszSub);
    if (n > m_qwLength)
        return false;
    // Each start compares a full window with only A-Z folded, so the search makes up to length
    // times n comparisons.
    for (uint64_t start = 0; start + n <= m_qwLength; ++start) {
        uint64_t i = 0;
        while (i < n && zelAsciiLower(m_pData[start + i]) == zelAsciiLower(pszSub[i]))
            ++i;
        if (i == n)
            return true;
    }
    return false;
}

bool zelEqualsNoCase(const char* pszA, const char* pszB) noexcept
{
    if (pszA == pszB)
        return true;
    for (; *pszA != '\0' && *pszB != '\0'; ++pszA, ++pszB) {
        if (zelAsciiLower(*pszA) != zelAsciiLower(*pszB))
            return false;
    }
    // The loop stops at the first NUL of either string, and the two are equal only if both ended
    // together, so abc and abcd differ.
    return *pszA == *pszB;
}

uint64_t zelStr::LastSeparatorIndex() const
{
    // Scanning from the end makes the last separator win; an empty string returns kNpos at once.
    for (uint64_t i = m_qwLength; i > 0; --i) {
        if (IsSeparator(m_pData[i - 1]))
            return i - 1;
    }
    return kNpos;
}

zelStr zelStr::Substr(uint64_t pos, uint64_t count) const
{
    // A start at or past the length, including one equal to it, gives the empty string; count is
    // clamped to what remains, so kNpos reads to the end.
    if (pos >= m_qwLength)
        return zelStr();
    const uint64_t qwAvailable = m_qwLength - pos;
    return zelStr(std::string_view(m_pData + pos, static_cast<size_t>(std::min(count, qwAvailable))));
}

// Separators become '\\'; trailing ones go, except the one of a root ("\\", "C:\\" and
// a volume root keep theirs); runs collapse to one, apart from a UNC path's leading pair.
zelStr& zelStr::NormalizePath()
{
    // Traced through: C:/a//b/ gets backslashes, loses its trailing separator, then its doubled
    // one, and ends as C:\a\b.
    for (uint64_t i = 0; i < m_qwLength; ++i) {
        if (m_pData[i] == '/')
            m_pData[i] = '\\';
    }
    uint64_t end = m_qwLength;
    while (end > 0 && m_pData[end - 1] == '\\')
        --end;
    if (end < m_qwLength) {
        const bool bDriveRoot = end == 2 && IsAsciiLetter(m_pData[0]) && m_pData[1] == ':';
        const bool bVolumeRoot = end == kVolumeSeparatorIndex &&
                                 std::memcmp(m_pData, kVolumePrefix, kVolumePrefixLength) == 0;
        // A root keeps one trailing separator: C: followed by several separators becomes C:\, a
        // text of separators only becomes a single \, and a volume root cut to 48 bytes keeps its
        // separator.
        if (end == 0 || bDriveRoot || bVolumeRoot)
            ++end;
        // The cut bytes are zeroed so that nothing is left past the new terminator.
        std::memset(m_pData + end, 0, static_cast<size_t>(m_qwLength - end));
        m_qwLength = end;
    }
    // A leading pair of separators is kept as written so that a UNC server path survives;
    // collapsing starts after it.
    const uint64_t start = (m_qwLength >= 2 && m_pData[0] == '\\' && m_pData[1] == '\\') ? 2 : 0;
    uint64_t w = start;
    // w never passes r, so the text is compacted in place within the same buffer.
    for (uint64_t r = start; r < m_qwLength; ++r) {
        const char c = m_pData[r];
        if (c == '\\' && w > start && m_pData[w - 1] == '\\')
            continue;
        m_pData[w++] = c;
    }
    std::memset(m_pData + w, 0, static_cast<size_t>(m_qwLength - w));
    // The bytes past w are now zero, so strlen gives w as the new length.
    m_qwLength = std::strlen(m_pData);
    return *this;
}

zelStr& zelStr::AppendPath(const zelStr& other)
{
    // Appending a string to itself needs a copy, because the '/' added to this would otherwise
    // also appear in other.
    if (&other == this) {
        const zelStr copy(other);
        return AppendPath(copy);
    }
    // An empty string gets no separator; NormalizePath then turns '/' into '\' and collapses
    // doubled separators, so data plus x/y gives data\x\y.
    if (!IsEmpty())
        Append('/');
    Append(other);
    return NormalizePath();
}

zelStr zelStr::JoinPath(const char* pszOther) const
{
    zelStr result(*this);
    // A null pszOther is an empty zelStr; the '/' it still receives is trailing and NormalizePath
    // removes it, so a joined with null stays a.
    result.AppendPath(zelStr(pszOther));
    return result;
}

void zelStr::InsertSeparator(uint64_t pos)
{
    // A position past the length is ignored; a position equal to the length adds a separator at
    // the end.
    if (pos > m_qwLength)
        return;
    // The tail is copied out first because its bytes are about to be zeroed and Append may move
    // the buffer: ab with pos 1 becomes a\b.
    const zelStr tail(std::string_view(m_pData + pos, static_cast<size_t>(m_qwLength - pos)));
    std::memset(m_pData + pos, 0, static_cast<size_t>(m_qwLength - pos));
    m_qwLength = pos;
    Append('\\');
    Append(tail);
}

void zelStr::SplitBySeparators(zelArray<zelStr>& out) const
{
    bool bSeparatorMet = false;
    uint64_t runStart = 0;
    for (uint64_t i = 0; i < m_qwLength; ++i) {
        if (!IsSeparator(m_pData[i]))
            continue;
        // Results are appended to out, which is not cleared; empty runs between adjacent
        // separators add nothing, so \a\\b gives a and b.
        if (i > runStart)
            out.Append() = zelStr(std::string_view(m_pData + runStart, static_cast<size_t>(i - runStart)));
        bSeparatorMet = true;
        runStart = i + 1;
    }
    // The last run is added only once a separator has been seen, so text without any separator
    // yields no component, a case ParseDirectory handles itself.
    if (bSeparatorMet && runStart < m_qwLength)
        out.Append() = zelStr(std::string_view(m_pData + runStart, static_cast<size_t>(m_qwLength - runStart)));
}

zelStr operator+(const zelStr& lhs, const zelStr& rhs)
{
    zelStr result(lhs.c_str());
    result.Append(rhs);
    return result;
}

zelStr operator+(const zelStr& lhs, const char* rhs)
{
    zelStr result(lhs.c_str());
    result.Append(rhs);
    return result;
}

zelStr operator+(const char* lhs, const zelStr& rhs)
{
    zelStr result(lhs);
    result.Append(rhs);
    return result;
}

bool operator==(const zelStr& lhs, const zelStr& rhs) noexcept
{
    return lhs.View() == rhs.View();
}

bool operator==(const zelStr& lhs, const char* rhs) noexcept
{
    return std::strcmp(lhs.c_str(), rhs ? rhs : "") == 0;
}

// ---------------------------------------------------------------------------------------
// zelPath

zelPath::zelPath(std::string_view path)
{
    const zelStr rest = SplitRootName(zelStr(path), m_strRootName);
    zelStr directoryPart;
    zelStr filePart;
    if (rest.IsEmpty()) {
        if (!m_strRootName.IsEmpty())
            directoryPart = "\\";
    } else {
        const uint64_t separator = rest.LastSeparatorIndex();
        if (separator == zelStr::kNpos) {
            filePart = rest;
        } else {
            directoryPart = rest.Substr(0, separator + 1);
            filePart = rest.Substr(separator + 1);
        }
    }
    // ParseFile runs first because it may move a . or .. file part into the directory text that
    // ParseDirectory then splits.
    ParseFile(directoryPart, std::move(filePart));
    ParseDirectory(std::move(directoryPart));
}

// The directory text is split as a whole path would be (its root name first), so that a
// UNC or drive directory keeps its root.
zelPath::zelPath(std::string_view directory, std::string_view file)
{
    zelStr directoryText(directory);
    if (!directoryText.IsEmpty() && !IsSeparator(directoryText[directoryText.Length() - 1]))
        directoryText.Append('\\');
    zelStr directoryPart = SplitRootName(directoryText, m_strRootName);
    if (directoryPart.IsEmpty() && !m_strRootName.IsEmpty())
        directoryPart = "\\";

    zelStr fileText(file);
    const uint64_t separator = fileText.LastSeparatorIndex();
    ParseFile(directoryPart, separator == zelStr::kNpos ? std::move(fileText) : fileText.Substr(separator + 1));
    ParseDirectory(std::move(directoryPart));
}

void zelPath::ParseFile(zelStr& directoryPart, zelStr filePart)
{
    // A . or .. is a step between directories, not a file: a\.. gives the directory part a\.. and
    // no file name.
    if (filePart == "." || filePart == "..") {
        directoryPart.Append(filePart);
        filePart.Clear();
    }
    const char* pDot = std::strrchr(filePart.c_str(), '.');
    // The last dot splits name from extension unless it is the first byte: a.b.c gives a.b and c,
    // .cfg is a name with no extension, and a. has an empty extension while m_bHasExtension is
    // still true.
    if (pDot != nullptr && pDot != filePart.c_str()) {
        const uint64_t dot = static_cast<uint64_t>(pDot - filePart.c_str());
        m_strFileName = filePart.Substr(0, dot);
        m_strExtension = filePart.Substr(dot + 1);
        m_bHasExtension = true;
    } else {
        m_strFileName = filePart;
        m_strExtension.Clear();
        m_bHasExtension = false;
    }
}

void zelPath::ParseDirectory(zelStr directoryPart)
{
    // A doubled separator after a root is not a UNC server.
    if (IsUncPath(directoryPart))
        directoryPart = directoryPart.Substr(1);
    m_arrDirectories.Clear();
    if (directoryPart.IsEmpty()) {
        m_bIsRelative = true;
        return;
    }
    zelStr rootName;
    // A root name found here replaces the one from the constructor and marks the path absolute.
    const zelStr remaining = SplitRootName(directoryPart, rootName);
    if (!rootName.IsEmpty()) {
        m_strRootName = rootName;
        m_bIsRelative = false;
    }
    // With only a root name, the relative flag keeps its previous value.
    if (remaining.IsEmpty())
        return;
    // Absolute means the remainder starts with a separator: C:a\b keeps root C yet stays relative
    // and reads back as C:a\b.
    m_bIsRelative = !IsSeparator(remaining[0]);
    remaining.SplitBySeparators(m_arrDirectories);
    // A text with no separator, such as .. from the one-argument constructor, gets no component
    // from the split, so its non-separator bytes become the single component; a text of separators
    // only adds none.
    if (m_arrDirectories.IsEmpty()) {
        zelStr component;
        for (uint64_t i = 0; i < remaining.Length(); ++i) {
            if (!IsSeparator(remaining[i]))
                component.Append(remaining[i]);
        }
        if (!component.IsEmpty())
            m_arrDirectories.Append() = std::move(component);
    }
}

// The root name as written before the directories: "C:", "\\?\Volume{...}" or
// "\\server".
static zelStr FormatRootName(const zelStr& rootName)
{
    if (rootName.IsEmpty())
        return zelStr();
    // A one-byte root name is taken as a drive letter and gets its colon back.
    if (rootName.Length() == 1) {
        zelStr drive(rootName);
        drive.Append(':');
        return drive;
    }
    // Longer names are tried as a volume: with the prefix and a closing separator, Volume{GUID}
    // makes exactly the 49 bytes IsVolumePath needs, and any other name is written as a UNC
    // server.
    zelStr volume = "\\\\?\\" + rootName + "\\";
    if (IsVolumePath(volume))
        return "\\\\?\\" + rootName;
    return "\\\\" + rootName;
}

zelStr zelPath::GetDirectory() const
{
    zelStr directory = FormatRootName(m_strRootName);
    // An absolute path gets a separator after its root and each component is followed by one, so
    // root C with a and b gives C:\a\b\, while a relative path without a root starts with its
    // first component.
    if (!m_bIsRelative)
        directory.Append('\\');
    for (const zelStr& component : m_arrDirectories) {
        directory.Append(component);
        directory.Append('\\');
    }
    return directory;
}

zelStr zelPath::GetFileName() const
{
    zelStr fileName(m_strFileName);
    // The dot is written whenever the flag is set, so a. reads back as a. even though its
    // extension is empty.
    if (m_bHasExtension) {
        fileName.Append('.');
        fileName.Append(m_strExtension);
    }
    return fileName;
}

zelStr zelPath::GetFullPath() const
{
    return GetDirectory() + GetFileName();
}

// ---------------------------------------------------------------------------------------
// ResolveBasePath

// A path is below the base when it begins with the base at a component boundary: "data"
// holds "data/x" but not "database.txt".
static bool BeginsWithBase(std::string_view path, std::string_view base)
{
    // The comparison is byte for byte and case-sensitive; a path shorter than the base fails here.
    if (path.substr(0, base.size()) != base)
        return false;
    // When the base itself ends in a separator, any continuation counts, so data/ holds data/x.
    return path.size() == base.size() || IsSeparator(path[base.size()]) || IsSeparator(base.back());
}

zelStr ResolveBasePath(std::string_view path)
{
    // A null string from zf_basepath is treated as an empty base, which turns resolution off.
    const char* pszBase = zf_basepath.GetString(0);
    const std::string_view base = pszBase ? std::string_view(pszBase) : std::string_view();
    // The path is cut at its first NUL before any test.
    const std::string_view text = path.substr(0, BoundedLength(path));
    if (base.empty() || BeginsWithBase(text, base))
        return zelStr(text);
    // A path from the top of a file system is absolute.
    if (!text.empty() && IsSeparator(text[0]))
        return zelStr(text);
    const zelPath parsed(text);
    // A path with a root name comes back unchanged only when a separator follows the root, as in
    // C:\x.
    if (!parsed.m_strRootName.IsEmpty() && !parsed.m_bIsRelative)
        return zelStr(text);
    // The relative text is rebuilt from its parsed parts and joined under the base: base D:\game
    // and data/a.txt give D:\game\data\a.txt, and . and .. components are kept as they are, not
    // resolved.
    zelStr resolved(base);
    resolved.AppendPath(parsed.GetDirectory() + parsed.GetFileName());
    return resolved;
}
