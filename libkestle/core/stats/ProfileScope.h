#pragma once
// Profiler scopes: a stack object that charges the processor cycles of a named stretch of
// code to its profiler zone, from construction to destruction.
//
// Cycles are charged exclusively: a zone's count leaves out the cycles of the zones entered
// inside it, and zones nest as the scopes nest. Scopes belong to the profiler's own thread
// (the main thread); the profiler ignores them elsewhere.

#include "platform/Profiler.h"

class CProfileScope {
public:
    // Enters zone below the current zone, unless profiling is paused. zone and cache are the
    // caller's static zone record and node cache slot; both outlive every scope on them.
    CProfileScope(platform::ProfileZone* zone, platform::ProfileNode** cache) {
        platform::ProfilerEnterZone(zone, cache);
    }
    // Leaves the current zone, unless profiling is paused.
    ~CProfileScope() { platform::ProfilerLeaveZone(); }

    CProfileScope(const CProfileScope&) = delete;
    CProfileScope& operator=(const CProfileScope&) = delete;
};

#define KESTLE_PROFILE_CONCAT_(a, b) a##b
#define KESTLE_PROFILE_CONCAT(a, b) KESTLE_PROFILE_CONCAT_(a, b)

// Profiles the rest of the enclosing block as the zone zoneName (a string literal), with the
// zone record and its cache slot kept static at the site.
#define KESTLE_PROFILE_ZONE(zoneName)                                                              \
    static platform::ProfileZone KESTLE_PROFILE_CONCAT(profileZone_, __LINE__){zoneName};         \
    static platform::ProfileNode* KESTLE_PROFILE_CONCAT(profileCache_, __LINE__) = nullptr;       \
    CProfileScope KESTLE_PROFILE_CONCAT(profileScope_, __LINE__)(                                  \
        &KESTLE_PROFILE_CONCAT(profileZone_, __LINE__), &KESTLE_PROFILE_CONCAT(profileCache_, __LINE__))
