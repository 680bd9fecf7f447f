#pragma once
// A test-only observer of the engine's static objects: each registry and console
// variable reports its construction and its destruction here. The constructions happen
// before main, when no program has had a chance to ask for anything, so they are kept in
// a small constant-initialised table; a program that installs an observer (only zel_probe
// does, on request) is first given the recorded constructions and then every later event.
// Without an observer nothing is reported anywhere.

enum class zelStaticEvent
{
    Constructed,
    Destroyed,
};

using zelStaticObserver = void (*)(zelStaticEvent event, const char* kind, const char* name);

// Reports one event. kind is "registry" or "cvar"; both texts must outlive the program.
void zelStaticTrace(zelStaticEvent event, const char* kind, const char* name);

// Installs the observer (null removes it), replaying the recorded constructions to it.
void zelSetStaticObserver(zelStaticObserver observer);
