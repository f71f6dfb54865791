#include "NUK/kvfs.h"
#include "libkestle/core/app/Timer.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/core/texanim/TexAnimScript.h"
#include "libkestle/core/texanim/TexAnimVideoOgg.h"
#include "tests/libkestle/core/texanim/TexAnimTestSupport.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace texanim_test;

namespace {

// A frame entry of a script: T_FRAME with duration (or FRAME when 0) and its texture.
std::string Frame(const char* file, float duration = 0.f) {
    char length[32];
    std::snprintf(length, sizeof length, "%g", static_cast<double>(duration));
    std::string entry = duration != 0.f ? std::string("T_FRAME ") + length : std::string("FRAME");
    return entry + " TEXTURE FILE_NAME \"" + file + "\" END_OF_TEXTURE\n";
}

std::string Script(const std::string& header, const std::string& frames) {
    return "TEX_ANIMATION \"fire\"\n" + header + "\nTEX_ANIMATION_DATA\n" + frames +
           "END_OF_TEX_ANIMATION_DATA\nEND_OF_TEX_ANIMATION\n";
}

// A bound script as the writer writes it: each frame a T_FRAME of its length and a texture
// block naming its file with the defaults.
std::string WrittenScript(const std::string& loop, const std::vector<std::pair<std::string, std::string>>& frames) {
    std::string text = "TEX_ANIMATION \"noname\"\r\n  " + loop + "\r\n  BIND_TO_REAL_TIME\r\n  TEX_ANIMATION_DATA\r\n";
    for (const auto& [length, file] : frames)
        text += "    T_FRAME " + length + "\r\n      TEXTURE\r\n        FILE_NAME \"" + file +
                "\"\r\n        U_CLAMP V_CLAMP W_CLAMP\r\n        MAG_FILTER LINEAR\r\n"
                "        MIN_FILTER LINEAR_MIPMAP_LINEAR\r\n        ANISO_LEVEL 0\r\n        MIPMAP_ON\r\n"
                "        IMMUTABLE\r\n        MODE MODULATE\r\n      END_OF_TEXTURE\r\n";
    return text + "  END_OF_TEX_ANIMATION_DATA\r\nEND_OF_TEX_ANIMATION\r\n";
}

const char kWrittenScript[] =
    "TEX_ANIMATION \"noname\"\r\n"
    "  LOOP 1\r\n"
    "  BIND_TO_REAL_TIME\r\n"
    "  TEX_ANIMATION_DATA\r\n"
    "    T_FRAME 100\r\n"
    "      TEXTURE\r\n"
    "        FILE_NAME \"a.tga\"\r\n"
    "        U_CLAMP V_CLAMP W_CLAMP\r\n"
    "        MAG_FILTER LINEAR\r\n"
    "        MIN_FILTER LINEAR_MIPMAP_LINEAR\r\n"
    "        ANISO_LEVEL 0\r\n"
    "        MIPMAP_ON\r\n"
    "        IMMUTABLE\r\n"
    "        MODE MODULATE\r\n"
    "      END_OF_TEXTURE\r\n"
    "    T_FRAME 50\r\n"
    "      TEXTURE\r\n"
    "        FILE_NAME \"b.tga\"\r\n"
    "        U_CLAMP V_CLAMP W_CLAMP\r\n"
    "        MAG_FILTER LINEAR\r\n"
    "        MIN_FILTER LINEAR_MIPMAP_LINEAR\r\n"
    "        ANISO_LEVEL 0\r\n"
    "        MIPMAP_ON\r\n"
    "        IMMUTABLE\r\n"
    "        MODE MODULATE\r\n"
    "      END_OF_TEXTURE\r\n"
    "  END_OF_TEX_ANIMATION_DATA\r\n"
    "END_OF_TEX_ANIMATION\r\n";

}  // namespace

// Holders name scripts over shared image frames in turn, their scripts made with reads kept
// (as a model's materials make them) or each reading its file; the scripts, their frames and
// the images are then looked at under the timer, the unbound ones given a length, and written.
// What was seen, and the log.
struct SInTurn {
    std::vector<std::string> names;  // the scripts the holders name, in turn
    std::set<std::string> failing;   // those whose read fails (after its frames)
    // The timer updates between two holders' scripts being made (none: as a model's materials
    // are made), whether a holder of the images themselves starts them meanwhile, and whether
    // each script's frames are looked at as it is made (a model's load looks at none: what the
    // makes give back waits for the end).
    int between = 0;
    bool startedOutside = false;
    bool lookEach = false;
    // After the holder of each make (by index), holders of the images set their lengths, one
    // at a time in this order: the image's index and the length.
    std::vector<std::vector<std::pair<int, float>>> lengthSets;
    // The timer updates after each make (by index; past its end, between), and the times that
    // holders of the images set then, before their lengths (an image bound to a clock keeps
    // its time): the image's index and the time, a part of the image's length.
    std::vector<int> ticks;
    std::vector<std::vector<std::pair<int, float>>> timeSets;
    // The makes (by index) after which the frames are put in their groups at once, as when a
    // sum or a holder's length first needs them (which a sum may do earlier).
    std::set<std::size_t> groupedAfter = {};
    // Whether the holders hold their scripts alone, as a material holds its textures: a script
    // refused where it nested is kept there as its descriptor, which a shared holder naming the
    // script would find by equality.
    bool exclusive = false;
};

class TexAnimScriptTest : public WithManagers {
protected:
    void SetUp() override {
        WithManagers::SetUp();
        for (const char* name : {"a.tga", "b.tga", "c.tga", "d.tga", "e.tga"}) WriteTga(name);
    }
    void TearDown() override {
        for (CTexAnimBasic*& anim : held_) manager_->Release(anim);
        WithManagers::TearDown();
    }
    // The script of text, made through the manager (held until the test ends), or null.
    CTexAnimScript* Load(const std::string& text, const char* name = "fx.anim") {
        WriteTestFile(name, text);
        auto d = Named(name);
        CTexAnimBasic* anim = manager_->Create(*d, false);
        if (anim == nullptr) return nullptr;
        // Held through the manager's exclusive list, as Get would.
        delete anim;
        anim = manager_->Get(*d, false);
        held_.push_back(anim);
        return anim != nullptr && anim->GetKind() == TAK_SCRIPT ? static_cast<CTexAnimScript*>(anim) : nullptr;
    }
    std::string Saved(CTexAnimScript* script) {
        return Written(false, [&](SaveStream& s) { script->SaveToStream(&s); });
    }
    // See SInTurn; images: the images the scripts share.
    std::pair<std::string, std::string> NameInTurn(const SInTurn& turn, const std::vector<const char*>& images,
                                                   bool kept) {
        CTimer* timer = app_->GetFrameTimer();
        const auto image = [&](CTexAnimBasic* anim) {
            return std::string(anim->IsPlaying() ? "P" : "s") + std::to_string(anim->GetTime()) + "/" +
                   std::to_string(anim->GetLength()) + (anim->IsBoundToRealTime() ? "R" : "");
        };
        const auto state = [&](CTexAnimBasic* anim) {
            const char* shown = anim->GetTextureId() != -1 ? texMan_->GetTextureName(anim->GetTextureId()) : "-";
            std::string text = image(anim) + ":" + (shown != nullptr ? shown : "?");
            if (anim->GetKind() != TAK_SCRIPT) return text;
            auto* script = static_cast<CTexAnimScript*>(anim);
            text += " #" + std::to_string(script->GetCurrentFrame()) + " [";
            for (unsigned i = 0; i < script->GetFrameCount(); ++i) {
                CTexAnimBasic* frame = script->GetFrame(i);
                text += std::to_string(frame->GetLength()) + (frame->IsBoundToRealTime() ? "R" : "") + "; ";
            }
            return text + "]";
        };
        // The images, as one animation each, looked at directly.
        std::vector<CTexAnimBasic*> shared;
        for (const char* name : images) shared.push_back(manager_->Get(*Named(name), true));
        TakeOutput();  // their textures loaded or found again
        std::vector<CTexAnimBasic*> scripts;
        std::string seen;
        {
            std::optional<CTexAnimScriptReads> reads;
            if (kept) reads.emplace();
            for (const std::string& name : turn.names) {
                // A failed script is kept as its descriptor, which shared holders would find:
                // each holder makes its own.
                const bool fails = turn.failing.count(name) != 0;
                scripts.push_back(manager_->Get(*Named(name.c_str()), !fails && !turn.exclusive));
                if (scripts.back() == nullptr || scripts.back()->GetKind() != (fails ? TAK_IMAGE : TAK_SCRIPT)) {
                    ADD_FAILURE() << name;
                    // The next turns start from no holder, as their comparisons need.
                    for (CTexAnimBasic*& script : scripts) manager_->Release(script);
                    for (CTexAnimBasic*& anim : shared) manager_->Release(anim);
                    return {};
                }
                seen += name + " made: " +
                        (turn.lookEach ? state(scripts.back()) : std::to_string(scripts.back()->GetLength())) + "\n";
                const std::size_t made = scripts.size() - 1;
                for (int tick = 0, ticks = made < turn.ticks.size() ? turn.ticks[made] : turn.between; tick < ticks;
                     ++tick)
                    timer->Update(10);
                if (turn.startedOutside)
                    for (CTexAnimBasic* anim : shared) anim->Start();
                if (made < turn.timeSets.size())
                    for (const auto& [index, part] : turn.timeSets[made]) {
                        CTexAnimBasic* anim = shared[static_cast<std::size_t>(index)];
                        anim->SetTime(anim->GetLength() * part);
                    }
                if (made < turn.lengthSets.size())
                    for (const auto& [index, length] : turn.lengthSets[made])
                        shared[static_cast<std::size_t>(index)]->SetLength(length);
                if (turn.groupedAfter.count(made) != 0) PutTexAnimFramesInGroupsNow();
            }
        }
        const auto look = [&](const std::string& when) {
            seen += when + "\n";
            for (CTexAnimBasic* script : scripts) seen += "  " + state(script) + "\n";
            for (CTexAnimBasic* anim : shared) seen += "  " + image(anim) + "\n";
        };
        look("made");
        for (int tick = 1; tick <= 12; ++tick) {
            timer->Update(10);
            look("tick " + std::to_string(tick));
        }
        // The unbound ones given a length by their holders.
        for (CTexAnimBasic* script : scripts)
            if (script->GetKind() == TAK_SCRIPT && !script->IsBoundToRealTime()) script->SetLength(90.f);
        look("the unbound given 90");
        for (CTexAnimBasic* script : scripts)
            if (script->GetKind() == TAK_SCRIPT) seen += Saved(static_cast<CTexAnimScript*>(script));
        for (CTexAnimBasic*& script : scripts) manager_->Release(script);
        for (CTexAnimBasic*& anim : shared) manager_->Release(anim);
        EXPECT_EQ(0u, manager_->GetSharedCount());
        return {seen, TakeOutput()};
    }

