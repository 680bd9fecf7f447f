// Writes that run out of room on the full volume that the Windows test stage mounts and
// names in LEGACYPORT_FULL_VOLUME (a drive such as "N:\"): the file is created, its
// first bytes find no room, and the writer must report the failure and remove the file
// it created. (The POSIX forms make the writes fail part-way with a file-size limit.)
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <memory>
#include <string>

#include "FileTree.h"
#include "platform/platformFile.h"
#include "reduda/fileIO/bufferStream.h"

namespace
{
// The full volume's root; empty, with the reason added as a test failure, when the
// variable names none or the volume still has room.
std::filesystem::path FullVolume()
{
    wchar_t volume[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"LEGACYPORT_FULL_VOLUME", volume, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        ADD_FAILURE() << "LEGACYPORT_FULL_VOLUME names no volume: the write-failure tests need a full volume "
                         "mapped as a drive (scripts/test-windows mounts one)";
        return {};
    }
    ULARGE_INTEGER available{};
    ULARGE_INTEGER total{};
    ULARGE_INTEGER totalFree{};
    if (!GetDiskFreeSpaceExW(volume, &available, &total, &totalFree)) {
        ADD_FAILURE() << "LEGACYPORT_FULL_VOLUME: the volume cannot be read, error " << GetLastError();
        return {};
    }
    if (available.QuadPart != 0) {
        ADD_FAILURE() << "LEGACYPORT_FULL_VOLUME: the volume is not full, " << available.QuadPart << " bytes are free";
        return {};
    }
    return volume;
}
}

TEST(ZelBufferStreamWindows, SavingToAFullVolumeFailsAndLeavesNoFile)
{
    const std::filesystem::path volume = FullVolume();
    ASSERT_FALSE(volume.empty());
    FileTree full(volume);
    std::string bytes = PatternBytes(64 * 1024);
    zelBufferStreamDirect stream(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
    EXPECT_FALSE(stream.WriteToFile(full.Path("out.bin").c_str()));
    EXPECT_FALSE(full.Exists("out.bin"));
}

TEST(ZelFileSystemWindows, ACopyOntoAFullVolumeFailsAndLeavesNoDestination)
{
    const std::filesystem::path volume = FullVolume();
    ASSERT_FALSE(volume.empty());
    FileTree full(volume);
    FileTree tree;
    const std::string bytes = PatternBytes(3 * 0x100000);
    tree.Write("source.bin", bytes);
    EXPECT_FALSE(zelPlatformFile::Get().CopyFile(full.Path("out.bin").c_str(), tree.Path("source.bin").c_str()));
    EXPECT_FALSE(full.Exists("out.bin"));
    EXPECT_EQ(tree.Read("source.bin"), bytes);
}
