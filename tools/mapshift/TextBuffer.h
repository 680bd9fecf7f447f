// Text put together in memory for the UDMF writer, whose maps are made of a great many
// short pieces. Appends copy straight into room kept behind the text, so a piece costs a
// few stores rather than calls; the room grows by doubling.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

class TextBuffer
{
public:
    TextBuffer() : m_bytes(new char[kFirstCapacity]), m_capacity(kFirstCapacity) {}

    void Append(std::string_view text)
    {
        std::memcpy(Room(text.size()), text.data(), text.size());
        m_size += text.size();
    }

    void Append(char c)
    {
        *Room(1) = c;
        ++m_size;
    }

    // At least `count` writable bytes behind the text; Commit keeps the first ones.
    char* Room(size_t count)
    {
        if (m_capacity - m_size < count)
            Grow(count);
        return m_bytes.get() + m_size;
    }

    void Commit(size_t count) { m_size += count; }
    void Clear() { m_size = 0; }
    std::string_view View() const { return {m_bytes.get(), m_size}; }

private:
    static constexpr size_t kFirstCapacity = 64 * 1024;

    void Grow(size_t count)
    {
        const size_t capacity = std::max(m_capacity * 2, m_size + count);
        std::unique_ptr<char[]> bytes(new char[capacity]);
        std::memcpy(bytes.get(), m_bytes.get(), m_size);
        m_bytes = std::move(bytes);
        m_capacity = capacity;
    }

    std::unique_ptr<char[]> m_bytes;
    size_t m_size = 0;
    size_t m_capacity;
};
