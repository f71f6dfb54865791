// The remote source of CLocalizationPack: a line protocol over the engine's stream socket.
// Each request is one line; each answer a status line ("RC: <n>", 0 = failure) and one payload
// line, read as a keyword token stream in text form. The server speaks first (a greeting).
//
//   LOGIN <user> <password> <project> localization      (plain text, as the server expects)
//   VERSION                                              payload: the server's version
//   SHOW LANGUAGES                                       payload: a language list
//   GET PACKAGES "<language>"                            payload: a package list
//
// What the server sends is outside input: lines and the language list are bounded, lengths
// and Base64 texts checked before use, control bytes escaped before they reach the console, no
// wait for it lasts longer than the time limit of "RemoteDataAddr" ("TimeLimitMs"), and the
// whole load no longer than its load time limit ("LoadTimeLimitMs"). The languages are read
// into a pack of their own, so that a reload that fails can leave the pack as it was.

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "NUK/Assert.h"
#include "NUK/Base64.h"
#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/app/ConfigFile.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/localization/LocalizationPack.h"
#include "libkestle/core/localization/PrintableText.h"
#include "libkestle/core/net/StreamSocket.h"
#include "libkestle/core/streams/Loader.h"

namespace {

IConsole* AppConsole() { return thisApp != nullptr ? thisApp->GetConsole() : nullptr; }

unsigned g_maxRemoteLine = CLocalizationPack::kMaxRemoteLine;

// Payload echoes show at most this many characters.
constexpr unsigned kEchoLength = 500;

// The requests by name, for the reports of a time limit that passed (the rest of a request
// line may hold the password).
const char* const kRequestNames[] = {"LOGIN", "VERSION", "SHOW LANGUAGES", "GET PACKAGES"};

enum { ll_languages = 1, ll_array, ll_language, ll_varchar, ll_end };
const char* const kLanguageWords[] = {"LANGUAGES", "array", "LANGUAGE", "varchar", "END_OF_LANGUAGES"};
const int kLanguageIds[] = {ll_languages, ll_array, ll_language, ll_varchar, ll_end};

enum { pl_packages = 1, pl_end_packages, pl_package, pl_end_package, pl_name, pl_array, pl_record, pl_varchar };
const char* const kPackageWords[] = {"PACKAGES", "END_OF_PACKAGES", "PACKAGE", "END_OF_PACKAGE",
                                     "NAME",     "array",           "record",  "varchar"};
const int kPackageIds[] = {pl_packages, pl_end_packages, pl_package, pl_end_package,
                           pl_name,     pl_array,        pl_record,  pl_varchar};

enum { sl_list = 1, sl_array, sl_res, sl_end_res, sl_record, sl_end_list };
const char* const kListWords[] = {"LIST_OF_STR_RES", "array", "STR_RES", "END_OF_STR_RES", "record",
                                  "END_OF_LIST_OF_STR_RES"};
const int kListIds[] = {sl_list, sl_array, sl_res, sl_end_res, sl_record, sl_end_list};

enum { rr_key = 1, rr_locale, rr_varchar, rr_bytea };
const char* const kRecordWords[] = {"KEY", "LOCALE", "varchar", "bytea"};
const int kRecordIds[] = {rr_key, rr_locale, rr_varchar, rr_bytea};

template <int N>
void Install(LoadStream* ls, const char* const (&words)[N], const int (&ids)[N]) {
    ls->SetKeywords(words, ids, nullptr, N);
}

// Reads the keywords of expected in order; false at the first other one.
bool Expect(LoadStream* ls, std::initializer_list<int> expected) {
    for (int key : expected)
        if (ls->GetKey() != key) return false;
    return true;
}

const char* Setting(CConfigFile* remote, const char* key) {
    const char* value = remote != nullptr && remote->IsString(key) ? remote->GetString(key) : nullptr;
    return value != nullptr ? value : "";
}

// Whether value can stand as one field of a request line: a blank, a double quote, a line end
// would add fields or whole requests, and a tab or another control byte splits fields for
// some servers.
bool IsPlainField(const char* value) {
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(value); *c != 0; ++c)
        if (*c <= ' ' || *c == 0x7F || *c == '"') return false;
    return true;
}

// Whether the padding of a Base64 text stands where it may: at most two '=' that end a text
// of whole groups, none before them, and no group of a single character (it holds no byte).
bool IsBase64Padding(const char* text, unsigned length) {
    unsigned digits = length;
    while (digits > 0 && length - digits < 2 && text[digits - 1] == '=') --digits;
    if (digits % 4 == 1 || (digits < length && length % 4 != 0)) return false;
    return std::memchr(text, '=', digits) == nullptr;
}

