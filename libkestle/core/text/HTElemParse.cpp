// Parsing hypertext into elements: the root's parse, the children of an element (tags,
// closing tags, text runs) and the tags of the elements that tags make.

#include <memory>
#include <string>

#include "NUK/Assert.h"
#include "NUK/Str.h"
#include "libkestle/core/text/FontManager.h"
#include "libkestle/core/text/HTElem.h"
#include "libkestle/core/text/HTElemText.h"
#include "libkestle/core/text/HTParse.h"
#include "libkestle/core/text/HTTable.h"

namespace {

// A run of text between tags, in the form text elements keep it.
class CRunReader {
public:
    // Keeps the pointer without copying, so the text must outlive the reader.
    CRunReader(const nuk::WChar* text, int length) : m_text(text), m_length(length) {}

    // Appends the run at position to out and answers the position after it: a backslash takes
    // the next unit literally, <BR> gives a line feed, white space collapses to one space, and
    // any other '<' ends the run.
    int Read(int position, std::u16string& out) const {
        // Local to one call, so white space collapses within a run but not across a tag: "a <B> b"
        // keeps a space on both sides of the tag.
        bool inWhitespace = false;
        while (position < m_length) {
            const nuk::WChar c = m_text[position];
            if (c == '\\') {
                // "\<" gives a plain '<'. A backslash as the last unit adds nothing, but the
                // position still moves by two and passes the end by one.
                if (position + 1 < m_length) out.push_back(m_text[position + 1]);
                position += 2;
                inWhitespace = false;
            } else if (c == '<') {
                // The position stays on the '<', so the caller finds the tag there.
                if (!ht::IsBreakTag(m_text, m_length, position)) break;
                out.push_back(u'\n');
                position = AfterTag(position);
                inWhitespace = false;
            } else if (ht::IsWhitespace(c)) {
                if (!inWhitespace) out.push_back(u' ');
                inWhitespace = true;
                ++position;
            } else {
                out.push_back(c);
                inWhitespace = false;
                ++position;
            }
        }
        // Brings back a position that a trailing backslash pushed past the end.
        return position < m_length ? position : m_length;
    }

