// The POSIX file system's primitives and its file stream.
#include "platform/generic/platformFilePosix.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "platform/generic/posixPath.h"
#include "reduda/zelAssert.h"

namespace
{
// The one instance that zelPlatformFile::Get returns, built at compile time.
constinit zelPlatformFilePosix s_platformFile;

bool StatPath(const char* path, struct stat& info)
{
    // Every engine path is converted by zelPosixPath before the call. stat follows links, so these
    // checks see the link's target.
    return ::stat(zelPosixPath(path).c_str(), &info) == 0;
}

// The owner's write permission is what the engine calls not read-only.
bool IsReadOnlyMode(mode_t mode)
{
    return (mode & S_IWUSR) == 0;
}

int RetryingFsync(int fd)
{
    // fsync is called again after EINTR. Any other failure returns -1 and leaves errno set.
    int result;
    do
        result = ::fsync(fd);
    while (result != 0 && errno == EINTR);
    return result;
}

// One read or write call, made again while a signal interrupts it before it moves anything.
template <typename Call, typename Byte>
int64_t CallUninterrupted(Call call, int fd, Byte* pCursor, uint64_t count)
{
    ssize_t moved;
    do
        moved = call(fd, pCursor, static_cast<size_t>(count));
    while (moved < 0 && errno == EINTR);
    // Returns the bytes moved, 0 at end of file, or -1. A short count comes back as it is, and the
    // caller goes on from there.
    return moved;
}

int RemoveTreeEntry(const char* path, const struct stat*, int, struct FTW*)
{
    // remove() unlinks a file or a link (never what it points at) and removes an empty
    // directory; the walk goes on past an entry that cannot be removed.
    std::remove(path);
    // Returning 0 keeps nftw walking after every entry.
    return 0;
}

// Moves a file to another file system: a new destination (never replacing one), the
// bytes, then the source removed; on any failure the destination goes again.
bool MoveAcrossFileSystems(const std::string& destination, const std::string& source)
{
    struct stat info;
    // lstat refuses a link as the source; only a regular file is copied across.
    if (::lstat(source.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    // The shared lock is taken without waiting, so a source that a writer holds with its exclusive
    // lock is not moved.
    if (::flock(in, LOCK_SH | LOCK_NB) != 0) {
        ::close(in);
        return false;
    }
    // O_EXCL keeps the same no-replace rule as the rename, and the source's permission bits carry
    // over.
    const int out = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 07777);
    if (out < 0) {
        ::close(in);
        return false;
    }
    // Only the writer is writable, so only its Close runs fsync.
    zelFileHandlePosix reader(in, false);
    zelFileHandlePosix writer(out, true);
    bool ok = true;
    constexpr uint64_t BufferSize = 65536;
    std::unique_ptr<char[]> buffer(new char[BufferSize]);
    for (;;) {
        uint64_t moved = 0;
        if (!reader.Read(buffer.get(), BufferSize, &moved)) {
            ok = false;
            break;
        }
        // Read gives a count of 0 at end of file, which ends the copy.
        if (moved == 0)
            break;
        if (!writer.Write(buffer.get(), moved, nullptr)) {
            ok = false;
            break;
        }
    }
    // The flush runs even after a failed transfer, and its result is combined with the earlier
    // one.
    ok = writer.Flush() && ok;
    writer.Close();
    reader.Close();
    // The source is unlinked only after the copy is flushed. If unlinking fails, the copy is
    // removed so that only one file remains.
    if (ok && ::unlink(source.c_str()) == 0)
        return true;
    ::unlink(destination.c_str());
    return false;
}
}

// The real system calls by default.
zelPosixFileCalls zelFileHandlePosix::s_calls{::read, ::write};

zelPlatformFile& zelPlatformFile::Get()
{
    return s_platformFile;
}

// ---------------------------------------------------------------------------------------
// The file stream

zelFileHandlePosix::~zelFileHandlePosix()
{
    Close();
}

void zelFileHandlePosix::Close()
{
    if (IsValid()) {
        // A writable handle is synced before its descriptor closes, and the sync result is
        // ignored. Setting -1 afterwards makes a second Close, such as the destructor's, do
        // nothing.
        if (m_bWritable)
            RetryingFsync(m_iFd);
        ::close(m_iFd);
    }
    m_iFd = -1;
}

int64_t zelFileHandlePosix::Tell()
{
    zelAssert(IsValid());
    const off_t position = ::lseek(m_iFd, 0, SEEK_CUR);
    // A failed lseek gives -1, not a negative offset.
    return position < 0 ? -1 : static_cast<int64_t>(position);
}

bool zelFileHandlePosix::Seek(int64_t offset, uint32_t origin)
{
    zelAssert(IsValid());
    int whence;
    switch (origin) {
    case ZEL_SEEK_SET: whence = SEEK_SET; break;
    case ZEL_SEEK_CUR: whence = SEEK_CUR; break;
    case ZEL_SEEK_END: whence = SEEK_END; break;
    // An unknown origin fails without moving the position.
    default: return false;
    }
    return ::lseek(m_iFd, static_cast<off_t>(offset), whence) >= 0;
}

bool zelFileHandlePosix::Read(void* buffer, uint64_t size, uint64_t* bytesRead)
{
    zelAssert(IsValid());
    return TransferInChunks(static_cast<uint8_t*>(buffer), size, bytesRead, [this](uint8_t* pCursor, uint64_t count) {
        return CallUninterrupted(s_calls.pfnRead, m_iFd, pCursor, count);
    });
}

bool zelFileHandlePosix::Write(const void* buffer, uint64_t size, uint64_t* bytesWritten)
{
    zelAssert(IsValid());
    return TransferInChunks(static_cast<const uint8_t*>(buffer), size, bytesWritten,
                            [this](const uint8_t* pCursor, uint64_t count) {
                                return CallUninterrupted(s_calls.pfnWrite, m_iFd, pCursor, count);
                            });
}

bool zelFileHandlePosix::Flush()
{
    // A closed handle reports failure. A read handle is synced too.
    return IsValid() && RetryingFsync(m_iFd) == 0;
}

// ---------------------------------------------------------------------------------------
// The file system

bool zelPlatformFilePosix::FileExists(const char* path)
{
    struct stat info;
    // Anything that is not a directory counts as a file, devices included.
    return StatPath(path, info) && !S_ISDIR(info.st_mode);
}

uint64_t zelPlatformFilePosix::FileSize(const char* path)
{
    struct stat info;
    // A missing path or a directory gives 0, the same as an empty file.
    if (!StatPath(path, info) || S_ISDIR(info.st_mode))
        return 0;
    return static_cast<uint64_t>(info.st_size);
}

bool zelPlatformFilePosix::Delete(const char* path)
{
    const std::string posixPath = zelPosixPath(path);
    struct stat info;
    // lstat means a link is judged and removed as itself, whatever it points at. Directories are
    // refused.
    if (::lstat(posixPath.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return false;
    // The read-only rule applies only to regular files.
    if (S_ISREG(info.st_mode) && IsReadOnlyMode(info.st_mode))
        return false;
    return ::unlink(posixPath.c_str()) == 0;
}

bool zelPlatformFilePosix::IsReadOnly(const char* path)
{
    struct stat info;
    return StatPath(path, info) && IsReadOnlyMode(info.st_mode);
}

bool zelPlatformFilePosix::SetReadOnly(const char* path, bool readOnly)
{
    const std::string posixPath = zelPosixPath(path);
    struct stat info;
    if (::stat(posixPath.c_str(), &info) != 0)
        return false;
    const mode_t permissions = info.st_mode & 07777;
    // Setting read-only clears all three write bits, while clearing it adds only the owner's. For
    // example, 0664 becomes 0444, and 0444 becomes 0644.
    const mode_t changed = readOnly ? (permissions & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (permissions | S_IWUSR);
    return ::chmod(posixPath.c_str(), changed) == 0;
}

zelFileInfo& zelPlatformFilePosix::GetInfo(zelFileInfo& out, const char* path)
{
    // Cleared first, so a missing path reports all defaults.
    out = zelFileInfo{};
    struct stat info;
    if (StatPath(path, info)) {
        out.bIsDirectory = S_ISDIR(info.st_mode);
        out.bIsReadOnly = IsReadOnlyMode(info.st_mode);
        if (!out.bIsDirectory)
            out.qwSize = static_cast<uint64_t>(info.st_size);
    }
    return out;
}

zelStream* zelPlatformFilePosix::OpenRead(const char* path, bool shareWrite)
{
    // The lock is taken on the open descriptor, so the file is opened first.
    const int fd = ::open(zelPosixPath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info;
    // A writer holds its file alone; with shareWrite the reader only checks for one and
    // leaves later writers free.
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode) || ::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        ::close(fd);
        return nullptr;
    }
    if (shareWrite)
        ::flock(fd, LOCK_UN);
    // The new stream owns the descriptor; if allocation fails, the descriptor is closed here.
    zelStream* pStream = new (std::nothrow) zelFileHandlePosix(fd, false);
    if (pStream == nullptr)
        ::close(fd);
    return pStream;
}

zelStream* zelPlatformFilePosix::OpenWrite(const char* path, bool append)
{
    // No O_TRUNC here, because truncation has to wait for the lock below.
    const int fd = ::open(zelPosixPath(path).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    // The lock comes before the truncation: a file that somebody reads or writes keeps
    // its contents.
    struct stat info;
    if (::fstat(fd, &info) != 0 || IsReadOnlyMode(info.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        (!append && ::ftruncate(fd, 0) != 0)) {
        ::close(fd);
        return nullptr;
    }
    zelFileHandlePosix* pStream = new (std::nothrow) zelFileHandlePosix(fd, true);
    if (pStream == nullptr) {
        ::close(fd);
        return nullptr;
    }
    // An append stream starts at the end. If that seek fails, deleting the stream closes the
    // descriptor.
    if (append && !pStream->Seek(0, ZEL_SEEK_END)) {
        delete pStream;
        return nullptr;
    }
    return pStream;
}

FILE* zelPlatformFilePosix::Reopen(const char* path, FILE* stream)
{
    // freopen truncates with mode "w" and takes none of the locks that OpenWrite takes.
    return std::freopen(zelPosixPath(path).c_str(), "w", stream);
}

bool zelPlatformFilePosix::DirectoryExists(const char* path)
{
    // A null or empty path counts as an existing directory.
    if (path == nullptr || *path == '\0')
        return true;
    struct stat info;
    return StatPath(path, info) && S_ISDIR(info.st_mode);
}

bool zelPlatformFilePosix::CreateDirectory(const char* path)
{
    // EEXIST counts as success whatever kind of entry already has the name.
    return ::mkdir(zelPosixPath(path).c_str(), 0777) == 0 || errno == EEXIST;
}

bool zelPlatformFilePosix::RemoveDirectory(const char* path)
{
    ::rmdir(zelPosixPath(path).c_str());
    // The result is whether the directory is gone, so a path that was already missing returns true
    // and a directory that is not empty returns false.
    return !DirectoryExists(path);
}

bool zelPlatformFilePosix::RemoveDirectoryTree(const char* path)
{
    // Unlike DirectoryExists, a null or empty path is refused here.
    if (path == nullptr || *path == '\0')
        return false;
    // Depth first, and links are removed as links: nothing outside the tree is touched.
    ::nftw(zelPosixPath(path).c_str(), RemoveTreeEntry, 32, FTW_DEPTH | FTW_PHYS);
    return !DirectoryExists(path);
}

bool zelPlatformFilePosix::Move(const char* destination, const char* source)
{
    const std::string posixSource = zelPosixPath(source);
    const std::string posixDestination = zelPosixPath(destination);
    // With RENAME_NOREPLACE an existing destination makes the rename fail rather than be replaced.
    if (::renameat2(AT_FDCWD, posixSource.c_str(), AT_FDCWD, posixDestination.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // Only a move between file systems falls back to copying.
    if (errno != EXDEV)
        return false;
    return MoveAcrossFileSystems(posixDestination, posixSource);
}

bool zelPlatformFilePosix::GetDirectoryId(const char* path, zelDirectoryId& out)
{
    struct stat info;
    if (!StatPath(path, info) || !S_ISDIR(info.st_mode))
        return false;
    // The device and inode pair identifies the directory, so two paths to the same directory give
    // equal ids.
    out.qwDevice = static_cast<uint64_t>(info.st_dev);
    out.qwIndex = static_cast<uint64_t>(info.st_ino);
    return true;
}
