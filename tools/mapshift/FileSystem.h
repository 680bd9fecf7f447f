// The few file-system calls of mapshift that differ between platforms. The
// implementations live in generic/ (POSIX) and windows/; CMake picks one.
//
// Paths are byte strings as the system's own calls take them on POSIX. On Windows they
// are UTF-8, opened through the UTF-16 calls; a path that is not valid UTF-8 is read in
// the system's ANSI code page, so that a script written in that code page still works.
#pragma once

#include <cstdio>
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

// fopen for a path in the form above.
FILE* OpenFile(const char* path, const char* mode);

// Removes a file; false when it cannot be removed.
bool RemoveFile(const char* path);

// The program's arguments, argv[0] included, in the form of the paths above (on Windows
// taken from the UTF-16 command line, which the ANSI argv would have mangled).
std::vector<std::string> ProgramArguments(int argc, char** argv);
