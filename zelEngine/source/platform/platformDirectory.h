#pragma once
// The engine's directory iterator, modelled on opendir, readdir and closedir: operations
// report trouble through the C library's errno with the same codes. Iterators come from
// the one registered factory, reached through zelPlatformDirectoryFactoryBase::pInstance
// (constant-initialised, usable from any static initialiser).
//
// Both platforms deliver the entries in the same order, "." and ".." first: the order in
// which an NTFS directory search hands them out (UTF-16 code units compared with lower-case
// letters folded to upper case, the bytes of the names breaking ties).

#include <cstdint>

// One directory entry; valid until the iterator's next call.
class zelPlatformDirEntry
{
public:
    virtual ~zelPlatformDirEntry() = default;
    // The entry's name (no path), UTF-8.
    virtual const char* GetName() const = 0;
};

class zelPlatformDirectory
{
public:
    virtual ~zelPlatformDirectory() = default;
    // false with errno EFAULT (null path), ENOTDIR (empty path or not a directory) or
    // ENOENT (missing path).
    virtual bool Open(const char* path) = 0;
    // The next entry, or null at the end (errno 0) or on a failed search (its code).
    virtual zelPlatformDirEntry* Next() = 0;
    // Ends the search and destroys the iterator: 0, or -1 when closing the search failed.
    virtual int32_t Close() = 0;
    virtual void Rewind() = 0;
    // 0 before the first entry, n after n entries, -1 once the listing has ended.
    virtual int32_t Tell() = 0;
    // Leaves the iterator as if position entries had been read; -1 ends the listing;
    // below -1: errno EINVAL and nothing changes.
    virtual void Seek(int32_t position) = 0;
};

class zelPlatformDirectoryFactoryBase
{
public:
    // A new iterator, or null when none can be made.
    virtual zelPlatformDirectory* Create() = 0;

    // The one registered factory; users assert it is set before use.
    static zelPlatformDirectoryFactoryBase* pInstance;

protected:
    constexpr zelPlatformDirectoryFactoryBase() = default;
    ~zelPlatformDirectoryFactoryBase() = default;
};

template <typename T>
class zelPlatformDirectoryFactory final : public zelPlatformDirectoryFactoryBase
{
public:
    constexpr zelPlatformDirectoryFactory() = default;
    zelPlatformDirectory* Create() override;
};

// The registered factory, after asserting that there is one (null when none is).
zelPlatformDirectoryFactoryBase* zelGetDirectoryFactory();
