#pragma once
// The bytes of a link information as a model holds it, for telling a LINKINFO given again
// alike: its link type and, in order, each bone link's name and pivot as kept (bit for bit,
// the scale taken out as it is written). Two links of the same bytes write the same block.

#include <span>
#include <string>

#include "libkestle/core/models/LinkInfo.h"
#include "libkestle/core/streams/KeywordPlaces.h"

inline std::string LinkValueBytes(const CLinkInfo& link) {
    std::string bytes = ValueBytes(link.GetLinkType(), link.GetBoneLinkCount());
    for (int i = 0; i < link.GetBoneLinkCount(); ++i) {
        const SBoneLink& bone = link.GetBoneLink(i);
        AppendValueBytes(bytes, static_cast<const char*>(bone.name));
        AppendValueBytes(bytes, std::span<const float>(bone.pivotMatrix.m));
    }
    return bytes;
}
