#pragma once
// Test helper of the readers that note input they leave out: what a load stream noted, as
// text that a test compares whole.

#include <string>

#include "libkestle/core/streams/DroppedInput.h"
#include "libkestle/core/streams/Loader.h"

namespace input_notes {

inline const char* KindName(EDroppedInputKind kind) {
    switch (kind) {
    case di_lost: return "lost";
    case di_obsolete: return "obsolete";
    case di_tableGivesMaterial: return "table gives material";
    case di_unusedValue: return "unused value";
    case di_unusedMaterial: return "unused material";
    case di_repeatedKeyword: return "repeated";
    case di_equalMaterial: return "equal material";
    case di_wholeNumber: return "whole number";
    case di_restatedValue: return "restated";
    case di_replacedValue: return "replaced";
    case di_firstValueKept: return "first kept";
    case di_sameNameMaterial: return "same name material";
    case di_runTimeOnly: return "run time";
    case di_outOfRange: return "out of range";
    }
    return "?";
}

// One note: "<kind> <word> line <n>" in the text form (the line of the word at the place),
// "<kind> <word> byte <offset>" in the binary form; repeats counted as " +<n>". The entry of a
// kind past the places kept starts "rest of ".
inline std::string NoteText(const SDroppedInput& note, nuk::CVirtualFileSystem* vfs, const char* fileName) {
    std::string text = std::string(note.restOfKind ? "rest of " : "") + KindName(note.kind) + " " + note.word;
    text += note.text ? " line " + std::to_string(LineOfText(vfs, fileName, note.offset))
                      : " byte " + std::to_string(note.offset);
    if (note.repeats > 0) text += " +" + std::to_string(note.repeats);
    return text + "\n";
}

// Every note, one per line: the input lost first (when lost.dropped; "lost", or "out of range"
// for a whole number beyond an int), then what was left out on purpose in the order noted. fileName is the file read, opened through vfs (null: g_vfs)
// to count lines.
inline std::string InputNotes(const SDroppedInput& lost, const SLeftOutInputs& leftOut,
                              nuk::CVirtualFileSystem* vfs, const char* fileName) {
    std::string all;
    if (lost.dropped) all += NoteText(lost, vfs, fileName);
    for (const SDroppedInput& note : leftOut) all += NoteText(note, vfs, fileName);
    return all;
}

// The notes of the stream ls over fileName.
inline std::string InputNotes(const LoadStream& ls, nuk::CVirtualFileSystem* vfs, const char* fileName) {
    return InputNotes(ls.GetDroppedInput(), ls.GetLeftOutInput(), vfs, fileName);
}

}  // namespace input_notes
