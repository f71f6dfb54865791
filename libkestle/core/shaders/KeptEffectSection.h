#pragma once
// SKeptEffectSection: a material's PROGRAM section as it was read. The effect-section reader
// fills it beside the ids and values it resolves; a material keeps it when the effect list
// could not take the section whole (an effect the list does not declare, a value no
// declared parameter matches), and the material-list writer then writes it back as read, so
// that a conversion under a damaged or other effect list loses nothing of the section.

#include <string>
#include <vector>

#include "libkestle/core/shaders/ProgramParam.h"

struct SKeptEffectSection {
    struct SEntry {
        std::string name;
        bool enabled = true;
        bool operator==(const SEntry& other) const = default;
    };

    std::vector<SEntry> effects;       // the EFFECT lines, in the order read
    std::vector<SParamDesc> values;    // the PARAMETER blocks taken, in the order read
    bool keep = false;                 // the effect list could not take all of it

    void Clear();
    // Same lines and values (names, settings, data bytes and inline descriptors).
    bool IsEqual(const SKeptEffectSection& other) const;
};
