// Hypertext layout on DejaVu metrics, checked by structure: which units each line holds,
// where lines and runs start, the heights, and the glyph meshes built from them.

#include <GL/gl.h>

#include "libkestle/core/models/Mesh.h"
#include "libkestle/core/text/HypertextTestSupport.h"
#include "libkestle/core/text/HTTable.h"

namespace {

class HypertextLayoutTest : public hypertext_test::HypertextTest {
protected:
    // The lines of a run as "first+count" items.
    static std::string Lines(const CHTTextElem* run) {
        std::string out;
        for (unsigned i = 0; i < run->GetLineCount(); ++i) {
            const SHTLine& line = run->GetLine(i);
            out += (i > 0 ? " " : "") + std::to_string(line.first) + "+" + std::to_string(line.count);
        }
        return out;
    }
    // The absolute left and top of line index of the run at path (offsets of every element on
    // the way included).
    float LineTop(std::initializer_list<unsigned> path, unsigned index) const {
        float y = root_->GetChild(0).y;
        const CHTBaseElem* elem = root_->GetChild(0).elem;
        for (unsigned i : path) {
            const SHTChild& child = static_cast<const CHTElem*>(elem)->GetChild(i);
            y += child.y;
            elem = child.elem;
        }
        return y + static_cast<const CHTTextElem*>(elem)->GetLine(index).y;
    }
};

TEST_F(HypertextLayoutTest, RunsWrapAtSpacesAndKeepOverlongWords) {
    MakeFonts();
    // A width that holds "aaa bbb" but not "aaa bbb ccc".
    const int width = PenWidth("aaa bbb c");
    ASSERT_TRUE(ParseAndLayout(u"aaa bbb ccc", width));
    const CHTTextElem* run = RunAt({0});
    EXPECT_EQ("0+7 8+3", Lines(run));  // the space at the break belongs to neither line
    EXPECT_EQ(lineHeight_, run->GetHeight());
    EXPECT_EQ(PenWidth("ccc"), run->GetEnd().x);
    EXPECT_EQ(lineHeight_, run->GetEnd().y);
    EXPECT_EQ(0.f, run->GetLine(1).x);
    EXPECT_EQ(float(lineHeight_), run->GetLine(1).y);

    // A word wider than the whole width ends the wrapping: it and the rest stay on its line.
    ASSERT_TRUE(ParseAndLayout(u"ab wwwwwwwwwwwwwwww cd ef", PenWidth("ab www")));
    EXPECT_EQ("0+2 3+22", Lines(RunAt({0})));
    EXPECT_EQ(PenWidth("wwwwwwwwwwwwwwww cd ef"), RunAt({0})->GetEnd().x);

    // Three spaces become one; a <BR> breaks the line.
    ASSERT_TRUE(ParseAndLayout(u"a   b<br>c", 200));
    EXPECT_EQ("0+3 4+1", Lines(RunAt({0})));
    EXPECT_TRUE(RunAt({0})->GetLine(1).afterLineFeed);
}

TEST_F(HypertextLayoutTest, InlineElementsContinueTheOpenLine) {
    MakeFonts();
    ASSERT_TRUE(ParseAndLayout(u"Hello <B>World</B>", 200));
    const CHTTextElem* world = RunAt({1, 0});
    EXPECT_EQ(bold_, world->GetFontState().font);
    EXPECT_EQ(float(PenWidth("Hello ")), world->GetLine(0).x);
    EXPECT_EQ(0.f, LineTop({1, 0}, 0));

    // Without room beside Hello, World starts the next line at x 0.
    ASSERT_TRUE(ParseAndLayout(u"Hello <B>World</B>", PenWidth("Hello W")));
    EXPECT_EQ(0.f, RunAt({1, 0})->GetLine(0).x);
    EXPECT_EQ(float(lineHeight_), LineTop({1, 0}, 0));

    // Inside a nested element every child continues where the one before it stopped.
    ASSERT_TRUE(ParseAndLayout(u"a <B>b <I>c</I></B>", 200));
    EXPECT_EQ(float(PenWidth("a ") + PenWidth("b ", bold_)), RunAt({1, 1, 0})->GetLine(0).x);
    EXPECT_EQ(0.f, LineTop({1, 1, 0}, 0));

    // A run that ends with a line feed leaves no line open: the next starts at x 0 below.
    ASSERT_TRUE(ParseAndLayout(u"abc<BR><B>x</B>", 200));
    EXPECT_EQ(0, RunAt({0})->GetEnd().x);
    EXPECT_EQ(0, RunAt({0})->GetEnd().y);
    EXPECT_EQ(0.f, RunAt({1, 0})->GetLine(0).x);
    EXPECT_EQ(float(lineHeight_), LineTop({1, 0}, 0));

    // Content that ran past the width leaves the next run no room on its line.
    ASSERT_TRUE(ParseAndLayout(u"wwwwwwwwwwww<B>x</B>", PenWidth("wwww")));
    EXPECT_EQ(0.f, RunAt({1, 0})->GetLine(0).x);
    EXPECT_EQ(float(lineHeight_), LineTop({1, 0}, 0));

    // A last line after a line feed that holds text ends where its text ends.
    ASSERT_TRUE(ParseAndLayout(u"abc<BR>de<B>x</B>", 200));
    EXPECT_EQ(float(PenWidth("de")), RunAt({1, 0})->GetLine(0).x);
    EXPECT_EQ(float(lineHeight_), LineTop({1, 0}, 0));
}

TEST_F(HypertextLayoutTest, JustifiedLinesFillTheWidth) {
    MakeFonts();
    const int width = PenWidth("abc def gh");
    alignment_ = hta_justify;
    ASSERT_TRUE(ParseAndLayout(u"abc def ghi jkl", width));
    const CHTTextElem* run = RunAt({0});
    ASSERT_EQ("0+7 8+7", Lines(run));
    EXPECT_EQ(1, run->GetLine(0).gaps);
    EXPECT_EQ(unsigned(width), run->GetLine(0).budget);

    CDummyModel* model = NewModel();
    ASSERT_TRUE(root_->BuildModel(model, 0.f, 0.f));
    ASSERT_EQ(1, model->GetMeshCount());
    const CMesh* mesh = model->GetMesh(0);
    ASSERT_EQ(4 * 14, mesh->GetVertexCount());
    const float* v = mesh->GetVertices();
    // Quads: a b c _ d e f on the first line, g h i _ j k l on the second. The one gap of
    // the first line takes what the glyphs leave (their advances with their left bearings),
    // so that f ends near the right edge, well right of where it would end unspread.
    const float fRight = v[(6 * 4 + 2) * 5];
    const float fNatural = float(PenWidth("abc de") + fonts_->GetCharLeft(sans_, 'f') + fonts_->GetCharWidth(sans_, 'f'));
    EXPECT_LE(fRight, float(width));
    EXPECT_GE(fRight, float(width - 8));
    EXPECT_GT(fRight, fNatural + 10.f);
    // The last line is spread over the width it used: j stays close to where it would be.
    const float jPen = v[(11 * 4) * 5] - float(fonts_->GetCharLeft(sans_, 'j'));
    EXPECT_LE(jPen, float(PenWidth("ghi ")));
    EXPECT_GE(jPen, float(PenWidth("ghi ") - 6));
}

TEST_F(HypertextLayoutTest, CentredRunsAreCentredInTheWidth) {
    MakeFonts();
    ASSERT_TRUE(ParseAndLayout(u"<CENTRE>ab</CENTRE>", 200));
    CDummyModel* model = NewModel();
    ASSERT_TRUE(root_->BuildModel(model, 0.f, 0.f));
    float box[6];
    model->GetBoundingBox(box);
    const float middle = (box[0] + box[3]) / 2.f;
    EXPECT_NEAR(100.f, middle, 2.f);
    EXPECT_EQ(lineHeight_, root_->GetHeight());  // a centred run closes its line
}

struct STableCase {
    const char16_t* source;
    int width;
    std::vector<int> cells;    // widths of the first row's cells
    std::vector<float> lefts;  // their x offsets
    const char* report;        // a report raised, or ""
};

TEST_F(HypertextLayoutTest, TableCellsGetRequestedOrSharedWidths) {
    MakeFonts();
    const STableCase kCases[] = {
        {u"<TABLE><TR><TD>a</TD><TD>b</TD></TR></TABLE>", 200, {100, 100}, {0, 100}, ""},
        {u"<TABLE><TR><TD WIDTH=50>a</TD><TD>b</TD></TR></TABLE>", 200, {50, 150}, {0, 50}, ""},
        {u"<TABLE><TR><TD WIDTH=150>a</TD><TD WIDTH=100>b</TD></TR></TABLE>", 200, {150, 100}, {0, 150},
         "cell widths bigger then row width"},
        {u"<TABLE><TR><TD WIDTH=150>a</TD><TD WIDTH=100>b</TD><TD>c</TD></TR></TABLE>", 200, {150, 100, 0},
         {0, 150, 250}, "cell widths bigger then row width"},
        {u"<TABLE WIDTH=120><TR><TD>a</TD><TD>b</TD></TR></TABLE>", 200, {60, 60}, {0, 60}, ""},
        {u"<TABLE WIDTH=300><TR><TD>a</TD></TR></TABLE>", 200, {300}, {0}, "table width is bigger then element width"},
        {u"<TABLE><TR><TD WIDTH=99999999999>a</TD><TD>b</TD></TR></TABLE>", 200, {1000000, 0}, {0, 1000000},
         "cell widths bigger then row width"},
    };
    for (const STableCase& c : kCases) {
        Fresh();
        ASSERT_TRUE(ParseAndLayout(c.source, c.width)) << hypertext_test::Narrow(c.source);
        const std::string printed = Fresh();
        if (*c.report != 0) EXPECT_EQ(1, text_test::RlsWith(printed, c.report)) << printed;
        else EXPECT_EQ(0, text_test::ReportCount(printed, "<RLS_ASSERT>")) << printed;
        const auto* row = static_cast<const CHTElem*>(static_cast<const CHTElem*>(At({0}))->GetChild(0).elem);
        ASSERT_EQ(c.cells.size(), row->GetChildCount());
        for (unsigned i = 0; i < row->GetChildCount(); ++i) {
            EXPECT_EQ(c.cells[i], row->GetChild(i).elem->GetWidth()) << hypertext_test::Narrow(c.source) << " cell " << i;
            EXPECT_EQ(c.lefts[i], row->GetChild(i).x) << hypertext_test::Narrow(c.source) << " cell " << i;
        }
    }
}

TEST_F(HypertextLayoutTest, TablesStackRowsAndTextContinuesBelow) {
    MakeFonts();
    // The second cell wraps into two lines: the row is as high as that cell.
    const int cell = PenWidth("bbb cc");
    ASSERT_TRUE(ParseAndLayout(u"x<TABLE><TR><TD>a</TD><TD>bbb ccc</TD></TR><TR><TD>d</TD></TR></TABLE>y",
                               2 * cell));
    const auto* table = static_cast<const CHTTable*>(At({1}));
    ASSERT_EQ(2u, table->GetChildCount());
    EXPECT_EQ(2 * lineHeight_, table->GetChild(0).elem->GetHeight());
    EXPECT_EQ(float(2 * lineHeight_), table->GetChild(1).y);
    EXPECT_EQ(3 * lineHeight_, table->GetHeight());
    // The table starts below the open line of x; y starts at x 0 below the table.
    EXPECT_EQ(float(lineHeight_), static_cast<const CHTElem*>(At({}))->GetChild(1).y);
    EXPECT_EQ(0.f, RunAt({2})->GetLine(0).x);
    EXPECT_EQ(float(4 * lineHeight_), LineTop({2}, 0));
}

TEST_F(HypertextLayoutTest, LongRunsUseWideIndices) {
    MakeFonts();
    const std::u16string longText(16400, u'x');
    ASSERT_TRUE(ParseAndLayout(u"xy", -1));
    CDummyModel* small = NewModel();
    ASSERT_TRUE(root_->BuildModel(small, 0.f, 0.f));
    EXPECT_EQ(2, small->GetMesh(0)->GetGroup(0).sizeof_ind);

    ASSERT_TRUE(ParseAndLayout(longText.c_str(), -1));
    CDummyModel* model = NewModel();
    ASSERT_TRUE(root_->BuildModel(model, 0.f, 0.f));
    const CMesh* mesh = model->GetMesh(0);
    const SGeometryGroup& group = mesh->GetGroup(0);
    ASSERT_EQ(4, group.sizeof_ind);
    ASSERT_EQ(6 * 16400, group.numIndices);
    const auto* indices = static_cast<const uint32_t*>(group.indices);
    EXPECT_EQ(4u * 16399 + 2, indices[6 * 16399 + 4]);  // the last quad's third corner
    EXPECT_EQ(4 * 16400, mesh->GetVertexCount());
}

TEST_F(HypertextLayoutTest, BuiltTextDrawsItsGlyphsInItsColour) {
    MakeFonts(128, 32);
    ASSERT_TRUE(ParseAndLayout(u"<COLOR #ff0000>HH</COLOR> <COLOR #00ff00>HH</COLOR>", 120));
    CDummyModel* model = NewModel();
    ASSERT_TRUE(root_->BuildModel(model, 4.f, 4.f));
    ASSERT_EQ(3, model->GetMeshCount());
    float box[6];
    model->GetBoundingBox(box);
    EXPECT_EQ(4.f, box[4]);
    EXPECT_GE(box[1], 4.f + lineHeight_);

    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    model->DrawMeshes(0, CDummyModel::SM_all);
    glFinish();
    const int redEnd = 4 + PenWidth("HH");
    EXPECT_GT(LitPixels(4, 4, redEnd, 4 + lineHeight_), 10);
    EXPECT_EQ(0, LitPixels(redEnd + PenWidth(" "), 0, 128, 32));  // the green H's have no red
    EXPECT_EQ(0, LitPixels(0, 4 + lineHeight_, 128, 32));
}

}  // namespace
