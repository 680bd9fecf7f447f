// Paths at the Windows boundary. Every path kegsplit handles is UTF-8; the wide-character
// calls of the system and the C runtime see it as UTF-16.
#pragma once

#include <string>

class qstring;

// UTF-8 (code page 65001) to UTF-16. False for text that is not valid UTF-8: a lenient
// conversion would put replacement characters in its place and name another file.
bool Utf8ToWide(const char* text, std::wstring& wide);

// UTF-16 to UTF-8.
std::string WideToUtf8(const wchar_t* text);

// The search pattern that lists the directory `path`: its absolute form, a backslash
// unless it already ends in a separator, and "*". False when the path cannot be made
// absolute within MAX_PATH characters, rather than falling back to the bare "*" of
// the current directory.
bool MakeSearchPattern(const char* path, qstring& pattern);
