// Directory listing over the C runtime's wide-character directory search, handing out
// UTF-8 entry names. The entries of a directory are read when the listing starts and
// handed out sorted by name (the bytes of their UTF-8 form), as on every platform, so
// that everything built from a listing comes out the same on every machine.
#include "DirListing.h"

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Memory.h"
#include "Platform.h"
#include "WindowsPath.h"
#include "qstring.h"

struct DirEntry
{
    std::string name;
};

struct DirListing
{
    DirEntry entry;
    std::vector<std::string> names;  // the snapshot taken at the first read
    bool searchOpen = false;
    long position = 0;               // 0 before the first read, k after the k-th, -1 at the end
    qstring pattern;                 // absolute directory path, separator, "*"
};

namespace
{
void CloseSearch(DirListing* listing)
{
    listing->names.clear();
    listing->searchOpen = false;
}

bool StartSearch(DirListing* listing)
{
    std::wstring pattern;
    if (!Utf8ToWide(listing->pattern.c_str(), pattern))
        return false;
    _wfinddata64i32_t found;
    const intptr_t handle = _wfindfirst64i32(pattern.c_str(), &found);
    if (handle == -1)
        return false;
    do
        listing->names.push_back(WideToUtf8(found.name));
    while (_wfindnext64i32(handle, &found) == 0);
    _findclose(handle);
    std::sort(listing->names.begin(), listing->names.end());
    listing->searchOpen = true;
    return true;
}
}

DirListing* openDir(const char* path)
{
    if (path == nullptr || *path == '\0')
        return nullptr;
    std::wstring wide;
    if (!Utf8ToWide(path, wide))
        return nullptr;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return nullptr;
    qstring pattern;
    if (!MakeSearchPattern(path, pattern))
        return nullptr;
    DirListing* listing = ecnew<DirListing>();
    listing->pattern = static_cast<qstring&&>(pattern);
    return listing;
}

DirEntry* readDir(DirListing* listing)
{
    if (listing == nullptr || listing->position < 0)
        return nullptr;
    if (listing->position == 0 && !StartSearch(listing))
    {
        listing->position = -1;
        return nullptr;
    }
    if (size_t(listing->position) >= listing->names.size())
    {
        CloseSearch(listing);
        listing->position = -1;
        return nullptr;
    }
    listing->entry.name = listing->names[size_t(listing->position)];
    ++listing->position;
    return &listing->entry;
}

const char* entryName(const DirEntry* entry)
{
    return entry == nullptr ? "" : entry->name.c_str();
}

int closeDir(DirListing* listing)
{
    if (listing == nullptr)
        return 0;
    delete listing;
    return 1;
}

void rewindDir(DirListing* listing)
{
    if (listing == nullptr)
        return;
    CloseSearch(listing);
    listing->position = 0;
}

long tellDir(DirListing* listing)
{
    return listing == nullptr ? -1 : listing->position;
}

void seekDir(DirListing* listing, long position)
{
    if (listing == nullptr || position < -1)
        return;
    if (position == -1)
    {
        CloseSearch(listing);
        listing->position = -1;
        return;
    }
    rewindDir(listing);
    while (listing->position < position && readDir(listing) != nullptr)
    {
    }
}

void InstallDirListing(PlatformTable& table)
{
    table.openDir = openDir;
    table.readDir = readDir;
    table.closeDir = closeDir;
    table.rewindDir = rewindDir;
    table.tellDir = tellDir;
    table.seekDir = seekDir;
    table.entryName = entryName;
}
