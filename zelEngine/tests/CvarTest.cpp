// Console variables in-process: typed sets and reads, user slots, the stash, "-setvar",
// runtime constants, developer-only variables, the change callback, and the commands
// listvars, seta and toggle. Each test registers variables of its own names, which leave
// the lists again when they go out of scope.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CvarTestKit.h"
#include "RecordedAsserts.h"
#include "reduda/cvar.h"

namespace
{
// Counts calls of the change callback; each case of the OnChange test resets it.
int s_iChanges = 0;
void CountChange(zelCvar&)
{
    ++s_iChanges;
}

// Copies the text into a std::string so EXPECT_EQ compares contents, not pointers.
std::string Value(zelCvar& cvar, int index = 0)
{
    return cvar.GetString(index);
}

// A virtual variable's value lives here.
std::string s_virtualValue = "v0";
// Counts calls of SetVirtual, so a test can see how many stores went through the hook.
int s_iVirtualSets = 0;
// The hooks ignore the variable and the index, so every virtual variable shares the one
// s_virtualValue.
const char* GetVirtual(zelCvar&, int)
{
    return s_virtualValue.c_str();
}
void SetVirtual(zelCvar&, const char* text, uint32_t, int)
{
    s_virtualValue = text;
    ++s_iVirtualSets;
}
}

TEST(ZelCvar, SetConvertsTheTextByTheVariablesType)
{
    struct Case
    {
        const char* name;
        uint32_t flags;
        const char* text;
        const char* stored;
    };
    // Bool stores "1" only when the text's integer part is above 0: "2.9" gives 2 and so "1",
    // while "-1" and "true" give "0". Floats drop a needless fraction, so "1.0" becomes "1", and
    // unreadable text stores "0". A variable with no type flag keeps the text exactly, spaces
    // included.
    const Case cases[] = {
        {"zt_set_int", CVF_INT, "2.9", "2"},
        {"zt_set_bool", CVF_BOOL, "2.9", "1"},
        {"zt_set_float", CVF_FLOAT, "2.9", "2.9"},
        {"zt_set_float_abc", CVF_FLOAT, "abc", "0"},
        {"zt_set_float_one", CVF_FLOAT, "1.0", "1"},
        {"zt_set_float_half", CVF_FLOAT, "0.5", "0.5"},
        {"zt_set_bool_minus", CVF_BOOL, "-1", "0"},
        {"zt_set_bool_true", CVF_BOOL, "true", "0"},
        {"zt_set_int_abc", CVF_INT, "abc", "0"},
        // Beyond the int range the value saturates on every platform.
        {"zt_set_int_big", CVF_INT, "99999999999", "2147483647"},
        {"zt_set_int_small", CVF_INT, "-99999999999", "-2147483648"},
        {"zt_set_string", 0, " 2.9x ", " 2.9x "},
        // The flags are tested in the order bool, float, integer.
        {"zt_set_bool_float", CVF_BOOL | CVF_FLOAT, "0.5", "0"},
        {"zt_set_float_int", CVF_FLOAT | CVF_INT, "2.5", "2.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the default "7"; after any Set, slot 0 is marked modified.
        zelCvar cvar(c.name, c.flags, "7", "");
        cvar.Set(c.text);
        EXPECT_EQ(Value(cvar), c.stored);
        EXPECT_EQ(cvar.Slot(0).modified, 1);
    }
}

TEST(ZelCvar, GettersConvertLikeTheCLibraryAndFollowEachStore)
{
    struct Case
    {
        const char* text;
        bool b;
        int32_t i;
        float f;
    };
    // Bool follows the integer and is true only for values above 0. Leading spaces are skipped and
    // text after the number is ignored, so " 3x" reads as 3; empty or unreadable text reads as 0.
    const Case cases[] = {
        {"1", true, 1, 1.0f},    {"7", true, 7, 7.0f},      {"-1", false, -1, -1.0f},
        {"0", false, 0, 0.0f},   {"true", false, 0, 0.0f},  {"2.9", true, 2, 2.9f},
        {"abc", false, 0, 0.0f}, {" 3x", true, 3, 3.0f},    {"", false, 0, 0.0f},
    };
    // One variable for all cases: every read is served from the cache after the first,
    // so a store that left a stale cache would show in the next case.
    zelCvar cvar("zt_getters", 0, "0", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        cvar.StoreValue(c.text);
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(cvar.GetBool(), c.b);
            EXPECT_EQ(cvar.GetInt(), c.i);
            EXPECT_FLOAT_EQ(cvar.GetFloat(), c.f);
        }
    }
}

