#pragma once
// The engine's hash map from a string key to a value: separate chaining in a prime-sized
// bucket table, 53 buckets at first, grown through a fixed list of primes once the load
// passes 0.75. New nodes go to the head of their chain; a key may be present twice, the
// newer node found first.

#include "reduda/text/kstring.h"
#include "reduda/zelAssert.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

// A console-variable name as a map key: hashed and compared with 'A'-'Z' folded to lower
// case and no other byte folded.
class zelCvarKey {
public:
    // sdbm over the folded bytes taken as signed 8-bit values.
    static uint32_t Hash(const char* pszKey) noexcept
    {
        uint32_t h = 0;
        for (const char* p = pszKey; *p != '\0'; ++p)
            h = h * 0x1003Fu + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(zelAsciiLower(*p))));
        return h;
    }
    static bool Equal(const char* pszA, const char* pszB) noexcept { return zelEqualsNoCase(pszA, pszB); }
};

// Hashing and equality per key type; zelStr keys are byte-exact.
template <typename K>
struct zelTMapKeyTraits;

template <>
struct zelTMapKeyTraits<zelStr> {
    // sdbm over the bytes taken as unsigned values.
    static uint32_t Hash(const char* pszKey) noexcept
    {
        uint32_t h = 0;
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(pszKey); *p != 0; ++p)
            h = h * 0x1003Fu + *p;
        return h;
    }
    static bool Equal(const char* pszA, const char* pszB) noexcept { return std::strcmp(pszA, pszB) == 0; }
};

template <>
struct zelTMapKeyTraits<zelCvarKey> {
    static uint32_t Hash(const char* pszKey) noexcept { return zelCvarKey::Hash(pszKey); }
    static bool Equal(const char* pszA, const char* pszB) noexcept { return zelCvarKey::Equal(pszA, pszB); }
};

// The map's owner object, through which a node that unlinks itself tells its map.
class zelTMapRefBase {
public:
    virtual ~zelTMapRefBase() = default;
    virtual void NodeRemoved() = 0;
};

template <typename Map>
class zelTMapRef final : public zelTMapRefBase {
public:
    explicit zelTMapRef(Map* pMap) noexcept : m_pMap(pMap) {}
    ~zelTMapRef() override = default;
    void NodeRemoved() override { m_pMap->OnNodeRemoved(); }

private:
    Map* m_pMap;
};

template <typename V, typename K = zelStr>
class zelTMap {
public:
    static constexpr uint64_t kInitialHashSize = 53;
    static constexpr uint64_t kMaxHashSize = 98317;
    static constexpr float kMaxLoadFactor = 0.75f;

    struct Node {
        zelStr m_strKey;
        V m_value;
        Node* m_pNext = nullptr;
        Node** m_ppPrevLink = nullptr;
        uint64_t m_qwHash = 0;
        zelTMapRefBase* m_pOwner = nullptr;
    };

    zelTMap() : m_ref(this)
    {
        m_ppBuckets = AllocateBuckets(kInitialHashSize);
        m_dwHashSize = kInitialHashSize;
    }
    // The nodes point back at the map's owner object: a map never moves.
    zelTMap(const zelTMap&) = delete;
    zelTMap& operator=(const zelTMap&) = delete;
    ~zelTMap() { Clear(); }

    V* Find(const char* pszKey)
    {
        zelAssert(m_dwHashSize != 0);
        if (m_dwHashSize == 0 || m_ppBuckets == nullptr)
            return nullptr;
        const uint64_t qwHash = Traits::Hash(pszKey);
        for (Node* pNode = m_ppBuckets[qwHash % m_dwHashSize]; pNode != nullptr; pNode = pNode->m_pNext) {
            if (Traits::Equal(pNode->m_strKey.c_str(), pszKey))
                return &pNode->m_value;
        }
        return nullptr;
    }
    V* Find(const zelStr& key) { return Find(key.c_str()); }
    const V* Find(const char* pszKey) const { return const_cast<zelTMap*>(this)->Find(pszKey); }
    const V* Find(const zelStr& key) const { return Find(key.c_str()); }

    // Adds an entry without looking for the key first.
    Node& Insert(const char* pszKey, V value) { return Link(NewNode(pszKey, std::move(value))); }
    Node& Insert(const zelStr& key, V value) { return Insert(key.c_str(), std::move(value)); }

    // The value stored under the key; a new entry with the given value when there is none.
    V& FindOrInsert(const char* pszKey, V value)
    {
        if (V* pFound = Find(pszKey))
            return *pFound;
        return Link(NewNode(pszKey, std::move(value))).m_value;
    }
    V& FindOrInsert(const zelStr& key, V value) { return FindOrInsert(key.c_str(), std::move(value)); }

