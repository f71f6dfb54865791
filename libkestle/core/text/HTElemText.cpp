// Text runs: wrapping a run into lines.
//
// A line is filled word by word while the used width stays within its budget (the width, or
// what the content before the run left of the first line). A word that overflows moves to a
// new line; a first word that does not fit beside the content before it moves the whole run
// to a new line; a word wider than the whole width stays where it is and ends the wrapping,
// the rest of the run joining its line. Line feeds end lines.

#include "libkestle/core/text/HTElemText.h"

#include "libkestle/core/text/FontManager.h"
#include "libkestle/core/text/HTParse.h"
#include "libkestle/gui/GUITextOut.h"

namespace {

// The width of an element without a width of its own (negative): nothing wraps.
constexpr int kUnboundedWidth = 1 << 30;

}  // namespace

struct CHTTextElem::SWrap {
    CFontManager* fonts = nullptr;
    int font = 0;
    const nuk::WChar* text = nullptr;
    unsigned length = 0;
    unsigned width = 0;   // W
    int startX = 0;       // sx
    int startY = 0;       // sy
    unsigned lineHeight = 0;
    unsigned budget = 0;  // of the current line
    unsigned used = 0;    // acc: pen advances of the current line so far

    int PenAdvance(nuk::WChar c) const { return fonts->GetCharAdvance(font, c) - fonts->GetCharLeft(font, c); }
};

unsigned CHTTextElem::LayoutWidth() const { return static_cast<unsigned>(m_width < 0 ? kUnboundedWidth : m_width); }

void CHTTextElem::SetText(const nuk::CWStr& text) {
    m_text = text;
    m_textLength = static_cast<int>(text.Length());
    m_length = m_textLength;
}

void CHTTextElem::SetLength(int length) { m_length = length < 0 ? 0 : length > m_textLength ? m_textLength : length; }

void CHTTextElem::SetPosition(int x, int y) {
    m_start.x = x;
    m_start.y = y;
}

CFontManager* CHTTextElem::GetFontManager() const {
    return m_textOut != nullptr ? m_textOut->GetFontManager() : nullptr;
}

void CHTTextElem::AppendLine(float x, float y, unsigned first, unsigned budget, bool afterLineFeed) {
    SHTLine line;
    line.x = x;
    line.y = y;
    line.first = first;
    line.budget = budget;
    line.afterLineFeed = afterLineFeed;
    m_lines.Insert(m_lines.end(), 1, line);
}

void CHTTextElem::CloseWord(SWrap& wrap, unsigned end, bool runEnd) {
    SHTLine& line = m_lines[m_lines.Size() - 1];
    const unsigned from = m_lastSpace >= 0 ? static_cast<unsigned>(m_lastSpace) : line.first;
    if (end > from) {
        line.count += end - from;
        for (unsigned i = from; i < end; ++i)
            if (wrap.text[i] != ' ') line.glyphWidth += static_cast<unsigned>(wrap.fonts->GetCharAdvance(wrap.font, wrap.text[i]));
    }
    line.gaps += runEnd ? 2 : 1;
}

void CHTTextElem::NewLine(SWrap& wrap) {
    m_height += static_cast<int>(wrap.lineHeight);
    if (wrap.budget < wrap.width) {
        // The first line was what the content before the run left of a line.
        m_height = wrap.startY;
        wrap.budget = wrap.width;
    }
}

bool CHTTextElem::Layout(bool raw) {
    m_lines.Clear();
    m_lastSpace = -1;
    const unsigned length = static_cast<unsigned>(m_length);
    if (raw) {
        AppendLine(0.f, 0.f, 0, 0, false);
        m_lines[0].count = length;
        return true;
    }
    SWrap wrap;
    wrap.fonts = GetFontManager();
    if (wrap.fonts == nullptr) {
        // Without fonts nothing has a size: one line of the whole run.
        m_height = 0;
        AppendLine(0.f, 0.f, 0, 0, false);
        m_lines[0].count = length;
        m_end = SHTPoint();
        return true;
    }
    wrap.font = m_fontState.font;
    wrap.text = m_text.GetText();
    wrap.length = length;
    wrap.width = LayoutWidth();
    wrap.startX = m_start.x;
    wrap.startY = m_start.y;
    wrap.lineHeight = static_cast<unsigned>(wrap.fonts->GetLineHeight(wrap.font));

    if (wrap.startY < static_cast<int>(wrap.lineHeight)) {
        m_height = wrap.startY;
        wrap.budget = wrap.width;
        AppendLine(0.f, static_cast<float>(wrap.startY), 0, wrap.budget, false);
    } else {
        // The run continues the line the content before it left open. A start beyond the
        // width leaves no room rather than a budget that wraps around.
        m_height = 0;
        const long long left = static_cast<long long>(wrap.width) - wrap.startX;
        wrap.budget = left > 0 ? static_cast<unsigned>(left) : 0;
        AppendLine(static_cast<float>(wrap.startX), 0.f, 0, wrap.budget, false);
    }
    WrapRun(wrap);
    FinishLayout(wrap);
    return true;
}

