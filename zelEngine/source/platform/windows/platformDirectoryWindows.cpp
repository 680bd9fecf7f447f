// The Windows directory iterator and its factory.
#include "platform/windows/platformDirectoryWindows.h"

#include <cerrno>
#include <cstdlib>
#include <new>
#include <string>

#include "platform/windows/wideText.h"
#include "platform/windows/windowsIncludes.h"

namespace
{
// The one factory instance the base class points to, so that platform-neutral code can create
// Windows iterators without naming this type.
constinit zelPlatformDirectoryFactory<zelPlatformDirectoryWindows> s_directoryFactory;
}

template <>
zelPlatformDirectory* zelPlatformDirectoryFactory<zelPlatformDirectoryWindows>::Create()
{
    // nothrow makes an allocation failure return null instead of throwing.
    return new (std::nothrow) zelPlatformDirectoryWindows();
}

constinit zelPlatformDirectoryFactoryBase* zelPlatformDirectoryFactoryBase::pInstance = &s_directoryFactory;

bool zelPlatformDirectoryWindows::Open(const char* path)
{
    // Each method clears errno first, so a caller sees only the error of this call.
    errno = 0;
    if (path == nullptr) {
        errno = EFAULT;
        return false;
    }
    if (*path == '\0') {
        errno = ENOTDIR;
        return false;
    }
    std::wstring wide;
    if (!zelUtf8ToWide(path, wide)) {
        errno = EILSEQ;
        return false;
    }
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        m_hSearch = -1;
        errno = ENOENT;
        return false;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        errno = ENOTDIR;
        return false;
    }
    // The full path in a buffer of the C library's own making: no length limit.
    wchar_t* absolute = _wfullpath(nullptr, wide.c_str(), 0);
    if (absolute == nullptr)
        return false;
    const bool converted = zelWideToUtf8(absolute, m_strPattern);
    std::free(absolute);
    if (!converted) {
        errno = EILSEQ;
        return false;
    }
    // Adds a backslash unless a separator already ends the path, so "C:\games" and "C:\games\"
    // both become "C:\games\*".
    if (!m_strPattern.IsEmpty()) {
        const char last = m_strPattern[m_strPattern.Length() - 1];
        if (last != '\\' && last != '/')
            m_strPattern += '\\';
    }
    m_strPattern += '*';
    // Open only builds the pattern. The search starts on the first Next, and position 0 means it
    // has not started yet.
    m_hSearch = -1;
    m_iPosition = 0;
    m_entry.m_strName.Clear();
    return true;
}

zelPlatformDirEntry* zelPlatformDirectoryWindows::Next()
{
    errno = 0;
    // Position -1 means the listing ended or failed, and every later call returns null until
    // Rewind or Seek.
    if (m_iPosition < 0)
        return nullptr;
    if (m_iPosition == 0) {
        std::wstring pattern;
        if (!zelUtf8ToWide(m_strPattern.c_str(), pattern)) {
            errno = EILSEQ;
            m_iPosition = -1;
            return nullptr;
        }
        m_hSearch = _wfindfirst64i32(pattern.c_str(), &m_findData);
        if (m_hSearch == -1) {
            m_iPosition = -1;
            return nullptr;
        }
        m_iPosition = 1;
    } else {
        if (_wfindnext64i32(m_hSearch, &m_findData) != 0) {
            // Running out of entries is a normal end, so errno is cleared and only a real failure
            // leaves it set. It is saved across _findclose so that call cannot change it.
            if (GetLastError() == ERROR_NO_MORE_FILES)
                errno = 0;
            const int saved = errno;
            _findclose(m_hSearch);
            errno = saved;
            m_hSearch = -1;
            m_iPosition = -1;
            return nullptr;
        }
        ++m_iPosition;
    }
    // The same entry object is filled on every call, so the name behind a returned pointer is
    // overwritten by the next Next.
    zelWideToUtf8(m_findData.name, m_entry.m_strName);
    return &m_entry;
}

int32_t zelPlatformDirectoryWindows::Close()
{
    errno = 0;
    const int32_t result = m_hSearch != -1 ? _findclose(m_hSearch) : 0;
    // Close destroys the iterator, so the pointer must not be used afterwards.
    delete this;
    return result;
}

void zelPlatformDirectoryWindows::Rewind()
{
    errno = 0;
    if (m_hSearch != -1)
        _findclose(m_hSearch);
    m_hSearch = -1;
    m_iPosition = 0;
}

int32_t zelPlatformDirectoryWindows::Tell()
{
    errno = 0;
    // Counts the entries returned so far: 0 before the first, 3 after three.
    return m_iPosition;
}

void zelPlatformDirectoryWindows::Seek(int32_t position)
{
    errno = 0;
    if (position < -1) {
        errno = EINVAL;
        return;
    }
    if (position == -1) {
        if (m_hSearch != -1)
            _findclose(m_hSearch);
        m_hSearch = -1;
        m_iPosition = -1;
        return;
    }
    Rewind();
    // Replays the listing from the start. Seek(3) rewinds and calls Next three times, and ends at
    // position -1 if the listing is shorter.
    while (m_iPosition < position && Next() != nullptr) {
    }
}
