#pragma once
// CLocalizationPack: the translated texts of the GUI for several languages, answering lookups
// by package and key for the current language. The desktop window holds one for its GUI.
//
// A pack is one container file holding a language index "LanguageIndex.txt" and the UTF-16
// string files it names:
//
//   LOCALIZATION_PACK
//     LANGUAGE "<name>"  FILE "<string file>" ...  END_OF_LANGUAGE  ...
//   END_OF_LOCALIZATION_PACK
//
//   LIST_OF_STR_RES
//     STR_RES  ID "<package>/<key>"  [ENGLISH "<source text>"]  LOCALE "<text>"  END_OF_STR_RES
//     ...
//   END_OF_LIST_OF_STR_RES
//
// With the configuration's bool "useremotedata" set, the languages come instead from a remote
// localization database over TCP (the struct "RemoteDataAddr": "Ip", "Port", "User", "Passwd",
// "Project"). That protocol is plain text, the password travels in its LOGIN line as the
// server expects it; the pack never shows the password, and refuses settings that would add
// fields or lines to a request.
//
// A load reads its languages aside. When it comes through they replace the pack's. When it
// fails (answering -1 after its reports), a pack that held languages stays exactly as it was,
// and an empty pack keeps what was read before the failure: the languages of the index or of
// the remote list, each with the strings read for it, so that lookups in them still answer
// their texts.

#include "NUK/Str.h"
#include "NUK/Vector.h"
#include "NUK/WStr.h"

class CMemUsageList;
class CStreamSocket;
class LoadStream;
namespace nuk {
class CVirtualFileSystem;
}

struct SStrRes {
    nuk::CStr key;
    nuk::CWStr text;

    // A remote string record: KEY varchar "<key>" LOCALE bytea <bytes> "<Base64 UTF-16LE>".
    // 0, or -1 (the record as it was) at a keyword out of place or a byte length that is
    // negative, odd or more than the Base64 text holds.
    int ReadRecord(LoadStream* ls);
};

struct SStrPackage {
    nuk::CVector<SStrRes> records;
    nuk::CStr name;

    // A remote string list: LIST_OF_STR_RES array <count> (STR_RES record <record>
    // END_OF_STR_RES)* END_OF_LIST_OF_STR_RES. 0, or -1 at the first fault (no record is
    // appended for a record that failed).
    int ParseStrResList(LoadStream* ls);
};

struct SLanguage {
    nuk::CVector<SStrPackage*> packages;  // owned
    nuk::CStr name;
    nuk::CVector<nuk::CStr> fileNames;

    // Reads every string file of the language from vfs; the OR of their results (-1 when
    // any failed; a file that cannot be opened stops the reading).
    int LoadFiles(nuk::CVirtualFileSystem* vfs);
    // One string file's records into this language. 0 or -1 (reported).
    int ParseStringFile(LoadStream* ls);
    // A remote package list: PACKAGES array <count> (PACKAGE record NAME varchar "<name>"
    // <string list> END_OF_PACKAGE)* END_OF_PACKAGES. 0, or -1 at the first fault; the packages
    // read before it stay, and so does a package whose string list failed, with the records
    // read before its fault.
    int ParsePackages(LoadStream* ls);
};

class CLocalizationPack {
public:
    // The protocol version this client speaks.
    static constexpr const char* kRemoteVersion = "1.0";
    // The longest line taken from the remote database; a longer one ends the connection.
    static constexpr unsigned kMaxRemoteLine = 16u << 20;
    // Changes that bound (tests use a small one).
    static void SetMaxRemoteLine(unsigned length);
    static unsigned GetMaxRemoteLine();
    // The most languages a remote language list may name; a longer list fails the load.
    static constexpr unsigned kMaxRemoteLanguages = 256;
    // The time limit of a whole remote load when "RemoteDataAddr" sets no "LoadTimeLimitMs".
    static constexpr unsigned kDefaultLoadTimeLimitMs = 60000;

    // Keeps the pack file name and, when there is one, Load(true).
    explicit CLocalizationPack(const nuk::CStr& packFile);
    ~CLocalizationPack();
    CLocalizationPack(const CLocalizationPack&) = delete;
    CLocalizationPack& operator=(const CLocalizationPack&) = delete;

    // For a build whose packs load nothing: every Load then answers 0 and leaves the pack
    // empty, so every lookup answers its key.
    static void SetLoadingEnabled(bool enabled);
    static bool IsLoadingEnabled();

    // LoadRemote when the bool "useremotedata" is true, else LoadLocal; then, with
    // selectFirst and a language, SwitchLanguage(0). 0 or -1.
    int Load(bool selectFirst);
    // Reads the pack file (a container) anew. 0, or -1 after a report. The reading stops at
    // the first language whose files failed; a string file that fails to parse does not stop
    // its language's other files, one that cannot be opened does.
    int LoadLocal();
    // Reads the language index name of vfs, appending its languages. 0 or -1 (reported).
    int LoadIndexFile(const nuk::CStr& name, nuk::CVirtualFileSystem* vfs);
    // Replaces the languages by those of the remote database. 0, or -1 after a report naming
    // each failing step. Into an empty pack a failed request or payload does not stop the
    // load: the other languages are still asked for, until the connection is lost (closed,
    // a time limit passed). A reload stops at its first failing step, as nothing of it would
    // be kept. Each wait for the server lasts at most the time limit of "RemoteDataAddr"
    // ("TimeLimitMs", CStreamSocket::kDefaultTimeLimitMs when unset), and the whole load at
    // most its "LoadTimeLimitMs" (kDefaultLoadTimeLimitMs when unset).
    int LoadRemote();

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

    // The remote exchange. ConnectRemote answers a connected, logged-in socket of the
    // configured server, or null after a report. SendCommand sends line, echoes it (a
    // password masked), reads the status line ("RC: %d"; anything else is 0) and the payload
    // line into line; answers the status (0 on any failure). Request is SendCommand with a
    // text stream over the payload (owned by the caller, reading line), or null for status 0.
    static CStreamSocket* ConnectRemote();
    static int SendCommand(CStreamSocket* socket, nuk::CStr& line);
    static LoadStream* Request(CStreamSocket* socket, nuk::CStr& line);
    // Disconnects, closes and deletes socket (set to null).
    static void ShutdownSocket(CStreamSocket*& socket);
    // A remote language list: LANGUAGES array <count> (LANGUAGE varchar "<name>")*
    // END_OF_LANGUAGES, each name appended as a language. 0, or -1 at the first fault; a count
    // or a list of more than kMaxRemoteLanguages is a fault (reported).
    int ParseLanguages(LoadStream* ls);

    const nuk::CStr& GetPackFile() const { return m_packFile; }
    unsigned GetLanguageCount() const { return m_languages.Size(); }
    const SLanguage& GetLanguage(unsigned index) const { return m_languages[index]; }
    const nuk::CStr& GetCurrentLanguage() const { return m_currentLanguage; }

private:
    // Appends an empty language called name.
    void AddLanguage(const nuk::CStr& name);
    // Destroys every language of languages with its packages and records, and empties it.
    static void DestroyLanguages(nuk::CVector<SLanguage>& languages);
    // Replaces the languages by those of staged, which is left empty.
    void TakeLanguages(CLocalizationPack& staged);
    // The end of a load that read into staged with result: takes staged's languages unless
    // the load failed while this pack holds languages. Answers result.
    int KeepLoaded(CLocalizationPack& staged, int result);

    nuk::CStr m_packFile;
    nuk::CVector<SLanguage> m_languages;
    nuk::CStr m_currentLanguage;
};
