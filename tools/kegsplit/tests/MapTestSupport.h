// Helpers of the map tests: an archive of hand-made lumps, a capture of node-builder
// starts in place of the real one, field readers for the files the writers produce, and
// the wait for the real node builders.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "KegArchive.h"
#include "KegBuilder.h"
#include "NodeBuilder.h"
#include "TestUtil.h"
#include "WadLumps.h"

namespace maptest
{
using kegtest::Bytes;

// Writes the builder's archive into the working directory and opens it.
inline void OpenArchive(const kegtest::KegBuilder& keg, KegArchive& archive, const char* name = "lumps.keg")
{
    ASSERT_TRUE(keg.writeTo(name));
    ASSERT_TRUE(archive.Open(name));
}

// A lump with a leading count word followed by `words`, big-endian.
inline Bytes CountedLump(uint32_t count, const std::vector<uint32_t>& words, bool little = false)
{
    kegtest::ByteWriter w(little);
    w.u32(count);
    for (uint32_t word : words)
        w.u32(word);
    return w.take();
}

inline Bytes Words(const std::vector<uint32_t>& words, bool little = false)
{
    kegtest::ByteWriter w(little);
    for (uint32_t word : words)
        w.u32(word);
    return w.take();
}

// Replaces the node builder's system calls for the life of the object: the program
// path is `programPath`, and every start is recorded instead of run.
class NodeBuilderCapture
{
public:
    struct Start
    {
        std::string program;
        std::vector<std::string> argv;
    };

    explicit NodeBuilderCapture(std::string programPath = "/nowhere/kegsplit", bool startSucceeds = true)
        : m_saved(NodeBuilderSystem())
    {
        Current() = this;
        m_programPath = std::move(programPath);
        m_startSucceeds = startSucceeds;
        NodeBuilderSystem() = NodeBuilderCalls{ExecutablePath, StartProcess};
    }
    ~NodeBuilderCapture()
    {
        NodeBuilderSystem() = m_saved;
        Current() = nullptr;
    }
    NodeBuilderCapture(const NodeBuilderCapture&) = delete;
    NodeBuilderCapture& operator=(const NodeBuilderCapture&) = delete;

    // Keeps the real process start, only the program path is replaced.
    void useRealStart() { NodeBuilderSystem().startProcess = m_saved.startProcess; }
    // The program path cannot be found; the system reports `errorCode`.
    void failPath(unsigned long errorCode) { m_pathError = errorCode; }

    std::vector<Start> starts;

private:
    static NodeBuilderCapture*& Current()
    {
        static NodeBuilderCapture* current = nullptr;
        return current;
    }

    static bool ExecutablePath(qstring& path, unsigned long& errorCode)
    {
        if (Current()->m_pathError != 0)
        {
            errorCode = Current()->m_pathError;
            return false;
        }
        path = Current()->m_programPath.c_str();
        return true;
    }

    static bool StartProcess(const char* program, const char* const* argv)
    {
        Start start{program, {}};
        for (const char* const* a = argv; *a != nullptr; ++a)
            start.argv.push_back(*a);
        Current()->starts.push_back(start);
        return Current()->m_startSucceeds;
    }

