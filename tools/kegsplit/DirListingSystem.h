// What a directory listing asks of the operating system; one implementation per
// platform (generic/ and windows/DirListing.cpp).
#pragma once

#include <string>
#include <vector>

// Whether `path` names a directory that can be listed; fills `location` with what
// ReadDirectoryNames needs (the absolute path, or the search pattern built from it).
// False for a path that is not a directory or whose absolute form cannot be built.
bool PrepareDirectoryListing(const char* path, std::string& location);

// Every entry name of the directory, "." and ".." included, as UTF-8, in the order
// the system gives them. False when the directory cannot be read.
bool ReadDirectoryNames(const std::string& location, std::vector<std::string>& names);
