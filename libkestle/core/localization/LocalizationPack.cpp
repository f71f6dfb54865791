/*
 * Loads the translated strings of a localization pack and finds them by package name and key in
 * the current language. Load picks a remote or a local source. The local path parses an index into
 * languages, lets each language parse its string files, and collects all this in a staged second
 * pack until KeepLoaded decides whether it replaces the present languages. Packages are raw
 * pointers owned by the pack whose m_languages lists them, and DestroyLanguages frees them. The
 * current language is remembered by name, so the selection survives a reload.
 */
#include "libkestle/core/localization/LocalizationPack.h"

#include <cstring>
#include <memory>

#include "NUK/Assert.h"
#include "NUK/RegularFile.h"
#include "NUK/kvfs.h"
#include "NUK/vfs_base.h"
#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/app/ConfigFile.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/localization/PrintableText.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/text/MLString.h"

namespace {

// One switch shared by all packs.
bool g_loadingEnabled = true;

// Null while there is no application object.
IConsole* AppConsole() { return thisApp != nullptr ? thisApp->GetConsole() : nullptr; }

constexpr const char* kIndexFile = "LanguageIndex.txt";

// The word and id arrays are parallel: entry i of one belongs to entry i of the other. A new
// keyword goes into the enum, both arrays and the count passed to SetKeywords, which is 5 here and
// 7 for the string files.
enum { li_pack = 1, li_language, li_end_language, li_file, li_end_pack };
const char* const kIndexWords[] = {"LOCALIZATION_PACK", "LANGUAGE", "END_OF_LANGUAGE", "FILE",
                                   "END_OF_LOCALIZATION_PACK"};
const int kIndexIds[] = {li_pack, li_language, li_end_language, li_file, li_end_pack};

enum { sr_list = 1, sr_res, sr_end_res, sr_id, sr_locale, sr_english, sr_end_list };
const char* const kStringWords[] = {"LIST_OF_STR_RES", "STR_RES", "END_OF_STR_RES", "ID", "LOCALE", "ENGLISH",
                                    "END_OF_LIST_OF_STR_RES"};
const int kStringIds[] = {sr_list, sr_res, sr_end_res, sr_id, sr_locale, sr_english, sr_end_list};

// "Incorrect key in language index file" with the token, on the console and as a report.
int IncorrectIndexKey(LoadStream* ls) {
    CConsole::Printf(AppConsole(), MT_LOAD_ERROR, 1, "Incorrect key in language index file, tmp: %s\n",
                     ls->GetTokenBuffer());
    NUK_ASSERT_RLS("Incorrect key in language index file, tmp: %s\n", ls->GetTokenBuffer());
    return -1;
}

// Answers -1 so that the parser can report and leave in one statement. It raises no assertion
// itself; LoadFiles raises one for the file.
int IncorrectStringKey(LoadStream* ls) {
    CConsole::Printf(AppConsole(), MT_LOAD_ERROR, 1, "Incorrect key in localization file, tmp: %s\n",
                     ls->GetTokenBuffer());
    return -1;
}

// The index's languages after LOCALIZATION_PACK, appended to languages as each ends.
int ParseIndex(LoadStream* ls, nuk::CVector<SLanguage>& languages) {
    if (ls->GetKey() != li_pack) {
        CConsole::Printf(AppConsole(), MT_LOAD_ERROR, 1, "Incorrect opening key in language index file\n");
        return -1;
    }
    int key = ls->GetKey();
    // The loop ends with key holding the first word that is not LANGUAGE, and the final return
    // accepts only the closing word there.
    for (; key == li_language; key = ls->GetKey()) {
        const char* name = ls->GetString();
        if (name == nullptr) return IncorrectIndexKey(ls);
        SLanguage language;
        language.name = name;
        for (;;) {
            const int inner = ls->GetKey();
            if (inner == li_end_language) break;
            if (inner != li_file) return IncorrectIndexKey(ls);
            const char* file = ls->GetString();
            if (file == nullptr) return IncorrectIndexKey(ls);
            language.fileNames.Insert(language.fileNames.end(), 1, nuk::CStr(file));
        }
        // Reached only after END_OF_LANGUAGE, so an error inside a language leaves just the
        // complete ones before it in the list.
        languages.Insert(languages.end(), 1, language);
    }
    return key == li_end_pack ? 0 : IncorrectIndexKey(ls);
}

}  // namespace

CLocalizationPack::CLocalizationPack(const nuk::CStr& packFile) : m_packFile(packFile) {
    // The result is dropped, so the constructor's caller has to look at what the pack holds.
    // Without a file name nothing is loaded, which is how LoadLocal gets its empty staged pack.
    if (!m_packFile.IsEmpty()) Load(true);
}

