// Writing elements back as hypertext. What is written parses back to the same tree: every
// tagged element writes its tag (B, I, U and LOC included) and text runs are escaped.

#include <cmath>
#include <string>

#include "NUK/Str.h"
#include "libkestle/core/text/FontManager.h"
#include "libkestle/core/text/HTElem.h"
#include "libkestle/core/text/HTElemText.h"
#include "libkestle/core/text/HTParse.h"

namespace {

void AppendAscii(std::u16string& out, const char* text) {
    // Going through unsigned char keeps a byte such as 0xE9 at 0x00E9; where char is signed it
    // would otherwise widen to 0xFFE9.
    for (const char* p = text; *p != 0; ++p) out.push_back(static_cast<unsigned char>(*p));
}

// A colour component 0..1 as two lowercase hexadecimal digits of the nearest byte, so that a
// colour read from "#ff8000" is written as "#ff8000" again.
void AppendHexByte(std::u16string& out, float component) {
    // Clamping comes after rounding: 1.2 gives 306 and is cut to 255, "ff", while -0.1 gives -26
    // and becomes "00". In between, 0.5 gives 127.5, which rounds to 128, "80".
    long value = std::lround(static_cast<double>(component) * 255.0);
    if (!(value >= 0)) value = 0;
    if (value > 255) value = 255;
    const char* digits = "0123456789abcdef";
    out.push_back(static_cast<char16_t>(digits[value >> 4]));
    out.push_back(static_cast<char16_t>(digits[value & 15]));
}

// The words have to agree with kTagWords in HTParse.cpp for written tags to be recognised again. A
// null result means the type has no tag here, and since the opening and closing writers both test
// for it, they stay paired.
const char* TagWord(int type, int tagStyle) {
    switch (type) {
        case ht_font: return "FONT";
        case ht_color: return "COLOR";
        // Any style other than bold or italic is written as underline.
        case ht_style: return tagStyle == hts_bold ? "B" : tagStyle == hts_italic ? "I" : "U";
        case ht_centre: return "CENTRE";
        case ht_left: return "LEFT";
        case ht_right: return "RIGHT";
        case ht_properties: return "PROPERTIES";
        case ht_loc: return "LOC";
        default: return nullptr;
    }
}

}  // namespace

void CHTElem::WriteOpeningTag(std::u16string& tag) const {
    const char* word = TagWord(m_type, m_tagStyle);
    if (word == nullptr) return;
    tag.push_back(u'<');
    for (const char* p = word; *p != 0; ++p) tag.push_back(static_cast<char16_t>(*p));
    if (m_type == ht_font) {
        CFontManager* fonts = GetFontManager();
        // Without a font manager the name is empty and the tag comes out as "<FONT >".
        const char* name = fonts != nullptr ? fonts->GetFontName(m_fontState.font).GetText() : "";
        tag.push_back(u' ');
        for (const char* p = name; *p != 0; ++p) tag.push_back(static_cast<unsigned char>(*p));
    } else if (m_type == ht_color) {
        tag.append(u" #");
        AppendHexByte(tag, m_fontState.red);
        AppendHexByte(tag, m_fontState.green);
        AppendHexByte(tag, m_fontState.blue);
    } else if (m_type == ht_properties) {
        tag.push_back(u' ');
        const nuk::WChar* p = m_fontState.properties.GetText();
        for (; *p != 0; ++p) tag.push_back(static_cast<char16_t>(*p & 0xFF));
    }
    tag.push_back(u'>');
}

void CHTElem::WriteClosingTag(std::u16string& out) const {
    const char* word = TagWord(m_type, m_tagStyle);
    if (word == nullptr) return;
    AppendAscii(out, "</");
    AppendAscii(out, word);
    AppendAscii(out, ">");
}

// Appends to what out already holds. When an element fails, the text gathered up to that point is
// still appended, so callers have to look at the result.
bool CHTBaseElem::WriteSource(nuk::CWStr& out) const {
    std::u16string source;
    const bool written = AppendSource(source);
    out.Append(source.data(), static_cast<unsigned>(source.size()));
    return written;
}

// Stops at the first child that fails and leaves the output of the earlier ones in place.
bool CHTElem::WriteChildren(std::u16string& out) const {
    for (const SHTChild& child : m_children)
        if (!child.elem->AppendSource(out)) return false;
    return true;
}

bool CHTElem::AppendSource(std::u16string& out) const {
    WriteOpeningTag(out);
    // A failure among the children leaves the opening tag without its closing one.
    if (!WriteChildren(out)) return false;
    WriteClosingTag(out);
    return true;
}

// For elements whose word comes from the caller rather than from TagWord. With word "TD" and a
// width of 120 the opening tag is "<TD WIDTH=120>"; without withWidth it is "<TD>".
bool CHTElem::WriteWidthTagged(std::u16string& out, const char* word, bool withWidth) const {
    out.push_back(u'<');
    AppendAscii(out, word);
    if (withWidth) {
        AppendAscii(out, " WIDTH=");
        AppendAscii(out, std::to_string(m_width).c_str());
    }
    out.push_back(u'>');
    if (!WriteChildren(out)) return false;
    AppendAscii(out, "</");
    AppendAscii(out, word);
    out.push_back(u'>');
    return true;
}

bool CHTRootElem::WriteSource(nuk::CWStr& out) const {
    // The root replaces the contents of out, where the base version adds to them.
    out.Assign(nullptr, 0);
    return CHTBaseElem::WriteSource(out);
}

// The root has no tag of its own, so its source is just that of its children.
bool CHTRootElem::AppendSource(std::u16string& out) const { return WriteChildren(out); }

// ---- Text runs ------------------------------------------------------------------------------

void CHTTextElem::AppendEscaped(const nuk::WChar* text, unsigned length, std::u16string& escaped) {
    // Reserves an eighth more than the text for escapes; a run with more of them still works, as
    // the string grows.
    escaped.reserve(escaped.size() + length + length / 8 + 4);
    // A parse turns a run of white space into one space: only a single plain space may stay
    // unescaped; every other white-space unit is written literally behind a backslash.
    bool afterPlainSpace = false;
    for (unsigned i = 0; i < length; ++i) {
        const nuk::WChar c = text[i];
        // Has to come before the white-space test, which also accepts a line feed and would put a
        // backslash before it.
        if (c == '\n') {
            escaped.append(u"<BR>");
            afterPlainSpace = false;
        } else if (c == ' ' && !afterPlainSpace) {
            escaped.push_back(c);
            afterPlainSpace = true;
        } else if (c == '<' || c == '\\' || ht::IsWhitespace(c)) {
            // Two spaces become a plain one and an escaped one. The escape clears the flag, so a
            // third space is plain again.
            escaped.push_back(u'\\');
            escaped.push_back(c);
            afterPlainSpace = false;
        } else {
            escaped.push_back(c);
            afterPlainSpace = false;
        }
    }
}

bool CHTTextElem::AppendSource(std::u16string& out) const {
    // Writes m_length units, so a run cut short by SetLength is written cut short.
    AppendEscaped(m_text.GetText(), static_cast<unsigned>(m_length), out);
    return true;
}
