#include "libkestle/core/app/Timer.h"
#include "libkestle/core/texanim/TexAnimFrameLengths.h"
#include "libkestle/core/texanim/TexAnimScript.h"
#include "libkestle/core/texanim/TexAnimScriptReads.h"
#include "tests/libkestle/core/texanim/TexAnimTestSupport.h"

#include <cctype>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace texanim_test;

namespace {

// A script file in short: its header ("B" bound to real time, "U" unbound, "L" looping), then
// its entries: "a" a FRAME of image a.tga, "a20" a T_FRAME 20 of it, "@n" a frame naming the
// script n.anim ("@n40" timed), "!" a key that fails the read there.
std::string ScriptText(const std::string& shorthand) {
    std::istringstream words(shorthand);
    std::string word;
    std::string header;
    std::string frames;
    while (words >> word) {
        if (word == "B") {
            header += " BIND_TO_REAL_TIME";
        } else if (word == "U") {
        } else if (word == "L") {
            header += " LOOP 1";
        } else if (word == "!") {
            frames += "BAD_KEY\n";
        } else {
            const bool script = word[0] == '@';
            const std::size_t from = script ? 1 : 0;
            std::size_t digits = from;
            while (digits < word.size() && (std::isalpha(static_cast<unsigned char>(word[digits])) != 0)) ++digits;
            const std::string file = word.substr(from, digits - from) + (script ? ".anim" : ".tga");
            const std::string length = word.substr(digits);
            frames += (length.empty() ? std::string("FRAME") : "T_FRAME " + length) + " TEXTURE FILE_NAME \"" + file +
                      "\" END_OF_TEXTURE\n";
        }
    }
    return "TEX_ANIMATION \"pin\"\n" + header + "\nTEX_ANIMATION_DATA\n" + frames +
           "END_OF_TEX_ANIMATION_DATA\nEND_OF_TEX_ANIMATION\n";
}

// Two letters for i below 676, so that shorthand names (letters only) can be many.
std::string TwoLetters(int i) { return std::string{char('a' + i / 26), char('a' + i % 26)}; }

// A row: script files (name without ".anim", shorthand) and the steps, words in turn:
//   "z"      a holder makes the script z.anim (its length is noted at once)
//   "-z"     the holder of z.anim made last releases it
//   "|"      the load ends and the next begins (the reads kept are forgotten)
//   "a=50"   a holder of image a.tga sets its length
//   "a@.5"   a holder of image a.tga sets its time to that part of its length
//   "z:90"   the holder of z.anim made last sets its length (an unbound script shares it out)
//   "+3"     the timer moves on three times
//   "G"      the frames are put in their groups now
//   "?"      everything held is looked at
// At the end everything held is looked at, then played on twelve times.
struct SRow {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    std::string steps;
};

}  // namespace

class TexAnimFrameLengthsPinTest : public WithManagers {
protected:
    void SetUp() override {
        WithManagers::SetUp();
        for (const char* name : {"a.tga", "b.tga", "c.tga", "d.tga"}) WriteTga(name);
        app_->GetFrameTimer()->Update(1);  // from now on the timer fires once per Update(10)
    }

    static std::string State(CTexAnimBasic* anim) {
        std::string text = std::string(anim->IsPlaying() ? "P" : "s") + std::to_string(anim->GetTime()) + "/" +
                           std::to_string(anim->GetLength());
        if (anim->GetKind() != TAK_SCRIPT) return text;
        auto* script = static_cast<CTexAnimScript*>(anim);
        text += " #" + std::to_string(script->GetCurrentFrame()) + " [";
        for (unsigned i = 0; i < script->GetFrameCount(); ++i) text += State(script->GetFrame(i)) + "; ";
        return text + "]";
    }