    NodeBuilderCalls m_saved;
    std::string m_programPath;
    bool m_startSucceeds = true;
    unsigned long m_pathError = 0;
};

// Little-endian fields of the files the writers produce.
inline int32_t ReadI32(const Bytes& b, size_t p)
{
    return int32_t(uint32_t(b[p]) | uint32_t(b[p + 1]) << 8 | uint32_t(b[p + 2]) << 16 | uint32_t(b[p + 3]) << 24);
}

inline int16_t ReadI16(const Bytes& b, size_t p)
{
    return int16_t(uint16_t(b[p] | b[p + 1] << 8));
}

inline uint16_t ReadU16(const Bytes& b, size_t p)
{
    return uint16_t(b[p] | b[p + 1] << 8);
}


// Reads a map WAD, whose directory follows the header and precedes the lump data
// (the reader of WadLumps.h takes the packer's layout, directory last).
inline kegtest::WadContents ReadMapWad(const std::filesystem::path& path)
{
    kegtest::WadContents wad;
    const Bytes file = kegtest::ReadFile(path);
    if (file.size() < 12)
    {
        wad.error = "shorter than a header";
        return wad;
    }
    wad.identification.assign(file.begin(), file.begin() + 4);
    const uint32_t count = uint32_t(ReadI32(file, 4));
    wad.directoryOffset = uint32_t(ReadI32(file, 8));
    if (uint64_t(wad.directoryOffset) + 16 * uint64_t(count) > file.size())
    {
        wad.error = "the directory runs past the end";
        return wad;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        const size_t entry = wad.directoryOffset + size_t(i) * 16;
        kegtest::WadLump lump;
        lump.offset = uint32_t(ReadI32(file, entry));
        lump.size = uint32_t(ReadI32(file, entry + 4));
        std::memcpy(lump.nameField.data(), &file[entry + 8], 8);
        lump.name.assign(lump.nameField.data(), strnlen(lump.nameField.data(), 8));
        if (uint64_t(lump.offset) + lump.size > file.size())
        {
            wad.error = "lump " + lump.name + " runs past the end";
            return wad;
        }
        lump.data.assign(file.begin() + lump.offset, file.begin() + lump.offset + lump.size);
        wad.lumps.push_back(std::move(lump));
    }
    wad.ok = true;
    return wad;
}

// The ten lumps of a one-room map (big-endian), in the order of the kegnums after the
// map's own: vertexes, sectors, sidedefs, linedefs, blockmap, segs, subsectors,
// nodes, reject, things. A square room of four one-sided walls, its one subsector
// under one node, one 1 x 1 blockmap block, two things (one of them a movie).
inline std::vector<Bytes> OneRoomLumps()
{
    const uint32_t unit = 0x10000;
    return {
        Words({0, 0, 0, 128 * unit, 128 * unit, 128 * unit, 128 * unit, 0}),
        CountedLump(1, {0, 96 * unit, 0, 0, 0, 0, 1, 2, 160, 0, 0}),
        CountedLump(4, {0, 0, 0xFFFFFFFF, 0xFFFFFFFF, 3, 0, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF, 3, 0,
                        0, 0, 0xFFFFFFFF, 0xFFFFFFFF, 3, 0, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF, 3, 0}),
        CountedLump(4, {0, 1, 1, 0, 0, 0, 0xFFFFFFFF, 1, 2, 1, 0, 0, 1, 0xFFFFFFFF, 2, 3, 1, 0, 0, 2, 0xFFFFFFFF,
                        3, 0, 1, 0, 0, 3, 0xFFFFFFFF}),
        Words({0xFFF80000, 0xFFF80000, 1, 1, 5, 0, 1, 2, 3, 0xFFFFFFFF}),
        CountedLump(4, {0, 1, 0x40000000, 0, 0, 0, 1, 2, 0, 0, 1, 0, 2, 3, 0xC0000000, 0, 2, 0, 3, 0, 0x80000000, 0,
                        3, 0}),
        CountedLump(1, {4, 0}),
        CountedLump(1, {0, 0, 0, 128 * unit, 128 * unit, 0, 0, 128 * unit, 128 * unit, 0, 0, 128 * unit, 0x8000,
                        0x8000}),
        Bytes{0},
        CountedLump(2, {64 * unit, 64 * unit, 0x40000000, 0x20000001, 32 * unit, 32 * unit, 4, 2800}),
    };
}

// Stores a map at `kegnum`: an empty texture set there (no textures, no animations)
// and the lumps after it; `absent` lumps (by position in OneRoomLumps) are left out.
inline void AddMap(kegtest::KegBuilder& keg, uint32_t kegnum, const std::vector<Bytes>& lumps,
                   const std::vector<size_t>& absent = {})
{
    keg.group(1, kegnum);
    keg.raw(Words({0, 0}));
    for (size_t i = 0; i < lumps.size(); ++i)
    {
        if (std::find(absent.begin(), absent.end(), i) != absent.end())
            keg.absent();
        else
            keg.raw(lumps[i]);
    }
}

inline std::string MapName(uint32_t number)
{
    char name[8];
    std::snprintf(name, sizeof name, "MAP%02u", number);
    return name;
}

// The counts of a ZNODES lump in the extended GL form ("XGLN"), when the lump is whole.
struct GLNodeCounts
{
    bool whole = false;
    uint32_t subsectors = 0, segs = 0, nodes = 0;
};

inline GLNodeCounts ReadGLNodes(const Bytes& lump)
{
    GLNodeCounts counts;
    if (lump.size() < 12 || std::string(lump.begin(), lump.begin() + 4) != "XGLN")
        return counts;
    // "XGLN", original vertex count, new vertex count, the new vertexes (two 16.16 each)
    const uint64_t newVertexes = uint32_t(ReadI32(lump, 8));
    uint64_t p = 12 + 8 * newVertexes;
    if (p + 4 > lump.size())
        return counts;
    counts.subsectors = uint32_t(ReadI32(lump, p));
    p += 4 + 4 * uint64_t(counts.subsectors);
    if (p + 4 > lump.size())
        return counts;
    counts.segs = uint32_t(ReadI32(lump, p));
    p += 4 + 11 * uint64_t(counts.segs);
    if (p + 4 > lump.size())
        return counts;
    counts.nodes = uint32_t(ReadI32(lump, p));
    p += 4 + 32 * uint64_t(counts.nodes);
    counts.whole = p == lump.size();
    return counts;
}

// kegsplit does not wait for the node builders it starts. Waits until the node-built
// WAD of every map from MAP01 to `mapCount` under ./dumpfmt is whole and names ENDMAP
// and a whole ZNODES lump, and fails when one is not after two minutes.
inline testing::AssertionResult NodeBuildersFinished(uint32_t mapCount)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (uint32_t number = 1; number <= mapCount; ++number)
    {
        const std::string name = MapName(number);
        const std::filesystem::path built = std::filesystem::path("dumpfmt") / name / (name + ".wad");
        for (;;)
        {
            const kegtest::WadContents wad =
                std::filesystem::exists(built) ? ReadMapWad(built) : kegtest::WadContents{};
            const kegtest::WadLump* nodes = wad.ok ? wad.find("ZNODES") : nullptr;
            if (nodes != nullptr && wad.find("ENDMAP") != nullptr && ReadGLNodes(nodes->data).whole)
                break;
            if (std::chrono::steady_clock::now() >= deadline)
                return testing::AssertionFailure() << built << " is missing or incomplete after two minutes";
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    return testing::AssertionSuccess();
}
}
