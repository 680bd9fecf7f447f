/*
 * Bodies of the memory-buffer streams: the base class's file save, single-byte reads and writes
 * with bounds checks, and saving the whole buffer through the platform file system. Every
 * out-of-range read or write goes through one helper. The helper puts the offset and size into a
 * message and passes it to the assertion handler with a fixed condition text.
 */
#include "reduda/fileIO/bufferStream.h"

#include <fmt/format.h>

#include <memory>

#include "platform/platformFile.h"
#include "reduda/fileIO/stream.h"
#include "reduda/zelAssert.h"

namespace
{
// The condition text reported with every out-of-range failure, read or write alike.
constexpr char kBoundsCondition[] = "m_dwReadOffset >= 0 && m_dwReadOffset < m_dwSize";

// Formats the out-of-range message into a fixed buffer (at most 255 characters kept) and
// raises the assertion.
void RaiseOutOfBounds(const char* pszWhat, uint64_t dwOffset, uint64_t dwSize, const char* pszFile, uint32_t dwLine)
{
    char message[256];
    // format_to_n stops after 255 characters and returns where it stopped; the terminator is
    // written there, so a long message is cut short inside the buffer.
    const auto result = fmt::format_to_n(message, sizeof(message) - 1, "{} offset {} out of bounds; size = {}",
                                         pszWhat, dwOffset, dwSize);
    *result.out = '\0';
    zelAssertHandler(message, kBoundsCondition, pszFile, dwLine);
}
}

bool zelBufferStream::WriteToFile(const char*)
{
    // The base stream has no buffer to save, so its save always reports failure.
    return false;
}

uint8_t zelBufferStreamDirect::ReadByte()
{
    if (m_dwReadOffset >= m_dwSize) {
        RaiseOutOfBounds("read", m_dwReadOffset, m_dwSize, __FILE__, __LINE__);
        ++m_dwReadOffset;
        return 0;
    }
    return m_pBuffer[m_dwReadOffset++];
}

void zelBufferStreamDirect::WriteByte(uint8_t byValue)
{
    if (m_dwReadOffset >= m_dwSize) {
        RaiseOutOfBounds("write", m_dwReadOffset, m_dwSize, __FILE__, __LINE__);
        if (m_dwSize != 0)
            m_pBuffer[m_dwSize - 1] = byValue;
        ++m_dwReadOffset;
        return;
    }
    m_pBuffer[m_dwReadOffset++] = byValue;
}

bool zelBufferStreamDirect::WriteToFile(const char* pszPath)
{
    std::unique_ptr<zelStream> file(zelPlatformFile::Get().OpenWrite(pszPath, false));
    if (!file)
        return false;
    zelAssert(m_dwSize != 0);
    zelAssert(m_pBuffer);
    // Write is called without a count pointer, so it is true only when all m_dwSize bytes moved;
    // the null test keeps Write from running on a null buffer.
    bool bWritten = m_pBuffer != nullptr && file->Write(m_pBuffer, m_dwSize, nullptr);
    // Flush runs even after a failed write, and its result is folded into the outcome.
    bWritten = file->Flush() && bWritten;
    // The stream is destroyed, closing the file, before Delete runs on the same path.
    file.reset();
    // A file that does not hold the whole buffer is not left behind.
    if (!bWritten)
        zelPlatformFile::Get().Delete(pszPath);
    return bWritten;
}

void zelBufferStreamDirectReadOnly::WriteByte(uint8_t)
{
    zelAssertText(false, "0 && \"zelBufferStreamDirectReadOnly does not support writing\"");
}
