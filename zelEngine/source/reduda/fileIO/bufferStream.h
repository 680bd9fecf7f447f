#pragma once
// Byte streams over a memory buffer that somebody else owns: a cursor, bounds assertions
// and a way to save the buffer to a file. No stream frees its buffer; the caller keeps it
// alive while the stream is used.

#include <cstdint>

#include "reduda/parallel/jobSystem.h"

class zelBufferStream : public zelNonCopyable
{
public:
    virtual ~zelBufferStream() = default;
    virtual uint8_t ReadByte() = 0;
    virtual void WriteByte(uint8_t byValue) = 0;
    virtual uint64_t GetOffset() { return m_dwReadOffset; }
    virtual uint64_t GetSize() { return m_dwSize; }
    virtual void SetOffset(uint64_t dwOffset) { m_dwReadOffset = dwOffset; }
    virtual uint8_t* GetBuffer() { return nullptr; }
    virtual uint8_t* GetCurrent() { return nullptr; }
    virtual bool WriteToFile(const char* pszPath);
    virtual bool AtEnd() { return m_dwReadOffset >= m_dwSize; }
    // True when n bytes lie between the cursor and the end; a cursor past the end has none.
    virtual bool HasBytesLeft(uint64_t dwCount) { return m_dwReadOffset <= m_dwSize && m_dwSize - m_dwReadOffset >= dwCount; }

protected:
    zelBufferStream(uint64_t dwSize) noexcept : m_dwSize(dwSize) {}

    uint64_t m_dwReadOffset = 0;
    uint64_t m_dwSize = 0;
};

class zelBufferStreamDirect : public zelBufferStream
{
public:
    zelBufferStreamDirect(uint8_t* pBuffer, uint64_t dwSize) noexcept : zelBufferStream(dwSize), m_pBuffer(pBuffer) {}
    ~zelBufferStreamDirect() override = default;

    // Past the end (after the assertion was ignored) gives 0 and still moves the cursor.
    uint8_t ReadByte() override;
    // Past the end (after the assertion was ignored) stores into the last byte, or nowhere
    // when there is none, and still moves the cursor.
    void WriteByte(uint8_t byValue) override;
    uint8_t* GetBuffer() override { return m_pBuffer; }
    uint8_t* GetCurrent() override { return m_pBuffer + m_dwReadOffset; }
    // Saves the whole buffer (the cursor plays no part). True only when every byte was
    // written and flushed; otherwise the file is deleted.
    bool WriteToFile(const char* pszPath) override;

protected:
    uint8_t* m_pBuffer;
};

class zelBufferStreamDirectReadOnly : public zelBufferStreamDirect
{
public:
    zelBufferStreamDirectReadOnly(const uint8_t* pBuffer, uint64_t dwSize) noexcept
        : zelBufferStreamDirect(const_cast<uint8_t*>(pBuffer), dwSize)
    {
    }

    // Raises an assertion; stores nothing and leaves the cursor.
    void WriteByte(uint8_t byValue) override;
};