    // Destroys every node (and so its value) and releases the bucket table.
    void Clear() noexcept
    {
        if (m_ppBuckets != nullptr) {
            for (uint64_t i = 0; i < m_dwHashSize; ++i) {
                while (Node* pNode = m_ppBuckets[i]) {
                    Unlink(pNode);
                    delete pNode;
                }
            }
            delete[] m_ppBuckets;
        }
        m_ppBuckets = nullptr;
        m_qwCount = 0;
        m_fLoadFactor = 0.0f;
    }

    uint64_t HashSize() const noexcept { return m_dwHashSize; }
    uint64_t Count() const noexcept { return m_qwCount; }
    float LoadFactor() const noexcept { return m_fLoadFactor; }
    bool HasBuckets() const noexcept { return m_ppBuckets != nullptr; }

private:
    using Traits = zelTMapKeyTraits<K>;
    friend class zelTMapRef<zelTMap>;

    static Node** AllocateBuckets(uint64_t qwSize) { return new Node*[qwSize](); }

    void OnNodeRemoved() noexcept
    {
        if (m_qwCount > 0)
            --m_qwCount;
        m_fLoadFactor =
            m_dwHashSize != 0 ? static_cast<float>(m_qwCount) / static_cast<float>(m_dwHashSize) : 0.0f;
    }

    Node* NewNode(const char* pszKey, V&& value)
    {
        Node* pNode = new Node{zelStr(pszKey), std::move(value)};
        pNode->m_pOwner = &m_ref;
        pNode->m_qwHash = Traits::Hash(pNode->m_strKey.c_str());
        return pNode;
    }

    Node& Link(Node* pNode)
    {
        try {
            Grow();
        } catch (...) {
            delete pNode;
            throw;
        }
        zelAssert(m_dwHashSize != 0);
        if (m_ppBuckets == nullptr) {
            // A cleared map takes entries again from a fresh table.
            try {
                m_ppBuckets = AllocateBuckets(kInitialHashSize);
            } catch (...) {
                delete pNode;
                throw;
            }
            m_dwHashSize = kInitialHashSize;
        }
        Node** ppSlot = &m_ppBuckets[pNode->m_qwHash % m_dwHashSize];
        pNode->m_pNext = *ppSlot;
        if (*ppSlot != nullptr)
            (*ppSlot)->m_ppPrevLink = &pNode->m_pNext;
        pNode->m_ppPrevLink = ppSlot;
        *ppSlot = pNode;
        ++m_qwCount;
        m_fLoadFactor = static_cast<float>(m_qwCount) / static_cast<float>(m_dwHashSize);
        return *pNode;
    }

    static void Unlink(Node* pNode) noexcept
    {
        *pNode->m_ppPrevLink = pNode->m_pNext;
        if (pNode->m_pNext != nullptr)
            pNode->m_pNext->m_ppPrevLink = pNode->m_ppPrevLink;
        pNode->m_pNext = nullptr;
        pNode->m_ppPrevLink = nullptr;
    }

    // Before a node is linked: past a load of 0.75 the table moves to the next prime,
    // re-linking the nodes by their stored hashes in the order the walk meets them.
    void Grow()
    {
        static constexpr uint64_t kPrimes[] = {53,   97,   193,   389,   769,   1543,
                                               3079, 6151, 12289, 24593, 49157, 98317};
        if (m_ppBuckets == nullptr || !(m_fLoadFactor > kMaxLoadFactor) || m_dwHashSize >= kMaxHashSize)
            return;
        uint64_t qwNewSize = kPrimes[0];
        if (m_dwHashSize >= kPrimes[0]) {
            for (uint64_t qwPrime : kPrimes) {
                if (qwPrime > m_dwHashSize) {
                    qwNewSize = qwPrime;
                    break;
                }
            }
        }
        Node** ppNew = AllocateBuckets(qwNewSize);
        for (uint64_t i = 0; i < m_dwHashSize; ++i) {
            while (Node* pNode = m_ppBuckets[i]) {
                Unlink(pNode);
                Node** ppLink = &ppNew[pNode->m_qwHash % qwNewSize];
                while (*ppLink != nullptr)
                    ppLink = &(*ppLink)->m_pNext;
                *ppLink = pNode;
                pNode->m_ppPrevLink = ppLink;
            }
        }
        delete[] m_ppBuckets;
        m_ppBuckets = ppNew;
        m_dwHashSize = qwNewSize;
        m_fLoadFactor = static_cast<float>(m_qwCount) / static_cast<float>(m_dwHashSize);
    }

    uint64_t m_dwHashSize = 0;
    uint64_t m_qwCount = 0;
    float m_fLoadFactor = 0.0f;
    Node** m_ppBuckets = nullptr;
    zelTMapRef<zelTMap> m_ref;
};
