#pragma once
// Helpers of the hypertext tests: the desktop's text output with DejaVu Sans ("SANS", 12
// pixels, with "SANS_BOLD" as its bold variant), a root element parsed from a text, and the
// tree written as a short structural description.

#include <memory>
#include <string>
#include <vector>

#include "libkestle/core/models/DummyModel.h"
#include "libkestle/core/models/ModelManager.h"
#include "libkestle/core/text/FontManager.h"
#include "libkestle/core/text/HTElem.h"
#include "libkestle/core/text/HTElemText.h"
#include "libkestle/core/text/HTTableCell.h"
#include "libkestle/core/text/HTTableRow.h"
#include "libkestle/core/text/TextTestSupport.h"
#include "libkestle/gui/GUITextOut.h"

namespace hypertext_test {

// UTF-16 text as ASCII (other units as '?'), for messages and comparisons.
inline std::string Narrow(const nuk::WChar* text) {
    std::string out;
    for (; *text != 0; ++text) out.push_back(*text < 128 ? static_cast<char>(*text) : '?');
    return out;
}

// UTF-16 text as ASCII with every other unit as \u and its number.
inline std::string Printable(const nuk::WChar* text) {
    std::string out;
    for (; *text != 0; ++text) {
        if (*text >= 32 && *text < 127)
            out.push_back(static_cast<char>(*text));
        else
            out += "\\u" + std::to_string(*text) + ";";
    }
    return out;
}

// What a parse gives an element beside its place in the tree: font, colour (0..255),
// alignment, style bits, properties; a table's fixed width, a row's requested widths and
// whether a cell's width is fixed.
inline std::string DescribeState(const CHTBaseElem* elem) {
    const SHTFontState& state = elem->GetFontState();
    auto byte = [](float component) { return std::to_string(static_cast<int>(component * 255.f + 0.5f)); };
    std::string out = "{f" + std::to_string(state.font) + " c" + byte(state.red) + "," + byte(state.green) + "," +
                      byte(state.blue) + " a" + std::to_string(state.alignment) + " s" + std::to_string(state.style) +
                      " p'" + Printable(state.properties.GetText()) + "'";
    if (elem->GetType() == ht_table && static_cast<const CHTElem*>(elem)->IsFixedWidth())
        out += " w" + std::to_string(elem->GetWidth());
    if (elem->GetType() == ht_row)
        for (int width : static_cast<const CHTTableRow*>(elem)->GetRequestedWidths()) out += " r" + std::to_string(width);
    if (elem->GetType() == ht_cell && static_cast<const CHTTableCell*>(elem)->IsCellFixed()) out += " fixed";
    return out + "}";
}

// The tree below element: text runs quoted, elements as WORD[children] ("" for plain ones).
// With state, every element and run is followed by DescribeState and runs show every unit.
inline std::string Describe(const CHTBaseElem* elem, bool withState = false) {
    if (elem->GetType() == ht_text) {
        const nuk::WChar* text = elem->GetText().GetText();
        return withState ? "'" + Printable(text) + "'" + DescribeState(elem) : "'" + Narrow(text) + "'";
    }
    const auto* parent = static_cast<const CHTElem*>(elem);
    std::string word;
    switch (parent->GetType()) {
        case ht_font: word = "FONT"; break;
        case ht_color: word = "COLOR"; break;
        case ht_style: word = parent->GetTagStyle() == hts_bold ? "B" : parent->GetTagStyle() == hts_italic ? "I" : "U"; break;
        case ht_table: word = "TABLE"; break;
        case ht_row: word = "TR"; break;
        case ht_cell: word = "TD"; break;
        case ht_centre: word = "CENTRE"; break;
        case ht_left: word = "LEFT"; break;
        case ht_right: word = "RIGHT"; break;
        case ht_properties: word = "PROPERTIES"; break;
        case ht_loc: word = "LOC"; break;
        default: break;
    }
    std::string out = word + (withState ? DescribeState(elem) : "") + "[";
    for (unsigned i = 0; i < parent->GetChildCount(); ++i) {
        if (i > 0) out += ",";
        out += Describe(parent->GetChild(i).elem, withState);
    }
    return out + "]";
}

// The root's tree without the root itself.
inline std::string DescribeRoot(const CHTRootElem& root, bool withState = false) {
    return root.GetChildCount() == 1 ? Describe(root.GetChild(0).elem, withState)
                                     : "<" + std::to_string(root.GetChildCount()) + ">";
}

class HypertextTest : public text_test::TextTest {
protected:
    // The GUI window of width x height, the fonts and the text output.
    void MakeFonts(int width = 256, int height = 64) {
        MakeGuiWindow(width, height);
        InstallFont(CFontManager::kDefaultFontFile, text_test::kSans);
        InstallFont("interface/fonts/sans.ttf", text_test::kSans);
        InstallFont("interface/fonts/sansbold.ttf", text_test::kSansBold);
        WriteText(CGUITextOut::kFontTableFile,
                  "FONT_TABLE\n"
                  "FONT \"SANS\" FILE \"interface/fonts/sans.ttf\" CHAR_HEIGHT 12 CHAR_RANGE 32 126 "
                  "VARIANT_BOLD \"SANS_BOLD\" END_OF_FONT\n"
                  "FONT \"SANS_BOLD\" FILE \"interface/fonts/sansbold.ttf\" CHAR_HEIGHT 12 CHAR_RANGE 32 126 "
                  "END_OF_FONT\n"
                  "END_OF_FONT_TABLE\n");
        desktop_->Show();
        out_ = desktop_->GetGUITextOut();
        ASSERT_NE(nullptr, out_);
        fonts_ = out_->GetFontManager();
        sans_ = fonts_->FindFont("SANS");
        bold_ = fonts_->FindFont("SANS_BOLD");
        ASSERT_GT(sans_, 0);
        ASSERT_GT(bold_, 0);
        lineHeight_ = fonts_->GetLineHeight(sans_);
        Fresh();
    }

