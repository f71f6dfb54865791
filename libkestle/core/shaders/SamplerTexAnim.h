#pragma once
// What sampler parameters need of texture animations and their descriptors: usages taken
// and given back through the main window's texture-animation manager, and the descriptor a
// sampler carries in its inline form. Kept in one place so that the parameter code does not
// depend on the texture classes' headers.

#include <string>
#include <vector>

class CTexAnimBasic;
class CTexAnimManager;
class LoadStream;
class SaveStream;
class TexAnimDesc;

// The texture-animation manager of the main window (null: none): samplers read and write
// their descriptors with its anisotropy, and an inline descriptor becomes an animation
// through it when the material has no animations of its own to take the manager from.
void SetSamplerTexAnimManager(CTexAnimManager* manager);
CTexAnimManager* GetSamplerTexAnimManager();

// One more usage of anim (non-null).
void AddSamplerTexAnimUsage(CTexAnimBasic* anim);
// Gives one usage of anim back to the texture-animation manager.
void ReleaseSamplerTexAnim(CTexAnimBasic* anim);
// A shared animation for desc with one usage from the manager of the material's animations
// texs, or null (reported by the manager, or when there is no manager).
CTexAnimBasic* GetSamplerTexAnim(const TexAnimDesc& desc, const std::vector<CTexAnimBasic*>& texs);
// The descriptor of anim's animation (non-null).
const TexAnimDesc* GetSamplerTexAnimDesc(CTexAnimBasic* anim);

// A deep copy of desc, or null for null.
TexAnimDesc* CopyTexDesc(const TexAnimDesc* desc);
void DeleteTexDesc(TexAnimDesc* desc);
// Both null, or both set and equal.
bool TexDescsEqual(const TexAnimDesc* a, const TexAnimDesc* b);
// The bytes of what TexDescsEqual compares of desc (non-null).
std::string TexDescEqualityBytes(const TexAnimDesc& desc);
// The bytes of what desc (non-null) writes: two descriptors written otherwise differ in these.
std::string TexDescWrittenBytes(const TexAnimDesc& desc);
// Reads a descriptor block (up to its end keyword) into a new descriptor. 0 with *out set,
// or -1 (nothing kept) when the block cannot be read.
int ReadSamplerTexDesc(LoadStream* s, TexAnimDesc** out);
// Writes desc's block; the caller's line is open.
void WriteSamplerTexDesc(SaveStream* s, const TexAnimDesc& desc);
// Whether descriptors can be read and written here.
bool SamplerTexDescsSupported();
