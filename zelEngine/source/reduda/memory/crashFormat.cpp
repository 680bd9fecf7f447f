/*
 * Expands a printf-style format into a caller's fixed buffer without using the heap. FormatV walks
 * the format once. Literal characters go straight to the sink. Each '%' is parsed as flags, width,
 * an optional size prefix and a conversion, and the argument is turned into text or digits and
 * handed to PutPadded. zelCrashSink alone enforces the output bound, so every writer above it can
 * call Put freely and surplus characters are dropped instead of overrunning. Finish must come
 * last: it adds the NUL and gives the stored length.
 */
#include "reduda/memory/crashFormat.h"

#include <cstdint>

namespace
{
// Bounded writer: once the limit is reached, further characters are discarded and the length stops
// growing, so the reported length is what was actually stored.
class zelCrashSink
{
public:
    // With capacity 0 the pointer is null and the limit stays 0, so Put stores nothing and Finish
    // writes no NUL. Otherwise one byte is kept back for the NUL and the limit is capped at
    // MaxWrite: capacity 8 gives a limit of 7, capacity 5000 a limit of 1024.
    zelCrashSink(char* out, size_t capacity) : m_pOut(capacity == 0 ? nullptr : out)
    {
        if (capacity != 0)
            m_uLimit = capacity - 1 < zelCrashFormat::MaxWrite ? capacity - 1 : zelCrashFormat::MaxWrite;
    }
    void Put(char c)
    {
        if (m_uLength < m_uLimit)
            m_pOut[m_uLength++] = c;
    }
    void Repeat(char c, int count)
    {
        for (int i = 0; i < count; ++i)
            Put(c);
    }
    size_t Finish()
    {
        // m_uLength never exceeds m_uLimit, which is at most capacity - 1, so the NUL always fits.
        if (m_pOut)
            m_pOut[m_uLength] = '\0';
        return m_uLength;
    }

private:
    char* m_pOut;
    size_t m_uLimit = 0;
    size_t m_uLength = 0;
};

// Writes the digits of value in base into digits (backwards from its end); returns the count.
int Digits(uint64_t value, unsigned base, bool bUpper, char* digits)
{
    const char* set = bUpper ? "0123456789ABCDEF" : "0123456789abcdef";
    int count = 0;
    // A do-while, so that zero still yields the single digit '0'; 24 slots hold the 22 octal
    // digits of the largest 64-bit value.
    do {
        digits[count++] = set[value % base];
        value /= base;
    } while (value != 0);
    return count;
}

void PutPadded(zelCrashSink& sink, const char* text, int length, bool bNegative, int width, bool bLeft, bool bZero)
{
    // The sign goes before zero padding but after space padding, and '-' overrides '0': "%05d" of
    // -42 has total 3 and pad 2, giving "-0042", while "%5d" gives "  -42".
    const int total = length + (bNegative ? 1 : 0);
    const int pad = width > total ? width - total : 0;
    if (!bLeft && !bZero)
        sink.Repeat(' ', pad);
    if (bNegative)
        sink.Put('-');
    if (!bLeft && bZero)
        sink.Repeat('0', pad);
    for (int i = 0; i < length; ++i)
        sink.Put(text[i]);
    if (bLeft)
        sink.Repeat(' ', pad);
}
} // namespace

size_t zelCrashFormat::FormatV(char* out, size_t capacity, const char* format, va_list args)
{
    zelCrashSink sink(out, capacity);
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            sink.Put(*p);
            continue;
        }
        // Flags may come in any order and repeat; each one only sets its boolean.
        ++p;
        bool bLeft = false;
        bool bZero = false;
        for (;; ++p) {
            if (*p == '-')
                bLeft = true;
            else if (*p == '0')
                bZero = true;
            else
                break;
        }
        int width = 0;
        while (*p >= '0' && *p <= '9')
            width = width * 10 + (*p++ - '0');
        bool b64 = false;
        // Short-circuit evaluation stops at the first mismatch, so this never reads past a
        // terminating NUL.
        if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
            b64 = true;
            p += 3;
        } else if (*p == 'l' || *p == 'h') {
            ++p;
        }
        char digits[24];
        switch (*p) {
        // A format that ends inside a conversion stops output here, and nothing of the partial
        // specifier is written.
        case '\0':
            return sink.Finish();
        case '%':
            sink.Put('%');
            break;
        case 'c': {
            const char c = static_cast<char>(va_arg(args, int));
            PutPadded(sink, &c, 1, false, width, bLeft, false);
            break;
        }
        case 's': {
            const char* text = va_arg(args, const char*);
            if (!text)
                text = "(null)";
            int length = 0;
            while (text[length])
                ++length;
            PutPadded(sink, text, length, false, width, bLeft, false);
            break;
        }
        case 'd':
        case 'i': {
            const int64_t value = b64 ? va_arg(args, int64_t) : va_arg(args, int);
            // Negating in unsigned arithmetic also covers the most negative 64-bit value, whose
            // magnitude has no signed form.
            const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
            char reversed[24];
            const int count = Digits(magnitude, 10, false, reversed);
            for (int i = 0; i < count; ++i)
                digits[i] = reversed[count - 1 - i];
            PutPadded(sink, digits, count, value < 0, width, bLeft, bZero);
            break;
        }
        case 'u':
        case 'o':
        case 'x':
        case 'X':
        case 'p': {
            uint64_t value = 0;
            if (*p == 'p') {
                value = reinterpret_cast<uintptr_t>(va_arg(args, void*));
                // Pointers ignore any flags and width they were given and always print 16
                // zero-padded upper-case hexadecimal digits.
                width = 16;
                bZero = true;
                bLeft = false;
            } else {
                value = b64 ? va_arg(args, uint64_t) : va_arg(args, unsigned);
            }
            char reversed[24];
            const unsigned base = *p == 'u' ? 10 : (*p == 'o' ? 8 : 16);
            const int count = Digits(value, base, *p == 'X' || *p == 'p', reversed);
            for (int i = 0; i < count; ++i)
                digits[i] = reversed[count - 1 - i];
            PutPadded(sink, digits, count, false, width, bLeft, bZero);
            break;
        }
        default:
            // An unknown conversion is written as it stands.
            sink.Put('%');
            sink.Put(*p);
            break;
        }
    }
    return sink.Finish();
}

size_t zelCrashFormat::Format(char* out, size_t capacity, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const size_t length = FormatV(out, capacity, format, args);
    va_end(args);
    return length;
}
