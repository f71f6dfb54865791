// The element with children: width, style, search, layout and model building. Parsing is in
// HTElemParse.cpp, writing in HTElemWrite.cpp.

#include "libkestle/core/text/HTElem.h"

#include "NUK/Assert.h"
#include "libkestle/core/text/FontManager.h"
#include "libkestle/gui/GUITextOut.h"

namespace {

// These numbers must agree with the ones ReadFont stores variants under: VARIANT_BOLD is 0,
// VARIANT_ITALIC is 1.
constexpr int kVariantBold = 0;
constexpr int kVariantItalic = 1;

// An exact comparison, case included. The loop stops at the first difference or at the end of a,
// and the last test then tells equal from shorter: "ab" against "abc" stops at 0 and 'c', so they
// differ.
bool EqualTexts(const nuk::CWStr& a, const nuk::CWStr& b) {
    const nuk::WChar* p = a.GetText();
    const nuk::WChar* q = b.GetText();
    while (*p != 0 && *p == *q) {
        ++p;
        ++q;
    }
    return *p == *q;
}

}  // namespace

CHTElem::CHTElem() = default;

CHTElem::~CHTElem() { ClearChildren(); }

// Deleting a child deletes its own children in turn. The list is emptied afterwards so that no
// deleted pointer stays in it.
void CHTElem::ClearChildren() {
    for (SHTChild& child : m_children) delete child.elem;
    m_children.Clear();
}

void CHTElem::AppendChild(CHTBaseElem* child) {
    SHTChild record;
    record.elem = child;
    m_children.Insert(m_children.end(), 1, record);
}

void CHTElem::SetChildOffset(unsigned index, float x, float y) {
    m_children[index].x = x;
    m_children[index].y = y;
}

CFontManager* CHTElem::GetFontManager() const { return m_textOut != nullptr ? m_textOut->GetFontManager() : nullptr; }

// Has to run before SetStyle and ReadTag, which change the inherited font state in place. The
// fixed-width flag is not taken over, so a child of a fixed element still follows SetWidth.
void CHTElem::InheritFrom(const CHTElem& parent) {
    m_textOut = parent.m_textOut;
    m_fontState = parent.m_fontState;
    m_width = parent.m_width;
    m_length = parent.m_length;
    m_justify = parent.m_justify;
    m_depth = parent.m_depth + 1;
}

void CHTElem::SetWidth(int width) {
    if (!m_fixedWidth) m_width = width;
    // The children get m_width and not the argument: a fixed element of 100 told to be 300 passes
    // on 100.
    for (SHTChild& child : m_children) child.elem->SetWidth(m_width);
}

void CHTElem::SetPosition(int x, int y) {
    m_start.x = x;
    m_start.y = y;
}

void CHTElem::SetJustifyFlag(bool on) {
    m_justify = on;
    for (SHTChild& child : m_children) child.elem->SetJustifyFlag(on);
}

void CHTElem::SetStyle(int style) {
    // The bits replace the old ones, so the caller passes the inherited bits along with the new
    // one.
    m_fontState.style = style;
    CFontManager* fonts = GetFontManager();
    if (fonts != nullptr) {
        if ((style & hts_bold) != 0 && fonts->HasVariant(m_fontState.font, kVariantBold))
            m_fontState.font = fonts->GetVariantFont(m_fontState.font, kVariantBold);
        // Italic is looked up on the font the bold step may have just chosen, so bold italic is
        // reached as the italic variant of the bold variant.
        if ((style & hts_italic) != 0 && fonts->HasVariant(m_fontState.font, kVariantItalic))
            m_fontState.font = fonts->GetVariantFont(m_fontState.font, kVariantItalic);
    }
    if ((style & hts_underline) != 0) {
        m_fontState.red = 1.f;
        m_fontState.green = 0.f;
        m_fontState.blue = 0.f;
    }
}

void CHTElem::FinishParse() {
    for (SHTChild& child : m_children) child.elem->FinishParse();
}

CHTBaseElem* CHTElem::FindByProperties(const nuk::CWStr& properties) {
    // The type is tested because children inherit the properties text: a B inside a PROPERTIES
    // element carries the same text but is not the element sought.
    if (m_type == ht_properties && EqualTexts(m_fontState.properties, properties)) return this;
    for (SHTChild& child : m_children) {
        CHTBaseElem* found = child.elem->FindByProperties(properties);
        if (found != nullptr) return found;
    }
    return nullptr;
}

bool CHTElem::LayoutChildAt(unsigned index, bool raw) {
    // The child is placed at the height reached so far. The caller adds the child's height
    // afterwards, or the next child would land on top of it.
    SetChildOffset(index, m_children[index].x, static_cast<float>(m_height));
    if (m_children[index].elem->Layout(raw)) return true;
    NUK_ASSERT_RLS("can't wrap element\n");
    return false;
}

SHTPoint CHTElem::GetPrevious(int index) const {
    // The end of a sibling is measured from the left edge of the width, as every start is,
    // so a child continues exactly where the sibling before it stopped.
    if (index <= 0 || static_cast<unsigned>(index) > m_children.Size()) return m_start;
    return m_children[static_cast<unsigned>(index - 1)].elem->GetEnd();
}

bool CHTElem::Layout(bool raw) {
    m_height = 0;
    for (unsigned i = 0; i < m_children.Size(); ++i) {
        CHTBaseElem* child = m_children[i].elem;
        SHTPoint start = GetPrevious(static_cast<int>(i));
        // The height of an open line comes from the sibling's end. With an open line of 16 before
        // it, a table moves down by 16 and starts at this element's own left edge.
        if (child->GetType() == ht_table) {
            // A table starts below a line left open before it.
            if (i > 0) m_height += m_children[i - 1].elem->GetEnd().y;
            start = m_start;
        }
        child->SetPosition(start.x, start.y);
        if (!LayoutChildAt(i, raw)) return false;
        m_height += child->GetHeight();
    }
    // An element without children ends where it starts, so the sibling after it continues the line
    // as if it were not there.
    m_end = m_children.Size() > 0 ? m_children[m_children.Size() - 1].elem->GetEnd() : m_start;
    return true;
}

// Uses the child offsets and m_end, so Layout must have run. A child that fails does not stop the
// others; the failure shows in the result.
bool CHTElem::BuildModel(CBasicModelBase* model, float x, float y) {
    float shift = 0.f;
    if (m_type == ht_centre && m_justify) {
        // Content that ends on an open line narrower than the width is moved to its middle.
        const int free = m_end.y > 0 ? m_width - m_end.x : 0;
        // With a width of 200 and content ending at 60, 140 is free and the children move right by
        // 70.
        if (free > 0) shift = static_cast<float>(free / 2);
    }
    bool built = true;
    for (const SHTChild& child : m_children)
        if (!child.elem->BuildModel(model, x + child.x + shift, y + child.y)) built = false;
    return built;
}

// ---- Root ---------------------------------------------------------------------------------

void CHTRootElem::SetText(const nuk::CWStr& text) {
    m_text = text;
    m_length = static_cast<int>(text.Length());
}

bool CHTRootElem::Layout(bool raw) {
    m_height = 0;
    for (unsigned i = 0; i < m_children.Size(); ++i) {
        if (!LayoutChildAt(i, raw)) return false;
        m_height += m_children[i].elem->GetHeight();
        m_end = m_children[i].elem->GetEnd();
    }
    return true;
}
