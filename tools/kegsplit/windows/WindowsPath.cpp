#include "WindowsPath.h"

#include <windows.h>

#include <cstdlib>

#include "qstring.h"

bool Utf8ToWide(const char* text, std::wstring& wide)
{
    wide.clear();
    if (*text == '\0')
        return true;
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    if (units <= 0)
        return false;
    wide.resize(size_t(units));
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide.data(), units) != units)
        return false;
    wide.resize(size_t(units) - 1);  // the terminator stays outside the string's length
    return true;
}

std::string WideToUtf8(const wchar_t* text)
{
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1)
        return std::string();
    std::string narrow(size_t(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), bytes, nullptr, nullptr);
    narrow.resize(size_t(bytes) - 1);
    return narrow;
}

bool MakeSearchPattern(const char* path, qstring& pattern)
{
    // The wide form of _fullpath: the narrow one reads the path in the ANSI code page,
    // which mangles every non-ASCII character of a UTF-8 path.
    std::wstring wide;
    wchar_t absolute[MAX_PATH];
    if (!Utf8ToWide(path, wide) || wide.empty() || _wfullpath(absolute, wide.c_str(), MAX_PATH) == nullptr)
        return false;
    pattern.assign(WideToUtf8(absolute).c_str());
    if (!pattern.endsWith('\\') && !pattern.endsWith('/'))
        pattern.append('\\');
    pattern.append('*');
    return true;
}
