// A working directory on a volume that has no room left, for the tests of failed
// writes. Every writer must report the failure and leave no partial file there, on
// every platform.
//
// POSIX: a fresh scratch directory, and while a Filled guard lives the largest file this
// process may write is 0 bytes (writes fail with EFBIG, SIGXFSZ ignored), which a writer
// sees as a full disk. Windows: a fresh directory on the full volume named by the
// environment variable LEGACYPORT_FULL_VOLUME (scripts/test-windows mounts a small
// volume, fills it and maps it as a drive); the volume is full all along, so the guard
// does nothing. Without that volume the test fails with the reason.
#pragma once

#include <filesystem>
#include <memory>

namespace kegtest
{
class FullVolume
{
public:
    FullVolume();
    ~FullVolume();
    FullVolume(const FullVolume&) = delete;
    FullVolume& operator=(const FullVolume&) = delete;

    // False, with a test failure added, when no full volume is at hand.
    bool ready() const { return m_ready; }
    const std::filesystem::path& path() const { return m_path; }

    // Keeps the volume full for the life of the returned object; writes made meanwhile
    // that need room fail.
    class Filled
    {
    public:
        virtual ~Filled() = default;
    };
    [[nodiscard]] std::unique_ptr<Filled> fill() const;

private:
    bool m_ready = false;
    std::filesystem::path m_previous;
    std::filesystem::path m_path;
};
}
