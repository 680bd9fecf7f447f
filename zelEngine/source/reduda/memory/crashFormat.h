#pragma once
// The crash writer's formatter: printf-style formats with the conventions of the Windows
// wsprintf family, written into a caller's buffer without touching the heap, so that it
// can run in a signal handler or an exception filter.
//
// Conversions: %s, %c, %d, %i, %u, %o, %x, %X, %p (16 upper-case hexadecimal digits) and %%,
// each with the flags '-' and '0' and a width; "I64" before d, i, u, x or X takes a 64-bit
// argument, "l" and "h" are accepted and ignored. A null %s prints "(null)". At most
// MaxWrite characters are written; the text is always NUL-terminated.

#include <cstdarg>
#include <cstddef>

namespace zelCrashFormat
{
inline constexpr size_t MaxWrite = 1024;

// Formats into out (capacity bytes, NUL included); returns the number of characters
// written, not counting the NUL.
size_t Format(char* out, size_t capacity, const char* format, ...);
size_t FormatV(char* out, size_t capacity, const char* format, va_list args);
}