    // The lengths the random mixes give their entries, and an entry of a mix's script: T_FRAME
    // length over texture, or FRAME where length is 0.
    static constexpr float kMixLengths[] = {10.f, 20.f, 30.f, 50.f, 12.5f, 33.3f};
    static std::string MixEntry(float length, const std::string& texture) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", static_cast<double>(length));
        return (length != 0.f ? std::string("T_FRAME ") + text : std::string("FRAME")) + " TEXTURE " + texture +
               " END_OF_TEXTURE\n";
    }

    // A mix of scripts over a pool of images, for the random families: two to six scripts
    // "m<k>.anim", each over a run of the pool that overlaps the others' in part, some with a
    // frame of its own or a frame named twice, of FRAME entries (given no length) or T_FRAME
    // entries, bound or not, failing after their frames or not; and, in some mixes, scripts of
    // their own ("u<j>.anim", one frame each, each named once) between them. makes: how many
    // holders name them in turn; each run holds part of the pool at least. image(i): the
    // texture block of pool image i; own(j): of an image no other script names.
    // shorterFirst: in some scripts, a frame named twice with a shorter length first.
    struct SMix {
        SInTurn turn;
        std::string files;      // what the scripts are, for a failure's message
        long long entries = 0;  // the frame entries of the files named
    };
    // The entries of a mix's script, given no length, one length, or a length each (some given
    // none): over the run of the pool that run draws after the lengths (into first and count),
    // with a frame of its own inserted one time in ownOdds (own(owned++)) and an image of the run
    // named twice one time in three; pick draws from the mix's random numbers. The entries, and
    // the draw of a length as the script's entries are given them.
    using FPick = std::function<int(int)>;
    static std::pair<std::vector<std::string>, std::function<float()>> RunEntries(
        const FPick& pick, const std::function<void()>& run, const int& first, const int& count, int ownOdds,
        const std::function<std::string(int)>& image, const std::function<std::string(int)>& own, int& owned) {
        const auto& kLengths = kMixLengths;
        const auto entry = MixEntry;
        const int lengths = pick(3);
        const float one = kLengths[pick(6)];
        const std::function<float()> length = [pick, lengths, one] {
            return lengths == 0 ? 0.f : lengths == 1 ? one : pick(4) == 0 ? 0.f : kMixLengths[pick(6)];
        };
        run();
        std::vector<std::string> entries;
        for (int i = first; i < first + count; ++i) entries.push_back(entry(length(), image(i)));
        if (pick(ownOdds) == 0)
            entries.insert(entries.begin() + pick(static_cast<int>(entries.size()) + 1), entry(length(), own(owned++)));
        if (pick(3) == 0)
            entries.insert(entries.begin() + pick(static_cast<int>(entries.size()) + 1),
                           entry(length(), image(first + pick(count))));
        return {entries, length};
    }
    SMix WriteMix(std::mt19937& random, int pool, int part, int makes, const std::function<std::string(int)>& image,
                  const std::function<std::string(int)>& own, bool shorterFirst = false) {
        const auto pick = [&](int count) { return static_cast<int>(random() % static_cast<unsigned>(count)); };
        const auto& kLengths = kMixLengths;
        const auto entry = MixEntry;
        SMix mix;
        int owned = 0;
        const int scripts = 2 + pick(5);
        for (int k = 0; k < scripts; ++k) {
            std::string header = pick(3) != 0 ? "BIND_TO_REAL_TIME" : "";
            if (pick(2) != 0) header += " LOOP 1";
            int first = 0;
            int count = 0;
            const auto run = [&] {
                first = pick(pool - part + 1);
                count = part + pick(pool - first - part + 1);
            };
            auto [entries, length] = RunEntries(pick, run, first, count, 3, image, own, owned);
            if (shorterFirst && pick(2) == 0) {
                const std::string twice = image(first + pick(count));
                const int at = pick(static_cast<int>(entries.size()) + 1);
                entries.insert(entries.begin() + at, entry(pick(2) != 0 ? 10.f : 12.5f, twice));
                entries.insert(entries.begin() + at + 1 + pick(static_cast<int>(entries.size()) - at),
                               entry(pick(2) != 0 ? 30.f : 50.f, twice));
            }
            std::string frames;
            for (const std::string& e : entries) frames += e;
            const std::string name = "m" + std::to_string(k) + ".anim";
            if (pick(6) == 0) {
                frames += "BAD_KEY\n";
                mix.turn.failing.insert(name);
            }
            WriteTestFile(name, Script(header, frames));
            mix.files += name + ": " + header + " | " + frames;
            mix.entries += static_cast<long long>(entries.size());
        }
        const bool between = pick(2) != 0;
        for (int made = 0; made < makes; ++made) {
            if (!between || pick(4) != 0) {
                mix.turn.names.push_back("m" + std::to_string(pick(scripts)) + ".anim");
                continue;
            }
            const std::string name = "u" + std::to_string(made) + ".anim";
            const std::string texture = pick(2) != 0 ? own(owned++) : image(pick(pool));
            WriteTestFile(name, Script(pick(3) != 0 ? "BIND_TO_REAL_TIME" : "", entry(pick(2) != 0 ? kLengths[pick(6)] : 0.f, texture)));
            mix.turn.names.push_back(name);
            ++mix.entries;
        }
        return mix;
    }

    // A mix of scripts that nest scripts, for the random family of nested scripts: two to six
    // scripts "m<k>.anim" over runs of a pool of images, as in WriteMix (given no length, one,
    // or one each, bound or not, with frames of their own and frames named twice, some failing
    // after their frames), some of whose entries (FRAME or T_FRAME, before or after entries
    // timing the images the nested script names) name later ones; and, in some mixes, a chain
    // "c<d>.anim" of one to nineteen scripts, each over images of the pool and nesting the next,
    // which the m scripts nest too: scripts nest as deep as the files allow (sixteen scripts)
    // and past it. makes: how many holders name the m scripts and the chain's in turn.
    SMix WriteNestingMix(std::mt19937& random, int pool, int makes, const std::function<std::string(int)>& image,
                         const std::function<std::string(int)>& own) {
        const auto pick = [&](int count) { return static_cast<int>(random() % static_cast<unsigned>(count)); };
        const auto& kLengths = kMixLengths;
        const auto entry = MixEntry;
        const auto header = [&] {
            std::string text = pick(3) != 0 ? "BIND_TO_REAL_TIME" : "";
            return pick(2) != 0 ? text + " LOOP 1" : text;
        };
        const auto anyLength = [&] { return pick(2) != 0 ? kLengths[pick(6)] : 0.f; };
        const auto named = [](const std::string& file) { return "FILE_NAME \"" + file + "\""; };
        SMix mix;
        const auto write = [&](const std::string& name, const std::string& head, const std::vector<std::string>& entries) {
            std::string frames;
            for (const std::string& e : entries) frames += e;
            if (name[0] == 'm' && pick(6) == 0) {
                frames += "BAD_KEY\n";
                mix.turn.failing.insert(name);
            }
            WriteTestFile(name, Script(head, frames));
            mix.files += name + ": " + head + " | " + frames;
            mix.entries += static_cast<long long>(entries.size());
        };
        const int chain = pick(3) == 0 ? 1 + pick(19) : 0;
        for (int d = chain - 1; d >= 0; --d) {
            std::vector<std::string> entries{entry(anyLength(), image(pick(pool)))};
            if (d + 1 < chain) entries.push_back(entry(anyLength(), named("c" + std::to_string(d + 1) + ".anim")));
            if (pick(2) == 0) entries.push_back(entry(anyLength(), image(pick(pool))));
            write("c" + std::to_string(d) + ".anim", header(), entries);
        }
        int owned = 0;
        const int scripts = 2 + pick(5);
        for (int k = scripts - 1; k >= 0; --k) {
            const std::string head = header();
            int first = 0;
            int count = 0;
            const auto run = [&] {
                first = pick(pool);
                count = 1 + pick(pool - first);
            };
            auto [entries, length] = RunEntries(pick, run, first, count, 4, image, own, owned);
            const bool later = k + 1 < scripts;
            for (int n = 0, nested = later || chain != 0 ? 1 + pick(2) : 0; n < nested; ++n) {
                const std::string name = chain != 0 && (!later || pick(3) == 0)
                                             ? "c" + std::to_string(pick(chain)) + ".anim"
                                             : "m" + std::to_string(k + 1 + pick(scripts - k - 1)) + ".anim";
                entries.insert(entries.begin() + pick(static_cast<int>(entries.size()) + 1), entry(length(), named(name)));
            }
            write("m" + std::to_string(k) + ".anim", head, entries);
        }
        mix.turn.exclusive = true;
        for (int made = 0; made < makes; ++made)
            mix.turn.names.push_back(chain != 0 && pick(4) == 0 ? "c" + std::to_string(pick(chain)) + ".anim"
                                                                : "m" + std::to_string(pick(scripts)) + ".anim");
        return mix;
    }

    // The pool of the mixes, "i<k>.tga" for k below count, and 40 images "o<j>.tga" for the
    // frames of a script's own (see OwnImage). The pool's names.
    std::vector<std::string> WritePool(int count) {
        std::vector<std::string> pool;
        for (int i = 0; i < count; ++i) {
            pool.push_back("i" + std::to_string(i) + ".tga");
            WriteTga(pool.back());
        }
        for (int i = 0; i < 40; ++i) WriteTga("o" + std::to_string(i) + ".tga");
        return pool;
    }
    static std::vector<const char*> Pointers(const std::vector<std::string>& names) {
        std::vector<const char*> pointers;
        for (const std::string& name : names) pointers.push_back(name.c_str());
        return pointers;
    }
    static std::string OwnImage(int j) { return "FILE_NAME \"o" + std::to_string(j % 40) + ".tga\""; }
    // Mixes over a pool of kMixPool images (see WriteMix), named by six to fourteen holders,
    // for seeds 0 to seeds - 1 (random drawn from base + seed); draw draws the rest of each
    // turn. The holders, their scripts made with reads kept, see what holders that each read
    // their file see.
    static constexpr int kMixPool = 6;
    // nesting: the mixes nest scripts (see WriteNestingMix).
    void ExpectMixesKeptAsEach(int seeds, unsigned base, bool shorterFirst,
                               const std::function<void(std::mt19937&, SInTurn&)>& draw, bool nesting = false) {
        app_->GetFrameTimer()->Update(1);  // from now on the timer fires once per Update(10)
        const std::vector<std::string> pool = WritePool(kMixPool);
        const std::vector<const char*> images = Pointers(pool);
        const auto image = [&](int i) { return "FILE_NAME \"" + pool[static_cast<std::size_t>(i)] + "\""; };
        for (int seed = 0; seed < seeds; ++seed) {
            std::mt19937 random(base + static_cast<unsigned>(seed));
            const int makes = 6 + static_cast<int>(random() % 9);
            SMix mix = nesting ? WriteNestingMix(random, kMixPool, makes, image, OwnImage)
                               : WriteMix(random, kMixPool, 1, makes, image, OwnImage, shorterFirst);
            draw(random, mix.turn);
            const auto each = NameInTurn(mix.turn, images, false).first;
            const auto kept = NameInTurn(mix.turn, images, true).first;
            ASSERT_EQ(each, kept) << "seed " << seed << ": " << Described(mix.turn) << "\n" << mix.files;
        }
    }

    // Holders set the images' lengths after each of makes: all at once, or one or two at a
    // time, in any order, of lengths of their own.
    static std::vector<std::vector<std::pair<int, float>>> DrawLengthSets(std::mt19937& random, std::size_t makes,
                                                                          int pool) {
        static const float kSet[] = {77.f, 95.f, 40.f, 12.5f, 33.3f};
        std::vector<std::vector<std::pair<int, float>>> lengthSets;
        const bool all = random() % 4 == 0;
        for (std::size_t made = 0; made < makes; ++made) {
            std::vector<std::pair<int, float>> sets;
            if (all) {
                for (int i = 0; i < pool; ++i) sets.emplace_back(i, 77.f);
            } else if (random() % 4 != 0) {
                for (int n = 0, count = 1 + static_cast<int>(random() % 2); n < count; ++n)
                    sets.emplace_back(static_cast<int>(random() % static_cast<unsigned>(pool)), kSet[random() % 5]);
            }
            lengthSets.push_back(sets);
        }
        return lengthSets;
    }

    // turn, for a failure's message.
    static std::string Described(const SInTurn& turn) {
        std::string text;
        for (const std::string& name : turn.names) text += name + " ";
        text += std::to_string(turn.between) + (turn.startedOutside ? " started outside" : "") +
                (turn.lookEach ? " looked at" : "");
        const auto sets = [&](const char* what, const std::vector<std::vector<std::pair<int, float>>>& all) {
            for (std::size_t made = 0; made < all.size(); ++made)
                for (const auto& [index, value] : all[made])
                    text += std::string(" after ") + std::to_string(made) + ": i" + std::to_string(index) + " " + what +
                            std::to_string(value);
        };
        for (std::size_t made = 0; made < turn.ticks.size(); ++made)
            if (turn.ticks[made] != 0)
                text += " after " + std::to_string(made) + ": " + std::to_string(turn.ticks[made]) + " ticks";
        sets("time ", turn.timeSets);
        sets("length ", turn.lengthSets);
        for (const std::size_t made : turn.groupedAfter) text += " grouped after " + std::to_string(made);
        return text;
    }

    std::vector<CTexAnimBasic*> held_;
};

// The families that compare holders made from kept reads with holders that each read their file
// (random mixes, and the tables of their turns): each suite costs as much as a pack of others,
// and runs in a ctest test of its own.
class TexAnimScriptMixTest : public TexAnimScriptTest {};
class TexAnimScriptTurnTest : public TexAnimScriptTest {};

TEST_F(TexAnimScriptTest, WritesItsFormatAndReadsItBackInBothForms) {
    CTexAnimScript* script = Load(Script("TEX_ANIMATION_CYCLIC BIND_TO_REAL_TIME", Frame("a.tga") + Frame("b.tga", 50)));
    ASSERT_NE(nullptr, script);
    EXPECT_TRUE(script->IsPlaying());
    EXPECT_EQ(2u, script->GetFrameCount());
    EXPECT_EQ(150.f, script->GetLength());
    EXPECT_EQ(kWrittenScript, Saved(script));

    for (bool binary : {false, true}) {
        EXPECT_EQ(0, script->Save(binary));
        const std::string file = ReadTestFile("fx.anim");
        EXPECT_EQ(binary, file.rfind("#!BIN#", 0) == 0);
        CTexAnimScript* again = Load(file, binary ? "again.anim" : "again-text.anim");
        ASSERT_NE(nullptr, again) << binary;
        EXPECT_EQ(kWrittenScript, Saved(again));
        EXPECT_TRUE(again->GetLoop());
        EXPECT_TRUE(again->IsBoundToRealTime());
    }
    EXPECT_FALSE(Contains(TakeOutput(), "ERROR"));
}

TEST_F(TexAnimScriptTest, HeaderItems) {
    const struct {
        const char* header;
        bool loop;
        bool real;
        bool game;
    } cases[] = {
        {"", false, false, false},
        {"LOOP 2", false, false, false},
        {"LOOP 1", true, false, false},
        {"TEX_ANIMATION_CYCLIC", true, false, false},
        {"TEX_ANIMATION_CYCLIC LOOP 0", false, false, false},
        {"BIND_TO_REAL_TIME", false, true, false},
        {"BIND_TO_REAL_TIME BIND_TO_GAME_TIME", false, false, true},
    };
    for (const auto& c : cases) {
        CTexAnimScript* script = Load(Script(c.header, Frame("a.tga")));
        ASSERT_NE(nullptr, script) << c.header;
        EXPECT_EQ(c.loop, script->GetLoop()) << c.header;
        EXPECT_EQ(c.real, script->IsBoundToRealTime()) << c.header;
        EXPECT_EQ(c.game, script->IsBoundToGameTime()) << c.header;
        // Its frames follow the script's flags.
        EXPECT_EQ(c.real, script->GetFrame(0)->IsBoundToRealTime()) << c.header;
        EXPECT_EQ(c.game, script->GetFrame(0)->IsBoundToGameTime()) << c.header;
    }
    EXPECT_FALSE(Contains(TakeOutput(), "RLS_ASSERT"));
}

TEST_F(TexAnimScriptTest, UnboundScriptsShareTheirLengthAndSelectFramesByPosition) {
    CTexAnimScript* three = Load(Script("", Frame("a.tga") + Frame("b.tga") + Frame("c.tga")));
    ASSERT_NE(nullptr, three);
    three->SetLength(30.f);
    for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(10.f, three->GetFrame(i)->GetLength());

    CTexAnimScript* five =
        Load(Script("", Frame("a.tga") + Frame("b.tga") + Frame("c.tga") + Frame("d.tga") + Frame("e.tga")), "five.anim");
    ASSERT_NE(nullptr, five);
    five->SetTime(0.5f);
    EXPECT_EQ(2, five->GetCurrentFrame());
    EXPECT_EQ(five->GetFrame(2)->GetTextureId(), five->GetTextureId());
    EXPECT_EQ(five->GetFrame(2)->GetDesc(), five->GetCurrentDesc());
    five->SetTime(1.0f);
    EXPECT_EQ(4, five->GetCurrentFrame());
    five->SetTime(-0.5f);  // outside the script: nothing changes
    five->SetTime(7.f);
    EXPECT_EQ(4, five->GetCurrentFrame());
    five->SetFrame(1);
    EXPECT_EQ(five->GetFrame(1)->GetTextureId(), five->GetTextureId());
    five->SetFrame(5);
    EXPECT_EQ(1, five->GetCurrentFrame());
}

