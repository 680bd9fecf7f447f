// The archive's LZSS variant: a flag byte announces eight items, bit 0 first; a set
// bit is a literal byte, a clear bit a two-byte match of 3 to 18 bytes copied from
// 1 to 4096 bytes back in the output.
#pragma once

#include <cstdint>
#include <cstddef>

// Decodes `input` into `output` of `outputSize` bytes. A stream that ends early leaves
// the rest zero, so the caller's buffer need not be cleared first. Returns false for a
// match that reaches before the first output byte; a match that would run past the
// end is cut at the end.
bool LzssDecode(uint8_t* output, const uint8_t* input, size_t outputSize, size_t inputLength);

// The largest output a packed stream of `inputLength` bytes can produce.
uint64_t LzssMaxOutput(uint64_t inputLength);
