#pragma once
// UTF-8 paths to UTF-16 for the Windows calls, and names back. A path that is not valid
// UTF-8 is refused rather than guessed at.

#include <string>

#include "reduda/text/kstring.h"

// false for null or invalid UTF-8 (out is then empty).
bool zelUtf8ToWide(const char* text, std::wstring& out);
// false when the text cannot be converted (out is then empty).
bool zelWideToUtf8(const wchar_t* text, zelStr& out);
