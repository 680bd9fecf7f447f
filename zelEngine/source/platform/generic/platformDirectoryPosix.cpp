// The POSIX directory iterator and its factory.
#include "platform/generic/platformDirectoryPosix.h"

#include <dirent.h>
#include <locale.h>
#include <wctype.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cwctype>
#include <new>
#include <string>
#include <vector>

#include "platform/generic/posixPath.h"

namespace
{
constinit zelPlatformDirectoryFactory<zelPlatformDirectoryPosix> s_directoryFactory;

// The upper-case form of one UTF-16 code unit as an NTFS directory orders names: lower-case
// letters with a simple upper-case mapping fold to it, read from the built-in C.UTF-8
// locale so that the process's own locale plays no part. Like the Windows table, it
// leaves title-case letters, the micro sign, and letters whose upper case is ASCII
// (dotless i, long s) as they are. Without that locale only 'a'-'z' fold.
uint32_t FoldUnit(uint32_t unit)
{
    if (unit >= 'a' && unit <= 'z')
        return unit - ('a' - 'A');
    if (unit < 0x80 || unit == 0xB5 || (unit >= 0xD800 && unit <= 0xDFFF))
        return unit;
    static const locale_t s_locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    // A title-case letter has a lower-case form other than itself.
    if (s_locale == locale_t(nullptr) || !::iswlower_l(static_cast<wint_t>(unit), s_locale) ||
        static_cast<uint32_t>(::towlower_l(static_cast<wint_t>(unit), s_locale)) != unit)
        return unit;
    const uint32_t upper = static_cast<uint32_t>(::towupper_l(static_cast<wint_t>(unit), s_locale));
    return upper < 0x80 || upper > 0xFFFF ? unit : upper;
}

// The UTF-16 code units of a UTF-8 name, each folded to upper case. A byte that does not
// begin a valid sequence stands for U+FFFD.
std::u16string SortKey(const std::string& name)
{
    std::u16string key;
    key.reserve(name.size());
    const auto* p = reinterpret_cast<const unsigned char*>(name.data());
    const auto* end = p + name.size();
    while (p < end) {
        uint32_t code = *p;
        int extra = 0;
        uint32_t least = 0;
        if (code >= 0xF0 && code <= 0xF4) {
            extra = 3;
            code &= 0x07;
            least = 0x10000;
        } else if (code >= 0xE0 && code <= 0xEF) {
            extra = 2;
            code &= 0x0F;
            least = 0x800;
        } else if (code >= 0xC2 && code <= 0xDF) {
            extra = 1;
            code &= 0x1F;
            least = 0x80;
        } else if (code >= 0x80) {
            extra = -1;
        }
        bool valid = extra >= 0 && end - p > extra;
        for (int i = 1; valid && i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                valid = false;
            else
                code = (code << 6) | (p[i] & 0x3F);
        }
        if (valid && (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)))
            valid = false;
        if (!valid) {
            key.push_back(u'\xFFFD');
            ++p;
            continue;
        }
        p += extra + 1;
        if (code >= 0x10000) {
            code -= 0x10000;
            key.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            key.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            key.push_back(static_cast<char16_t>(FoldUnit(code)));
        }
    }
    return key;
}

struct SortableName
{
    int rank;  // "." 0, ".." 1, every other name 2
    std::u16string key;
    std::string name;
};

bool ComesBefore(const SortableName& a, const SortableName& b)
{
    if (a.rank != b.rank)
        return a.rank < b.rank;
    if (a.key != b.key)
        return a.key < b.key;
    return a.name < b.name;
}
}

template <>
zelPlatformDirectory* zelPlatformDirectoryFactory<zelPlatformDirectoryPosix>::Create()
{
    return new (std::nothrow) zelPlatformDirectoryPosix();
}

constinit zelPlatformDirectoryFactoryBase* zelPlatformDirectoryFactoryBase::pInstance = &s_directoryFactory;

bool zelPlatformDirectoryPosix::Open(const char* path)
{
    errno = 0;
    if (path == nullptr) {
        errno = EFAULT;
        return false;
    }
    if (*path == '\0') {
        errno = ENOTDIR;
        return false;
    }
    const std::string posixPath = zelPosixPath(path);
    struct stat info;
    if (::stat(posixPath.c_str(), &info) != 0) {
        errno = ENOENT;
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    std::string absolute;
    if (posixPath[0] != '/') {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof(cwd)) == nullptr)
            return false;
        absolute = cwd;
        if (absolute.back() != '/')
            absolute += '/';
    }
    absolute += posixPath;
    if (absolute.back() != '/')
        absolute += '/';
    m_strLocation = absolute.c_str();
    for (uint64_t i = 0; i < m_strLocation.Length(); ++i)
        if (m_strLocation[i] == '/')
            m_strLocation[i] = '\\';
    m_arrNames.Clear();
    m_iPosition = 0;
    m_entry.m_strName.Clear();
    return true;
}

zelPlatformDirEntry* zelPlatformDirectoryPosix::Next()
{
    errno = 0;
    if (m_iPosition < 0)
        return nullptr;
    if (m_iPosition == 0) {
        DIR* pDir = ::opendir(zelPosixPath(m_strLocation.c_str()).c_str());
        if (pDir == nullptr) {
            m_iPosition = -1;
            return nullptr;
        }
        std::vector<SortableName> names;
        int readError = 0;
        for (;;) {
            errno = 0;
            const dirent* pEntry = ::readdir(pDir);
            if (pEntry == nullptr) {
                readError = errno;
                break;
            }
            std::string name(pEntry->d_name);
            const int rank = name == "." ? 0 : name == ".." ? 1 : 2;
            names.push_back({rank, SortKey(name), std::move(name)});
        }
        ::closedir(pDir);
        // A search that failed part-way delivers nothing rather than a partial listing.
        if (readError != 0) {
            errno = readError;
            m_iPosition = -1;
            return nullptr;
        }
        errno = 0;
        std::sort(names.begin(), names.end(), ComesBefore);
        m_arrNames.Clear();
        for (const SortableName& name : names)
            m_arrNames.Append() = name.name.c_str();
    }
    if (static_cast<uint32_t>(m_iPosition) >= m_arrNames.Length()) {
        m_arrNames.Clear();
        m_iPosition = -1;
        return nullptr;
    }
    m_entry.m_strName = m_arrNames[static_cast<uint32_t>(m_iPosition)];
    ++m_iPosition;
    return &m_entry;
}

int32_t zelPlatformDirectoryPosix::Close()
{
    errno = 0;
    delete this;
    return 0;
}

void zelPlatformDirectoryPosix::Rewind()
{
    errno = 0;
    m_arrNames.Clear();
    m_iPosition = 0;
}

int32_t zelPlatformDirectoryPosix::Tell()
{
    errno = 0;
    return m_iPosition;
}

void zelPlatformDirectoryPosix::Seek(int32_t position)
{
    errno = 0;
    if (position < -1) {
        errno = EINVAL;
        return;
    }
    if (position == -1) {
        m_arrNames.Clear();
        m_iPosition = -1;
        return;
    }
    Rewind();
    while (m_iPosition < position && Next() != nullptr) {
    }
}
