// The call counter over the POSIX stream's read and write seam.
#include "StreamCallCounter.h"

#include <cerrno>

#include "platform/generic/platformFilePosix.h"

namespace
{
// Shared by both hooks and the counter object: the size each read and write call asked for, in
// call order. It also holds the 1-based number of the call to fail (0 fails none) and the calls
// installed before.
struct CounterState
{
    std::vector<uint64_t> reads;
    std::vector<uint64_t> writes;
    int failRead = 0;
    int failWrite = 0;
    zelPosixFileCalls previous{};
};
// One global, because the hooks are plain function pointers with no context. A second counter's
// constructor wipes the first's records.
CounterState g_state;

ssize_t CountedRead(int fd, void* buffer, size_t count)
{
    g_state.reads.push_back(count);
    // The count already includes this call, so failRead = 1 fails the first read. That call is
    // recorded, sets EIO and never reaches the previous call.
    if (static_cast<int>(g_state.reads.size()) == g_state.failRead) {
        errno = EIO;
        return -1;
    }
    return g_state.previous.pfnRead(fd, buffer, count);
}

ssize_t CountedWrite(int fd, const void* buffer, size_t count)
{
    g_state.writes.push_back(count);
    if (static_cast<int>(g_state.writes.size()) == g_state.failWrite) {
        errno = EIO;
        return -1;
    }
    return g_state.previous.pfnWrite(fd, buffer, count);
}
}

StreamCallCounter::StreamCallCounter()
{
    // The state is reset before the installed calls are saved, so the destructor puts back exactly
    // what was there when this counter was made.
    g_state = CounterState{};
    g_state.previous = zelFileHandlePosix::s_calls;
    zelFileHandlePosix::s_calls = {CountedRead, CountedWrite};
}

StreamCallCounter::~StreamCallCounter()
{
    zelFileHandlePosix::s_calls = g_state.previous;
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