    // What holders see running row's steps, their scripts made while reads are kept (as a
    // model's materials make them) or each reading its file.
    std::string Run(const SRow& row, bool kept) {
        for (const auto& [name, shorthand] : row.files) WriteTestFile(name + ".anim", ScriptText(shorthand));
        std::vector<CTexAnimBasic*> images;
        for (const char* name : {"a.tga", "b.tga", "c.tga", "d.tga"}) images.push_back(manager_->Get(*Named(name), true));
        std::vector<std::pair<std::string, CTexAnimBasic*>> held;
        std::string seen;
        const auto look = [&](const std::string& when) {
            seen += when + "\n";
            for (const auto& [name, anim] : held) seen += "  " + name + " " + State(anim) + "\n";
            for (CTexAnimBasic* image : images) seen += "  " + State(image) + "\n";
        };
        {
            std::optional<CTexAnimScriptReads> reads;
            if (kept) reads.emplace();
            std::istringstream words(row.steps);
            std::string word;
            while (words >> word) {
                const std::size_t at = word.find_first_of("=@");
                if (word == "|") {
                    if (kept) {
                        reads.reset();
                        reads.emplace();
                    }
                } else if (word == "G") {
                    PutTexAnimFramesInGroupsNow();
                } else if (word == "?") {
                    look("look");
                } else if (word[0] == '+') {
                    for (int tick = std::atoi(word.c_str() + 1); tick > 0; --tick) app_->GetFrameTimer()->Update(10);
                } else if (word[0] == '-') {
                    for (auto h = held.rbegin(); h != held.rend(); ++h) {
                        if (h->first != word.substr(1)) continue;
                        manager_->Release(h->second);
                        held.erase(std::next(h).base());
                        break;
                    }
                } else if (word.find(':') != std::string::npos) {
                    for (auto h = held.rbegin(); h != held.rend(); ++h)
                        if (h->first == word.substr(0, word.find(':'))) {
                            h->second->SetLength(std::strtof(word.c_str() + word.find(':') + 1, nullptr));
                            break;
                        }
                } else if (at != std::string::npos && at > 0) {
                    CTexAnimBasic* image = images[static_cast<std::size_t>(word[0] - 'a')];
                    const float value = std::strtof(word.c_str() + at + 1, nullptr);
                    if (word[at] == '=')
                        image->SetLength(value);
                    else
                        image->SetTime(image->GetLength() * value);
                } else {
                    // A failed script is kept as its descriptor, which shared holders would find:
                    // each holder makes its own.
                    bool fails = false;
                    for (const auto& [name, shorthand] : row.files)
                        if (name == word) fails = shorthand.find('!') != std::string::npos;
                    CTexAnimBasic* anim = manager_->Get(*Named((word + ".anim").c_str()), !fails);
                    if (anim == nullptr) {
                        ADD_FAILURE() << word;
                        break;
                    }
                    held.emplace_back(word, anim);
                    seen += word + " made: " + std::to_string(anim->GetLength()) + "\n";
                }
            }
        }
        look("end");
        for (int tick = 1; tick <= 12; ++tick) {
            app_->GetFrameTimer()->Update(10);
            look("tick " + std::to_string(tick));
        }
        for (auto& [name, anim] : held) manager_->Release(anim);
        for (CTexAnimBasic*& image : images) manager_->Release(image);
        EXPECT_EQ(0u, manager_->GetSharedCount());
        EXPECT_EQ(0ull, TexAnimLengthGroups());
        TakeOutput();
        return seen;
    }

    void ExpectKeptAsEach(const SRow& row) {
        const std::string each = Run(row, false);
        const std::string kept = Run(row, true);
        EXPECT_EQ(each, kept) << row.what << ": " << row.steps;
    }
};

