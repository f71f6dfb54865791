#pragma once
// Test helper of the readers that note input they leave out: what a load stream noted, as
// text that a test compares whole.

#include <string>

#include "NUK/vfs_base.h"
#include "libkestle/core/streams/DroppedInput.h"
#include "libkestle/core/streams/InputFile.h"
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
    case di_emptyMaterial: return "empty material";
    case di_unknownEffect: return "kept unknown effect";
    case di_unknownParameter: return "kept unknown parameter";
    case di_textureNotLoaded: return "kept texture";
    case di_outOfRange: return "out of range";
    case di_tooLong: return "too long";
    case di_endOfInput: return "end of input";
    }
    return "?";
}

// Line number (from 1) of the file name, opened through vfs (null: g_vfs); "" past its end.
inline std::string LineOfFile(nuk::CVirtualFileSystem* vfs, const char* fileName, long long number) {
    nuk::CVirtualFileSystem* fs = vfs != nullptr ? vfs : g_vfs;
    const int fd = OpenInputFile(fs, fileName);
    if (fd < 0) return "";
    std::string line;
    long long at = 1;
    char buffer[4096];
    for (int got; at <= number && (got = fs->Read(fd, buffer, sizeof buffer)) > 0;)
        for (int i = 0; i < got && at <= number; ++i) {
            if (buffer[i] == '\n') ++at;
            else if (at == number) line += buffer[i];
        }
    fs->Close(fd);
    return line;
}

// One note: "<kind> <word> line <n>" in the text form (the line of the word at the place),
// "<kind> <word> byte <offset>" in the binary form; repeats counted as " +<n>". The entry of a
// kind past the places kept starts "rest of ". A note of the text form whose line does not
// hold its word says so: every note must stand at its word.
inline std::string NoteText(const SDroppedInput& note, nuk::CVirtualFileSystem* vfs, const char* fileName) {
    std::string text = std::string(note.restOfKind ? "rest of " : "") + KindName(note.kind) + " " + note.word;
    if (note.text) {
        const long long line = LineOfText(vfs, fileName, note.offset);
        text += " line " + std::to_string(line);
        // A note naming what goes in several words (a texture and its materials) is left alone.
        const bool oneWord = std::string(note.word).find(", ") == std::string::npos;
        if (note.offset >= 0 && note.word[0] != 0 && oneWord &&
            LineOfFile(vfs, fileName, line).find(note.word) == std::string::npos)
            text += " (a line without the word)";
    } else {
        text += " byte " + std::to_string(note.offset);
    }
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
