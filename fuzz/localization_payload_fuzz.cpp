// The payload readers of the remote localization source: a language list, and a package list
// with its string lists and records whose texts come as Base64 UTF-16 with a byte length.
// The readers always end; no text is longer than its Base64 could hold, a failed record adds
// nothing (a package whose list failed keeps only the records read before the fault), and no
// language list goes past its bound.

#include <cstring>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "libkestle/core/localization/LocalizationPack.h"
#include "libkestle/core/streams/Loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    // A payload is one line of text.
    std::string payload(reinterpret_cast<const char*>(data), size);
    payload = payload.substr(0, payload.find_first_of(std::string("\n\0", 2)));

    CLocalizationPack pack("");
    LoadStream* ls = CreateLoadStreamFromString(payload.c_str());
    const int languages = pack.ParseLanguages(ls);
    delete ls;
    FUZZ_CHECK(languages == 0 || languages == -1, "result " + std::to_string(languages));
    FUZZ_CHECK(pack.GetLanguageCount() <= CLocalizationPack::kMaxRemoteLanguages, "a language list over its bound");

    SLanguage language;
    ls = CreateLoadStreamFromString(payload.c_str());
    const int packages = language.ParsePackages(ls);
    delete ls;
    FUZZ_CHECK(packages == 0 || packages == -1, "result " + std::to_string(packages));
    for (SStrPackage* package : language.packages) {
        for (const SStrRes& record : package->records)
            FUZZ_CHECK(record.text.Length() * 2 <= payload.size(), "a text longer than the payload holds");
        delete package;
    }
    return 0;
}

void fuzz::WriteSeeds(fuzz::SeedSink& sink) {
    sink.Add("languages", "LANGUAGES array 2 LANGUAGE varchar \"czech\" LANGUAGE varchar \"english\" END_OF_LANGUAGES");
    sink.Add("languages-over-count", "LANGUAGES array 300000 LANGUAGE varchar \"a\" END_OF_LANGUAGES");
    std::string many = "LANGUAGES array 1";
    for (unsigned i = 0; i <= CLocalizationPack::kMaxRemoteLanguages; ++i) many += " LANGUAGE varchar \"l\"";
    sink.Add("languages-over-bound", many + " END_OF_LANGUAGES");
    sink.Add("packages",
             "PACKAGES array 1 PACKAGE record NAME varchar \"Dialog\" LIST_OF_STR_RES array 2 STR_RES record KEY "
             "varchar \"OK\" LOCALE bytea 10 \"QgB1AGQAaQB+AQ==\" END_OF_STR_RES STR_RES record KEY varchar \"E\" "
             "LOCALE bytea 0 \"\" END_OF_STR_RES END_OF_LIST_OF_STR_RES END_OF_PACKAGE END_OF_PACKAGES");
    sink.Add("bad-length",
             "PACKAGES array 1 PACKAGE record NAME varchar \"D\" LIST_OF_STR_RES array 1 STR_RES record KEY varchar "
             "\"K\" LOCALE bytea -4 \"AAAA\" END_OF_STR_RES END_OF_LIST_OF_STR_RES END_OF_PACKAGE END_OF_PACKAGES");
}
