#pragma once
// The engine's byte stream: position, seek, read, write, flush and size over some
// storage. File streams come from zelPlatformFile::OpenRead and OpenWrite; they are owned
// by the caller and flush and close their file when deleted.

#include <cstdint>

// Origins of Seek, as the C library numbers them.
enum : uint32_t
{
    ZEL_SEEK_SET = 0,
    ZEL_SEEK_CUR = 1,
    ZEL_SEEK_END = 2,
};

class zelStream
{
public:
    // The largest count a file stream hands to the operating system in one call.
    static constexpr uint64_t MaxTransferChunk = 0x100000;

    constexpr zelStream() = default;
    zelStream(const zelStream&) = delete;
    zelStream& operator=(const zelStream&) = delete;

    virtual ~zelStream() = default;
    virtual void Close() = 0;
    // The position, or -1 when it cannot be read.
    virtual int64_t Tell() = 0;
    virtual bool Seek(int64_t offset, uint32_t origin) = 0;
    // With bytesRead given: true unless a call failed, and bytesRead holds what was moved
    // (fewer bytes at the end of the data). Without it: true only when size bytes moved.
    virtual bool Read(void* buffer, uint64_t size, uint64_t* bytesRead) = 0;
    virtual bool Write(const void* buffer, uint64_t size, uint64_t* bytesWritten) = 0;
    virtual bool Flush() { return true; }
    // The size of the data, found by seeking to the end and back; the position is kept.
    virtual int64_t Size()
    {
        const int64_t position = Tell();
        Seek(0, ZEL_SEEK_END);
        const int64_t end = Tell();
        Seek(position, ZEL_SEEK_SET);
        return end < 0 ? 0 : end;
    }
};

// The type under which a file stream is owned.
class zelFileHandle : public zelStream
{
protected:
    // The loop behind a file stream's Read and Write: size bytes from pBuffer on, handed to
    // step(cursor, count) at most MaxTransferChunk at a time. step gives the bytes its one
    // system call moved, 0 at the end of the data, or a negative value when the call
    // failed. The result is the one Read and Write promise.
    template <typename Byte, typename Step>
    static bool TransferInChunks(Byte* pBuffer, uint64_t size, uint64_t* pMoved, Step step)
    {
        if (pMoved != nullptr)
            *pMoved = 0;
        uint64_t total = 0;
        while (total < size) {
            const uint64_t left = size - total;
            const int64_t moved = step(pBuffer + total, left < MaxTransferChunk ? left : MaxTransferChunk);
            if (moved < 0)
                return false;
            if (moved == 0)
                break;
            total += static_cast<uint64_t>(moved);
            if (pMoved != nullptr)
                *pMoved = total;
        }
        return pMoved != nullptr || total == size;
    }
};
