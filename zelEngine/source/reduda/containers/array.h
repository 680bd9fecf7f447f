#pragma once
// The engine's growable array. The capacity is always a multiple of the granularity
// (64 unless the owner sets another before the first growth) and grows linearly, one
// granularity step at a time. Elements that are trivially copyable move with their
// storage by re-allocation; others are move-constructed into new storage.

#include "reduda/zelAssert.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

template <typename T>
class zelArray {
public:
    zelArray() noexcept = default;
    zelArray(const zelArray& other) : m_dwGranularity(other.m_dwGranularity) { Append(other); }
    zelArray(zelArray&& other) noexcept
        : m_pData(other.m_pData), m_dwCapacity(other.m_dwCapacity), m_dwLength(other.m_dwLength),
          m_dwGranularity(other.m_dwGranularity)
    {
        other.m_pData = nullptr;
        other.m_dwCapacity = 0;
        other.m_dwLength = 0;
    }
    zelArray& operator=(const zelArray& other)
    {
        if (this != &other) {
            Clear();
            Append(other);
        }
        return *this;
    }
    zelArray& operator=(zelArray&& other) noexcept
    {
        if (this != &other) {
            Clear();
            m_pData = other.m_pData;
            m_dwCapacity = other.m_dwCapacity;
            m_dwLength = other.m_dwLength;
            m_dwGranularity = other.m_dwGranularity;
            other.m_pData = nullptr;
            other.m_dwCapacity = 0;
            other.m_dwLength = 0;
        }
        return *this;
    }
    ~zelArray() { Clear(); }

    uint32_t RoundToGranularity(uint32_t n) const
    {
        zelAssert(m_dwGranularity > 0);
        if (m_dwGranularity == 0)
            return n;
        const uint64_t qwRounded =
            (uint64_t{n} + m_dwGranularity - 1) / m_dwGranularity * m_dwGranularity;
        if (qwRounded > UINT32_MAX)
            throw std::bad_alloc();
        return static_cast<uint32_t>(qwRounded);
    }

    // Sets the capacity to n rounded to the granularity; 0 releases everything. A non-zero
    // n below the length lowers the length to n, destroying the elements beyond it.
    void Resize(uint32_t n)
    {
        if (n == m_dwCapacity)
            return;
        if (n == 0) {
            Clear();
            return;
        }
        const uint32_t r = RoundToGranularity(n);
        if (m_pData != nullptr) {
            if (n < m_dwLength)
                DestroyRange(n, m_dwLength);
            if (r == m_dwCapacity)
                return;
            Reallocate(r);
            return;
        }
        zelAssertText(r != 0, "newSize != 0");
        if (r != 0)
            Reallocate(r);
    }

    // Grows the capacity to hold n elements; never shrinks.
    void Reserve(uint32_t n)
    {
        const uint32_t r = RoundToGranularity(n);
        if (m_pData == nullptr) {
            zelAssertText(r != 0, "newSize != 0");
            if (r == 0)
                return;
        }
        if (r > m_dwCapacity)
            Reallocate(r);
    }

    // The new last element, value-initialised; one slot always stays free after it when
    // the granularity is above 1.
    T& Append()
    {
        if (uint64_t{m_dwLength} + 1 >= m_dwCapacity) {
            if (m_dwCapacity == UINT32_MAX)
                throw std::bad_alloc();
            Resize(m_dwCapacity + 1);
        }
        T* pSlot = ::new (static_cast<void*>(m_pData + m_dwLength)) T();
        ++m_dwLength;
        return *pSlot;
    }

    void Append(const zelArray& other)
    {
        if (other.m_dwLength == 0)
            return;
        const uint64_t qwNeeded = uint64_t{m_dwLength} + other.m_dwLength;
        if (qwNeeded > UINT32_MAX)
            throw std::bad_alloc();
        // Copy from a snapshot when appending to itself: the storage may move.
        if (&other == this) {
            zelArray copy(other);
            Append(copy);
            return;
        }
        Reserve(static_cast<uint32_t>(qwNeeded));
        for (uint32_t i = 0; i < other.m_dwLength; ++i) {
            ::new (static_cast<void*>(m_pData + m_dwLength)) T(other.m_pData[i]);
            ++m_dwLength;
        }
    }

    T& operator[](uint32_t index) { return m_pData[index]; }
    const T& operator[](uint32_t index) const { return m_pData[index]; }

    T& Last()
    {
        zelAssert(m_dwLength > 0);
        return m_pData[m_dwLength - 1];
    }
    const T& Last() const
    {
        zelAssert(m_dwLength > 0);
        return m_pData[m_dwLength - 1];
    }

    void Clear() noexcept
    {
        if (m_pData == nullptr)
            return;
        zelAssert(m_dwCapacity > 0);
        DestroyRange(0, m_dwLength);
        std::free(m_pData);
        m_pData = nullptr;
        m_dwCapacity = 0;
        m_dwLength = 0;
    }

    uint32_t Length() const noexcept { return m_dwLength; }
    uint32_t Capacity() const noexcept { return m_dwCapacity; }
    uint32_t Granularity() const noexcept { return m_dwGranularity; }
    // Stored before the first growth; the capacity stays a multiple of it from then on.
    void SetGranularity(uint32_t dwGranularity) noexcept { m_dwGranularity = dwGranularity; }
    bool IsEmpty() const noexcept { return m_dwLength == 0; }
    T* Data() noexcept { return m_pData; }
    const T* Data() const noexcept { return m_pData; }

    T* begin() noexcept { return m_pData; }
    T* end() noexcept { return m_pData + m_dwLength; }
    const T* begin() const noexcept { return m_pData; }
    const T* end() const noexcept { return m_pData + m_dwLength; }

private:
    void DestroyRange(uint32_t dwFrom, uint32_t dwTo) noexcept
    {
        if constexpr (!std::is_trivially_destructible_v<T>) {
            for (uint32_t i = dwFrom; i < dwTo; ++i)
                m_pData[i].~T();
        }
        if (dwTo == m_dwLength && dwFrom < dwTo)
            m_dwLength = dwFrom;
    }

    // New storage of dwSlots elements (dwSlots >= length); on failure std::bad_alloc is
    // thrown and the old storage and its elements stay as they were.
    void Reallocate(uint32_t dwSlots)
    {
        const size_t bytes = size_t{dwSlots} * sizeof(T);
        if constexpr (std::is_trivially_copyable_v<T>) {
            void* pNew = std::realloc(m_pData, bytes);
            if (pNew == nullptr)
                throw std::bad_alloc();
            m_pData = static_cast<T*>(pNew);
        } else {
            T* pNew = static_cast<T*>(std::malloc(bytes));
            if (pNew == nullptr)
                throw std::bad_alloc();
            // Elements whose move may throw are copied, so a failure leaves the old ones.
            uint32_t dwBuilt = 0;
            try {
                for (; dwBuilt < m_dwLength; ++dwBuilt)
                    ::new (static_cast<void*>(pNew + dwBuilt)) T(std::move_if_noexcept(m_pData[dwBuilt]));
            } catch (...) {
                for (uint32_t i = 0; i < dwBuilt; ++i)
                    pNew[i].~T();
                std::free(pNew);
                throw;
            }
            for (uint32_t i = 0; i < m_dwLength; ++i)
                m_pData[i].~T();
            std::free(m_pData);
            m_pData = pNew;
        }
        m_dwCapacity = dwSlots;
    }

    T* m_pData = nullptr;
    uint32_t m_dwCapacity = 0;
    uint32_t m_dwLength = 0;
    uint32_t m_dwGranularity = 64;
};
