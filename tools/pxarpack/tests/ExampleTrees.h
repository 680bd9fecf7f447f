#pragma once
// The builder's examples as scan trees: each case's files, the console output of its
// build (after the start-up lines), and its entries. The in-process test checks them; the
// reader's test (POSIX) runs the independent reader over the same archives.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "PxarTestKit.h"

namespace pxartest
{

struct ExpectedEntry
{
    std::string m_name;
    uint16_t m_wWidth, m_wHeight;
    uint16_t m_wCropX, m_wCropY;
    uint16_t m_wSourceWidth, m_wSourceHeight;
    uint16_t m_wMipCount, m_wFormat;
    uint32_t m_dwDataSize;
    int16_t m_sOffsetX, m_sOffsetY;
};

struct ExampleCase
{
    const char* m_pszName;
    std::function<void(const ScanTree&)> m_fill;
    // "{scan}" stands for the scan folder as the engine was given it.
    std::string m_output;
    std::vector<ExpectedEntry> m_entries;
};

const std::vector<ExampleCase>& ExampleCases();

// The output with "{scan}" replaced.
std::string ExpandScan(std::string text, const std::string& scan);

}  // namespace pxartest
