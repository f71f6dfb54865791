// The remote localization source against a scripted server on the loopback address: the
// exchange as the protocol has it, the password kept out of every echo and report, settings
// that would change the requests refused before anything is sent, and what the server sends
// bounded and checked.

#include <memory>
#include <string>
#include <vector>

#include "NUK/Base64.h"
#include "libkestle/core/localization/LocalizationPack.h"
#include "libkestle/core/localization/LocalizationTestSupport.h"
#include "platform/Socket.h"
#include "support/FullListener.h"
#include "support/WaitUntil.h"

namespace {

using localization_test::FakeDatabase;
using localization_test::Contains;

// A LOCALE bytea of text as UTF-16LE in Base64.
std::string Bytea(const std::u16string& text) {
    // UTF-16LE puts the low byte of each unit first: U+017E becomes the bytes 7E 01.
    std::string bytes;
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    // Base64 writes four characters for every three bytes begun, so twice the size plus 8 leaves
    // room even for short texts: 2 bytes need 4 characters and get 12.
    std::string base64(bytes.size() * 2 + 8, '\0');
    const int length = nuk::CBase64().Encode(reinterpret_cast<const unsigned char*>(bytes.data()), base64.data(),
                                              static_cast<int>(bytes.size()), static_cast<int>(base64.size()));
    // The buffer was made larger than needed and is cut to the length the encoder returned. A
    // negative result counts as 0, because converted to size_t it would ask resize for a huge
    // string.
    base64.resize(static_cast<size_t>(std::max(length, 0)));
    return "bytea " + std::to_string(bytes.size()) + " \"" + base64 + "\"";
}

// One package with one record, as the payload of a GET PACKAGES answer. The locale goes in as it
// is, type word included, so a test can pass the result of Bytea() or a malformed value such as
// "bytea 3 \"AAAA\"". Nothing is escaped here: a quote in package or key would break the syntax.
std::string Packages(const std::string& package, const std::string& key, const std::string& locale) {
    return "PACKAGES array 1 PACKAGE record NAME varchar \"" + package +
           "\" LIST_OF_STR_RES array 1 STR_RES record KEY varchar \"" + key + "\" LOCALE " + locale +
           " END_OF_STR_RES END_OF_LIST_OF_STR_RES END_OF_PACKAGE END_OF_PACKAGES";
}

// An answer of two lines, the status and the payload. With an empty payload the second line is
// still sent, as "RC: 1\n\n"; an answer that ends after the status line leaves the pack waiting.
std::string Ok(const std::string& payload) { return "RC: 1\n" + payload + "\n"; }

// Fixture for packs that load over a socket. A test starts a FakeDatabase with a script, writes
// its port into the configuration through Address(), and then builds a pack or calls Load(), which
// reads those settings. The order matters: the port is known only once the server exists, and
// every new server needs a new Address() call.
class LocalizationRemoteTest : public localization_test::LocalizationTest {
protected:
    // Sockets are started here so that they are ready before a test body creates its server.
    // TearDown() goes the other way round and stops them last.
    void SetUp() override {
        LocalizationTest::SetUp();
        platform::StartSockets();
        // This setting decides where a pack loads from: with it on the pack asks the server, with
        // it off it reads the pack file it is given.
        Config().SetBool("useremotedata", true);
    }
    void TearDown() override {
        // The line bound is static and would outlive the test that lowers it. Restoring it here
        // also covers a test that leaves early at a failed ASSERT.
        CLocalizationPack::SetMaxRemoteLine(CLocalizationPack::kMaxRemoteLine);
        LocalizationTest::TearDown();
        platform::StopSockets();
    }
    // The pack asks server, each wait lasting at most waitMs and the whole load loadMs.
    void LimitEachWaitAndTheLoad(const FakeDatabase& server, int waitMs, int loadMs) {
        // Address() has to come first: it writes both time limits itself, with the patient value,
        // and would overwrite the ones set below.
        Address(server.Port());
        CConfigFile* remote = Config().GetStruct("RemoteDataAddr", true);
        remote->SetInt("TimeLimitMs", waitMs);
        remote->SetInt("LoadTimeLimitMs", loadMs);
    }
    // The server at port, with the given login. Each wait and the whole load may last minutes,
    // so that only a test that sets a time limit meets one: the server is a thread of this
    // process, which a busy machine may not run for seconds.
    void Address(int port, const char* user = "tester", const char* password = "s3cret", const char* project = "demo") {
        // With the default arguments the login line becomes "LOGIN tester s3cret demo
        // localization", which the tests compare word for word.
        CConfigFile* remote = Config().GetStruct("RemoteDataAddr", true);
        remote->SetString("Ip", "127.0.0.1");
        remote->SetInt("Port", port);
        remote->SetString("User", user);
        remote->SetString("Passwd", password);
        remote->SetString("Project", project);
        remote->SetInt("TimeLimitMs", test_support::kPatienceMs);
        remote->SetInt("LoadTimeLimitMs", test_support::kPatienceMs);
    }
    // Each pair holds the start of a request and the complete answer to it, status line included.
    // The login payload is 600 characters long so that its echo on the console has to be cut, and
    // the English text has length 0, which must load as an empty text rather than count as
    // missing. TwoLanguages() relies on the order of the first three entries.
    static std::vector<std::pair<std::string, std::string>> Script(const std::string& version = "1.0") {
        return {
            {"LOGIN ", Ok(std::string(600, 'w'))},
            {"VERSION", Ok(version)},
            {"SHOW LANGUAGES", Ok("LANGUAGES array 2 LANGUAGE varchar \"czech\" LANGUAGE varchar \"english\" "
                                  "END_OF_LANGUAGES")},
            {"GET PACKAGES \"czech\"", Ok(Packages("Dialog", "OK", Bytea(u"Budi\u017E")))},
            {"GET PACKAGES \"english\"", Ok(Packages("Dialog", "OK", "bytea 0 \"\""))},
        };
    }
    // A server with one language "cz" whose packages are answered with reply.
    static std::vector<std::pair<std::string, std::string>> OneLanguage(const std::string& reply) {
        // The reply is taken as the whole answer, so the caller wraps it in Ok() for a good
        // status, passes "RC: 0" for a refusal, or passes an empty string for a server that stays
        // silent.
        return {{"LOGIN ", Ok("")},
                {"VERSION", Ok("1.0")},
                {"SHOW", Ok("LANGUAGES array 1 LANGUAGE varchar \"cz\" END_OF_LANGUAGES")},
                {"GET", reply}};
    }
    // Returns the text as a copy, so it may be used after the local string is gone. For a text the
    // pack doesn't have, the lookup gives back the key, which is how the tests recognise a missing
    // one: Look(pack, "D", "K") is then u"K".
    static std::u16string Look(CLocalizationPack& pack, const char* package, const char* key) {
        nuk::CWStr text;
        pack.Lookup(package, key, text, false);
        return text.GetText();
    }
    // A pack loaded from a server playing Script().
    std::unique_ptr<CLocalizationPack> ScriptPack() {
        // The server lives only until this function returns. That is enough, because the
        // constructor performs the whole load; a later Load() needs a server of its own and
        // another Address() call.
        FakeDatabase server(Script());
        Address(server.Port());
        return std::make_unique<CLocalizationPack>("remote");
    }
    // The pack as ScriptPack() loaded it, record by record.
    static void ExpectScriptPack(CLocalizationPack& pack, const std::string& name) {
        // A failed ASSERT leaves only this helper, not the calling test, so a loop over cases goes
        // on to the next one. The name is added to each message to tell which case it was.
        ASSERT_EQ(2u, pack.GetLanguageCount()) << name;
        const char* const kNames[] = {"czech", "english"};
        const char16_t* const kTexts[] = {u"Budi\u017E", u""};
        for (unsigned i = 0; i < 2; ++i) {
            const SLanguage& language = pack.GetLanguage(i);
            EXPECT_STREQ(kNames[i], language.name.GetText()) << name;
            ASSERT_EQ(1u, language.packages.Size()) << name << ": " << kNames[i];
            EXPECT_STREQ("Dialog", language.packages[0]->name.GetText()) << name;
            ASSERT_EQ(1u, language.packages[0]->records.Size()) << name << ": " << kNames[i];
            EXPECT_STREQ("OK", language.packages[0]->records[0].key.GetText()) << name;
            EXPECT_EQ(std::u16string(kTexts[i]), std::u16string(language.packages[0]->records[0].text.GetText()))
                << name;
        }
        // The current language is part of the state too: a failed reload must neither switch it
        // nor leave it pointing at nothing.
        EXPECT_STREQ("czech", pack.GetCurrentLanguage().GetText()) << name;
        EXPECT_EQ(u"Budi\u017E", Look(pack, "Dialog", "OK")) << name;
    }
    // LOGIN, VERSION and the two languages of Script(), then rest.
    static std::vector<std::pair<std::string, std::string>> TwoLanguages(
        std::vector<std::pair<std::string, std::string>> rest) {
        std::vector<std::pair<std::string, std::string>> script = Script();
        // The first three entries are LOGIN, VERSION and SHOW LANGUAGES; what is cut off are the
        // two GET PACKAGES answers, which rest replaces.
        script.resize(3);
        script.insert(script.end(), rest.begin(), rest.end());
        return script;
    }
};

TEST_F(LocalizationRemoteTest, LanguagesAndStringsComeFromTheDatabase) {
    FakeDatabase server(Script());
    Address(server.Port());
    CLocalizationPack pack("remote");
    // The load ran in the constructor, so its console output is taken here, before the lookups
    // below can add to it.
    const std::string out = Fresh();
    ASSERT_EQ(2u, pack.GetLanguageCount());
    EXPECT_STREQ("czech", pack.GetCurrentLanguage().GetText());
    EXPECT_EQ(u"Budi\u017E", Look(pack, "Dialog", "OK"));
    ASSERT_TRUE(pack.SwitchLanguage(1));
    EXPECT_EQ(u"", Look(pack, "Dialog", "OK"));  // a length of 0 is an empty text
    // Compared after SwitchLanguage(1), so this also shows that switching sends nothing: the
    // packages of both languages were fetched during the load, in the order of the list.
    EXPECT_EQ((std::vector<std::string>{"LOGIN tester s3cret demo localization", "VERSION", "SHOW LANGUAGES",
                                        "GET PACKAGES \"czech\"", "GET PACKAGES \"english\""}),
              server.Requests());
    EXPECT_TRUE(Contains(out, "<INFO> Connecting to remote database: 127.0.0.1:" + std::to_string(server.Port())));
    // The greeting is a line of its own.
    EXPECT_TRUE(Contains(out, "<INFO> greetings from the fake database\n<INFO> > LOGIN tester **** demo localization\n"))
        << out;
    EXPECT_TRUE(Contains(out, "<INFO> RC: 1\n"));
    // The echo of a long line stops after 500 characters and goes on with " ..." on a line of its
    // own. The next check makes sure that not even one character more of the 600 was printed.
    EXPECT_TRUE(Contains(out, "<INFO> " + std::string(500, 'w') + "\n ...\n"));
    EXPECT_FALSE(Contains(out, std::string(501, 'w')));
    // Looks through Printed() instead of out, so that output from after the load is covered as
    // well.
    EXPECT_FALSE(Contains(Printed(), "s3cret"));
}

// With a language configured the pack skips SHOW LANGUAGES, which is why the script has no entry
// for it. The name cz "old" has to arrive as "cz \"old\"", since a bare quote would end the quoted
// name early.
TEST_F(LocalizationRemoteTest, ConfiguredLanguageIsTheOnlyOneAskedForWithItsQuotesEscaped) {
    FakeDatabase server({{"LOGIN ", Ok("")},
                         {"VERSION", Ok("1.0")},
                         {"GET PACKAGES", Ok(Packages("Menu", "File", Bytea(u"Soubor")))}});
    Address(server.Port());
    Config().SetString("language", "cz \"old\"");
    CLocalizationPack pack("remote");
    ASSERT_EQ(1u, pack.GetLanguageCount());
    EXPECT_EQ(u"Soubor", Look(pack, "Menu", "File"));
    EXPECT_EQ((std::vector<std::string>{"LOGIN tester s3cret demo localization", "VERSION",
                                        "GET PACKAGES \"cz \\\"old\\\"\""}),
              server.Requests());
}

// The login is one line with its fields separated by blanks. A password of "has blank" would give
// "LOGIN tester has blank demo localization", where the server reads "blank" as the project, and a
// line end in the user would start a second request.
TEST_F(LocalizationRemoteTest, SettingsThatWouldChangeTheRequestsAreRefusedBeforeAnythingIsSent) {
    struct SCase {
        const char* user;
        const char* password;
        const char* project;
        // The name of the setting the report must give. The value itself may be the password, so
        // the report can't quote it.
        const char* setting;
    };
    // Besides blanks and line ends, the cases cover a quote, a tab, the escape byte 0x1B and the
    // delete byte 0x7F, spread over the three settings.
    const SCase kCases[] = {
        {"tester", "has blank", "demo", "Passwd"},
        {"tester\r\nSHOW LANGUAGES", "s3cret", "demo", "User"},
        {"tester", "s3cret", "de\"mo", "Project"},
        {"tester", "pass\nword", "demo", "Passwd"},
        {"tester", "pass\tword", "demo", "Passwd"},
        {"te\x1bster", "s3cret", "demo", "User"},
        {"tester", "s3cret", "de\x7Fmo", "Project"},
    };
    for (const SCase& c : kCases) {
        // The server could play the complete script, so if a bad setting slipped through, the load
        // would succeed and the language count below would be 2.
        FakeDatabase server(Script());
        Address(server.Port(), c.user, c.password, c.project);
        Fresh();
        CLocalizationPack pack("remote");
        const std::string out = Fresh();
        EXPECT_EQ(0u, pack.GetLanguageCount());
        EXPECT_TRUE(Contains(out, std::string("Remote database setting \"") + c.setting + "\"")) << out;
        EXPECT_TRUE(Contains(out, "<LOAD_ERROR> Can't connect to remote database\n"));
        EXPECT_FALSE(Contains(out, c.password));
        // Stricter than looking for a missing LOGIN: the settings are checked before a connection
        // is even opened.
        EXPECT_FALSE(server.WasConnected()) << c.setting;
    }
    // A language name with a line end in it is not requested either.
    FakeDatabase server(Script());
    Address(server.Port());
    Config().SetString("language", "cz\nSHOW LANGUAGES");
    CLocalizationPack pack("remote");
    EXPECT_TRUE(Contains(Fresh(), "Language name holds a line end"));
    // The language name is first needed for GET PACKAGES, so LOGIN and VERSION have already gone
    // out when it is refused. Neither the GET nor the line hidden in the name may follow them.
    EXPECT_EQ((std::vector<std::string>{"LOGIN tester s3cret demo localization", "VERSION"}), server.Requests());
}

// Every case starts from a new, empty pack, so whatever arrived before the fault is kept, unlike
// in a reload of a pack that already holds languages.
TEST_F(LocalizationRemoteTest, FailingExchangesFailTheLoadWithTheirReports) {
    struct SCase {
        const char* name;
        std::vector<std::pair<std::string, std::string>> script;
        const char* report;
        unsigned languages;  // kept by the pack, which held none
    };
    // Cases expecting 0 languages fail at or before the language list; those expecting 1 have
    // received the list and fail in the packages. An odd byte length can't be UTF-16, whose units
    // take two bytes. 2000000000 is even, so it has to be refused for its size. In "AAAAA" the
    // fifth character stands alone and carries six bits, too few for a byte.
    const SCase kCases[] = {
        {"login refused", {{"LOGIN ", "RC: 0\n\n"}}, "Unable to login to remote database", 0},
        {"status garbled", {{"LOGIN ", "OK then\n\n"}}, "Unable to login to remote database", 0},
        {"other version", Script("2.0"), "version of loacalizaiton module doesn't match", 0},
        {"negative length", OneLanguage(Ok(Packages("D", "K", "bytea -4 \"AAAA\""))),
         "Bad byte length -4 of remote text \"K\"", 1},
        {"odd length", OneLanguage(Ok(Packages("D", "K", "bytea 3 \"AAAA\""))),
         "Bad byte length 3", 1},
        {"huge length", OneLanguage(Ok(Packages("D", "K", "bytea 2000000000 \"AAAA\""))),
         "Bad byte length 2000000000", 1},
        {"record cut",
         OneLanguage(Ok("PACKAGES array 1 PACKAGE record NAME varchar \"D\" LIST_OF_STR_RES array 1 STR_RES record "
                     "KEY varchar \"K\" LOCALE")),
         "Failed load languages from load stream", 1},
        {"list refused", {{"LOGIN ", Ok("")}, {"VERSION", Ok("1.0")}, {"SHOW", "RC: 0\n\n"}},
         "Failed to create load stream from socket stream", 0},
        {"list garbled", {{"LOGIN ", Ok("")}, {"VERSION", Ok("1.0")}, {"SHOW", Ok("LANGUAGES vector")}},
         "Failed to load languages from load stream", 0},
        {"not base64", OneLanguage(Ok(Packages("D", "K", "bytea 2 \"AA!A\""))),
         "Invalid Base64 text of remote text \"K\"", 1},
        {"padding inside", OneLanguage(Ok(Packages("D", "K", "bytea 2 \"A=AA\""))),
         "Invalid Base64 text of remote text \"K\"", 1},
        {"single character group", OneLanguage(Ok(Packages("D", "K", "bytea 2 \"AAAAA\""))),
         "Invalid Base64 text of remote text \"K\"", 1},
    };
    for (const SCase& c : kCases) {
        FakeDatabase server(c.script);
        Address(server.Port());
        Fresh();
        CLocalizationPack pack("remote");
        const std::string out = Fresh();
        EXPECT_TRUE(Contains(out, c.report)) << c.name << ": " << out;
        // Bad data from a server is an ordinary error to report; it must not reach an assertion in
        // the parser.
        EXPECT_FALSE(Contains(out, "<FATAL_ASSERT>")) << c.name;
        EXPECT_FALSE(Contains(out, "s3cret")) << c.name;
        // The languages listed are kept; no text that failed is, so lookups answer the key.
        EXPECT_EQ(c.languages, pack.GetLanguageCount()) << c.name;
        // Holds for both kinds of case: with no language at all, and with a language whose only
        // record failed, the lookup answers with the key.
        EXPECT_EQ(u"K", Look(pack, "D", "K")) << c.name;
    }
}

TEST_F(LocalizationRemoteTest, ServerThatStopsAnsweringFailsTheLoadNamingTheStepAndKeepsThePack) {
    // Declared outside the block so that the pack outlives the server it was loaded from. All the
    // failing loads below run on this one pack, which must still hold its two languages after each
    // of them.
    std::unique_ptr<CLocalizationPack> pack;
    {
        FakeDatabase server(Script());
        Address(server.Port());
        pack = std::make_unique<CLocalizationPack>("remote");
    }
    ASSERT_EQ(2u, pack->GetLanguageCount());
    struct SCase {
        const char* name;
        std::string greeting;
        std::vector<std::pair<std::string, std::string>> script;
        const char* step;
    };
    // A step is over only when its last line is complete. "hello" without a line end is not yet a
    // greeting, and "RC: 1\n" still lacks the payload line. An empty answer, or a request with no
    // entry in the script, keeps the server silent while the connection stays open.
    const SCase kCases[] = {
        {"never speaks", "", {}, "waiting for the greeting"},
        {"greeting without line end", "hello", {}, "waiting for the greeting"},
        {"no answer to LOGIN", "hello\n", {{"LOGIN ", ""}}, "waiting for the answer to LOGIN"},
        {"status without payload", "hello\n", {{"LOGIN ", "RC: 1\n"}}, "waiting for the answer to LOGIN"},
        {"no languages", "hello\n", {{"LOGIN ", Ok("")}, {"VERSION", Ok("1.0")}},
         "waiting for the answer to SHOW LANGUAGES"},
        {"no packages", "hello\n", OneLanguage(""), "waiting for the answer to GET PACKAGES"},
    };
    // The common start of the report, used in two ways: alone it tells that some limit passed, and
    // with the step appended it tells that the right one did.
    const std::string kPassed = "<ERROR> Remote database: time limit of 50 ms passed while ";
    for (const SCase& c : kCases) {
        // The steps before the silent one come through within the 50 ms only when the machine
        // runs the server's thread in time: a load whose limit passed at an earlier step says
        // nothing of the code, and is tried again with a fresh server.
        std::string out;
        // The attempt is repeated only if a limit passed at another step than the expected one.
        // Output without any time limit report ends the loop as well, and the check after it then
        // fails, so a missing report isn't hidden by retrying.
        EXPECT_TRUE(test_support::WaitUntil([&] {
            FakeDatabase server(c.script, c.greeting);
            Address(server.Port());
            // Must follow Address(), which sets the limit to the patient value. The limit of the
            // whole load stays at that value, so it is the single wait that runs out.
            Config().GetStruct("RemoteDataAddr", true)->SetInt("TimeLimitMs", 50);
            Fresh();
            EXPECT_EQ(-1, pack->Load(false)) << c.name;
            out = Fresh();
            return !Contains(out, kPassed) || Contains(out, kPassed + c.step + "\n");
        })) << c.name;
        EXPECT_TRUE(Contains(out, kPassed + c.step + "\n")) << c.name << ": " << out;
        EXPECT_FALSE(Contains(out, "s3cret")) << c.name;
        EXPECT_EQ(2u, pack->GetLanguageCount()) << c.name;
        EXPECT_EQ(u"Budi\u017E", Look(*pack, "Dialog", "OK")) << c.name;
    }
    // A listener that never takes the connection.
    test_support::FullListener full;
    // The limit covers the connection attempt as well as the waits for answers: here no greeting
    // can be waited for, because the connection is never made.
    Address(full.Port());
    Config().GetStruct("RemoteDataAddr", true)->SetInt("TimeLimitMs", 50);
    Fresh();
    EXPECT_EQ(-1, pack->Load(false));
    const std::string out = Fresh();
    EXPECT_TRUE(Contains(out, "<ERROR> Remote database: time limit of 50 ms passed while connecting\n")) << out;
    EXPECT_TRUE(Contains(out, "<LOAD_ERROR> Can't connect to remote database\n"));
    EXPECT_EQ(2u, pack->GetLanguageCount());
}

// A reload either replaces the whole pack or changes nothing. Every case breaks the exchange at
// some point from the login to the second package list, and afterwards the pack is compared record
// by record with its first load.
TEST_F(LocalizationRemoteTest, FailedReloadKeepsThePackExactlyAsItWas) {
    std::unique_ptr<CLocalizationPack> pack = ScriptPack();
    ExpectScriptPack(*pack, "first load");
    // Differs from the Czech text already loaded. If the first language were stored before the
    // second had arrived, the lookup would give this text and ExpectScriptPack() would notice.
    const std::string otherCzech = Ok(Packages("Dialog", "OK", Bytea(u"jin\u00E9")));
    struct SCase {
        const char* name;
        std::vector<std::pair<std::string, std::string>> script;
        std::vector<std::string> reports;
        bool closed;  // reported as a closed connection, not as a missing stream
    };
    // Where a script has an entry for "GET PACKAGES \"czech\"" followed by one for "GET", the
    // first serves Czech and the second is left for English, which puts the fault in the second
    // language.
    const SCase kCases[] = {
        {"garbage packages",
         TwoLanguages({{"GET", Ok("PACKAGES array 1 PACKAGE garbage")}}),
         {"<LOAD_ERROR> Failed load languages from load stream\n",
          "<LOAD_ERROR> Remote localization failed at GET PACKAGES \"czech\"; the pack stays as it was\n"},
         false},
        {"garbage in the second language",
         TwoLanguages({{"GET PACKAGES \"czech\"", otherCzech}, {"GET", Ok("PACKAGES array 1 PACKAGE garbage")}}),
         {"<LOAD_ERROR> Remote localization failed at GET PACKAGES \"english\"; the pack stays as it was\n"},
         false},
        {"packages refused",
         TwoLanguages({{"GET", "RC: 0\n\n"}}),
         {"Failed to create load stream from socket stream", "failed at GET PACKAGES \"czech\";"},
         false},
        {"languages garbled",
         {{"LOGIN ", Ok("")}, {"VERSION", Ok("1.0")}, {"SHOW", Ok("LANGUAGES vector")}},
         {"<LOAD_ERROR> Failed to load languages from load stream\n", "failed at SHOW LANGUAGES;"},
         false},
        {"closed on the second package list",
         TwoLanguages({{"GET PACKAGES \"czech\"", otherCzech}, {"GET", FakeDatabase::kHangUp}}),
         {"<ERROR> Remote database closed the connection while waiting for the answer to GET PACKAGES\n",
          "failed at GET PACKAGES \"english\";"},
         true},
        {"closed on the language list",
         {{"LOGIN ", Ok("")}, {"VERSION", Ok("1.0")}, {"SHOW", FakeDatabase::kHangUp}},
         {"<ERROR> Remote database closed the connection while waiting for the answer to SHOW LANGUAGES\n",
          "failed at SHOW LANGUAGES;"},
         true},
        {"closed on login",
         {{"LOGIN ", FakeDatabase::kHangUp}},
         {"<ERROR> Remote database closed the connection while waiting for the answer to LOGIN\n",
          "<LOAD_ERROR> Can't connect to remote database\n"},
         true},
    };
    // The cases share one pack on purpose: each failed load has to leave it in the state the next
    // case starts from.
    for (const SCase& c : kCases) {
        FakeDatabase server(c.script);
        Address(server.Port());
        Fresh();
        EXPECT_EQ(-1, pack->Load(false)) << c.name;
        const std::string out = Fresh();
        for (const std::string& report : c.reports) EXPECT_TRUE(Contains(out, report)) << c.name << ": " << out;
        if (c.closed) {
            // A lost connection is reported once, as what it is; the missing stream that follows
            // from it must not appear as a second error.
            EXPECT_FALSE(Contains(out, "Failed to create load stream")) << c.name;
        }
        ExpectScriptPack(*pack, c.name);
    }
}

// A script naming as many languages as a list may, each answered at once with one package.
std::vector<std::pair<std::string, std::string>> ManyLanguagesAnsweredAtOnce() {
    // 256 is the most languages the pack accepts, so this list, with the names l0 to l255, is just
    // within the bound and isn't refused for its size.
    std::string languages = "LANGUAGES array 256";
    for (int i = 0; i < 256; ++i) languages += " LANGUAGE varchar \"l" + std::to_string(i) + "\"";
    languages += " END_OF_LANGUAGES";
    // The single "GET" entry matches the start of every package request, so it serves all 256
    // languages.
    return {{"LOGIN ", Ok("")}, {"VERSION", Ok("1.0")}, {"SHOW", Ok(languages)}, {"GET", Ok(Packages("Dialog", "OK", Bytea(u"x")))}};
}

TEST_F(LocalizationRemoteTest, LoadEndsAtItsOwnTimeLimitWhateverEachWaitTakes) {
    std::unique_ptr<CLocalizationPack> pack = ScriptPack();
    // As many languages as a list may name, each answered at once: no wait comes near its
    // limit of minutes, but the whole exchange (hundreds of requests) takes far longer than the
    // load's 1 ms. Whichever step it passes in, the load ends there and the pack stays.
    FakeDatabase server(ManyLanguagesAnsweredAtOnce());
    // Only the load limit is short. Since each wait may take minutes, an end after 1 ms can come
    // only from the limit on the whole load.
    LimitEachWaitAndTheLoad(server, test_support::kPatienceMs, 1);
    Fresh();
    EXPECT_EQ(-1, pack->Load(false));
    const std::string out = Fresh();
    EXPECT_TRUE(Contains(out, "<ERROR> Remote database: load time limit of 1 ms passed while ")) << out;
    // The two reports differ in the word "load" after the colon, so this text isn't contained in
    // the one expected above.
    EXPECT_FALSE(Contains(out, "<ERROR> Remote database: time limit of "));
    // A complete exchange has 3 requests before the packages and 256 for them, 259 in all.
    EXPECT_LT(server.Requests().size(), 259u);  // the last languages were never asked for
    ExpectScriptPack(*pack, "after the load time limit");
}

// An empty pack has nothing to protect, so a failed load still keeps what it could read. A fault
// in one language's answer leaves the connection usable, and the load continues with the next
// language, though its result remains -1.
TEST_F(LocalizationRemoteTest, FailedLoadIntoAnEmptyPackKeepsWhatCameThroughAndAsksForEveryLanguage) {
    const std::string kThree =
        "LANGUAGES array 3 LANGUAGE varchar \"czech\" LANGUAGE varchar \"english\" LANGUAGE varchar \"german\" "
        "END_OF_LANGUAGES";
    const std::string czech = Ok(Packages("Dialog", "OK", Bytea(u"Budi\u017E")));
    const std::string german = Ok(Packages("Dialog", "OK", Bytea(u"Gut")));
    // A package list whose first package is whole and whose second breaks off in a record.
    const std::string englishCut =
        Ok("PACKAGES array 2 PACKAGE record NAME varchar \"Menu\" LIST_OF_STR_RES array 1 STR_RES record KEY varchar "
           "\"File\" LOCALE " + Bytea(u"File!") + " END_OF_STR_RES END_OF_LIST_OF_STR_RES END_OF_PACKAGE "
           "PACKAGE record NAME varchar \"Dialog\" LIST_OF_STR_RES array 2 STR_RES record KEY varchar \"Yes\" "
           "LOCALE " + Bytea(u"Yes!") + " END_OF_STR_RES STR_RES record KEY varchar \"OK\" LOCALE bytea 3 \"AAAA\"");
    struct SCase {
        const char* name;
        std::string english;  // the answer to GET PACKAGES "english"
        std::vector<std::string> reports;
        std::vector<std::pair<std::string, std::u16string>> englishLookups;  // Dialog/... or Menu/File
    };
    // In the last case the package Menu is whole, while Dialog breaks at its second record, whose
    // length of 3 is odd. So File and Yes have their texts, and OK is answered with its key.
    const SCase kCases[] = {
        {"garbage",
         Ok("PACKAGES array 1 PACKAGE garbage"),
         {"<LOAD_ERROR> Failed load languages from load stream\n"},
         {{"OK", u"OK"}}},
        {"refused", "RC: 0\n\n", {"Failed to create load stream from socket stream"}, {{"OK", u"OK"}}},
        // What came before the fault stays: a whole package, and the records of a broken one.
        {"cut", englishCut, {"Bad byte length 3"}, {{"File", u"File!"}, {"Yes", u"Yes!"}, {"OK", u"OK"}}},
    };
    for (const SCase& c : kCases) {
        FakeDatabase server({{"LOGIN ", Ok("")},
                             {"VERSION", Ok("1.0")},
                             {"SHOW", Ok(kThree)},
                             {"GET PACKAGES \"czech\"", czech},
                             {"GET PACKAGES \"english\"", c.english},
                             {"GET PACKAGES \"german\"", german}});
        Address(server.Port());
        // With loading disabled the constructor leaves the pack empty, and the load can be run
        // explicitly to see its result. The switch is static and affects other packs too, so it is
        // turned on again right after the constructor, before Load() is called.
        CLocalizationPack::SetLoadingEnabled(false);
        CLocalizationPack pack("remote");
        CLocalizationPack::SetLoadingEnabled(true);
        Fresh();
        EXPECT_EQ(-1, pack.Load(true)) << c.name;
        const std::string out = Fresh();
        for (const std::string& report : c.reports) EXPECT_TRUE(Contains(out, report)) << c.name << ": " << out;
        // The line ends right after the request's name. The words "the pack stays as it was"
        // belong to a reload that kept older content and would be untrue here.
        EXPECT_TRUE(Contains(out, "<LOAD_ERROR> Remote localization failed at GET PACKAGES \"english\"\n"))
            << c.name << ": " << out;
        EXPECT_FALSE(Contains(out, "the pack stays as it was")) << c.name;
        // The load went on to the language after the failing one.
        EXPECT_EQ((std::vector<std::string>{"LOGIN tester s3cret demo localization", "VERSION", "SHOW LANGUAGES",
                                            "GET PACKAGES \"czech\"", "GET PACKAGES \"english\"",
                                            "GET PACKAGES \"german\""}),
                  server.Requests())
            << c.name;
        // The broken language keeps its place in the list, so the indices used below follow the
        // server's order: 1 is English and 2 is German.
        ASSERT_EQ(3u, pack.GetLanguageCount()) << c.name;
        EXPECT_STREQ("czech", pack.GetCurrentLanguage().GetText()) << c.name;
        EXPECT_EQ(u"Budi\u017E", Look(pack, "Dialog", "OK")) << c.name;
        ASSERT_TRUE(pack.SwitchLanguage(1));
        for (const auto& lookup : c.englishLookups)
            EXPECT_EQ(lookup.second, Look(pack, lookup.first == "File" ? "Menu" : "Dialog", lookup.first.c_str()))
                << c.name << ": " << lookup.first;
        ASSERT_TRUE(pack.SwitchLanguage(2));
        EXPECT_EQ(u"Gut", Look(pack, "Dialog", "OK")) << c.name;
    }
}

// The third entry has the type "array" where a varchar belongs, so the list breaks after two good
// names. Both are still asked for, but the load counts as failed even though their packages arrive
// without a fault.
TEST_F(LocalizationRemoteTest, FailedLoadIntoAnEmptyPackAsksForTheLanguagesListedBeforeTheListBroke) {
    FakeDatabase server({{"LOGIN ", Ok("")},
                         {"VERSION", Ok("1.0")},
                         {"SHOW", Ok("LANGUAGES array 3 LANGUAGE varchar \"czech\" LANGUAGE varchar \"english\" "
                                     "LANGUAGE array")},
                         {"GET PACKAGES \"czech\"", Ok(Packages("Dialog", "OK", Bytea(u"Budi\u017E")))},
                         {"GET PACKAGES \"english\"", Ok(Packages("Dialog", "OK", Bytea(u"Fine")))}});
    Address(server.Port());
    CLocalizationPack::SetLoadingEnabled(false);
    CLocalizationPack pack("remote");
    CLocalizationPack::SetLoadingEnabled(true);
    Fresh();
    EXPECT_EQ(-1, pack.Load(true));
    const std::string out = Fresh();
    EXPECT_TRUE(Contains(out, "<LOAD_ERROR> Failed to load languages from load stream\n")) << out;
    // The step named is the one that failed first, although the package requests after it went
    // well.
    EXPECT_TRUE(Contains(out, "<LOAD_ERROR> Remote localization failed at SHOW LANGUAGES\n")) << out;
    ASSERT_EQ(2u, pack.GetLanguageCount());
    EXPECT_EQ(u"Budi\u017E", Look(pack, "Dialog", "OK"));
    ASSERT_TRUE(pack.SwitchLanguage(1));
    EXPECT_EQ(u"Fine", Look(pack, "Dialog", "OK"));
}

// Contrast with a garbled answer, after which the load goes on: with the connection gone, further
// requests could only fail, so the rest are counted in one report instead of each giving an error.
TEST_F(LocalizationRemoteTest, FailedLoadIntoAnEmptyPackAsksNoMoreOnceTheConnectionIsLost) {
    // The server closes the connection at the second language: the third is never asked
    // for, and the languages are kept, the first with its strings.
    FakeDatabase server({{"LOGIN ", Ok("")},
                         {"VERSION", Ok("1.0")},
                         {"SHOW", Ok("LANGUAGES array 3 LANGUAGE varchar \"czech\" LANGUAGE varchar \"english\" "
                                     "LANGUAGE varchar \"german\" END_OF_LANGUAGES")},
                         {"GET PACKAGES \"czech\"", Ok(Packages("Dialog", "OK", Bytea(u"Budi\u017E")))},
                         {"GET PACKAGES \"english\"", FakeDatabase::kHangUp}});
    Address(server.Port());
    CLocalizationPack::SetLoadingEnabled(false);
    CLocalizationPack pack("remote");
    CLocalizationPack::SetLoadingEnabled(true);
    Fresh();
    EXPECT_EQ(-1, pack.Load(true));
    const std::string out = Fresh();
    EXPECT_TRUE(Contains(out, "<ERROR> Remote database closed the connection while waiting for the answer to GET "
                              "PACKAGES\n"))
        << out;
    EXPECT_TRUE(Contains(out, "<LOAD_ERROR> Remote localization failed at GET PACKAGES \"english\"\n"));
    EXPECT_TRUE(Contains(out, "<LOAD_ERROR> Remote localization: the connection is lost, languages not asked for: "
                              "1\n"))
        << out;
    // An echoed request starts with "> ", so this looks for the request itself and not for the
    // language's name elsewhere in the output.
    EXPECT_FALSE(Contains(out, "> GET PACKAGES \"german\"")) << out;
    EXPECT_FALSE(Contains(out, "Failed to create load stream")) << out;
    EXPECT_EQ((std::vector<std::string>{"LOGIN tester s3cret demo localization", "VERSION", "SHOW LANGUAGES",
                                        "GET PACKAGES \"czech\"", "GET PACKAGES \"english\""}),
              server.Requests());
    ASSERT_EQ(3u, pack.GetLanguageCount());
    EXPECT_EQ(u"Budi\u017E", Look(pack, "Dialog", "OK"));
    // Both remaining languages are listed without packages: English because its answer never came,
    // German because it was never asked for.
    EXPECT_EQ(0u, pack.GetLanguage(1).packages.Size());
    EXPECT_EQ(0u, pack.GetLanguage(2).packages.Size());
}

TEST_F(LocalizationRemoteTest, FailedLoadIntoAnEmptyPackEndsAtItsOwnTimeLimit) {
    // Hundreds of languages answered at once take far longer than the load's 1 ms: once it has
    // passed, no further language is asked for, whichever step it passed in.
    FakeDatabase server(ManyLanguagesAnsweredAtOnce());
    // The waits keep their patient limit, so the report below has to be that of the load limit.
    LimitEachWaitAndTheLoad(server, test_support::kPatienceMs, 1);
    CLocalizationPack::SetLoadingEnabled(false);
    CLocalizationPack pack("remote");
    CLocalizationPack::SetLoadingEnabled(true);
    Fresh();
    EXPECT_EQ(-1, pack.Load(true));
    const std::string out = Fresh();
    EXPECT_TRUE(Contains(out, "<ERROR> Remote database: load time limit of 1 ms passed while ")) << out;
    // The languages fetched are the first ones, and at most one more was asked for.
    unsigned fetched = 0;
    while (fetched < pack.GetLanguageCount() && pack.GetLanguage(fetched).packages.Size() == 1) ++fetched;
    // The loop above counts the unbroken run of loaded languages from the start. Any package found
    // beyond it would mean that a language was skipped and a later one still fetched.
    for (unsigned i = fetched; i < pack.GetLanguageCount(); ++i)
        EXPECT_EQ(0u, pack.GetLanguage(i).packages.Size()) << i;
    unsigned asked = 0;
    // rfind with position 0 matches only at the start of the request, and the comparison adds 1 or
    // 0. LOGIN, VERSION and SHOW LANGUAGES are left out this way.
    for (const std::string& request : server.Requests()) asked += request.rfind("GET", 0) == 0;
    // One request may be out when the limit passes, and its answer is then lost: with 5 languages
    // fetched, 5 or 6 were asked for. If the limit passes before the list arrives, both counts are
    // 0 and the check still holds.
    EXPECT_LE(asked, fetched + 1);
    EXPECT_LT(asked, 256u);
}

TEST_F(LocalizationRemoteTest, LanguageListOverItsBoundIsRefusedBeforeAnyPackageIsAsked) {
    std::unique_ptr<CLocalizationPack> pack = ScriptPack();
    std::string entries = "LANGUAGES array 2";  // the count understates the list
    // The loop includes the bound itself and so writes 257 entries, l0 to l256, one more than
    // allowed.
    for (unsigned i = 0; i <= CLocalizationPack::kMaxRemoteLanguages; ++i)
        entries += " LANGUAGE varchar \"l" + std::to_string(i) + "\"";
    entries += " END_OF_LANGUAGES";
    // The two lists test the bound from both sides. The first announces 300000 languages but names
    // only two, so the count alone must be refused; the second announces 2, so the entries have to
    // be counted as they are read.
    const std::string kLists[] = {
        "LANGUAGES array 300000 LANGUAGE varchar \"a\" LANGUAGE varchar \"b\" END_OF_LANGUAGES",
        entries,
    };
    for (const std::string& list : kLists) {
        FakeDatabase server({{"LOGIN ", Ok("")},
                             {"VERSION", Ok("1.0")},
                             {"SHOW", Ok(list)},
                             {"GET", Ok(Packages("Dialog", "OK", Bytea(u"x")))}});
        Address(server.Port());
        Fresh();
        // Only the first 40 characters go into the message, which is enough to tell the lists
        // apart without printing hundreds of names.
        EXPECT_EQ(-1, pack->Load(false)) << list.substr(0, 40);
        const std::string out = Fresh();
        EXPECT_TRUE(Contains(out, "<LOAD_ERROR> Remote database lists more than 256 languages\n")) << out;
        EXPECT_TRUE(Contains(out, "failed at SHOW LANGUAGES;"));
        // The requests stop at SHOW LANGUAGES although the script has an answer ready for GET, so
        // the refusal comes before any package is fetched.
        EXPECT_EQ((std::vector<std::string>{"LOGIN tester s3cret demo localization", "VERSION", "SHOW LANGUAGES"}),
                  server.Requests());
        ExpectScriptPack(*pack, list.substr(0, 40));
    }
}

// Terminals act on such bytes, for example by clearing the screen or changing the window title.
// They are planted in the greeting, the status line, the payload and a language name, which covers
// each kind of line the pack prints from the server.
TEST_F(LocalizationRemoteTest, ControlBytesFromTheServerAreEscapedOnTheConsole) {
    FakeDatabase server({{"LOGIN ", "RC: 1\x07\n\x1b[2Jwelcome\r\n"},
                         {"VERSION", Ok("1.0")},
                         {"SHOW", Ok("LANGUAGES array 1 LANGUAGE varchar \"c\x1bz\" END_OF_LANGUAGES")},
                         {"GET", Ok(Packages("D", "K", "bytea 0 \"\""))}},
                        "hi \x1b]0;title\x07\n");
    Address(server.Port());
    CLocalizationPack pack("remote");
    const std::string out = Fresh();
    // Escaping concerns the printed form only: the load goes through, even with a bell byte after
    // the status code.
    EXPECT_EQ(1u, pack.GetLanguageCount());
    EXPECT_TRUE(Contains(out, "<INFO> hi \\x1B]0;title\\x07\n")) << out;
    EXPECT_TRUE(Contains(out, "<INFO> RC: 1\\x07\n"));
    // The carriage return before the line end counts as part of the line and is shown as \x0D,
    // while the line feed only ends it.
    EXPECT_TRUE(Contains(out, "<INFO> \\x1B[2Jwelcome\\x0D\n"));
    // The name came from the server in the list and is printed again as part of the pack's own
    // request, so echoed requests need the same escaping.
    EXPECT_TRUE(Contains(out, "<INFO> > GET PACKAGES \"c\\x1Bz\"\n"));
    EXPECT_FALSE(Contains(out, "\x1b"));
    EXPECT_FALSE(Contains(out, "\x07"));
}

TEST_F(LocalizationRemoteTest, OverlongLineFromTheServerEndsTheConnection) {
    // Has to be set before the pack is built, because the constructor already loads. The list line
    // with its 2000 characters then exceeds the bound, while the short answers before it stay
    // below.
    CLocalizationPack::SetMaxRemoteLine(1000);
    FakeDatabase server({{"LOGIN ", Ok("")},
                         {"VERSION", Ok("1.0")},
                         {"SHOW", Ok("LANGUAGES array 1 LANGUAGE varchar \"" + std::string(2000, 'x') +
                                     "\" END_OF_LANGUAGES")}});
    Address(server.Port());
    CLocalizationPack pack("remote");
    const std::string out = Fresh();
    EXPECT_TRUE(Contains(out, "<ERROR> Remote database sent a line longer than 1000 bytes\n")) << out;
    // Unlike a connection closed by the server, this end is also reported as a missing stream.
    EXPECT_TRUE(Contains(out, "Failed to create load stream from socket stream"));
    EXPECT_EQ(0u, pack.GetLanguageCount());
}

TEST_F(LocalizationRemoteTest, WithoutSocketsTheLoadFailsAndThePackStaysAsItWas) {
    // Undoes the start made in SetUp(), so the load finds no sockets to work with.
    platform::StopSockets();
    // The pack first needs content that a failed load could damage. Without sockets that can't
    // come from a server, so remote loading is turned off and the pack is read from a file.
    Config().SetBool("useremotedata", false);
    localization_test::WritePack("pack.kvfs",
                                 {{"LanguageIndex.txt", "LOCALIZATION_PACK LANGUAGE \"cz\" FILE \"cz.txt\" "
                                                        "END_OF_LANGUAGE END_OF_LOCALIZATION_PACK"},
                                  {"cz.txt", localization_test::Utf16File(
                                                 u"LIST_OF_STR_RES STR_RES ID \"D/K\" LOCALE \"v\" END_OF_STR_RES "
                                                 u"END_OF_LIST_OF_STR_RES")}});
    // The ID "D/K" in the file becomes package D and key K, the pair looked up at the end.
    CLocalizationPack pack("pack.kvfs");
    ASSERT_EQ(1u, pack.GetLanguageCount());
    // Turned on only now, so that the constructor read the file and the following Load() goes to
    // the remote source.
    Config().SetBool("useremotedata", true);
    Fresh();
    EXPECT_EQ(-1, pack.Load(false));
    const std::string out = Fresh();
    EXPECT_TRUE(Contains(out, "Unable to init stream socket in Localization Pack")) << out;
    EXPECT_TRUE(Contains(out, "<LOAD_ERROR> Can't connect to remote database\n"));
    EXPECT_EQ(1u, pack.GetLanguageCount());
    // The text v differs from the key K, so this shows that the record itself survived and that
    // the lookup didn't fall back to the key.
    EXPECT_EQ(u"v", Look(pack, "D", "K"));
}

}  // namespace