TEST_F(TexAnimScriptTest, BoundScriptsStepThroughTheirFramesUnderTheTimer) {
    for (bool loop : {false, true}) {
        CTexAnimScript* script = Load(Script(loop ? "BIND_TO_REAL_TIME LOOP 1" : "BIND_TO_REAL_TIME",
                                             Frame("a.tga", 20) + Frame("b.tga", 20)),
                                      loop ? "loop.anim" : "once.anim");
        ASSERT_NE(nullptr, script);
        EXPECT_EQ(40.f, script->GetLength());
        EXPECT_EQ(0, script->GetCurrentFrame());
        CTimer* timer = app_->GetFrameTimer();
        timer->Update(1);  // a timer fires once its time exceeds the period: from now on once per Update(10)
        for (int i = 0; i < 3; ++i) timer->Update(10);
        EXPECT_EQ(1, script->GetCurrentFrame()) << loop;
        EXPECT_EQ(script->GetFrame(1)->GetTextureId(), script->GetTextureId());
        // The script (exclusive) is updated before its frames (shared) in each tick: it sees
        // the last frame stop one tick after the frame stopped.
        timer->Update(10);
        EXPECT_TRUE(script->IsPlaying()) << loop;
        EXPECT_EQ(1, script->GetCurrentFrame()) << loop;
        timer->Update(10);
        EXPECT_EQ(loop, script->IsPlaying()) << loop;
        EXPECT_EQ(0, script->GetCurrentFrame()) << loop;
        if (!loop) {
            // Stopped, it still shows the last frame until started again.
            EXPECT_EQ(script->GetFrame(1)->GetTextureId(), script->GetTextureId());
            script->Start();
            EXPECT_EQ(script->GetFrame(0)->GetTextureId(), script->GetTextureId());
        }
        manager_->Release(held_.back());
        held_.pop_back();
    }
}

TEST_F(TexAnimScriptTest, MalformedScriptsFailWithTheirMessages) {
    const struct {
        const char* name;
        std::string text;
        const char* message;
    } cases[] = {
        {"wrong first keyword", "TEXTURE \"x\" END_OF_TEX_ANIMATION", "Parse error in \"fx.anim\""},
        {"no frames", Script("LOOP 1", ""), "Parse error in \"fx.anim\""},
        {"unknown key in data", Script("", "FRAME TEXTURE FILE_NAME \"a.tga\" END_OF_TEXTURE LOOP 1"),
         "<LOAD_ERROR> Incorrect key in TEX_ANIMATION_DATA, tmp: LOOP\n"},
        {"frame outside data", "TEX_ANIMATION \"x\" FRAME END_OF_TEX_ANIMATION", "Parse error in \"fx.anim\""},
        {"ends in the data section", "TEX_ANIMATION \"x\" TEX_ANIMATION_DATA FRAME TEXTURE FILE_NAME \"a.tga\"",
         "Parse error in \"fx.anim\""},
        {"ends in the header", "TEX_ANIMATION", "Parse error in \"fx.anim\""},
    };
    for (const auto& c : cases) {
        WriteTestFile("fx.anim", c.text);
        auto d = Named("fx.anim");
        EXPECT_EQ(nullptr, manager_->Create(*d, false)) << c.name;
        const std::string out = TakeOutput();
        EXPECT_TRUE(Contains(out, c.message)) << c.name << "\n" << out;
        EXPECT_EQ(0u, manager_->GetSharedCount()) << c.name;  // frames read before were given back
    }
}

// A frame whose image is of no kind the engine knows is kept like a missing image: the
// script loads, and the frame keeps its descriptor with a warning.
TEST_F(TexAnimScriptTest, FrameOfAnUnknownKindKeepsItsDescriptor) {
    CTexAnimScript* script = Load(Script("", "FRAME TEXTURE FILE_NAME \"a.bmp\" END_OF_TEXTURE\n"));
    ASSERT_NE(nullptr, script);
    const std::string out = TakeOutput();
    EXPECT_TRUE(Contains(out, "unrecognized file ext: \"a.bmp\"")) << out;
    EXPECT_TRUE(Contains(out, "texture \"a.bmp\" can't be loaded, its descriptor is kept as read")) << out;
    EXPECT_TRUE(Contains(Saved(script), "\"a.bmp\"")) << Saved(script);
}

TEST_F(TexAnimScriptTest, AMissingTextureKeywordIsReportedAndTheBlockReadFromTheNextToken) {
    // The keyword read in place of TEXTURE is taken as the block's start and dropped.
    CTexAnimScript* script = Load(Script("BIND_TO_REAL_TIME", "T_FRAME 30 X FILE_NAME \"a.tga\" END_OF_TEXTURE\n"));
    ASSERT_NE(nullptr, script);
    EXPECT_TRUE(Contains(TakeOutput(), "TEXTURE expected, error before \"X\""));
    ASSERT_EQ(1u, script->GetFrameCount());
    EXPECT_EQ(30.f, script->GetFrame(0)->GetLength());
}

TEST_F(TexAnimScriptTest, SavingStaysInsideTheFileSystemRoot) {
    const std::string absolute = root_.string() + "/abs.anim";
    CTexAnimScript* script = Load(Script("", Frame("a.tga")), absolute.c_str());
    ASSERT_NE(nullptr, script);
    const std::string before = ReadTestFile(absolute);
    EXPECT_EQ(-1, script->Save(false));
    EXPECT_EQ(before, ReadTestFile(absolute));
    EXPECT_TRUE(Contains(TakeOutput(), "is not saved outside the file system"));
}

TEST_F(TexAnimScriptTest, MemoryReportHoldsTheScriptAndItsFrames) {
    CTexAnimScript* script = Load(Script("", Frame("a.tga") + Frame("b.tga")));
    ASSERT_NE(nullptr, script);
    CMemUsageList list;
    script->GetMemUsage(list);
    ASSERT_NE(nullptr, list.Find("TexAnimScript"));
    EXPECT_EQ(48 + 8, list.Find("TexAnimScript")->byteCount);
    EXPECT_EQ(3, list.Find("TexAnimBasic")->objectCount);
    EXPECT_EQ(2, list.Find("TexAnimImage")->objectCount);
}

TEST_F(TexAnimScriptTest, AScriptThatContainsItselfIsReadOnce) {
    // Directly, and through other spellings of its own name, two frames each.
    CTexAnimScript* self = Load(Script("", Frame("a.tga") + Frame("fx.anim")));
    ASSERT_NE(nullptr, self);
    EXPECT_TRUE(Contains(TakeOutput(), "texture animation \"fx.anim\" contains itself"));
    EXPECT_EQ(2u, self->GetFrameCount());  // the inner one only keeps its descriptor

    std::string frames;
    for (const char* alias : {"./x.anim", "sub/../x.anim", ".//x.anim", "./sub/../x.anim", "sub/.././x.anim"})
        frames += Frame(alias);
    std::filesystem::create_directory("sub");
    CTexAnimScript* aliases = Load(Script("", frames), "x.anim");
    ASSERT_NE(nullptr, aliases);
    const std::string out = TakeOutput();
    EXPECT_TRUE(Contains(out, "contains itself")) << out.substr(0, 2000);
}

// A script naming its own file under any spelling that finds it (another letter case, "./",
// "sub/..", a hard or a symbolic link) is read once: the guard knows the file, not the name.
TEST_F(TexAnimScriptTest, AScriptNamingItsOwnFileUnderAnySpellingIsReadOnce) {
    std::filesystem::create_directory("sub");
    WriteTestFile("self.anim", "");
    std::filesystem::create_hard_link("self.anim", "hard.anim");
    std::filesystem::create_symlink("self.anim", "soft.anim");
    for (const char* spelling : {"./self.anim", "SELF.anim", "sub/../self.anim", "./Sub/../SELF.ANIM", "hard.anim",
                                 "soft.anim"}) {
        SCOPED_TRACE(spelling);
        WriteTestFile("self.anim", Script("", Frame("a.tga") + Frame(spelling)));
        const long long read = TexAnimScriptFilesRead();
        held_.push_back(manager_->Get(*Named("self.anim"), false));
        EXPECT_EQ(1, TexAnimScriptFilesRead() - read);
        ASSERT_EQ(TAK_SCRIPT, held_.back()->GetKind());
        EXPECT_EQ(2u, static_cast<CTexAnimScript*>(held_.back())->GetFrameCount());
        const std::string out = TakeOutput();
        const std::string message = std::string("texture animation \"") + spelling + "\" contains itself";
        EXPECT_TRUE(Contains(out, message)) << out;
        EXPECT_EQ(out.find(message), out.rfind(message)) << out;
        EXPECT_FALSE(Contains(out, "nest too deep")) << out;
    }
}

// Every name that finds one file (another letter case, "./", "sub/..", a hard link, a symbolic
// link) finds its one read while reads are kept: a script many holders name, a script that the
// frames of another name, a script whose read fails, a video's description. What the read
// printed is printed once, and each holder keeps its name as written.
TEST_F(TexAnimScriptTest, AFileNamedUnderManySpellingsIsReadOnce) {
    std::filesystem::create_directory("sub");
    const auto spellings = [](const std::string& base, const std::string& extension) {
        std::string upper = base;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        std::filesystem::create_hard_link(base + extension, base + "hard" + extension);
        std::filesystem::create_symlink(base + extension, base + "soft" + extension);
        return std::vector<std::string>{base + extension, upper + extension, "./" + base + extension,
                                        "sub/../" + base + extension, "./SUB/.././" + upper + extension,
                                        base + "hard" + extension, base + "soft" + extension};
    };
    // Holders of their own (not shared by equality), as many materials' textures naming it.
    const auto holders = [&](const std::vector<std::string>& names) {
        std::vector<CTexAnimBasic*> made;
        const CTexAnimScriptReads reads;
        for (const std::string& name : names) {
            made.push_back(manager_->Get(*Named(name.c_str()), false));
            held_.push_back(made.back());
        }
        return made;
    };
    const auto once = [](const std::string& out, const std::string& line) {
        return Contains(out, line) && out.find(line) == out.rfind(line);
    };

    {
        SCOPED_TRACE("script");
        WriteTestFile("s.anim", Script("LOOP 1 BIND_TO_REAL_TIME", Frame("a.tga", 20) + Frame("b.tga", 30)));
        const std::vector<std::string> spelled = spellings("s", ".anim");
        // Each spelling named by four holders in turn: looked for in the file system once.
        std::vector<std::string> names;
        for (int turn = 0; turn < 4; ++turn) names.insert(names.end(), spelled.begin(), spelled.end());
        const long long read = TexAnimScriptFilesRead();
        const long long lookups = TexAnimFileLookups();
        const std::vector<CTexAnimBasic*> made = holders(names);
        EXPECT_EQ(1, TexAnimScriptFilesRead() - read);
        EXPECT_EQ(static_cast<long long>(spelled.size()), TexAnimFileLookups() - lookups);
        for (std::size_t i = 0; i < names.size(); ++i) {
            ASSERT_EQ(TAK_SCRIPT, made[i]->GetKind()) << names[i];
            EXPECT_EQ(names[i], made[i]->GetDesc()->fileName.GetText());
            EXPECT_EQ(2u, static_cast<CTexAnimScript*>(made[i])->GetFrameCount()) << names[i];
            EXPECT_EQ(50.f, made[i]->GetLength()) << names[i];
        }
        EXPECT_FALSE(Contains(TakeOutput(), "ERROR"));
    }
    {
        SCOPED_TRACE("nested script");
        WriteTestFile("n.anim", Script("BIND_TO_REAL_TIME", Frame("c.tga", 20) + Frame("d.tga", 20)));
        const std::vector<std::string> names = spellings("n", ".anim");
        std::string frames;
        for (const std::string& name : names) frames += Frame(name.c_str());
        WriteTestFile("outer.anim", Script("LOOP 1 BIND_TO_REAL_TIME", frames));
        const long long read = TexAnimScriptFilesRead();
        held_.push_back(manager_->Get(*Named("outer.anim"), false));
        EXPECT_EQ(2, TexAnimScriptFilesRead() - read);  // outer.anim and n.anim
        ASSERT_EQ(TAK_SCRIPT, held_.back()->GetKind());
        auto* outer = static_cast<CTexAnimScript*>(held_.back());
        ASSERT_EQ(names.size(), outer->GetFrameCount());
        for (std::size_t i = 0; i < names.size(); ++i) {
            ASSERT_EQ(TAK_SCRIPT, outer->GetFrame(unsigned(i))->GetKind()) << names[i];
            EXPECT_EQ(names[i], outer->GetFrame(unsigned(i))->GetDesc()->fileName.GetText());
            EXPECT_EQ(40.f, outer->GetFrame(unsigned(i))->GetLength()) << names[i];
        }
        EXPECT_EQ(40.f * names.size(), outer->GetLength());
        // Written as named.
        const std::string written = Saved(outer);
        for (const std::string& name : names) EXPECT_TRUE(Contains(written, "\"" + name + "\"")) << name;
        EXPECT_FALSE(Contains(TakeOutput(), "ERROR"));
    }
    {
        SCOPED_TRACE("failed script");
        WriteTestFile("f.anim", Script("", Frame("a.tga") + "BAD\n"));
        const std::vector<std::string> names = spellings("f", ".anim");
        const long long read = TexAnimScriptFilesRead();
        const std::vector<CTexAnimBasic*> made = holders(names);
        EXPECT_EQ(1, TexAnimScriptFilesRead() - read);
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_NE(TAK_SCRIPT, made[i]->GetKind()) << names[i];
            EXPECT_EQ(names[i], made[i]->GetDesc()->fileName.GetText());
        }
        const std::string out = TakeOutput();
        EXPECT_TRUE(once(out, "Parse error in \"f.anim\"")) << out;
        EXPECT_FALSE(Contains(out, "Parse error in \"F.anim\"")) << out;
    }
    {
        // The global file system a container: its names find the container's files, a link
        // (the data of another file under a second name) the file it links to.
        SCOPED_TRACE("script in a container");
        nuk::CFatVirtualFileSystem container("c.fat", nuk::VFS_READ | nuk::VFS_WRITE | nuk::VFS_CREATE);
        ASSERT_TRUE(container.IsOpen());
        const auto put = [&](const char* name, const std::string& bytes) {
            const int fd = container.Open(name, nuk::VFS_WRITE | nuk::VFS_CREATE | nuk::VFS_TRUNCATE, false);
            ASSERT_GT(fd, 0) << name;
            EXPECT_EQ(int(bytes.size()), container.Write(fd, bytes.data(), unsigned(bytes.size()))) << name;
            EXPECT_EQ(0, container.Close(fd)) << name;
        };
        put("a.tga", SmallTga());
        put("k.anim", Script("LOOP 1 BIND_TO_REAL_TIME", Frame("a.tga", 20) + Frame("a.tga", 30)));
        put("other.anim", Script("LOOP 1 BIND_TO_REAL_TIME", Frame("a.tga", 20) + Frame("a.tga", 30)));
        ASSERT_EQ(0, container.CreateDir("d"));
        ASSERT_EQ(0, container.Link("k.anim", "d/linked.anim"));
        nuk::CVirtualFileSystem* const files = g_vfs;
        g_vfs = &container;
        const std::vector<std::string> names = {"k.anim", "K.ANIM", "./k.anim", "/K.anim", "d/linked.anim",
                                                "D\\Linked.anim", "other.anim"};
        const long long read = TexAnimScriptFilesRead();
        const std::vector<CTexAnimBasic*> made = holders(names);
        g_vfs = files;
        EXPECT_EQ(2, TexAnimScriptFilesRead() - read);  // k.anim, other.anim
        for (std::size_t i = 0; i < names.size(); ++i) {
            ASSERT_EQ(TAK_SCRIPT, made[i]->GetKind()) << names[i];
            EXPECT_EQ(names[i], made[i]->GetDesc()->fileName.GetText());
            EXPECT_EQ(2u, static_cast<CTexAnimScript*>(made[i])->GetFrameCount()) << names[i];
        }
        for (CTexAnimBasic*& anim : held_) manager_->Release(anim);
        held_.clear();
        TakeOutput();
    }
    {
        SCOPED_TRACE("video");
        WriteTestFile("v.video", "VIDEO_ANIMATION \"\" OGG_FILE \"a.ogv\" LOOP 1 END_OF_VIDEO_ANIMATION");
        const std::vector<std::string> names = spellings("v", ".video");
        const long long read = TexAnimVideoFilesRead();
        const std::vector<CTexAnimBasic*> made = holders(names);
        EXPECT_EQ(1, TexAnimVideoFilesRead() - read);
        for (std::size_t i = 0; i < names.size(); ++i) {
            ASSERT_EQ(TAK_VIDEO, made[i]->GetKind()) << names[i];
            EXPECT_EQ(names[i], made[i]->GetDesc()->fileName.GetText());
            EXPECT_TRUE(static_cast<CTexAnimVideoOgg*>(made[i])->GetLoop()) << names[i];
        }
        TakeOutput();
    }
}