// The name of the request line starts with, for reports.
const char* RequestName(const nuk::CStr& line) {
    for (const char* name : kRequestNames)
        if (std::strncmp(line.GetText(), name, std::strlen(name)) == 0) return name;
    return "a request";
}

// The positive int setting key of "RemoteDataAddr", or fallback when it is unset or not positive.
unsigned LimitSetting(CConfigFile* remote, const char* key, unsigned fallback) {
    const int limit = remote != nullptr && remote->IsInt(key) ? remote->GetInt(key) : 0;
    return limit > 0 ? static_cast<unsigned>(limit) : fallback;
}

// After a failed step: when a time limit passed or the server closed the connection, reports
// it with the step ("while " + stage + what) and answers true.
bool ReportLostConnection(const CStreamSocket* socket, const char* stage, const char* what = "") {
    switch (socket->GetLastError()) {
    case CStreamSocket::SE_TIMEOUT:
        if (socket->IsTotalTimeLimitPassed())
            CConsole::Printf(AppConsole(), MT_ERROR, 1, "Remote database: load time limit of %u ms passed while %s%s\n",
                             socket->GetTotalTimeLimit(), stage, what);
        else
            CConsole::Printf(AppConsole(), MT_ERROR, 1, "Remote database: time limit of %u ms passed while %s%s\n",
                             socket->GetTimeLimit(), stage, what);
        return true;
    case CStreamSocket::SE_PEER_CLOSED:
        CConsole::Printf(AppConsole(), MT_ERROR, 1, "Remote database closed the connection while %s%s\n", stage,
                         what);
        return true;
    default:
        return false;
    }
}

// Whether the connection was lost in a way ReportLostConnection has reported already.
bool WasLostReported(const CStreamSocket* socket) {
    return socket->GetLastError() == CStreamSocket::SE_TIMEOUT ||
           socket->GetLastError() == CStreamSocket::SE_PEER_CLOSED;
}

// The request as shown on the console: a LOGIN line with its password masked.
nuk::CStr EchoOf(const nuk::CStr& line) {
    const char* text = line.GetText();
    if (std::strncmp(text, "LOGIN ", 6) != 0) return line;
    nuk::CStr echo;
    int field = 0;
    for (const char* c = text; *c != 0; ++c) {
        if (*c == ' ') ++field;
        if (field == 2 && *c != ' ') continue;
        echo.AppendChar(*c);
        if (field == 2 && *c == ' ') echo += "****";
    }
    return echo;
}

// The next line of the server into line; false when the connection ended, failed or sent a
// line longer than the bound (reported, and the connection is given up).
bool ReceiveBounded(CStreamSocket* socket, nuk::CStr& line) {
    bool tooLong = false;
    if (socket->ReceiveLine(line, g_maxRemoteLine, &tooLong)) return true;
    if (tooLong) {
        CConsole::Printf(AppConsole(), MT_ERROR, 1, "Remote database sent a line longer than %u bytes\n",
                         g_maxRemoteLine);
        socket->Disconnect();
    }
    line = "";
    return false;
}

int TooManyLanguages() {
    CConsole::Printf(AppConsole(), MT_LOAD_ERROR, 1, "Remote database lists more than %u languages\n",
                     CLocalizationPack::kMaxRemoteLanguages);
    return -1;
}

// GET PACKAGES for language, its package list read into it. 0, or -1 after a report.
int FetchPackages(CStreamSocket* socket, SLanguage& language) {
    // Quotes and backslashes are escaped inside the quotes; a line end cannot be.
    if (std::strpbrk(language.name.GetText(), "\r\n") != nullptr) {
        CConsole::Printf(AppConsole(), MT_LOAD_ERROR, 1, "Language name holds a line end; not requested\n");
        return -1;
    }
    nuk::CStr line;
    nuk::CStr::Format(line, "GET PACKAGES %Q\n", &language.name);
    std::unique_ptr<LoadStream> ls(CLocalizationPack::Request(socket, line));
    if (ls == nullptr) {
        if (!WasLostReported(socket)) NUK_ASSERT_RLS("Failed to create load stream from socket stream\n");
        return -1;
    }
    if (language.ParsePackages(ls.get()) != 0) {
        CConsole::Printf(AppConsole(), MT_LOAD_ERROR, 1, "Failed load languages from load stream\n");
        return -1;
    }
    return 0;
}

