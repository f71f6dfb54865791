// The hypertext parser over any text, with DejaVu Sans as "SANS" (Latin, Greek and Cyrillic)
// and its bold face as the bold variant. A parse answers the units taken or a negative number;
// a tree that parses is laid out at a fuzzed width (lines stay inside their runs and in
// order) and built into meshes (every index below the vertex count); its written source
// parses to the same tree and writes the same source again.
//
// Input: width (two bytes, signed), a mode byte (bit 0 raw, bit 1 stripped, bit 2 raw
// layout), then the text: each byte one unit, or, when it begins with the bytes FF FE (the
// byte-order mark of wide text files, not part of the text), UTF-16LE units.

#include <cmath>
#include <memory>
#include <string>

#include "fuzz/TextFuzzSupport.h"
#include "libkestle/core/models/DummyModel.h"
#include "libkestle/core/models/Mesh.h"
#include "libkestle/core/models/MeshManager.h"
#include "libkestle/core/text/FontManager.h"
#include "libkestle/core/text/HTElem.h"
#include "libkestle/core/text/HTElemText.h"
#include "libkestle/core/text/HTTableCell.h"
#include "libkestle/core/text/HTTableRow.h"
#include "libkestle/gui/GUITextOut.h"

namespace {

CGUITextOut& TextOut() {
    static CGUITextOut* out = [] {
        fuzz::FontFolder();
        const std::string bold = fuzz::ReadWholeFile("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
        fuzz::WriteWholeFile("interface/fonts/sansbold.ttf", bold.data(), bold.size());
        const std::string table =
            "FONT_TABLE FONT \"SANS\" FILE \"interface/fonts/sans.ttf\" CHAR_HEIGHT 12 CHAR_RANGE 32 126 CHAR_RANGE 880 1119 "
            "VARIANT_BOLD \"SANS_BOLD\" END_OF_FONT FONT \"SANS_BOLD\" FILE \"interface/fonts/sansbold.ttf\" "
            "CHAR_HEIGHT 12 CHAR_RANGE 32 126 END_OF_FONT END_OF_FONT_TABLE";
        fuzz::WriteWholeFile(CGUITextOut::kFontTableFile, table.data(), table.size());
        auto* made = new CGUITextOut();
        made->LoadFontTable();
        return made;
    }();
    return *out;
}

std::string Units(const nuk::WChar* text) {
    std::string out;
    for (; *text != 0; ++text) {
        out += std::to_string(*text);
        out += ' ';
    }
    return out;
}

// Everything of the tree that a parse decides.
std::string Describe(const CHTBaseElem* elem) {
    const SHTFontState& state = elem->GetFontState();
    std::string out = std::to_string(elem->GetType()) + " f" + std::to_string(state.font) + " c" +
                      std::to_string(std::lround(state.red * 255.f)) + "," +
                      std::to_string(std::lround(state.green * 255.f)) + "," +
                      std::to_string(std::lround(state.blue * 255.f)) + " a" + std::to_string(state.alignment) + " s" +
                      std::to_string(state.style) + " p" + Units(state.properties.GetText());
    if (elem->GetType() == ht_text) return out + " '" + Units(elem->GetText().GetText()) + "'";
    const auto* parent = static_cast<const CHTElem*>(elem);
    out += " t" + std::to_string(parent->GetTagStyle());
    if (parent->GetType() == ht_table && parent->IsFixedWidth()) out += " w" + std::to_string(parent->GetWidth());
    if (parent->GetType() == ht_row)
        for (int width : static_cast<const CHTTableRow*>(parent)->GetRequestedWidths()) out += " r" + std::to_string(width);
    if (parent->GetType() == ht_cell && static_cast<const CHTTableCell*>(parent)->IsCellFixed()) out += " fixed";
    out += " [";
    for (unsigned i = 0; i < parent->GetChildCount(); ++i) out += Describe(parent->GetChild(i).elem) + ";";
    return out + "]";
}

void CheckLines(const CHTBaseElem* elem) {
    if (elem->GetType() == ht_text) {
        const auto* run = static_cast<const CHTTextElem*>(elem);
        unsigned next = 0;
        for (unsigned i = 0; i < run->GetLineCount(); ++i) {
            const SHTLine& line = run->GetLine(i);
            FUZZ_CHECK(line.first >= next, "lines overlap or go back");
            FUZZ_CHECK(line.first + line.count <= unsigned(run->GetLength()), "a line beyond its run");
            next = line.first + line.count;
        }
        return;
    }
    const auto* parent = static_cast<const CHTElem*>(elem);
    for (unsigned i = 0; i < parent->GetChildCount(); ++i) CheckLines(parent->GetChild(i).elem);
}

void CheckMeshes(CDummyModel& model) {
    for (int m = 0; m < model.GetMeshCount(); ++m) {
        const CMesh* mesh = model.GetMesh(m);
        FUZZ_CHECK(mesh != nullptr && mesh->GetGroupCount() == 1, "a text mesh without its group");
        const SGeometryGroup& group = mesh->GetGroup(0);
        for (int i = 0; i < group.numIndices; ++i) {
            const unsigned index = group.sizeof_ind == 4 ? static_cast<const uint32_t*>(group.indices)[i]
                                                         : static_cast<const uint16_t*>(group.indices)[i];
            FUZZ_CHECK(index < unsigned(mesh->GetVertexCount()), "an index past the vertices");
        }
    }
}

std::unique_ptr<CHTRootElem> NewRoot(const nuk::CWStr& text, int width) {
    auto root = std::make_unique<CHTRootElem>();
    root->SetWidth(width);
    root->SetTextOut(&TextOut());
    root->SetText(text);
    SHTFontState state;
    state.font = TextOut().GetFontManager()->FindFont("SANS");
    root->SetFontState(state);
    return root;
}

nuk::CWStr Written(const CHTRootElem& root) {
    nuk::CWStr out;
    FUZZ_CHECK(root.WriteSource(out), "a parsed tree could not be written");
    return out;
}

const char kWideMark[] = "\xFF\xFE";

// The text of an input (see the top).
std::u16string Decode(const std::string& bytes) {
    std::u16string units;
    if (bytes.rfind(kWideMark, 0) == 0) {
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                  static_cast<unsigned char>(bytes[i + 1]) << 8));
    } else {
        for (char c : bytes) units.push_back(static_cast<unsigned char>(c));
    }
    return units;
}