// Each row crosses one of the frame lengths' shortcuts, version moves or guards where taking it
// wrongly (or dropping it) changes what holders made from kept reads see: a script's length at
// its make, what it shows under the timer, its frames' and the images' lengths and times. They
// see what holders that each read their file see.
TEST_F(TexAnimFrameLengthsPinTest, KeptReadsGiveWhatEachHoldersReadGives) {
    const SRow rows[] = {
        // o's make is the last change before m's make inside n's read, after n claimed a: the sum
        // after a covering make holds only while nothing changed since the make, and n's claim,
        // noted as m's sum looks, is such a change.
        {"a covering make, then a claim by a script reading while its nested script is made",
         {{"m", "B L a a a"}, {"n", "B L a10 @m12.5"}, {"o", "B L a12.5"}},
         "o m G o G n"},
        // n, read again once the timer moved its own frame (its nested m) on, claims c before
        // its nested m's make: its claims are not the latest, and are no change by n's list.
        {"a read whose claims a make of its list came after",
         {{"m", "B b50 c50"}, {"n", "B c30 @m30"}},
         "n +1 n m | n m"},
        // m's make gives d its 50 again after a holder set it: a make after another change is
        // not one that changes nothing, though every list gives one length.
        {"a make after a holder set a frame's length",
         {{"m", "U L a50 d50"}, {"n", "B d a"}},
         "m n d=30 -m m n m ?"},
        // p, unbound, gives b its entries' 10 and then its share; b set to a time since p's last
        // make: p's make cuts b's time to each length it gives b, as its read does.
        {"a frame played past the shorter of two lengths its script gave it, made again",
         {{"o", "B c50 c50 d12.5"}, {"p", "U c10 b10 b10"}},
         "c=30 o p -o d=10 -o b@.9 p"},
        // n covers m; its holder sets its length, which n shares out anew: the covering sum kept
        // for the two lists holds n's lengths as they were, not as n gives them now.
        {"a covering script sharing its length anew",
         {{"m", "B L b"}, {"n", "U L c20 a20 b20"}},
         "n m n:10 m n m"},
        // n's holder sets its length, which n shares out to a and b anew: m, made again, sums
        // the share, not what a held before.
        {"an unbound script sharing its length anew between two makes",
         {{"m", "B a"}, {"n", "U a b a"}, {"p", "B L a b"}},
         "p n p m n:20 m"},
        // m, unbound, shares its length out anew over b while b holds the flags n, bound, gave
        // it: b keeps n's flags, and m's next make gives b m's own back, as its read does.
        {"an unbound script sharing its length anew over a frame a bound script took, made again",
         {{"m", "U b a"}, {"n", "B b12.5"}},
         "m n m:10 m"},
        {"the same over frames named twice, made again after the bound script",
         {{"m", "B a b"}, {"n", "U L b a b"}},
         "n m n:10 n"},
        // What m gives b back is what its read gave it, not the share its holder gave it since:
        // b, played past that share, keeps its time.
        {"a frame played past the share an unbound script gave it since its read, made again",
         {{"m", "U b a"}, {"n", "B b50"}},
         "m n m:10 n +1 m"},
        // m and n each give a one length of their own: m's make after n's changes what a holds
        // though every list giving lengths gives one, so o's sum after it is found anew.
        {"makes in turn of two scripts each giving a length of its own to a frame",
         {{"m", "B L a10"}, {"n", "B L a20"}, {"o", "B L a c"}},
         "m n o G m o n o m o"},
        // q claims a, then makes m from its kept read (a's length m's once given back): at q's
        // registration that make, which came after q's claim, is set in a's group before q's
        // claim, so that o's make finds m's length, not q's.
        {"a make nested in a read after the read's claim, then a script summing the claimed frame",
         {{"m", "B b10 a10"}, {"n", "B a20"}, {"o", "B a"}, {"q", "B a20 @m"}},
         "m n o G q o"},
        // The same while a sum looks during q's read (m's make sums its frames): the frames q's
        // read took are put in their groups then, after the makes that came after its claims.
        {"the same, the nested script summing its frames",
         {{"m", "B b a10"}, {"n", "B a20"}, {"o", "B a"}, {"q", "B a20 @m"}, {"r", "B a"}},
         "m n o G q r"},
        // m's make is not yet set in a's group (o's sum after it took the covering sum) when q's
        // read claims a: what a held before that claim is m's length, not what the group says,
        // so q's claim is no change of one frame that o's next sum could add up.
        {"a read claiming a frame while a make over it is not yet set in its group",
         {{"m", "B b10 a10"}, {"n", "B a20"}, {"o", "B a"}, {"q", "B a30"}},
         "m n o G m o q o"},
        // n's holder shares 10 out to d, m's read takes d, a holder plays d to 36: n made again
        // gives d the 50 its entry reads and its read's share, 40, as a read does, not the 10,
        // which would cut d's time.
        {"an unbound script whose holder shared another length out, made again after another read",
         {{"m", "U d20"}, {"n", "U d50"}},
         "n n n:10 m d@.9 n"},
    };
    for (const SRow& row : rows) ExpectKeptAsEach(row);
}