void CHTTextElem::WrapRun(SWrap& wrap) {
    wrap.used = 0;
    unsigned i = 0;
    while (i < wrap.length) {
        const nuk::WChar c = wrap.text[i];
        wrap.used += static_cast<unsigned>(wrap.PenAdvance(c));
        const bool runEnd = i == 0 || i + 1 == wrap.length;
        const bool white = ht::IsWhitespace(c);
        if (wrap.used <= wrap.budget) {
            if (!white) {
                ++i;
                continue;
            }
            CloseWord(wrap, i, runEnd);
            if (c == '\n') {
                NewLine(wrap);
                m_lines[m_lines.Size() - 1].budget = wrap.used;
                AppendLine(static_cast<float>(wrap.width - wrap.budget), static_cast<float>(m_height), i + 1,
                           wrap.budget, true);
                wrap.used = 0;
                m_lastSpace = -1;
            } else {
                m_lastSpace = static_cast<int>(i);
            }
            ++i;
            continue;
        }
        if (white) {
            NewLine(wrap);
            CloseWord(wrap, i, false);
            AppendLine(static_cast<float>(wrap.width - wrap.budget), static_cast<float>(m_height), i + 1, wrap.budget,
                       false);
            wrap.used = 0;
            m_lastSpace = -1;
            ++i;
            continue;
        }
        if (m_lastSpace < 0 && wrap.budget >= wrap.width) {
            // A word wider than the whole width: it and the rest of the run stay on this line,
            // whose used width then is the rest's whole advance.
            for (unsigned k = i + 1; k < wrap.length; ++k) wrap.used += static_cast<unsigned>(wrap.PenAdvance(wrap.text[k]));
            break;
        }
        if (m_lastSpace < 0) {
            // The first word does not fit beside the content before the run: the run starts
            // on a line of its own.
            m_height = wrap.startY;
            wrap.budget = wrap.width;
            SHTLine& line = m_lines[m_lines.Size() - 1];
            const unsigned first = line.first;
            line = SHTLine();
            line.y = static_cast<float>(wrap.startY);
            line.first = first;
            line.budget = wrap.width;
            wrap.used = 0;
            i = first;
            continue;
        }
        // The word after the last space moves to a new line; the space belongs to neither.
        const unsigned next = static_cast<unsigned>(m_lastSpace) + 1;
        NewLine(wrap);
        AppendLine(static_cast<float>(wrap.width - wrap.budget), static_cast<float>(m_height), next, wrap.budget, false);
        wrap.used = 0;
        m_lastSpace = -1;
        i = next;
    }
}

void CHTTextElem::FinishLayout(SWrap& wrap) {
    const unsigned length = wrap.length;
    const bool lastIsSpace = length > 0 && wrap.text[length - 1] == ' ';
    const bool firstIsSpace = length > 0 && wrap.text[0] == ' ';
    CloseWord(wrap, length, lastIsSpace || (firstIsSpace && m_lines.Size() == 1));

    const int lineHeight = static_cast<int>(wrap.lineHeight);
    SHTLine& last = m_lines[m_lines.Size() - 1];
    if (m_fontState.alignment == hta_centre && !(m_justify && m_lines.Size() == 1)) {
        m_height += lineHeight;
        m_end.x = static_cast<int>(wrap.width);
        m_end.y = lineHeight;
        last.budget = wrap.width;
    } else {
        m_end.x = static_cast<int>(static_cast<long long>(wrap.width) - wrap.budget + wrap.used);
        m_end.y = lineHeight;
        last.budget = wrap.used;
    }

    const SHTLine tail = m_lines[m_lines.Size() - 1];
    if (tail.count == 0 && !tail.afterLineFeed) {
        const unsigned before = m_lines.Size();
        m_lines.Erase(m_lines.end() - 1);
        if (m_height >= static_cast<int>(before) * lineHeight) m_height -= lineHeight;
    }
    if (m_lines.Size() > 0) {
        const SHTLine& end = m_lines[m_lines.Size() - 1];
        // A run that ends with a line feed leaves no line open.
        if (end.afterLineFeed && end.count == 0 && length > 1) m_end = SHTPoint();
    }
}

int CHTTextElem::LineOffset(const SHTLine& line) const {
    if (m_fontState.alignment != hta_centre) return 0;
    if (m_justify && line.budget != LayoutWidth()) return 0;
    CFontManager* fonts = GetFontManager();
    const long long space = fonts != nullptr ? fonts->GetCharAdvance(m_fontState.font, ' ') : 0;
    const long long gaps = line.gaps > 0 ? line.gaps : 0;
    const long long free = static_cast<long long>(line.budget) - space * gaps - line.glyphWidth;
    // A line whose glyphs are wider than its budget starts at the left edge.
    return free > 0 ? static_cast<int>(free / 2) : 0;
}
