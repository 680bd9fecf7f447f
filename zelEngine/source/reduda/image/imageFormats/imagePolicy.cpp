// What every format policy shares: the override-palette rule, palette resizing and the
// registration into the policy map.
#include "reduda/image/imageFormats/imagePolicy.h"

#include <cstring>

const zelImageBuffer& zelImageLoadParams::ColourTable() const noexcept
{
    // Both sizes count 32-bit entries, so an override with fewer entries than the own palette is
    // passed over.
    if (*pbUseOverridePalette && pOverridePalette->m_qwSize >= pPalette->m_qwSize)
        return *pOverridePalette;
    return *pPalette;
}

bool zelResizePalette(zelImageBuffer& palette, uint64_t qwCount) noexcept
{
    // The same count keeps the block and only clears it. A new count frees the old block first, so
    // every failure leaves an empty palette.
    if (qwCount != palette.m_qwSize) {
        palette.Free();
        if (qwCount > 0) {
            // This guards the multiplication by 4 below.
            if (qwCount > UINT64_MAX / 4)
                return false;
            palette.m_pData = zelImageBuffer::AllocateBytes(qwCount * 4);
            if (palette.m_pData == nullptr)
                return false;
        }
        palette.m_qwSize = qwCount;
    }
    if (qwCount > 0)
        std::memset(palette.m_pData, 0, static_cast<size_t>(qwCount * 4));
    return true;
}

zelImagePolicyRegistration::zelImagePolicyRegistration(const char* pszExtension, zelImagePolicy& policy)
{
    zelImage::GetPolicyMap().FindOrInsert(zelStr(pszExtension), &policy);
}
