// Directory listing over POSIX opendir/readdir. The entries of a directory are read
// when the listing starts and handed out sorted by name, so that everything built
// from a listing comes out the same on every machine.
#include "DirListing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "Memory.h"
#include "Platform.h"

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
    std::string path;                // absolute directory path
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
    DIR* dir = ::opendir(listing->path.c_str());
    if (dir == nullptr)
        return false;
    while (const dirent* e = ::readdir(dir))
        listing->names.emplace_back(e->d_name);
    ::closedir(dir);
    std::sort(listing->names.begin(), listing->names.end());
    listing->searchOpen = true;
    return true;
}
}

DirListing* openDir(const char* path)
{
    if (path == nullptr || *path == '\0')
        return nullptr;
    struct stat info;
    if (::stat(path, &info) != 0 || !S_ISDIR(info.st_mode))
        return nullptr;
    char absolute[PATH_MAX];
    if (::realpath(path, absolute) == nullptr)
        return nullptr;
    DirListing* listing = ecnew<DirListing>();
    listing->path = absolute;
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
