// Reads a map's .scrpt script: the directory of its high-resolution art (">ARTHI") and
// the table from the map's texture names to PNG file names (">ARTARRAY"). Also builds
// the texture paths that follow from those two.
#pragma once

#include <cstddef>
#include <memory>

// A whole text file in memory, followed by `extra` zero bytes.
struct TextFile
{
    std::unique_ptr<char[]> text;
    size_t size = 0;
};

// An unopenable or empty file gives no text and size 0. The text ends at the bytes
// actually read.
TextFile LoadTextFile(const char* path, size_t extra);

// Reads the next token from `cursor` into `buffer` (cut to capacity - 1 bytes, the rest
// consumed). Returns the new cursor, or null when no token was left.
const char* ReadToken(const char* cursor, char* buffer, size_t capacity);

constexpr size_t kTokenCapacity = 2048;

struct ScriptTokenizer
{
    const char* cursor = nullptr;
    char token[kTokenCapacity] = {};

    // Reads the next token into `token`; false once the text is used up.
    bool Next();
};

// Fills ArtDirectory and TextureNameTable from the script. False when the script cannot
// be opened or is empty, or when its art directory does not fit its buffer.
bool ReadScript(const char* path);

// Applies an ">ARTHI" argument: a leading ':' restarts the directory at "./", anything
// else is appended; every ':' then becomes '/'. False when the result does not fit.
bool SetArtDirectory(const char* argument);

enum class TexturePathPurpose
{
    Sizes,        // "./hiRes/" + art directory's last component + file
    OutputNames,  // "textures/vx8/" + art directory's last component + file
};

constexpr size_t kSizePathCapacity = 1024;
constexpr size_t kOutputNameCapacity = 256;

// Builds the path of a texture's PNG for the given purpose. False when it does not fit.
bool BuildTexturePath(char* buffer, size_t capacity, const char* fileName, TexturePathPurpose purpose);