CLocalizationPack::~CLocalizationPack() { Clear(); }

void CLocalizationPack::SetLoadingEnabled(bool enabled) { g_loadingEnabled = enabled; }

bool CLocalizationPack::IsLoadingEnabled() { return g_loadingEnabled; }

void CLocalizationPack::Clear() { DestroyLanguages(m_languages); }

// The vector holds plain pointers, so clearing it alone would leak the packages; they are deleted
// first.
void CLocalizationPack::DestroyLanguages(nuk::CVector<SLanguage>& languages) {
    for (SLanguage& language : languages)
        for (SStrPackage* package : language.packages) delete package;
    languages.Clear();
}

// The order matters. The old packages are deleted while m_languages still lists them, then the
// pointers are copied over, and last the staged list is emptied without deleting, as the staged
// pack's destructor would otherwise free packages now in use here.
void CLocalizationPack::TakeLanguages(CLocalizationPack& staged) {
    DestroyLanguages(m_languages);
    m_languages = staged.m_languages;
    staged.m_languages.Clear();  // the packages belong to this pack now
}

int CLocalizationPack::KeepLoaded(CLocalizationPack& staged, int result) {
    // A failed load leaves the languages already held, and the staged pack frees what it had read.
    // A pack that is still empty takes even a partial result: if the third of three languages
    // fails, the first two can be used, and the caller still gets the error. A successful load
    // replaces the list even when it brought no languages.
    if (result != 0 && m_languages.Size() > 0) return result;
    TakeLanguages(staged);
    return result;
}

// The new language has no files or packages yet. It goes to the end, so the indexes SwitchLanguage
// takes for the others stay the same.
void CLocalizationPack::AddLanguage(const nuk::CStr& name) {
    SLanguage language;
    language.name = name;
    m_languages.Insert(m_languages.end(), 1, language);
}

int CLocalizationPack::Load(bool selectFirst) {
    // Disabled loading counts as success: the answer is 0, and no language is selected.
    if (!g_loadingEnabled) return 0;
    CConfigFile* config = thisApp != nullptr ? thisApp->GetConfig() : nullptr;
    // Only a setting that is a bool and true selects the remote source; otherwise the pack file is
    // read.
    const bool remote = config != nullptr && config->IsBool("useremotedata") && config->GetBool("useremotedata");
    const int result = remote ? LoadRemote() : LoadLocal();
    // Depends on what the pack holds, not on result: after a failed reload the kept languages are
    // still there and the first is selected.
    if (selectFirst && m_languages.Size() > 0) SwitchLanguage(0);
    return result;
}

// ---- Local pack files -----------------------------------------------------------------------

int CLocalizationPack::LoadLocal() {
    if (m_packFile.IsEmpty()) {
        CConsole::Printf(AppConsole(), MT_ERROR, 1,
                         "Unable to reload localization pack, localization pack file name not know.\n");
        return -1;
    }
    // A name that is no regular file is not opened (a pipe would block the open).
    {
        nuk::CVirtualFileSystem directory;
        // The descriptor serves only as a test; the container below opens the file itself by name.
        const int fd = nuk::OpenRegularFile(&directory, m_packFile.GetText());
        if (fd < 0) {
            CConsole::Printf(AppConsole(), MT_ERROR, 1, "Failed open localization pack file \"%s\".\n",
                             m_packFile.GetText());
            return -1;
        }
        directory.Close(fd);
    }
    // Read aside: a reload that fails must not cost the languages the pack holds.
    CLocalizationPack staged{nuk::CStr()};
    int result = 0;
    nuk::CFatVirtualFileSystem container(m_packFile.GetText(), nuk::VFS_READ);
    // The index comes first because it supplies the languages and file names the loop below works
    // through.
    if (staged.LoadIndexFile(kIndexFile, &container) == -1) {
        CConsole::Printf(AppConsole(), MT_ERROR, 1,
                         "Failed to read index file of localization pack \"%s\" in VFS \"%s\".\n", kIndexFile,
                         m_packFile.GetText());
        result = -1;
    } else {
        CConsole::Printf(AppConsole(), MT_DEBUG, 1,
                         "Index file \"%s\" of localization pack \"%s\" loaded succesfuly.\n", kIndexFile,
                         m_packFile.GetText());
        // Taken by reference, since LoadFiles adds the packages to the language itself and a copy
        // would lose them.
        for (SLanguage& language : staged.m_languages) {
            if (language.LoadFiles(&container) != 0) {
                CConsole::Printf(AppConsole(), MT_ERROR, 1, "Failed to load localization file in VFS \"%s\".\n",
                                 m_packFile.GetText());
                // Loading stops at the first language that fails, so those after it keep their
                // names but have no packages. KeepLoaded decides what becomes of them.
                result = -1;
                break;
            }
        }
    }
    return KeepLoaded(staged, result);
}

