/*
 * Converts text between UTF-8 and UTF-16 with the system's two-call pattern: the first call sizes
 * the output, counting the terminator, and the second fills it.
 */
#include "platform/windows/wideText.h"

#include "platform/windows/windowsIncludes.h"

bool zelUtf8ToWide(const char* text, std::wstring& out)
{
    out.clear();
    if (text == nullptr)
        return false;
    if (*text == '\0')
        return true;
    // Length -1 converts the terminator too, so for "ab" count is 3; the final resize drops the
    // terminator, leaving 2.
    const int count = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    if (count <= 0)
        return false;
    out.resize(static_cast<size_t>(count));
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, out.data(), count) != count) {
        out.clear();
        return false;
    }
    out.resize(static_cast<size_t>(count) - 1);
    return true;
}

bool zelWideToUtf8(const wchar_t* text, zelStr& out)
{
    out.Clear();
    if (text == nullptr)
        return false;
    if (*text == L'\0')
        return true;
    const int count = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (count <= 0)
        return false;
    // One byte beyond count; out is assigned only once both calls succeed, so a failure leaves it
    // empty.
    zelStr buffer(static_cast<uint64_t>(count) + 1);
    if (WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer.Data(), count, nullptr, nullptr) != count)
        return false;
    out = buffer.c_str();
    return true;
}
