#include "OffsetsFile.h"

#include <exception>
#include <memory>
#include <string>

#include <json/json.h>

#include "platform/platformApp.h"
#include "platform/platformFile.h"

namespace
{
int16_t Low16(int32_t value)
{
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xffffu));
}
}

PxarOffsets ReadOffsets(const char* pszJsonPath, const zelStr& name)
{
    PxarOffsets offsets;
    zelByteOwner bytes;
    const int64_t iSize = zelPlatformFile::Get().ReadFile(pszJsonPath, bytes);
    if (iSize < 0)
        return offsets;

    // An empty file has no block: parse an empty range, which fails quietly.
    static const char kNothing = '\0';
    const char* pBegin = iSize > 0 ? reinterpret_cast<const char*>(bytes.Get()) : &kNothing;
    const char* pEnd = pBegin + iSize;

    // jsoncpp throws its logic error for a root that is no object, a member it cannot
    // convert, and (from parse itself) nesting beyond its stack limit.
    try {
        Json::CharReaderBuilder builder;
        const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        Json::Value root;
        std::string errors;
        if (!reader->parse(pBegin, pEnd, &root, &errors))
            return offsets;
        const int32_t x = root["offset_x"].asInt();
        const int32_t y = root["offset_y"].asInt();
        offsets.sOffsetX = Low16(x);
        offsets.sOffsetY = Low16(y);
    } catch (const std::exception&) {
        zelPlatformApp::WarningFmt("{} has a malformed offsets file; offsets are 0,0\n", name);
        offsets = PxarOffsets{};
    }
    return offsets;
}
