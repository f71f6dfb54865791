// The kerning pairs reader: KERNING_PAIRS, KPAIR entries and other keywords up to
// END_OF_KERNING_PAIRS or the end of the file. It always ends, keeps whole pairs only, and
// never keeps more pairs than the file has KPAIR keywords.

#include <string>

#include "fuzz/TextFuzzSupport.h"
#include "libkestle/core/text/FontManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    fuzz::FontFolder();
    fuzz::WriteWholeFile(CFontManager::kKerningPairsFile, data, size);
    CFontManager fonts;
    fonts.LoadKerningPairs();
    const unsigned chars = fonts.GetKerningChars().Size();
    FUZZ_CHECK(chars % 2 == 0, "half a pair kept");
    // A token may be written in quoted pieces (KPAI""R reads as KPAIR): the pieces joined give
    // an upper bound of the KPAIR keywords the reader can meet.
    std::string text(reinterpret_cast<const char*>(data), size);
    std::erase(text, '"');
    size_t keywords = 0;
    for (size_t at = text.find("KPAIR"); at != std::string::npos; at = text.find("KPAIR", at + 1)) ++keywords;
    FUZZ_CHECK(chars / 2 <= keywords, "more pairs than KPAIR keywords");
    return 0;
}

void fuzz::WriteSeeds(fuzz::SeedSink& sink) {
    sink.Add("pairs", "KERNING_PAIRS 3\nKPAIR 65 86\nKPAIR 86 65\nKPAIR 84 111\nEND_OF_KERNING_PAIRS\n");
    sink.Add("cut", "KERNING_PAIRS 1\nKPAIR 65");
    sink.Add("others", "KERNING_PAIRS 1\nFOO 1 2\nKPAIR 70000 -3\nEND_OF_KERNING_PAIRS\n");
}
