/*
 * Windows versions of the file functions, which take narrow paths from the rest of mapshift. Each
 * path goes through WidePath: strict UTF-8 first, then the ANSI code page when its bytes are not
 * valid UTF-8. The wide path is passed to the Win32 or CRT call, and any names that come back are
 * turned into UTF-8 by Utf8. An empty wide result counts as a failed conversion, so the callers
 * refuse it instead of opening "".
 */
#include "FileSystem.h"

#include <cstring>

#include <windows.h>
#include <shellapi.h>

const char kPathSeparator = '\\';

namespace
{
// The UTF-16 form of a path: read as UTF-8, or in the ANSI code page when its bytes
// are not valid UTF-8.
std::wstring WidePath(const char* path)
{
    if (*path == '\0')
        return std::wstring();
    // MB_ERR_INVALID_CHARS makes the UTF-8 pass fail on a bad byte; the ANSI pass takes any byte,
    // so it is the fallback.
    for (const UINT codePage : {UINT(CP_UTF8), UINT(CP_ACP)})
    {
        const DWORD flags = codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
        const int units = MultiByteToWideChar(codePage, flags, path, -1, nullptr, 0);
        if (units <= 0)
            continue;
        std::wstring wide(static_cast<size_t>(units), L'\0');
        if (MultiByteToWideChar(codePage, flags, path, -1, wide.data(), units) != units)
            continue;
        wide.resize(static_cast<size_t>(units) - 1);
        return wide;
    }
    return std::wstring();
}

std::string Utf8(const wchar_t* text)
{
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // 0 means the conversion failed and 1 is only the NUL, so both give an empty string.
    if (bytes <= 1)
        return std::string();
    std::string narrow(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), bytes, nullptr, nullptr);
    narrow.resize(static_cast<size_t>(bytes) - 1);
    return narrow;
}
}

bool IsDirectory(const char* path)
{
    const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool ListDirectory(const char* directory, std::vector<std::string>& names)
{
    // The search pattern is the directory, a separator unless it already ends in one, and "*".
    std::wstring pattern = WidePath(directory);
    // A non-empty directory whose conversion failed is refused; an empty one gives the pattern
    // "*", which searches the current directory.
    if (pattern.empty() && *directory != '\0')
        return false;
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/')
        pattern += L'\\';
    pattern += L'*';
    // For example, "maps" becomes "maps\*"; a pattern of MAX_PATH units or more is refused.
    if (pattern.size() >= MAX_PATH)
        return false;

    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    do
    {
        names.push_back(Utf8(found.cFileName));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return true;
}

// Identifies a file by its volume and file index, which every path to it shares.
static bool FileIdentity(const char* path, BY_HANDLE_FILE_INFORMATION& info)
{
    // Access 0 only reads metadata, and FILE_FLAG_BACKUP_SEMANTICS lets a directory be opened as
    // well.
    HANDLE file = CreateFileW(WidePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const BOOL ok = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    return ok != 0;
}

bool IsSameFile(const char* first, const char* second)
{
    BY_HANDLE_FILE_INFORMATION a;
    BY_HANDLE_FILE_INFORMATION b;
    // If either path cannot be opened, the result is false, so two paths to a missing file never
    // match.
    if (!FileIdentity(first, a) || !FileIdentity(second, b))
        return false;
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

FILE* OpenFile(const char* path, const char* mode)
{
    const std::wstring widePath = WidePath(path);
    const std::wstring wideMode = WidePath(mode);
    if (widePath.empty())
        return nullptr;
    return _wfopen(widePath.c_str(), wideMode.c_str());
}

bool RemoveFile(const char* path)
{
    const std::wstring wide = WidePath(path);
    return !wide.empty() && _wremove(wide.c_str()) == 0;
}

std::vector<std::string> ProgramArguments(int argc, char** argv)
{
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    // If the UTF-16 split disagrees with argv's count, the narrow argv is kept unchanged.
    if (wide == nullptr || count != argc)
    {
        if (wide != nullptr)
            LocalFree(wide);
        return std::vector<std::string>(argv, argv + argc);
    }
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(Utf8(wide[i]));
    LocalFree(wide);
    return arguments;
}
