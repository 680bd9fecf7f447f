#pragma once
// The engine writes paths with '\'; the POSIX calls get them with '/'. A Linux name that
// holds '\' is therefore out of the engine's reach.

#include <string>

inline std::string zelPosixPath(const char* path)
{
    std::string result(path != nullptr ? path : "");
    for (char& c : result)
        if (c == '\\')
            c = '/';
    return result;
}