    // The position after the closing bracket of the tag at position (the end of the text
    // when it has none).
    int AfterTag(int position) const {
        const int bracket = ht::FindClosingBracket(m_text, m_length, position);
        return bracket < 0 ? m_length : bracket + 1;
    }

private:
    const nuk::WChar* m_text;
    int m_length;
};

// The low bytes of text[from, to), trailing white space left out.
nuk::CStr LowBytes(const nuk::WChar* text, int from, int to) {
    while (to > from && ht::IsWhitespace(text[to - 1])) --to;
    // Stays empty when the range holds nothing but white space or when the allocation fails.
    nuk::CStr out;
    if (to > from && out.Alloc(static_cast<unsigned>(to - from))) {
        char* buffer = out.GetBuffer();
        // The high byte is dropped, so unit 0x0141 becomes 0x41.
        for (int i = from; i < to; ++i) buffer[i - from] = static_cast<char>(text[i] & 0xFF);
        buffer[to - from] = 0;
    }
    return out;
}

// -1 marks a unit that is no hex digit; ReadTag stores it and then refuses the colour.
int HexValue(nuk::WChar c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsAsciiAlnum(nuk::WChar c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

// ---- Root -----------------------------------------------------------------------------------

int CHTRootElem::Parse(bool raw, bool strip) {
    // Returns before the children are cleared, so an empty text leaves the previous tree in place.
    if (m_text.IsEmpty()) return -1;
    ClearChildren();
    const int length = static_cast<int>(m_text.Length());
    auto body = std::make_unique<CHTElem>();
    // Width, font state and text output come from the root, so they have to be set before Parse to
    // reach the elements.
    body->InheritFrom(*this);
    // Nothing past the text's end is ever read, whatever length was set.
    body->SetLength(m_length < length ? m_length : length);
    body->SetPosition(0, 0);
    body->SetParent(this);
    const int consumed = body->ParseChildren(m_text, 0, raw, strip);
    // A failed parse leaves the root without children: the old ones are gone, and body is freed
    // together with what it had parsed.
    if (consumed < 0) return consumed;
    AppendChild(body.release());
    FinishParse();
    // Less than the text length when a closing tag without an opening one ended the body:
    // "ab</B>cd" gives 6, and "cd" is not parsed.
    return consumed;
}

// ---- Children -------------------------------------------------------------------------------

int CHTElem::SkipSeparators(const nuk::CWStr& text, int position) const {
    // The position is compared with m_length before the unit is read. Line feeds between tags are
    // dropped here, so they make no text elements of their own.
    const nuk::WChar* units = text.GetText();
    while (position < m_length && (units[position] == '\n' || units[position] == '\r')) ++position;
    return position;
}

int CHTElem::Parse(const nuk::CWStr& text, int position) { return ParseChildren(text, position, false, false); }

int CHTElem::ParseChildren(const nuk::CWStr& text, int position, bool raw, bool strip) {
    const nuk::WChar* units = text.GetText();
    const int length = m_length;
    // Clearing first lets an element be parsed again without keeping its old children.
    ClearChildren();
    if (position < 0) position = 0;
    const CRunReader runs(units, length);

    // The text element copies the font state as it is now, which is why ReadTag has to run before
    // ParseChildren. An empty run makes no element.
    auto appendRun = [this](const std::u16string& run) {
        if (run.empty()) return;
        auto elem = std::make_unique<CHTTextElem>();
        elem->SetTextOut(m_textOut);
        elem->SetFontState(m_fontState);
        elem->SetWidth(m_width);
        elem->SetJustifyFlag(m_justify);
        elem->SetText(nuk::CWStr().Assign(run.data(), static_cast<unsigned>(run.size())));
        elem->SetParent(this);
        AppendChild(elem.release());
    };

    // Here '<' and '\' are ordinary text, so nothing in this mode can fail.
    if (raw) {
        std::u16string run;
        for (int i = position; i < length; ++i)
            if (units[i] != '\n' && units[i] != '\r') run.push_back(units[i]);
        appendRun(run);
        return length;
    }
    // The runs gather in one string: "a<B>b</B>c" becomes "abc". Tags are skipped without looking
    // at their words, so unknown or unmatched ones raise no report.
    if (strip) {
        std::u16string run;
        while (position < length) {
            position = SkipSeparators(text, position);
            if (position >= length) break;
            // <BR> is content and goes to Read, which turns it into a line feed. Both branches
            // move the position forward, so the loop ends.
            if (units[position] == '<' && !ht::IsBreakTag(units, length, position))
                position = runs.AfterTag(position);
            else
                position = runs.Read(position, run);
        }
        appendRun(run);
        return length;
    }

    while (true) {
        position = SkipSeparators(text, position);
        // The end of the text closes whatever is still open: "<B>ab" parses without a report.
        if (position >= length) return length;
        if (units[position] != '<' || ht::IsBreakTag(units, length, position)) {
            std::u16string run;
            position = runs.Read(position, run);
            appendRun(run);
            continue;
        }
        // Kept because position is overwritten below, while the reports name the start of the tag.
        const int tagAt = position;
        const bool closing = position + 1 < length && units[position + 1] == '/';
        const int wordAt = position + (closing ? 2 : 1);
        const int wordLength = ht::TagWordLength(units, length, wordAt);
        int styleBit = hts_plain;
        const int type = ht::TagType(units, length, wordAt, wordLength, &styleBit);
        // Reporting does not end the parse here. An unknown opening tag goes on to
        // ParseSubElement, where ReadTag refuses it; an unknown closing tag still closes the
        // element.
        if (type == ht_none) NUK_ASSERT_RLS("unrecognized tag at position %i\n", tagAt);
        if (closing) {
            // Any closing tag ends the element; a tagged one should be closed by its own word.
            if (m_type != ht_plain && type != m_type) NUK_ASSERT_RLS("incorect end tag at position %i\n", tagAt);
            // A closing tag of another type is reported but still ends this element: in
            // "<CENTRE>x</LEFT>" the CENTRE element ends after </LEFT>.
            return runs.AfterTag(tagAt);
        }
        position = ParseSubElement(text, tagAt, type, styleBit);
        if (position < 0) {
            NUK_ASSERT_RLS("can't parse sub element at position %i\n", tagAt);
            return -1;
        }
    }
}

int CHTElem::ParseSubElement(const nuk::CWStr& text, int position, int type, int tagStyle) {
    // The root has depth 0 and its body 1, so 255 tags can nest inside the body (depths 2 to 256)
    // and the next one is refused, before anything is allocated for it.
    if (m_depth >= kMaxDepth) {
        NUK_ASSERT_RLS("elements nested too deeply at position %i\n", position);
        return -1;
    }
    if (type == ht_table) {
        auto table = std::make_unique<CHTTable>();
        table->InheritFrom(*this);
        table->SetParent(this);
        // The table's own tag comes first, because the width check below needs to know whether it
        // gave a width.
        int next = table->ReadTableTag(text, position);
        if (next < 0) return -1;
        // A table that is too wide is reported but still parsed and kept.
        if (table->IsFixedWidth() && m_width >= 0 && table->GetWidth() > m_width) NUK_ASSERT_RLS("table width is bigger then element width");
        next = table->Parse(text, next);
        if (next < 0) return -1;
        AppendChild(table.release());
        return next;
    }
    auto child = std::make_unique<CHTElem>();
    child->InheritFrom(*this);
    child->SetType(type);
    child->SetTagStyle(tagStyle);
    child->SetStyle(m_fontState.style | (tagStyle != hts_plain ? tagStyle : 0));
    int next = child->ReadTag(text, position);
    if (next < 0) {
        NUK_ASSERT_RLS("can't parse sub element tag at position %i\n", position);
        return -1;
    }
    child->SetParent(this);
    next = child->ParseChildren(text, next, false, false);
    if (next < 0) return -1;
    // The child is attached once it has parsed completely; on the failure paths above, the
    // unique_ptr frees it.
    AppendChild(child.release());
    return next;
}

int CHTElem::AfterTagWord(const nuk::CWStr& text, int position) const {
    const nuk::WChar* units = text.GetText();
    if (position < 0 || position >= m_length || units[position] != '<') {
        NUK_ASSERT_RLS("can't find tag start bracket at position %i\n", position);
        return -1;
    }
    // For "<FONT big>" at position 0 this is 0 + 1 + 4 = 5, the space after the word.
    return position + 1 + ht::TagWordLength(units, m_length, position + 1);
}

// The type must be set beforehand, as it decides how the tag is read. The values go into this
// element's own font state, which its children then inherit.
int CHTElem::ReadTag(const nuk::CWStr& text, int position) {
    const nuk::WChar* units = text.GetText();
    const int length = m_length;
    const int afterWord = AfterTagWord(text, position);
    if (afterWord < 0) return -1;
    // May be negative. Tags whose content matters then fail, while style and alignment tags take
    // the rest of the text as their tag.
    const int bracket = ht::FindClosingBracket(units, length, afterWord);
    switch (m_type) {
        case ht_font: {
            if (bracket < 0) {
                NUK_ASSERT_RLS("can't find font tag end bracket at position %i\n", position);
                return -1;
            }
            const int nameAt = ht::SkipWhitespace(units, bracket, afterWord);
            CFontManager* fonts = GetFontManager();
            // Without a font manager the element falls back to font 0.
            m_fontState.font = fonts != nullptr ? fonts->FindFont(LowBytes(units, nameAt, bracket)) : 0;
            return bracket + 1;
        }
        case ht_color: {
            if (bracket < 0) {
                NUK_ASSERT_RLS("can't find color tag end bracket at position %i\n", position);
                return -1;
            }
            int digits[6];
            int count = 0;
            for (int i = afterWord; i < bracket; ++i) {
                // '#', spaces and other signs are passed over, so "#ff8000" and "ff 80 00" read
                // the same.
                if (!IsAsciiAlnum(units[i])) continue;
                // Counting goes on past six while storing stops, so seven digits are refused
                // without writing outside the array.
                if (count < 6) digits[count] = HexValue(units[i]);
                ++count;
            }
            bool good = count == 6;
            // Runs only with a count of exactly six, so the digits it reads have been set.
            // "gg0000" has the right count but fails on its first digit.
            for (int i = 0; good && i < 6; ++i) good = digits[i] >= 0;
            if (!good) {
                NUK_ASSERT_RLS("bad color identifier at position %i\n", position);
                return -1;
            }
            // Two digits make 0..255, scaled to 0..1: "ff" is 15 * 16 + 15 = 255 and gives 1, "80"
            // is 128 and gives about 0.5.
            m_fontState.red = static_cast<float>(digits[0] * 16 + digits[1]) / 255.f;
            m_fontState.green = static_cast<float>(digits[2] * 16 + digits[3]) / 255.f;
            m_fontState.blue = static_cast<float>(digits[4] * 16 + digits[5]) / 255.f;
            return bracket + 1;
        }
        case ht_style:
            // The style bit was already applied by SetStyle in ParseSubElement, so the tag just
            // has to be stepped over.
            return bracket < 0 ? length : bracket + 1;
        case ht_centre:
        case ht_left:
        case ht_right:
            m_fontState.alignment = m_type == ht_centre ? hta_centre : m_type == ht_left ? hta_left : hta_right;
            return bracket < 0 ? length : bracket + 1;
        case ht_properties:
        case ht_loc: {
            if (bracket < 0) {
                NUK_ASSERT_RLS("can't find propeties tag end bracket at position %i\n", position);
                return -1;
            }
            // A LOC tag is checked for its bracket and stepped over; its content is not stored
            // here.
            if (m_type == ht_properties) {
                const int textAt = ht::SkipWhitespace(units, bracket, afterWord);
                std::u16string properties;
                // Low bytes as in LowBytes, but trailing white space is kept. FindByProperties
                // compares exactly, so a space before the bracket is part of the text to search
                // for.
                for (int i = textAt; i < bracket; ++i) properties.push_back(static_cast<nuk::WChar>(units[i] & 0xFF));
                m_fontState.properties.Assign(properties.data(), static_cast<unsigned>(properties.size()));
            }
            return bracket + 1;
        }
        // Unknown words arrive here, and so do TR and TD outside a table. The -1 makes the whole
        // parse fail.
        default:
            NUK_ASSERT_RLS("unrecognized object type at position %i\n", position);
            return -1;
    }
}