TEST(ZelCvar, ClampingKeepsIntegersAndFloatsInRange)
{
    struct Case
    {
        uint32_t flags;
        const char* text;
        const char* stored;
    };
    // With the range -2 to 3 from the constructor, 5 and 3.5 drop to 3, -4 and -2.5 rise to -2,
    // and values inside are kept as typed.
    const Case cases[] = {
        {CVF_INT, "5", "3"}, {CVF_INT, "-4", "-2"}, {CVF_INT, "1", "1"},
        {CVF_FLOAT, "3.5", "3"}, {CVF_FLOAT, "-2.5", "-2"}, {CVF_FLOAT, "0.25", "0.25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // This constructor takes the name, default, description, flags, minimum, maximum and
        // change callback; SetClampToRange(true) turns clamping on before the Set.
        zelCvar cvar("zt_clamp", "0", "", c.flags, -2.0f, 3.0f, nullptr);
        cvar.SetClampToRange(true);
        cvar.Set(c.text);
        EXPECT_EQ(Value(cvar), c.stored);
    }
}

TEST(ZelCvar, UserSlotsGrowOnStoreAndIndicesBeyondReadTheLastSlot)
{
    zelCvar user("zt_user", CVF_USER, "d", "");
    // Before any store a user variable has one slot, and index 3 falls back to it.
    EXPECT_EQ(Value(user, 3), "d");
    EXPECT_EQ(user.SlotCount(), 1u);

    // Storing at index 3 grows the slots to 4; slots 1 and 2 are filled with the default "d" and
    // stay unmodified.
    user.Set("x", 3);
    ASSERT_EQ(user.SlotCount(), 4u);
    for (uint32_t i : {0u, 1u, 2u}) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(user.Slot(i).value, "d");
        EXPECT_EQ(user.Slot(i).modified, 0);
    }
    EXPECT_EQ(user.Slot(3).modified, 1);
    EXPECT_EQ(Value(user, 3), "x");
    EXPECT_EQ(Value(user, 9), "x");
    // -1 reads slot 0, which still holds "d".
    EXPECT_EQ(Value(user, -1), "d");

    // Without CVF_USER every index is slot 0.
    zelCvar shared("zt_user_shared", 0, "d", "");
    shared.Set("x", 3);
    EXPECT_EQ(shared.SlotCount(), 1u);
    EXPECT_EQ(Value(shared, 0), "x");
}

TEST(ZelCvar, StoringTheVariablesOwnTextKeepsIt)
{
    zelCvar cvar("zt_self_store", 0, "d", "");
    // The value is long enough to live outside any inline buffer, so the next store passes a
    // pointer into the variable's own storage as the new text.
    cvar.StoreValue("a longer value than any inline buffer holds");
    cvar.StoreValue(cvar.GetString(0));
    EXPECT_EQ(Value(cvar), "a longer value than any inline buffer holds");
}

