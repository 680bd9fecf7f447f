/*
 * Implements qstring's growth, copying and formatting on top of the inline buffer and zeroed heap
 * block. grow and moveToHeap are the only functions that enlarge the buffer, and append, insert,
 * vformat and appendMoved call them with the exact shortfall. takeOver hands a heap block from one
 * string to another without copying it. truncate, clear and vformat zero the bytes they drop, so
 * the zero tail that append(char) relies on holds after each call.
 */
#include "qstring.h"

#include <cstdio>
#include <cstring>

#include "Memory.h"
#include "Platform.h"

qstring::qstring()
{
    resetInline();
}

// A capacity of up to 16 stays inline; a larger one gets a heap block of exactly startSize bytes,
// which formatted uses to size its result.
qstring::qstring(uint32_t startSize)
{
    resetInline();
    if (startSize > InlineSize)
    {
        m_buffer = static_cast<char*>(E_Calloc(startSize));
        m_size = startSize;
    }
}

qstring::qstring(const char* text) : qstring()
{
    append(text);
}

qstring::qstring(const qstring& other) : qstring()
{
    append(other.c_str());
}

qstring::qstring(qstring&& other) noexcept : qstring()
{
    takeOver(other);
}

qstring::~qstring()
{
    if (!isInline())
        E_Free(m_buffer);
}

qstring& qstring::operator=(const qstring& other)
{
    return assign(other.c_str());
}

void qstring::resetInline()
{
    std::memset(m_inline, 0, InlineSize);
    m_buffer = m_inline;
    m_length = 0;
    m_size = InlineSize;
}

qstring& qstring::takeOver(qstring& other)
{
    if (&other == this)
        return *this;
    if (!isInline())
        E_Free(m_buffer);
    resetInline();
    // An inline text is copied whole, zero tail included, while a heap block is taken over
    // directly. Resetting other afterwards means its destructor frees nothing.
    if (other.isInline())
    {
        std::memcpy(m_inline, other.m_inline, InlineSize);
        m_length = other.m_length;
    }
    else
    {
        m_buffer = other.m_buffer;
        m_length = other.m_length;
        m_size = other.m_size;
    }
    other.resetInline();
    return *this;
}

void qstring::moveToHeap(uint32_t n)
{
    if (!isInline())
        return;
    char* block = static_cast<char*>(E_Calloc(n));
    std::memcpy(block, m_inline, m_length);
    m_buffer = block;
    m_size = n;
}

void qstring::grow(uint32_t n)
{
    // From inline, the new heap block is 16 + n bytes: a buffer 5 bytes short of room goes from 16
    // to 21 bytes.
    if (n == 0)
        return;
    if (isInline())
    {
        moveToHeap(InlineSize + n);
        return;
    }
    m_buffer = static_cast<char*>(E_Realloc(m_buffer, size_t(m_size) + n));
    // realloc leaves the new bytes undefined, so they are zeroed to keep the tail clear.
    std::memset(m_buffer + m_size, 0, n);
    m_size += n;
}

qstring& qstring::append(const char* text)
{
    const size_t textLength = std::strlen(text);
    // The count includes the terminator: 10 characters plus 10 more need 21 bytes, so an inline
    // string grows by 5.
    const size_t needed = size_t(m_length) + textLength + 1;
    if (needed > m_size)
    {
        // `text` may point into our own buffer, which growing can move.
        const size_t offset = size_t(text - m_buffer);
        const bool inside = text >= m_buffer && text < m_buffer + m_size;
        grow(uint32_t(needed - m_size));
        if (inside)
            text = m_buffer + offset;
    }
    std::memmove(m_buffer + m_length, text, textLength);
    m_buffer[m_length + textLength] = '\0';
    // The length of the terminated result: the old text holds no NUL and the appended
    // one none before its end. Counted, not measured, so that building a long text
    // from many pieces does not scan it again at every piece.
    m_length += uint32_t(textLength);
    return *this;
}

qstring& qstring::append(char c)
{
    // Doubles the capacity once only the terminator's byte is left, so a 15-character inline text
    // moves to a 32-byte block. The zero tail then ends the text.
    if (m_length >= m_size - 1)
        grow(m_size);
    m_buffer[m_length++] = c;
    return *this;
}

void qstring::clear()
{
    std::memset(m_buffer, 0, m_size);
    m_length = 0;
}

qstring& qstring::assign(const char* text)
{
    // Assigning a string its own text changes nothing; without this check, clear would wipe the
    // source before it is copied.
    if (text == m_buffer)
        return *this;
    if (m_length != 0)
        clear();
    return append(text);
}