// A list's entries come back as they were added, whether they keep to one length claimed at one
// step after another (kept as the first alone) or not: a claim that skips steps (a nested
// script's claims between two), a length apart, entries given no length between, fewer kept.
TEST(TexAnimListEntriesTest, EntriesComeBackAsAdded) {
    using SEntry = STexAnimListLengths::SEntry;
    struct SCase {
        const char* what;
        std::vector<SEntry> added;  // length 0: resized past the entries so far to one more
        std::size_t keptTo;         // then resized to this many (as many: none dropped)
        std::vector<SEntry> more;
    };
    const SCase cases[] = {
        {"one length, steps in turn", {{20.f, 7}, {20.f, 8}, {20.f, 9}}, 3, {{20.f, 10}}},
        {"a claim that skips steps", {{20.f, 7}, {20.f, 8}, {20.f, 12}, {20.f, 13}}, 4, {}},
        {"a length apart", {{20.f, 7}, {30.f, 8}, {20.f, 9}}, 3, {}},
        {"an entry given no length between", {{20.f, 7}, {0.f, 0}, {20.f, 9}}, 3, {}},
        {"fewer kept, then one more", {{20.f, 7}, {20.f, 8}, {20.f, 9}}, 1, {{20.f, 8}, {25.f, 30}}},
        {"none kept, then others", {{20.f, 7}, {20.f, 8}}, 0, {{40.f, 50}, {40.f, 51}}},
    };
    for (const SCase& c : cases) {
        STexAnimListLengths::CEntries entries;
        std::vector<SEntry> expected;
        for (const SEntry& entry : c.added) {
            if (entry.length == 0.f)
                entries.resize(entries.size() + 1);
            else
                entries.push_back(entry);
            expected.push_back(entry);
        }
        entries.resize(c.keptTo);
        expected.resize(c.keptTo);
        for (const SEntry& entry : c.more) {
            entries.push_back(entry);
            expected.push_back(entry);
        }
        ASSERT_EQ(expected.size(), entries.size()) << c.what;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(expected[i].length, entries[i].length) << c.what << " " << i;
            EXPECT_EQ(expected[i].claimed, entries[i].claimed) << c.what << " " << i;
        }
    }
}

