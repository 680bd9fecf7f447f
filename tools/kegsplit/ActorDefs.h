// The game's object definitions: the animation states and the kinds of actors that
// run through them. They are compiled into the program as tables (the rows live as
// plain data in StateTableData.cpp and ActorTableData.cpp) and written out by -defs
// as ./dumpfmt/defs/actors.json and ./dumpfmt/defs/states.json.
#pragma once

#include <cstdint>
#include <span>

#include "ResourceTable.h"

// What a state runs when it is entered. A state without an action points at a
// record of its own that holds "A_NULL".
struct ActionRecord
{
    const char* name;
};

struct StateRecord
{
    // Bits 16 to 31: sprite kegnum (a signed 16-bit number); bits 0 to 7: frame
    // number; bit 8: full brightness; bit 9: translucency.
    uint32_t frame;
    int32_t tics;                  // duration in game tics; negative values occur
    const ActionRecord* action;    // never null
    const StateRecord* next;       // the state that follows, or null
};

constexpr uint32_t StateFrameMask = 0xFF;
constexpr uint32_t StateFullBright = 0x100;
constexpr uint32_t StateTranslucent = 0x200;
constexpr int StateSpriteShift = 16;

enum ActorStateLink : int
{
    SpawnState,
    SeeState,
    PainState,
    MeleeState,
    MissileState,
    DeathState,
    ActorStateLinkCount,
};

enum ActorSound : int
{
    SeeSound,
    AttackSound,
    PainSound,
    DeathSound,
    ActiveSound,
    ActorSoundCount,
};

// One actor kind: 24 words in the legacy layout.
struct ActorRecord
{
    const StateRecord* states[ActorStateLinkCount];   // null = none
    int32_t radius;                                   // 16.16 fixed point
    int32_t height;                                   // 16.16 fixed point
    int32_t ednum;                                    // editor number
    int32_t spawnHealth;
    int32_t painChance;
    int32_t mass;
    uint32_t flags;                                   // ActorFlagTable bits and the blood type
    int32_t speed;
    int32_t reactionTime;
    int32_t damage;
    int32_t sounds[ActorSoundCount];                  // sound numbers
    const char* name;
    int32_t unused[2];                                // read by no writer
};

struct ActorFlag
{
    uint32_t bit;
    const char* name;   // null for bits written elsewhere or not at all
};

constexpr int ActorFlagCount = 26;
extern const ActorFlag ActorFlagTable[ActorFlagCount];

// Bits 19 and 20 of the flags: 1 "sparks", 2 "green", 3 "none", 0 the default.
constexpr int BloodTypeShift = 19;
constexpr uint32_t BloodTypeMask = 0x3;

// Everything the two writers read. The state names run parallel to the states (null
// for a state without a name); the actor list ends at a null entry; sprite names and
// sound names come from the content tables.
struct DefinitionTables
{
    std::span<const StateRecord> states;
    std::span<const char* const> stateNames;
    std::span<const ActorRecord* const> actors;
    ContentTables content;
};

// The tables compiled into the program.
const DefinitionTables& GameDefinitions();

constexpr int StateCount = 1089;
constexpr int NamedActionCount = 56;
constexpr int NullActionCount = 546;
constexpr int ActorCount = 160;

extern const StateRecord StateTable[StateCount];
extern const char* const StateNames[StateCount];
extern const ActionRecord StateActions[NamedActionCount];
extern const ActorRecord* const ActorTable[ActorCount + 1];

// Write ./dumpfmt/defs/actors.json and ./dumpfmt/defs/states.json (creating the two
// directories). True when the whole file was written; a failure leaves no file.
bool WriteActorsJSON(const DefinitionTables& tables = GameDefinitions());
bool WriteStatesJSON(const DefinitionTables& tables = GameDefinitions());
