// Bounded string operations over fixed-size buffers. Every copy and append stops at the
// buffer's capacity and leaves the buffer terminated; the result says whether the whole
// text fit, so callers can refuse a path that would otherwise be cut into another one.
#pragma once

#include <cstddef>

// Copies at most capacity - 1 bytes and terminates. True when all of text fit.
bool SafeStrCpy(char* buffer, size_t capacity, const char* text);

// Appends at most capacity - (current length) - 1 bytes and terminates the buffer at
// capacity - 1. True when all of text fit.
bool SafeStrCat(char* buffer, size_t capacity, const char* text);

// Replaces every occurrence of `from` in place.
void ReplaceChar(char* text, char from, char to);

// The text after the last '/' or '\\' that still has a character behind it, so a
// trailing separator stays: "./Art/Hi/" gives "Hi/", "./Art/Hi" gives "Hi".
const char* LastPathComponent(const char* text);

// Compares two texts folding only the ASCII letters.
bool EqualIgnoringCase(const char* a, const char* b);
