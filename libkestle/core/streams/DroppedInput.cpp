#include "libkestle/core/streams/DroppedInput.h"

#include <algorithm>
#include <cstddef>
#include <numeric>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "NUK/vfs_base.h"
#include "libkestle/core/streams/InputFile.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/TextLexer.h"

static_assert(kTokenBufferSize - 1 == 65535, "the reason of di_tooLong names the longest word a read takes");

const char* LeftOutReason(EDroppedInputKind kind) {
    // Without a default label, a compiler that warns about unhandled enumerators can point out a
    // new kind that has no text here.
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
    case di_sameNameMaterial:
        return "a data-only material is known by its name: a later one of a name is the one before it, with that "
               "one's texture";
    case di_runTimeOnly: return "the engine sets this at run time, and material lists do not carry it";
    case di_emptyMaterial:
        return "equal to the engine's empty material, which its meshes take without a row of the material table";
    case di_unknownEffect: return "an effect not in the effect list: the PROGRAM section is kept as read";
    case di_unknownParameter: return "a parameter not in the effect list: the PROGRAM section is kept as read";
    case di_textureNotLoaded: return "a texture that can't be loaded: its descriptor is kept as read";
    case di_outOfRange: return "out of the range of a whole number";
    case di_tooLong: return "too long: a word or a string holds at most 65,535 bytes";
    case di_endOfInput: return "";
    }
    // Reached only by a value that is none of the enumerators, since each case returns.
    return "";
}

const char* KeptAsReadText(EDroppedInputKind kind, bool several) {
    // The three cases are the kinds for which IsKeptAsRead holds; a kind added there needs its two
    // wordings here.
    switch (kind) {
    case di_unknownEffect:
        return several ? "are effects not in the effect list: their PROGRAM sections are kept as read"
                       : "is an effect not in the effect list: the PROGRAM section is kept as read";
    case di_unknownParameter:
        return several ? "are parameters not in the effect list: their PROGRAM sections are kept as read"
                       : "is a parameter not in the effect list: the PROGRAM section is kept as read";
    case di_textureNotLoaded:
        return several ? "are textures that can't be loaded: their descriptors are kept as read"
                       : "is a texture that can't be loaded: its descriptor is kept as read";
    default: return "";
    }
}

namespace {

// The line feeds among the size bytes at p.
long long CountLineFeeds(const unsigned char* p, size_t size) {
    long long count = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a step, counted per byte lane for at most 255 steps at a time.
    const __m128i lineFeed = _mm_set1_epi8('\n');
    while (size >= 16) {
        // A lane is one byte and gains at most 1 per step, so 255 steps (4,080 bytes) can't
        // overflow it; a 256th could wrap it to 0.
        const size_t steps = std::min<size_t>(size / 16, 255);
        // A matching byte compares to 0xFF, which is -1, so subtracting the result adds 1 to that
        // byte's lane.
        __m128i lanes = _mm_setzero_si128();
        for (size_t i = 0; i < steps; ++i, p += 16)
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), lineFeed));
        // Adds up the eight lanes of each half. A half holds at most 8 x 255 = 2,040, so its low
        // 16 bits, read at word 4 for the upper half, carry the whole sum.
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        count += _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
        size -= steps * 16;
    }
#endif
    // Counts what the vector loop left, fewer than 16 bytes, or the whole range where SSE2 is not
    // available.
    return count + std::count(p, p + size, '\n');
}

}  // namespace

void LinesOfText(nuk::CVirtualFileSystem* vfs, const char* name, const std::vector<long long>& offsets,
                 std::vector<long long>& lines) {
    // Sized and zeroed before anything can fail, so the early returns leave a 0 for each offset.
    lines.assign(offsets.size(), 0);
    if (offsets.empty()) return;
    const int fd = OpenInputFile(vfs, name);
    if (fd < 0) return;
    // Indexes are sorted rather than the offsets, so that each line lands at its caller's
    // position: offsets {90, 10} give the order {1, 0}. Ascending order is what lets a single pass
    // serve them all.
    std::vector<size_t> order(offsets.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return offsets[a] < offsets[b]; });

    nuk::CVirtualFileSystem* fs = vfs != nullptr ? vfs : g_vfs;
    size_t next = 0;  // in order: the first offset whose word is not found yet
    long long line = 1;
    // The file position of buffer[i]; it has to move together with i, across blocks too.
    long long at = 0;
    // Kept outside the read loop because a comment can run on into the next block.
    bool inComment = false;
    unsigned char last = '\n';
    unsigned char buffer[65536];
    // Reading stops as soon as the last offset has its line, so the rest of a long file is not
    // read.
    for (int got; next < order.size() && (got = fs->Read(fd, buffer, sizeof buffer)) > 0;) {
        last = buffer[got - 1];
        for (int i = 0; i < got && next < order.size(); ++i, ++at) {
            // Never true inside a comment: next moves on only at a word, so while a gap is being
            // scanned its offset stays at or behind the position.
            if (at < offsets[order[next]]) {
                // Up to the next offset only lines are counted: a model's places lie far apart.
                const int stretch = int(std::min<long long>(offsets[order[next]] - at, got - i));
                line += CountLineFeeds(buffer + i, size_t(stretch));
                // One less than the stretch, as the loop's own increment adds the last byte: from
                // 10 to an offset of 50, both counters gain 39 here and 1 there.
                i += stretch - 1;
                at += stretch - 1;
                continue;
            }
            // The gap before the word: white space, and comments up to a CR.
            const unsigned char c = buffer[i];
            // A line feed alone does not end a comment, so a semicolon after it changes nothing
            // and words there are not taken for tokens.
            if (inComment) inComment = c != '\r';
            else if (c == ';') inComment = true;
            else if (!IsTokenSpace(c)) {
                // The word of every offset at or before it.
                for (; next < order.size() && offsets[order[next]] <= at; ++next) lines[order[next]] = line;
                inComment = false;
            }
            // Counts the line feeds of the gap, those inside comments included, so a word found
            // later gets the line it stands on.
            if (c == '\n') ++line;
        }
    }
    // Offsets with no word after them stand on the last line: a line feed at the very end
    // ends that line and starts none (as LastLineOfText counts).
    if (next < order.size() && last == '\n' && line > 1) --line;
    for (; next < order.size(); ++next) lines[order[next]] = line;
    fs->Close(fd);
}

long long LineOfText(nuk::CVirtualFileSystem* vfs, const char* name, long long offset) {
    std::vector<long long> lines;
    // The result has one element even when the file can't be opened, so lines[0] exists and is 0.
    LinesOfText(vfs, name, {offset}, lines);
    return lines[0];
}

// Two lines without a closing line feed hold one feed and answer 1 + 1 = 2; with it they hold two
// feeds and answer 2 as well.
long long LastLineOfText(nuk::CVirtualFileSystem* vfs, const char* name) {
    const int fd = OpenInputFile(vfs, name);
    if (fd < 0) return 0;
    nuk::CVirtualFileSystem* fs = vfs != nullptr ? vfs : g_vfs;
    long long lineFeeds = 0;
    // Starting as a line feed makes an empty file take the max branch below and answer 1, not 0,
    // which means the file could not be opened.
    unsigned char last = '\n';
    unsigned char buffer[65536];
    for (int got; (got = fs->Read(fd, buffer, sizeof buffer)) > 0;) {
        lineFeeds += CountLineFeeds(buffer, size_t(got));
        last = buffer[got - 1];
    }
    fs->Close(fd);
    // A line feed at the very end ends the last line; it starts none.
    return last == '\n' ? std::max(lineFeeds, 1LL) : lineFeeds + 1;
}
