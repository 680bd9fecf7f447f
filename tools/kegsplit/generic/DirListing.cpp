// POSIX directory search for the listing: opendir/readdir over the absolute path.
#include <dirent.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>

#include "DirListingSystem.h"

bool PrepareDirectoryListing(const char* path, std::string& location)
{
    struct stat info;
    // Fails both for a missing path and for a path that is not a directory.
    if (::stat(path, &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    char absolute[PATH_MAX];
    // realpath resolves relative parts and symbolic links into the absolute location that the
    // search then uses.
    if (::realpath(path, absolute) == nullptr)
        return false;
    location = absolute;
    return true;
}

bool ReadDirectoryNames(const std::string& location, std::vector<std::string>& names)
{
    DIR* dir = ::opendir(location.c_str());
    if (dir == nullptr)
        return false;
    while (const dirent* e = ::readdir(dir))
        names.emplace_back(e->d_name);
    ::closedir(dir);
    return true;
}
