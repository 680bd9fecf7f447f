#pragma once
// An owning pointer to one object, deleted through its deleter when the owner goes.
// Move-only: ownership passes on by moving, never by copying.

#include <utility>

template <typename T>
struct zelDeleterDefault {
    void operator()(T* p) const noexcept { delete p; }
};

template <typename T, typename D = zelDeleterDefault<T>>
class zelUniquePtr {
public:
    zelUniquePtr() noexcept = default;
    explicit zelUniquePtr(T* p) noexcept : m_pObject(p) {}
    zelUniquePtr(const zelUniquePtr&) = delete;
    zelUniquePtr& operator=(const zelUniquePtr&) = delete;
    zelUniquePtr(zelUniquePtr&& other) noexcept : m_pObject(std::exchange(other.m_pObject, nullptr)) {}
    zelUniquePtr& operator=(zelUniquePtr&& other) noexcept
    {
        if (this != &other)
            Reset(std::exchange(other.m_pObject, nullptr));
        return *this;
    }
    ~zelUniquePtr() { Reset(); }

    // Deletes the held object (if any) and holds p.
    void Reset(T* p = nullptr) noexcept
    {
        T* pOld = std::exchange(m_pObject, p);
        if (pOld != nullptr)
            m_deleter(pOld);
    }
    // Gives up ownership without deleting.
    T* Release() noexcept { return std::exchange(m_pObject, nullptr); }

    T* Get() const noexcept { return m_pObject; }
    T* operator->() const noexcept { return m_pObject; }
    T& operator*() const noexcept { return *m_pObject; }
    explicit operator bool() const noexcept { return m_pObject != nullptr; }

private:
    [[no_unique_address]] D m_deleter;
    T* m_pObject = nullptr;
};
