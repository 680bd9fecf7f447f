// The portable half of the file system: the held directory listing, the file lists,
// copying and whole-file reads, all built on the platform's primitives and on iterators
// from the directory factory.
#include "platform/platformFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "platform/platformDirectory.h"
#include "reduda/containers/stack.h"
#include "reduda/fileIO/stream.h"
#include "reduda/zelAssert.h"

namespace
{
// Turns every '/' into the engine's '\' in place, so a/b/c becomes a\b\c.
void SlashesToBackslashes(zelStr& path)
{
    for (uint64_t i = 0; i < path.Length(); ++i)
        if (path[i] == '/')
            path[i] = '\\';
}

// The empty check comes first because Length() - 1 would wrap on an empty path.
bool EndsWithSeparator(const zelStr& path)
{
    return !path.IsEmpty() && (path[path.Length() - 1] == '\\' || path[path.Length() - 1] == '/');
}

// A new iterator opened on path, or null; an iterator whose Open failed is closed.
zelPlatformDirectory* OpenIterator(const char* path)
{
    zelPlatformDirectoryFactoryBase* pFactory = zelGetDirectoryFactory();
    if (pFactory == nullptr)
        return nullptr;
    zelPlatformDirectory* pDirectory = pFactory->Create();
    if (pDirectory == nullptr)
        return nullptr;
    // A failed Open still needs Close, because Close is what destroys the iterator.
    if (!pDirectory->Open(path)) {
        pDirectory->Close();
        return nullptr;
    }
    return pDirectory;
}

// CONTAINS and BEGINS_WITH match nothing for an empty pattern, while ENDS_WITH matches every
// candidate, since the last zero characters always equal it.
bool Matches(const zelStr& candidate, const char* pattern, zelFileMatchMode mode)
{
    const size_t patternLength = std::strlen(pattern);
    const std::string_view text = candidate.View();
    switch (mode) {
    case FMM_CONTAINS:
        return patternLength > 0 && text.find(pattern) != std::string_view::npos;
    case FMM_BEGINS_WITH:
        return patternLength > 0 && text.find(pattern) == 0;
    case FMM_ENDS_WITH:
        return text.size() >= patternLength && text.substr(text.size() - patternLength) == pattern;
    }
    return false;
}

// One directory of the breadth-first walk: where to open it, its path relative to the
// start, and the item it was found in (-1 for the start), so that the directories open on
// the way from the start can be told.
struct zelFileWalkItem
{
    zelStr strPath;
    zelStr strRelative;
    int32_t iParent = -1;
    zelDirectoryId id;
    bool bIdKnown = false;
};
}

zelPlatformFile::~zelPlatformFile() = default;

bool zelPlatformFile::RemoveDirectoryTree(const char*)
{
    return false;
}

bool zelPlatformFile::OpenDirectory(const char* path)
{
    zelAssert(!m_bDirectoryOpened);
    // An iterator left stored by a failed Open goes before the next is stored.
    if (m_pDirectory != nullptr) {
        m_pDirectory->Close();
        m_pDirectory = nullptr;
        m_pEntry = nullptr;
    }
    zelPlatformDirectoryFactoryBase* pFactory = zelGetDirectoryFactory();
    if (pFactory == nullptr)
        return false;
    m_pDirectory = pFactory->Create();
    if (m_pDirectory == nullptr)
        return false;
    zelStr copy(path);
    SlashesToBackslashes(copy);
    m_bDirectoryOpened = m_pDirectory->Open(copy.c_str());
    return m_bDirectoryOpened;
}

bool zelPlatformFile::NextEntry()
{
    zelAssert(m_bDirectoryOpened);
    if (m_pDirectory == nullptr)
        return false;
    // The entry belongs to the iterator and lasts only until its next Next call, so its name must
    // be read before the following NextEntry.
    m_pEntry = m_pDirectory->Next();
    return m_pEntry != nullptr;
}

bool zelPlatformFile::CloseDirectory()
{
    if (m_pDirectory == nullptr)
        return false;
    zelAssert(m_bDirectoryOpened);
    // Close destroys the iterator, so the pointers and the flag are cleared whatever it returns;
    // success needs a 0 result and errno still 0.
    const int32_t result = m_pDirectory->Close();
    m_pDirectory = nullptr;
    m_pEntry = nullptr;
    m_bDirectoryOpened = false;
    return result == 0 && errno == 0;
}

zelStr& zelPlatformFile::GetEntryName(zelStr& out)
{
    zelAssert(m_bDirectoryOpened);
    // Cleared first, so before the first entry or after the end the caller gets an empty name.
    out.Clear();
    if (m_pEntry != nullptr) {
        out = m_pEntry->GetName();
        SlashesToBackslashes(out);
    }
    return out;
}

bool zelPlatformFile::RewindDirectory()
{
    zelAssert(m_bDirectoryOpened);
    // Rewind returns nothing and reports only through errno, so errno is zeroed before it.
    errno = 0;
    if (m_pDirectory != nullptr)
        m_pDirectory->Rewind();
    return errno == 0;
}

