/*
 * Tests the JSON writers for state and actor definitions. Each test builds small tables by hand,
 * passes them through Tables into WriteStatesJSON or WriteActorsJSON inside a ScratchDir, and
 * compares every array element read back by JsonArrayElements against the exact expected text,
 * with keys in alphabetical order. Further tests check that a failed write leaves no file, that
 * the tables from GameDefinitions link together, and that the output written without arguments
 * exercises every rule the writers have.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ActorDefs.h"
#include "FullVolume.h"
#include "JsonCheck.h"
#include "TestUtil.h"

namespace
{
namespace fs = std::filesystem;
using kegtest::JsonArrayElements;
using kegtest::ScratchDir;

// The places the writers put their output, relative to the directory the test runs in.
const fs::path ActorsFile = "dumpfmt/defs/actors.json";
const fs::path StatesFile = "dumpfmt/defs/states.json";

const ActionRecord NoAction{"A_NULL"};

// A state record that lies outside every table handed to the writers.
const StateRecord StrayState{0, 0, &NoAction, nullptr};

// These are the rows the writers resolve sprite numbers against. A state frame of 0x01920003 names
// sprite_a, since 0x0192 is 402, while the 65535 row is never matched because 0xFFFF reads as -1.
const ResourceInfo TestResources[] = {
    {"palette", ResourceKind::Palette, 1, 0, nullptr},
    {"sprite_a", ResourceKind::Sprite, 402, 1, nullptr},
    {"sprite_top", ResourceKind::Sprite, 65535, 1, nullptr},
};

// 200 sound names, as many as the game's table: "sfx_N.wav" except where a number
// has no name.
std::vector<const char*> TestSoundNames()
{
    // Static so that the c_str pointers handed out stay valid after the call; it is filled only
    // once.
    static std::vector<std::string> storage;
    if (storage.empty())
        for (int i = 0; i < 200; ++i)
            storage.push_back("sfx_" + std::to_string(i) + ".wav");
    std::vector<const char*> names;
    for (const std::string& name : storage)
        names.push_back(name.c_str());
    // Numbers 0 and 8 get empty names and 7 gets none, for the quiet actor case.
    names[0] = "";
    names[7] = nullptr;
    names[8] = "";
    return names;
}

// The sound list defaults to empty for tests that write no sounds.
DefinitionTables Tables(std::span<const StateRecord> states, std::span<const char* const> names,
                        std::span<const ActorRecord* const> actors, std::span<const char* const> sounds = {})
{
    return DefinitionTables{states, names, actors, ContentTables{TestResources, sounds}};
}

TEST(StatesJson, NamesTheNextStateByItsPosition)
{
    StateRecord s[14] = {};
    // Each value is the index of the next state, with -1 for no link and -2 for the stray state
    // outside the table.
    const int links[14] = {0, 0, 3, 2, -1, 5, 2, 9, 9, 0, 9, -2, 0, 13};
    for (int i = 0; i < 14; ++i)
    {
        s[i].action = &NoAction;
        s[i].next = links[i] == -1 ? nullptr : links[i] == -2 ? &StrayState : &s[links[i]];
    }
    const char* const names[14] = {"s0", "s1", "s2", "s3", "s4",    "s5",  "s6",
                                   "s7", "s8", nullptr, "s10", "s11", "s12", nullptr};

    ScratchDir scratch;
    ASSERT_TRUE(WriteStatesJSON(Tables(s, names, {})));
    const std::vector<std::string> elements = JsonArrayElements(StatesFile);

    struct Case
    {
        int state;
        const char* element;
    };
    // The rules traced here: a link to index + 1 is next, to index - 1 prev, and to itself loop. A
    // link to state 0, or no link, is stop. An unnamed state that is not adjacent, or a state
    // outside the table, is null. Any other named state is written by its name. State 0 linking to
    // itself gives stop, not loop.
    const Case cases[] = {
        {0, R"({"name":"s0","nextstate":"stop"})"},       // the null state linking to itself
        {1, R"({"name":"s1","nextstate":"stop"})"},       // back to the null state
        {2, R"({"name":"s2","nextstate":"next"})"},
        {3, R"({"name":"s3","nextstate":"prev"})"},
        {4, R"({"name":"s4","nextstate":"stop"})"},       // no link
        {5, R"({"name":"s5","nextstate":"loop"})"},
        {6, R"({"name":"s6","nextstate":"s2"})"},
        {7, R"({"name":"s7","nextstate":"null"})"},       // an unnamed state further on
        {8, R"({"name":"s8","nextstate":"next"})"},       // the successor, though unnamed
        {9, "null"},                                      // unnamed: never stored
        {10, R"({"name":"s10","nextstate":"prev"})"},     // the predecessor, though unnamed
        {11, R"({"name":"s11","nextstate":"null"})"},     // a state outside the table
        {12, R"({"name":"s12","nextstate":"stop"})"},     // the null state from afar
    };
    // The unnamed last state is not written at all.
    ASSERT_EQ(elements.size(), std::size(cases));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.state);
        EXPECT_EQ(elements[c.state], c.element);
    }
}

TEST(StatesJson, WritesOnlyTheMembersAStateHas)
{
    struct Case
    {
        uint32_t frame;
        int32_t tics;
        const char* action;
        const char* element;
    };
    // A frame word holds the sprite number in its top 16 bits. Bit 0x100 sets fullbright and bit
    // 0x200 translucent, so 0x300 gives both. Sprite 0x03E7 is 999, which no row has. A zero
    // frame, zero tics, an empty action and A_NULL are all left out.
    const Case cases[] = {
        {0, 0, "A_NULL", R"({"name":"s0","nextstate":"stop"})"},
        {0x01920003, 4, "A_Step",
         R"({"action":"A_Step","frame":3,"name":"s1","nextstate":"stop","sprite":"sprite_a","tics":4})"},
        {0x00000300, -1, "", R"({"fullbright":true,"name":"s2","nextstate":"stop","tics":-1,"translucent":true})"},
        // Sprite kegnum 0xFFFF is -1, not the row of kegnum 65535; the frame is the low byte alone.
        {0xFFFF01FF, 0, "A_NULL", R"({"frame":255,"fullbright":true,"name":"s3","nextstate":"stop"})"},
        // A sprite kegnum that no resource row has.
        {0x03E70001, 2, "A_NULL", R"({"frame":1,"name":"s4","nextstate":"stop","tics":2})"},
    };
    // The addresses of actions and names are taken only after each vector is fully built, so no
    // later push_back moves what they point to.
    std::vector<ActionRecord> actions;
    for (const Case& c : cases)
        actions.push_back({c.action});
    std::vector<StateRecord> states;
    std::vector<std::string> nameStorage;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        states.push_back({cases[i].frame, cases[i].tics, &actions[i], nullptr});
        nameStorage.push_back("s" + std::to_string(i));
    }
    std::vector<const char*> names;
    for (const std::string& name : nameStorage)
        names.push_back(name.c_str());

    ScratchDir scratch;
    ASSERT_TRUE(WriteStatesJSON(Tables(states, names, {})));
    const std::vector<std::string> elements = JsonArrayElements(StatesFile);
    ASSERT_EQ(elements.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(elements[i], cases[i].element);
    }
}

TEST(ActorsJson, WritesOnlyTheMembersAnActorHas)
{
    StateRecord states[3] = {};
    for (StateRecord& state : states)
        state.action = &NoAction;
    const char* const stateNames[3] = {"st0", nullptr, "st2"};
    const std::vector<const char*> sounds = TestSoundNames();
    const StateRecord* st0 = &states[0];
    const StateRecord* st2 = &states[2];
    const StateRecord* unnamed = &states[1];

    struct Case
    {
        ActorRecord actor;
        const char* element;
    };
    // Actor fields in order: six state links (spawn, see, pain, melee, missile, death), radius,
    // height, ednum, spawnhealth, painchance, mass, flags, speed, reactiontime, damage, five
    // sounds (see, attack, pain, death, active), the name, and a last member the output never
    // shows. Radius and height are 16.16, so 20 << 16 writes 20, -98304 (-1.5) writes -1 and
    // 0x18000 (1.5) writes 1. Flags 0x00080006 give solid, shootable and sparks blood. Sounds are
    // written as "sounds/pc/" plus their name.
    const Case cases[] = {
        {{{}, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {}, "plain", {}},
         R"({"height":0,"mass":0,"name":"plain","radius":0,"spawnhealth":0})"},
        {{{st0, st2, st0, st2, st0, st2}, 20 << 16, 56 << 16, 3004, 60, 200, 100, 0x00080006, 8, 9, 3,
          {1, 199, 2, 3, 4}, "full", {7, 7}},
         R"({"activesound":"sounds/pc/sfx_4.wav","attacksound":"sounds/pc/sfx_199.wav","bloodtype":"sparks",)"
         R"("damage":3,"deathsound":"sounds/pc/sfx_3.wav","deathstate":"st2","ednum":3004,"height":56,)"
         R"("mass":100,"meleestate":"st2","missilestate":"st0","name":"full","options":["solid","shootable"],)"
         R"("painchance":200,"painsound":"sounds/pc/sfx_2.wav","painstate":"st0","radius":20,)"
         R"("reactiontime":9,"seesound":"sounds/pc/sfx_1.wav","seestate":"st2","spawnhealth":60,)"
         R"("spawnstate":"st0","speed":8})"},
        // 16.16 values truncate toward zero; an editor number must be above 0.
        {{{}, -98304, 0x18000, -5, -1, 0, -7, 0, -2, 0, 0, {}, "fixed", {}},
         R"({"height":1,"mass":-7,"name":"fixed","radius":-1,"spawnhealth":-1,"speed":-2})"},
        // Links to nothing, to an unnamed state, and outside the table name no state.
        {{{nullptr, unnamed, &StrayState, nullptr, unnamed, &StrayState}, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {},
          "links", {}},
         R"({"height":0,"mass":0,"name":"links","radius":0,"spawnhealth":0})"},
        // Sound 0, numbers past the table, and numbers without a name.
        {{{}, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 200, -1, 7, 8}, "quiet", {}},
         R"({"height":0,"mass":0,"name":"quiet","radius":0,"spawnhealth":0})"},
        // Every bit: all named flags in table order, and both blood bits make "none".
        {{{}, 0, 0, 0, 0, 0, 0, 0xFFFFFFFF, 0, 0, 0, {}, "every", {}},
         R"({"bloodtype":"none","height":0,"mass":0,"name":"every","options":["special","solid","shootable",)"
         R"("nosector","noblockmap","ambush","justhit","justattacked","spawnceiling","nogravity","dropoff",)"
         R"("pickup","noclip","slide","float","teleport","missile","dropped","translucent","corpse",)"
         R"("infloat","skullfly","movie"],"radius":0,"spawnhealth":0})"},
        {{{}, 0, 0, 0, 0, 0, 0, 0x00100000, 0, 0, 0, {}, "green", {}},
         R"({"bloodtype":"green","height":0,"mass":0,"name":"green","radius":0,"spawnhealth":0})"},
        // Bits without a name give no "options".
        {{{}, 0, 0, 0, 0, 0, 0, 0x04800000, 0, 0, 0, {}, "unnamed", {}},
         R"({"height":0,"mass":0,"name":"unnamed","radius":0,"spawnhealth":0})"},
    };
    std::vector<const ActorRecord*> actors;
    for (const Case& c : cases)
        actors.push_back(&c.actor);
    // The null pointer ends the list the writer walks.
    actors.push_back(nullptr);

    ScratchDir scratch;
    ASSERT_TRUE(WriteActorsJSON(Tables(states, stateNames, actors, sounds)));
    const std::vector<std::string> elements = JsonArrayElements(ActorsFile);
    ASSERT_EQ(elements.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].actor.name);
        EXPECT_EQ(elements[i], cases[i].element);
    }
}

TEST(ActorsJson, EndsAtTheNullEntry)
{
    // hidden lies behind the null entry, so the writer never reaches it.
    const ActorRecord first{{}, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {}, "first", {}};
    const ActorRecord hidden{{}, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {}, "hidden", {}};
    const ActorRecord* const actors[] = {&first, nullptr, &hidden};

    ScratchDir scratch;
    ASSERT_TRUE(WriteActorsJSON(Tables({}, {}, actors)));
    EXPECT_EQ(JsonArrayElements(ActorsFile),
              std::vector<std::string>{R"({"height":0,"mass":0,"name":"first","radius":0,"spawnhealth":0})"});
}

TEST(DefsJson, FailedWritesLeaveNoFile)
{
    const ActorRecord actor{{}, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {}, "a", {}};
    const ActorRecord* const actors[] = {&actor, nullptr};
    const StateRecord states[] = {{0, 0, &NoAction, nullptr}};
    const char* const names[] = {"s0"};
    const DefinitionTables tables = Tables(states, names, actors);

    struct Case
    {
        const char* what;
        bool (*write)(const DefinitionTables&);
        fs::path file;
        bool diskFull;   // else the output directory cannot be made
    };
    const Case cases[] = {
        {"actors, no directory", WriteActorsJSON, ActorsFile, false},
        {"states, no directory", WriteStatesJSON, StatesFile, false},
        {"actors, disk full", WriteActorsJSON, ActorsFile, true},
        {"states, disk full", WriteStatesJSON, StatesFile, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        kegtest::FullVolume volume;
        ASSERT_TRUE(volume.ready());
        // The volume is filled in both kinds of case, so the dumpfmt file is the only difference
        // between them.
        if (!c.diskFull)
            kegtest::WriteFile("dumpfmt", {});   // a file where the folder would go
        {
            // The fill's holder lives only for this block, and the file check below follows its
            // end.
            const auto filled = volume.fill();
            EXPECT_FALSE(c.write(tables));
        }
        EXPECT_FALSE(fs::exists(c.file));
    }
}

// The compiled-in tables: every link resolves, every state runs an action, and the
// actor list is ended.
TEST(DefsTables, HoldTogether)
{
    const DefinitionTables& tables = GameDefinitions();
    ASSERT_EQ(tables.states.size(), size_t(StateCount));
    ASSERT_EQ(tables.stateNames.size(), size_t(StateCount));
    // std::less gives a total order even for pointers into unrelated objects, where the built-in <
    // does not, so a stray pointer can be tested against the table's range.
    const auto inTable = [&](const StateRecord* state) {
        const std::less<const StateRecord*> before;
        return !before(state, tables.states.data()) && before(state, tables.states.data() + tables.states.size());
    };

    std::set<const ActionRecord*> nullActions;
    for (size_t i = 0; i < tables.states.size(); ++i)
    {
        SCOPED_TRACE(i);
        const StateRecord& state = tables.states[i];
        ASSERT_NE(state.action, nullptr);
        ASSERT_NE(state.action->name, nullptr);
        // Every A_NULL state has a record of its own, so each insert must add a new address and
        // the set must end with NullActionCount entries; any other action must lie within
        // StateActions.
        if (std::strcmp(state.action->name, "A_NULL") == 0)
            EXPECT_TRUE(nullActions.insert(state.action).second) << "an A_NULL record shared";
        else
            EXPECT_TRUE(state.action >= StateActions && state.action < StateActions + NamedActionCount);
        EXPECT_TRUE(state.next == nullptr || inTable(state.next));
    }
    EXPECT_EQ(nullActions.size(), size_t(NullActionCount));
    // Named actions must have distinct names, and none of them may be A_NULL.
    std::set<std::string> actionNames;
    for (const ActionRecord& action : StateActions)
        actionNames.insert(action.name);
    EXPECT_EQ(actionNames.size(), size_t(NamedActionCount));
    EXPECT_EQ(actionNames.count("A_NULL"), 0u);

    // The actor list has one extra slot: the null entry that ends it.
    ASSERT_EQ(tables.actors.size(), size_t(ActorCount + 1));
    EXPECT_EQ(tables.actors.back(), nullptr);
    for (size_t i = 0; i < size_t(ActorCount); ++i)
    {
        SCOPED_TRACE(i);
        const ActorRecord* actor = tables.actors[i];
        ASSERT_NE(actor, nullptr);
        EXPECT_NE(actor->name, nullptr);
        for (const StateRecord* link : actor->states)
            EXPECT_TRUE(link == nullptr || inTable(link));
    }
}

// The placeholder rows are there to show every rule of the writers in the demo
// output; this keeps them doing so.
TEST(DefsTables, OutputShowsEveryWriterRule)
{
    ScratchDir scratch;
    ASSERT_TRUE(WriteActorsJSON());
    ASSERT_TRUE(WriteStatesJSON());

    // The script runs over the parsed file as doc and prints a line for each rule the data fails
    // to show. Every optional key must appear in some actors but not all. Blood types must include
    // absent, sparks, green and none. 23 distinct options must occur, and some radius must be
    // negative. An empty result means every rule is shown.
    const std::string missingActorCases = kegtest::EvalOnJson(ActorsFile, R"(
optional = ['ednum', 'painchance', 'speed', 'reactiontime', 'damage', 'options', 'bloodtype',
            'spawnstate', 'seestate', 'painstate', 'meleestate', 'missilestate', 'deathstate',
            'seesound', 'attacksound', 'painsound', 'deathsound', 'activesound']
for key in optional:
    if all(key in a for a in doc) or not any(key in a for a in doc):
        print('always or never', key)
if {a.get('bloodtype') for a in doc} != {None, 'sparks', 'green', 'none'}:
    print('blood types')
if len({o for a in doc for o in a.get('options', [])}) != 23:
    print('flags')
if not any(a['radius'] < 0 for a in doc):
    print('negative radius')
)");
    EXPECT_EQ(missingActorCases, "");

    // States need every optional key in some entries but not all, an unnamed state written as
    // null, a negative tics value, and all six kinds of nextstate, with a link by name counted as
    // one kind.
    const std::string missingStateCases = kegtest::EvalOnJson(StatesFile, R"(
states = [s for s in doc if s is not None]
for key in ['action', 'fullbright', 'translucent', 'sprite', 'frame', 'tics']:
    if all(key in s for s in states) or not any(key in s for s in states):
        print('always or never', key)
if None not in doc:
    print('no unnamed state')
if not any(s.get('tics', 0) < 0 for s in states):
    print('negative tics')
names = {s['name'] for s in states}
kinds = {s['nextstate'] if s['nextstate'] not in names else 'by name' for s in states}
if kinds != {'next', 'prev', 'stop', 'loop', 'null', 'by name'}:
    print('next states', sorted(kinds))
)");
    EXPECT_EQ(missingStateCases, "");
}
}