// Appends to m_languages without clearing it, so it belongs on an empty pack such as the staged
// one. After a parse error the languages completed so far remain in the list.
int CLocalizationPack::LoadIndexFile(const nuk::CStr& name, nuk::CVirtualFileSystem* vfs) {
    std::unique_ptr<LoadStream> ls(OpenLoadStream(vfs, name));
    if (ls == nullptr) {
        CConsole::Printf(AppConsole(), MT_LOAD_ERROR, 1, "Unable to open file \"%s\"\n", name.GetText());
        return -1;
    }
    ls->SetKeywords(kIndexWords, kIndexIds, nullptr, 5);
    const int result = ParseIndex(ls.get(), m_languages);
    if (result != 0) CConsole::Printf(AppConsole(), MT_LOAD_ERROR, 1, "Parse error in \"%s\"\n", name.GetText());
    CConsole::Printf(AppConsole(), MT_DEBUG, 1, "Loading save info from file \"%s\".\n", name.GetText());
    return result;
}

// A file that cannot be opened ends the loading at once. A parse error is only remembered and the
// next file is still read, so a bad file costs no more than its own remaining records.
int SLanguage::LoadFiles(nuk::CVirtualFileSystem* vfs) {
    if (fileNames.Size() == 0) {
        // Having no files is reported but is no failure, so the pack goes on with its next
        // language.
        NUK_ASSERT_RLS("!(fileNames.Size() > 0)\n");
        return 0;
    }
    int result = 0;
    for (const nuk::CStr& fileName : fileNames) {
        CConsole::Printf(AppConsole(), MT_DEBUG, 1, "Loading localization info from file \"%s\".\n",
                         fileName.GetText());
        std::unique_ptr<LoadStream> ls(OpenLoadStream(vfs, fileName));
        if (ls == nullptr) {
            CConsole::Printf(AppConsole(), MT_LOAD_ERROR, 1, "Unable to open file \"%s\"\n", fileName.GetText());
            NUK_ASSERT_RLS("Unable to open file \"%s\"", fileName.GetText());
            return -1;
        }
        const int parsed = ParseStringFile(ls.get());
        if (parsed != 0) {
            CConsole::Printf(AppConsole(), MT_LOAD_ERROR, 1, "Parse error in \"%s\"\n", fileName.GetText());
            NUK_ASSERT_RLS("Parse error in \"%s\"", fileName.GetText());
        }
        // Each result is 0 or -1, so the OR keeps a failure whatever follows: 0 | -1 | 0 is -1.
        result |= parsed;
    }
    return result;
}

// Adds one file's records to the language. Packages are searched by name across the whole
// language, so several files can fill the same one. Records read before an error stay.
int SLanguage::ParseStringFile(LoadStream* ls) {
    ls->SetKeywords(kStringWords, kStringIds, nullptr, 7);
    if (ls->GetWKey() != sr_list) {
        CConsole::Printf(AppConsole(), MT_LOAD_ERROR, 1, "Incorrect opening key in localization file\n");
        return -1;
    }
    for (;;) {
        const int key = ls->GetWKey();
        // The closing word is the only way out with success.
        if (key == sr_end_list) return 0;
        if (key != sr_res) return IncorrectStringKey(ls);
        if (ls->GetWKey() != sr_id) return IncorrectStringKey(ls);
        const char* id = ls->GetStringW();
        if (id == nullptr) return IncorrectStringKey(ls);
        nuk::CStr packageName, recordKey;
        if (!CLocalizationPack::SplitId(id, packageName, recordKey)) {
            CConsole::Printf(AppConsole(), MT_LOAD_ERROR, 1, "Failed to Parse localization key \"%s\"\n", id);
            return -1;
        }
        SStrPackage* package = nullptr;
        for (SStrPackage* existing : packages)
            if (existing->name == packageName) {
                package = existing;
                break;
            }
        // A package made for this record joins the language only with the record.
        std::unique_ptr<SStrPackage> made;
        if (package == nullptr) {
            made = std::make_unique<SStrPackage>();
            made->name = packageName;
            package = made.get();
        }
        // A duplicate is reported and still added. Lookup stops at the first match, so the earlier
        // text stays in use.
        for (const SStrRes& record : package->records)
            if (record.key == recordKey)
                CConsole::Printf(AppConsole(), MT_LOAD_ERROR, 1, "Duplicite entry \"%s\"\n", ls->GetTokenBuffer());
        int next = ls->GetWKey();
        // ENGLISH is optional and has to come before LOCALE; its text is read past and not stored.
        if (next == sr_english) {
            if (ls->GetWString() == nullptr) return IncorrectStringKey(ls);
            next = ls->GetWKey();
        }
        if (next != sr_locale) return IncorrectStringKey(ls);
        const nuk::WChar* text = ls->GetWString();
        if (text == nullptr) return IncorrectStringKey(ls);
        SStrRes record;
        record.key = recordKey;
        record.text = nuk::CWStr(text);
        package->records.Insert(package->records.end(), 1, record);
        // From here the language owns the new package; until now each error return freed it. The
        // closing word is checked afterwards, so a record without it is kept although the file
        // counts as failed.
        if (made != nullptr) packages.Insert(packages.end(), 1, made.release());
        if (ls->GetWKey() != sr_end_res) return IncorrectStringKey(ls);
    }
}

