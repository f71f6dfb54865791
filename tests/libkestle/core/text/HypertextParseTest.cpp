// Hypertext parsing and writing back: the tree each form gives, the text written from it,
// and that the written text parses to the same tree; every format error with its position.

#include "libkestle/core/text/HypertextTestSupport.h"

namespace {

using hypertext_test::Narrow;
using text_test::RlsWith;

// The fixture adds nothing of its own; it names the suite. Each test calls MakeFonts before its
// first Parse. A later Parse replaces the tree, so At, RunAt, Tree and Source speak only of the
// latest one.
class HypertextParseTest : public hypertext_test::HypertextTest {};

// One source that parses without a report. Comparing both the tree and the written text matters
// because the tree notation shows element names and text but no attributes: a lost colour or width
// would show only in the written form.
struct SParseCase {
    const char16_t* source;
    // Quotes enclose a text run, with escapes already resolved, and brackets enclose the children
    // of an element. A table cell has a second, unnamed pair, as in TD[['a']], because its content
    // sits in a container of its own.
    const char* tree;
    // The exact text expected from Source, in normal form: upper-case tags, colours as # with
    // lower-case digits, collapsed spaces. It may drop what the tree doesn't keep, such as the id
    // of a LOC tag.
    const char* written;
};

TEST_F(HypertextParseTest, FormsParseToTreesAndWriteBackToTheSameTree) {
    MakeFonts();
    // A backslash keeps the next character literal, and one at the very end is dropped. Plain
    // whitespace collapses to one space, but an escaped space counts as text: a, backslash, two
    // spaces, b gives two spaces, written back with the second one escaped. Leading plain spaces
    // of a cell are skipped, so a cell that starts with a space must be written with the escape to
    // survive the second parse.
    const SParseCase kCases[] = {
        {u"Hello <B>World</B>", "['Hello ',B['World']]", "Hello <B>World</B>"},
        {u"<i>x</i> <u>y</u>", "[I['x'],' ',U['y']]", "<I>x</I> <U>y</U>"},
        {u"<COLOR #FF8000>x</COLOR>", "[COLOR['x']]", "<COLOR #ff8000>x</COLOR>"},
        {u"<color ff8000>x</color>", "[COLOR['x']]", "<COLOR #ff8000>x</COLOR>"},
        {u"<COLOR #010203>x</COLOR>", "[COLOR['x']]", "<COLOR #010203>x</COLOR>"},
        {u"a\\<b", "['a<b']", "a\\<b"},
        {u"a\\\\b\\", "['a\\b']", "a\\\\b"},
        {u"a<br>b", "['a\nb']", "a<BR>b"},
        {u"a <BR/> b", "['a \n b']", "a <BR> b"},
        {u"one   two\t\n three", "['one two three']", "one two three"},
        {u"a\\  b", "['a  b']", "a \\ b"},
        {u"\n\r<B>x</B>\r\n", "[B['x']]", "<B>x</B>"},
        {u"<CENTRE>x</CENTRE><LEFT>y</LEFT><RIGHT>z</RIGHT>", "[CENTRE['x'],LEFT['y'],RIGHT['z']]",
         "<CENTRE>x</CENTRE><LEFT>y</LEFT><RIGHT>z</RIGHT>"},
        {u"<LOC id=\"7\">x</LOC>", "[LOC['x']]", "<LOC>x</LOC>"},
        {u"<PROPERTIES   link 7>x</PROPERTIES>", "[PROPERTIES['x']]", "<PROPERTIES link 7>x</PROPERTIES>"},
        {u"<FONT SANS_BOLD>x</FONT>", "[FONT['x']]", "<FONT SANS_BOLD>x</FONT>"},
        {u"<B><I><U>x</U></I></B>", "[B[I[U['x']]]]", "<B><I><U>x</U></I></B>"},
        {u"<TABLE WIDTH=120>\n <TR> <TD WIDTH=50>a</TD> <td>b <B>c</B></td></TR></TABLE>tail",
         "[TABLE[TR[TD[['a']],TD[['b ',B['c']]]]],'tail']",
         "<TABLE WIDTH=120><TR><TD WIDTH=50>a</TD><TD>b <B>c</B></TD></TR></TABLE>tail"},
        {u"<TABLE><TR><TD>\\ a</TD></TR></TABLE>", "[TABLE[TR[TD[[' a']]]]]", "<TABLE><TR><TD>\\ a</TD></TR></TABLE>"},
        {u"<TABLE><TR><TD WIDTH=50> \\ \\ a </TD></TR></TABLE>", "[TABLE[TR[TD[['  a ']]]]]",
         "<TABLE><TR><TD WIDTH=50>\\ \\ a </TD></TR></TABLE>"},
        {u"<TABLE><TR><TD><B> a</B></TD></TR></TABLE>", "[TABLE[TR[TD[[B[' a']]]]]]",
         "<TABLE><TR><TD><B> a</B></TD></TR></TABLE>"},
        {u"<TABLE><TR><TD><TABLE><TR><TD>in</TD></TR></TABLE></TD></TR></TABLE>",
         "[TABLE[TR[TD[[TABLE[TR[TD[['in']]]]]]]]]",
         "<TABLE><TR><TD><TABLE><TR><TD>in</TD></TR></TABLE></TD></TR></TABLE>"},
    };
    for (const SParseCase& c : kCases) {
        const std::u16string source(c.source);
        // A successful parse answers the number of characters read, so equality with the length
        // proves that nothing at the end was left over.
        EXPECT_EQ(int(source.size()), Parse(c.source)) << Narrow(c.source);
        EXPECT_EQ(c.tree, Tree()) << Narrow(c.source);
        // The text has to be taken before the second Parse below, which replaces the tree it is
        // written from.
        const std::string written = Source();
        EXPECT_EQ(c.written, written) << Narrow(c.source);
        // Widens the text character by character, which holds only while the cases write plain
        // ASCII.
        const std::u16string again(written.begin(), written.end());
        EXPECT_GE(Parse(again.c_str()), 0) << written;
        EXPECT_EQ(c.tree, Tree()) << written;
    }
    EXPECT_EQ(0, text_test::ReportCount(Printed(), "<RLS_ASSERT>")) << Printed();
}

TEST_F(HypertextParseTest, TagsSetFontColourAlignmentAndProperties) {
    MakeFonts();
    // The paths below count the root's children in source order: 0 is the text, 1 B, 2 U, 3 COLOR,
    // 4 CENTRE, 5 FONT and 6 PROPERTIES. The run inside each tag is its child 0.
    ASSERT_GE(Parse(u"Hello <B>World</B><U>u</U><COLOR #FF8000>c</COLOR><CENTRE>m</CENTRE>"
                    u"<FONT NO_SUCH>n</FONT><PROPERTIES link>p</PROPERTIES>"),
              0);
    EXPECT_EQ(sans_, RunAt({0})->GetFontState().font);
    EXPECT_EQ(bold_, RunAt({1, 0})->GetFontState().font);
    // The tag adds its flag to the inherited style instead of replacing it.
    EXPECT_EQ(hts_plain | hts_bold, RunAt({1, 0})->GetFontState().style);
    const SHTFontState& underlined = RunAt({2, 0})->GetFontState();
    // Underlined text also gets a colour of its own, red, without any COLOR tag.
    EXPECT_EQ(1.f, underlined.red);
    EXPECT_EQ(0.f, underlined.green);
    const SHTFontState& coloured = RunAt({3, 0})->GetFontState();
    EXPECT_FLOAT_EQ(1.f, coloured.red);
    // The green byte 80 is 128 of 255, about 0.502.
    EXPECT_NEAR(0.502f, coloured.green, 0.001f);
    EXPECT_FLOAT_EQ(0.f, coloured.blue);
    EXPECT_EQ(hta_centre, RunAt({4, 0})->GetFontState().alignment);
    EXPECT_EQ(0, RunAt({5, 0})->GetFontState().font);  // names outside the font table: font 0

    EXPECT_EQ(At({6}), root_->FindByProperties(nuk::CWStr(u"link")));
    // The whole property text has to match; a mere beginning of it finds nothing.
    EXPECT_EQ(nullptr, root_->FindByProperties(nuk::CWStr(u"lin")));
    EXPECT_EQ("link", Narrow(RunAt({6, 0})->GetFontState().properties.GetText()));
}

TEST_F(HypertextParseTest, RawAndStrippedTextsMakeOneRun) {
    MakeFonts();
    // With the first flag set, tags stay in the run as ordinary text, yet the line break
    // characters are still dropped. They count as read all the same, hence 13.
    EXPECT_EQ(13, Parse(u"a <B>b</B>\r\nc", 200, true, false));
    EXPECT_EQ("['a <B>b</B>c']", Tree());
    // With the second flag set, B tags vanish, while the line break tag and the escape still take
    // effect. The answer counts source characters, 17, not the shorter run.
    EXPECT_EQ(17, Parse(u"a <B>b</B><br>c\\<", 200, false, true));
    EXPECT_EQ("['a b\nc<']", Tree());
    EXPECT_EQ(-1, Parse(u""));
}

// A malformed source and its outcome. Positions are zero-based offsets into the source, so the bad
// colour after "ab" is reported at 2.
struct SErrorCase {
    const char16_t* source;
    const char* report;   // the first report the source raises
    bool fails;           // the parse answers a negative number
    const char* tree;     // the tree when it does not fail
};

TEST_F(HypertextParseTest, FormatErrorsAreReportedWithTheirPosition) {
    MakeFonts();
    const SErrorCase kCases[] = {
        {u"<COLOR #ff80>x</COLOR>", "bad color identifier at position 0", true, ""},
        {u"ab<COLOR #gg8000>x</COLOR>", "bad color identifier at position 2", true, ""},
        {u"<COLOR #ff8000", "can't find color tag end bracket at position 0", true, ""},
        {u"x<XYZ>y", "unrecognized tag at position 1", true, ""},
        {u"x<XYZ>y", "can't parse sub element at position 1", true, ""},
        {u"<FONT SANS", "can't find font tag end bracket at position 0", true, ""},
        {u"<PROPERTIES a", "can't find propeties tag end bracket at position 0", true, ""},
        {u"<LOC a", "can't find propeties tag end bracket at position 0", true, ""},
        {u"a<FONT SANS>x</COLOR>b", "incorect end tag at position 13", false, "['a',FONT['x'],'b']"},
        {u"<TABLE><TD>x</TD></TABLE>", "parse error in table, row tag '<TR>' expected at position 7", true, ""},
        {u"<TABLE>x", "parse error in table elem, begin of tag expected at position 7", true, ""},
        {u"<TABLE BORDER=1>", "parse error in table tag, 'WIDTH=' expected at position 7", true, ""},
        {u"<TABLE", "parse error in table tag, 'WIDTH=' expected at position 6", true, ""},
        {u"<TABLE WID", "parse error in table tag, 'WIDTH=' expected at position 7", true, ""},
        {u"<TABLE WIDTH=5", "parse error in table tag, '>' expected", true, ""},
        {u"<TABLE><TR><TX>", "parse error in table row, cell tag 'TD' expected at position 12", true, ""},
        {u"<TABLE><TR><TD BORDER=1>", "parse error in table cell tag, 'WIDTH=' expected at position 15", true, ""},
        {u"<TABLE><TR>", "parse error in table row, tag expected at position 11", true, ""},
        {u"<TABLE><TR><TD>", "parse error in table row, tag expected at position 15", true, ""},
        {u"<TABLE><TR><TD><XYZ></TD></TR></TABLE>", "can't parse row at position 15", true, ""},
        {u"<TABLE><TR><TD WIDTH=>x</TD></TR></TABLE>", "parse error in table cell tag, cell width expected at position 21",
         false, "[TABLE[TR[TD[['x']]]]]"},
    };
    for (const SErrorCase& c : kCases) {
        Fresh();
        const int result = Parse(c.source);
        const std::string printed = Fresh();
        // The report must occur exactly once, but others may accompany it. That is why the unknown
        // tag is listed twice: it raises one report for the tag and another for the sub element
        // around it.
        EXPECT_EQ(1, RlsWith(printed, c.report)) << Narrow(c.source) << "\n" << printed;
        if (c.fails) {
            EXPECT_LT(result, 0) << Narrow(c.source);
            // A failed parse leaves no partial tree behind, not even the text that came before the
            // error.
            EXPECT_EQ(0u, root_->GetChildCount()) << Narrow(c.source);
        } else {
            EXPECT_GE(result, 0) << Narrow(c.source);
            // These errors are recovered from: a wrong end tag still closes the open element, and
            // a missing cell width is passed over.
            EXPECT_EQ(c.tree, Tree()) << Narrow(c.source);
        }
    }
}

TEST_F(HypertextParseTest, CellWidthWithoutValueIsReadAsACellWithoutWidth) {
    MakeFonts();
    Fresh();
    ASSERT_GE(Parse(u"<TABLE><TR><TD WIDTH=>a</TD><TD WIDTH=50>b</TD></TR></TABLE>", 200), 0);
    const std::string printed = Fresh();
    EXPECT_EQ(1, RlsWith(printed, "parse error in table cell tag, cell width expected at position 21")) << printed;
    EXPECT_EQ(0, RlsWith(printed, "bad vectors size")) << printed;
    const auto* row = static_cast<const CHTTableRow*>(At({0, 0}));
    // The cell without a value still gets an entry, 0, so that entry i keeps belonging to cell i.
    ASSERT_EQ(2u, row->GetRequestedWidths().Size());
    EXPECT_EQ(0, row->GetRequestedWidths()[0]);
    EXPECT_EQ(50, row->GetRequestedWidths()[1]);
    // Of the 200 available, the second cell requests 50, and the cell without a width takes the
    // remaining 150. The second cell therefore starts at x 150.
    EXPECT_EQ(150, At({0, 0, 0})->GetWidth());
    EXPECT_EQ(50, At({0, 0, 1})->GetWidth());
    EXPECT_EQ(150.f, row->GetChild(1).x);

    const std::string written = Source();
    // A requested width of 0 is written as no attribute at all, so the repaired text parses again
    // without a report.
    EXPECT_EQ("<TABLE><TR><TD>a</TD><TD WIDTH=50>b</TD></TR></TABLE>", written);
    const std::u16string again(written.begin(), written.end());
    ASSERT_GE(Parse(again.c_str(), 200), 0);
    EXPECT_EQ("[TABLE[TR[TD[['a']],TD[['b']]]]]", Tree());
    EXPECT_EQ(0, RlsWith(Fresh(), "parse error"));
}

TEST_F(HypertextParseTest, NestingDeeperThanTheLimitIsAnError) {
    MakeFonts();
    std::u16string deep;
    // Tags still open at the end of the text are no error, so 255 unclosed levels parse in full.
    for (int i = 0; i < 255; ++i) deep += u"<B>";
    EXPECT_EQ(int(deep.size()), Parse(deep.c_str()));
    // This tag would be level 256. It starts after 255 tags of three characters, at 765, the
    // position reported.
    deep += u"<I>x";
    Fresh();
    EXPECT_LT(Parse(deep.c_str()), 0);
    EXPECT_EQ(1, RlsWith(Fresh(), "elements nested too deeply at position 765"));
}

TEST_F(HypertextParseTest, StrayClosingTagEndsTheText) {
    MakeFonts();
    // A closing tag with nothing open stops the parse just behind itself: two letters and four tag
    // characters make 6, and "cd" is never read. The caller can tell from the answer being less
    // than the length.
    EXPECT_EQ(6, Parse(u"ab</B>cd"));
    EXPECT_EQ("['ab']", Tree());
}

}  // namespace
