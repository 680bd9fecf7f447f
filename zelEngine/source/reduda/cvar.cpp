// Console variables: registration, typed reads through the cache, stores, the stash of
// values given for names not registered yet, "-setvar", and the commands listvars, seta
// and toggle.
#include "reduda/cvar.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <fmt/format.h>

#include "platform/platformApp.h"
#include "platform/platformThread.h"
#include "platform/platformTimer.h"
#include "reduda/cmdSystem.h"
#include "reduda/log.h"
#include "reduda/text/kstring.h"
#include "reduda/zelStaticTrace.h"

// A line on the log channel "cvar", located at the caller.
#define CVAR_LOG(level, ...) zelLog::WriteFmt(zelSourceLocation::Current(), &g_logChannelCvar, level, __VA_ARGS__)

// Every call to zelCvarManager::Get sets this, and the manager's destructor clears it. A variable
// destroyed after the manager sees null here and skips unregistering.
zelCvarManager* g_pCvarManager = nullptr;

namespace
{
// Developer mode; written on the main thread, read anywhere.
std::atomic<bool> s_bDeveloperMode{false};

// The one lock of all variables, a mutex of the thread object made on first use; it
// outlives every variable.
zelThreadMutex& CvarLock()
{
    // Built on the first call, so a variable constructed from a static initialiser in another
    // translation unit still finds a constructed lock.
    static zelThreadMutex s_lock;
    return s_lock;
}

uint64_t NowMilliseconds()
{
    return static_cast<uint64_t>(zelPlatformTimer::Get().Milliseconds());
}

// The C library's atoi, except that a value beyond the int range saturates on every
// platform (glibc's atoi wraps, the Windows runtime's saturates).
int32_t TextToInt(const char* text)
{
    // strtoll stops at the first non-digit and gives 0 when there are no digits, so "12abc" reads
    // 12 and "on" reads 0. Out of range it returns LLONG_MAX or LLONG_MIN, which the checks below
    // turn into the int limits: "3000000000" gives 2147483647.
    const long long value = std::strtoll(text, nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

float TextToFloat(const char* text)
{
    // atof returns a double, narrowed here to float; text with no leading number reads 0.
    return static_cast<float>(std::atof(text));
}

// Four 1024-byte number texts per thread, used in turn.
constexpr size_t NumberTextSize = 1024;
// Rotating buffers keep up to four results alive at once on one thread. The fifth call overwrites
// the first call's text, so a caller that keeps a result copies it, as StoreValue does.
thread_local char t_numberTexts[4][NumberTextSize];
thread_local unsigned t_uNextNumberText = 0;

template <typename T>
const char* NumberText(T value)
{
    char* buffer = t_numberTexts[t_uNextNumberText];
    t_uNextNumberText = (t_uNextNumberText + 1) % 4;
    // At most 1023 characters are written, which leaves room for the terminator placed at
    // result.out.
    const auto result = fmt::format_to_n(buffer, NumberTextSize - 1, "{}", value);
    *result.out = '\0';
    return buffer;
}

char* CopyText(const char* text)
{
    // The caller owns the copy and releases it with delete[], as ReleaseSlot does for owned slots.
    const size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

float ClampFloat(float value, float low, float high)
{
    return value < low ? low : (value > high ? high : value);
}

int32_t ClampInt(int32_t value, float low, float high)
{
    const float clamped = ClampFloat(static_cast<float>(value), low, high);
    // The comparison is made in float, but an in-range value returns the original int, so exact
    // digits are kept even where float would round them. With range 0 to 1, 5 clamps to 1.0f,
    // which differs from 5.0f, so 1 is returned.
    return clamped == static_cast<float>(value) ? value : static_cast<int32_t>(clamped);
}
}

// ---------------------------------------------------------------------------------------
// zelCvar

zelCvar::zelCvar(const char* name, const char* defaultValue, const char* description, uint32_t flags,
                 float minValue, float maxValue, OnChangeFn onChange, GetValueFn getValue, SetValueFn setValue)
    : m_pfnGetValue(getValue), m_pfnSetValue(setValue), m_pszName(name), m_pszDescription(description),
      m_pszDefaultValue(defaultValue ? defaultValue : ""), m_dwFlags(flags), m_fMinValue(minValue),
      m_fMaxValue(maxValue), m_pfnOnChange(onChange)
{
    // The construction time serves as the last change; Register copies it into slot 0's time.
    m_qwLastChange = NowMilliseconds();
    // A virtual variable keeps no text of its own, so both the getter and the setter must exist.
    zelAssertText(!(flags & CVF_VIRTUAL) || (this->m_pfnGetValue && this->m_pfnSetValue),
                  "!(flags & CVF_VIRTUAL) || (this->getValue && this->setValue)");
    // Granularity 1 grows the slot and cache arrays one element per user. The slot 0 appended
    // below is filled by Register.
    m_store.SetGranularity(1);
    m_cache.SetGranularity(1);
    m_store.Append();
    m_cache.Append();
    // This may construct the manager on first use. Register fills slot 0 from a stashed value or
    // the default, then links the variable into the list and the map.
    zelCvarManager::Get().Register(*this);
    zelStaticTrace(zelStaticEvent::Constructed, "cvar", m_pszName);
}

// The short form fixes the range at 0 to 1 and leaves the get and set callbacks at their defaults.
zelCvar::zelCvar(const char* name, uint32_t flags, const char* defaultValue, const char* description,
                 OnChangeFn onChange)
    : zelCvar(name, defaultValue, description, flags, 0.0f, 1.0f, onChange)
{
}

zelCvar::~zelCvar()
{
    zelStaticTrace(zelStaticEvent::Destroyed, "cvar", m_pszName);
    if (g_pCvarManager)
        g_pCvarManager->Unregister(*this);
    // The value texts belong to the variable.
    for (uint32_t i = 0; i < m_store.Length(); ++i)
        ReleaseSlot(m_store[i]);
}

void zelCvar::ReleaseSlot(ValueSlot& slot)
{
    // An unowned slot points at the default text, which the variable does not free.
    if (slot.owned)
        delete[] slot.value;
    slot.value = nullptr;
    slot.owned = 0;
}

uint32_t zelCvar::SlotIndex(int index) const
{
    // Non-user variables, and indexes of 0 or below, read slot 0. A user index past the last slot
    // reads the last one: with 3 slots, index 7 reads slot 2.
    if (!(m_dwFlags & CVF_USER) || index <= 0)
        return 0;
    const uint32_t last = m_store.Length() - 1;
    return static_cast<uint32_t>(index) > last ? last : static_cast<uint32_t>(index);
}

void zelCvar::AddSlot(uint64_t now)
{
    const uint32_t oldLength = m_store.Length();
    ValueSlot& slot = m_store.Append();
    // A new user slot starts as a private copy of the start value if one was recorded; otherwise
    // it shares the default text without owning it.
    if (m_bHasStartValue) {
        slot.value = CopyText(m_startValue.c_str());
        slot.owned = 1;
    } else {
        slot.value = m_pszDefaultValue;
    }
    slot.time = now;
    m_cache.Append();
    zelAssertText(this->m_store[oldLength].value != nullptr, "this->store[oldLength].value != nullptr");
}

const char* zelCvar::GetString(int index)
{
    // Virtual reads go straight to the getter without taking the lock.
    if (m_dwFlags & CVF_VIRTUAL)
        return m_pfnGetValue ? m_pfnGetValue(*this, index) : m_pszDefaultValue;
    std::lock_guard<zelThreadMutex> lock(CvarLock());
    // No slot: the variable is read before its constructor has run (from an earlier
    // static initialiser) or after its destructor; it reads as its default.
    if (m_store.IsEmpty())
        return m_pszDefaultValue ? m_pszDefaultValue : "";
    // The pointer is into the slot's own text. A later store to the same slot deletes an owned
    // text, so a caller that keeps the result copies it.
    return m_store[SlotIndex(index)].value;
}

bool zelCvar::GetBool(int index)
{
    std::lock_guard<zelThreadMutex> lock(CvarLock());
    if (m_dwFlags & CVF_VIRTUAL)
        return TextToInt(GetString(index)) > 0;
    if (m_store.IsEmpty())
        return {};
    const uint32_t i = SlotIndex(index);
    CacheSlot& cache = m_cache[i];
    // A slot caches one parsed kind at a time. Reading it as another kind parses the text again
    // and replaces the cache, so alternating GetInt and GetBool parses on every call.
    if (cache.kind != CACHE_BOOL) {
        cache.kind = CACHE_BOOL;
        // Zeroing the int member first clears the union's wider bytes before the bool is written.
        cache.value.i = 0;
        // Only a number above zero counts as true: "1" and "2" are true, while "-1", "0" and "yes"
        // are false.
        cache.value.b = TextToInt(m_store[i].value) > 0;
    }
    return cache.value.b;
}

int32_t zelCvar::GetInt(int index)
{
    std::lock_guard<zelThreadMutex> lock(CvarLock());
    if (m_dwFlags & CVF_VIRTUAL)
        return TextToInt(GetString(index));
    if (m_store.IsEmpty())
        return {};
    const uint32_t i = SlotIndex(index);
    CacheSlot& cache = m_cache[i];
    if (cache.kind != CACHE_INT) {
        cache.kind = CACHE_INT;
        cache.value.i = TextToInt(m_store[i].value);
    }
    return cache.value.i;
}

float zelCvar::GetFloat(int index)
{
    std::lock_guard<zelThreadMutex> lock(CvarLock());
    if (m_dwFlags & CVF_VIRTUAL)
        return TextToFloat(GetString(index));
    if (m_store.IsEmpty())
        return {};
    const uint32_t i = SlotIndex(index);
    CacheSlot& cache = m_cache[i];
    if (cache.kind != CACHE_FLOAT) {
        cache.kind = CACHE_FLOAT;
        cache.value.f = TextToFloat(m_store[i].value);
    }
    return cache.value.f;
}

void zelCvar::Set(const char* text, int index, bool force)
{
    if (!text)
        text = "";
    const uint32_t setFlags = force ? CVAR_SET_FORCE : 0;
    // The flags are tested in this order, so a variable flagged both bool and int is treated as
    // bool. Bool text collapses to 0 or 1: "5" stores "1".
    if (m_dwFlags & CVF_BOOL) {
        SetInt(TextToInt(text) > 0 ? 1 : 0, index, force);
    } else if (m_dwFlags & CVF_FLOAT) {
        float value = TextToFloat(text);
        // Clamping is chosen per variable. On a 0 to 1 float variable, "2.5" stores "1" when
        // clamping is on and "2.5" when it is off.
        if (m_bClampToRange)
            value = ClampFloat(value, m_fMinValue, m_fMaxValue);
        SetNewStringValue(NumberText(value), setFlags, index);
    } else if (m_dwFlags & CVF_INT) {
        int32_t value = TextToInt(text);
        if (m_bClampToRange)
            value = ClampInt(value, m_fMinValue, m_fMaxValue);
        SetInt(value, index, force);
    } else {
        SetNewStringValue(text, setFlags, index);
    }
}

void zelCvar::SetInt(int32_t value, int index, bool force)
{
    SetNewStringValue(NumberText(value), force ? CVAR_SET_FORCE : 0, index);
}

void zelCvar::SetNewStringValue(const char* text, uint32_t setFlags, int index)
{
    // A runtime-constant variable accepts only forced stores, such as the -setvar values applied
    // by Init.
    if ((m_dwFlags & CVF_RUNTIMECONST) && !(setFlags & CVAR_SET_FORCE)) {
        CVAR_LOG(LOGLEVEL_WARN, "Cannot change cvar {} (runtime-constant cvar)\n", m_pszName);
        return;
    }
    if (m_dwFlags & CVF_VIRTUAL) {
        zelAssertText(m_pfnSetValue != nullptr, "setValue != nullptr");
        // The setter holds the value. The change callback fires after it, and neither the store
        // nor the cache is touched.
        if (m_pfnSetValue) {
            m_pfnSetValue(*this, text, setFlags, index);
            FireOnChange();
        }
        return;
    }
    StoreValue(text, index);
}

void zelCvar::StoreValue(const char* text, int index)
{
    if (!text)
        text = "";
    {
        std::lock_guard<zelThreadMutex> lock(CvarLock());
        // Unlike reads, the write index is not clamped; slots are appended until it exists. User 3
        // writing to a one-slot variable creates slots 1, 2 and 3, the first two from the start
        // value or the default.
        const uint32_t i = ((m_dwFlags & CVF_USER) && index > 0) ? static_cast<uint32_t>(index) : 0;
        const uint64_t now = NowMilliseconds();
        while (m_store.Length() <= i)
            AddSlot(now);
        // Copied before the old text goes: the new text may be the old one.
        char* copy = CopyText(text);
        ValueSlot& slot = m_store[i];
        ReleaseSlot(slot);
        slot.value = copy;
        slot.modified = 1;
        slot.owned = 1;
        slot.time = now;
        CacheSlot& cache = m_cache[i];
        // The cache is reset and then refilled with the kind it held before, so the next typed
        // read finds the new value already parsed.
        const uint32_t kind = cache.kind;
        cache = CacheSlot{};
        if (kind == CACHE_BOOL)
            GetBool(index);
        else if (kind == CACHE_INT)
            GetInt(index);
        else if (kind == CACHE_FLOAT)
            GetFloat(index);
        m_qwLastChange = now;
    }
    // The callback runs after the lock's scope has closed, so it can read the variable again, as
    // zelDeveloperChanged does through GetBool.
    FireOnChange();
}

void zelCvar::FireOnChange()
{
    if (m_pfnOnChange)
        m_pfnOnChange(*this);
}

void zelDeveloperChanged(zelCvar& cvar)
{
    // As a change callback, this copies the variable's slot-0 bool into the developer flag that
    // Find and IsListed consult.
    zelCvarManager::SetDeveloperMode(cvar.GetBool(0));
}

// ---------------------------------------------------------------------------------------
// zelCvarManager

zelCvarManager::zelCvarManager()
{
    // The lock is built first, so it is destroyed after the manager and every variable.
    CvarLock();
    // The stash grows 64 entries at a time until Init lowers the step to 4.
    m_stash.SetGranularity(64);
    zelStaticTrace(zelStaticEvent::Constructed, "registry", "cvar manager");
}

zelCvarManager::~zelCvarManager()
{
    zelStaticTrace(zelStaticEvent::Destroyed, "registry", "cvar manager");
    g_pCvarManager = nullptr;
}

zelCvarManager& zelCvarManager::Get()
{
    static zelCvarManager s_manager;
    // Each call publishes the pointer again, so after the manager is destroyed g_pCvarManager
    // stays null unless Get is called again.
    g_pCvarManager = &s_manager;
    return s_manager;
}

bool zelCvarManager::IsDeveloperMode()
{
    return s_bDeveloperMode.load(std::memory_order_relaxed);
}

void zelCvarManager::SetDeveloperMode(bool on)
{
    s_bDeveloperMode.store(on, std::memory_order_relaxed);
}

bool zelCvarManager::IsListed(const zelCvar& cvar)
{
    const uint32_t flags = cvar.GetFlags();
    if (flags & CVF_HIDDEN)
        return false;
    // Hidden variables are never listed; developer variables are listed only in developer mode.
    return !(flags & CVF_DEVELOPER) || IsDeveloperMode();
}

void zelCvarManager::Register(zelCvar& cvar)
{
    std::lock_guard<zelThreadMutex> lock(CvarLock());
    zelCvar::ValueSlot& slot = cvar.m_store[0];
    // A value given by TrySet before the variable existed wins over the default. The stash entry
    // stays in place afterwards.
    if (const StashEntry* stashed = FindStashed(cvar.m_pszName)) {
        // The stash's storage moves as it grows: the variable keeps its own copy.
        slot.value = CopyText(stashed->value.c_str());
        slot.owned = 1;
    } else {
        slot.value = cvar.m_pszDefaultValue;
    }
    slot.modified = 0;
    slot.time = cvar.m_qwLastChange;
    zelAssertText(cvar.m_store[0].value != nullptr, "this->store[0].value != nullptr");

    if (m_pLast)
        m_pLast->m_pNext = &cvar;
    else
        m_pFirst = &cvar;
    m_pLast = &cvar;
    // Insert does not look for the name first. A second variable of the same name goes ahead of
    // the first in its chain, so Find returns the newer one.
    m_map.Insert(cvar.m_pszName, &cvar);
}

void zelCvarManager::Unregister(zelCvar& cvar)
{
    std::lock_guard<zelThreadMutex> lock(CvarLock());
    zelCvar* previous = nullptr;
    zelCvar* current = m_pFirst;
    // Linear search; a variable that is not in the list, for example one already unregistered,
    // changes nothing.
    while (current && current != &cvar) {
        previous = current;
        current = current->m_pNext;
    }
    if (!current)
        return;
    if (previous)
        previous->m_pNext = cvar.m_pNext;
    else
        m_pFirst = cvar.m_pNext;
    // Removing the tail makes its predecessor the tail, or null when the list is left empty.
    if (m_pLast == &cvar)
        m_pLast = previous;
    cvar.m_pNext = nullptr;
    // The map has no removal: it is built again from the list, in registration order,
    // so that a later variable of the same name still shadows an earlier one.
    m_map.Clear();
    for (zelCvar* remaining = m_pFirst; remaining; remaining = remaining->m_pNext)
        m_map.Insert(remaining->m_pszName, remaining);
}

const zelCvarManager::StashEntry* zelCvarManager::FindStashed(const char* name) const
{
    // Names are compared with zelEqualsNoCase, the comparison zelCvarKey uses, and the first match
    // wins; the cost is linear in the stash length.
    for (uint32_t i = 0; i < m_stash.Length(); ++i)
        if (zelEqualsNoCase(m_stash[i].name.c_str(), name))
            return &m_stash[i];
    return nullptr;
}

zelCvar* zelCvarManager::Find(const char* name)
{
    std::lock_guard<zelThreadMutex> lock(CvarLock());
    zelCvar** found = m_map.Find(name);
    if (!found)
        return nullptr;
    zelCvar* cvar = *found;
    // Outside developer mode a developer variable is invisible, so a TrySet on its name falls
    // through to the stash.
    if ((cvar->m_dwFlags & CVF_DEVELOPER) && !IsDeveloperMode())
        return nullptr;
    return cvar;
}

void zelCvarManager::TrySet(const char* name, const char* value, int userIndex, bool force)
{
    if (zelCvar* cvar = Find(name)) {
        cvar->Set(value, userIndex, force);
        return;
    }
    std::lock_guard<zelThreadMutex> lock(CvarLock());
    if (m_stash.Length() < MAX_STASHED_CVARS) {
        // The first stashed value for a name is kept, and later values for the same name are
        // dropped.
        if (FindStashed(name))
            return;
        StashEntry& entry = m_stash.Append();
        entry.name = name;
        entry.value = value;
        return;
    }
    CVAR_LOG(LOGLEVEL_WARN,
             "Hit the maximum number of stashed cvars ({}). If this is not a bug, raise MAX_STASHED_CVARS.\n",
             MAX_STASHED_CVARS);
}

void zelCvarManager::Init()
{
    m_stash.SetGranularity(4);
    zelPlatformApp& app = zelPlatformApp::Get();
    // Arguments after -setvar are read as name-value pairs until a name starts with '-' or a pair
    // is incomplete. For "app -setvar a 1 b 2 -x", k is 1, a and b are set, and "-x" stops the
    // loop.
    const int k = app.CheckParam("-setvar");
    if (k > 0) {
        const zelArray<zelStr>& args = zelPlatformApp::GetArgs();
        for (uint32_t i = static_cast<uint32_t>(k) + 1; i + 1 < args.Length() && args[i].c_str()[0] != '-'; i += 2)
            TrySet(args[i].c_str(), args[i + 1].c_str(), 0, true);
    }
    // Slot 0 of developer sets the flag once here, covering a value that came from -setvar.
    SetDeveloperMode(developer.GetBool(0));
    CVAR_LOG(LOGLEVEL_INFO, "Cvar System Initialized\n");
}

void zelCvarManager::Shutdown()
{
    CVAR_LOG(LOGLEVEL_INFO, "Shutting down cvar system\n");
    zelCvar* cvar = m_pFirst;
    while (cvar) {
        // The successor is taken before the delete, because the destructor unlinks the variable
        // and clears its next pointer. Variables without CVF_ALLOCATED stay registered.
        zelCvar* next = cvar->m_pNext;
        if (cvar->m_dwFlags & CVF_ALLOCATED)
            delete cvar; // unlinks itself
        cvar = next;
    }
}

// ---------------------------------------------------------------------------------------
// Commands

void zelCmd_ListVars()
{
    zelPlatformApp& app = zelPlatformApp::Get();
    app.CPrint(zelColorGreen, "Available cvars:\n");
    for (zelCvar* cvar = zelCvarManager::Get().First(); cvar; cvar = cvar->GetNext())
        if (zelCvarManager::IsListed(*cvar))
            zelPlatformApp::CPrintFmt(zelColor{0, 255, 255, 255}, "{}\n", cvar->GetName());
}

void zelCmd_SetA()
{
    if (zelCmdSystem::ArgCount() < 2)
        return;
    const int userIndex = zelCmdSystem::UserIndex();
    zelCvarManager& manager = zelCvarManager::Get();
    // Local users other than 0 may set only a registered, visible variable flagged CVF_USER, so
    // nothing is stashed on their behalf.
    if (userIndex > 0) {
        zelCvar* cvar = manager.Find(zelCmdSystem::Arg(1));
        if (!cvar || !(cvar->GetFlags() & CVF_USER))
            return;
    }
    // Not forced, so a runtime-constant variable refuses the value.
    manager.TrySet(zelCmdSystem::Arg(1), zelCmdSystem::Arg(2), userIndex, false);
}

void zelCmd_Toggle()
{
    const uint32_t count = zelCmdSystem::ArgCount();
    zelPlatformApp& app = zelPlatformApp::Get();
    if (count < 2) {
        app.Print("Toggle usage:\n");
        app.Print("toggle <cvar> - toggles between 0 and 1\n");
        app.Print("toggle <cvar> <value> - toggles between 0 and <value>\n");
        app.Print("toggle <cvar> [string 1] [string 2] [string 3]...[string n] - cycles through all strings\n");
        return;
    }
    const char* name = zelCmdSystem::Arg(1);
    zelCvar* cvar = zelCvarManager::Get().Find(name);
    if (!cvar) {
        zelPlatformApp::WarningFmt("{} - not found\n", name);
        return;
    }
    const int userIndex = zelCmdSystem::UserIndex();
    if (userIndex > 0 && !(cvar->GetFlags() & CVF_USER)) {
        zelPlatformApp::WarningFmt("Local user {} cannot execute cvar {} (cvar is flagged with CVF_USER)\n", userIndex,
                                   name);
        return;
    }
    // A runtime constant is refused before anything claims a change.
    if (cvar->GetFlags() & CVF_RUNTIMECONST) {
        zelPlatformApp::WarningFmt("Cannot change cvar {} (runtime-constant cvar)\n", cvar->GetName());
        CVAR_LOG(LOGLEVEL_WARN, "Cannot change cvar {} (runtime-constant cvar)\n", cvar->GetName());
        return;
    }

    const char* text = nullptr;
    // With at most one value argument the toggle is numeric: a nonzero value becomes 0 and 0
    // becomes the target. "toggle x 4" alternates between 0 and 4.
    if (count <= 3) {
        const float current = cvar->GetFloat(0);
        const float target = count == 3 ? TextToFloat(zelCmdSystem::Arg(2)) : 1.0f;
        const float value = current != 0.0f ? 0.0f : target;
        zelPlatformApp::PrintFmt("Set {} = {}\n", cvar->GetName(), value);
        text = NumberText(value);
    } else {
        const char* current = cvar->GetString(userIndex);
        uint32_t selected = 2;
        // The current text is looked up among the words case-insensitively and the next word is
        // chosen, wrapping to the first. Text not in the list also selects the first. For "toggle
        // m a b c" (count 5), "b" gives "c"; "c" is at i = 4, and 5 is not below 5, so it gives
        // "a".
        for (uint32_t i = 2; i < count; ++i) {
            const char* word = zelCmdSystem::Arg(i);
            if (zelEqualsNoCase(word, current)) {
                selected = i + 1 < count ? i + 1 : 2;
                break;
            }
        }
        text = zelCmdSystem::Arg(selected);
        zelPlatformApp::PrintFmt("Set {} = {}\n", cvar->GetName(), text);
    }
    // The store skips Set's parsing and clamping, so the chosen text is stored exactly as printed.
    // The runtime-constant check was already made above.
    if (cvar->GetFlags() & CVF_VIRTUAL) {
        if (cvar->m_pfnSetValue) {
            // The setter receives no set flags; the change callback follows only when a setter
            // exists.
            cvar->m_pfnSetValue(*cvar, text, 0, userIndex);
            cvar->FireOnChange();
        }
    } else {
        cvar->StoreValue(text, userIndex);
    }
}