void CloseQuietly(CStreamSocket* socket) {
    if (socket->IsConnected()) socket->Disconnect();
    socket->Close();
    delete socket;
}

}  // namespace

// ---- The exchange ---------------------------------------------------------------------------

void CLocalizationPack::SetMaxRemoteLine(unsigned length) { g_maxRemoteLine = length; }

unsigned CLocalizationPack::GetMaxRemoteLine() { return g_maxRemoteLine; }

int CLocalizationPack::SendCommand(CStreamSocket* socket, nuk::CStr& line) {
    if (!socket->IsConnected()) {
        line = "";
        return 0;
    }
    const char* request = RequestName(line);
    const bool sent = socket->Send(line);
    // The request's own line end is echoed as such; whatever else it holds (a language name
    // the server gave) is escaped.
    const nuk::CStr echo = EchoOf(line);
    const unsigned echoLength = echo.Length();
    const bool ended = echoLength > 0 && echo.GetText()[echoLength - 1] == '\n';
    CConsole::Printf(AppConsole(), MT_INFO, 1, "> %s%s", PrintableText(echo.GetText(), echoLength - ended).GetText(),
                     ended ? "\n" : "");
    nuk::CStr status;
    if (!sent || !ReceiveBounded(socket, status)) {
        ReportLostConnection(socket, sent ? "waiting for the answer to " : "sending ", request);
        line = "";
        return 0;
    }
    int code = 0;
    if (std::sscanf(status.GetText(), "RC: %d", &code) != 1) code = 0;
    CConsole::Printf(AppConsole(), MT_INFO, 1, "%s\n", PrintableText(status).GetText());
    if (!ReceiveBounded(socket, line)) {
        ReportLostConnection(socket, "waiting for the answer to ", request);
        return 0;
    }
    const bool cut = line.Length() > kEchoLength;
    CConsole::Printf(AppConsole(), MT_INFO, 1, "%s%s\n", PrintableText(line.GetText(), cut ? kEchoLength : line.Length()).GetText(),
                     cut ? "\n ..." : "");
    return code;
}

LoadStream* CLocalizationPack::Request(CStreamSocket* socket, nuk::CStr& line) {
    if (SendCommand(socket, line) == 0) return nullptr;
    return CreateLoadStreamFromString(line);
}

void CLocalizationPack::ShutdownSocket(CStreamSocket*& socket) {
    if (socket == nullptr) return;
    const bool disconnected = !socket->IsConnected() || socket->Disconnect();
    if (!socket->Close() || !disconnected) NUK_ASSERT_RLS("Unable to shutdown stream socket in Localization Pack");
    delete socket;
    socket = nullptr;
}

CStreamSocket* CLocalizationPack::ConnectRemote() {
    CConfigFile* config = thisApp != nullptr ? thisApp->GetConfig() : nullptr;
    CConfigFile* remote = config != nullptr ? config->GetStruct("RemoteDataAddr", true) : nullptr;
    if (remote != nullptr) {
        remote->SetNoSave(true);
        remote->SetNoAutoSave(true);
    }
    // Values that would change the request lines are refused before anything is sent; the
    // report names the setting, never its value.
    for (const char* key : {"User", "Passwd", "Project"}) {
        if (!IsPlainField(Setting(remote, key))) {
            CConsole::Printf(AppConsole(), MT_ERROR, 1,
                             "Remote database setting \"%s\" holds a blank, a quote or a control character\n", key);
            return nullptr;
        }
    }
    CStreamSocket* socket = new CStreamSocket;
    if (!socket->Init(false)) {
        NUK_ASSERT_RLS("Unable to init stream socket in Localization Pack");
        delete socket;
        return nullptr;
    }
    const char* ip = Setting(remote, "Ip");
    const int port = remote != nullptr && remote->IsInt("Port") ? remote->GetInt("Port") : 0;
    CConsole::Printf(AppConsole(), MT_INFO, 1, "Connecting to remote database: %s:%d\n", ip, port);
    // The load's own time limit runs from here, over connecting and every request after it.
    socket->SetTimeLimit(LimitSetting(remote, "TimeLimitMs", CStreamSocket::kDefaultTimeLimitMs));
    socket->SetTotalTimeLimit(LimitSetting(remote, "LoadTimeLimitMs", kDefaultLoadTimeLimitMs));
    if (!socket->Connect(ip, port)) {
        ReportLostConnection(socket, "connecting");
        NUK_ASSERT_RLS("Unable to connect stream socket in Localization Pack");
        CloseQuietly(socket);
        return nullptr;
    }
    // No request is sent before the server has spoken.
    nuk::CStr greeting;
    if (!ReceiveBounded(socket, greeting)) {
        ReportLostConnection(socket, "waiting for the greeting");
        CloseQuietly(socket);
        return nullptr;
    }
    // The greeting is received without its line end; it is echoed as a line of its own.
    CConsole::Printf(AppConsole(), MT_INFO, 1, "%s\n", PrintableText(greeting).GetText());

    nuk::CStr line("LOGIN ");
    line += Setting(remote, "User");
    line += " ";
    line += Setting(remote, "Passwd");
    line += " ";
    line += Setting(remote, "Project");
    line += " localization\n";
    if (SendCommand(socket, line) == 0) {
        NUK_ASSERT_RLS("Unable to login to remote database\n");
        CloseQuietly(socket);
        return nullptr;
    }
    line = "VERSION\n";
    if (SendCommand(socket, line) == 0) {
        NUK_ASSERT_RLS("Unable to login to remote database\n");
        CloseQuietly(socket);
        return nullptr;
    }
    // A server of another version fails the load; it cannot end the program.
    if (line != kRemoteVersion) {
        NUK_ASSERT_RLS("Unable to connect to remote databaze, version of loacalizaiton module doesn't match\n"
                       "Local version: %s, remote version: %.100s",
                       kRemoteVersion, PrintableText(line.GetText(), line.Length() < 100 ? line.Length() : 100).GetText());
        CloseQuietly(socket);
        return nullptr;
    }
    return socket;
}