// A script read into its own list again (a read again appends) registers that list again, and
// the list ends once: when no list is left, the frames wait for their groups again, and a read
// made then puts none in a group until a sum or a holder needs them.
// Scripts nesting scripts made again from their reads: what the nested scripts' reads gave
// their frames, and what the script nesting them gave those frames after them as it read, is
// what a read of its own gives, after holders or other reads took the frames since.
TEST_F(TexAnimFrameLengthsPinTest, NestedScriptsMadeAgainGiveWhatTheirReadsGive) {
    const SRow rows[] = {
        // m unbinds its nested n and times it: n shares that length out over b, as no script
        // made from n's read does; n named by itself then gives b the 30 its read gives.
        {"a bound script unbound and timed by the script nesting it, then named by itself",
         {{"m", "U b @n @n12.5"}, {"n", "B b30"}},
         "m n"},
        // A holder set b, which the nested n's read gave its share: m made again makes n's list
        // again, as its read reads n, and b holds the share once more.
        {"a frame of a nested script set by a holder, the script nesting it made again",
         {{"m", "B @n30 c50"}, {"n", "U a30 b20 a50"}},
         "m n b=33.3 m"},
        // n's read takes c from m as m reads: that is what m's read gives, not a change since
        // for m's next make to give back.
        {"a frame that a nested script took while the script nesting it read, made again",
         {{"m", "B c10 a10 @n12.5"}, {"n", "B c20 b"}},
         "m m"},
        {"the same, an unbound script nesting a bound one, named in turn with it",
         {{"m", "U c10 @n a30 @n12.5"}, {"n", "B c10"}},
         "m n m"},
        // n is nested by more scripts made again than are told of its changes: p looks at n's
        // as it makes.
        {"a frame of a script that many scripts nest set by a holder, one of them made again",
         {{"p", "B @n30 c50"}, {"q", "B @n30 c50"}, {"r", "B @n30 c50"}, {"s", "B @n30 c50"},
          {"t", "B @n30 c50"}, {"u", "B @n30 c50"}, {"v", "B @n30 c50"}, {"w", "B @n30 c50"},
          {"x", "B @n30 c50"}, {"n", "U a30 b20 a50"}},
         "p q r s t u v w x p q r s t u v w x b=33.3 p"},
    };
    for (const SRow& row : rows) ExpectKeptAsEach(row);
}

TEST_F(TexAnimFrameLengthsPinTest, AListReadAgainEndsOnceSoThatTheFramesWaitAgain) {
    WriteTestFile("z.anim", ScriptText("B a20 b"));
    CTexAnimBasic* z = manager_->Get(*Named("z.anim"), true);
    ASSERT_EQ(TAK_SCRIPT, z->GetKind());
    EXPECT_EQ(0, static_cast<CTexAnimScript*>(z)->LoadFromFile(*Named("z.anim")));
    EXPECT_EQ(4u, static_cast<CTexAnimScript*>(z)->GetFrameCount());
    EXPECT_NE(0ull, TexAnimLengthGroups());  // a list read again puts its frames in groups
    manager_->Release(z);
    EXPECT_EQ(0ull, TexAnimLengthGroups());
    CTexAnimBasic* again = manager_->Get(*Named("z.anim"), true);
    ASSERT_EQ(TAK_SCRIPT, again->GetKind());
    EXPECT_EQ(0ull, TexAnimLengthGroups());
    manager_->Release(again);
    EXPECT_EQ(0u, manager_->GetSharedCount());
}

// A script of frames given no length, each frame timed by a script of its own (a group each),
// made again after each length a holder sets on one frame: the make finds its sum again from
// its last one and the one change since, a few steps, not a step per group.
TEST_F(TexAnimFrameLengthsPinTest, AMakeAfterOneLengthSetCostsAFewStepsHoweverManyGroups) {
    constexpr int kImages = 128;
    constexpr int kMakes = 256;
    std::string lengthless = "B";
    std::vector<CTexAnimBasic*> images;
    // Names of letters alone (the shorthand reads digits as a length).
    for (int i = 0; i < kImages; ++i) {
        const std::string name = "h" + TwoLetters(i);
        WriteTga(name + ".tga");
        WriteTestFile("t" + TwoLetters(i) + ".anim", ScriptText("B " + name + std::to_string(10 + i % 7)));
        lengthless += " " + name;
        images.push_back(manager_->Get(*Named((name + ".tga").c_str()), true));
    }
    WriteTestFile("z.anim", ScriptText(lengthless));
    std::vector<CTexAnimBasic*> held;
    long long steps = 0;
    float last = 0.f;
    {
        const CTexAnimScriptReads reads;
        for (int i = 0; i < kImages; ++i) held.push_back(manager_->Get(*Named(("t" + TwoLetters(i) + ".anim").c_str()), true));
        held.push_back(manager_->Get(*Named("z.anim"), true));
        PutTexAnimFramesInGroupsNow();
        for (int made = 0; made < kMakes; ++made) {
            images[static_cast<std::size_t>(made * 5 % kImages)]->SetLength(static_cast<float>(20 + made % 3));
            const long long before = TexAnimScriptFrameWork();
            held.push_back(manager_->Get(*Named("z.anim"), true));
            steps += TexAnimScriptFrameWork() - before;
            last = held.back()->GetLength();
        }
    }
    float expected = 0.f;
    for (CTexAnimBasic* image : images) expected += image->GetLength();
    EXPECT_FLOAT_EQ(expected, last);
    EXPECT_LE(steps, 16 * (kMakes + kImages));
    for (CTexAnimBasic*& anim : held) manager_->Release(anim);
    for (CTexAnimBasic*& image : images) manager_->Release(image);
    EXPECT_EQ(0u, manager_->GetSharedCount());
}

