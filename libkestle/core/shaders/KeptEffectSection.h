#pragma once
// SKeptEffectSection: a material's PROGRAM section as it was read. The effect-section reader
// fills it beside the ids and values it resolves; a material keeps it when the effect list
// could not take the section whole (an effect the list does not declare, a value no
// declared parameter matches), and the material-list writer then writes it back as read, so
// that a conversion under a damaged or other effect list loses nothing of the section.
// Otherwise it tells the reader where each line stood, so that what the material leaves out
// of the section can be noted there (CProgramManager::NoteEffectSectionLeftOut).

#include <string>
#include <vector>

#include "libkestle/core/shaders/ProgramParam.h"

struct SKeptEffectSection {
    struct SEntry {
        std::string name;
        bool enabled = true;
        long long place = -1;  // where its EFFECT keyword stood in the input (not compared)
        bool operator==(const SEntry& other) const { return name == other.name && enabled == other.enabled; }
    };

    std::vector<SEntry> effects;       // the EFFECT lines, in the order read
    std::vector<SParamDesc> values;    // the PARAMETER blocks taken, in the order read, with
                                       // the id the effect list gives each (-1: none)
    std::vector<long long> valuePlaces;  // where the NAME of each value stood in the input (its
                                         // PARAMETER keyword when it has none)
    bool keep = false;                 // the effect list could not take all of it

    void Clear();
    // Same lines and values (names, settings, data bytes and inline descriptors).
    bool IsEqual(const SKeptEffectSection& other) const;
    // The bytes of what IsEqual compares: equal sections have equal bytes (what a material's
    // hash reads of its section).
    std::string EqualityBytes() const;
};
