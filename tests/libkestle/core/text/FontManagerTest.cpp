// The font manager on a real GL context with Debian's DejaVu fonts: the font table and the
// kerning pairs file with their ids, fallbacks, variants and reports, the guarded default
// font and the coloured font materials.

#include <memory>
#include <vector>

#include "libkestle/core/materials/MaterialManager.h"
#include "libkestle/core/text/Font.h"
#include "libkestle/core/text/FontManager.h"
#include "libkestle/core/text/TextTestSupport.h"

namespace {

using text_test::Contains;
using text_test::ReportCount;
using text_test::RlsWith;

// Init writes a test's table at this relative path and hands the same path to the manager. The
// expected reports are built from it too, so path and messages change together.
constexpr const char* kTable = "interface/fonts/configs/fonttable.txt";

// The first block takes id 1 and the second id 2, since id 0 is the default font. SANS_40 names
// its bold variant before that font's block is read, so a variant has to be resolved even when its
// font comes later in the file.
const char* const kTwoFonts =
    "FONT_TABLE\n"
    "FONT \"SANS_40\"\n"
    "  FILE \"interface/fonts/sans.ttf\"\n"
    "  CHAR_HEIGHT 40\n"
    "  CHAR_RANGE 32 126\n"
    "  KERNING\n"
    "  ANTIALIASING\n"
    "  VARIANT_BOLD \"SANS_BOLD_12\"\n"
    "END_OF_FONT\n"
    "FONT \"SANS_BOLD_12\"\n"
    "  FILE \"interface/fonts/sansbold.ttf\"\n"
    "  CHAR_WIDTH 12\n"
    "  CHAR_RANGE 65 70\n"
    "  CHAR_RANGE 97 99\n"
    "END_OF_FONT\n"
    "END_OF_FONT_TABLE\n";

class FontManagerTest : public text_test::TextTest {
protected:
    // The files have to be in place before a test calls Init: the default font is opened there as
    // font 0, and the font table refers to the other two. The pairs are A V (65 86) and V A (86
    // 65), both within the 32 to 126 range of SANS_40.
    void SetUp() override {
        TextTest::SetUp();
        MakeGuiWindow();
        InstallFont(CFontManager::kDefaultFontFile, text_test::kSans);
        InstallFont("interface/fonts/sans.ttf", text_test::kSans);
        InstallFont("interface/fonts/sansbold.ttf", text_test::kSansBold);
        WriteText(CFontManager::kKerningPairsFile, "KERNING_PAIRS 2\nKPAIR 65 86\nKPAIR 86 65\nEND_OF_KERNING_PAIRS\n");
    }
    // The manager goes before the base fixture is torn down, because its fonts still hold
    // materials in the desktop's material manager and give them back when they are destroyed.
    void TearDown() override {
        fonts_.reset();
        TextTest::TearDown();
    }

    // A new manager initialised with table (written first unless null); its stdout in out.
    bool Init(const char* table, std::string* out = nullptr) {
        // With a null table the path is left as it is, so a test that has removed the file gets
        // the missing-file case.
        if (table != nullptr) WriteText(kTable, table);
        // The new manager is built before the assignment destroys the one from an earlier call.
        // Both happen before Fresh, so nothing they print is counted as output of Init.
        fonts_ = std::make_unique<CFontManager>();
        Fresh();
        const bool result = fonts_->Init(kTable);
        // Text taken by Fresh can still be searched through Printed, which is how tests that pass
        // no out string look at the reports of Init.
        const std::string printed = Fresh();
        if (out != nullptr) *out = printed;
        return result;
    }

