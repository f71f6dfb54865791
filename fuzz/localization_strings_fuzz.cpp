// The UTF-16 string files of localization packs: LIST_OF_STR_RES, STR_RES records with ID,
// ENGLISH and LOCALE, END_OF_LIST_OF_STR_RES, read through the wide token reads. The reader
// always ends; packages are unique by name and named, and none is kept empty.

#include <set>
#include <string>

#include "fuzz/ModelFuzzSupport.h"
#include "libkestle/core/localization/LocalizationPack.h"
#include "libkestle/core/streams/Loader.h"

namespace {

std::string Utf16File(const std::u16string& text) {
    std::string bytes("\xFF\xFE", 2);
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    nuk::CVirtualFileSystem& files = fuzz::FileSystem();
    const std::string path = fuzz::WorkPath("strings.txt");
    fuzz::WriteWholeFile(path, data, size);
    LoadStream* ls = OpenLoadStream(&files, path.c_str());
    FUZZ_CHECK(ls != nullptr, "the file did not open");
    SLanguage language;
    const int result = language.ParseStringFile(ls);
    delete ls;
    FUZZ_CHECK(result == 0 || result == -1, "result " + std::to_string(result));
    std::set<std::string> names;
    for (SStrPackage* package : language.packages) {
        FUZZ_CHECK(names.insert(package->name.GetText()).second, "two packages of one name");
        FUZZ_CHECK(package->records.Size() > 0, "an empty package kept");
        delete package;
    }
    return 0;
}

void fuzz::WriteSeeds(fuzz::SeedSink& sink) {
    sink.Add("records", Utf16File(u"LIST_OF_STR_RES\r\nSTR_RES ID \"Dialog/OK\" ENGLISH \"OK\" LOCALE \"Budi\u017E\" "
                                  u"END_OF_STR_RES\r\nSTR_RES ID \"Dialog/a/b\" LOCALE \"x\" END_OF_STR_RES\r\n"
                                  u"STR_RES ID \"Dialog/OK\" LOCALE \"again\" END_OF_STR_RES\r\n"
                                  u"END_OF_LIST_OF_STR_RES\r\n"));
    sink.Add("no-slash", Utf16File(u"LIST_OF_STR_RES STR_RES ID \"plain\" LOCALE \"x\" END_OF_STR_RES"));
    sink.Add("cut", Utf16File(u"LIST_OF_STR_RES STR_RES ID \"New/k\" LOCALE"));
}
