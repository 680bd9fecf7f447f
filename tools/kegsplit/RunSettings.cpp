/*
 * Gives the two run settings their defaults: big-endian content, transparent index 255.
 */
#include "RunSettings.h"

bool ContentLittleEndian = false;
uint8_t TransparentIndex = 255;
