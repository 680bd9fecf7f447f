// Windows: a directory on the full volume that the test stage mounts and names in
// LEGACYPORT_FULL_VOLUME.
#include "FullVolume.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace kegtest
{
namespace fs = std::filesystem;

namespace
{
constexpr const wchar_t* VolumeVariable = L"LEGACYPORT_FULL_VOLUME";
}

// The working directory is saved before anything changes, so the destructor can always return to
// it.
FullVolume::FullVolume() : m_previous(fs::current_path())
{
    wchar_t volume[MAX_PATH];
    // The call returns 0 for a missing variable and at least MAX_PATH when the buffer is too
    // small; both leave m_ready false.
    const DWORD length = GetEnvironmentVariableW(VolumeVariable, volume, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
    {
        ADD_FAILURE() << "LEGACYPORT_FULL_VOLUME names no volume: the write-failure tests need a full volume "
                         "mapped as a drive (scripts/test-windows mounts one)";
        return;
    }
    ULARGE_INTEGER available{}, total{}, free{};
    if (!GetDiskFreeSpaceExW(volume, &available, &total, &free))
    {
        ADD_FAILURE() << "LEGACYPORT_FULL_VOLUME: the volume cannot be read, error " << GetLastError();
        return;
    }
    // Only a volume with zero bytes available to the caller qualifies.
    if (available.QuadPart != 0)
    {
        ADD_FAILURE() << "LEGACYPORT_FULL_VOLUME: the volume is not full, " << available.QuadPart
                      << " bytes are free";
        return;
    }
    std::error_code error;
    // The process id plus a random number keeps concurrent test processes out of each other's
    // directories.
    m_path = fs::path(volume) /
             ("kegsplit-full-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(std::random_device{}()));
    // The working directory moves only after creation succeeded, and one error_code reports a
    // failure of either step.
    fs::create_directories(m_path, error);
    if (!error)
        fs::current_path(m_path, error);
    if (error)
    {
        ADD_FAILURE() << "LEGACYPORT_FULL_VOLUME: no directory can be made on the volume: " << error.message();
        return;
    }
    // m_ready is set only after every check above passed.
    m_ready = true;
}

FullVolume::~FullVolume()
{
    std::error_code ignored;
    fs::current_path(m_previous, ignored);
    // m_path stays empty if setup stopped before naming it, so nothing is removed then.
    if (!m_path.empty())
        fs::remove_all(m_path, ignored);
}

std::unique_ptr<FullVolume::Filled> FullVolume::fill() const
{
    return std::make_unique<Filled>();
}
}
