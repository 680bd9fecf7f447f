// The two run settings of kegsplit, set from the command line before any mode runs.
#pragma once

#include <cstdint>

// Multi-byte fields inside map, texture, sprite and shape resources are big-endian
// unless this is set (-little). The archive's own header and index are always
// little-endian.
extern bool ContentLittleEndian;

// The palette index drawn transparent by the keyed-palette PNG profile (-transp).
extern uint8_t TransparentIndex;