TEST(ZelCvar, VirtualVariablesUseTheirHooks)
{
    {
        // RecordedAsserts collects the conditions of failed asserts, so the missing hooks can be
        // checked for without stopping the test.
        RecordedAsserts asserts;
        zelCvar missing("zt_virtual_missing", CVF_VIRTUAL, "d", "");
        EXPECT_EQ(asserts.Conditions(),
                  std::vector<std::string>{"!(flags & CVF_VIRTUAL) || (this->getValue && this->setValue)"});
    }
    s_virtualValue = "4";
    s_iVirtualSets = 0;
    // This constructor adds the get and set hooks after the callback; values come from GetVirtual
    // and go to SetVirtual.
    zelCvar cvar("zt_virtual", "0", "", CVF_VIRTUAL | CVF_INT, 0.0f, 1.0f, nullptr, &GetVirtual, &SetVirtual);
    EXPECT_EQ(cvar.GetInt(), 4);
    // The text is converted by the int type first, so the setter receives "2".
    cvar.Set("2.9");
    EXPECT_EQ(s_virtualValue, "2");
    EXPECT_EQ(Value(cvar), "2");
    // toggle reads 2, which is not 0, so it stores 0; this is the second call of SetVirtual.
    EXPECT_EQ(RunCmd({"toggle", "zt_virtual"}), " Set zt_virtual = 0\n");
    EXPECT_EQ(s_virtualValue, "0");
    EXPECT_EQ(s_iVirtualSets, 2);
}