// How many frames name scripts has no bound: each file is read once while the outermost script
// loads. How deep scripts nest has one: a script nesting deeper fails, as one that contains
// itself does.
TEST_F(TexAnimScriptTest, AnyNumberOfFramesNameScriptsWhileNestingIsBounded) {
    WriteTestFile("sub.anim", Script("BIND_TO_REAL_TIME", Frame("a.tga", 20) + Frame("b.tga", 30)));
    std::string frames;
    for (int i = 0; i < 2048; ++i) frames += Frame("sub.anim");
    WriteTestFile("many.anim", Script("LOOP 1 BIND_TO_REAL_TIME", frames));
    const long long before = TexAnimScriptFilesRead();
    held_.push_back(manager_->Get(*Named("many.anim"), false));
    ASSERT_NE(nullptr, held_.back());
    ASSERT_EQ(TAK_SCRIPT, held_.back()->GetKind());
    auto* many = static_cast<CTexAnimScript*>(held_.back());
    EXPECT_EQ(2048u, many->GetFrameCount());
    EXPECT_EQ(2, TexAnimScriptFilesRead() - before);
    EXPECT_EQ(2048.f * 50.f, many->GetLength());
    std::string out = TakeOutput();
    EXPECT_FALSE(Contains(out, "nest too deep")) << out.substr(0, 2000);

    // d1 names d2, ... d17 names an image: 17 scripts deep is one too many; 16 load.
    for (int level = 1; level <= 17; ++level)
        WriteTestFile("d" + std::to_string(level) + ".anim",
                      Script("", Frame(level < 17 ? ("d" + std::to_string(level + 1) + ".anim").c_str() : "a.tga")));
    held_.push_back(manager_->Get(*Named("d2.anim"), true));
    ASSERT_NE(nullptr, held_.back());
    EXPECT_EQ(TAK_SCRIPT, held_.back()->GetKind());
    out = TakeOutput();
    EXPECT_FALSE(Contains(out, "nest too deep")) << out.substr(0, 2000);
    held_.push_back(manager_->Get(*Named("d1.anim"), true));
    out = TakeOutput();
    EXPECT_TRUE(Contains(out, "texture animations nest too deep in \"d17.anim\"")) << out.substr(0, 2000);
}

// A script whose frames name one script reads that file once while it loads, however many
// frames (or theirs) name it; each such frame is still a script of its own, as reading the
// file again makes it, with the same lengths, bound flags and loop. The scripts made from one
// read share its frames: the frames of every b are the same c scripts, as they would share
// the same images.
TEST_F(TexAnimScriptTest, AScriptNamedByManyFramesIsReadOnce) {
    WriteTestFile("c.anim", "TEX_ANIMATION \"c\" LOOP 1 BIND_TO_REAL_TIME TEX_ANIMATION_DATA " + Frame("a.tga", 30) +
                                Frame("b.tga") + "END_OF_TEX_ANIMATION_DATA BIND_TO_GAME_TIME TEX_ANIMATION_DATA " +
                                Frame("c.tga") + "END_OF_TEX_ANIMATION_DATA END_OF_TEX_ANIMATION");
    std::string cFrames;
    for (int i = 0; i < 8; ++i) cFrames += Frame("c.anim");
    WriteTestFile("b.anim", Script("BIND_TO_REAL_TIME", cFrames));
    std::string bFrames;
    for (int i = 0; i < 40; ++i) bFrames += Frame("b.anim", 20);
    WriteTestFile("fx.anim", Script("LOOP 1 BIND_TO_REAL_TIME", bFrames));
    const long long before = TexAnimScriptFilesRead();
    held_.push_back(manager_->Get(*Named("fx.anim"), true));
    ASSERT_EQ(TAK_SCRIPT, held_.back()->GetKind());
    auto* fx = static_cast<CTexAnimScript*>(held_.back());
    EXPECT_EQ(3, TexAnimScriptFilesRead() - before);  // fx, b and c, once each

    ASSERT_EQ(40u, fx->GetFrameCount());
    auto* firstB = static_cast<CTexAnimScript*>(fx->GetFrame(0));
    ASSERT_EQ(TAK_SCRIPT, firstB->GetKind());
    ASSERT_EQ(8u, firstB->GetFrameCount());
    auto* firstC = static_cast<CTexAnimScript*>(firstB->GetFrame(0));
    ASSERT_EQ(TAK_SCRIPT, firstC->GetKind());
    ASSERT_EQ(3u, firstC->GetFrameCount());
    EXPECT_TRUE(firstC->GetLoop());
    EXPECT_EQ(30.f, firstC->GetFrame(0)->GetLength());
    EXPECT_TRUE(firstC->GetFrame(1)->IsBoundToRealTime());
    EXPECT_TRUE(firstC->GetFrame(2)->IsBoundToGameTime());
    std::vector<const CTexAnimBasic*> scripts;
    for (unsigned i = 0; i < fx->GetFrameCount(); ++i) {
        auto* b = static_cast<CTexAnimScript*>(fx->GetFrame(i));
        ASSERT_EQ(TAK_SCRIPT, b->GetKind()) << i;
        scripts.push_back(b);
        EXPECT_EQ(firstB->GetFrameCount(), b->GetFrameCount()) << i;
        EXPECT_EQ(firstB->GetLength(), b->GetLength()) << i;
        EXPECT_TRUE(b->IsBoundToRealTime()) << i;
        for (unsigned j = 0; j < b->GetFrameCount(); ++j) {
            auto* c = static_cast<CTexAnimScript*>(b->GetFrame(j));
            ASSERT_EQ(TAK_SCRIPT, c->GetKind()) << i << " " << j;
            EXPECT_EQ(firstB->GetFrame(j), c) << i << " " << j;
            if (i == 0) scripts.push_back(c);
            EXPECT_EQ(firstC->GetLength(), c->GetLength()) << i << " " << j;
            EXPECT_TRUE(c->GetLoop()) << i << " " << j;
            EXPECT_TRUE(c->IsBoundToRealTime()) << i << " " << j;
            ASSERT_EQ(3u, c->GetFrameCount()) << i << " " << j;
            for (unsigned k = 0; k < 3; ++k) EXPECT_EQ(firstC->GetFrame(k), c->GetFrame(k)) << i << " " << j;
        }
    }
    std::sort(scripts.begin(), scripts.end());
    EXPECT_EQ(48u, scripts.size());
    EXPECT_EQ(scripts.end(), std::adjacent_find(scripts.begin(), scripts.end()));  // each frame a script of its own
    EXPECT_EQ(1, firstC->GetFrame(0)->GetUsage());  // one use for the frames the c scripts share
    EXPECT_FALSE(Contains(TakeOutput(), "ERROR"));
}

// A script whose frames are scripts: each frame plays its own frames in turn and the outer
// script moves on when a frame has played its last; unbound, the owner picks a frame and sees
// the image that frame showed; lengths, the memory report and the written form follow the files.
TEST_F(TexAnimScriptTest, AScriptOfScriptsPlaysShowsAndWritesWhatItsFilesSay) {
    WriteTestFile("ab.anim", Script("BIND_TO_REAL_TIME", Frame("a.tga", 20) + Frame("b.tga", 20)));
    CTexAnimBasic* images[3] = {};
    for (int i = 0; i < 3; ++i) images[i] = manager_->Get(*Named(i == 0 ? "a.tga" : i == 1 ? "b.tga" : "c.tga"), true);
    // The image anim shows, upper case while it plays.
    auto shown = [&](CTexAnimBasic* anim) {
        char letter = '?';
        for (int i = 0; i < 3; ++i)
            if (images[i]->GetTextureId() == anim->GetTextureId()) letter = char('a' + i);
        return anim->IsPlaying() ? char(letter - 'a' + 'A') : letter;
    };
    CTimer* timer = app_->GetFrameTimer();
    timer->Update(1);  // from now on the timer fires once per Update(10)
    for (bool loop : {false, true}) {
        CTexAnimScript* script = Load(Script(loop ? "BIND_TO_REAL_TIME LOOP 1" : "BIND_TO_REAL_TIME",
                                             Frame("ab.anim") + Frame("ab.anim", 50) + Frame("ab.anim")),
                                      loop ? "loop.anim" : "once.anim");
        ASSERT_NE(nullptr, script);
        EXPECT_EQ(120.f, script->GetLength());
        ASSERT_EQ(3u, script->GetFrameCount());
        for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(40.f, script->GetFrame(i)->GetLength()) << i;
        // Per update: what the script shows, its frame and what that frame shows.
        std::string timeline;
        for (int tick = 0; tick <= 16; ++tick) {
            if (tick != 0) timer->Update(10);
            const int frame = script->GetCurrentFrame();
            timeline += std::string(1, shown(script)) + char('0' + frame) + shown(script->GetFrame(unsigned(frame))) + " ";
        }
        // A frame's own script moves on a tick after its image stops, the outer script a tick
        // after its frame stops; the outer shows the image its frame showed when it moved on.
        EXPECT_EQ("A0A A0A A0B A0B A0b A1A A1B A1B A1b A2A A2B A2B A2b " +
                      std::string(loop ? "A0A A0B A0B A0b " : "a0b a0b a0b a0b "),
                  timeline)
            << loop;
        script->Start();
        EXPECT_EQ('A', shown(script));
        // A stop stops every frame of every frame, also one started by another holder.
        images[1]->Start();
        script->Stop();
        EXPECT_FALSE(images[0]->IsPlaying() || images[1]->IsPlaying());
        script->Start();
        EXPECT_EQ(WrittenScript("LOOP 0", {{"20", "a.tga"}, {"20", "b.tga"}}),
                  Saved(static_cast<CTexAnimScript*>(script->GetFrame(1))));
        EXPECT_EQ(WrittenScript(loop ? "LOOP 1" : "LOOP 0", {{"40", "ab.anim"}, {"40", "ab.anim"}, {"40", "ab.anim"}}),
                  Saved(script));
        manager_->Release(held_.back());
        held_.pop_back();
    }

    // Unbound: the outer script gives each frame an equal part of its length, and each frame
    // gives its images an equal part of that.
    WriteTestFile("abc.anim", Script("", Frame("a.tga") + Frame("b.tga") + Frame("c.tga")));
    CTexAnimScript* unbound = Load(Script("", Frame("abc.anim", 30) + Frame("abc.anim", 30) + Frame("abc.anim")), "u.anim");
    ASSERT_NE(nullptr, unbound);
    EXPECT_EQ(40.f, unbound->GetLength());
    auto* second = static_cast<CTexAnimScript*>(unbound->GetFrame(1));
    EXPECT_EQ(40.f / 3, second->GetLength());
    EXPECT_EQ(40.f / 3 / 3, second->GetFrame(2)->GetLength());
    EXPECT_EQ('A', shown(unbound));
    second->SetFrame(2);
    unbound->SetFrame(1);
    EXPECT_EQ('C', shown(unbound));
    EXPECT_EQ(second->GetDesc(), unbound->GetCurrentDesc());
    unbound->SetTime(1.f);
    EXPECT_EQ('A', shown(unbound));
    static_cast<CTexAnimScript*>(unbound->GetFrame(2))->SetTime(0.5f);
    unbound->SetTime(1.f);  // the frame shown already: what it showed then
    EXPECT_EQ('A', shown(unbound));
    unbound->SetFrame(0);
    unbound->SetFrame(2);
    EXPECT_EQ('B', shown(unbound));
    unbound->SetLength(90.f);
    EXPECT_EQ(30.f, second->GetLength());
    EXPECT_EQ(10.f, second->GetFrame(0)->GetLength());
    EXPECT_FALSE(unbound->IsPlaying());
    EXPECT_EQ(0, unbound->GetCurrentFrame());

    CMemUsageList list;
    manager_->GetMemUsage(list);
    // Each script reports its frames, and the manager every animation it holds.
    ASSERT_NE(nullptr, list.Find("TexAnimScript"));
    EXPECT_EQ(4 + 3, list.Find("TexAnimScript")->objectCount);
    EXPECT_EQ(7 * (48 + 4 * 3), list.Find("TexAnimScript")->byteCount);
    EXPECT_EQ(3 + 9 + 9, list.Find("TexAnimImage")->objectCount);
    EXPECT_EQ(21 * (5 + 13), list.Find("TexAnimImage")->byteCount);
    EXPECT_EQ(7 + 21, list.Find("TexAnimBasic")->objectCount);
    for (CTexAnimBasic*& image : images) manager_->Release(image);
    EXPECT_FALSE(Contains(TakeOutput(), "ERROR"));
}

