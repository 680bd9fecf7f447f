// The system's errors on Windows: GetLastError and the text FormatMessageW has for it,
// in UTF-8 and without its closing line end.
#include "ProgramEnd.h"

#include <windows.h>

#include <iterator>

unsigned long LastSystemError()
{
    return GetLastError();
}

std::string SystemErrorText(unsigned long ulError)
{
    wchar_t text[512];
    DWORD units = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ulError, 0,
                                 text, static_cast<DWORD>(std::size(text)), nullptr);
    while (units > 0 && (text[units - 1] == L'\n' || text[units - 1] == L'\r' || text[units - 1] == L' '))
        --units;
    if (units == 0)
        return "no text for this code";
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(units), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(units), utf8.data(), bytes, nullptr, nullptr);
    return utf8;
}
