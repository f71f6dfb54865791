/*
 * Finds keywords by word or id with a linear scan over parallel arrays, so the lowest index wins
 * among duplicates. Install keeps only the pointers, so the arrays must outlive the table's use.
 */
#include "libkestle/core/streams/KeywordTable.h"

#include <cstring>

void SKeywordTable::Install(const char* const* tableWords, const int* tableIds, int* tableUseCounts,
                            int tableCount, bool inIdsMode) {
    words = tableWords;
    ids = tableIds;
    useCounts = tableUseCounts;
    // With count 0 both searches answer -1 without touching the arrays.
    count = (tableWords && tableIds && tableCount > 0) ? tableCount : 0;
    idsMode = inIdsMode;
}

int SKeywordTable::FindWord(const char* text) const {
    for (int i = 0; i < count; ++i) {
        const char* word = words[i];
        // The first byte settles most misses without a call.
        if (word && word[0] == text[0] && std::strcmp(word, text) == 0) return i;
    }
    return -1;
}

int SKeywordTable::FindId(int id) const {
    for (int i = 0; i < count; ++i)
        if (ids[i] == id) return i;
    return -1;
}