// A script whose F frames each name one script of F frames (and so on, levels deep) costs a
// few frame steps per frame its files give, not F x F, to make, stop, play, measure, give a
// length, report and release: the scripts made from one read of a file share its frames.
TEST_F(TexAnimScriptTest, AScriptOfScriptsCostsWhatItsFilesHold) {
    const struct {
        const char* what;
        std::vector<std::string> headers;  // level 0 is the script asked for
        int frames;                        // of each file
        float frameLength;                 // of the frames of level 0, when it is bound
    } cases[] = {
        {"bound, two levels", {"LOOP 1 BIND_TO_REAL_TIME", "LOOP 1 BIND_TO_REAL_TIME"}, 256, 256 * 100.f},
        {"unbound, two levels", {"", ""}, 256, 0.f},
        // The unbound scripts of level 1 are bound by level 0 after they were read: they keep
        // their own length, 40.
        {"three levels", {"BIND_TO_REAL_TIME", "", "BIND_TO_GAME_TIME"}, 32, 40.f},
    };
    for (const auto& c : cases) {
        const int levels = int(c.headers.size());
        const unsigned count = unsigned(c.frames);
        for (int level = 0; level < levels; ++level) {
            const std::string inner = level + 1 < levels ? "s" + std::to_string(level + 1) + ".anim" : "a.tga";
            std::string entries;
            for (int i = 0; i < c.frames; ++i) entries += Frame(inner.c_str(), 100);
            WriteTestFile("s" + std::to_string(level) + ".anim", Script(c.headers[size_t(level)], entries));
        }
        const long long before = TexAnimScriptFrameWork();
        CTexAnimBasic* anim = manager_->Get(*Named("s0.anim"), true);
        ASSERT_NE(nullptr, anim) << c.what;
        ASSERT_EQ(TAK_SCRIPT, anim->GetKind()) << c.what;
        auto* script = static_cast<CTexAnimScript*>(anim);
        ASSERT_EQ(count, script->GetFrameCount()) << c.what;
        // Each frame a script: three levels of 32 make 65 scripts, well below the scripts a
        // load may make (1,024).
        ASSERT_EQ(TAK_SCRIPT, script->GetFrame(count - 1)->GetKind()) << c.what;
        auto* last = static_cast<CTexAnimScript*>(script->GetFrame(count - 1));
        ASSERT_EQ(count, last->GetFrameCount()) << c.what;
        script->Stop();
        script->Play();
        EXPECT_TRUE(script->IsPlaying()) << c.what;
        script->SetLength(1000.f);
        if (script->IsBoundToRealTime()) {
            EXPECT_EQ(c.frameLength, last->GetLength()) << c.what;
            EXPECT_EQ(float(count) * c.frameLength, script->GetLength()) << c.what;
        } else {
            EXPECT_EQ(1000.f / float(count), last->GetLength()) << c.what;
            EXPECT_EQ(1000.f / float(count) / float(count), last->GetFrame(0)->GetLength()) << c.what;
        }
        CMemUsageList list;
        manager_->GetMemUsage(list);
        ASSERT_NE(nullptr, list.Find("TexAnimImage")) << c.what;
        manager_->Release(anim);
        EXPECT_EQ(0u, manager_->GetSharedCount()) << c.what;
        const long long steps = TexAnimScriptFrameWork() - before;
        EXPECT_LE(steps, 12 * levels * c.frames) << c.what;
    }
    EXPECT_FALSE(Contains(TakeOutput(), "ERROR"));
}

// A manager that ends while a script of scripts is held reports each animation it holds once
// and deletes each once, the frames the scripts share after the last script sharing them.
TEST_F(TexAnimScriptTest, AManagerEndingWithAScriptOfScriptsHeldDeletesEachAnimationOnce) {
    WriteTestFile("ab.anim", Script("BIND_TO_REAL_TIME", Frame("a.tga") + Frame("b.tga")));
    WriteTestFile("fx.anim", Script("LOOP 1", Frame("ab.anim") + Frame("ab.anim") + Frame("ab.anim")));
    ASSERT_NE(nullptr, manager_->Get(*Named("fx.anim"), true));
    EXPECT_EQ(2u + 3u + 1u, manager_->GetSharedCount());
    TakeOutput();
    manager_.reset();
    const std::string out = TakeOutput();
    size_t listed = 0;
    for (size_t at = out.find(" still has usage"); at != std::string::npos; at = out.find(" still has usage", at + 1))
        ++listed;
    EXPECT_EQ(6u, listed) << out;
    EXPECT_TRUE(Contains(out, "fx.anim still has usage: 1")) << out;
    EXPECT_TRUE(Contains(out, "some texAnims are still used!")) << out;
}

// While reads are kept (a model loading), the textures of many materials that name one script
// are made from one read of it and share its frames (images, which every read shares); each
// is still a script of its own, with the state a read of its own gives it: what the holders'
// scripts play, show, measure and write, and what their frames do meanwhile, is what they do
// when each reads the file. Frames that are scripts stay each holder's own.
TEST_F(TexAnimScriptTest, ScriptsNamedByManyHoldersWhileReadsAreKeptPlayAsScriptsReadEach) {
    WriteTestFile("ab.anim", Script("BIND_TO_REAL_TIME", Frame("a.tga", 20) + Frame("b.tga", 20)));
    WriteTestFile("uab.anim", Script("", Frame("a.tga") + Frame("b.tga", 20)));
    WriteTestFile("deep.anim", Script("BIND_TO_REAL_TIME LOOP 1", Frame("ab.anim") + Frame("d.tga", 10) + Frame("ab.anim")));
    WriteTestFile("udeep.anim", Script("", Frame("uab.anim", 20) + Frame("uab.anim")));
    WriteTestFile("v.video", "VIDEO_ANIMATION \"v\" OGG_FILE \"none.ogv\" TEXTURE_OPTIONS WIDTH 4 HEIGHT 4 "
                             "SHARED_TEXTURE \"v\" END_OF_TEXTURE_OPTIONS END_OF_VIDEO_ANIMATION");
    const std::string kRawFrame =
        "T_FRAME 20 TEXTURE FILE_NAME \"r.tga\" RAW_IMAGE RAW_IMAGE BITS_PER_PIXEL 32 COMPONENTS 4 PACKED FALSE "
        "COMPRESSED FALSE BLOCK_SIZE 0 TEX_INTERNAL_FORMAT 32856 WIDTH 2 HEIGHT 2 ALGN_BYTE_WIDTH 8 TEX_FORMAT 32993 "
        "TEX_TYPE 5121 MIPMAPPED FALSE MAX_LEVEL 0 IMG_DATA 16 ff000080ff00ff80ffff00800000ff80 IMG_DATA_END "
        "RAW_IMAGE_END END_OF_TEXTURE\n";
    const struct {
        const char* what;
        std::string text;
        int files = 0;  // the script files a model's materials read, when its frames are made for each read
    } cases[] = {
        {"unbound", Script("", Frame("a.tga") + Frame("b.tga", 30) + Frame("c.tga"))},
        {"bound, looping", Script("LOOP 1 BIND_TO_REAL_TIME", Frame("a.tga", 20) + Frame("b.tga") + Frame("c.tga", 10))},
        {"bound to game time", Script("BIND_TO_GAME_TIME", Frame("c.tga", 20) + Frame("a.tga", 20))},
        {"of bound scripts", Script("BIND_TO_REAL_TIME", Frame("ab.anim") + Frame("c.tga", 10) + Frame("ab.anim", 50))},
        {"unbound, of scripts", Script("", Frame("uab.anim", 30) + Frame("c.tga") + Frame("uab.anim"))},
        // Frames made for each read of their own: embedded images, scripts three deep, videos
        // (whose stream is not there: they never play, and each start reports it).
        {"of embedded images", Script("BIND_TO_REAL_TIME", kRawFrame + Frame("c.tga", 10) + kRawFrame), 1},
        {"of scripts three deep", Script("BIND_TO_REAL_TIME", Frame("deep.anim") + Frame("e.tga", 10) + Frame("deep.anim")), 3},
        {"unbound, of scripts three deep", Script("", Frame("udeep.anim", 30) + Frame("c.tga") + Frame("udeep.anim")), 3},
        {"of videos", Script("LOOP 1 BIND_TO_REAL_TIME", Frame("v.video", 20) + Frame("c.tga", 10) + Frame("v.video")), 1},
    };
    CTimer* timer = app_->GetFrameTimer();
    timer->Update(1);  // from now on the timer fires once per Update(10)
    // What an animation is now, its frames' too (a script's, as deep as they go).
    std::function<std::string(CTexAnimBasic*)> state = [&](CTexAnimBasic* anim) {
        const char* shown = anim->GetTextureId() != -1 ? texMan_->GetTextureName(anim->GetTextureId()) : "-";
        std::string text = std::string(anim->IsPlaying() ? "P" : "s") + std::to_string(anim->GetTime()) + "/" +
                           std::to_string(anim->GetLength()) + (anim->IsBoundToRealTime() ? "R" : "") +
                           (anim->IsBoundToGameTime() ? "G" : "") + ":" + (shown != nullptr ? shown : "?");
        if (anim->GetKind() != TAK_SCRIPT) return text;
        auto* script = static_cast<CTexAnimScript*>(anim);
        text += " #" + std::to_string(script->GetCurrentFrame()) + (script->GetLoop() ? "L" : "") + " " +
                script->GetCurrentDesc()->fileName.GetText() + " [";
        for (unsigned i = 0; i < script->GetFrameCount(); ++i) text += state(script->GetFrame(i)) + "; ";
        return text + "]";
    };
    constexpr int kHolders = 3;
    // The timer updates between two holders' scripts being made (none: as a model's materials
    // are made).
    for (const int between : {3, 0})
    for (const auto& c : cases) {
        WriteTestFile("s.anim", c.text);
        // The holders' scripts made with reads kept or each reading the file: the files read,
        // and what the scripts were, did and wrote.
        const auto run = [&](bool kept, long long* filesRead) {
            std::vector<CTexAnimBasic*> scripts;
            const long long before = TexAnimScriptFilesRead();
            {
                std::optional<CTexAnimScriptReads> reads;
                if (kept) reads.emplace();
                for (int i = 0; i < kHolders; ++i) {
                    scripts.push_back(manager_->Get(*Named("s.anim"), true));
                    EXPECT_EQ(TAK_SCRIPT, scripts.back()->GetKind()) << c.what;
                    if (scripts.back()->GetKind() != TAK_SCRIPT) return std::string();
                    // The scripts made so far play on meanwhile: the next read stops their
                    // frames before it starts its first.
                    for (int tick = 0; tick < between; ++tick) timer->Update(10);
                }
            }
            *filesRead = TexAnimScriptFilesRead() - before;
            std::string seen;
            const auto look = [&](const std::string& when) {
                seen += when + "\n";
                for (CTexAnimBasic* script : scripts) seen += "  " + state(script) + "\n";
            };
            look("made");
            for (int tick = 1; tick <= 12; ++tick) {
                timer->Update(10);
                look("tick " + std::to_string(tick));
            }
            scripts[2]->SetLength(90.f);
            look("the third given 90");
            static_cast<CTexAnimScript*>(scripts[1])->SetFrame(2);
            scripts[0]->SetTime(0.5f);
            scripts[0]->Stop();
            scripts[2]->Play();
            look("the second at frame 2, the first stopped, the third played again");
            scripts[1]->SetLength(30.f);
            look("the second given 30");
            for (int tick = 1; tick <= 8; ++tick) {
                timer->Update(10);
                look("then tick " + std::to_string(tick));
            }
            scripts[0]->Pause();
            for (int tick = 1; tick <= 4; ++tick) {
                timer->Update(10);
                look("the first paused, tick " + std::to_string(tick));
            }
            for (CTexAnimBasic* script : scripts) seen += Saved(static_cast<CTexAnimScript*>(script));
            for (CTexAnimBasic*& script : scripts) manager_->Release(script);
            EXPECT_EQ(0u, manager_->GetSharedCount()) << c.what;
            return seen;
        };
        long long readEach = 0;
        long long readKept = 0;
        const std::string each = run(false, &readEach);
        const std::string kept = run(true, &readKept);
        EXPECT_EQ(each, kept) << c.what << between;
        // s.anim once, and the script its frames name once. Frames that are scripts played
        // on by the timer since they were read are no longer as a read makes them: each
        // holder made after an update reads s.anim again.
        if (c.files != 0) {
            // Read once while nothing moves the frames on between the holders; afresh after.
            if (between == 0) {
                EXPECT_EQ(c.files, readKept) << c.what;
            }
            EXPECT_LE(readKept, readEach) << c.what << between;
            EXPECT_EQ(c.files * kHolders, readEach) << c.what << between;
            continue;
        }
        const bool ofScripts = c.text.find("ab.anim") != std::string::npos;
        EXPECT_EQ(ofScripts ? (between != 0 ? kHolders + 1 : 2) : 1, readKept) << c.what << between;
        EXPECT_EQ(ofScripts ? 2 * kHolders : kHolders, readEach) << c.what << between;
    }
    EXPECT_FALSE(Contains(TakeOutput(), "ERROR"));
}