int CLocalizationPack::LoadRemote() {
    CStreamSocket* socket = ConnectRemote();
    if (socket == nullptr) {
        CConsole::Printf(AppConsole(), MT_LOAD_ERROR, 1, "Can't connect to remote database\n");
        return -1;
    }
    // The languages are read into a pack aside. A reload that fails keeps this pack as it was,
    // so it ends at its first failing step; a load into an empty pack keeps what it read and
    // goes on past a failing step while the connection lasts.
    const bool reload = m_languages.Size() > 0;
    CLocalizationPack staged{nuk::CStr()};
    nuk::CStr failedStep;  // the first failing step
    const auto fail = [&](const nuk::CStr& step) {
        if (failedStep.IsEmpty()) failedStep = step;
        if (!reload)
            CConsole::Printf(AppConsole(), MT_LOAD_ERROR, 1, "Remote localization failed at %s\n",
                             PrintableText(step).GetText());
    };
    CConfigFile* config = thisApp != nullptr ? thisApp->GetConfig() : nullptr;
    if (config != nullptr && config->IsString("language")) {
        staged.AddLanguage(config->GetString("language"));
    } else {
        nuk::CStr line("SHOW LANGUAGES\n");
        std::unique_ptr<LoadStream> ls(Request(socket, line));
        if (ls == nullptr) {
            if (!WasLostReported(socket)) NUK_ASSERT_RLS("Failed to create load stream from socket stream\n");
            fail("SHOW LANGUAGES");
        } else if (staged.ParseLanguages(ls.get()) != 0) {
            // The languages listed before the fault are still asked for.
            CConsole::Printf(AppConsole(), MT_LOAD_ERROR, 1, "Failed to load languages from load stream\n");
            fail("SHOW LANGUAGES");
        }
    }
    for (unsigned i = 0; i < staged.m_languages.Size() && !(reload && !failedStep.IsEmpty()); ++i) {
        // A connection that is lost (closed, a time limit passed, a line too long) answers no
        // further request.
        if (!socket->IsConnected()) {
            CConsole::Printf(AppConsole(), MT_LOAD_ERROR, 1,
                             "Remote localization: the connection is lost, languages not asked for: %u\n",
                             staged.m_languages.Size() - i);
            break;
        }
        SLanguage& language = staged.m_languages[i];
        if (FetchPackages(socket, language) != 0) {
            nuk::CStr step;
            nuk::CStr::Format(step, "GET PACKAGES %Q", &language.name);
            fail(step);
        }
    }
    ShutdownSocket(socket);
    if (reload && !failedStep.IsEmpty())
        CConsole::Printf(AppConsole(), MT_LOAD_ERROR, 1, "Remote localization failed at %s; the pack stays as it was\n",
                         PrintableText(failedStep).GetText());
    return KeepLoaded(staged, failedStep.IsEmpty() ? 0 : -1);
}

// ---- Payload readers ------------------------------------------------------------------------