// The first slash separates the parts: "menu/new/game" gives package "menu" and key "new/game",
// and "menu/" gives an empty key. Without a slash both outputs stay unchanged.
bool CLocalizationPack::SplitId(const nuk::CStr& id, nuk::CStr& package, nuk::CStr& key) {
    const char* text = id.GetText();
    const char* slash = std::strchr(text, '/');
    if (slash == nullptr) {
        CConsole::Printf(AppConsole(), MT_LOAD_ERROR, 1, "Id \"%s\" does not contain package specificator.\n", text);
        return false;
    }
    package.Assign(text, unsigned(slash - text));
    key = slash + 1;
    return true;
}

// ---- Languages and lookups ------------------------------------------------------------------

bool CLocalizationPack::SwitchLanguage(int index) {
    // A negative index is refused silently, one past the end with a message.
    if (index < 0) return false;
    if (index >= int(m_languages.Size())) {
        CConsole::Printf(AppConsole(), MT_ERROR, 1, "Attempt to switch to unavailable language: %d\n", index);
        return false;
    }
    const SLanguage& language = m_languages[unsigned(index)];
    // Choosing the current language again answers false, so true tells the caller that the
    // selection changed.
    if (language.name == m_currentLanguage) return false;
    m_currentLanguage = language.name;
    // A remote language's name is the server's text.
    CConsole::Printf(AppConsole(), MT_DEBUG, 1, "Switching to language: %s\n",
                     PrintableText(m_currentLanguage).GetText());
    return true;
}

// On a miss text receives the key itself: if package "menu" has no "start", text becomes "start"
// and the answer is false.
bool CLocalizationPack::Lookup(const nuk::CStr& package, const nuk::CStr& key, nuk::CWStr& text, bool reportMissing) {
    // Without a file name, a language or a selection there is nothing to search, and the key is
    // used.
    if (!m_packFile.IsEmpty() && m_languages.Size() > 0 && !m_currentLanguage.IsEmpty()) {
        const SLanguage* current = nullptr;
        for (const SLanguage& language : m_languages)
            if (language.name == m_currentLanguage) {
                current = &language;
                break;
            }
        // Can happen after a reload whose languages no longer include the selected name.
        if (current == nullptr) {
            NUK_ASSERT_RLS("Attempt to use unknown language: %s", PrintableText(m_currentLanguage).GetText());
        } else {
            const SStrPackage* found = nullptr;
            // ParseStringFile makes one package per name, so a language it filled has at most one
            // match here; records may repeat, and the first one wins.
            for (const SStrPackage* p : current->packages)
                if (p->name == package) found = p;
            if (found != nullptr)
                for (const SStrRes& record : found->records)
                    if (record.key == key) {
                        text = record.text;
                        return true;
                    }
        }
    }
    if (reportMissing && thisApp != nullptr && thisApp->GetConfig() != nullptr)
        thisApp->GetConfig()->GetBoolDefault("supresslocalizationerrors", false);
    WidenText(key.GetText(), text);
    return false;
}

// An estimate from object sizes and string lengths, each string with its terminator. A record with
// a key of 5 characters and a text of 10 adds sizeof(SStrRes) + 6 + 22 bytes.
void CLocalizationPack::GetMemUsage(CMemUsageList& list) const {
    long long bytes = sizeof(CLocalizationPack) + m_languages.Size() * sizeof(SLanguage);
    bytes += m_packFile.Length() + 1 + m_currentLanguage.Length() + 1;
    for (const SLanguage& language : m_languages) {
        // Counts both the pointer in the vector and the object it points to.
        bytes += language.packages.Size() * (sizeof(SStrPackage*) + sizeof(SStrPackage));
        for (const SStrPackage* package : language.packages)
            for (const SStrRes& record : package->records)
                bytes += sizeof(SStrRes) + record.key.Length() + 1 + 2 * (record.text.Length() + 1);
    }
    list.AddEntry(int(bytes), "LocalizationPack", false);
}