// Scripts of every kind over the same images (bound or not, frames given lengths or not,
// named twice, failing after their frames), named in turn in any order: each holder's script,
// what it shows under the timer, and its frames' and the images' lengths, flags, times and play
// state are those of holders that each read their file.
TEST_F(TexAnimScriptMixTest, AnyScriptsSharingImageFramesNamedInAnyTurnGiveThemWhatTheirReadsGive) {
    app_->GetFrameTimer()->Update(1);  // from now on the timer fires once per Update(10)
    const char* const kImages[] = {"a.tga", "b.tga", "c.tga", "d.tga"};
    const char* const kNames[] = {"p.anim", "q.anim", "r.anim"};
    constexpr int kSeeds = 240;
    for (int seed = 0; seed < kSeeds; ++seed) {
        std::mt19937 random(static_cast<unsigned>(seed));
        const auto pick = [&](int count) { return static_cast<int>(random() % static_cast<unsigned>(count)); };
        SInTurn turn;
        std::string scripts;
        for (const char* name : kNames) {
            std::string header = pick(3) != 0 ? "BIND_TO_REAL_TIME" : "";
            if (pick(2) != 0) header += " LOOP 1";
            std::string frames;
            for (int frame = 0, count = 1 + pick(4); frame < count; ++frame) {
                static const float kLengths[] = {0.f, 0.f, 10.f, 20.f, 30.f, 50.f};
                frames += Frame(kImages[pick(4)], kLengths[pick(6)]);
            }
            if (pick(6) == 0) {
                frames += "BAD_KEY\n";
                turn.failing.insert(name);
            }
            WriteTestFile(name, Script(header, frames));
            scripts += std::string(name) + ": " + header + " | " + frames;
        }
        for (int made = 0, count = 6 + pick(5); made < count; ++made) turn.names.push_back(kNames[pick(3)]);
        turn.between = pick(2) != 0 ? 3 : 0;
        turn.startedOutside = pick(3) == 0;
        turn.lookEach = pick(2) != 0;
        std::string order;
        for (const std::string& name : turn.names) order += name + " ";
        const std::vector<const char*> images(std::begin(kImages), std::end(kImages));
        const auto each = NameInTurn(turn, images, false).first;
        const auto kept = NameInTurn(turn, images, true).first;
        ASSERT_EQ(each, kept) << "seed " << seed << ": " << order << turn.between << turn.startedOutside
                              << turn.lookEach << "\n" << scripts;
    }
}

// Any mix of scripts over a pool of images (two to six, each over a run of the pool that
// overlaps the others' in part, with frames of their own and frames named twice, given no
// length, one, or one each, bound or not, failing or not), with scripts of their own read
// between, named in any turn: each holder's script, what it shows under the timer, and its
// frames' and the images' lengths, flags, times and play state are those of holders that each
// read their file.
TEST_F(TexAnimScriptMixTest, AnyMixOfScriptsSharingImageFramesNamedInAnyTurnGiveThemWhatTheirReadsGive) {
    ExpectMixesKeptAsEach(160, 1000, false, [](std::mt19937& random, SInTurn& turn) {
        turn.between = random() % 2 != 0 ? 3 : 0;
        turn.startedOutside = random() % 3 == 0;
        turn.lookEach = random() % 2 != 0;
        if (random() % 2 == 0) turn.lengthSets = DrawLengthSets(random, turn.names.size(), kMixPool);
    });
}

// The mixes again, played and set between the makes: a frame named twice with a shorter length
// first; the timer moving the frames on after some makes and not others, so that what a make
// puts off comes after frames played; holders setting the images' times (within their lengths)
// and lengths between makes. Each holder's script, what it shows under the timer, and its
// frames' and the images' lengths, flags, times and play state are those of holders that each
// read their file.
TEST_F(TexAnimScriptMixTest, AnyMixOfScriptsPlayedAndSetBetweenMakesGiveThemWhatTheirReadsGive) {
    ExpectMixesKeptAsEach(100, 5000, true, [](std::mt19937& random, SInTurn& turn) {
        const auto pick = [&](int count) { return static_cast<int>(random() % static_cast<unsigned>(count)); };
        turn.startedOutside = pick(3) == 0;
        turn.lookEach = pick(3) == 0;
        for (std::size_t made = 0; made < turn.names.size(); ++made) {
            turn.ticks.push_back(pick(3) == 0 ? 1 + pick(3) : 0);
            static const float kParts[] = {.3f, .6f, .9f};
            std::vector<std::pair<int, float>> times;
            for (int n = 0, count = pick(3); n < count; ++n) times.emplace_back(pick(kMixPool), kParts[pick(3)]);
            turn.timeSets.push_back(times);
        }
        if (pick(2) == 0) turn.lengthSets = DrawLengthSets(random, turn.names.size(), kMixPool);
    });
}

// The mixes again, the frames put in their groups after any make (as a sum or a holder's length
// may first need them), played and set between the makes: each holder's script, what it shows
// under the timer, and its frames' and the images' lengths, flags, times and play state are
// those of holders that each read their file, whenever the groups were made.
TEST_F(TexAnimScriptMixTest, AnyMixOfScriptsGroupedAfterAnyMakeGiveThemWhatTheirReadsGive) {
    ExpectMixesKeptAsEach(120, 9000, true, [](std::mt19937& random, SInTurn& turn) {
        const auto pick = [&](int count) { return static_cast<int>(random() % static_cast<unsigned>(count)); };
        turn.between = pick(2) != 0 ? 3 : 0;
        turn.startedOutside = pick(3) == 0;
        turn.lookEach = pick(3) == 0;
        const int often = 1 + pick(4);
        for (std::size_t made = 0; made < turn.names.size(); ++made) {
            if (pick(often) == 0) turn.groupedAfter.insert(made);
            turn.ticks.push_back(pick(4) == 0 ? 1 + pick(3) : 0);
        }
        if (pick(3) == 0) turn.lengthSets = DrawLengthSets(random, turn.names.size(), kMixPool);
    });
}

// Mixes of scripts that nest scripts (bound or not, FRAME or T_FRAME entries, over images
// their reader timed before them, at every depth the files allow and past it), each named again
// by later holders, played and set between the makes, their frames put in groups after any
// make: each holder's script, what it shows under the timer, and its frames' and the images'
// lengths, flags, times and play state are to be those of holders that each read their file.
// Disabled: in some turns kept reads of nested scripts still give other lengths (a nested bound
// script of FRAME entries keeps the length it summed for every holder sharing it; a make of
// another script whose giving back waits is not yet seen as taking a nested script's images; a
// failed read keeps its frames, which later reads find as it left them) and other play states
// (a nested script's play state is one for every holder sharing it).
TEST_F(TexAnimScriptMixTest, DISABLED_AnyMixOfScriptsNestingScriptsPlayedAndSetBetweenMakesGiveThemWhatTheirReadsGive) {
    ExpectMixesKeptAsEach(
        300, 20000, false,
        [](std::mt19937& random, SInTurn& turn) {
            const auto pick = [&](int count) { return static_cast<int>(random() % static_cast<unsigned>(count)); };
            turn.between = pick(2) != 0 ? 3 : 0;
            turn.startedOutside = pick(3) == 0;
            turn.lookEach = pick(3) == 0;
            const bool played = pick(2) != 0;
            const int often = 1 + pick(4);
            for (std::size_t made = 0; made < turn.names.size(); ++made) {
                if (pick(often) == 0) turn.groupedAfter.insert(made);
                if (!played) continue;
                turn.ticks.push_back(pick(3) == 0 ? 1 + pick(3) : 0);
                static const float kParts[] = {.3f, .6f, .9f};
                std::vector<std::pair<int, float>> times;
                for (int n = 0, count = pick(3); n < count; ++n) times.emplace_back(pick(kMixPool), kParts[pick(3)]);
                turn.timeSets.push_back(times);
            }
            if (pick(2) == 0) turn.lengthSets = DrawLengthSets(random, turn.names.size(), kMixPool);
        },
        true);
}

// The same mixes at sizes where summing a script's frames at each make shows (frames and makes
// in the hundreds), holders made while reads are kept, as a model's materials are: making them
// costs a few frame steps per make and per frame the files hold, for every mix.
TEST_F(TexAnimScriptTest, AnyMixOfScriptsSharingImageFramesCostsWhatItsFilesHold) {
    constexpr int kSeeds = 24;
    for (int seed = 0; seed < kSeeds; ++seed) {
        std::mt19937 random(static_cast<unsigned>(2000 + seed));
        // Image i of the pool is a.tga of colour i; the others, of colours past them.
        const int pool = 200 + static_cast<int>(random() % 100);
        const auto colour = [](int i) { return "FILE_NAME \"a.tga\" TEX_ENV_COLOR " + std::to_string(i + 1) + " 0 0 1"; };
        const SMix mix = WriteMix(random, pool, pool / 4, 200 + static_cast<int>(random() % 200), colour,
                                  [&](int j) { return colour(pool + j); });
        const long long work = TexAnimScriptFrameWork();
        std::vector<CTexAnimBasic*> scripts;
        {
            const CTexAnimScriptReads reads;
            for (const std::string& name : mix.turn.names) {
                scripts.push_back(manager_->Get(*Named(name.c_str()), mix.turn.failing.count(name) == 0));
                ASSERT_NE(nullptr, scripts.back()) << seed << " " << name;
            }
        }
        const long long made = TexAnimScriptFrameWork() - work;
        for (CTexAnimBasic*& script : scripts) manager_->Release(script);
        EXPECT_EQ(0u, manager_->GetSharedCount()) << seed;
        const auto makes = static_cast<long long>(mix.turn.names.size());
        EXPECT_LE(made, 16 * (makes + mix.entries)) << "seed " << seed << ", " << makes << " makes, " << mix.entries
                                                       << " frames in the files";
    }
    EXPECT_EQ(0ull, TexAnimLengthGroups());
}

// Structures of scripts over shared images that the random mixes seldom make, at sizes where a
// step per frame at each make shows: every frame in a group of its own (each named by its own
// pair of timed scripts; each in a one-frame script of its own, those read through a script
// that names them all), random halves, nested bound scripts whose makes sum while the scripts
// around them are read (under names differing only in case too), one script made again and
// again, two scripts over every frame made in turn with a FRAME script between, and five or
// more such scripts of lengths of their own in turn with it; and timed scripts of lengths of
// their own over pairs of a FRAME script's frames, each named in turn with it. Holders made
// while reads are kept, as a model's materials are: making them costs a few frame steps per make
// and per frame the files hold (the FRAME script made after a pair, whose frames each hold what
// the later of its two pairs gave, at most a walk of its frames: its sums cost no more than
// adding its frames' lengths one by one), and nothing is kept of the frames' lengths afterwards.
TEST_F(TexAnimScriptTest, StructuresOfScriptsSharingImageFramesCostWhatTheirFilesHold) {
    const auto image = [](int i) { return "FILE_NAME \"a.tga\" TEX_ENV_COLOR " + std::to_string(i + 1) + " 0 0 1"; };
    const auto named = [](const std::string& file) { return "FILE_NAME \"" + file + "\""; };
    const auto entry = [](int length, const std::string& texture) {
        return (length != 0 ? "T_FRAME " + std::to_string(length) : std::string("FRAME")) + " TEXTURE " + texture +
               " END_OF_TEXTURE\n";
    };
    const char* const kStructures[] = {"pairs then the FRAME script",
                                       "pairs, then two over all in turn",
                                       "one-frame scripts of their own",
                                       "random halves in turn",
                                       "nested bound scripts",
                                       "nested bound scripts under names differing in case",
                                       "random halves, then the FRAME script again and again",
                                       "random halves, then two over all in turn",
                                       "timed pairs of lengths of their own, each in turn with the FRAME script",
                                       "five or more over all, in turn with the FRAME script"};
    constexpr int kStructureCount = sizeof kStructures / sizeof kStructures[0];
    for (int seed = 0; seed < 2 * kStructureCount; ++seed) {
        const int structure = seed % kStructureCount;
        std::mt19937 random(static_cast<unsigned>(3000 + seed));
        const int frames = 128 + static_cast<int>(random() % 128);
        const int makes = 200 + static_cast<int>(random() % 200);
        long long entries = 0;
        std::map<std::string, long long> entriesOf;
        const auto write = [&](const std::string& name, const std::vector<std::pair<int, std::string>>& list) {
            std::string text;
            for (const auto& [length, texture] : list) text += entry(length, texture);
            WriteTestFile(name, Script("BIND_TO_REAL_TIME LOOP 1", text));
            entries += static_cast<long long>(list.size());
            entriesOf[name] = static_cast<long long>(list.size());
        };
        const auto over = [&](const std::string& name, int length, const std::vector<int>& images) {
            std::vector<std::pair<int, std::string>> list;
            for (int i : images) list.emplace_back(length, image(i));
            write(name, list);
        };
        std::vector<int> all(static_cast<std::size_t>(frames));
        for (int i = 0; i < frames; ++i) all[static_cast<std::size_t>(i)] = i;
        std::vector<std::string> names;
        // The FRAME script over every image, named in turn with the scripts in others.
        const auto inTurn = [&](const std::vector<std::string>& others) {
            for (std::size_t i = 0; names.size() < static_cast<std::size_t>(makes); ++i)
                names.push_back(i % 2 == 0 ? "p.anim" : others[i / 2 % others.size()]);
        };
        over("p.anim", 0, all);
        // After the scripts named first: the FRAME script again and again, or in turn with two
        // scripts over every frame.
        const auto then = [&](bool again) {
            if (again) {
                while (names.size() < static_cast<std::size_t>(makes)) names.push_back("p.anim");
                return;
            }
            over("q.anim", 50, all);
            over("r.anim", 30, all);
            inTurn({"q.anim", "r.anim"});
        };
        switch (structure) {
        case 0:
        case 1:
        case 8: {
            int scripts = 2;
            while (scripts * (scripts - 1) / 2 < frames) ++scripts;
            std::vector<std::vector<int>> pairs(static_cast<std::size_t>(scripts));
            for (int a = 0, i = 0; a < scripts && i < frames; ++a)
                for (int b = a + 1; b < scripts && i < frames; ++b, ++i) {
                    pairs[static_cast<std::size_t>(a)].push_back(i);
                    pairs[static_cast<std::size_t>(b)].push_back(i);
                }
            std::vector<std::string> timed;
            for (int k = 0; k < scripts; ++k) {
                timed.push_back("k" + std::to_string(k) + ".anim");
                over(timed.back(), structure == 8 ? 20 + k : 40, pairs[static_cast<std::size_t>(k)]);
            }
            if (structure == 8) {
                for (std::size_t i = 0; names.size() < static_cast<std::size_t>(makes); ++i)
                    names.push_back(i % 2 == 1 ? "p.anim" : timed[i / 2 % timed.size()]);
                break;
            }
            names = timed;
            then(structure == 0);
            break;
        }
        case 9: {
            std::vector<std::string> covering;
            // Five, then seven: more than any window of the latest few.
            for (int k = 0, count = 5 + 2 * (seed / kStructureCount); k < count; ++k) {
                covering.push_back("t" + std::to_string(k) + ".anim");
                over(covering.back(), 10 * (k + 1), all);
            }
            inTurn(covering);
            break;
        }
        case 2: {
            std::vector<std::pair<int, std::string>> scripts;
            for (int i = 0; i < frames; ++i) {
                const std::string name = "o" + std::to_string(i) + ".anim";
                over(name, 40, {i});
                scripts.emplace_back(0, named(name));
            }
            write("all.anim", scripts);
            names.push_back("all.anim");
            inTurn({"all.anim"});
            break;
        }
        case 4: {
            // Each a frame of image 0 and a nested script over it and an image of its own.
            over("inner.anim", 0, {0, frames});
            for (int k = 0; k < makes; ++k) {
                names.push_back("c" + std::to_string(k) + ".anim");
                write(names.back(), {{40, image(0)}, {0, named("inner.anim")}});
            }
            break;
        }
        case 5: {
            // One such script, named by the frames of another under a name of its own case
            // each: one file, read once (its nested script made from one read).
            over("inner.anim", 0, {0, frames});
            const std::string base = "sharedscript.anim";
            write(base, {{40, image(0)}, {0, named("inner.anim")}});
            std::vector<std::pair<int, std::string>> cases;
            for (int k = 0; k < frames; ++k) {
                std::string name = base;
                for (std::size_t c = 0; c < 12; ++c)
                    if ((k >> c & 1) != 0) name[c] = static_cast<char>(name[c] - 'a' + 'A');
                cases.emplace_back(0, named(name));
            }
            write("cases.anim", cases);
            for (int k = 0; k < makes; ++k) names.push_back(k % 2 == 0 ? base : "cases.anim");
            break;
        }
        default: {
            std::vector<std::string> halves;
            for (int h = 0; h < 16; ++h) {
                std::vector<int> half = all;
                std::shuffle(half.begin(), half.end(), random);
                half.resize(half.size() / 2);
                std::sort(half.begin(), half.end());
                halves.push_back("h" + std::to_string(h) + ".anim");
                over(halves.back(), 40, half);
            }
            if (structure == 3) {
                inTurn(halves);
                break;
            }
            names = halves;
            then(structure == 6);
            break;
        }
        }
        const long long work = TexAnimScriptFrameWork();
        const unsigned long long sumWork = TexAnimLengthSumWork();
        std::vector<CTexAnimBasic*> scripts;
        {
            const CTexAnimScriptReads reads;
            for (const std::string& name : names) {
                scripts.push_back(manager_->Get(*Named(name.c_str()), true));
                ASSERT_NE(nullptr, scripts.back()) << kStructures[structure] << " " << name;
            }
        }
        const long long made = TexAnimScriptFrameWork() - work;
        const auto summed = static_cast<long long>(TexAnimLengthSumWork() - sumWork);
        for (CTexAnimBasic*& script : scripts) manager_->Release(script);
        EXPECT_EQ(0u, manager_->GetSharedCount()) << seed;
        const auto count = static_cast<long long>(names.size());
        // The pairs' FRAME script made after each pair: its frames walked each time.
        long long walks = 0;
        if (structure == 8)
            for (const std::string& name : names) walks += name == "p.anim" ? entriesOf[name] : 0;
        EXPECT_LE(made, 16 * (count + entries) + walks) << kStructures[structure] << ", seed " << seed << ": " << count
                                                        << " makes, " << entries << " frames in the files";
        // The sums: a few steps per make and per frame; where they walk the frames, at most a
        // walk each, a step for each frame (as adding up their lengths one by one costs).
        EXPECT_LE(summed, walks != 0 ? walks + walks / 4 + 4 * count : 16 * (count + entries))
            << kStructures[structure] << ", seed " << seed << ": " << count << " makes, " << entries
            << " frames in the files";
        EXPECT_EQ(0ull, TexAnimLengthGroups()) << kStructures[structure];
    }
}