TEST(ZelCvar, OnChangeFiresOncePerStoredChange)
{
    zelCvar cvar("zt_changes", 0, "0", "", &CountChange);
    zelCvar constant("zt_changes_const", CVF_RUNTIMECONST, "0", "", &CountChange);
    struct Case
    {
        const char* what;
        void (*change)(zelCvar& cvar, zelCvar& constant);
        int fired;
    };
    // The cases share the two variables and run in order. A Set refused on a runtime constant
    // fires nothing, the third argument true forces it through and fires once, and a read never
    // fires.
    const Case cases[] = {
        {"Set", [](zelCvar& c, zelCvar&) { c.Set("1"); }, 1},
        {"SetInt", [](zelCvar& c, zelCvar&) { c.SetInt(5); }, 1},
        {"StoreValue", [](zelCvar& c, zelCvar&) { c.StoreValue("x"); }, 1},
        {"toggle", [](zelCvar&, zelCvar&) { RunCmd({"toggle", "zt_changes"}); }, 1},
        {"seta", [](zelCvar&, zelCvar&) { RunCmd({"seta", "zt_changes", "3"}); }, 1},
        {"refused", [](zelCvar&, zelCvar& k) { k.Set("1"); }, 0},
        {"forced", [](zelCvar&, zelCvar& k) { k.Set("1", 0, true); }, 1},
        {"read", [](zelCvar& c, zelCvar&) { c.GetInt(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_iChanges = 0;
        c.change(cvar, constant);
        EXPECT_EQ(s_iChanges, c.fired);
    }
}

TEST(ZelCvar, DeveloperFollowsItsVariable)
{
    DeveloperScope scope;
    // Developer mode is first turned off directly; then the variable's own Set turns it on and
    // off.
    zelCvarManager::SetDeveloperMode(false);
    developer.Set("1");
    EXPECT_TRUE(zelCvarManager::IsDeveloperMode());
    developer.Set("0");
    EXPECT_FALSE(zelCvarManager::IsDeveloperMode());
}

TEST(ZelCvarManager, SetvarAppliesNameValuePairsUpToASwitch)
{
    zelCvar a("zt_setvar_a", CVF_INT, "0", "");
    zelCvar b("zt_setvar_b", CVF_INT, "0", "");
    struct Case
    {
        std::vector<const char*> argv;
        const char* developerValue;
        bool developerMode;
        const char* jobs;
        const char* a;
        const char* b;
    };
    // Pairs after "-setvar" apply until a word beginning with '-' stands where a name is expected:
    // "-stdout" stops the list, but "-1" in a value's place is stored. A name with no value after
    // it is skipped, and without the switch nothing is set. Setting developer to 1 also turns
    // developer mode on.
    const Case cases[] = {
        {{"prog", "-setvar", "developer", "1", "jobs_enable", "0"}, "1", true, "0", "0", "0"},
        {{"prog", "-setvar", "developer"}, "0", false, "1", "0", "0"},
        {{"prog", "-setvar", "zt_setvar_a", "1", "-stdout", "zt_setvar_b", "2"}, "0", false, "1", "1", "0"},
        {{"prog", "-setvar", "zt_setvar_a", "5", "zt_setvar_b"}, "0", false, "1", "5", "0"},
        // The switch in any case; a value may begin with '-'.
        {{"prog", "-SetVar", "ZT_SETVAR_B", "-1"}, "0", false, "1", "0", "-1"},
        {{"prog", "zt_setvar_a", "3"}, "0", false, "1", "0", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv.size() > 2 ? c.argv[2] : "none");
        DeveloperScope developerScope;
        // developer starts at 0 and jobs_enable is remembered, because both are engine variables
        // that outlive the case; they are put back below.
        developer.StoreValue("0");
        const std::string jobs = jobs_enable.GetString(0);
        {
            // Init reads these arguments while args is in scope.
            CvarScopedArgs args(c.argv);
            zelCvarManager::Get().Init();
        }
        EXPECT_EQ(Value(developer), c.developerValue);
        EXPECT_EQ(zelCvarManager::IsDeveloperMode(), c.developerMode);
        EXPECT_EQ(Value(jobs_enable), c.jobs);
        EXPECT_EQ(Value(a), c.a);
        EXPECT_EQ(Value(b), c.b);
        jobs_enable.StoreValue(jobs.c_str());
        a.StoreValue("0");
        b.StoreValue("0");
    }
}

TEST(ZelCvarManager, StashKeepsTheFirstValueForALaterVariable)
{
    zelCvarManager& manager = zelCvarManager::Get();
    // Neither name exists yet, so both values go to the stash; the second differs only in case and
    // leaves the first value "5" in place.
    manager.TrySet("zt_stash_later", "5", 0, false);
    manager.TrySet("ZT_STASH_LATER", "6", 0, true);
    EXPECT_EQ(manager.Find("zt_stash_later"), nullptr);

    // Created with a mixed-case name, the variable takes the stashed "5" at once, and that
    // starting value does not mark it modified.
    zelCvar later("Zt_Stash_Later", CVF_INT, "1", "");
    EXPECT_EQ(Value(later), "5");
    EXPECT_EQ(later.Slot(0).modified, 0);
    EXPECT_EQ(manager.Find("zt_stash_later"), &later);
    // Once the variable exists, values go to it.
    manager.TrySet("zt_stash_later", "7.5", 0, false);
    EXPECT_EQ(Value(later), "7");
}

// Variables take their starting values from stash entries while the stash keeps growing
// and moving; under AddressSanitizer a value that pointed into the old storage would show.
TEST(ZelCvarManager, StashedValuesSurviveTheStashGrowing)
{
    // Seventy entries, with a variable for each even index created in between, so later TrySet
    // calls grow the stash after earlier variables have taken their values.
    constexpr int Count = 70;
    std::vector<std::string> names;
    names.reserve(Count);
    for (int i = 0; i < Count; ++i)
        names.push_back("zt_stash_grow_" + std::to_string(i));
    std::vector<std::unique_ptr<zelCvar>> cvars;
    zelCvarManager& manager = zelCvarManager::Get();
    for (int i = 0; i < Count; ++i) {
        manager.TrySet(names[i].c_str(), std::to_string(i * 3).c_str(), 0, false);
        if (i % 2 == 0)
            cvars.push_back(std::make_unique<zelCvar>(names[i].c_str(), 0, "x", ""));
    }
    for (int i = 0; i < Count; i += 2) {
        SCOPED_TRACE(names[i]);
        // Name i has its variable at i / 2; for example, i = 4 expects "12".
        EXPECT_EQ(Value(*cvars[i / 2]), std::to_string(i * 3));
    }
}

TEST(ZelCvarManager, RuntimeConstantChangesOnlyThroughSetvar)
{
    zelCvar constant("zt_runtime_const", CVF_RUNTIMECONST, "a", "");
    // Set is ignored silently, seta prints nothing and changes nothing, and toggle prints its
    // refusal with or without extra words.
    constant.Set("b");
    EXPECT_EQ(Value(constant), "a");
    EXPECT_EQ(RunCmd({"seta", "zt_runtime_const", "c"}), "");
    EXPECT_EQ(Value(constant), "a");
    EXPECT_EQ(RunCmd({"toggle", "zt_runtime_const"}), "!!! Cannot change cvar zt_runtime_const (runtime-constant cvar)\n");
    EXPECT_EQ(RunCmd({"toggle", "zt_runtime_const", "x", "y", "z"}),
              "!!! Cannot change cvar zt_runtime_const (runtime-constant cvar)\n");
    EXPECT_EQ(Value(constant), "a");

    DeveloperScope developerScope;
    // Only a "-setvar" pair read by Init changes the constant.
    CvarScopedArgs args({"prog", "-setvar", "zt_runtime_const", "d"});
    zelCvarManager::Get().Init();
    EXPECT_EQ(Value(constant), "d");
}

TEST(ZelCvarManager, DeveloperVariablesAreHiddenOutsideDeveloperMode)
{
    DeveloperScope developerScope;
    zelCvar devOnly("zt_devonly", CVF_DEVELOPER, "0", "only for developers");
    zelCvar hidden("zt_hidden", CVF_HIDDEN, "0", "never listed");
    zelCvarManager& manager = zelCvarManager::Get();

    zelCvarManager::SetDeveloperMode(false);
    // Outside developer mode the variable is hidden from Find, toggle, find and listvars alike.
    EXPECT_EQ(manager.Find("zt_devonly"), nullptr);
    EXPECT_EQ(RunCmd({"toggle", "zt_devonly"}), "!!! zt_devonly - not found\n");
    EXPECT_EQ(RunCmd({"find", "zt_"}), "!!! No command found: zt_\n");
    const std::string listedOff = RunCmd({"listvars"});
    EXPECT_EQ(listedOff.find("zt_devonly"), std::string::npos);
    EXPECT_EQ(listedOff.find("zt_hidden"), std::string::npos);
    // "-setvar" runs before developer mode is read: the value is stashed.
    {
        CvarScopedArgs args({"prog", "-setvar", "zt_devonly", "1"});
        zelCvarManager::Get().Init();
    }
    EXPECT_EQ(Value(devOnly), "0");

    zelCvarManager::SetDeveloperMode(true);
    // In developer mode Find sees the variable by any case; a CVF_HIDDEN variable stays out of
    // listvars, yet Find still returns it.
    EXPECT_EQ(manager.Find("ZT_DEVONLY"), &devOnly);
    EXPECT_EQ(RunCmd({"toggle", "zt_devonly"}), " Set zt_devonly = 1\n");
    EXPECT_EQ(RunCmd({"find", "zt_"}), "... \nCvars:\n... zt_devonly (1) - only for developers\n");
    const std::string listedOn = RunCmd({"listvars"});
    EXPECT_NE(listedOn.find("... zt_devonly\n"), std::string::npos);
    EXPECT_EQ(listedOn.find("zt_hidden"), std::string::npos);
    EXPECT_EQ(manager.Find("zt_hidden"), &hidden);
}

TEST(ZelCvarManager, ListvarsShowsTheEngineVariablesInStartUpOrder)
{
    DeveloperScope developerScope;
    zelCvarManager::SetDeveloperMode(false);
    // With developer mode off, the list holds only the engine variables, in the order they were
    // registered at start-up.
    EXPECT_EQ(RunCmd({"listvars"}), "... Available cvars:\n"
                                    "... developer\n"
                                    "... log_separateLogfile\n"
                                    "... log_logStringFunc\n"
                                    "... win_mdmpwithheap\n"
                                    "... zf_basepath\n"
                                    "... win_allowmanualaffinitymask\n"
                                    "... win_numanode\n"
                                    "... jobs_enable\n"
                                    "... jobs_concurrentThreads\n");
}

TEST(ZelCvarManager, AShadowingVariableIsFoundWhileBothAreListed)
{
    zelCvar first("zt_shadow", 0, "first", "");
    {
        zelCvar second("ZT_SHADOW", 0, "second", "");
        // While both exist, Find returns the later one, and listvars shows the first before it.
        EXPECT_EQ(zelCvarManager::Get().Find("zt_shadow"), &second);
        const std::string listed = RunCmd({"listvars"});
        EXPECT_NE(listed.find("... zt_shadow\n... ZT_SHADOW\n"), std::string::npos);
    }
    // A destroyed variable leaves the lists.
    EXPECT_EQ(zelCvarManager::Get().Find("zt_shadow"), &first);
    EXPECT_EQ(RunCmd({"listvars"}).find("ZT_SHADOW"), std::string::npos);
}

TEST(ZelCvarManager, ShutdownFreesAllocatedVariablesAndStaticOnesKeepTheirValues)
{
    const std::string base = zf_basepath.GetString(0);
    // The new value is longer than sixteen bytes; after Shutdown it must still read back whole, as
    // must kept's value.
    zf_basepath.Set("a base path longer than sixteen bytes");
    // Created with new and never deleted here: CVF_ALLOCATED leaves it to Shutdown, which frees it
    // and removes it from the lists.
    auto* allocated = new zelCvar("zt_allocated", CVF_ALLOCATED, "0", "");
    allocated->Set("a value of the allocated variable");
    zelCvar kept("zt_kept", 0, "0", "");
    kept.Set("kept value");

    zelCvarManager::Get().Shutdown();
    // Under AddressSanitizer a freed variable still listed, or a freed value, would show.
    EXPECT_EQ(zelCvarManager::Get().Find("zt_allocated"), nullptr);
    EXPECT_EQ(RunCmd({"listvars"}).find("zt_allocated"), std::string::npos);
    EXPECT_EQ(Value(kept), "kept value");
    EXPECT_STREQ(zf_basepath.GetString(0), "a base path longer than sixteen bytes");
    // The engine variable is restored for later tests.
    zf_basepath.Set(base.c_str());
}

TEST(ZelCvarCommands, SetaStashesUnknownNamesAndChecksUserVariables)
{
    zelCvar shared("zt_seta_shared", CVF_INT, "0", "");
    zelCvar user("zt_seta_user", CVF_USER | CVF_INT, "0", "");
    struct Case
    {
        std::vector<const char*> words;
        int userIndex;
        const char* shared;
        const char* user0;
        const char* user2;
    };
    // The cases run in order on the same variables: "4.5" stores "4" by the int type; user 2 is
    // ignored on the shared variable but sets slot 2 of the user one; a name without a value
    // stores the empty word, which the int type turns into "0".
    const Case cases[] = {
        {{"seta"}, 0, "0", "0", "0"},
        {{"seta", "zt_seta_shared", "4.5"}, 0, "4", "0", "0"},
        // A user above 0 may change only CVF_USER variables, silently.
        {{"seta", "zt_seta_shared", "6"}, 2, "4", "0", "0"},
        {{"seta", "zt_seta_user", "6"}, 2, "4", "0", "6"},
        {{"seta", "zt_seta_user", "7"}, 0, "4", "7", "6"},
        // Only the name: the value is the empty word 2.
        {{"seta", "zt_seta_shared"}, 0, "0", "7", "6"},
        {{"seta", "zt_seta_unknown_for_user", "1"}, 2, "0", "7", "6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.size() > 1 ? c.words[1] : "no name");
        // seta prints nothing in every case, whether the change is refused or not.
        EXPECT_EQ(RunCmd(c.words, c.userIndex), "");
        EXPECT_EQ(Value(shared), c.shared);
        EXPECT_EQ(Value(user, 0), c.user0);
        EXPECT_EQ(Value(user, 2), c.user2);
    }
    // An unknown name from the main user goes to the stash.
    EXPECT_EQ(RunCmd({"seta", "zt_seta_unknown", "9"}), "");
    zelCvar later("zt_seta_unknown", 0, "0", "");
    EXPECT_EQ(Value(later), "9");
    // A name from user 2 was not stashed, so this variable keeps its default.
    zelCvar neverStashed("zt_seta_unknown_for_user", 0, "0", "");
    EXPECT_EQ(Value(neverStashed), "0");
}

TEST(ZelCvarCommands, ToggleSwitchesNumbersAndCyclesWords)
{
    DeveloperScope developerScope;
    zelCvar number("zt_toggle_x", CVF_INT, "0", "");
    zelCvar mode("r_mode_zt", 0, "LOW", "");
    zelCvar user("zt_toggle_user", CVF_USER, "0", "");
    struct Case
    {
        zelCvar* cvar;
        const char* before;
        std::vector<const char*> words;
        int userIndex;
        const char* output;
        const char* after;
    };
    // Numeric toggles: with no value it switches between 0 and 1; with a value V it stores 0 when
    // the current text matches V and V otherwise; the unreadable "abc" counts as 0 and becomes 1.
    // Word toggles: a current value matched without regard to case picks the next word, the last
    // wraps to the first, and no match gives the first. The command and the name match in any
    // case, and the message uses the registered name. A user above 0 is refused on a variable
    // without CVF_USER.
    const Case cases[] = {
        {&developer, "0", {"toggle", "developer"}, 0, " Set developer = 1\n", "1"},
        {&developer, "1", {"toggle", "developer"}, 0, " Set developer = 0\n", "0"},
        {&number, "0", {"toggle", "zt_toggle_x", "5"}, 0, " Set zt_toggle_x = 5\n", "5"},
        {&number, "5", {"toggle", "zt_toggle_x", "5"}, 0, " Set zt_toggle_x = 0\n", "0"},
        {&number, "0", {"toggle", "zt_toggle_x", "2.5"}, 0, " Set zt_toggle_x = 2.5\n", "2.5"},
        {&number, "abc", {"toggle", "zt_toggle_x"}, 0, " Set zt_toggle_x = 1\n", "1"},
        {&mode, "LOW", {"toggle", "r_mode_zt", "low", "medium", "high"}, 0, " Set r_mode_zt = medium\n", "medium"},
        {&mode, "high", {"toggle", "r_mode_zt", "low", "medium", "high"}, 0, " Set r_mode_zt = low\n", "low"},
        {&mode, "other", {"toggle", "r_mode_zt", "low", "medium", "high"}, 0, " Set r_mode_zt = low\n", "low"},
        {&mode, "medium", {"TOGGLE", "R_MODE_ZT", "low", "MEDIUM", "high"}, 0, " Set r_mode_zt = high\n", "high"},
        {&number, "0", {"toggle", "zt_toggle_x"}, 2,
         "!!! Local user 2 cannot execute cvar zt_toggle_x (cvar is flagged with CVF_USER)\n", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        c.cvar->StoreValue(c.before);
        EXPECT_EQ(RunCmd(c.words, c.userIndex), c.output);
        EXPECT_EQ(Value(*c.cvar), c.after);
    }
    // The numeric toggle reads slot 0 and stores into the user's slot.
    user.StoreValue("1", 0);
    EXPECT_EQ(RunCmd({"toggle", "zt_toggle_user"}, 3), " Set zt_toggle_user = 0\n");
    EXPECT_EQ(Value(user, 3), "0");
    EXPECT_EQ(Value(user, 0), "1");
    // Developer mode followed the toggles of developer.
    developer.StoreValue("0");
    RunCmd({"toggle", "developer"});
    EXPECT_TRUE(zelCvarManager::IsDeveloperMode());
}

TEST(ZelCvarCommands, ToggleExplainsItselfAndWarnsOfUnknownNames)
{
    EXPECT_EQ(RunCmd({"toggle"}),
              " Toggle usage:\n"
              " toggle <cvar> - toggles between 0 and 1\n"
              " toggle <cvar> <value> - toggles between 0 and <value>\n"
              " toggle <cvar> [string 1] [string 2] [string 3]...[string n] - cycles through all strings\n");
    EXPECT_EQ(RunCmd({"toggle", "zt_nowhere"}), "!!! zt_nowhere - not found\n");
}