int CLocalizationPack::ParseLanguages(LoadStream* ls) {
    Install(ls, kLanguageWords, kLanguageIds);
    if (!Expect(ls, {ll_languages, ll_array})) return -1;
    // The list ends at its end keyword; a count over the bound is refused before any entry
    // is read, and so is the entry past it whatever the count said.
    const int count = ls->GetInt();
    if (count > static_cast<int>(kMaxRemoteLanguages)) return TooManyLanguages();
    for (unsigned added = 0;; ++added) {
        const int key = ls->GetKey();
        if (key == ll_end) return 0;
        if (key != ll_language || ls->GetKey() != ll_varchar) return -1;
        const char* name = ls->GetString();
        if (name == nullptr) return -1;
        if (added == kMaxRemoteLanguages) return TooManyLanguages();
        AddLanguage(name);
    }
}

int SLanguage::ParsePackages(LoadStream* ls) {
    Install(ls, kPackageWords, kPackageIds);
    if (!Expect(ls, {pl_packages, pl_array})) return -1;
    ls->GetInt();
    for (;;) {
        const int key = ls->GetKey();
        if (key == pl_end_packages) return 0;
        if (key != pl_package || !Expect(ls, {pl_record, pl_name, pl_varchar})) return -1;
        const char* name = ls->GetString();
        if (name == nullptr) return -1;
        std::unique_ptr<SStrPackage> package = std::make_unique<SStrPackage>();
        package->name = name;
        // A package whose list failed keeps the records read before the fault; where the
        // list broke off, the package list cannot be followed further.
        const int list = package->ParseStrResList(ls);
        packages.Insert(packages.end(), 1, package.release());
        if (list != 0) return -1;
        Install(ls, kPackageWords, kPackageIds);
        if (ls->GetKey() != pl_end_package) return -1;
    }
}

int SStrPackage::ParseStrResList(LoadStream* ls) {
    Install(ls, kListWords, kListIds);
    if (!Expect(ls, {sl_list, sl_array})) return -1;
    ls->GetInt();
    for (;;) {
        const int key = ls->GetKey();
        if (key == sl_end_list) return 0;
        if (key != sl_res || ls->GetKey() != sl_record) return -1;
        SStrRes record;
        if (record.ReadRecord(ls) != 0) return -1;
        Install(ls, kListWords, kListIds);
        records.Insert(records.end(), 1, record);
        if (ls->GetKey() != sl_end_res) return -1;
    }
}

int SStrRes::ReadRecord(LoadStream* ls) {
    Install(ls, kRecordWords, kRecordIds);
    if (!Expect(ls, {rr_key, rr_varchar})) return -1;
    const char* keyText = ls->GetString();
    if (keyText == nullptr) return -1;
    const nuk::CStr readKey(keyText);
    if (!Expect(ls, {rr_locale, rr_bytea})) return -1;
    bool atEnd = false;
    const int bytes = ls->GetInt(nullptr, &atEnd);
    const char* base64 = atEnd ? nullptr : ls->GetString();
    if (base64 == nullptr) return -1;
    // The length must be whole UTF-16 units and no more than the Base64 text can hold.
    const unsigned textLength = static_cast<unsigned>(std::strlen(base64));
    const long long capacity = (static_cast<long long>(textLength) + 3) / 4 * 3;
    if (bytes < 0 || bytes % 2 != 0 || bytes > capacity) {
        CConsole::Printf(AppConsole(), MT_LOAD_ERROR, 1, "Bad byte length %d of remote text \"%s\"\n", bytes,
                         PrintableText(readKey).GetText());
        return -1;
    }
    // The whole text is decoded, so that a character outside the alphabet is found wherever
    // it stands; only the first bytes count.
    std::vector<unsigned char> decoded(static_cast<size_t>(capacity) + 1);
    int invalidAt = -1;
    const int written = nuk::CBase64().Decode(base64, decoded.data(), static_cast<int>(textLength), -1, &invalidAt);
    if (invalidAt >= 0 || !IsBase64Padding(base64, textLength) || written < bytes) {
        CConsole::Printf(AppConsole(), MT_LOAD_ERROR, 1, "Invalid Base64 text of remote text \"%s\"\n",
                         PrintableText(readKey).GetText());
        return -1;
    }
    std::vector<nuk::WChar> units;
    units.reserve(static_cast<size_t>(bytes) / 2);
    for (int i = 0; i + 1 < bytes; i += 2)
        units.push_back(static_cast<nuk::WChar>(decoded[static_cast<size_t>(i)] |
                                                decoded[static_cast<size_t>(i) + 1] << 8));
    key = readKey;
    text.Assign(units.data(), static_cast<unsigned>(units.size()));
    return 0;
}
