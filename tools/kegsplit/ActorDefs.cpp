/*
 * Turns the compiled definition tables into two JSON arrays. Actor objects name their state links
 * by finding where each pointer falls in the state table, add a prefix to sound names, and turn
 * flag bits into an "options" list plus a blood type. State objects describe the sprite, the frame
 * bits, the tics, the action and the successor, placing each state at its own index. Both
 * documents go through WriteDocument. A std::exception from either writer is printed and the
 * writer returns false.
 */
#include "ActorDefs.h"

#include <json/json.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <locale>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "Platform.h"

// Bits with a null name never reach "options". The two blood-type bits are decoded apart through
// BloodTypeNames.
const ActorFlag ActorFlagTable[ActorFlagCount] = {
    {0x1, "special"},
    {0x2, "solid"},
    {0x4, "shootable"},
    {0x8, "nosector"},
    {0x10, "noblockmap"},
    {0x20, "ambush"},
    {0x40, "justhit"},
    {0x80, "justattacked"},
    {0x100, "spawnceiling"},
    {0x200, "nogravity"},
    {0x400, "dropoff"},
    {0x800, "pickup"},
    {0x1000, "noclip"},
    {0x2000, "slide"},
    {0x4000, "float"},
    {0x8000, "teleport"},
    {0x10000, "missile"},
    {0x20000, "dropped"},
    {0x40000, "translucent"},
    {0x80000, nullptr},     // blood type, low bit
    {0x100000, nullptr},    // blood type, high bit
    {0x200000, "corpse"},
    {0x400000, "infloat"},
    {0x1000000, "skullfly"},
    {0x2000000, "movie"},
    {0x4000000, nullptr},
};

const DefinitionTables& GameDefinitions()
{
    // A function-local static, so the tables are built once, on the first call; C++ makes that
    // first initialisation thread-safe.
    static const DefinitionTables tables{StateTable, StateNames, ActorTable, GameContent()};
    return tables;
}

