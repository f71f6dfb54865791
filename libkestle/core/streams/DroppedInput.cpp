#include "libkestle/core/streams/DroppedInput.h"

#include <algorithm>
#include <numeric>

#include "NUK/vfs_base.h"
#include "libkestle/core/streams/InputFile.h"
#include "libkestle/core/streams/TextLexer.h"

const char* LeftOutReason(EDroppedInputKind kind) {
    switch (kind) {
    case di_lost: return "";
    case di_obsolete: return "an obsolete keyword, whose values the engine no longer uses";
    case di_tableGivesMaterial: return "the model's material table gives the mesh its material";
    case di_unusedValue: return "a value the engine does not use";
    case di_unusedMaterial: return "no mesh uses this material";
    case di_repeatedKeyword: return "given again: the last value is kept";
    case di_equalMaterial: return "equal to a material before it, which is kept under its own name";
    case di_wholeNumber: return "a whole number written with a fraction, read as the whole number";
    case di_restatedValue: return "it restates a value of the model, which is written in its place";
    case di_replacedValue: return "the engine replaces this value with its own, which is written in its place";
    case di_firstValueKept: return "given again: the first value is kept";
    case di_runTimeOnly: return "the engine sets this at run time, and material lists do not carry it";
    }
    return "";
}

void LinesOfText(nuk::CVirtualFileSystem* vfs, const char* name, const std::vector<long long>& offsets,
                 std::vector<long long>& lines) {
    lines.assign(offsets.size(), 0);
    if (offsets.empty()) return;
    const int fd = OpenInputFile(vfs, name);
    if (fd < 0) return;
    std::vector<size_t> order(offsets.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return offsets[a] < offsets[b]; });

    nuk::CVirtualFileSystem* fs = vfs != nullptr ? vfs : g_vfs;
    size_t next = 0;  // in order: the first offset whose word is not found yet
    long long line = 1;
    long long at = 0;
    bool inComment = false;
    unsigned char buffer[65536];
    for (int got; next < order.size() && (got = fs->Read(fd, buffer, sizeof buffer)) > 0;) {
        for (int i = 0; i < got && next < order.size(); ++i, ++at) {
            const unsigned char c = buffer[i];
            if (at >= offsets[order[next]]) {
                // The gap before the word: white space, and comments up to a CR.
                if (inComment) inComment = c != '\r';
                else if (c == ';') inComment = true;
                else if (!IsTokenSpace(c)) {
                    // The word of every offset at or before it.
                    for (; next < order.size() && offsets[order[next]] <= at; ++next) lines[order[next]] = line;
                    inComment = false;
                }
            }
            if (c == '\n') ++line;
        }
    }
    // Offsets with no word after them stand on the last line.
    for (; next < order.size(); ++next) lines[order[next]] = line;
    fs->Close(fd);
}

long long LineOfText(nuk::CVirtualFileSystem* vfs, const char* name, long long offset) {
    std::vector<long long> lines;
    LinesOfText(vfs, name, {offset}, lines);
    return lines[0];
}
