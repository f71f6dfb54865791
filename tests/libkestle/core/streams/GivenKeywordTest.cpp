// A keyword given again: the tracker finds a value among the earlier ones in a count of
// steps, whatever came before (the work it counts per place stays flat from a few hundred
// places to many thousands, read directly and through every reader that takes a keyword
// again), and it keeps the rule of comparing with every earlier value: which places are left
// out, under which word, and where the kept value was first given.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "libkestle/core/models/Helper.h"
#include "libkestle/core/streams/KeywordPlaces.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/texanim/TexAnimDesc.h"
#include "support/RepeatedKeywordTable.h"

namespace {

// The tracker's work per place over a run of places: what GivenKeywordWork counted while run
// read places places, divided by them.
template <class Run>
double WorkPerPlace(int places, Run run) {
    const long long before = GivenKeywordWork();
    run(places);
    return double(GivenKeywordWork() - before) / places;
}

// The work per place must not grow with the places: at eight times the places it stays
// within twice that of the small run (a scan of the values before would make it eight times),
// and it is a few steps.
void ExpectFlat(double small, double large, const char* what) {
    EXPECT_GT(small, 0.0) << what << ": the tracker counted no work";
    EXPECT_LE(large, 2.0 * small + 0.5) << what << ": " << small << " steps a place at the small size, " << large
                                        << " at eight times the places";
    EXPECT_LE(large, 8.0) << what;
}

// ---- The tracker itself -------------------------------------------------------------------------

// Each value read once, then each again (every later read meets an earlier value), with a
// value given with a second word of the slot between: the steps per place stay a few.
TEST(GivenKeywordWorkTest, APlaceCostsTheSameAtAnyNumberOfValues) {
    const auto run = [](int places) {
        txtLoadStream ls("");
        CGivenKeyword keyword;
        std::vector<SGivenAgainPlace> replaced;
        const int values = places / 2;
        for (int i = 0; i < places; ++i) {
            keyword.Given(i, i % 7 == 3 ? "U_CLAMP" : "U_WRAP");
            const int value = i < values ? i : i - values;
            keyword.Read(&ls, ValueBytes(value, "same text for all"));
        }
        keyword.TakeReplaced(replaced);
        // Every value's first place with each word that gave it, but the last value's.
        EXPECT_GE(replaced.size(), size_t(values - 1));
        EXPECT_EQ(places / 2 - 1, keyword.KeptPlace());
    };
    ExpectFlat(WorkPerPlace(2000, run), WorkPerPlace(16000, run), "values read directly");
}

// Values of 64 bytes that differ only in their last bytes, as a helper's pivots do.
TEST(GivenKeywordWorkTest, LongValuesThatDifferAtTheirEndCostACountToo) {
    const auto run = [](int places) {
        txtLoadStream ls("");
        CGivenKeyword keyword;
        float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        for (int i = 0; i < places; ++i) {
            matrix[15] = float(i);
            keyword.Given(i, "PIVOT");
            keyword.Read(&ls, ValueBytes(std::span<const float>(matrix)));
        }
        keyword.Settle(&ls);
        ASSERT_EQ(1u, ls.GetLeftOutInput().size());
        EXPECT_EQ(places - 2, ls.GetLeftOutInput()[0].repeats);
    };
    ExpectFlat(WorkPerPlace(2000, run), WorkPerPlace(16000, run), "pivots read directly");
}

// The bytes of a span of numbers are those of the numbers one after another.
TEST(GivenKeywordWorkTest, ASpanOfNumbersGivesTheBytesOfEachNumber) {
    const float numbers[] = {1.5f, -0.f, 3.f};
    EXPECT_EQ(ValueBytes(1.5f, -0.f, 3.f), ValueBytes(std::span<const float>(numbers)));
    const unsigned char pixels[] = {0, 255, 7, 0};
    EXPECT_EQ(std::string("\0\xff\x07\0", 4), ValueBytes(std::span<const unsigned char>(pixels)));
}

// The rule, as the obvious reading of it: each value compared with every value before it
// (every value given as its bytes).
class CReferenceKeyword {
public:
    explicit CReferenceKeyword(EKeptValue kept) : m_kept(kept) {}
    void Given(long long place, const char* word) {
        m_place = place;
        m_word = word;
    }
    // Answers whether the first-kept rule notes the place.
    bool Read(const std::string& bytes) {
        if (m_kept == EKeptValue::first) {
            if (m_values.empty()) {
                m_values.push_back({bytes, {{m_word, m_place, 1}}});
                return false;
            }
            return bytes != m_values.front().bytes;
        }
        size_t at = m_values.size();
        for (size_t i = 0; i < m_values.size() && at == m_values.size(); ++i)
            if (m_values[i].bytes == bytes) at = i;
        if (at == m_values.size()) m_values.push_back({bytes, {}});
        m_last = at;
        for (SGivenAgainPlace& p : m_values[at].places)
            if (std::strcmp(p.word, m_word) == 0) {
                ++p.count;
                return false;
            }
        m_values[at].places.push_back({m_word, m_place, 1});
        return false;
    }
    void TakeReplaced(std::vector<SGivenAgainPlace>& out) {
        if (m_kept == EKeptValue::first || m_values.empty()) return;
        for (size_t i = 0; i < m_values.size(); ++i)
            if (i != m_last) out.insert(out.end(), m_values[i].places.begin(), m_values[i].places.end());
        const SValue last = m_values[m_last];
        m_values = {last};
        m_last = 0;
    }
    long long KeptPlace() const {
        if (m_values.empty()) return -1;
        const SValue& kept = m_kept == EKeptValue::first ? m_values.front() : m_values[m_last];
        long long first = -1;
        for (const SGivenAgainPlace& p : kept.places)
            if (first < 0 || p.place < first) first = p.place;
        return first;
    }

private:
    struct SValue {
        std::string bytes;
        std::vector<SGivenAgainPlace> places;
    };
    EKeptValue m_kept;
    long long m_place = -1;
    const char* m_word = "";
    std::vector<SValue> m_values;
    size_t m_last = 0;
};

std::string PlacesText(const std::vector<SGivenAgainPlace>& places) {
    std::string text;
    for (const SGivenAgainPlace& p : places)
        text += std::string(p.word) + "@" + std::to_string(p.place) + "x" + std::to_string(p.count) + " ";
    return text;
}

// Random runs of two words of one slot, values that come back (A, B, A), and block ends
// between: the places taken, the kept value's first place
// and the notes of a first-kept keyword are the rule's. Enough values that the index grows
// several times, and a block end after many values, after which the keyword reads on.
TEST(GivenKeywordRuleTest, EveryReadFollowsTheRuleOfEveryEarlierValue) {
    std::mt19937 random(61);
    for (const EKeptValue kept : {EKeptValue::last, EKeptValue::first}) {
        for (int run = 0; run < 40; ++run) {
            txtLoadStream ls("");
            CGivenKeyword keyword(kept);
            CReferenceKeyword reference(kept);
            const int alphabet = run % 4 == 0 ? 3 : run % 4 == 1 ? 40 : 400;
            const int reads = 300 + int(random() % 900);
            std::vector<SGivenAgainPlace> noted;  // the first-kept notes of the rule
            for (int i = 0; i < reads; ++i) {
                const char* word = random() % 5 == 0 ? "U_CLAMP" : "U_WRAP";
                const long long place = 10LL * i + 5;
                keyword.Given(place, word);
                reference.Given(place, word);
                const int value = int(random() % unsigned(alphabet));
                // Values of several lengths, some past the eight bytes hashed at a time, some
                // past those a value alone keeps in the tracker.
                const size_t length = size_t(value % 13) + (value % 7 == 2 ? 70 : 0);
                const std::string bytes = ValueBytes(value, std::string(length, char('a' + value % 5)));
                keyword.Read(&ls, bytes);
                if (reference.Read(bytes)) noted.push_back({word, place, 1});
                if (random() % 200 == 0 || i + 1 == reads) {
                    std::vector<SGivenAgainPlace> taken, expected;
                    keyword.TakeReplaced(taken);
                    reference.TakeReplaced(expected);
                    ASSERT_EQ(PlacesText(expected), PlacesText(taken)) << "run " << run << ", read " << i;
                }
                ASSERT_EQ(reference.KeptPlace(), keyword.KeptPlace()) << "run " << run << ", read " << i;
                ASSERT_TRUE(keyword.Valued());
            }
            // A first-kept keyword notes each later place of another value as it is read: the
            // first place of each word, and a count.
            const auto noteText = [](const char* word, long long place, long long repeats) {
                return std::string(word) + "@" + std::to_string(place) + "+" + std::to_string(repeats) + " ";
            };
            std::string expected, got;
            for (const char* word : {"U_WRAP", "U_CLAMP"}) {
                const auto ofWord = [&](const SGivenAgainPlace& p) { return std::strcmp(p.word, word) == 0; };
                const auto first = std::find_if(noted.begin(), noted.end(), ofWord);
                if (first == noted.end()) continue;
                expected += noteText(word, first->place, std::count_if(noted.begin(), noted.end(), ofWord) - 1);
            }
            std::vector<SDroppedInput> notes(ls.GetLeftOutInput().begin(), ls.GetLeftOutInput().end());
            std::sort(notes.begin(), notes.end(),
                      [](const SDroppedInput& a, const SDroppedInput& b) { return std::strcmp(a.word, b.word) > 0; });
            for (const SDroppedInput& note : notes) {
                EXPECT_EQ(di_firstValueKept, note.kind);
                got += noteText(note.word, note.offset, note.repeats);
            }
            EXPECT_EQ(expected, got) << "run " << run;
        }
    }
}

// ---- Through the readers ----------------------------------------------------------------------

// Blocks that give each keyword once, or again with its value, read many times: the trackers
// hash and file no value and look nothing up, which a model of many such blocks would pay for
// in each; a keyword given again with another value is filed.
TEST(GivenKeywordWorkTest, BlocksThatGiveNoOtherValueFileNothing) {
    const std::string texture =
        "  FILE_NAME \"skin.tga\"\r\n  U_CLAMP V_CLAMP W_CLAMP\r\n  MAG_FILTER LINEAR\r\n"
        "  MIN_FILTER LINEAR_MIPMAP_LINEAR\r\n  ANISO_LEVEL 0\r\n  MIPMAP_ON\r\n  IMMUTABLE\r\n  MODE MODULATE\r\n"
        "  TEX_ENV_COLOR 0 0 0 0\r\n";
    const std::string pivot = "  PIVOT 1 0 0 0 0 1 0 0 0 0 1 4 0 0 0 1\r\n";
    // How a block gives its keywords: each once, some again alike, or one again with another value.
    enum EGiven { once, againAlike, otherValue };
    const struct {
        const char* what;
        std::string text;
        EGiven given;
    } cases[] = {
        {"a texture", texture + "END_OF_TEXTURE\r\n", once},
        {"a texture giving its keywords again alike", texture + texture + "END_OF_TEXTURE\r\n", againAlike},
        {"a texture giving FILE_NAME again with another name",
         texture + "  FILE_NAME \"other.tga\"\r\nEND_OF_TEXTURE\r\n", otherValue},
        {"a helper", "\"top\"\r\n  TYPE 0\r\n" + pivot + "END_OF_HELPER \"top\"\r\n", once},
        {"a helper giving its pivot again alike", "\"top\"\r\n  TYPE 0\r\n" + pivot + pivot + "END_OF_HELPER \"top\"\r\n",
         againAlike},
    };
    const int blocks = 100;
    for (const auto& c : cases) {
        const long long filed = GivenKeywordValuesFiled(), work = GivenKeywordWork();
        for (int block = 0; block < blocks; ++block) {
            txtLoadStream ls(c.text.c_str());
            if (c.text[0] == '"') {
                CBasicHelper helper;
                ASSERT_EQ(0, helper.LoadFromStream(ls)) << c.what;
            } else {
                TexAnimDesc desc;
                ASSERT_EQ(0, desc.LoadFromStream(&ls, 1)) << c.what;
            }
            EXPECT_EQ(c.given == otherValue ? 1u : 0u, ls.GetLeftOutInput().size()) << c.what;
        }
        // Both values of the FILE_NAME given again are filed in each block.
        EXPECT_EQ(c.given == otherValue ? 2 * blocks : 0, GivenKeywordValuesFiled() - filed) << c.what;
        if (c.given == once) {
            EXPECT_EQ(0, GivenKeywordWork() - work) << c.what;
        }
    }
}

// Every keyword a reader of this build takes again, given again with other values: models,
// meshes, animated meshes, helpers, bones, generic attributes, materials, effect sections,
// textures and data-only materials. The older build reads its own table (legacy_tests).
using RepeatedKeywordWorkTest = repeat_rows::RepeatedKeywordTest<material_test::FullMaterialTest>;

TEST_F(RepeatedKeywordWorkTest, EveryKeywordGivenAgainCostsACountAPlace) {
    std::vector<repeat_rows::SRow> rows = repeat_rows::ModelRows(true);
    for (repeat_rows::SRow& row : repeat_rows::MaterialRows()) rows.push_back(std::move(row));
    ExpectEachRowFlat(rows, 250);
}

// A material list of materials that give each keyword once or again alike.
TEST_F(RepeatedKeywordWorkTest, MaterialsThatGiveNoOtherValueFileNothing) {
    std::string list;
    for (int i = 0; i < 50; ++i)
        list += "MATERIAL " + std::to_string(i) + " \"m" + std::to_string(i) +
                "\"\n  REQUIRED_TEXCOORDS 1 0\n  TEXTURE 0\n    FILE_NAME \"skin.tga\"\n    MIPMAP_ON\n"
                "  END_OF_TEXTURE\n  BLENDMODE BM_NONE\n  ALPHATEST 0\n  ALPHATEST 0\nEND_OF_MATERIAL\n";
    list += "END_OF_MATERIAL_LIST\n";
    const long long filed = GivenKeywordValuesFiled();
    std::unique_ptr<LoadStream> ls = OpenText(list);
    ASSERT_EQ(0, manager_->LoadMaterialList(ls.get()));
    EXPECT_EQ(0, GivenKeywordValuesFiled() - filed);
    for (const SDroppedInput& note : ls->GetLeftOutInput())
        EXPECT_TRUE(note.kind != di_repeatedKeyword && note.kind != di_firstValueKept) << note.word;
    manager_->DeleteAllUnusedMaterials();
}

}  // namespace
