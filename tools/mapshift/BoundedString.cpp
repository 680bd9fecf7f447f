/*
 * String helpers over fixed buffers: a copy and an append that stop at the capacity and report
 * whether the text fit, an in-place character swap, a path's last component and an ASCII-only
 * case-insensitive compare.
 */
#include "BoundedString.h"

#include <cstring>

bool SafeStrCpy(char* buffer, size_t capacity, const char* text)
{
    if (capacity == 0)
        return false;
    buffer[0] = '\0';
    return SafeStrCat(buffer, capacity, text);
}

bool SafeStrCat(char* buffer, size_t capacity, const char* text)
{
    if (capacity == 0)
        return false;
    // strnlen stops at capacity, so a buffer with no terminator is not read past; it is then ended
    // at its last byte and the append refused.
    const size_t length = strnlen(buffer, capacity);
    if (length >= capacity)
    {
        buffer[capacity - 1] = '\0';
        return false;
    }
    // With capacity 8 holding "abc", room is 4, so appending "defgh" stores "defg", leaves
    // "abcdefg" and returns false.
    const size_t room = capacity - length - 1;
    const size_t wanted = std::strlen(text);
    const size_t count = wanted < room ? wanted : room;
    std::memcpy(buffer + length, text, count);
    buffer[length + count] = '\0';
    buffer[capacity - 1] = '\0';
    return count == wanted;
}

void ReplaceChar(char* text, char from, char to)
{
    for (; *text; ++text)
    {
        if (*text == from)
            *text = to;
    }
}

const char* LastPathComponent(const char* text)
{
    const char* component = text;
    for (const char* p = text; *p; ++p)
    {
        if ((*p == '/' || *p == '\\') && p[1] != '\0')
            component = p + 1;
    }
    return component;
}

static char FoldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualIgnoringCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
    {
        if (FoldAscii(*a) != FoldAscii(*b))
            return false;
    }
    // Equal only when both texts end together, so "wa" against "wad" gives false.
    return *a == *b;
}