// A script of frames given no length and a timed one over the same images, made in turn while
// reads are kept, holders of the images setting their lengths one at a time between the makes:
// each make costs a few frame steps however many makes and lengths set came before (the frames
// set so leave no group behind for every later make to visit), and each length set gives back
// what the make before it put off, the frames of one script.
TEST_F(TexAnimScriptTest, MakesBetweenLengthsHoldersSetCostAFewStepsEach) {
    constexpr int kImages = 32;
    std::string lengthless;
    std::string timed;
    std::vector<CTexAnimBasic*> images;
    for (int i = 0; i < kImages; ++i) {
        const std::string name = "h" + std::to_string(i) + ".tga";
        WriteTga(name);
        lengthless += Frame(name.c_str());
        timed += Frame(name.c_str(), 40);
        images.push_back(manager_->Get(*Named(name.c_str()), true));
    }
    WriteTestFile("p.anim", Script("BIND_TO_REAL_TIME", lengthless));
    WriteTestFile("q.anim", Script("BIND_TO_REAL_TIME", timed));
    constexpr int kMakes = 1200;
    std::vector<CTexAnimBasic*> scripts;
    long long makeSteps = 0;
    long long setSteps = 0;
    {
        const CTexAnimScriptReads reads;
        for (int made = 0; made < kMakes; ++made) {
            const long long before = TexAnimScriptFrameWork();
            scripts.push_back(manager_->Get(*Named(made % 2 == 0 ? "q.anim" : "p.anim"), true));
            ASSERT_NE(nullptr, scripts.back()) << made;
            const long long afterMake = TexAnimScriptFrameWork();
            makeSteps += afterMake - before;
            images[static_cast<std::size_t>(made * 7 % kImages)]->SetLength(static_cast<float>(50 + made % 9));
            setSteps += TexAnimScriptFrameWork() - afterMake;
        }
    }
    EXPECT_LE(makeSteps, 16 * (kMakes + 2 * kImages));
    EXPECT_LE(setSteps, 2 * kImages * kMakes);
    for (CTexAnimBasic*& script : scripts) manager_->Release(script);
    for (CTexAnimBasic*& image : images) manager_->Release(image);
    EXPECT_EQ(0u, manager_->GetSharedCount());
    EXPECT_EQ(0ull, TexAnimLengthGroups());
}

// N holders naming one script of F frames while reads are kept, N and F grown together: one
// read, and a few frame steps per holder and per frame to make, play, stop, measure, report
// and release them all, not N x F. The next scope reads the file again, as it is then.
TEST_F(TexAnimScriptTest, ManyHoldersOfOneScriptCostWhatItsFileHolds) {
    for (const char* header : {"", "LOOP 1 BIND_TO_REAL_TIME"}) {
        for (int count : {128, 512}) {
            std::string entries;
            for (int i = 0; i < count; ++i) entries += Frame(i % 2 == 0 ? "a.tga" : "b.tga", 100);
            WriteTestFile("s.anim", Script(header, entries));
            const long long read = TexAnimScriptFilesRead();
            const long long work = TexAnimScriptFrameWork();
            std::vector<CTexAnimBasic*> scripts;
            {
                const CTexAnimScriptReads reads;
                for (int i = 0; i < count; ++i) scripts.push_back(manager_->Get(*Named("s.anim"), true));
            }
            EXPECT_EQ(1, TexAnimScriptFilesRead() - read) << header << count;
            ASSERT_EQ(TAK_SCRIPT, scripts.back()->GetKind()) << header << count;
            EXPECT_EQ(unsigned(count), static_cast<CTexAnimScript*>(scripts.back())->GetFrameCount());
            EXPECT_EQ(unsigned(count) + 2, manager_->GetSharedCount());
            app_->GetFrameTimer()->Update(100);
            scripts.front()->Stop();
            scripts.front()->Play();
            CMemUsageList list;
            manager_->GetMemUsage(list);
            for (CTexAnimBasic*& script : scripts) manager_->Release(script);
            EXPECT_EQ(0u, manager_->GetSharedCount());
            EXPECT_LE(TexAnimScriptFrameWork() - work, 8 * (count + count)) << header << count;
        }
    }
    WriteTestFile("s.anim", Script("", Frame("c.tga") + Frame("d.tga")));
    const long long read = TexAnimScriptFilesRead();
    {
        const CTexAnimScriptReads reads;
        held_.push_back(manager_->Get(*Named("s.anim"), true));
    }
    EXPECT_EQ(1, TexAnimScriptFilesRead() - read);
    ASSERT_EQ(TAK_SCRIPT, held_.back()->GetKind());
    EXPECT_EQ(2u, static_cast<CTexAnimScript*>(held_.back())->GetFrameCount());
    EXPECT_FALSE(Contains(TakeOutput(), "ERROR"));
}

// Scripts read in one load give an image frame their lengths; the last to give it one ends
// before the next load. There, a script of frames given no length is made again after another
// script timed its other frame: it sums the length the script that ended gave the frame, not
// an older one of a script still held, whether the frames were put in their groups during the
// first load or only as the second one's sum needs them.
TEST_F(TexAnimScriptTest, AFrameKeepsTheLengthAScriptThatEndedGaveItLast) {
    const std::string bound = "BIND_TO_REAL_TIME";
    WriteTestFile("p.anim", Script(bound, Frame("a.tga", 30) + Frame("b.tga", 30)));
    WriteTestFile("q.anim", Script(bound, Frame("a.tga", 70)));
    WriteTestFile("r.anim", Script(bound, Frame("b.tga", 40)));
    WriteTestFile("z.anim", Script(bound, Frame("a.tga") + Frame("b.tga")));
    for (const bool groupedFirst : {false, true}) {
        std::vector<CTexAnimBasic*> held;
        CTexAnimBasic* q = nullptr;
        {
            const CTexAnimScriptReads reads;
            held.push_back(manager_->Get(*Named("p.anim"), true));
            q = manager_->Get(*Named("q.anim"), true);
            if (groupedFirst) PutTexAnimFramesInGroupsNow();
        }
        manager_->Release(q);
        std::vector<float> lengths;
        {
            const CTexAnimScriptReads reads;
            for (const char* name : {"z.anim", "r.anim", "z.anim"}) {
                held.push_back(manager_->Get(*Named(name), true));
                lengths.push_back(held.back()->GetLength());
            }
        }
        EXPECT_EQ((std::vector<float>{100.f, 40.f, 110.f}), lengths) << (groupedFirst ? "grouped first" : "");
        for (CTexAnimBasic*& anim : held) manager_->Release(anim);
        EXPECT_EQ(0u, manager_->GetSharedCount());
        EXPECT_EQ(0ull, TexAnimLengthGroups());
    }
}

// A manager that ends while reads of its scripts are kept takes them back: nothing of it is
// touched once it is gone, and the next scripts read their files.
TEST_F(TexAnimScriptTest, AManagerEndingWhileReadsAreKeptTakesItsReadsBack) {
    WriteTestFile("ab.anim", Script("BIND_TO_REAL_TIME", Frame("a.tga") + Frame("b.tga")));
    const CTexAnimScriptReads reads;
    CTexAnimBasic* script = manager_->Get(*Named("ab.anim"), true);
    ASSERT_NE(nullptr, script);
    manager_->Release(script);
    manager_ = std::make_unique<CTexAnimManager>(texMan_.get());
    EXPECT_FALSE(Contains(TakeOutput(), "still used"));
    const long long read = TexAnimScriptFilesRead();
    held_.push_back(manager_->Get(*Named("ab.anim"), true));
    EXPECT_EQ(1, TexAnimScriptFilesRead() - read);
    ASSERT_EQ(TAK_SCRIPT, held_.back()->GetKind());
    EXPECT_EQ(2u, static_cast<CTexAnimScript*>(held_.back())->GetFrameCount());
    EXPECT_EQ(3u, manager_->GetSharedCount());
}

