// Writes the map held in the tables as a UDMF text map in the "dvre" namespace, wrapped
// in a PWAD of three lumps: MAP01, TEXTMAP and ENDMAP.
#pragma once

#include <cstdio>

// Creates the file and writes the map. False when the file cannot be created, a write,
// seek or close fails, or a texture path does not fit its buffer; a partly written file
// is removed.
bool WriteUDMFWAD(const char* path);

// True when value equals def within a relative tolerance of 0.0001 (of the larger of 1,
// |value| and |def|). A NaN never holds; an infinite value holds against a finite default.
bool NearlyEqual(double value, double def);

// The block groups, one block per record of their table.
void WriteThingBlocks(FILE* file);
void WriteVertexBlocks(FILE* file);
void WriteLinedefBlocks(FILE* file);  // computes each linedef's scales just before its block
bool WriteSidedefBlocks(FILE* file);  // false when a texture path does not fit
bool WriteSectorBlocks(FILE* file);   // false when a texture path does not fit

// The line forms of a block.
void BeginBlock(FILE* file, const char* name, int index);
void EndBlock(FILE* file);
void WriteIntField(FILE* file, const char* name, int value);
void WriteIntField(FILE* file, const char* name, int value, int def);
void WriteFloatField(FILE* file, const char* name, double value, double def);
void WriteBoolField(FILE* file, const char* name, bool value);
void WriteStringField(FILE* file, const char* name, const char* text);