int64_t zelPlatformFile::TellDirectory()
{
    zelAssert(m_bDirectoryOpened);
    if (m_pDirectory == nullptr) {
        errno = EBADF;
        return -1;
    }
    return m_pDirectory->Tell();
}

bool zelPlatformFile::SeekDirectory(int32_t position)
{
    zelAssert(m_bDirectoryOpened);
    if (m_pDirectory == nullptr) {
        errno = EBADF;
        return false;
    }
    m_pDirectory->Seek(position);
    // Seek returns nothing; a position below -1 shows up as errno EINVAL, so the result is read
    // from errno.
    return errno == 0;
}

void zelPlatformFile::DeleteFilesInDirectory(const char* path)
{
    zelPlatformDirectory* pDirectory = OpenIterator(path);
    if (pDirectory == nullptr)
        return;
    while (zelPlatformDirEntry* pEntry = pDirectory->Next()) {
        // Each entry is tested as path/name; directories, '.' and '..' among them, are skipped, so
        // subdirectories survive.
        zelStr full(path);
        full += "/";
        full += pEntry->GetName();
        zelFileInfo info;
        if (GetInfo(info, full.c_str()).bIsDirectory)
            continue;
        full.NormalizePath();
        Delete(full.c_str());
    }
    pDirectory->Close();
}

void zelPlatformFile::GetFilteredFileList(zelArray<zelStr>& list, const char* pattern, const char* startDir,
                                          zelFileMatchMode mode, bool noRecurse)
{
    // The stack serves as a queue: items are appended and visited by index up to Top() and never
    // popped, so the walk is breadth first and every iParent index stays valid.
    zelStack<zelFileWalkItem> work;
    work.Init(512);
    {
        zelFileWalkItem& first = work.Push();
        first.strPath = startDir;
        SlashesToBackslashes(first.strPath);
        // The start's id is kept so that a link back to it is caught; if the id cannot be read,
        // the start never matches.
        first.bIdKnown = GetDirectoryId(first.strPath.c_str(), first.id);
    }
    // A null pattern counts as empty: under FMM_ENDS_WITH every file then matches, under the other
    // modes none does.
    const char* safePattern = pattern != nullptr ? pattern : "";
    for (uint32_t index = 0; index < work.Top(); ++index) {
        // Copies: pushing may move the items.
        zelStr directory = work[index].strPath;
        const zelStr relative = work[index].strRelative;
        zelPlatformDirectory* pDirectory = OpenIterator(directory.c_str());
        if (pDirectory == nullptr)
            continue;
        // Queued paths already end in '/', so only the start can need one: start 'data' and entry
        // 'a.txt' give 'data/a.txt'.
        if (!EndsWithSeparator(directory))
            directory += '/';
        while (zelPlatformDirEntry* pEntry = pDirectory->Next()) {
            const char* name = pEntry->GetName();
            const zelStr full = directory + name;
            zelFileInfo info;
            if (GetInfo(info, full.c_str()).bIsDirectory) {
                // Any directory name beginning with '.' is skipped, not just '.' and '..'; with
                // noRecurse only the start's own files are listed.
                if (name[0] == '.' || noRecurse)
                    continue;
                zelDirectoryId id;
                const bool idKnown = GetDirectoryId(full.c_str(), id);
                bool alreadyOpen = false;
                // Follows iParent from the current item back to the start; an equal id means the
                // walk is already inside that directory (a link leading back up), so entering it
                // would loop. An unknown id skips the check.
                for (int32_t at = static_cast<int32_t>(index); idKnown && at >= 0 && !alreadyOpen;
                     at = work[static_cast<uint32_t>(at)].iParent)
                    alreadyOpen = work[static_cast<uint32_t>(at)].bIdKnown && work[static_cast<uint32_t>(at)].id == id;
                if (alreadyOpen)
                    continue;
                zelFileWalkItem& item = work.Push();
                item.strPath = full + "/";
                // From relative 'a/', entry 'b' gives 'a/b/', so files below it are reported as
                // 'a/b/name'.
                item.strRelative = relative + name + "/";
                item.iParent = static_cast<int32_t>(index);
                item.id = id;
                item.bIdKnown = idKnown;
                continue;
            }
            zelStr candidate = relative + name;
            // The pattern is tested against the path relative to the start, not against the bare
            // name.
            if (Matches(candidate, safePattern, mode))
                list.Append() = std::move(candidate);
        }
        pDirectory->Close();
    }
}

void zelPlatformFile::GetFileList(zelArray<zelStr>& list, const char* subDir, const char* baseDir, bool noRecurse)
{
    zelArray<zelDirectoryId> openDirectories;
    WalkFileList(list, zelStr(subDir), baseDir, noRecurse, openDirectories);
}

