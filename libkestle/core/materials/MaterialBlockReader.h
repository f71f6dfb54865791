#pragma once
// What the two material-list readers (the engine's and the older build's) read alike: the
// head of a MATERIAL entry, the keywords both give the same meaning, and a texture block.
// Where the older grammar parts from the current one among these, SMaterialGrammar says so;
// the keywords only one of them reads (TEXTURE's unit checks, FIXED_PASS, REQUIRES_COLOR) stay
// with that reader.

#include "libkestle/core/materials/MaterialListFormat.h"
#include "libkestle/core/streams/KeywordPlaces.h"

class CProgramManager;
class LoadStream;
struct SMaterialDesc;

// Where the keywords of the material being read stood, one slot per keyword id of the
// material table: a keyword whose value replaces an earlier one's notes that one as left out.
using CMaterialKeyPlaces = CKeywordPlaces<ml_count + 1>;

// The differences between the grammars in what both read.
struct SMaterialGrammar {
    bool nameRequired;                // a MATERIAL entry whose name is cut off fails
    bool reportObsolete;              // the obsolete colour keywords get "obsolete format"
    bool reportSaturatedDestination;  // SRC_ALPHA_SATURATE as a destination factor gets "srcOp"
};

// What a block is read with.
struct SMaterialBlockReader {
    const SMaterialGrammar& grammar;
    int* useCounts;             // the material table's keyword counts
    CProgramManager* programs;  // reads PROGRAM sections; null: a PROGRAM fails the block
};

// Installs the material-list table (ids mode) with useCounts.
void InstallMaterialListKeywords(LoadStream* ls, int* useCounts);

// "<what> in material list\nModel: \"<file>\"\n" as a LOAD_ERROR. Answers -1.
int ReportMaterialListError(LoadStream* ls, const char* what);

// Reads up to the next MATERIAL entry's body: its keyword, its written position and its name
// (*name, the stream's token: valid until the next read; null when the input ended there and
// the grammar allows it). The entry is counted as position of the list, which is what the
// writer writes: another written position is noted as left out. 1 at END_OF_MATERIAL_LIST, 0
// at an entry, or -1 after a report.
int ReadMaterialEntryHead(LoadStream* ls, const SMaterialBlockReader& reader, unsigned position, const char** name);

// A list entry's written position, read right after its MATERIAL keyword (whose place
// entryPlace is): noted as left out when it is not position, the entry's own.
void NoteWrittenPosition(LoadStream* ls, int written, unsigned position, long long entryPlace);

// Reads the value of key into desc when it is one of the keywords both grammars read alike;
// any other keyword is reported as unknown. A keyword given again (its last value wins) notes
// its earlier place, kept in places, as left out. 0, or -1 after a report.
int ReadCommonMaterialKey(LoadStream* ls, int key, const SMaterialBlockReader& reader, SMaterialDesc& desc,
                          CMaterialKeyPlaces& places);

// At the end of a material: notes the keywords given again whose values the last replaced
// (places), then the values read into desc that the material does not use as left out, at
// their keywords' places: the alpha function and reference while the alpha test is off, a
// blend-parameter block under a blend mode other than BM_CUSTOM, more texture-coordinate sets
// than textures.
void NoteUnusedMaterialValues(LoadStream* ls, const SMaterialDesc& desc, CMaterialKeyPlaces& places);

// At the end of a material: notes the values read into desc that registration replaces with
// its own, at their places: the environment mode (and, for multiply, the colour) that screen
// and multiply blending give the first texture.
void NoteReplacedMaterialValues(LoadStream* ls, const SMaterialDesc& desc);

// Checks, at the end of a material, that its PROGRAM sections gave each parameter one value:
// a parameter given again with another value (in the same section or another) is refused
// ("parameter \"<name>\" given twice with another value"), since a material holds one value
// per parameter and the second could be neither used nor written back. The same value given
// again loses nothing; written otherwise (an inline descriptor's embedded image, the case of
// its file name, a float's sign of zero), the first is kept and each later NAME of another
// written value is noted as given again. A material whose sections are kept as read passes.
// 0, or -1 after a report.
int CheckMaterialParameters(LoadStream* ls, const SMaterialBlockReader& reader, const SMaterialDesc& desc);

// Reads the texture block of unit (within the descriptor slots: checked by the caller) with
// maxAniso, counts it and marks its unit as used. A unit the material already used is refused
// ("TEXTURE <unit> given twice") wherever the two blocks stand: the second would replace the
// first. 0, or -1 after a report.
int ReadMaterialTexture(LoadStream* ls, const SMaterialBlockReader& reader, int unit, int maxAniso,
                        SMaterialDesc& desc);