qstring& qstring::insert(const char* text, uint32_t position)
{
    // position must be below the length, so inserting at the end or into an empty string is a
    // fatal error.
    if (position >= m_length)
        fatalError("qstring::insert: position out of range");
    const size_t textLength = std::strlen(text);
    const size_t needed = size_t(m_length) + textLength + 1;
    if (needed > m_size)
        grow(uint32_t(needed - m_size));
    std::memmove(m_buffer + position + textLength, m_buffer + position, m_length - position);
    std::memcpy(m_buffer + position, text, textLength);
    m_length += uint32_t(textLength);
    m_buffer[m_length] = '\0';
    return *this;
}

qstring& qstring::truncate(uint32_t position)
{
    // The new length must be shorter than the old one; the dropped bytes are zeroed.
    if (position >= m_length)
        fatalError("qstring::truncate: position out of range");
    std::memset(m_buffer + position, 0, m_length - position);
    m_length = position;
    return *this;
}

qstring& qstring::appendMoved(qstring&& temporary)
{
    if (m_length == 0)
        return takeOver(temporary);
    if (m_buffer == temporary.m_buffer)
        return append(temporary.c_str());
    const size_t needed = size_t(m_length) + temporary.m_length + 1;
    // When our buffer is too small but the temporary's capacity holds both texts, ours is put in
    // front of the temporary's and its block is taken over. Example: 20 characters plus 30 in a
    // 64-byte block need 51 bytes. An empty temporary never gets here, because our own text always
    // fits, so insert's range check holds.
    if (needed > m_size && needed <= temporary.m_size)
    {
        temporary.insert(m_buffer, 0);
        return takeOver(temporary);
    }
    return append(temporary.c_str());
}

qstring qstring::concat(const char* text) const
{
    qstring result(*this);
    result.append(text);
    return result;
}

qstring& qstring::vformat(const char* fmt, va_list args)
{
    // vsnprintf consumes a va_list, so the length is measured on a copy and args stays fresh for
    // the real write.
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, fmt, measure);
    va_end(measure);
    if (length < 0)
        return *this;
    if (uint32_t(length) + 1 > m_size)
        grow(uint32_t(length) + 1 - m_size);
    std::memset(m_buffer, 0, m_size);
    std::vsnprintf(m_buffer, m_size, fmt, args);
    m_length = uint32_t(length);
    return *this;
}

qstring& qstring::format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    vformat(fmt, args);
    va_end(args);
    return *this;
}

qstring qstring::formatted(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, fmt, measure);
    va_end(measure);
    if (length < 0)
    {
        va_end(args);
        return emptyString();
    }
    qstring result(uint32_t(length) + 1);
    std::vsnprintf(result.m_buffer, result.m_size, fmt, args);
    va_end(args);
    result.m_length = uint32_t(length);
    return result;
}

bool qstring::endsWith(char c) const
{
    return m_length != 0 && m_buffer[m_length - 1] == c;
}

bool qstring::operator==(const char* text) const
{
    return std::strcmp(m_buffer, text) == 0;
}

const qstring& qstring::emptyString()
{
    static const qstring empty;
    return empty;
}

static qstring JoinPathText(const char* left, const char* right)
{
    qstring result(left);
    // The slash is added only after a non-empty left part: "maps" and "e1m1" give "maps/e1m1",
    // while "" and "x" give "x".
    if (!result.empty())
        result.append('/');
    result.append(right);
    NormaliseSlashes(result);
    return result;
}

qstring qstring::joinPath(const qstring& left, const char* right)
{
    return JoinPathText(left.c_str(), right);
}

qstring qstring::joinPath(const qstring& left, const qstring& right)
{
    return JoinPathText(left.c_str(), right.c_str());
}

qstring qstring::joinPath(const char* left, const qstring& right)
{
    return JoinPathText(left, right.c_str());
}

static bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

void NormaliseSlashes(qstring& text)
{
    char* s = text.data();
    uint32_t length = text.length();
    // Only two equal leading separators mark a network path; a slash followed by a backslash does
    // not.
    const bool network = length > 2 && IsSeparator(s[0]) && s[0] == s[1];
    const char separator = network ? '\\' : '/';

    for (uint32_t i = 0; i < length; ++i)
        if (IsSeparator(s[i]))
            s[i] = separator;

    while (length > 0 && s[length - 1] == separator)
        --length;

    // Collapse runs; a network path keeps its two leading separators.
    uint32_t out = network ? (length < 2 ? length : 2) : 0;
    for (uint32_t in = out; in < length; ++in)
    {
        if (s[in] == separator && out > 0 && s[out - 1] == separator)
            continue;
        s[out++] = s[in];
    }
    // text.length() still holds the old length, so truncate zeroes everything dropped, trimmed
    // trailing separators included. For example, "a\b//c/" becomes "a/b/c", keeping 5 of 7 bytes,
    // and a lone "/" becomes empty.
    if (out < text.length())
        text.truncate(out);
}
