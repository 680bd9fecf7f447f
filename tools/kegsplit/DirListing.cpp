// An opendir-style listing over the platform's directory search. The entries of a
// directory are read when the listing starts and handed out sorted by name (the bytes
// of their UTF-8 form), so that everything built from a listing comes out the same on
// every machine.
#include "DirListing.h"

#include <algorithm>
#include <string>
#include <vector>

#include "DirListingSystem.h"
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
    long position = 0;               // 0 before the first read, k after the k-th, -1 at the end
    std::string location;            // what the platform's search starts from
};

namespace
{
void CloseSearch(DirListing* listing)
{
    listing->names.clear();
}

bool StartSearch(DirListing* listing)
{
    if (!ReadDirectoryNames(listing->location, listing->names))
        return false;
    std::sort(listing->names.begin(), listing->names.end());
    return true;
}
}

DirListing* openDir(const char* path)
{
    if (path == nullptr || *path == '\0')
        return nullptr;
    std::string location;
    if (!PrepareDirectoryListing(path, location))
        return nullptr;
    DirListing* listing = ecnew<DirListing>();
    listing->location = std::move(location);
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
