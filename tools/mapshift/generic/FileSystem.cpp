/*
 * POSIX versions of the file-system helpers. stat answers the directory and same-file questions,
 * opendir and readdir collect the entry names, and the file calls pass straight to fopen and
 * remove. ProgramArguments copies argv as given.
 */
#include "FileSystem.h"

#include <dirent.h>
#include <sys/stat.h>

const char kPathSeparator = '/';

bool IsDirectory(const char* path)
{
    struct stat info;
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

bool ListDirectory(const char* directory, std::vector<std::string>& names)
{
    DIR* dir = opendir(directory);
    if (!dir)
        return false;
    // readdir also yields "." and "..". Names are appended after whatever the vector already
    // holds, in the order the directory gives them.
    while (const dirent* entry = readdir(dir))
        names.emplace_back(entry->d_name);
    closedir(dir);
    return true;
}

bool IsSameFile(const char* first, const char* second)
{
    struct stat a;
    struct stat b;
    if (stat(first, &a) != 0 || stat(second, &b) != 0)
        return false;
    // The same device and inode means one file, even when it is reached by two different paths.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

FILE* OpenFile(const char* path, const char* mode)
{
    return std::fopen(path, mode);
}

bool RemoveFile(const char* path)
{
    return std::remove(path) == 0;
}

std::vector<std::string> ProgramArguments(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
}
