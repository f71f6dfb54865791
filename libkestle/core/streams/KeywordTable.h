#pragma once
// The keyword table installed in a token stream.
//
// A block reader or writer builds its table in code as parallel arrays (words, ids, use
// counts) and installs it; the stream only points at the arrays, which the caller keeps
// alive while they are installed. In ids mode the binary form stores a keyword as its
// 16-bit id, in names mode as its word; the text form always stores the word.

struct SKeywordTable {
    const char* const* words = nullptr;  // upper-case ASCII, no blanks
    const int* ids = nullptr;            // unique within the table; 1..32767 in ids mode
    int* useCounts = nullptr;            // may be null: then nothing is counted
    int count = 0;                       // entries
    bool idsMode = false;                // false: names mode

    // Points at the caller's arrays; count <= 0 or null arrays install an empty table.
    void Install(const char* const* tableWords, const int* tableIds, int* tableUseCounts,
                 int tableCount, bool inIdsMode);

    // Index of the first entry whose word equals text exactly (case-sensitive), or -1.
    int FindWord(const char* text) const;

    // Index of the first entry whose id equals id, or -1.
    int FindId(int id) const;

    // Adds one use to entry index (0 <= index < count).
    void CountUse(int index) const {
        if (useCounts) ++useCounts[index];
    }
};
