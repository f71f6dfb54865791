#pragma once
// CLocalizationPack: the translated texts of the GUI for several languages, answering lookups
// by package and key for the current language. The desktop window holds one for its GUI.
//
// This engine builds the pack's data and its lookups; reading packs from container files or
// a remote source is not built, so a pack holds no language and every lookup answers its key.

#include "NUK/Str.h"
#include "NUK/Vector.h"
#include "NUK/WStr.h"

class CMemUsageList;

struct SStrRes {
    nuk::CStr key;
    nuk::CWStr text;
};

struct SStrPackage {
    nuk::CVector<SStrRes> records;
    nuk::CStr name;
};

struct SLanguage {
    nuk::CVector<SStrPackage*> packages;  // owned
    nuk::CStr name;
    nuk::CVector<nuk::CStr> fileNames;
};

class CLocalizationPack {
public:
    // Keeps the pack file name (may be empty: a pack without file).
    explicit CLocalizationPack(const nuk::CStr& packFile);
    ~CLocalizationPack();
    CLocalizationPack(const CLocalizationPack&) = delete;
    CLocalizationPack& operator=(const CLocalizationPack&) = delete;

    // Makes language index current; false for a negative index, an index past the languages
    // (reported) or the language already current.
    bool SwitchLanguage(int index);
    // The text of key in package for the current language (true), or the key widened one
    // byte to one unit (false).
    bool Lookup(const nuk::CStr& package, const nuk::CStr& key, nuk::CWStr& text, bool reportMissing);
    // Splits id at its first "/" into package and key; false (reported) without "/".
    static bool SplitId(const nuk::CStr& id, nuk::CStr& package, nuk::CStr& key);
    // Destroys every language with its packages and records.
    void Clear();
    void GetMemUsage(CMemUsageList& list) const;

    const nuk::CStr& GetPackFile() const { return m_packFile; }
    unsigned GetLanguageCount() const { return m_languages.Size(); }
    const nuk::CStr& GetCurrentLanguage() const { return m_currentLanguage; }

private:
    nuk::CStr m_packFile;
    nuk::CVector<SLanguage> m_languages;
    nuk::CStr m_currentLanguage;
};
