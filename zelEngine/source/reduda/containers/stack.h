#pragma once
// The engine's block-grown stack: storage of default-constructed elements that grows by
// the size given to Init, the elements pushed so far copied into the larger block.

#include "reduda/zelAssert.h"

#include <cstdint>
#include <new>
#include <stdexcept>

template <typename T>
class zelStack {
public:
    zelStack() noexcept = default;
    zelStack(const zelStack&) = delete;
    zelStack& operator=(const zelStack&) = delete;
    ~zelStack() { Release(); }

    // Drops any current storage and allocates stackSize elements; later growth is in
    // steps of stackSize.
    void Init(uint32_t stackSize)
    {
        zelAssert(stackSize != 0);
        Release();
        m_dwGrowBy = stackSize;
        if (stackSize == 0)
            return;
        m_pData = new T[stackSize];
        m_dwLength = stackSize;
        m_dwTop = 0;
    }

    // The next free element; the caller fills it.
    T& Push()
    {
        if (m_pData == nullptr) {
            Init(m_dwGrowBy);
            if (m_pData == nullptr)
                throw std::logic_error("zelStack::Push: the stack was never given a size");
        }
        if (m_dwTop == m_dwLength) {
            const uint64_t qwNewLength = uint64_t{m_dwLength} + m_dwGrowBy;
            if (qwNewLength > UINT32_MAX)
                throw std::bad_alloc();
            T* pNew = new T[qwNewLength];
            try {
                for (uint32_t i = 0; i < m_dwTop; ++i)
                    pNew[i] = m_pData[i];
            } catch (...) {
                delete[] pNew;
                throw;
            }
            delete[] m_pData;
            m_pData = pNew;
            m_dwLength = static_cast<uint32_t>(qwNewLength);
        }
        return m_pData[m_dwTop++];
    }

    // Any allocated slot, pushed or not.
    T& operator[](uint32_t index)
    {
        zelAssertText(index < m_dwLength, "index < length");
        return m_pData[index];
    }

    uint32_t Length() const noexcept { return m_dwLength; }
    uint32_t Top() const noexcept { return m_dwTop; }
    uint32_t GrowBy() const noexcept { return m_dwGrowBy; }

private:
    void Release() noexcept
    {
        delete[] m_pData;
        m_pData = nullptr;
        m_dwLength = 0;
        m_dwTop = 0;
    }

    T* m_pData = nullptr;
    uint32_t m_dwLength = 0;
    uint32_t m_dwTop = 0;
    uint32_t m_dwGrowBy = 0;
};