    // Null until a test calls Init, so every test that uses it has to do that first.
    std::unique_ptr<CFontManager> fonts_;
};

TEST_F(FontManagerTest, FontTableRegistersFontsInFileOrderWithTheirSettings) {
    ASSERT_TRUE(Init(kTwoFonts));
    EXPECT_EQ(0, ReportCount(Printed(), "<FATAL_ASSERT>"));
    EXPECT_EQ(0, ReportCount(Printed(), "<RLS_ASSERT>"));

    // The default font counts as well: one font of its own and two from the table.
    EXPECT_EQ(3, fonts_->GetFontCount());
    EXPECT_EQ(1, fonts_->FindFont("SANS_40"));
    EXPECT_EQ(2, fonts_->FindFont("SANS_BOLD_12"));
    EXPECT_EQ(0, fonts_->FindFont("sans_40"));  // exact comparison
    EXPECT_EQ(0, fonts_->FindFont("NOT_IN_TABLE"));
    EXPECT_STREQ("default", fonts_->GetFontName(0).GetText());
    EXPECT_STREQ("SANS_BOLD_12", fonts_->GetFontName(2).GetText());

    // The default font: 11 pixels, 0x20..0x578 less what DejaVu Sans lacks.
    EXPECT_EQ(11, fonts_->GetCharSize(0));
    // A block with only a width takes it as its height.
    EXPECT_EQ(12, fonts_->GetCharSize(2));
    EXPECT_EQ(12, fonts_->FindFontObject(2)->GetCharWidthSetting());
    EXPECT_GT(fonts_->GetLineHeight(1), 40);
    EXPECT_GT(fonts_->GetAscender(1), 30);

    // Index 0 is the variant set by VARIANT_BOLD. A variant that is not there answers font 0, and
    // the two calls that miss here add one report between them.
    EXPECT_TRUE(fonts_->HasVariant(1, 0));
    EXPECT_FALSE(fonts_->HasVariant(1, 1));
    EXPECT_EQ(2, fonts_->GetVariantFont(1, 0));
    EXPECT_EQ(0, fonts_->GetVariantFont(2, 0));
    EXPECT_EQ(1, RlsWith(Printed(), "no such variant for this font"));

    const CFont* sans = fonts_->FindFontObject(1);
    const CFont* bold = fonts_->FindFontObject(2);
    EXPECT_TRUE(sans->IsKerning());
    EXPECT_TRUE(sans->IsAntialiasing());
    // The block says nothing of autohinting, so this is the setting a font gets without asking.
    EXPECT_TRUE(sans->IsAutohint());
    EXPECT_FALSE(bold->IsKerning());
    EXPECT_FALSE(bold->IsAntialiasing());
    // 95 characters and the missing-glyph box; ranges accumulate.
    EXPECT_EQ(96u, sans->GetGlyphCount());
    // The range 65 to 70 gives six characters and 97 to 99 three, which with the box makes 10.
    EXPECT_EQ(10u, bold->GetGlyphCount());
    // Slot 0 is the answer for a character the font has no glyph for: 0xE9 (233) lies past 126,
    // and Z (90) lies between the two ranges of the bold font.
    EXPECT_EQ(0, fonts_->GetGlyphSlot(1, 0xE9));
    EXPECT_NE(0, fonts_->GetGlyphSlot(1, 'A'));
    EXPECT_EQ(0, fonts_->GetGlyphSlot(2, 'Z'));
    // After the table no font keeps its face, and each has its atlas and arrays.
    for (int id = 0; id < 3; ++id) {
        // The loop starts at 0, so the default font is held to the same rule as the fonts of the
        // table. The value for no material or no array is -1, not 0.
        const CFont* font = fonts_->FindFontObject(id);
        EXPECT_FALSE(font->HasFace()) << id;
        EXPECT_NE(-1, font->GetMaterial()) << id;
        EXPECT_NE(-1, fonts_->GetVertexArray(id)) << id;
        EXPECT_NE(-1, fonts_->GetTexCoordArray(id)) << id;
    }
    // The list is flat, two entries to a pair, so the two pairs of the file make four values. A
    // font counts whole pairs, and holds none unless its block has KERNING.
    const std::vector<uint16_t> pairs(fonts_->GetKerningChars().begin(), fonts_->GetKerningChars().end());
    EXPECT_EQ((std::vector<uint16_t>{65, 86, 86, 65}), pairs);
    EXPECT_EQ(2u, sans->GetKerningPairCount());
    EXPECT_EQ(0u, bold->GetKerningPairCount());
}

TEST_F(FontManagerTest, KerningAppliesTheFacesValueOnlyWhenSwitchedOn) {
    ASSERT_TRUE(Init(kTwoFonts));
    const nuk::CWStr av(u"AV");
    const int kerning = fonts_->GetKerning(1, 'A', 'V', false);
    // DejaVu Sans kerns A and V tighter at 40 pixels.
    EXPECT_LT(kerning, 0);
    // Measured one at a time, the letters have no neighbour to be kerned with, so the whole text
    // must differ from their sum by exactly the pair's value. An end of -1 measures to the end of
    // the text.
    EXPECT_EQ(fonts_->MeasureText(1, av, 0, 1) + fonts_->MeasureText(1, av, 1, 2) + kerning,
              fonts_->MeasureText(1, av, 0, -1));
    // A pair the file does not list has none, and neither has a font without KERNING.
    EXPECT_EQ(0, fonts_->GetKerning(1, 'A', 'W', false));
    EXPECT_EQ(0, fonts_->GetKerning(2, 'A', 'V', false));
    // Switching it off empties the pairs.
    fonts_->SetKerning(1, false);
    // The measured width has to follow the switch at once: the same sum as above now holds without
    // the kerning term.
    EXPECT_EQ(0, fonts_->GetKerning(1, 'A', 'V', false));
    EXPECT_EQ(fonts_->MeasureText(1, av, 0, 1) + fonts_->MeasureText(1, av, 1, 2), fonts_->MeasureText(1, av, 0, -1));
}

TEST_F(FontManagerTest, KerningPairsFilesEndWithTheirReport) {
    struct SCase {
        const char* file;  // null: no file
        std::vector<uint16_t> chars;
        const char* warning;  // after "<WARNING> \"interface/fonts/kpairs.txt\": "; null: none
    };
    // A missing header means that no pair is read, even from a valid KPAIR line. In the third case
    // the lone 66 is dropped, so half a pair never enters the list. In the last case 65601 is
    // 65536 + 65 and is kept as 65.
    const SCase kCases[] = {
        {nullptr, {}, "can't open kerning pairs file\n"},
        {"KPAIR 65 86\nEND_OF_KERNING_PAIRS\n", {}, "parse error; bad header\n"},
        // Cut short: the pairs before the end stay, and reading stops at the end.
        {"KERNING_PAIRS 2\nKPAIR 65 86\nKPAIR 66", {65, 86}, "parse error; no END_OF_KERNING_PAIRS\n"},
        {"KERNING_PAIRS 2\nKPAIR 65 86\n", {65, 86}, "parse error; no END_OF_KERNING_PAIRS\n"},
        // Other keywords are skipped; values keep their low 16 bits.
        {"KERNING_PAIRS 2\nKPAIR 65601 86\nNOT_A_KEY\nKPAIR 1 2\nEND_OF_KERNING_PAIRS\n", {65, 86, 1, 2}, nullptr},
    };
    for (const SCase& c : kCases) {
        // SetUp has written a valid pairs file and each case leaves its own behind, so the old one
        // must go or the case without a file would read it.
        std::filesystem::remove(CFontManager::kKerningPairsFile);
        if (c.file != nullptr) WriteText(CFontManager::kKerningPairsFile, c.file);
        // This manager is never initialised: the pairs can be loaded with no font table and no
        // default font.
        CFontManager fonts;
        Fresh();
        fonts.LoadKerningPairs();
        const std::string out = Fresh();
        const char* name = c.file != nullptr ? c.file : "(none)";
        const std::vector<uint16_t> chars(fonts.GetKerningChars().begin(), fonts.GetKerningChars().end());
        EXPECT_EQ(c.chars, chars) << name;
        if (c.warning != nullptr)
            EXPECT_TRUE(Contains(out, std::string("<WARNING> \"interface/fonts/kpairs.txt\": ") + c.warning))
                << name << ": " << out;
        else
            EXPECT_FALSE(Contains(out, "<WARNING>")) << out;
    }
}

TEST_F(FontManagerTest, BrokenFontTablesFailAfterTheFontsBeforeTheFault) {
    // A complete block that gets id 1 whenever the table is read as far as this. Afterwards its id
    // tells whether the fonts before the fault were kept, 0 meaning that the name was not found.
    const char* const kGood = "FONT \"GOOD\" FILE \"interface/fonts/sans.ttf\" CHAR_HEIGHT 10 END_OF_FONT\n";
    struct SCase {
        std::string table;  // "": no table file
        std::string report;
        int goodId;  // id of GOOD afterwards
    };
    const std::string path = std::string("\"") + kTable + "\": ";
    // The report for a value cut off inside a block ends in a newline on purpose: without it the
    // text would also match the start of "parse error loading font table", which is the report for
    // a fault between blocks.
    const SCase kCases[] = {
        {"", std::string(kTable) + ": can't open font table file", 0},
        {std::string(kGood) + "END_OF_FONT_TABLE\n", (path + "parse error in font table file; bad header"), 0},
        {std::string("FONT_TABLE\n") + kGood + "FONT \"B\" CHAR_HEIGHT 10 END_OF_FONT\nEND_OF_FONT_TABLE\n",
         (path + "no file for font \"B\""), 1},
        {std::string("FONT_TABLE\n") + kGood + "FONT \"B\" FILE \"interface/fonts/sans.ttf\" END_OF_FONT\n",
         (path + "no size for font \"B\""), 1},
        {std::string("FONT_TABLE\n") + kGood + "COLOUR 3\nEND_OF_FONT_TABLE\n", (path + "parse error loading font table"), 1},
        {std::string("FONT_TABLE\n") + kGood + "FONT \"B\" FILE \"interface/fonts/sans.ttf\" CHAR_HEIGHT", (path + "parse error loading font\n"), 1},
        {std::string("FONT_TABLE\n") + kGood, (path + "parse error loading font table"), 1},
    };
    for (const SCase& c : kCases) {
        // The table of the case before is still there, and Init leaves it alone when it is given
        // null.
        std::filesystem::remove(kTable);
        std::string out;
        // False does not mean that nothing was loaded: fonts registered before the fault stay
        // usable under their ids.
        EXPECT_FALSE(Init(c.table.empty() ? nullptr : c.table.c_str(), &out)) << c.table;
        EXPECT_EQ(1, RlsWith(out, c.report)) << c.report;
        EXPECT_EQ(c.goodId, fonts_->FindFont("GOOD")) << c.table;
        EXPECT_EQ(0, ReportCount(out, "<FATAL_ASSERT>"));
        EXPECT_TRUE(fonts_->IsFont(0));  // the GUI goes on with the default font
    }
}

TEST_F(FontManagerTest, FontWhoseFileCannotBeUsedFallsBackWithoutChangingFontZero) {
    WriteText("interface/fonts/garbage.ttf", "this is no font at all");
    // A font file that cannot be used is no fault of the table, so Init still succeeds and reads
    // on. The rest of such a block, here KERNING, the variants and a range, must be read without
    // being applied to font 0, whose id the failed name falls back to.
    ASSERT_TRUE(Init("FONT_TABLE\n"
                     "FONT \"GONE\" FILE \"interface/fonts/missing.ttf\" CHAR_HEIGHT 14 KERNING\n"
                     "  VARIANT_BOLD \"X\" VARIANT_ITALIC \"Y\" CHAR_RANGE 32 40 END_OF_FONT\n"
                     "FONT \"GARBAGE\" FILE \"interface/fonts/garbage.ttf\" CHAR_HEIGHT 14 KERNING END_OF_FONT\n"
                     "FONT \"AFTER\" FILE \"interface/fonts/sans.ttf\" CHAR_HEIGHT 14 END_OF_FONT\n"
                     "END_OF_FONT_TABLE\n"));
    EXPECT_EQ(1, RlsWith(Printed(), "\"interface/fonts/missing.ttf\": can't open font file"));
    EXPECT_EQ(1, RlsWith(Printed(), "\"interface/fonts/garbage.ttf\": can't open font face"));
    EXPECT_EQ(0, ReportCount(Printed(), "<FATAL_ASSERT>"));
    EXPECT_EQ(0, fonts_->FindFont("GONE"));
    EXPECT_EQ(0, fonts_->FindFont("GARBAGE"));
    // The two failed blocks use up no id, so the next good font gets 1.
    EXPECT_EQ(1, fonts_->FindFont("AFTER"));
    // Had the settings of the failed blocks reached the fallback, it would now have kerning, two
    // variants and a height of 14 instead of 11.
    const CFont* fallback = fonts_->FindFontObject(0);
    EXPECT_FALSE(fallback->IsKerning());
    EXPECT_FALSE(fallback->HasVariant(0));
    EXPECT_FALSE(fallback->HasVariant(1));
    EXPECT_EQ(11, fallback->GetCharSize());
}

TEST_F(FontManagerTest, CharacterRangesOutsideTheCharacterTableAreRefused) {
    // The refused ranges are a negative start, an end past 65535, the whole range of int and a
    // reversed pair. The third holds 2^32 characters, a count that overflows int, so the ends have
    // to be checked before any size is worked out from them.
    ASSERT_TRUE(Init("FONT_TABLE\nFONT \"R\" FILE \"interface/fonts/sans.ttf\" CHAR_HEIGHT 10\n"
                     "  CHAR_RANGE -5 10 CHAR_RANGE 65 70000 CHAR_RANGE -2147483648 2147483647\n"
                     "  CHAR_RANGE 200 100 CHAR_RANGE 65 70\nEND_OF_FONT\nEND_OF_FONT_TABLE\n"));
    EXPECT_EQ(1, RlsWith(Printed(), "[-5, 10]: invalid chars range"));
    EXPECT_EQ(1, RlsWith(Printed(), "[65, 70000]: invalid chars range"));
    EXPECT_EQ(1, RlsWith(Printed(), "[-2147483648, 2147483647]: invalid chars range"));
    EXPECT_EQ(1, RlsWith(Printed(), "[200, 100]: invalid chars range"));
    // Only 65 to 70 is taken, six glyphs and the box. A refused range stops neither its block nor
    // the table.
    EXPECT_EQ(7u, fonts_->FindFontObject(1)->GetGlyphCount());
}

TEST_F(FontManagerTest, InvalidRangeIsReportedInItsOwnWordsAfterALineNamingTheFile) {
    ASSERT_TRUE(Init("FONT_TABLE\nFONT \"R\" FILE \"interface/fonts/sans.ttf\" CHAR_HEIGHT 10\n"
                     "  CHAR_RANGE -5 10\nEND_OF_FONT\nEND_OF_FONT_TABLE\n"));
    const std::string& out = Printed();
    const size_t report = out.find("[-5, 10]: invalid chars range");
    ASSERT_NE(std::string::npos, report) << out;
    // The report's text is the message alone: nothing of the file name precedes it.
    const size_t lineStart = out.rfind('\n', report) + 1;
    // This is whatever the report puts before its message on the same line. If the report were on
    // the very first line, rfind would give npos and adding 1 would wrap to 0, the start of the
    // text.
    const std::string head = out.substr(lineStart, report - lineStart);
    EXPECT_EQ(std::string::npos, head.find("fonttable")) << out;
    EXPECT_EQ(std::string::npos, head.find('"')) << out;
    // Searching only the text before the report's line proves the order as well: file and font are
    // named first, then the report follows.
    EXPECT_TRUE(Contains(out.substr(0, lineStart), "<LOAD_ERROR> \"" + std::string(kTable) +
                                                        "\": font \"R\": CHAR_RANGE refused\n"))
        << out;
}

TEST_F(FontManagerTest, GlyphTableIsReservedForTheRangesOfTheBlock) {
    // DejaVu Sans has none of 0x3000..0x30ff: the room is made for the ranges, not the glyphs.
    ASSERT_TRUE(Init("FONT_TABLE\nFONT \"R\" FILE \"interface/fonts/sans.ttf\" CHAR_HEIGHT 10\n"
                     "  CHAR_RANGE 65 70 CHAR_RANGE 12288 12543\nEND_OF_FONT\nEND_OF_FONT_TABLE\n"));
    CFont* font = fonts_->FindFontObject(1);
    ASSERT_NE(nullptr, font);
    EXPECT_EQ(7u, font->GetGlyphCount());
    // The bound adds last minus first of both ranges, 70 - 65 and 12543 - 12288, which is 260.
    // Seven glyphs alone would never need that much room.
    EXPECT_GE(font->GetGlyphCapacity(), 5u + 255u);
    // No table asks for room beyond one glyph per character and the box.
    font->ReserveGlyphs(1LL << 40);
    // The request of 2^40 is cut to the limit instead of being allocated. Its low 32 bits are all
    // zero, so a count narrowed to int would ask for nothing and miss this capacity. Reserving
    // adds no glyphs.
    EXPECT_EQ(unsigned(CFont::kCharCount + 1), font->GetGlyphCapacity());
    EXPECT_EQ(7u, font->GetGlyphCount());
}

TEST_F(FontManagerTest, FontNamesAreUniqueSoEveryFontIsFoundByItsName) {
    ASSERT_TRUE(Init("FONT_TABLE\n"
                     "FONT \"default\" FILE \"interface/fonts/sans.ttf\" CHAR_HEIGHT 20 END_OF_FONT\n"
                     "FONT \"A\" FILE \"interface/fonts/sans.ttf\" CHAR_HEIGHT 12 END_OF_FONT\n"
                     "FONT \"A\" FILE \"interface/fonts/sansbold.ttf\" CHAR_HEIGHT 14 END_OF_FONT\n"
                     "FONT \"B\" FILE \"interface/fonts/sans.ttf\" CHAR_HEIGHT 16 END_OF_FONT\n"
                     "END_OF_FONT_TABLE\n"));
    const std::string taken = "\"" + std::string(kTable) + "\": font name \"";
    EXPECT_EQ(1, RlsWith(Printed(), taken + "default\" already taken; font refused")) << Printed();
    EXPECT_EQ(1, RlsWith(Printed(), taken + "A\" already taken; font refused")) << Printed();
    // Of the four blocks, the one named default and the second A are refused, which leaves the
    // default font, A and B. B gets id 2, as a refused block uses up no id.
    EXPECT_EQ(3, fonts_->GetFontCount());
    for (int id = 0; id < fonts_->GetFontSlotCount(); ++id)
        EXPECT_EQ(id, fonts_->FindFont(fonts_->GetFontName(id))) << id;
    EXPECT_EQ(0, fonts_->CheckFont("default"));
    EXPECT_EQ(11, fonts_->GetCharSize(0));
    EXPECT_EQ(1, fonts_->CheckFont("A"));
    // The first A keeps its size of 12; the refused block would have made it 14.
    EXPECT_EQ(12, fonts_->GetCharSize(1));
    EXPECT_EQ(2, fonts_->CheckFont("B"));

    // A failed lookup: CheckFont tells it apart from the default font, FindFont falls back.
    EXPECT_EQ(-1, fonts_->CheckFont("NOT_IN_TABLE"));
    EXPECT_EQ(0, fonts_->FindFont("NOT_IN_TABLE"));

    // Registering a name that is taken answers as a font that cannot be opened.
    Fresh();
    // The last argument chooses the answer on failure: -1 when true, the default font's id 0 when
    // false. The report is made either way, hence two of them below.
    EXPECT_EQ(-1, fonts_->RegisterFont("B", "interface/fonts/sans.ttf", true));
    EXPECT_EQ(0, fonts_->RegisterFont("B", "interface/fonts/sans.ttf", false));
    EXPECT_EQ(2, RlsWith(Fresh(), "font name \"B\" already taken"));
    EXPECT_EQ(3, fonts_->GetFontCount());
}

TEST_F(FontManagerTest, DefaultFontAndInvalidIdsAreGuarded) {
    // A table without any font is valid, and the default font is there regardless.
    ASSERT_TRUE(Init("FONT_TABLE\nEND_OF_FONT_TABLE\n"));
    Fresh();
    fonts_->UnregisterFont(0);
    fonts_->AddChars(0, 0x600, 0x610);
    fonts_->SetFontSize(0, 30, 30);
    fonts_->CreateMaterial(0);
    const std::string out = Fresh();
    EXPECT_TRUE(Contains(out, "<WARNING> can't unregister default font\n")) << out;
    EXPECT_TRUE(Contains(out, "<WARNING> can't add chars to default font\n")) << out;
    EXPECT_TRUE(Contains(out, "<WARNING> can't set default font size\n")) << out;
    EXPECT_TRUE(Contains(out, "<WARNING> material for default font already created during initialization of font "
                              "manager\n"))
        << out;
    EXPECT_TRUE(fonts_->IsFont(0));
    EXPECT_EQ(11, fonts_->GetCharSize(0));

    const float white[4] = {1.f, 1.f, 1.f, 1.f};
    // An invalid id, negative or too high, is reported and answered with a neutral value of the
    // return type: 0 for a height, -1 for a material, an empty string for a name.
    EXPECT_EQ(0, fonts_->GetLineHeight(7));
    EXPECT_EQ(-1, fonts_->GetFontMaterial(-3, white));
    EXPECT_STREQ("", fonts_->GetFontName(9).GetText());
    fonts_->UnregisterFont(5);
    EXPECT_EQ(1, RlsWith(Printed(), "7: invalid font id"));
    EXPECT_EQ(1, RlsWith(Printed(), "-3: invalid font id"));
    EXPECT_EQ(1, RlsWith(Printed(), "9: invalid font id"));
    EXPECT_EQ(1, RlsWith(Printed(), "5: invalid font id"));
    // A second Init changes nothing.
    Fresh();
    // The answer is false although the manager is in working order, so a caller cannot read it as
    // a failed load.
    EXPECT_FALSE(fonts_->Init(kTable));
    EXPECT_TRUE(Contains(Fresh(), "<WARNING> font manager already initialized\n"));
}

TEST_F(FontManagerTest, ColouredFontMaterialsAreCopiesThatShareTheAtlas) {
    ASSERT_TRUE(Init(kTwoFonts));
    CMaterialManager* materials = desktop_->GetMaterialManager();
    const float white[4] = {1.f, 1.f, 1.f, 1.f};
    const float red[4] = {1.f, 0.f, 0.f, 1.f};
    // White needs no copy: the answer is the font's own material.
    const int own = fonts_->GetFontMaterial(1, white);
    EXPECT_EQ(fonts_->FindFontObject(1)->GetMaterial(), own);
    const int copy = fonts_->GetFontMaterial(1, red);
    ASSERT_NE(-1, copy);
    EXPECT_NE(own, copy);
    EXPECT_EQ(copy, fonts_->GetFontMaterial(1, red));  // asked again: the same material
    const float* colour = materials->GetColorPtr(copy);
    ASSERT_NE(nullptr, colour);
    EXPECT_EQ(1.f, colour[0]);
    EXPECT_EQ(0.f, colour[1]);
    // The copy differs in colour only and uses the texture of the font's own material, so another
    // text colour costs no second atlas.
    EXPECT_EQ(materials->GetTextureId(own, 0), materials->GetTextureId(copy, 0));
    const unsigned before = materials->GetMaterialCount();
    fonts_.reset();
    // The fonts gave back every material they held.
    EXPECT_EQ(before - 4, materials->GetMaterialCount());
}

}  // namespace
