#include "ScriptReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "BoundedString.h"
#include "FileSystem.h"
#include "MapTables.h"

TextFile LoadTextFile(const char* path, size_t extra)
{
    TextFile result;
    FILE* file = OpenFile(path, "rb");
    if (!file)
        return result;
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        size = std::ftell(file);
    if (size > 0 && std::fseek(file, 0, SEEK_SET) == 0)
    {
        const size_t wanted = static_cast<size_t>(size);
        result.text = std::make_unique<char[]>(wanted + extra);
        const size_t got = std::fread(result.text.get(), 1, wanted, file);
        std::memset(result.text.get() + got, 0, extra);
        result.size = got;
    }
    std::fclose(file);
    return result;
}

static bool IsBlank(char c)
{
    const unsigned char byte = static_cast<unsigned char>(c);
    return byte >= 1 && byte <= 32;
}

static bool IsWordByte(char c)
{
    return static_cast<unsigned char>(c) > 32;
}

const char* ReadToken(const char* cursor, char* buffer, size_t capacity)
{
    size_t length = 0;
    auto put = [&](char c) {
        if (length + 1 < capacity)
            buffer[length++] = c;
    };
    if (capacity > 0)
        buffer[0] = '\0';
    if (!cursor)
        return nullptr;

    for (;;)
    {
        while (IsBlank(*cursor))
            ++cursor;
        if (*cursor == '\0')
            return nullptr;
        if (*cursor != '#')
            break;
        // A comment runs to the end of its line, whichever line end the file uses.
        while (*cursor != '\0' && *cursor != '\r' && *cursor != '\n')
            ++cursor;
    }

    if (*cursor == '"')
    {
        ++cursor;
        while (*cursor != '\0' && *cursor != '"')
            put(*cursor++);
        if (*cursor == '"')
            ++cursor;
    }
    else
    {
        while (IsWordByte(*cursor))
            put(*cursor++);
    }
    if (capacity > 0)
        buffer[length] = '\0';
    return cursor;
}

bool ScriptTokenizer::Next()
{
    cursor = ReadToken(cursor, token, sizeof(token));
    return cursor != nullptr;
}

bool SetArtDirectory(const char* argument)
{
    bool fits = true;
    if (argument[0] == ':')
    {
        fits = SafeStrCpy(ArtDirectory, sizeof(ArtDirectory), "./");
        ++argument;
    }
    fits = SafeStrCat(ArtDirectory, sizeof(ArtDirectory), argument) && fits;
    ReplaceChar(ArtDirectory, ':', '/');
    return fits;
}

namespace
{
struct SkippedSection
{
    const char* keyword;
    int arguments;
};

// Sections that carry data this converter does not use.
const SkippedSection kSkippedSections[] = {
    {">ARTLO", 1}, {">WAD", 1}, {">TRIGGER", 3}, {">YOFF", 1}, {">ZONE", 2},
};

// Reads (name, file) pairs. Returns true when it stopped at a name that begins with '>',
// which is left in the tokenizer for the caller to dispatch as a keyword.
bool ReadArtArray(ScriptTokenizer& tokens)
{
    for (;;)
    {
        if (!tokens.Next())
            return false;
        if (tokens.token[0] == '>')
            return true;
        const std::string name = tokens.token;
        if (!tokens.Next())
        {
            TextureNameTable.emplace(name, ".png");
            return false;
        }
        // emplace keeps the first file listed for a name.
        TextureNameTable.emplace(name, std::string(tokens.token) + ".png");
    }
}

bool ParseScript(const char* text)
{
    ScriptTokenizer tokens;
    tokens.cursor = text;
    bool fits = true;
    bool pending = false;  // a keyword already read by the art array
    for (;;)
    {
        if (!pending && !tokens.Next())
            break;
        pending = false;
        const char* keyword = tokens.token;
        if (EqualIgnoringCase(keyword, ">END"))
            break;
        if (EqualIgnoringCase(keyword, ">ARTHI"))
        {
            if (tokens.Next())
                fits = SetArtDirectory(tokens.token) && fits;
            continue;
        }
        if (EqualIgnoringCase(keyword, ">ARTARRAY"))
        {
            pending = ReadArtArray(tokens);
            continue;
        }
        for (const SkippedSection& section : kSkippedSections)
        {
            if (EqualIgnoringCase(keyword, section.keyword))
            {
                for (int i = 0; i < section.arguments; ++i)
                    tokens.Next();
                break;
            }
        }
    }
    return fits;
}
}

bool ReadScript(const char* path)
{
    const TextFile script = LoadTextFile(path, 1);
    if (!script.text)
        return false;
    return ParseScript(script.text.get());
}

bool BuildTexturePath(char* buffer, size_t capacity, const char* fileName, TexturePathPurpose purpose)
{
    if (capacity == 0)
        return false;
    // Every wall side builds several of these, so the parts are copied with their
    // lengths known rather than appended one by one. A part that does not fit is cut,
    // and the path is terminated either way.
    const std::string_view parts[] = {
        purpose == TexturePathPurpose::Sizes ? "./hiRes/" : "textures/vx8/",
        LastPathComponent(ArtDirectory),
        fileName,
    };
    size_t length = 0;
    for (const std::string_view part : parts)
    {
        const size_t count = std::min(part.size(), capacity - 1 - length);
        std::memcpy(buffer + length, part.data(), count);
        length += count;
        if (count < part.size())
        {
            buffer[length] = '\0';
            return false;
        }
    }
    buffer[length] = '\0';
    return true;
}
