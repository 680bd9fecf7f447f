// The Windows pieces of the assertion handler: dialog 2000 in the program's resources,
// no dialog and no message box without a display, and the backtrace read back through
// the program's unwind tables.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "AssertTestKit.h"
#include "FileTree.h"
#include "platform/platformApp.h"

namespace
{
// A little-endian reader over the dialog template.
struct zelTemplateReader
{
    const uint8_t* m_pData;
    size_t m_uSize;
    size_t m_uAt = 0;

    bool Has(size_t n) const { return m_uAt + n <= m_uSize; }
    uint16_t U16()
    {
        const uint16_t value = static_cast<uint16_t>(m_pData[m_uAt] | (m_pData[m_uAt + 1] << 8));
        m_uAt += 2;
        return value;
    }
    uint32_t U32()
    {
        const uint32_t low = U16();
        return low | (static_cast<uint32_t>(U16()) << 16);
    }
    // A name or ordinal field: 0, 0xFFFF and an ordinal, or a NUL-terminated UTF-16 text.
    std::wstring Text()
    {
        std::wstring text;
        if (!Has(2))
            return text;
        uint16_t c = U16();
        if (c == 0xFFFF) {
            U16();
            return L"#";
        }
        while (c != 0 && Has(2)) {
            text += static_cast<wchar_t>(c);
            c = U16();
        }
        return text;
    }
};
}

TEST(ZelAssertWindows, ProgramCarriesDialog2000)
{
    HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(2000), MAKEINTRESOURCEW(5));  // RT_DIALOG
    ASSERT_NE(resource, nullptr) << "the engine's resources are not linked into the program";
    HGLOBAL loaded = LoadResource(nullptr, resource);
    ASSERT_NE(loaded, nullptr);
    zelTemplateReader in{static_cast<const uint8_t*>(LockResource(loaded)), SizeofResource(nullptr, resource)};
    ASSERT_TRUE(in.Has(26));
    EXPECT_EQ(in.U16(), 1);       // an extended template
    EXPECT_EQ(in.U16(), 0xFFFF);
    in.U32();                     // help identifier
    EXPECT_EQ(in.U32() & WS_EX_TOPMOST, static_cast<uint32_t>(WS_EX_TOPMOST));
    const uint32_t style = in.U32();
    const uint32_t expected = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    EXPECT_EQ(style & expected, expected);
    EXPECT_EQ(in.U16(), 12);      // controls
    in.U16();
    in.U16();
    EXPECT_EQ(in.U16(), 309);
    EXPECT_EQ(in.U16(), 110);
    EXPECT_EQ(in.Text(), L"");    // no menu
    EXPECT_EQ(in.Text(), L"");    // the standard dialog class
    EXPECT_EQ(in.Text(), L"Zel Assertion Failed");
}

TEST(ZelAssertWindows, WithoutADisplayNeitherDialogNorMessageBoxAsks)
{
    // The tests' wine has no display: dialog 2000, which the program carries, cannot be
    // made, and the application has no message box; the handler then exits (see the probe
    // test NoWayToAskEndsTheProgramAfterTheReport).
    ASSERT_NE(FindResourceW(nullptr, MAKEINTRESOURCEW(2000), MAKEINTRESOURCEW(5)), nullptr);
    const zelAssertRecord record{"N/A", "headless", "\\a\\b\\c.cpp", 1};
    EXPECT_EQ(zelAssertAskPlatform(record), ZEL_ASSERT_CANNOT_ASK);
    EXPECT_EQ(zelPlatformApp::Get().ShowMessageBox(0x10, "Zel Assertion Failure", "text", "0,3,Exit\n1,0,Continue\n"),
              -1);
}

namespace
{
// The value comes from a volatile, so the compiler cannot know that the assertion fails.
volatile int s_one = 1;

__attribute__((noinline, noclone)) int AssertBacktraceHelper(int value)
{
    zelAssertMsg(value == 0, "backtrace");
    return value + 1;
}

__attribute__((noinline, noclone)) int AssertBacktraceCaller(int value)
{
    const int result = AssertBacktraceHelper(value);
    return result * 2;
}

// The start of the function that holds a return address, from the unwind tables (the
// call instruction lies just before the return address); 0 when none holds it.
uint64_t FunctionStartOf(uint64_t address)
{
    DWORD64 imageBase = 0;
    PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(address - 1, &imageBase, nullptr);
    return function ? imageBase + function->BeginAddress : 0;
}
}

TEST(ZelAssertWindows, BacktraceResolvesToTheHandlerTheFailingFunctionAndItsCaller)
{
    FileTree tree;
    AssertBaseScope base(tree.Path());
    AssertQuestionScope question(ZEL_ASSERT_IGNORE);
    EXPECT_EQ(AssertBacktraceCaller(s_one), 4);

    const AssertReport report = ReadAssertReport(tree, "assert_0000.txt");
    ASSERT_TRUE(report.found);
    EXPECT_EQ(report.problem, "");
    ASSERT_GE(report.addresses.size(), 4u);
    EXPECT_EQ(FunctionStartOf(report.addresses[0]), reinterpret_cast<uint64_t>(&zelAssertHandler));
    EXPECT_EQ(FunctionStartOf(report.addresses[1]), reinterpret_cast<uint64_t>(&AssertBacktraceHelper));
    EXPECT_EQ(FunctionStartOf(report.addresses[2]), reinterpret_cast<uint64_t>(&AssertBacktraceCaller));
}