// Scripts of frames given no length read while the frames wait for their groups, then a script
// that times every frame they name: a make of one of them right after that read takes the
// covering sum, at a step per entry of its own, not the groups made for every list read.
TEST_F(TexAnimFrameLengthsPinTest, AMakeRightAfterAReadThatTimesItsFramesCostsItsOwnEntries) {
    constexpr int kImages = 256;
    constexpr int kLists = 16;
    std::string lengthless = "B";
    std::string timed = "B";
    for (int i = 0; i < kImages; ++i) {
        const std::string name = "h" + TwoLetters(i);
        WriteTga(name + ".tga");
        lengthless += " " + name;
        timed += " " + name + "10";
    }
    for (int k = 0; k < kLists; ++k) WriteTestFile("y" + TwoLetters(k) + ".anim", ScriptText(lengthless));
    WriteTestFile("z.anim", ScriptText(lengthless));
    WriteTestFile("t.anim", ScriptText(timed));
    std::vector<CTexAnimBasic*> held;
    long long steps = 0;
    {
        const CTexAnimScriptReads reads;
        held.push_back(manager_->Get(*Named("z.anim"), true));
        for (int k = 0; k < kLists; ++k) held.push_back(manager_->Get(*Named(("y" + TwoLetters(k) + ".anim").c_str()), true));
        held.push_back(manager_->Get(*Named("t.anim"), true));
        const long long before = TexAnimScriptFrameWork();
        held.push_back(manager_->Get(*Named("z.anim"), true));
        steps = TexAnimScriptFrameWork() - before;
        EXPECT_FLOAT_EQ(10.f * kImages, held.back()->GetLength());
    }
    EXPECT_LE(steps, 4 * kImages);
    for (CTexAnimBasic*& anim : held) manager_->Release(anim);
    EXPECT_EQ(0u, manager_->GetSharedCount());
}

// Many scripts, each made again, nest one script whose image each also times: each make
// takes that image from the nested script, which every other script nesting it is to make
// again at its next make. Telling each of them at each such change would cost the scripts
// times the makes; past a few, they look at the nested script's changes as they make.
TEST_F(TexAnimFrameLengthsPinTest, AScriptNestedByManyScriptsMadeAgainCostsAFewStepsAChange) {
    constexpr int kScripts = 256;
    WriteTestFile("inner.anim", ScriptText("U a b"));
    for (int k = 0; k < kScripts; ++k) WriteTestFile("o" + TwoLetters(k) + ".anim", ScriptText("B a40 @inner"));
    std::vector<CTexAnimBasic*> held;
    long long steps = 0;
    {
        const CTexAnimScriptReads reads;
        const long long before = TexAnimScriptFrameWork();
        for (int round = 0; round < 3; ++round)
            for (int k = 0; k < kScripts; ++k)
                held.push_back(manager_->Get(*Named(("o" + TwoLetters(k) + ".anim").c_str()), true));
        steps = TexAnimScriptFrameWork() - before;
    }
    EXPECT_LE(steps, 16 * 3 * kScripts);
    for (CTexAnimBasic*& anim : held) manager_->Release(anim);
    EXPECT_EQ(0u, manager_->GetSharedCount());
}

