// The TEXT block of window descriptions: what each keyword sets, the writing order, the round
// trip through the binary and the text form, and the keywords that fail the block.

#include "support/GuiTextSupport.h"

namespace {

using gui_text_test::GuiTextTest;
using gui_text_test::Tokens;

// Adds nothing to its base; it gives these tests their own suite name, while the window, read,
// write and console helpers come with GuiTextTest.
class GuiTextBlockTest : public GuiTextTest {};

// One round trip: body is read into a text, and written is what must come out after text form,
// object, binary form, a second object and text form again.
struct SBlockCase {
    const char* body;     // key and keywords, END_OF_TEXT included
    const char* written;  // the tokens the writer gives back (key and END_OF_TEXT around them)
};

TEST_F(GuiTextBlockTest, BlocksReadAndWriteBackInBothForms) {
    // The expected side also pins the defaults. POSX, POSY, WIDTH and HEIGHT are written even when
    // the body leaves them out, as 0, 0, -1 and -1, while ALPHA, FONT and the colour and shadow
    // lists appear only when the body gave them. An alignment replaces the plain keyword, so
    // POSX_CENTER 7 comes back without a POSX.
    const SBlockCase kCases[] = {
        {"\"OK\" POSX 5 POSY 1 FONT \"TORLIVEX_8\" END_OF_TEXT",
         "\"OK\" POSX 5 POSY 1 WIDTH -1 HEIGHT -1 FONT \"TORLIVEX_8\" END_OF_TEXT"},
        {"\"k\" TEXT_COLOR TEXT_COLOR_PRESSED 255 0 0 END_OF_TEXT_COLOR END_OF_TEXT",
         "\"k\" POSX 0 POSY 0 WIDTH -1 HEIGHT -1 TEXT_COLOR TEXT_COLOR_PRESSED 255 0 0 END_OF_TEXT_COLOR "
         "END_OF_TEXT"},
        // Shadow states come back in the writer's state order.
        {"\"k\" TEXT_SHADED CHECKED_AND_FOCUSED DISABLED DEFAULT END_OF_TEXT_SHADED END_OF_TEXT",
         "\"k\" POSX 0 POSY 0 WIDTH -1 HEIGHT -1 TEXT_SHADED DEFAULT DISABLED CHECKED_AND_FOCUSED "
         "END_OF_TEXT_SHADED END_OF_TEXT"},
        // Everything, in an order the writer does not keep; POSX_LEFTRIGHT is taken and dropped.
        {"\"All\" SCROLLABLE HYPERTEXT FONT \"MONO_16\" TEXT_COLOR TEXT_COLOR_CHECKED_AND_FOCUSED_AND_ACTIVE 1 2 3 "
         "TEXT_COLOR_SHADED 9 8 7 TEXT_COLOR_DEFAULT 10 20 30 END_OF_TEXT_COLOR INIT_COLORS_FROM_WIN "
         "TEXT_SHADED PRESSED END_OF_TEXT_SHADED ALPHA 0.5 HEIGHT 20 WIDTH 80 POSY -3 POSX_LEFTRIGHT "
         "POSX_CENTER 7 END_OF_TEXT",
         "\"All\" POSX_CENTER 7 POSY -3 WIDTH 80 HEIGHT 20 ALPHA 0.5 TEXT_SHADED PRESSED END_OF_TEXT_SHADED "
         "INIT_COLORS_FROM_WIN TEXT_COLOR TEXT_COLOR_DEFAULT 10 20 30 TEXT_COLOR_CHECKED_AND_FOCUSED_AND_ACTIVE "
         "1 2 3 TEXT_COLOR_SHADED 9 8 7 END_OF_TEXT_COLOR FONT \"MONO_16\" HYPERTEXT SCROLLABLE END_OF_TEXT"},
        // A second colour block only marks the colours as given; an empty one is written.
        {"\"k\" TEXT_COLOR END_OF_TEXT_COLOR TEXT_COLOR END_OF_TEXT",
         "\"k\" POSX 0 POSY 0 WIDTH -1 HEIGHT -1 TEXT_COLOR END_OF_TEXT_COLOR END_OF_TEXT"},
    };
    for (const SBlockCase& c : kCases) {
        auto* wnd = MakeWnd<CGUIWnd>("w", 0, 0, 100, 20);
        CGUIText& text = *wnd->GetTextPart();
        // ReadText gives 0 for a block read up to its END_OF_TEXT and -1 for one that failed.
        ASSERT_EQ(0, ReadText(text, c.body)) << c.body;
        // Binary first, then from the binary file back to text.
        const std::string binary = WriteText(text, "block.bin", true);
        // Position 0, not merely found: the marker has to be the very start of the file.
        EXPECT_EQ(0u, binary.find("#!BIN#")) << c.body;
        // POSY suits every case, because the writer puts it out even for bodies that never mention
        // it.
        EXPECT_NE(std::string::npos, binary.find("POSY")) << "keywords are stored by word";
        // A second window makes sure that the values compared below came out of the binary file
        // and were not left over from the first read.
        auto* again = MakeWnd<CGUIWnd>("w2", 0, 0, 100, 20);
        ASSERT_EQ(0, ReadTextFile(*again->GetTextPart(), "block.bin")) << c.body;
        // Comparing tokens leaves line breaks and indentation out of this test; TextFormLayout
        // checks those byte for byte.
        std::vector<std::string> written = Tokens(WriteText(*again->GetTextPart(), "block.txt", false));
        ASSERT_FALSE(written.empty());
        written.erase(written.begin());  // the header
        EXPECT_EQ(Tokens(c.written), written) << c.body;
        delete wnd;
        delete again;
    }
}

TEST_F(GuiTextBlockTest, TextFormLayout) {
    auto* wnd = MakeWnd<CGUIWnd>("w", 0, 0, 100, 20);
    // ALPHA is given last here but expected before TEXT_SHADED, so the fixed writing order shows
    // in this layout too.
    ASSERT_EQ(0, ReadText(*wnd->GetTextPart(), "\"k\" TEXT_SHADED DEFAULT END_OF_TEXT_SHADED TEXT_COLOR "
                                               "TEXT_COLOR_DEFAULT 1 2 3 TEXT_COLOR_SHADED 4 5 6 END_OF_TEXT_COLOR "
                                               "ALPHA 0.75 END_OF_TEXT"));
    // One keyword per line; the colour block's entries indented by two.
    EXPECT_EQ("#!TXT#GUI#\r\n\"k\"\r\nPOSX 0\r\nPOSY 0\r\nWIDTH -1\r\nHEIGHT -1\r\nALPHA 0.75\r\n"
              "TEXT_SHADED\r\nDEFAULT\r\nEND_OF_TEXT_SHADED\r\nTEXT_COLOR\r\n  TEXT_COLOR_DEFAULT 1 2 3\r\n"
              "  TEXT_COLOR_SHADED 4 5 6\r\nEND_OF_TEXT_COLOR\r\nEND_OF_TEXT\r\n",
              WriteText(*wnd->GetTextPart(), "layout.txt", false));
    delete wnd;
}

TEST_F(GuiTextBlockTest, KeywordsSetTheText) {
    auto* wnd = MakeWnd<CGUIWnd>("w", 0, 0, 100, 20);
    CGUIText& text = *wnd->GetTextPart();
    ASSERT_EQ(0, ReadText(text, "\"OK\" POSX 5 POSY 1 FONT \"TORLIVEX_8\" END_OF_TEXT"));
    EXPECT_STREQ("OK", text.GetText().GetText());
    EXPECT_TRUE(text.GetText().GetWText().IsEmpty()) << "no display text until localized";
    EXPECT_EQ(5, text.GetX());
    EXPECT_EQ(1, text.GetY());
    EXPECT_EQ(CGUIText::ta_left, text.GetAlignment());
    EXPECT_EQ(Fonts().FindFont("TORLIVEX_8"), text.GetFont());
    // Needed beside the comparison above: if the lookup itself gave 0, the default font, both
    // sides would agree without the name having been found.
    EXPECT_NE(0, text.GetFont());
    EXPECT_EQ(CGUIText::cs_own, text.GetFontSource());

    // The same text object is read again, so the font checked next has to replace the one set by
    // the first block.
    ASSERT_EQ(0, ReadText(text, "\"k\" FONT \"NO_SUCH_FONT\" TEXT_COLOR TEXT_COLOR_PRESSED 255 0 0 "
                                "END_OF_TEXT_COLOR TEXT_SHADED CHECKED_AND_FOCUSED END_OF_TEXT_SHADED "
                                "ALPHA 0.25 HYPERTEXT SCROLLABLE END_OF_TEXT"));
    EXPECT_EQ(0, text.GetFont()) << "names outside the font table give the default font";
    // States are addressed by number: 5 is the one TEXT_COLOR_PRESSED sets, and 9 below is the
    // shadow state CHECKED_AND_FOCUSED. State 4 was not named, so its colour stays unset.
    EXPECT_EQ(CGUIText::cs_own, text.GetStateColor(5).source);
    EXPECT_EQ(255, text.GetStateColor(5).r);
    EXPECT_EQ(CGUIText::cs_unset, text.GetStateColor(4).source);
    EXPECT_TRUE(text.IsShaded(9));
    EXPECT_FLOAT_EQ(0.25f, text.GetAlpha());
    EXPECT_TRUE(text.IsHypertext());
    EXPECT_TRUE(text.IsScrollable());
    // Each read starts in plain, non-scrollable mode.
    ASSERT_EQ(0, ReadText(text, "\"k\" END_OF_TEXT"));
    EXPECT_FALSE(text.IsHypertext());
    EXPECT_FALSE(text.IsScrollable());
    delete wnd;
}

TEST_F(GuiTextBlockTest, WrongKeywordsFailTheBlock) {
    // The message is either the keyword the reader stops at or, for input that ends too early, the
    // whole report.
    struct SBad {
        const char* body;
        const char* message;
    };
    // Compared letter for letter with the console output, so the spelling must stay as the reader
    // prints it.
    const char* const kIncorrect = "Incorrect key in CGUIText::LoadFromSream(), tmp: ";
    // Keywords count only in their own place: colour states inside an open TEXT_COLOR list, shadow
    // states inside TEXT_SHADED. A list opens once per block. After a second TEXT_COLOR the reader
    // is still at block level, so TEXT_COLOR_DEFAULT is the key reported, whereas after a first
    // one END_OF_TEXT itself is wrong because the list is still open.
    const SBad kCases[] = {
        {"\"new\" TEXT_COLOR TEXT_COLOR_CHECKED_AND_FOCUSED_AND_PRESSED 1 2 3 END_OF_TEXT_COLOR END_OF_TEXT",
         "TEXT_COLOR_CHECKED_AND_FOCUSED_AND_PRESSED"},
        {"\"new\" TEXT_SHADED CHECKED_AND_FOCUSED_AND_PRESSED END_OF_TEXT_SHADED END_OF_TEXT",
         "CHECKED_AND_FOCUSED_AND_PRESSED"},
        {"\"new\" TEXT_COLOR_DEFAULT 1 2 3 END_OF_TEXT", "TEXT_COLOR_DEFAULT"},
        {"\"new\" DEFAULT END_OF_TEXT", "DEFAULT"},
        {"\"new\" END_OF_TEXT_COLOR END_OF_TEXT", "END_OF_TEXT_COLOR"},
        {"\"new\" TEXT_COLOR END_OF_TEXT", "END_OF_TEXT"},
        {"\"new\" TEXT_SHADED POSX 3 END_OF_TEXT", "POSX"},
        {"\"new\" TEXT_COLOR END_OF_TEXT_COLOR TEXT_COLOR TEXT_COLOR_DEFAULT 1 2 3 END_OF_TEXT",
         "TEXT_COLOR_DEFAULT"},
        {"\"new\" TEXT_SHADED END_OF_TEXT_SHADED TEXT_SHADED DEFAULT END_OF_TEXT", "DEFAULT"},
        {"\"new\" posx 3 END_OF_TEXT", "posx"},
        {"\"new\" POSY 7 BOGUS END_OF_TEXT", "BOGUS"},
        // Input that ends inside the block.
        {"\"new\" POSY 7", "\"\": TEXT block ends before END_OF_TEXT"},
        {"\"new\" POSX", "\"\": TEXT block ends before END_OF_TEXT"},
        {"\"new\" TEXT_COLOR TEXT_COLOR_ACTIVE 1 2", "\"\": TEXT block ends before END_OF_TEXT"},
        {"", "\"\": TEXT block ends before END_OF_TEXT"},
    };
    for (const SBad& c : kCases) {
        auto* wnd = MakeWnd<CGUIWnd>("w", 0, 0, 100, 20);
        CGUIText& text = *wnd->GetTextPart();
        // Gives the text a known key, so that the check at the end of the loop can tell a kept key
        // from a replaced one.
        ASSERT_EQ(0, ReadText(text, "\"old\" END_OF_TEXT"));
        BeginConsoleCapture();
        EXPECT_EQ(-1, ReadText(text, c.body)) << c.body;
        const std::string out = ConsoleText();
        // Tells the two kinds of message apart. No keyword can match, since keywords join their
        // words with underscores and this phrase has a space.
        const bool cutShort = std::string(c.message).find("TEXT block") != std::string::npos;
        // The line end closes the keyword: without it an expected END_OF_TEXT would also be found
        // in a report about END_OF_TEXT_COLOR.
        const std::string expected = cutShort ? c.message : kIncorrect + std::string(c.message) + "\n";
        EXPECT_NE(std::string::npos, out.find("<GUI_ERROR>")) << out;
        EXPECT_NE(std::string::npos, out.find(expected)) << c.body << "\n" << out;
        // The key of a failed block is not taken.
        EXPECT_STREQ("old", text.GetText().GetText()) << c.body;
        delete wnd;
    }
    // What was read before the fault stays.
    auto* wnd = MakeWnd<CGUIWnd>("w", 0, 0, 100, 20);
    // Captures again because this read fails on purpose; its report was already checked in the
    // loop, which holds the same body, so the captured text is dropped.
    BeginConsoleCapture();
    EXPECT_EQ(-1, ReadText(*wnd->GetTextPart(), "\"new\" POSY 7 BOGUS END_OF_TEXT"));
    ConsoleText();
    // Values are stored as they are read, unlike the key: POSY 7 is in place before BOGUS stops
    // the block, and nothing rolls it back.
    EXPECT_EQ(7, wnd->GetTextPart()->GetY());
    delete wnd;
}

}  // namespace
