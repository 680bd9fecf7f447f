// qstring: the small string class behind every path and message of kegsplit.
//
// Texts of up to 15 characters live in a 16-byte inline buffer; longer texts move
// to a zeroed heap block. Every byte behind the text is kept zero, so appending a
// single character needs no explicit terminator.
#pragma once

#include <cstdarg>
#include <cstdint>

class qstring
{
public:
    static constexpr uint32_t InlineSize = 16;

    qstring();
    explicit qstring(uint32_t startSize);
    explicit qstring(const char* text);
    qstring(const qstring& other);
    qstring(qstring&& other) noexcept;
    ~qstring();

    qstring& operator=(const qstring& other);
    qstring& operator=(qstring&& other) noexcept { return takeOver(other); }
    qstring& operator=(const char* text) { return assign(text); }

    const char* c_str() const { return m_buffer; }
    char* data() { return m_buffer; }
    uint32_t length() const { return m_length; }
    uint32_t size() const { return m_size; }
    bool empty() const { return m_length == 0; }
    bool isInline() const { return m_buffer == m_inline; }
    char operator[](uint32_t i) const { return m_buffer[i]; }

    qstring& takeOver(qstring& other);
    void moveToHeap(uint32_t n);
    void grow(uint32_t n);
    qstring& append(const char* text);
    qstring& append(char c);
    qstring& assign(const char* text);
    qstring& insert(const char* text, uint32_t position);
    qstring& truncate(uint32_t position);
    void clear();
    qstring& appendMoved(qstring&& temporary);
    qstring concat(const char* text) const;

    qstring& format(const char* fmt, ...) __attribute__((format(gnu_printf, 2, 3)));
    qstring& vformat(const char* fmt, va_list args);
    static qstring formatted(const char* fmt, ...) __attribute__((format(gnu_printf, 1, 2)));

    bool endsWith(char c) const;

    static qstring joinPath(const qstring& left, const char* right);
    static qstring joinPath(const qstring& left, const qstring& right);
    static qstring joinPath(const char* left, const qstring& right);

    // The value a failed formatting yields; lives for the whole process.
    static const qstring& emptyString();

    qstring& operator+=(const char* text) { return append(text); }
    qstring& operator+=(char c) { return append(c); }
    qstring& operator+=(qstring&& temporary) { return appendMoved(static_cast<qstring&&>(temporary)); }
    qstring operator+(const char* text) const { return concat(text); }

    bool operator==(const char* text) const;

private:
    void resetInline();

    char m_inline[InlineSize];
    char* m_buffer;
    uint32_t m_length;
    uint32_t m_size;
};

// Normalises path separators in place: '\\' becomes '/' (or, for a network path
// that begins with two separators, '/' becomes '\\'), trailing separators are
// removed and runs of separators collapse to one.
void NormaliseSlashes(qstring& text);