// A script of frames given no length, made again after a holder set a frame it does not name
// many times: the changes since its last sum outnumber its frames, so its make sums its few
// groups rather than go through every change; set to the length it holds, the frame changes
// nothing, and the next make takes the last sum.
TEST_F(TexAnimFrameLengthsPinTest, AMakeAfterManyLengthsSetElsewhereCostsNoMoreThanItsFrames) {
    constexpr int kSets = 512;
    WriteTestFile("z.anim", ScriptText("B a b"));
    WriteTestFile("y.anim", ScriptText("B c"));
    CTexAnimBasic* c = manager_->Get(*Named("c.tga"), true);
    std::vector<CTexAnimBasic*> held;
    unsigned long long afterChanges = 0;
    unsigned long long afterSameLengths = 0;
    {
        const CTexAnimScriptReads reads;
        held.push_back(manager_->Get(*Named("z.anim"), true));
        held.push_back(manager_->Get(*Named("y.anim"), true));
        PutTexAnimFramesInGroupsNow();
        held.push_back(manager_->Get(*Named("z.anim"), true));
        for (int set = 0; set < kSets; ++set) c->SetLength(static_cast<float>(20 + set % 2));
        unsigned long long before = TexAnimLengthSumWork();
        held.push_back(manager_->Get(*Named("z.anim"), true));
        afterChanges = TexAnimLengthSumWork() - before;
        for (int set = 0; set < kSets; ++set) c->SetLength(c->GetLength());
        before = TexAnimLengthSumWork();
        held.push_back(manager_->Get(*Named("z.anim"), true));
        afterSameLengths = TexAnimLengthSumWork() - before;
        EXPECT_FLOAT_EQ(held[0]->GetLength(), held.back()->GetLength());
    }
    EXPECT_LE(afterChanges, 32u);
    EXPECT_EQ(0u, afterSameLengths);
    for (CTexAnimBasic*& anim : held) manager_->Release(anim);
    manager_->Release(c);
    EXPECT_EQ(0u, manager_->GetSharedCount());
}

// A script whose frames hold lengths of their own and of other scripts (so that its frames stand
// in many groups), made again and again with nothing between: each make after the first finds
// nothing changed since its last and takes its last sum.
TEST_F(TexAnimFrameLengthsPinTest, MakesOfAScriptOfManyLengthsInARowTakeItsLastSum) {
    constexpr int kImages = 64;
    constexpr int kMakes = 64;
    std::string text = "B";
    for (int i = 0; i < kImages; ++i) {
        const std::string name = "h" + TwoLetters(i);
        WriteTga(name + ".tga");
        WriteTestFile("t" + TwoLetters(i) + ".anim", ScriptText("B " + name));
        text += " " + name + (i % 2 == 0 ? std::to_string(10 + i % 7) : std::string());
    }
    WriteTestFile("z.anim", ScriptText(text));
    std::vector<CTexAnimBasic*> held;
    unsigned long long work = 0;
    {
        const CTexAnimScriptReads reads;
        for (int i = 0; i < kImages; ++i) held.push_back(manager_->Get(*Named(("t" + TwoLetters(i) + ".anim").c_str()), true));
        held.push_back(manager_->Get(*Named("z.anim"), true));
        PutTexAnimFramesInGroupsNow();
        held.push_back(manager_->Get(*Named("z.anim"), true));
        const unsigned long long before = TexAnimLengthSumWork();
        for (int made = 0; made < kMakes; ++made) held.push_back(manager_->Get(*Named("z.anim"), true));
        work = TexAnimLengthSumWork() - before;
        EXPECT_FLOAT_EQ(held[kImages]->GetLength(), held.back()->GetLength());
    }
    EXPECT_EQ(0u, work);
    for (CTexAnimBasic*& anim : held) manager_->Release(anim);
    EXPECT_EQ(0u, manager_->GetSharedCount());
}
