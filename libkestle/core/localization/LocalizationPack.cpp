#include "libkestle/core/localization/LocalizationPack.h"

#include <cstring>

#include "NUK/Assert.h"
#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/app/ConfigFile.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/stats/MemUsage.h"

namespace {

IConsole* AppConsole() { return thisApp != nullptr ? thisApp->GetConsole() : nullptr; }

void Widen(const nuk::CStr& key, nuk::CWStr& text) {
    text = nuk::CWStr();
    const char* chars = key.GetText();
    for (unsigned i = 0; chars[i] != 0; ++i) text.Append(nuk::WChar(static_cast<unsigned char>(chars[i])));
}

}  // namespace

CLocalizationPack::CLocalizationPack(const nuk::CStr& packFile) : m_packFile(packFile) {}

CLocalizationPack::~CLocalizationPack() { Clear(); }

void CLocalizationPack::Clear() {
    for (SLanguage& language : m_languages)
        for (SStrPackage* package : language.packages) delete package;
    m_languages.Clear();
}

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

bool CLocalizationPack::SwitchLanguage(int index) {
    if (index < 0) return false;
    if (index >= int(m_languages.Size())) {
        CConsole::Printf(AppConsole(), MT_ERROR, 1, "Attempt to switch to unavailable language: %d\n", index);
        return false;
    }
    const SLanguage& language = m_languages[unsigned(index)];
    if (language.name == m_currentLanguage) return false;
    m_currentLanguage = language.name;
    CConsole::Printf(AppConsole(), MT_DEBUG, 1, "Switching to language: %s\n", m_currentLanguage.GetText());
    return true;
}

bool CLocalizationPack::Lookup(const nuk::CStr& package, const nuk::CStr& key, nuk::CWStr& text, bool reportMissing) {
    if (!m_packFile.IsEmpty() && m_languages.Size() > 0 && !m_currentLanguage.IsEmpty()) {
        const SLanguage* current = nullptr;
        for (const SLanguage& language : m_languages)
            if (language.name == m_currentLanguage) {
                current = &language;
                break;
            }
        if (current == nullptr) {
            NUK_ASSERT_RLS("Attempt to use unknown language: %s", m_currentLanguage.GetText());
        } else {
            const SStrPackage* found = nullptr;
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
    Widen(key, text);
    return false;
}

void CLocalizationPack::GetMemUsage(CMemUsageList& list) const {
    long long bytes = sizeof(CLocalizationPack) + m_languages.Size() * sizeof(SLanguage);
    bytes += m_packFile.Length() + 1 + m_currentLanguage.Length() + 1;
    for (const SLanguage& language : m_languages) {
        bytes += language.packages.Size() * (sizeof(SStrPackage*) + sizeof(SStrPackage));
        for (const SStrPackage* package : language.packages)
            for (const SStrRes& record : package->records)
                bytes += sizeof(SStrRes) + record.key.Length() + 1 + 2 * (record.text.Length() + 1);
    }
    list.AddEntry(int(bytes), "LocalizationPack", false);
}
