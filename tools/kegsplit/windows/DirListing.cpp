// Windows directory search for the listing: the C runtime's wide-character search over
// the absolute path followed by "*", with names handed on as UTF-8.
#include <io.h>
#include <windows.h>

#include "DirListingSystem.h"
#include "WindowsPath.h"
#include "qstring.h"

bool PrepareDirectoryListing(const char* path, std::string& location)
{
    std::wstring wide;
    if (!Utf8ToWide(path, wide))
        return false;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return false;
    qstring pattern;
    if (!MakeSearchPattern(path, pattern))
        return false;
    location = pattern.c_str();
    return true;
}

bool ReadDirectoryNames(const std::string& location, std::vector<std::string>& names)
{
    std::wstring pattern;
    if (!Utf8ToWide(location.c_str(), pattern))
        return false;
    _wfinddata64i32_t found;
    const intptr_t handle = _wfindfirst64i32(pattern.c_str(), &found);
    if (handle == -1)
        return false;
    do
        names.push_back(WideToUtf8(found.name));
    while (_wfindnext64i32(handle, &found) == 0);
    _findclose(handle);
    return true;
}
