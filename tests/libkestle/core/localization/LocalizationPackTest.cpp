// Localization packs written with the engine's own container writer: languages from the
// index, UTF-16 string files, lookups, duplicates, switching, reloading and every failure's
// report.

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "libkestle/core/localization/LocalizationPack.h"
#include "libkestle/core/localization/LocalizationTestSupport.h"

namespace {

using localization_test::Utf16File;
using localization_test::Widen;
using localization_test::WritePack;
using localization_test::Contains;

// Czech comes first, which makes it the language chosen after a load, and it has two files so that
// the tests can see records joined across files.
const char* const kIndex =
    "LOCALIZATION_PACK\n"
    "LANGUAGE \"czech\" FILE \"cz1.txt\" FILE \"cz2.txt\" END_OF_LANGUAGE\n"
    "LANGUAGE \"english\" FILE \"en.txt\" END_OF_LANGUAGE\n"
    "END_OF_LOCALIZATION_PACK\n";

// Contents by file name, returned by value so that a test can spoil its own copy. Loaded, Czech
// has package Dialog with four records (OK twice, a/b, Cancel) and Menu with one; English has
// Dialog with one.
std::map<std::string, std::string> GoodPack() {
    return {
        {"LanguageIndex.txt", kIndex},
        {"cz1.txt", Utf16File(u"LIST_OF_STR_RES\r\n"
                              u"STR_RES ID \"Dialog/OK\" ENGLISH \"OK\" LOCALE \"Budi\u017E\" END_OF_STR_RES\r\n"
                              u"STR_RES ID \"Dialog/a/b\" LOCALE \"dv\u011B\" END_OF_STR_RES\r\n"
                              u"STR_RES ID \"Dialog/OK\" LOCALE \"druh\u00E9\" END_OF_STR_RES\r\n"
                              u"END_OF_LIST_OF_STR_RES\r\n")},
        {"cz2.txt", Utf16File(u"LIST_OF_STR_RES\r\n"
                              u"STR_RES ID \"Menu/File\" LOCALE \"Soubor\" END_OF_STR_RES\r\n"
                              u"STR_RES ID \"Dialog/Cancel\" LOCALE \"Zru\u0161it\" END_OF_STR_RES\r\n"
                              u"END_OF_LIST_OF_STR_RES\r\n")},
        {"en.txt", Utf16File(u"LIST_OF_STR_RES STR_RES ID \"Dialog/OK\" LOCALE \"Fine\" END_OF_STR_RES "
                             u"END_OF_LIST_OF_STR_RES")},
    };
}

class LocalizationPackTest : public localization_test::LocalizationTest {
protected:
    // Returns the text even when the lookup fails, since the key that comes back then is part of
    // what is tested. The result is a copy, so it outlives the local string.
    std::u16string Look(CLocalizationPack& pack, const char* package, const char* key, bool* found = nullptr) {
        nuk::CWStr text;
        const bool result = pack.Lookup(package, key, text, true);
        if (found != nullptr) *found = result;
        return text.GetText();
    }
};

TEST_F(LocalizationPackTest, PackGivesLanguagesLookupsAndSwitching) {
    WritePack("pack.kvfs", GoodPack());
    CLocalizationPack pack("pack.kvfs");
    // Taken straight after construction, because the constructor itself loads the pack and the
    // messages checked below come from that load.
    const std::string out = Fresh();
    ASSERT_EQ(2u, pack.GetLanguageCount());
    EXPECT_STREQ("czech", pack.GetCurrentLanguage().GetText());
    EXPECT_TRUE(Contains(out, "<DEBUG> Index file \"LanguageIndex.txt\" of localization pack \"pack.kvfs\" loaded "
                              "succesfuly.\n"))
        << out;
    EXPECT_TRUE(Contains(out, "<DEBUG> Loading localization info from file \"cz2.txt\".\n"));
    EXPECT_TRUE(Contains(out, "<DEBUG> Switching to language: czech\n"));
    // Both records of Dialog/OK are kept; lookups give the first.
    EXPECT_TRUE(Contains(out, "<LOAD_ERROR> Duplicite entry \"Dialog/OK\"\n")) << out;
    // Three records from cz1.txt, the duplicate included, and one from cz2.txt. Dialog is package
    // 0 because it is the first one the files name.
    EXPECT_EQ(4u, pack.GetLanguage(0).packages[0]->records.Size());  // Cancel joins from cz2.txt
    bool found = false;
    EXPECT_EQ(u"Budi\u017E", Look(pack, "Dialog", "OK", &found));
    EXPECT_TRUE(found);
    EXPECT_EQ(u"dv\u011B", Look(pack, "Dialog", "a/b"));  // the key is everything after the first slash
    EXPECT_EQ(u"Zru\u0161it", Look(pack, "Dialog", "Cancel"));  // a package continued in a later file
    EXPECT_EQ(u"Soubor", Look(pack, "Menu", "File"));
    EXPECT_EQ(u"Missing", Look(pack, "Dialog", "Missing", &found));
    EXPECT_FALSE(found);
    EXPECT_EQ(u"OK", Look(pack, "dialog", "OK", &found));  // exact comparison
    EXPECT_FALSE(found);

    EXPECT_TRUE(pack.SwitchLanguage(1));
    EXPECT_EQ(u"Fine", Look(pack, "Dialog", "OK"));
    // Drops the message of the switch above, so that the next two refusals can be seen to be
    // silent: the language already current and -1. Index 2, one past the last, is refused with a
    // report.
    Fresh();
    EXPECT_FALSE(pack.SwitchLanguage(1));
    EXPECT_FALSE(pack.SwitchLanguage(-1));
    EXPECT_EQ("", Fresh());
    EXPECT_FALSE(pack.SwitchLanguage(2));
    EXPECT_TRUE(Contains(Fresh(), "<ERROR> Attempt to switch to unavailable language: 2\n"));

    // A pack without a file, or before any language is chosen, answers the key.
    CLocalizationPack none("");
    EXPECT_EQ(0u, none.GetLanguageCount());
    EXPECT_EQ(u"OK", Look(none, "Dialog", "OK", &found));
    EXPECT_FALSE(found);
}

TEST_F(LocalizationPackTest, FailedReloadReportsAndKeepsThePackExactlyAsItWas) {
    struct SCase {
        const char* name;
        std::map<std::string, std::string> files;  // empty: the raw file, or no pack file at all
        // Each of these must appear somewhere in the log; their order is not checked.
        std::vector<std::string> reports;
        unsigned freshLanguages;  // what a pack that held none keeps of the failed load
        // Written as the whole pack file in place of a container. It stands last with a default so
        // that the other rows can leave it out.
        const char* raw = nullptr;
    };
    // The fault comes in Czech's second file, after cz1.txt has been read whole: NAME stands where
    // the record's LOCALE should be.
    std::map<std::string, std::string> secondBad = GoodPack();
    secondBad["cz2.txt"] = Utf16File(u"LIST_OF_STR_RES STR_RES ID \"Menu/File\" NAME \"x\" END_OF_STR_RES");
    // Without a slash the id has no package part. The fault lies in the second language, after
    // Czech has been read without error.
    std::map<std::string, std::string> noSlash = GoodPack();
    noSlash["en.txt"] = Utf16File(u"LIST_OF_STR_RES STR_RES ID \"plain\" LOCALE \"x\" END_OF_STR_RES");
    std::map<std::string, std::string> missingFile = GoodPack();
    missingFile.erase("cz1.txt");
    // Lacks the opening LOCALIZATION_PACK, so the index fails before it names a language.
    std::map<std::string, std::string> badIndex = GoodPack();
    badIndex["LanguageIndex.txt"] = "LANGUAGE \"czech\" END_OF_LANGUAGE";
    // DIR stands where another FILE or END_OF_LANGUAGE belongs. Czech is not closed by then, so it
    // does not count as named and a fresh pack ends with 0 languages.
    std::map<std::string, std::string> badIndexKey = GoodPack();
    badIndexKey["LanguageIndex.txt"] = "LOCALIZATION_PACK LANGUAGE \"czech\" FILE \"cz1.txt\" DIR \"x\"";
    // The file ends right after LOCALE. The record's package, Fresh, is new to Czech, so if it
    // leaked into the kept pack it would show as a third package.
    std::map<std::string, std::string> cutRecord = GoodPack();
    cutRecord["cz2.txt"] = Utf16File(u"LIST_OF_STR_RES STR_RES ID \"Fresh/File\" LOCALE");
    // Every file good but the last one, whose new texts must not show either.
    std::map<std::string, std::string> lastBad = GoodPack();
    // Parses without error and gives Dialog/OK a new text. If the reload replaced languages as it
    // went, the final Czech lookup would answer this text instead of the old one.
    lastBad["cz1.txt"] = Utf16File(u"LIST_OF_STR_RES STR_RES ID \"Dialog/OK\" LOCALE \"nov\u00E9\" END_OF_STR_RES "
                                   u"END_OF_LIST_OF_STR_RES");
    lastBad["en.txt"] = Utf16File(u"LIST_OF_STR_RES STR_RES ID \"Dialog/OK\" LOCALE");
    // The last number is 2 where the index is whole and a string file fails, since both languages
    // are named by then, and 0 where the index or the pack itself cannot be read.
    const SCase kCases[] = {
        {"second file", secondBad,
         {"<LOAD_ERROR> Incorrect key in localization file, tmp: NAME\n", "<LOAD_ERROR> Parse error in \"cz2.txt\"\n",
          "Parse error in \"cz2.txt\"", "<ERROR> Failed to load localization file in VFS \"pack.kvfs\".\n"},
         2},
        {"no slash", noSlash,
         {"<LOAD_ERROR> Id \"plain\" does not contain package specificator.\n",
          "<LOAD_ERROR> Failed to Parse localization key \"plain\"\n"},
         2},
        {"missing file", missingFile, {"<LOAD_ERROR> Unable to open file \"cz1.txt\"\n"}, 2},
        {"bad index", badIndex,
         {"<LOAD_ERROR> Incorrect opening key in language index file\n",
          "<LOAD_ERROR> Parse error in \"LanguageIndex.txt\"\n", "<DEBUG> Loading save info from file",
          "<ERROR> Failed to read index file of localization pack \"LanguageIndex.txt\" in VFS \"pack.kvfs\".\n"},
         0},
        {"bad index key", badIndexKey, {"<LOAD_ERROR> Incorrect key in language index file, tmp: DIR\n"}, 0},
        {"cut record", cutRecord, {"<LOAD_ERROR> Incorrect key in localization file, tmp: "}, 2},
        {"last file bad", lastBad, {"<LOAD_ERROR> Parse error in \"en.txt\"\n"}, 2},
        {"no pack", {}, {"<ERROR> Failed open localization pack file \"pack.kvfs\".\n"}, 0},
        {"no container", {}, {"Failed to read index file of localization pack"}, 0, "no container here"},
    };
    for (const SCase& c : kCases) {
        std::filesystem::remove("pack.kvfs");
        WritePack("pack.kvfs", GoodPack());
        CLocalizationPack pack("pack.kvfs");
        // Leaves the default language, so that a failed reload which fell back to the first one
        // would be noticed.
        ASSERT_TRUE(pack.SwitchLanguage(1));
        // The row without files and without raw text relies on this: nothing is written
        // afterwards, so the reload finds no pack at all.
        std::filesystem::remove("pack.kvfs");
        if (!c.files.empty()) WritePack("pack.kvfs", c.files);
        if (c.raw != nullptr) WriteTestFile("pack.kvfs", c.raw);
        // Discards the messages of the good load, so that the reports looked for below can come
        // from the reload alone.
        Fresh();
        EXPECT_EQ(-1, pack.LoadLocal()) << c.name;
        const std::string out = Fresh();
        for (const std::string& report : c.reports) EXPECT_TRUE(Contains(out, report)) << c.name << ": " << report;
        // Every language, package and record as the good pack had them.
        ASSERT_EQ(2u, pack.GetLanguageCount()) << c.name;
        EXPECT_STREQ("czech", pack.GetLanguage(0).name.GetText()) << c.name;
        ASSERT_EQ(2u, pack.GetLanguage(0).packages.Size()) << c.name;
        EXPECT_EQ(4u, pack.GetLanguage(0).packages[0]->records.Size()) << c.name;
        EXPECT_EQ(1u, pack.GetLanguage(0).packages[1]->records.Size()) << c.name;
        ASSERT_EQ(1u, pack.GetLanguage(1).packages.Size()) << c.name;
        EXPECT_EQ(1u, pack.GetLanguage(1).packages[0]->records.Size()) << c.name;
        EXPECT_STREQ("english", pack.GetCurrentLanguage().GetText()) << c.name;
        EXPECT_EQ(u"Fine", Look(pack, "Dialog", "OK")) << c.name;
        ASSERT_TRUE(pack.SwitchLanguage(0));
        EXPECT_EQ(u"Budi\u017E", Look(pack, "Dialog", "OK")) << c.name;
        EXPECT_EQ(u"Soubor", Look(pack, "Menu", "File")) << c.name;

        // A pack that held no language keeps the languages the index named before the fault.
        CLocalizationPack fresh("pack.kvfs");
        // Built from the same bad pack, but with nothing loaded earlier to fall back on.
        EXPECT_EQ(c.freshLanguages, fresh.GetLanguageCount()) << c.name;
    }
}

TEST_F(LocalizationPackTest, FailedLoadIntoAnEmptyPackKeepsWhatWasReadBeforeTheFault) {
    // German's second file is the bad one: English before it is whole, German keeps what its
    // files gave, French after it is named but never read.
    const char* const kThreeLanguages =
        "LOCALIZATION_PACK\n"
        "LANGUAGE \"english\" FILE \"en.txt\" END_OF_LANGUAGE\n"
        "LANGUAGE \"german\" FILE \"de1.txt\" FILE \"de2.txt\" FILE \"de3.txt\" END_OF_LANGUAGE\n"
        "LANGUAGE \"french\" FILE \"fr.txt\" END_OF_LANGUAGE\n"
        "END_OF_LOCALIZATION_PACK\n";
    // Puts the opening and closing list keys around the records, so that the rows below differ in
    // their records alone.
    const auto strings = [](const std::u16string& records) {
        return Utf16File(u"LIST_OF_STR_RES " + records + u" END_OF_LIST_OF_STR_RES");
    };
    // Holds no de2.txt: each case adds its own version or leaves the file missing.
    const std::map<std::string, std::string> files = {
        {"LanguageIndex.txt", kThreeLanguages},
        {"en.txt", strings(u"STR_RES ID \"Dialog/OK\" LOCALE \"Fine\" END_OF_STR_RES")},
        {"de1.txt", strings(u"STR_RES ID \"Dialog/OK\" LOCALE \"Gut\" END_OF_STR_RES")},
        {"de3.txt", strings(u"STR_RES ID \"Menu/File\" LOCALE \"Datei\" END_OF_STR_RES")},
        {"fr.txt", strings(u"STR_RES ID \"Dialog/OK\" LOCALE \"Bien\" END_OF_STR_RES")},
    };
    struct SCase {
        const char* name;
        const char* secondGerman;  // null: the file is missing
        const char* report;
        // Key and expected text. Where the two are equal, as in No and "No", the record is
        // expected to be absent, because a failed lookup answers the key.
        std::vector<std::pair<std::string, std::u16string>> german;  // Dialog/... and Menu/... lookups
    };
    // The two faults differ in what happens to de3.txt. After the parse error it is still read, so
    // File gives "Datei"; after the missing file it is not, so File gives back its key.
    const SCase kCases[] = {
        // A file that fails to parse keeps its records before the fault, and the language's
        // later files are still read.
        {"parse error",
         "LIST_OF_STR_RES STR_RES ID \"Dialog/Yes\" LOCALE \"Ja\" END_OF_STR_RES STR_RES ID \"Dialog/No\" NAME",
         "<LOAD_ERROR> Parse error in \"de2.txt\"\n",
         {{"OK", u"Gut"}, {"Yes", u"Ja"}, {"No", u"No"}, {"File", u"Datei"}}},
        // A file that cannot be opened ends its language's reading.
        {"missing", nullptr, "<LOAD_ERROR> Unable to open file \"de2.txt\"\n",
         {{"OK", u"Gut"}, {"Yes", u"Yes"}, {"File", u"File"}}},
    };
    for (const SCase& c : kCases) {
        std::filesystem::remove("pack.kvfs");
        std::map<std::string, std::string> pack = files;
        if (c.secondGerman != nullptr) pack["de2.txt"] = Utf16File(Widen(c.secondGerman));
        WritePack("pack.kvfs", pack);
        // Keeps the constructor from loading, so that Load runs on an empty pack and its result
        // and messages can be checked. The switch is static and affects other packs too, hence it
        // is turned back on at once.
        CLocalizationPack::SetLoadingEnabled(false);
        CLocalizationPack loaded("pack.kvfs");
        CLocalizationPack::SetLoadingEnabled(true);
        Fresh();
        EXPECT_EQ(-1, loaded.Load(true)) << c.name;
        const std::string out = Fresh();
        EXPECT_TRUE(Contains(out, c.report)) << c.name << ": " << out;
        EXPECT_TRUE(Contains(out, "<ERROR> Failed to load localization file in VFS \"pack.kvfs\".\n")) << c.name;
        // Reading a string file logs its name, so a log without this name shows that French's file
        // was not even tried.
        EXPECT_FALSE(Contains(out, "fr.txt")) << c.name;
        // The index was read whole before the string files, so the three languages are there
        // although the load failed.
        ASSERT_EQ(3u, loaded.GetLanguageCount()) << c.name;
        EXPECT_STREQ("french", loaded.GetLanguage(2).name.GetText()) << c.name;
        EXPECT_EQ(0u, loaded.GetLanguage(2).packages.Size()) << c.name;
        // The first language is chosen as after a good load, and answers its texts.
        EXPECT_STREQ("english", loaded.GetCurrentLanguage().GetText()) << c.name;
        bool found = false;
        EXPECT_EQ(u"Fine", Look(loaded, "Dialog", "OK", &found)) << c.name;
        EXPECT_TRUE(found) << c.name;
        // A language left incomplete by the fault can still be chosen.
        ASSERT_TRUE(loaded.SwitchLanguage(1));
        for (const auto& lookup : c.german)
            EXPECT_EQ(lookup.second, Look(loaded, lookup.first == "File" ? "Menu" : "Dialog", lookup.first.c_str()))
                << c.name << ": " << lookup.first;
        ASSERT_TRUE(loaded.SwitchLanguage(2));
        // French can be chosen as well, but it has no packages, so the lookup falls back to the
        // key.
        EXPECT_EQ(u"OK", Look(loaded, "Dialog", "OK")) << c.name;

        // The constructor's load is the same load.
        CLocalizationPack constructed("pack.kvfs");
        EXPECT_EQ(3u, constructed.GetLanguageCount()) << c.name;
        EXPECT_EQ(u"Fine", Look(constructed, "Dialog", "OK")) << c.name;
    }

    // An index that fails keeps the languages it named before the fault, none of their files
    // read: lookups answer their keys.
    std::filesystem::remove("pack.kvfs");
    std::map<std::string, std::string> badIndex = files;
    // English is closed before the fault and stays; German is cut off by DIR before its
    // END_OF_LANGUAGE and is dropped, which leaves one language.
    badIndex["LanguageIndex.txt"] = "LOCALIZATION_PACK LANGUAGE \"english\" FILE \"en.txt\" END_OF_LANGUAGE "
                                    "LANGUAGE \"german\" FILE \"de1.txt\" DIR";
    WritePack("pack.kvfs", badIndex);
    CLocalizationPack::SetLoadingEnabled(false);
    CLocalizationPack indexOnly("pack.kvfs");
    CLocalizationPack::SetLoadingEnabled(true);
    EXPECT_EQ(-1, indexOnly.Load(true));
    ASSERT_EQ(1u, indexOnly.GetLanguageCount());
    // The file list was taken over from the index even though the file itself was not read.
    EXPECT_STREQ("en.txt", indexOnly.GetLanguage(0).fileNames[0].GetText());
    EXPECT_EQ(0u, indexOnly.GetLanguage(0).packages.Size());
    EXPECT_STREQ("english", indexOnly.GetCurrentLanguage().GetText());
    EXPECT_EQ(u"OK", Look(indexOnly, "Dialog", "OK"));
}

TEST_F(LocalizationPackTest, ReloadKeepsWhatIsLoadedWhenThePackHasGoneAndItsLanguageName) {
    WritePack("pack.kvfs", GoodPack());
    CLocalizationPack pack("pack.kvfs");
    ASSERT_TRUE(pack.SwitchLanguage(1));
    std::filesystem::remove("pack.kvfs");
    // With no file to read, the reload fails and must leave both the languages and the choice of
    // English alone.
    EXPECT_EQ(-1, pack.Load(false));
    EXPECT_EQ(2u, pack.GetLanguageCount());
    EXPECT_EQ(u"Fine", Look(pack, "Dialog", "OK"));

    // A reload keeps the current name: the language is found by it wherever the new index
    // puts it.
    std::map<std::string, std::string> reordered = GoodPack();
    // English moves from index 1 to index 0. A reload that kept the index instead of the name
    // would end up on Czech.
    reordered["LanguageIndex.txt"] = "LOCALIZATION_PACK LANGUAGE \"english\" FILE \"en.txt\" END_OF_LANGUAGE "
                                     "LANGUAGE \"czech\" FILE \"cz1.txt\" END_OF_LANGUAGE END_OF_LOCALIZATION_PACK";
    reordered["en.txt"] = Utf16File(u"LIST_OF_STR_RES STR_RES ID \"Dialog/OK\" LOCALE \"Good\" END_OF_STR_RES "
                                    u"END_OF_LIST_OF_STR_RES");
    WritePack("pack.kvfs", reordered);
    EXPECT_EQ(0, pack.Load(false));
    EXPECT_STREQ("english", pack.GetCurrentLanguage().GetText());
    // "Good" replaces "Fine", which shows that the texts come from the new pack and not from the
    // one held before.
    EXPECT_EQ(u"Good", Look(pack, "Dialog", "OK"));
    std::filesystem::remove("pack.kvfs");

    // A reload keeps the current name even when the new pack lacks that language.
    std::map<std::string, std::string> czechOnly = GoodPack();
    // The pack still contains en.txt, but the index no longer names it, so English is not loaded.
    // The load itself succeeds.
    czechOnly["LanguageIndex.txt"] = "LOCALIZATION_PACK LANGUAGE \"czech\" FILE \"cz1.txt\" END_OF_LANGUAGE "
                                     "END_OF_LOCALIZATION_PACK";
    WritePack("pack.kvfs", czechOnly);
    Fresh();
    EXPECT_EQ(0, pack.Load(false));
    EXPECT_STREQ("english", pack.GetCurrentLanguage().GetText());
    bool found = true;
    // The kept name matches no loaded language, so the lookup answers its key and the log names
    // the unknown language.
    EXPECT_EQ(u"OK", Look(pack, "Dialog", "OK", &found));
    EXPECT_FALSE(found);
    EXPECT_TRUE(Contains(Fresh(), "Attempt to use unknown language: english"));
}

TEST_F(LocalizationPackTest, PackNamedByAPipeIsRefusedWithoutOpeningIt) {
    WritePack("pack.kvfs", GoodPack());
    CLocalizationPack pack("pack.kvfs");
    ASSERT_EQ(2u, pack.GetLanguageCount());
    std::filesystem::remove("pack.kvfs");
    // Opening a pipe for reading normally waits until someone opens it for writing, and nobody
    // does here: a load that opened it would hang the test. The good pack is removed first because
    // mkfifo fails on an existing name.
    ASSERT_EQ(0, mkfifo("pack.kvfs", 0600));
    Fresh();
    EXPECT_EQ(-1, pack.Load(false));
    // The same message as for a pack that does not exist, and the languages already loaded stay.
    EXPECT_TRUE(Contains(Fresh(), "<ERROR> Failed open localization pack file \"pack.kvfs\".\n"));
    EXPECT_EQ(2u, pack.GetLanguageCount());
}

TEST_F(LocalizationPackTest, OlderBuildLoadsNothing) {
    WritePack("pack.kvfs", GoodPack());
    // The pack on disk is good, so an empty result can come from this switch alone. It is restored
    // before the checks, so a failing check cannot leave loading off for later tests.
    CLocalizationPack::SetLoadingEnabled(false);
    CLocalizationPack pack("pack.kvfs");
    CLocalizationPack::SetLoadingEnabled(true);
    EXPECT_EQ(0u, pack.GetLanguageCount());
    EXPECT_EQ(u"OK", Look(pack, "Dialog", "OK"));
}

}  // namespace
