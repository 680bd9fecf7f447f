// The few file-system queries of the map driver that differ between platforms. The
// implementations live in generic/ (POSIX) and windows/; CMake picks one.
#pragma once

#include <string>
#include <vector>

// The separator put between a directory and an entry's name.
extern const char kPathSeparator;

// True when the path names a directory, whatever its other attributes.
bool IsDirectory(const char* path);

// Appends the names of the directory's entries (in the order the system gives them) to
// `names`. False when the directory cannot be read.
bool ListDirectory(const char* directory, std::vector<std::string>& names);

// True when both paths exist and name the same file.
bool IsSameFile(const char* first, const char* second);
