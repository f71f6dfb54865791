#pragma once
// What a read passed over of its input, kept beyond the load stream for callers that must not
// pass a partial result off as whole: the first place where input is lost (what the file says
// has no place in what was built), and the places where input is left out on purpose (obsolete
// keywords, values the engine never uses, a repeat whose last value wins), one per kind and
// word.

#include <vector>

namespace nuk {
class CVirtualFileSystem;
}

// Room of the word kept for messages, terminator included.
constexpr int kDroppedWordSize = 64;

// What a reader says of input it passes over. Everything but di_lost and di_outOfRange is left
// out on purpose or kept as read: the model is whole without it, or with it as read.
enum EDroppedInputKind {
    di_lost,               // what the file says would be lost: the model is not the file's
    di_obsolete,           // an obsolete keyword; its values have no place any more
    di_tableGivesMaterial, // a mesh's own material or colour: the model's table gives it one
    di_unusedValue,        // a value the engine reads and never uses
    di_unusedMaterial,     // a material of the list that no mesh uses
    di_repeatedKeyword,    // a keyword given again: the last value is kept
    di_equalMaterial,      // a material equal to one before it, kept once under the first name
    di_wholeNumber,        // a whole number written with a fraction of 0
    di_restatedValue,      // a value that restates one the model holds (a block's closing name,
                           // a list position), written as the model holds it
    di_replacedValue,      // a value the engine replaces with its own (a source file name, a
                           // format version, a filter that needs mipmaps where there are none)
    di_firstValueKept,     // a keyword given again whose earlier value is kept: the later goes
    di_sameNameMaterial,   // a data-only material of a name given before, with another texture:
                           // it is that material, whose texture is kept
    di_runTimeOnly,        // what the engine sets at run time and files do not carry (a
                           // dynamic effect of a material and its values)
    di_emptyMaterial,      // a material equal to the engine's empty material, which the meshes
                           // that use it take without a row of the material table
    // Kept as read: what the engine cannot take is written back exactly as it was read, so
    // nothing is lost or left out, but the model does not hold it as the engine would.
    di_unknownEffect,      // an effect the effect list does not declare: its PROGRAM section
    di_unknownParameter,   // a parameter the effect list does not declare: its PROGRAM section
    di_textureNotLoaded,   // a texture whose image cannot be loaded: its descriptor
    di_outOfRange,         // a whole number the read's int cannot hold: lost as di_lost is
    di_tooLong,            // a word or string longer than a read takes: lost as di_lost is,
                           // the word naming its first bytes
    di_endOfInput,         // the file ends before its model does: noted at the file's end, the
                           // word naming the block the reader was inside ("" for none)
};

// How many kinds there are (di_endOfInput is the last).
constexpr int kDroppedInputKinds = di_endOfInput + 1;

struct SDroppedInput {
    bool dropped = false;
    EDroppedInputKind kind = di_lost;
    // Bytes of the file before the place: in text the white space and comments before the
    // word start there (LineOfText finds the word's line).
    long long offset = 0;
    bool text = false;                   // the narrow text form, where lines can be counted
    char word[kDroppedWordSize] = {};    // the word found there, cut to fit; "" for bytes
    int repeats = 0;                     // later notes of the same kind and word
    // Past the places kept by kind and word: the first place of its kind that no place
    // holds, repeats counting the others of that kind, whatever their words.
    bool restOfKind = false;
};

// Input left out on purpose, in the order first noted.
using SLeftOutInputs = std::vector<SDroppedInput>;

// Distinct kinds and words kept of one stream's input left out on purpose; past them, the
// notes of each kind are counted in one more entry of that kind (restOfKind), which keeps the
// first of their places.
constexpr int kLeftOutPlaces = 32;

inline bool IsLeftOutOnPurpose(EDroppedInputKind kind) {
    return kind != di_lost && kind != di_outOfRange && kind != di_tooLong && kind != di_endOfInput;
}

// Input kept as read rather than left out (see di_unknownEffect).
inline bool IsKeptAsRead(EDroppedInputKind kind) {
    return kind == di_unknownEffect || kind == di_unknownParameter || kind == di_textureNotLoaded;
}

// Why input of kind is left out (or, for di_outOfRange and di_tooLong, lost), in words for a message ("" for
// di_lost and di_endOfInput). For input kept as read: what it is and what is kept ("an effect not in the effect
// list: the PROGRAM section is kept as read").
const char* LeftOutReason(EDroppedInputKind kind);

// For input kept as read, the words after the word a warning names: one place ("is an effect
// not in the effect list: the PROGRAM section is kept as read"), or several ("are effects
// ..."); "" for any other kind.
const char* KeptAsReadText(EDroppedInputKind kind, bool several);

// The line (from 1) of the first token at or after offset in the text file name, opened
// through vfs: white space and comments from offset on are passed over. 0 when the file
// cannot be read.
long long LineOfText(nuk::CVirtualFileSystem* vfs, const char* name, long long offset);

// LineOfText for several offsets in one pass over the file: lines[i] for offsets[i] (any
// order). All 0 when the file cannot be read.
void LinesOfText(nuk::CVirtualFileSystem* vfs, const char* name, const std::vector<long long>& offsets,
                 std::vector<long long>& lines);

// The line (from 1) on which the text file name ends: its last line, the one its last line feed
// ends when nothing follows that. 0 when the file cannot be read.
long long LastLineOfText(nuk::CVirtualFileSystem* vfs, const char* name);
