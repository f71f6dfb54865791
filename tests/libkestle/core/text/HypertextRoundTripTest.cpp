// Hypertext written back reads back: texts made at random from every form of the format
// (styles, colours, fonts, properties, escapes, white space at every edge, line breaks,
// units above 255, tables with and without widths, nested tags and tables) are parsed, the
// tree is written, and the written text parses to the same tree and writes the same text.

#include <random>
#include <string>

#include "libkestle/core/text/HypertextTestSupport.h"

namespace {

using hypertext_test::DescribeRoot;
using hypertext_test::Printable;

// Hypertext made at random from a fixed seed; every text it makes parses.
class CHypertextMaker {
public:
    explicit CHypertextMaker(unsigned seed) : m_random(seed) {}

    std::u16string Make() { return Content(0); }

private:
    int Below(int n) { return static_cast<int>(m_random() % static_cast<unsigned>(n)); }
    template <int N>
    const char16_t* OneOf(const char16_t* const (&choices)[N]) {
        return choices[Below(N)];
    }

    // A few runs, elements and tables one after another.
    std::u16string Content(int depth) {
        std::u16string out;
        const int parts = Below(depth == 0 ? 5 : 4);
        for (int i = 0; i < parts; ++i) {
            const int kind = Below(10);
            if (kind < 4 || depth >= 4)
                out += Run();
            else if (kind < 8)
                out += Element(depth);
            else
                out += Table(depth);
        }
        return out;
    }

    // Text between tags, from pieces that stress the escaping and the white space rules.
    std::u16string Run() {
        static const char16_t* const kPieces[] = {
            u"word", u"a", u"Zz9", u" ", u"  ", u"\t", u" \t\r ", u"\\ ", u"\\\t", u"\\\\", u"\\<", u">",
            u"<BR>", u"<br>", u"\u00e9", u"\u263a", u"\u0142", u"\u2003", u"\\\u00a0", u"\\\u3000", u"#",
        };
        std::u16string out;
        const int pieces = 1 + Below(5);
        for (int i = 0; i < pieces; ++i) out += OneOf(kPieces);
        return out;
    }

    std::u16string Element(int depth) {
        static const char16_t* const kSimple[] = {u"B", u"I", u"U", u"CENTRE", u"LEFT", u"RIGHT", u"b", u"Centre"};
        static const char16_t* const kFonts[] = {u"SANS", u"SANS_BOLD", u"NO_SUCH_FONT", u"default"};
        static const char16_t* const kProperties[] = {u"link", u"a b", u"x=1 ", u"", u"\u0161"};
        std::u16string open, word;
        switch (Below(5)) {
            case 0:
                word = u"FONT";
                open = u"<FONT " + std::u16string(OneOf(kFonts)) + u">";
                break;
            case 1: {
                word = u"COLOR";
                static const char16_t kDigits[] = u"0123456789abcdefABCDEF";
                open = Below(2) == 0 ? u"<COLOR #" : u"<COLOR ";
                for (int i = 0; i < 6; ++i) open.push_back(kDigits[Below(22)]);
                open += u">";
                break;
            }
            case 2:
                word = u"PROPERTIES";
                open = u"<PROPERTIES " + std::u16string(OneOf(kProperties)) + u">";
                break;
            case 3:
                word = u"LOC";
                open = Below(2) == 0 ? u"<LOC>" : u"<LOC id=3>";
                break;
            default:
                word = OneOf(kSimple);
                open = u"<" + word + u">";
                break;
        }
        return open + Content(depth + 1) + u"</" + word + u">";
    }

    std::u16string Table(int depth) {
        static const char16_t* const kGaps[] = {u"", u"", u" ", u"\n", u" \r\n\t"};
        static const char16_t* const kCellTags[] = {u"<TD>", u"<td>", u"<TD WIDTH=40>", u"<TD  WIDTH=0>",
                                                    u"<TD WIDTH=>", u"<TD WIDTH=500>"};
        std::u16string out = Below(2) == 0 ? u"<TABLE>" : u"<TABLE WIDTH=" + Number() + u">";
        const int rows = Below(3);
        for (int r = 0; r < rows; ++r) {
            out += OneOf(kGaps);
            out += u"<TR>";
            const int cells = Below(4);
            for (int c = 0; c < cells; ++c) {
                out += OneOf(kGaps);
                out += OneOf(kCellTags);
                out += OneOf(kGaps);
                out += Content(depth + 1);
                out += u"</TD>";
            }
            out += OneOf(kGaps);
            out += u"</TR>";
        }
        return out + OneOf(kGaps) + u"</TABLE>";
    }

    std::u16string Number() {
        const std::string digits = std::to_string(Below(300));
        return std::u16string(digits.begin(), digits.end());
    }

    std::mt19937 m_random;
};

class HypertextRoundTripTest : public hypertext_test::HypertextTest {
protected:
    std::u16string Written() const {
        nuk::CWStr out;
        EXPECT_TRUE(root_->WriteSource(out));
        return std::u16string(out.GetText());
    }
};

TEST_F(HypertextRoundTripTest, TextsMadeAtRandomWriteBackToTheSameTree) {
    MakeFonts();
    CHypertextMaker maker(20261215u);
    for (int n = 0; n < 300; ++n) {
        const std::u16string source = maker.Make();
        if (source.empty()) continue;  // nothing to parse
        const std::string shown = Printable(source.c_str());
        ASSERT_GE(Parse(source.c_str()), 0) << shown;
        const std::string tree = DescribeRoot(*root_, true);
        const std::u16string written = Written();
        if (written.empty()) {
            // Only separators were parsed: nothing to write back.
            EXPECT_EQ("[]", DescribeRoot(*root_)) << shown;
            continue;
        }
        ASSERT_GE(Parse(written.c_str()), 0) << shown << "\nwritten " << Printable(written.c_str());
        EXPECT_EQ(tree, DescribeRoot(*root_, true)) << shown << "\nwritten " << Printable(written.c_str());
        EXPECT_EQ(Printable(written.c_str()), Printable(Written().c_str())) << shown;
    }
}

}  // namespace
