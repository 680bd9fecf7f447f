#pragma once
// Sees every transfer call that file streams make to the operating system while in scope:
// the byte counts they ask for, in order. A call can be made to fail without moving
// anything. Only one counter may be in scope at a time. Each platform supplies it over
// its stream's call seam (generic/, windows/).

#include <cstdint>
#include <vector>

class StreamCallCounter
{
public:
    StreamCallCounter();
    ~StreamCallCounter();
    StreamCallCounter(const StreamCallCounter&) = delete;
    StreamCallCounter& operator=(const StreamCallCounter&) = delete;

    const std::vector<uint64_t>& Reads() const;
    const std::vector<uint64_t>& Writes() const;
    // The call with this number (from 1) fails; 0: none does.
    void FailRead(int number);
    void FailWrite(int number);
};