void zelPlatformFile::WalkFileList(zelArray<zelStr>& list, const zelStr& subDir, const char* baseDir,
                                   bool noRecurse, zelArray<zelDirectoryId>& openDirectories)
{
    const zelStr directory = zelStr(baseDir).JoinPath(subDir.c_str());
    zelPlatformDirectory* pDirectory = OpenIterator(directory.c_str());
    if (pDirectory == nullptr)
        return;
    zelDirectoryId self;
    // The id is pushed while this directory's entries are walked and popped at the end, so
    // openDirectories holds just the directories on the current recursion path; an id that cannot
    // be read is neither pushed nor popped.
    const bool known = GetDirectoryId(directory.c_str(), self);
    if (known)
        openDirectories.Append() = self;
    while (zelPlatformDirEntry* pEntry = pDirectory->Next()) {
        const char* name = pEntry->GetName();
        const zelStr full = directory.JoinPath(name);
        zelFileInfo info;
        if (!GetInfo(info, full.c_str()).bIsDirectory) {
            list.Append() = subDir.JoinPath(name);
            continue;
        }
        if (name[0] == '.' || noRecurse)
            continue;
        zelDirectoryId id;
        // A subdirectory whose id is on the current path is a link to an ancestor and is skipped;
        // one whose id cannot be read is entered unchecked.
        if (GetDirectoryId(full.c_str(), id)) {
            bool alreadyOpen = false;
            for (uint32_t i = 0; i < openDirectories.Length() && !alreadyOpen; ++i)
                alreadyOpen = openDirectories[i] == id;
            if (alreadyOpen)
                continue;
        }
        // Depth first: the whole subtree is appended before this directory's next entry, with this
        // iterator still open.
        WalkFileList(list, subDir.JoinPath(name), baseDir, noRecurse, openDirectories);
    }
    if (known)
        openDirectories.Resize(openDirectories.Length() - 1);
    pDirectory->Close();
}

bool zelPlatformFile::CopyFile(const char* destination, const char* source)
{
    zelStream* pSource = OpenRead(source, false);
    if (pSource == nullptr)
        return false;
    zelStream* pDestination = OpenWrite(destination, false);
    if (pDestination == nullptr) {
        delete pSource;
        return false;
    }
    bool ok = true;
    const int64_t size = pSource->Size();
    // A source of size 0 still leaves an empty destination, already created by OpenWrite.
    if (size > 0) {
        // The buffer is the file size capped at MaxTransferChunk, so a small file moves in one
        // piece and a large one in chunk-sized pieces.
        const uint64_t scratchSize = std::min<uint64_t>(static_cast<uint64_t>(size), zelStream::MaxTransferChunk);
        uint8_t* pScratch = static_cast<uint8_t*>(std::malloc(scratchSize));
        zelAssert(pScratch != nullptr);
        if (pScratch == nullptr)
            ok = false;
        uint64_t left = static_cast<uint64_t>(size);
        while (ok && left > 0) {
            const uint64_t chunk = std::min(left, scratchSize);
            // Without a count, Read and Write succeed only when the whole chunk moved.
            ok = pSource->Read(pScratch, chunk, nullptr) && pDestination->Write(pScratch, chunk, nullptr);
            left -= chunk;
        }
        std::free(pScratch);
    }
    // Flush runs even after a failed copy; both streams are deleted, which closes them, before the
    // partial destination is deleted.
    ok = pDestination->Flush() && ok;
    delete pDestination;
    delete pSource;
    if (!ok)
        Delete(destination);
    return ok;
}

int64_t zelPlatformFile::ReadFile(const char* path, zelByteOwner& owner)
{
    zelStream* pStream = OpenRead(path, false);
    if (pStream == nullptr)
        return -1;
    int64_t result = 0;
    const int64_t size = pStream->Size();
    if (size > 0) {
        // One byte more than the file, for the 0 terminator; nothrow new yields null instead of
        // throwing.
        uint8_t* pDest = new (std::nothrow) uint8_t[static_cast<uint64_t>(size) + 1];
        zelAssert(pDest);
        if (pDest == nullptr) {
            result = -1;
        } else {
            // The owner takes the block before the read, so after a failed read it still holds the
            // block and later frees it while -1 is returned.
            owner.Reset(pDest);
            // The read fills the rest: only the terminator needs setting.
            pDest[size] = 0;
            result = pStream->Read(pDest, static_cast<uint64_t>(size), nullptr) ? size : -1;
        }
    }
    delete pStream;
    return result;
}

int64_t zelPlatformFile::ReadFile(const char* path, char** out)
{
    *out = nullptr;
    zelStream* pStream = OpenRead(path, false);
    if (pStream == nullptr)
        return -1;
    int64_t result = 0;
    const int64_t size = pStream->Size();
    // Here the buffer comes from calloc and belongs to the caller, to be freed with free; calloc
    // zeroes it, so the byte after the file is already the terminator.
    if (size > 0) {
        char** ppDest = out;
        *ppDest = static_cast<char*>(std::calloc(static_cast<uint64_t>(size) + 1, 1));
        zelAssert(*ppDest != nullptr);
        // After a failed read *out still points at the buffer, so the caller must free it even
        // when -1 comes back.
        if (*ppDest == nullptr)
            result = -1;
        else
            result = pStream->Read(*ppDest, static_cast<uint64_t>(size), nullptr) ? size : -1;
    }
    delete pStream;
    return result;
}