    void TearDown() override {
        if (desktop_ != nullptr && desktop_->GetModelManager() != nullptr) ReleaseModels();
        root_.reset();
        TextTest::TearDown();
    }

    // A fresh root over text at width in SANS, black, aligned by alignment_; Parse's result.
    int Parse(const char16_t* text, int width = 200, bool raw = false, bool strip = false) {
        root_ = std::make_unique<CHTRootElem>();
        root_->SetWidth(width);
        root_->SetTextOut(out_);
        root_->SetText(nuk::CWStr(text));
        SHTFontState state;
        state.font = sans_;
        state.alignment = alignment_;
        root_->SetFontState(state);
        return root_->Parse(raw, strip);
    }
    // Parses and lays out; false when either failed.
    bool ParseAndLayout(const char16_t* text, int width = 200) {
        return Parse(text, width) >= 0 && root_->Layout(false);
    }

    std::string Tree() const { return DescribeRoot(*root_); }
    std::string Source() const {
        nuk::CWStr out;
        EXPECT_TRUE(root_->WriteSource(out));
        return Narrow(out.GetText());
    }

    // The element at a path of child indices below the root's plain element.
    CHTBaseElem* At(std::initializer_list<unsigned> path) const {
        const CHTBaseElem* elem = root_->GetChild(0).elem;
        for (unsigned index : path) elem = static_cast<const CHTElem*>(elem)->GetChild(index).elem;
        return const_cast<CHTBaseElem*>(elem);
    }
    CHTTextElem* RunAt(std::initializer_list<unsigned> path) const {
        CHTBaseElem* elem = At(path);
        EXPECT_EQ(ht_text, elem->GetType());
        return static_cast<CHTTextElem*>(elem);
    }
    // The sum of the pen advances of an ASCII text in font.
    int PenWidth(const char* text, int font) const {
        int width = 0;
        for (const char* p = text; *p != 0; ++p) width += fonts_->GetCharAdvance(font, *p) - fonts_->GetCharLeft(font, *p);
        return width;
    }
    int PenWidth(const char* text) const { return PenWidth(text, sans_); }

    // A new empty model of the main window's model manager (released at the end of the test).
    CDummyModel* NewModel() {
        CBasicModelBase* model = desktop_->GetModelManager()->CreateModel(257, false, true);
        models_.push_back(model);
        return dynamic_cast<CDummyModel*>(model);
    }
    void ReleaseModels() {
        for (CBasicModelBase*& model : models_) desktop_->GetModelManager()->ReleaseModel(model, true);
        models_.clear();
    }

    CGUITextOut* out_ = nullptr;
    CFontManager* fonts_ = nullptr;
    int sans_ = 0;
    int bold_ = 0;
    int lineHeight_ = 0;
    int alignment_ = hta_left;  // the root's starting alignment
    std::unique_ptr<CHTRootElem> root_;
    std::vector<CBasicModelBase*> models_;
};

}  // namespace hypertext_test
