// The language index of localization packs: LOCALIZATION_PACK, LANGUAGE blocks with their
// FILE entries, END_OF_LOCALIZATION_PACK. The reader always ends; a read that succeeds has
// every language named, and languages are only ever appended.

#include <string>

#include "fuzz/ModelFuzzSupport.h"
#include "libkestle/core/localization/LocalizationPack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    nuk::CVirtualFileSystem& files = fuzz::FileSystem();
    const std::string path = fuzz::WorkPath("LanguageIndex.txt");
    fuzz::WriteWholeFile(path, data, size);
    CLocalizationPack pack("");
    const int result = pack.LoadIndexFile(path.c_str(), &files);
    FUZZ_CHECK(result == 0 || result == -1, "result " + std::to_string(result));
    for (unsigned i = 0; i < pack.GetLanguageCount(); ++i)
        FUZZ_CHECK(pack.GetLanguage(i).packages.Size() == 0, "the index made packages");
    return 0;
}

void fuzz::WriteSeeds(fuzz::SeedSink& sink) {
    sink.Add("two-languages",
             "LOCALIZATION_PACK\nLANGUAGE \"czech\" FILE \"cz1.txt\" FILE \"cz2.txt\" END_OF_LANGUAGE\n"
             "LANGUAGE \"english\" FILE \"en.txt\" END_OF_LANGUAGE\nEND_OF_LOCALIZATION_PACK\n");
    sink.Add("cut", "LOCALIZATION_PACK LANGUAGE \"x\" FILE");
}