// text as an input's text: bytes when every unit fits one, else wide.
std::string Encode(const nuk::WChar* text) {
    bool narrow = true;
    for (const nuk::WChar* p = text; *p != 0; ++p) narrow = narrow && *p < 0x100;
    std::string bytes = narrow ? "" : kWideMark;
    for (const nuk::WChar* p = text; *p != 0; ++p) {
        bytes.push_back(static_cast<char>(*p & 0xFF));
        if (!narrow) bytes.push_back(static_cast<char>(*p >> 8));
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 13)) return 0;
    fuzz::InputReader input(data, size);
    const int width = static_cast<int16_t>(input.U16());
    const uint8_t mode = input.Byte();
    const nuk::CWStr text(Decode(input.Rest()).c_str());

    std::unique_ptr<CHTRootElem> root = NewRoot(text, width);
    const int taken = root->Parse((mode & 1) != 0, (mode & 2) != 0);
    FUZZ_CHECK(taken <= int(text.Length()), "more units taken than the text has");
    if (taken < 0) {
        FUZZ_CHECK(root->GetChildCount() == 0, "a failed parse kept a tree");
        return 0;
    }
    FUZZ_CHECK(root->GetChildCount() == 1, "a parse without its one plain element");

    if (root->Layout((mode & 4) != 0)) CheckLines(root->GetChild(0).elem);
    CMeshManager meshes;
    {
        CDummyModel model(nullptr, nullptr, &meshes);
        root->BuildModel(&model, 0.f, 0.f);
        CheckMeshes(model);
        model.SetUsage(0);  // a model made here, not handed out by a manager
    }
    meshes.DeleteUnusedMeshes();
    FUZZ_CHECK(meshes.GetRecordCount() == 0, "a text mesh stayed registered");

    // Raw and stripped parses keep no tags: their runs are not escaped hypertext.
    if ((mode & 3) != 0) return 0;
    const nuk::CWStr written = Written(*root);
    if (written.IsEmpty()) {
        // Only separators: nothing to write, and nothing was parsed either.
        FUZZ_CHECK(static_cast<const CHTElem*>(root->GetChild(0).elem)->GetChildCount() == 0, "a tree written as nothing");
        return 0;
    }
    std::unique_ptr<CHTRootElem> again = NewRoot(written, width);
    FUZZ_CHECK(again->Parse(false, false) >= 0, "written source does not parse: " + Units(written.GetText()));
    FUZZ_CHECK(Describe(root->GetChild(0).elem) == Describe(again->GetChild(0).elem),
               "written source parses to another tree: " + Units(written.GetText()));
    FUZZ_CHECK(Units(Written(*again).GetText()) == Units(written.GetText()), "a second write differs");
    return 0;
}

void fuzz::WriteSeeds(fuzz::SeedSink& sink) {
    const char16_t* kTexts[] = {
        u"Hello <B>World</B>, <I>it</I> <U>is</U> <COLOR #ff8000>warm</COLOR>.<BR>Next line\\<>",
        u"<CENTRE>Title</CENTRE><FONT SANS_BOLD>bold</FONT> <PROPERTIES link 1>here</PROPERTIES> <LOC x>y</LOC>",
        u"<TABLE WIDTH=120><TR><TD WIDTH=40>a b c</TD><TD>d <B>e</B></TD></TR><TR><TD>f</TD></TR></TABLE>tail",
        u"abc def ghi jkl mno pqr stu vwx yz abc def ghi jkl",
        u"<B>Ελληνικά</B> και <COLOR #2060c0>кириллица</COLOR><BR>Ωμέγα — €, 中文 ÿ",
    };
    const int kWidths[] = {200, 60, -1};
    int n = 0;
    for (const char16_t* source : kTexts) {
        std::unique_ptr<CHTRootElem> root = NewRoot(nuk::CWStr(source), 200);
        if (root->Parse(false, false) < 0) continue;
        const nuk::CWStr written = Written(*root);
        for (int width : kWidths) {
            std::string bytes;
            bytes.push_back(static_cast<char>(width & 0xFF));
            bytes.push_back(static_cast<char>((width >> 8) & 0xFF));
            bytes.push_back(static_cast<char>(n % 8));
            bytes += Encode(written.GetText());
            sink.Add("text" + std::to_string(n++), bytes);
        }
    }
}
