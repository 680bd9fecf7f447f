/*
 * Packs every PNG found under four folders of the scan directory into one archive file. The image
 * count fixes the size of the header and entry table, which are first written as zeros. PackImage
 * then appends each image's data after that space, with offsets relative to where the pixel data
 * starts. Once all images are packed, the writer seeks back to 0 and writes the header and table.
 * All writes go through ArchiveWriter, so any failure removes the partial file and ends the run.
 */
#include "BuildArchive.h"

#include <cstring>

#include "PackImage.h"
#include "PxarFormat.h"
#include "platform/platformApp.h"
#include "platform/platformFile.h"
#include "reduda/fileIO/stream.h"
#include "reduda/zelAssert.h"

namespace
{
// The folders scanned, in archive order.
constexpr const char* kScanFolders[] = {"graphics/", "sprites/", "textures/", "hires/"};

bool IsImageName(const zelStr& name)
{
    // For example, "a.png" is accepted, while its offsets file "a.png.json" is not.
    return name.View().find(".png") != std::string_view::npos && name.View().find(".json") == std::string_view::npos;
}

// The archive being written: a failed write removes the stream, then the file, and ends
// the run.
class ArchiveWriter
{
public:
    explicit ArchiveWriter(zelStream* pStream) : m_pStream(pStream) {}
    ~ArchiveWriter() { delete m_pStream; }
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    zelStream& Stream() { return *m_pStream; }

    void Write(const void* pData, uint64_t qwSize)
    {
        if (!m_pStream->Write(pData, qwSize, nullptr))
            Abandon();
    }
    void Check(bool bOk)
    {
        if (!bOk)
            Abandon();
    }
    // Flushes and closes: a flush that fails abandons the archive like a write.
    void Finish()
    {
        Check(m_pStream->Flush());
        delete m_pStream;
        m_pStream = nullptr;
    }

    [[noreturn]] void Abandon()
    {
        delete m_pStream;
        m_pStream = nullptr;
        zelPlatformFile::Get().Delete(outputFile.c_str());
        zelPlatformApp::ErrorFmt("Unable to write {}\n", outputFile);
    }

private:
    zelStream* m_pStream;
};

// The space of the header and table: zeros, written over at the end.
void ReserveTable(ArchiveWriter& writer, uint64_t qwBytes)
{
    // 1024 words make a 4096-byte chunk, so 10000 bytes are written as 4096, 4096 and 1808.
    static constexpr uint32_t kZeroWords[1024] = {};
    while (qwBytes > 0) {
        const uint64_t qwChunk = qwBytes < sizeof kZeroWords ? qwBytes : sizeof kZeroWords;
        writer.Write(kZeroWords, qwChunk);
        qwBytes -= qwChunk;
    }
}
}

void BuildArchive()
{
    zelStream* pStream = zelPlatformFile::Get().OpenWrite(outputFile.c_str(), false);
    if (pStream == nullptr)
        zelPlatformApp::ErrorFmt("Unable to open {} for writing\n", outputFile);
    ArchiveWriter writer(pStream);

    zelArray<zelStr> files;
    for (const char* pszFolder : kScanFolders) {
        zelArray<zelStr> found;
        zelPlatformFile::Get().GetFileList(found, pszFolder, scanDirectory.c_str(), false);
        files.Append(found);
    }

    uint64_t qwImages = 0;
    for (uint32_t i = 0; i < files.Length(); ++i)
        if (IsImageName(files[i]))
            ++qwImages;
    // Here qwImages is counted with the same IsImageName test as the packing loop, so the table is
    // sized for exactly the entries written later.
    const uint64_t qwPixelDataStart = sizeof(PxarHeader) + sizeof(PxarEntry) * qwImages;
    zelAssert((qwPixelDataStart % 4) == 0);
    // Since the assert holds, this reserves exactly qwPixelDataStart bytes, and the stream ends up
    // at the start of the pixel data.
    ReserveTable(writer, qwPixelDataStart / 4 * 4);

    zelArray<PxarEntry> entries;
    uint64_t qwDataOffset = 0;
    for (uint32_t i = 0; i < files.Length(); ++i) {
        zelStr& name = files[i];
        if (!IsImageName(name))
            continue;
        // Slashes become backslashes before packing, because PackImage looks for "graphics\" and
        // "sprites\" and stores this name in the entry.
        for (uint64_t c = 0; c < name.Length(); ++c)
            if (name[c] == '/')
                name[c] = '\\';
        // Here i counts over every listed file, images or not, so the progress can skip numbers.
        zelPlatformApp::PrintFmt("Working on {} ({} / {})\n", name, i, files.Length());
        const PxarPackResult packed = PackImage(writer.Stream(), scanDirectory, name, qwDataOffset);
        if (!packed.bWritten)
            writer.Abandon();
        entries.Append() = packed.entry;
        qwDataOffset += packed.qwDataSize;
    }

    const PxarHeader header{kPxarMagic, kPxarVersion, entries.Length(), qwPixelDataStart};
    writer.Check(writer.Stream().Seek(0, ZEL_SEEK_SET));
    // The header fields are written one at a time, so any padding inside PxarHeader never reaches
    // the file.
    writer.Write(&header.dwMagic, sizeof header.dwMagic);
    writer.Write(&header.dwVersion, sizeof header.dwVersion);
    writer.Write(&header.dwNumEntries, sizeof header.dwNumEntries);
    writer.Write(&header.qwPixelDataStart, sizeof header.qwPixelDataStart);
    // With no images there is no entries[0] to read, so the table write is skipped.
    if (entries.Length() > 0)
        writer.Write(&entries[0], sizeof(PxarEntry) * uint64_t{entries.Length()});
    writer.Finish();
}

int RunPxarpack(const zelArray<zelStr>& args)
{
    // The program path is args[0], so 3 means exactly two arguments.
    if (args.Length() != 3) {
        zelPlatformApp::Get().Print("Usage: pxarpack <scan directory> <output file>\n");
        return 1;
    }
    scanDirectory = args[1];
    outputFile = args[2];
    BuildArchive();
    return 0;
}
