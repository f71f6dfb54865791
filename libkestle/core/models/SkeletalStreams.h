#pragma once
// Reading helpers shared by the skeleton, bone, animation-track and link-information blocks:
// the bounds those blocks put on outside input.

class LoadStream;

// Names of bones, skeletons and bone links fit 1,024-byte buffers: 1,023 characters.
constexpr int kMaxSkeletalNameLength = 1023;
// A skeleton's bone table has this many entries; no link can name more bones.
constexpr int kMaxSkeletonBones = 128;

// The next string of the stream when it is there and fits kMaxSkeletalNameLength; otherwise
// null after a load error naming the file and the block ("what" names the block). The text
// lives in the stream's token buffer until the next read.
const char* ReadSkeletalName(LoadStream& s, const char* what);
