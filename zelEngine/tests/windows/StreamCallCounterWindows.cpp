// The call counter over the Windows stream's ReadFile and WriteFile seam.
#include "StreamCallCounter.h"

#include "platform/windows/platformFileWindows.h"

namespace
{
// One global state shared by every StreamCallCounter; each constructor resets it.
struct CounterState
{
    std::vector<uint64_t> reads;
    std::vector<uint64_t> writes;
    // The 1-based number of the call to fail; 0 never matches, since the count is at least 1 after
    // a call is recorded.
    int failRead = 0;
    int failWrite = 0;
    // The calls in place before the counter was installed: the counted calls forward to them and
    // the destructor puts them back.
    zelWindowsFileCalls previous{};
};
CounterState g_state;

BOOL WINAPI CountedRead(HANDLE file, LPVOID buffer, DWORD count, LPDWORD moved, LPOVERLAPPED overlapped)
{
    // The requested size is recorded before the failure check, so the failing call is counted too;
    // it returns FALSE with ERROR_READ_FAULT without reaching the file.
    g_state.reads.push_back(count);
    if (static_cast<int>(g_state.reads.size()) == g_state.failRead) {
        SetLastError(ERROR_READ_FAULT);
        return FALSE;
    }
    return g_state.previous.pfnReadFile(file, buffer, count, moved, overlapped);
}

BOOL WINAPI CountedWrite(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD moved, LPOVERLAPPED overlapped)
{
    g_state.writes.push_back(count);
    if (static_cast<int>(g_state.writes.size()) == g_state.failWrite) {
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    return g_state.previous.pfnWriteFile(file, buffer, count, moved, overlapped);
}
}

StreamCallCounter::StreamCallCounter()
{
    g_state = CounterState{};
    // The previous calls are saved before the counted ones replace them, so the destructor can
    // restore them.
    g_state.previous = zelFileHandleWindows::s_calls;
    zelFileHandleWindows::s_calls = {CountedRead, CountedWrite};
}

StreamCallCounter::~StreamCallCounter()
{
    zelFileHandleWindows::s_calls = g_state.previous;
}

const std::vector<uint64_t>& StreamCallCounter::Reads() const
{
    return g_state.reads;
}

const std::vector<uint64_t>& StreamCallCounter::Writes() const
{
    return g_state.writes;
}

void StreamCallCounter::FailRead(int number)
{
    g_state.failRead = number;
}

void StreamCallCounter::FailWrite(int number)
{
    g_state.failWrite = number;
}