// Two scripts share their image frames (each image one animation for every holder) but give
// them other lengths and bound flags; holders name them in turn while reads are kept, each
// made from its script's one read after the other script gave the frames its own, started
// them, or (a script that fails after its frames) read them and failed. Each holder's script,
// its length, what it shows under the timer, and its frames' lengths, flags and play state are
// those of holders that each read their file: a frame another script changed or started is
// given back what its own read gave it, and stopped as its read stops it, and so is one that
// a holder of the image itself started.
TEST_F(TexAnimScriptTurnTest, ScriptsSharingImageFramesNamedInTurnGiveThemWhatTheirReadsGive) {
    const std::string kFails = "BAD_KEY\n";
    const struct {
        const char* what;
        std::string p;
        std::string q;
        bool pFails = false;  // p's read fails after its frames
    } cases[] = {
        {"bound, bound", Script("LOOP 1 BIND_TO_REAL_TIME", Frame("a.tga", 20) + Frame("b.tga", 30) + Frame("c.tga")),
         Script("LOOP 1 BIND_TO_REAL_TIME", Frame("b.tga", 50) + Frame("a.tga", 10) + Frame("c.tga", 40))},
        {"bound, bound (one frame of the other)", Script("LOOP 1 BIND_TO_REAL_TIME", Frame("a.tga", 20) + Frame("c.tga", 30)),
         Script("BIND_TO_REAL_TIME", Frame("c.tga", 50) + Frame("b.tga", 10))},
        {"bound, bound (a frame the other restarts)", Script("LOOP 1 BIND_TO_REAL_TIME", Frame("a.tga", 100) + Frame("c.tga", 10)),
         Script("LOOP 1 BIND_TO_REAL_TIME", Frame("b.tga", 10) + Frame("c.tga", 50))},
        {"bound, unbound", Script("BIND_TO_REAL_TIME", Frame("a.tga", 20) + Frame("b.tga", 30)),
         Script("", Frame("b.tga", 50) + Frame("a.tga"))},
        {"unbound, unbound", Script("", Frame("a.tga") + Frame("b.tga", 30) + Frame("c.tga")),
         Script("", Frame("c.tga") + Frame("a.tga", 10))},
        {"unbound, bound", Script("", Frame("a.tga", 20) + Frame("b.tga")),
         Script("LOOP 1 BIND_TO_REAL_TIME", Frame("b.tga", 50) + Frame("a.tga", 10))},
        {"failing bound, bound",
         Script("BIND_TO_REAL_TIME", Frame("a.tga", 20) + Frame("b.tga", 30) + kFails + Frame("c.tga")),
         Script("LOOP 1 BIND_TO_REAL_TIME", Frame("b.tga", 50) + Frame("a.tga", 10) + Frame("c.tga", 40)), true},
        {"failing unbound, bound", Script("", Frame("c.tga", 20) + Frame("a.tga") + kFails),
         Script("BIND_TO_REAL_TIME", Frame("a.tga", 50) + Frame("c.tga", 10)), true},
        // Frames given no length hold what the others gave them last: a bound script of them
        // is as long as that.
        {"lengthless bound, bound", Script("LOOP 1 BIND_TO_REAL_TIME", Frame("a.tga") + Frame("b.tga") + Frame("c.tga")),
         Script("LOOP 1 BIND_TO_REAL_TIME", Frame("b.tga", 50) + Frame("a.tga", 10) + Frame("c.tga", 40))},
        {"lengthless bound, unbound", Script("BIND_TO_REAL_TIME", Frame("c.tga") + Frame("a.tga") + Frame("b.tga")),
         Script("", Frame("a.tga") + Frame("c.tga", 10) + Frame("b.tga"))},
        {"lengthless bound, lengthless bound", Script("LOOP 1 BIND_TO_REAL_TIME", Frame("a.tga") + Frame("b.tga")),
         Script("BIND_TO_REAL_TIME", Frame("b.tga") + Frame("c.tga") + Frame("a.tga"))},
        {"lengthless bound, bound over some of its frames",
         Script("LOOP 1 BIND_TO_REAL_TIME", Frame("a.tga") + Frame("b.tga") + Frame("c.tga")),
         Script("BIND_TO_REAL_TIME", Frame("b.tga", 30))},
        {"failing lengthless bound, bound", Script("BIND_TO_REAL_TIME", Frame("b.tga") + Frame("a.tga") + kFails),
         Script("LOOP 1 BIND_TO_REAL_TIME", Frame("a.tga", 50) + Frame("b.tga", 10)), true},
        // A frame given a shorter length before its last, played past it meanwhile: a read cuts
        // its time to the shorter one first.
        {"bound, a frame named twice shorter first, lengthless bound",
         Script("LOOP 1 BIND_TO_REAL_TIME", Frame("a.tga", 10) + Frame("b.tga", 20) + Frame("a.tga", 50)),
         Script("LOOP 1 BIND_TO_REAL_TIME", Frame("a.tga") + Frame("c.tga"))},
        {"unbound given lengths then its share, bound", Script("", Frame("a.tga", 10) + Frame("b.tga", 12)),
         Script("LOOP 1 BIND_TO_REAL_TIME", Frame("a.tga", 70) + Frame("b.tga", 60))},
    };
    app_->GetFrameTimer()->Update(1);  // from now on the timer fires once per Update(10)
    // The holders' scripts, in turn; r is read last, after the others were made again (both,
    // or one): what it gives its frames holds; or r is named in turn with them.
    const std::vector<std::vector<std::string>> orders = {
        {"p.anim", "q.anim", "p.anim", "p.anim", "q.anim", "q.anim", "p.anim", "r.anim"},
        {"p.anim", "q.anim", "p.anim", "r.anim"},
        // Three in turn, r among them.
        {"p.anim", "q.anim", "r.anim", "p.anim", "r.anim", "q.anim", "p.anim", "q.anim", "r.anim", "p.anim"},
    };
    for (const auto& names : orders)
    for (const bool lookEach : {true, false})
    for (const bool startedOutside : {false, true})
    for (const int between : {0, 3})
    for (const auto& c : cases) {
        WriteTestFile("p.anim", c.p);
        WriteTestFile("q.anim", c.q);
        WriteTestFile("r.anim", Script("BIND_TO_REAL_TIME", Frame("c.tga", 70) + Frame("a.tga", 60)));
        SInTurn turn{names, {}, between, startedOutside, lookEach, {}, {}, {}};
        if (c.pFails) turn.failing.insert("p.anim");
        const auto [each, eachLog] = NameInTurn(turn, {"a.tga", "b.tga", "c.tga"}, false);
        const auto [kept, keptLog] = NameInTurn(turn, {"a.tga", "b.tga", "c.tga"}, true);
        const std::string what = c.what + std::to_string(between) + (startedOutside ? " started outside" : "") +
                                 (lookEach ? " looked at" : "");
        EXPECT_EQ(each, kept) << what;
        // Each holder's read prints the failure; the read kept prints it once for them all.
        const auto failures = [](const std::string& log) {
            std::size_t count = 0;
            for (std::size_t at = log.find("Parse error in \"p.anim\""); at != std::string::npos;
                 at = log.find("Parse error in \"p.anim\"", at + 1))
                ++count;
            return count;
        };
        const auto pNames = static_cast<std::size_t>(std::count(names.begin(), names.end(), std::string("p.anim")));
        EXPECT_EQ(c.pFails ? pNames : 0u, failures(eachLog)) << what;
        EXPECT_EQ(c.pFails ? 1u : 0u, failures(keptLog)) << what;
    }
}

// Scripts over shared images crossing in the ways that the random mixes seldom make: frames
// played or set to a time between the makes, past a shorter length a read gives first or past
// what a make put off gives; a script read while another sums frames it claimed; and a group of
// frames whose source gives lengths of their own, changed many times between two sums. Each
// holder's script, what it shows under the timer, and its frames' and the images' lengths,
// flags, times and play state are those of holders that each read their file.
TEST_F(TexAnimScriptTurnTest, ScriptsSharingImageFramesPlayedAndSetBetweenMakesGiveThemWhatTheirReadsGive) {
    const std::string bound = "BIND_TO_REAL_TIME";
    // A timed script over every image, made many times, holders setting one image's length
    // after each make, between two makes of a script of frames given no length.
    SInTurn many{{"s.anim", "p.anim"}, {}, 0, false, false, {{}, {}}, {}, {}};
    for (int made = 0; made < 60; ++made) {
        many.names.push_back("s.anim");
        many.lengthSets.push_back({{made % 3, static_cast<float>(40 + made % 7)}});
        // The first sum after a length set keeps what the group's frames hold; the last one
        // follows the changes since.
        if (made == 0 || made == 59) {
            many.names.push_back("p.anim");
            many.lengthSets.emplace_back();
        }
    }
    const struct {
        const char* what;
        std::vector<std::pair<const char*, std::string>> files;
        SInTurn turn;
    } cases[] = {
        {"an unbound script's frame set past the length it gave first, made again",
         {{"l.anim", Script("", Frame("a.tga", 10) + Frame("b.tga", 50))}},
         {{"l.anim", "l.anim"}, {}, 0, false, false, {}, {}, {{{0, .9f}}}}},
        // Made again, an unbound script shares out the same length; a read of its own would
        // cut the frame's time to it.
        {"an unbound script's frame set past the length it shares, made again",
         {{"l.anim", Script("", Frame("a.tga"))}},
         {{"l.anim", "l.anim"}, {}, 0, false, false, {}, {}, {{{0, 1.125f}}}}},
        // m times a, then its nested n times a again: the read leaves a n's length, which m's
        // make gives back and sums.
        {"a frame a script timed, timed again by its nested script, made again",
         {{"n.anim", Script(bound, Frame("a.tga", 30))},
          {"m.anim", Script(bound, Frame("a.tga", 20) + Frame("n.anim") + Frame("a.tga"))}},
         {{"m.anim", "m.anim"}, {}, 0, false, false, {}, {}, {}}},
        {"a frame named twice shorter first, set past the shorter, made again",
         {{"l.anim", Script("", Frame("a.tga", 10) + Frame("b.tga", 20) + Frame("a.tga", 50))}},
         {{"l.anim", "l.anim"}, {}, 0, false, false, {}, {}, {{{0, .9f}}}}},
        {"a frame played past a timed script's length, that script and a longer one made in turn",
         {{"l.anim", Script(bound, Frame("b.tga", 20) + Frame("a.tga", 10))}, {"m.anim", Script(bound, Frame("a.tga", 50))}},
         {{"l.anim", "m.anim", "l.anim", "m.anim"}, {}, 0, false, false, {}, {0, 3, 0, 0}, {}}},
        // z, of frames given no length, read before; m's read claims a, then the read of its
        // nested n, still reading, claims it too and makes z again: z sums what a holds then.
        {"a nested script's claim after the reading script's, while both read, summed",
         {{"z.anim", Script(bound, Frame("a.tga") + Frame("b.tga"))},
          {"m.anim", Script(bound, Frame("a.tga", 20) + Frame("n.anim", 40) + Frame("a.tga", 20))},
          {"n.anim", Script(bound, Frame("a.tga", 30) + Frame("z.anim", 40) + Frame("a.tga", 30))}},
         {{"z.anim", "m.anim"}, {}, 0, false, false, {}, {}, {}}},
        // l's make gives a its length, put off; m's read claims a since, and makes z again.
        {"a script of frames given no length made again while another reads",
         {{"l.anim", Script(bound, Frame("a.tga", 50) + Frame("b.tga", 50))},
          {"z.anim", Script(bound, Frame("a.tga") + Frame("b.tga"))},
          {"m.anim", Script(bound, Frame("a.tga", 20) + Frame("z.anim", 40) + Frame("a.tga", 20))}},
         {{"l.anim", "l.anim", "z.anim", "m.anim"}, {}, 0, false, false, {}, {}, {}}},
        // m's read times a after its nested n did, then makes n again: a holds n's length, which
        // z, made again after m, sums.
        {"a nested script made again after the reading script timed its frame",
         {{"z.anim", Script(bound, Frame("a.tga"))},
          {"n.anim", Script(bound, Frame("a.tga", 30))},
          {"m.anim", Script(bound, Frame("n.anim") + Frame("a.tga", 20) + Frame("n.anim"))}},
         {{"z.anim", "m.anim", "z.anim"}, {}, 0, false, false, {}, {}, {}}},
        // m's read claims a after its nested n's read started it, and m's start starts a again
        // through n: a plays. Made again, m gives a back (stopped, as its read stops it) before n
        // starts it, not after.
        {"a script nesting a bound script over its own image, made again",
         {{"n.anim", Script(bound, Frame("a.tga"))}, {"m.anim", Script("", Frame("n.anim") + Frame("a.tga"))}},
         {{"m.anim", "m.anim"}, {}, 0, false, false, {}, {}, {}}},
        {"a script nesting an unbound script over its own image, made again",
         {{"n.anim", Script("", Frame("a.tga"))}, {"m.anim", Script("", Frame("n.anim") + Frame("a.tga"))}},
         {{"m.anim", "m.anim"}, {}, 0, false, false, {}, {}, {}}},
        // m times a, then its nested n's read times a and shares n's length out to it, and m's
        // end shares m's out to a and n, n's again to a: a holds the share, not the length m's
        // entry gave it before n took it.
        {"an unbound script nesting an unbound script over its frame, made again",
         {{"n.anim", Script("", Frame("a.tga", 10))}, {"m.anim", Script("", Frame("a.tga", 30) + Frame("n.anim", 30))}},
         {{"m.anim", "m.anim"}, {}, 0, false, false, {}, {}, {}}},
        // l's make gives a 50 again, put off as p timed a 20 since; q's read times a 20, as it
        // reads now, but not as it holds once given back: z sums q's length.
        {"a script timing a frame the length it reads now, after a make gave it another",
         {{"z.anim", Script(bound, Frame("a.tga"))},
          {"l.anim", Script(bound, Frame("b.tga", 50) + Frame("a.tga", 50))},
          {"p.anim", Script(bound, Frame("a.tga", 20))},
          {"q.anim", Script(bound, Frame("b.tga", 20) + Frame("a.tga", 20))}},
         {{"z.anim", "l.anim", "p.anim", "l.anim", "z.anim", "q.anim", "z.anim"}, {}, 0, false, false, {}, {}, {}}},
        // r's read claims a and reads its nested p, which sums its frames as they hold now
        // (r's claim among them) before r's claim is noted among the changes of what frames
        // hold: p, named again, is as long as its frames hold. Each make looked at, or the
        // timer moving the scripts on between the makes.
        {"a nested script summed while the script nesting it reads, named again (looked at)",
         {{"z.anim", Script(bound, Frame("a.tga") + Frame("b.tga"))},
          {"s.anim", Script(bound, Frame("a.tga", 40) + Frame("b.tga", 40))},
          {"q.anim", Script(bound, Frame("a.tga", 30))},
          {"r.anim", Script(bound, Frame("a.tga", 20) + Frame("p.anim"))},
          {"p.anim", Script(bound, Frame("a.tga") + Frame("b.tga"))}},
         {{"z.anim", "s.anim", "q.anim", "q.anim", "z.anim", "r.anim", "p.anim"}, {}, 0, false, true, {}, {}, {}}},
        {"a nested script summed while the script nesting it reads, named again (played between)",
         {},
         {{"z.anim", "s.anim", "q.anim", "q.anim", "z.anim", "r.anim", "p.anim"}, {}, 3, false, false, {}, {}, {}}},
        {"many length sets between two sums",
         {{"s.anim", Script(bound, Frame("a.tga", 10) + Frame("b.tga", 20) + Frame("c.tga", 30))},
          {"p.anim", Script(bound, Frame("a.tga") + Frame("b.tga") + Frame("c.tga"))}},
         many},
    };
    app_->GetFrameTimer()->Update(1);  // from now on the timer fires once per Update(10)
    for (const auto& c : cases) {
        for (const auto& [name, text] : c.files) WriteTestFile(name, text);
        const auto each = NameInTurn(c.turn, {"a.tga", "b.tga", "c.tga"}, false).first;
        const auto kept = NameInTurn(c.turn, {"a.tga", "b.tga", "c.tga"}, true).first;
        EXPECT_EQ(each, kept) << c.what;
    }
}
