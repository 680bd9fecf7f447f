#pragma once
// Console variables: the engine's named settings. Each is a static zelCvar of the unit
// that owns the setting; its constructor links it into the one zelCvarManager while
// static objects are built, so the registration order is the order of the listings.
// Values are texts, read back as bool, integer, float or string through a per-slot
// cache; CVF_USER variables keep one value per local user.
//
// The engine's nine variables are defined in reduda/zelStatics.cpp in the start-up order;
// their owners declare them here or in their own headers as extern.

#include <cstdint>

#include "reduda/containers/array.h"
#include "reduda/containers/typeMap.h"
#include "reduda/text/kstring.h"

enum zelCvarFlags : uint32_t
{
    CVF_BOOL = 0x1,
    CVF_INT = 0x2,
    CVF_FLOAT = 0x4,
    CVF_ALLOCATED = 0x20,
    CVF_HIDDEN = 0x40,
    CVF_VIRTUAL = 0x100,
    CVF_USER = 0x800,
    CVF_RUNTIMECONST = 0x8000,
    CVF_DEVELOPER = 0x10000,
};

// Set flag of SetNewStringValue: a forced set, the only one that changes a runtime constant.
inline constexpr uint32_t CVAR_SET_FORCE = 0x4;

class zelCvar
{
public:
    using OnChangeFn = void (*)(zelCvar& cvar);
    using GetValueFn = const char* (*)(zelCvar& cvar, int index);
    using SetValueFn = void (*)(zelCvar& cvar, const char* text, uint32_t setFlags, int index);

    // One value per user index.
    struct ValueSlot
    {
        const char* value = nullptr;
        uint8_t modified = 0;
        uint8_t owned = 0; // value is an allocation of the variable (new[])
        uint64_t time = 0;
    };

    enum CacheKind : uint32_t
    {
        CACHE_EMPTY = 0,
        CACHE_BOOL = 1,
        CACHE_INT = 2,
        CACHE_FLOAT = 4,
    };
    struct CacheSlot
    {
        uint32_t kind = CACHE_EMPTY;
        union {
            bool b;
            int32_t i;
            float f;
        } value{};
    };

    zelCvar(const char* name, const char* defaultValue, const char* description, uint32_t flags, float minValue,
            float maxValue, OnChangeFn onChange, GetValueFn getValue = nullptr, SetValueFn setValue = nullptr);
    zelCvar(const char* name, uint32_t flags, const char* defaultValue, const char* description,
            OnChangeFn onChange = nullptr);
    ~zelCvar();
    zelCvar(const zelCvar&) = delete;
    zelCvar& operator=(const zelCvar&) = delete;

    const char* GetString(int index = 0);
    bool GetBool(int index = 0);
    int32_t GetInt(int index = 0);
    float GetFloat(int index = 0);

    void Set(const char* text, int index = 0, bool force = false);
    void SetInt(int32_t value, int index = 0, bool force = false);
    void SetNewStringValue(const char* text, uint32_t setFlags, int index = 0);
    void StoreValue(const char* text, int index = 0);

    const char* GetName() const { return m_pszName; }
    const char* GetDescription() const { return m_pszDescription; }
    const char* GetDefaultValue() const { return m_pszDefaultValue; }
    uint32_t GetFlags() const { return m_dwFlags; }
    zelCvar* GetNext() const { return m_pNext; }
    float GetMinValue() const { return m_fMinValue; }
    float GetMaxValue() const { return m_fMaxValue; }
    bool GetClampToRange() const { return m_bClampToRange; }
    void SetClampToRange(bool clamp) { m_bClampToRange = clamp; }
    uint64_t GetLastChange() const { return m_qwLastChange; }
    uint32_t SlotCount() const { return m_store.Length(); }
    const ValueSlot& Slot(uint32_t i) const { return m_store[i]; }

    // The value hooks of a CVF_VIRTUAL variable.
    GetValueFn m_pfnGetValue = nullptr;
    SetValueFn m_pfnSetValue = nullptr;

private:
    friend class zelCvarManager;
    friend void zelCmd_Toggle();

    uint32_t SlotIndex(int index) const;
    void AddSlot(uint64_t now);
    void FireOnChange();
    static void ReleaseSlot(ValueSlot& slot);

    const char* m_pszName;
    const char* m_pszDescription;
    const char* m_pszDefaultValue;
    zelStr m_startValue;
    bool m_bHasStartValue = false;
    uint32_t m_dwFlags;
    float m_fMinValue;
    float m_fMaxValue;
    bool m_bClampToRange = false;
    zelCvar* m_pNext = nullptr;
    OnChangeFn m_pfnOnChange;
    uint64_t m_qwLastChange = 0;
    zelArray<ValueSlot> m_store;
    zelArray<CacheSlot> m_cache;
};

class zelCvarManager
{
public:
    static constexpr uint32_t MAX_STASHED_CVARS = 256;

    struct StashEntry
    {
        zelStr name;
        zelStr value;
    };

    // The one manager, built on the first call (the first registration).
    static zelCvarManager& Get();

    zelCvar* Find(const char* name);
    void TrySet(const char* name, const char* value, int userIndex, bool force);
    void Init();
    void Shutdown();

    zelCvar* First() const { return m_pFirst; }
    const zelArray<StashEntry>& Stash() const { return m_stash; }

    // Developer mode: off until Init reads "developer"; developer's change callback sets it.
    static bool IsDeveloperMode();
    static void SetDeveloperMode(bool on);

    // Whether a listing shows the variable (not hidden, developer-only ones in developer mode).
    static bool IsListed(const zelCvar& cvar);

    ~zelCvarManager();

private:
    friend class zelCvar;
    zelCvarManager();
    void Register(zelCvar& cvar);
    // Takes a destroyed variable out of the list and the map.
    void Unregister(zelCvar& cvar);
    const StashEntry* FindStashed(const char* name) const;

    zelCvar* m_pFirst = nullptr;
    zelCvar* m_pLast = nullptr;
    zelTMap<zelCvar*, zelCvarKey> m_map;
    zelArray<StashEntry> m_stash;
};

// The manager's address, published by its first use.
extern zelCvarManager* g_pCvarManager;

// The console commands of the variables; zelStatics.cpp links their records.
void zelCmd_ListVars();
void zelCmd_SetA();
void zelCmd_Toggle();

// developer's change callback: developer mode follows the variable.
void zelDeveloperChanged(zelCvar& cvar);

// The engine's variables, in the start-up order (defined in reduda/zelStatics.cpp).
extern zelCvar developer;
extern zelCvar log_separateLogfile;
extern zelCvar log_logStringFunc;
extern zelCvar win_mdmpwithheap;
extern zelCvar zf_basepath;
extern zelCvar win_allowmanualaffinitymask;
extern zelCvar win_numanode;
extern zelCvar jobs_enable;
extern zelCvar jobs_concurrentThreads;