namespace
{
// These are created in array order, so the parent comes before its child.
const char* const DefsDirectories[] = {"./dumpfmt", "./dumpfmt/defs"};
const char* const ActorsPath = "./dumpfmt/defs/actors.json";
const char* const StatesPath = "./dumpfmt/defs/states.json";

const char* const SoundPrefix = "sounds/pc/";

// Index 0 is null, so the default blood type writes no "bloodtype" key.
const char* const BloodTypeNames[] = {nullptr, "sparks", "green", "none"};

const char* const StateLinkKeys[ActorStateLinkCount] = {
    "spawnstate", "seestate", "painstate", "meleestate", "missilestate", "deathstate",
};

const char* const SoundKeys[ActorSoundCount] = {
    "seesound", "attacksound", "painsound", "deathsound", "activesound",
};

bool HasText(const char* text)
{
    return text != nullptr && *text != '\0';
}

// The index of `state` in the state table, or nothing when it points elsewhere.
std::optional<size_t> StateIndex(const DefinitionTables& tables, const StateRecord* state)
{
    // std::less gives a total order even for pointers outside the array, where a plain < between
    // unrelated pointers is unspecified. The range kept is first <= state < end.
    const std::less<const StateRecord*> before;
    const StateRecord* first = tables.states.data();
    const StateRecord* end = first + tables.states.size();
    if (before(state, first) || !before(state, end))
        return std::nullopt;
    return size_t(state - first);
}

const char* StateName(const DefinitionTables& tables, size_t index)
{
    // A state past the end of the name list counts as unnamed.
    return index < tables.stateNames.size() ? tables.stateNames[index] : nullptr;
}

// The name an actor's state link stands for: only a link into the table to a named
// state has one.
const char* LinkedStateName(const DefinitionTables& tables, const StateRecord* link)
{
    if (link == nullptr)
        return nullptr;
    const std::optional<size_t> index = StateIndex(tables, link);
    return index ? StateName(tables, *index) : nullptr;
}

const char* SoundName(const DefinitionTables& tables, int32_t sound)
{
    // Sound 0 and negative numbers mean no sound. A number past the name table, or one whose name
    // is empty, is skipped as well.
    if (sound <= 0 || size_t(sound) >= tables.content.soundNames.size())
        return nullptr;
    const char* name = tables.content.soundNames[size_t(sound)];
    return HasText(name) ? name : nullptr;
}

// How the state at `index` names its successor: by position relative to itself,
// "stop" for the null state, "null" for a state that cannot be named, or by name.
std::string NextStateName(const DefinitionTables& tables, size_t index, const StateRecord* next)
{
    // A null successor is treated as index 0, so a real link to state 0 also comes out as "stop".
    // Examples: index 5 -> 6 gives "next"; index 4 -> 3 gives "prev"; index 1 -> null gives "stop"
    // because n + 1 == index and n == 0; index 7 -> 7 gives "loop"; anything else gives the
    // target's name.
    size_t n = 0;
    if (next != nullptr)
    {
        const std::optional<size_t> target = StateIndex(tables, next);
        if (!target)
            return "null";
        n = *target;
    }
    if (n == index + 1)
        return "next";
    if (n + 1 == index)
        return n == 0 ? "stop" : "prev";
    if (n == 0)
        return "stop";
    if (n == index)
        return "loop";
    const char* name = StateName(tables, n);
    return name != nullptr ? name : "null";
}

const char* SpriteName(const DefinitionTables& tables, uint32_t frame)
{
    // The top 16 bits are read as signed. For example, frame 0xFFFF0003 gives kegnum -1, which
    // means no sprite.
    const int16_t kegnum = int16_t(uint16_t(frame >> StateSpriteShift));
    if (kegnum < 0)
        return nullptr;
    const ResourceInfo* row = tables.content.FindResource(uint32_t(kegnum));
    return row != nullptr && HasText(row->name) ? row->name : nullptr;
}

Json::Value ActorObject(const DefinitionTables& tables, const ActorRecord& actor)
{
    Json::Value object(Json::objectValue);
    if (actor.ednum > 0)
        object["ednum"] = actor.ednum;
    // Integer division truncates the 16.16 value toward zero. For example, 20 * 65536 + 32768
    // (20.5) is written as 20.
    object["radius"] = actor.radius / 65536;
    object["height"] = actor.height / 65536;
    object["spawnhealth"] = actor.spawnHealth;
    if (actor.painChance != 0)
        object["painchance"] = actor.painChance;
    object["mass"] = actor.mass;
    if (actor.speed != 0)
        object["speed"] = actor.speed;
    if (actor.reactionTime != 0)
        object["reactiontime"] = actor.reactionTime;
    if (actor.damage != 0)
        object["damage"] = actor.damage;
    // A key is written only for links that resolve to a named state in the table.
    for (int link = 0; link < ActorStateLinkCount; ++link)
        if (const char* name = LinkedStateName(tables, actor.states[link]))
            object[StateLinkKeys[link]] = name;
    for (int sound = 0; sound < ActorSoundCount; ++sound)
        if (const char* name = SoundName(tables, actor.sounds[sound]))
            object[SoundKeys[sound]] = std::string(SoundPrefix) + name;

    Json::Value options(Json::arrayValue);
    for (const ActorFlag& flag : ActorFlagTable)
        if (flag.name != nullptr && (actor.flags & flag.bit) != 0)
            options.append(flag.name);
    if (!options.empty())
        object["options"] = options;
    // For example, flags with bits 19 and 20 set give (flags >> 19) & 3 = 3, which is "none".
    if (const char* blood = BloodTypeNames[(actor.flags >> BloodTypeShift) & BloodTypeMask])
        object["bloodtype"] = blood;
    // The name is always present, as an empty string when the record has none.
    object["name"] = actor.name != nullptr ? actor.name : "";
    return object;
}

Json::Value StateObject(const DefinitionTables& tables, size_t index, const char* name)
{
    const StateRecord& state = tables.states[index];
    Json::Value object(Json::objectValue);
    const char* action = state.action != nullptr ? state.action->name : nullptr;
    // "A_NULL" marks a state with no action, so it is left out like an empty name.
    if (HasText(action) && std::strcmp(action, "A_NULL") != 0)
        object["action"] = action;
    if (state.frame & StateFullBright)
        object["fullbright"] = true;
    if (state.frame & StateTranslucent)
        object["translucent"] = true;
    if (const char* sprite = SpriteName(tables, state.frame))
        object["sprite"] = sprite;
    if (const uint32_t frame = state.frame & StateFrameMask)
        object["frame"] = frame;
    if (state.tics != 0)
        object["tics"] = state.tics;
    // Unlike the other keys, "nextstate" is always written.
    object["nextstate"] = NextStateName(tables, index, state.next);
    object["name"] = name;
    return object;
}

// Serialises `root` with jsoncpp's default stream-writer settings and writes it in
// one piece to `path`.
bool WriteDocument(const Json::Value& root, const char* path)
{
    std::ostringstream stream;
    // The classic locale keeps the number formatting independent of the process locale.
    stream.imbue(std::locale::classic());
    const Json::StreamWriterBuilder builder;
    const std::unique_ptr<Json::StreamWriter> writer(builder.newStreamWriter());
    writer->write(root, &stream);
    const std::string text = stream.str();

    // These calls return nothing, so the result depends only on the file write.
    for (const char* directory : DefsDirectories)
        makeDirectory(directory);
    return WriteWholeFile(path, text.data(), text.size());
}
}

bool WriteActorsJSON(const DefinitionTables& tables)
{
    try
    {
        Json::Value root(Json::arrayValue);
        for (const ActorRecord* actor : tables.actors)
        {
            // The null entry ends the list, which is why ActorTable holds ActorCount + 1 pointers.
            if (actor == nullptr)
                break;
            root.append(ActorObject(tables, *actor));
        }
        return WriteDocument(root, ActorsPath);
    }
    catch (const std::exception& e)
    {
        std::printf("Exception thrown while writing actors.json: %s\n", e.what());
        return false;
    }
}

bool WriteStatesJSON(const DefinitionTables& tables)
{
    try
    {
        // Unnamed states are left out; jsoncpp fills the gaps below the last named
        // state with null.
        Json::Value root(Json::arrayValue);
        // The array's length ends up as the index of the last named state plus one. Unnamed states
        // after it add nothing.
        for (size_t i = 0; i < tables.states.size(); ++i)
            if (const char* name = StateName(tables, i))
                root[Json::ArrayIndex(i)] = StateObject(tables, i, name);
        return WriteDocument(root, StatesPath);
    }
    catch (const std::exception& e)
    {
        std::printf("Exception thrown while writing states.json: %s\n", e.what());
        return false;
    }
}
