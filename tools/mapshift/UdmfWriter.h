// Writes the map held in the tables as a UDMF text map in the "dvre" namespace, wrapped
// in a PWAD of three lumps: MAP01, TEXTMAP and ENDMAP.
#pragma once

#include <string_view>

#include "TextBuffer.h"

enum class UdmfWriteResult
{
    kWritten,
    kTexturePathTooLong,  // an output texture path does not fit its buffer; no file is made
    kWriteFailed,         // the file cannot be created, or a write, flush or close fails
};

// Puts the map's text together, then creates the file and writes the map. A partly
// written file is removed.
UdmfWriteResult WriteUDMFWAD(const char* path);

// True when value equals def within a relative tolerance of 0.0001 (of the larger of 1,
// |value| and |def|). A NaN never holds; an infinite value holds against a finite default.
bool NearlyEqual(double value, double def);

// The block groups, one block per record of their table, appended to the TEXTMAP text.
void WriteThingBlocks(TextBuffer& out);
void WriteVertexBlocks(TextBuffer& out);
void WriteLinedefBlocks(TextBuffer& out);  // computes each linedef's scales just before its block
bool WriteSidedefBlocks(TextBuffer& out);  // false when a texture path does not fit
bool WriteSectorBlocks(TextBuffer& out);   // false when a texture path does not fit

// The line forms of a block.
void BeginBlock(TextBuffer& out, std::string_view name, int index);
void EndBlock(TextBuffer& out);
void WriteIntField(TextBuffer& out, std::string_view name, int value);
void WriteIntField(TextBuffer& out, std::string_view name, int value, int def);
// Appends the value with six decimals and a '.', exactly as std::to_chars writes it in
// the fixed format.
void PutFixed6(TextBuffer& out, double value);
void WriteFloatField(TextBuffer& out, std::string_view name, double value, double def);
void WriteBoolField(TextBuffer& out, std::string_view name, bool value);
void WriteStringField(TextBuffer& out, std::string_view name, const char* text);
