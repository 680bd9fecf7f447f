#include "FileSystem.h"

#include <cstring>

#include <windows.h>

const char kPathSeparator = '\\';

bool IsDirectory(const char* path)
{
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool ListDirectory(const char* directory, std::vector<std::string>& names)
{
    // The search pattern is the directory, a separator unless it already ends in one, and "*".
    char pattern[MAX_PATH];
    const size_t length = std::strlen(directory);
    const bool endsInSeparator = length > 0 && (directory[length - 1] == '\\' || directory[length - 1] == '/');
    const size_t needed = length + (endsInSeparator ? 1 : 2);
    if (needed >= sizeof(pattern))
        return false;
    std::memcpy(pattern, directory, length);
    size_t end = length;
    if (!endsInSeparator)
        pattern[end++] = '\\';
    pattern[end++] = '*';
    pattern[end] = '\0';

    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    do
    {
        names.emplace_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return true;
}

// Identifies a file by its volume and file index, which every path to it shares.
static bool FileIdentity(const char* path, BY_HANDLE_FILE_INFORMATION& info)
{
    HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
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
    if (!FileIdentity(first, a) || !FileIdentity(second, b))
        return false;
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}
