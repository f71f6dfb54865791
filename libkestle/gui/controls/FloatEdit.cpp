/*
 * Keeps a float and its printed text in step on top of the plain edit. Keys are filtered before
 * they reach CGUIEdit; ParseText turns the text into the value, and UpdateText prints the value
 * back into the text. Losing the focus or typing a line feed parses, while Escape only prints,
 * which throws the typed text away. In between, GetValue still gives the last parsed value,
 * whatever the text shows.
 */
#include "libkestle/gui/controls/FloatEdit.h"

#include <cstdarg>
#include <cstdlib>
#include <string>

#include "NUK/StrFormat.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/gui/GUIText.h"

namespace {

const char* const kTypeWords[] = {"FLOAT_EDIT"};
const int kIds[] = {1};

std::string Format(const char* format, ...) {
    std::string out;
    va_list args;
    va_start(args, format);
    nuk::StrFormatV(out, format, args);
    va_end(args);
    return out;
}

}  // namespace

CGUIFloatEdit::CGUIFloatEdit(CGUIWnd* parent) : CGUIEdit(parent) {}

// While the edit's copy constructor runs, virtual calls reach CGUIEdit's versions and m_value is
// not copied yet, so the value can only be printed here.
CGUIFloatEdit::CGUIFloatEdit(const CGUIFloatEdit& other)
    : CGUIEdit(other), m_value(other.m_value), m_decimals(other.m_decimals), m_fieldWidth(other.m_fieldWidth),
      m_minimum(other.m_minimum), m_maximum(other.m_maximum) {
    // The edit's copy has initialised it already; what is left of a float edit's Initialize.
    UpdateText();
}

CGUIFloatEdit::~CGUIFloatEdit() = default;

GUI_CLASS_IDENTITY(CGUIFloatEdit, CGUIEdit)

void CGUIFloatEdit::Initialize() {
    CGUIEdit::Initialize();
    UpdateText();
}

int CGUIFloatEdit::KillFocus(bool notify) {
    // Parsed first, so the edit's KillFocus, which may tell the parent 12, runs with the value
    // already up to date.
    ParseText();
    return CGUIEdit::KillFocus(notify);
}

int CGUIFloatEdit::OnKeyDownHigh(int character, int flags) {
    // Ctrl+C (3) ends here; Tab, Ctrl+V (22) and Ctrl+X (24) pass this test but end in the default
    // case, also with 1.
    if (character < kCharBackspace || character > '9') return 1;
    switch (character) {
        case kCharBackspace:
        case kCharEnter:
        case '.':
        case '-':
            return CGUIEdit::OnKeyDownHigh(character, flags);
        case kCharLineFeed:
            ParseText();
            return CGUIEdit::OnKeyDownHigh(character, flags);
        case kCharEscape:
            // The old value is back in the text before the edit tells the parent about Escape.
            UpdateText();
            return CGUIEdit::OnKeyDownHigh(character, flags);
        case ',':
            return CGUIEdit::OnKeyDownHigh('.', flags);
        default:
            if (character >= '0' && character <= '9') return CGUIEdit::OnKeyDownHigh(character, flags);
            return 1;
    }
}

void CGUIFloatEdit::UpdateText() {
    // "%<width>.<decimals>f": with the defaults two decimals and no minimal width.
    const std::string format =
        Format("%%%.0f.%.0ff", static_cast<double>(m_fieldWidth), static_cast<double>(m_decimals));
    const std::string printed = Format(format.c_str(), static_cast<double>(m_value));
    SetText(CMLString(printed.c_str()), true);
}

void CGUIFloatEdit::ParseText() {
    nuk::CStr narrow;
    GetTextPart()->GetText().GetNarrowText(narrow);
    const char* begin = narrow.GetText();
    char* end = nullptr;
    const float read = std::strtof(begin, &end);
    // With "12-3" strtof stops at the second '-' and reads 12; with a lone "-" it reads nothing,
    // end stays at begin and the old value is kept.
    if (end != begin) m_value = read;
    // A NaN compares neither way and stays.
    if (m_value < m_minimum)
        m_value = m_minimum;
    else if (m_value > m_maximum)
        m_value = m_maximum;
    // Printed again even when nothing was readable, so the text shows the value in force: 1000000
    // typed with the default range becomes 999999.00.
    UpdateText();
}

int CGUIFloatEdit::WriteTypeKeyword(SaveStream* stream) {
    stream->SetKeywords(kTypeWords, kIds, nullptr, 1);
    stream->WriteKey(1);
    return 1;
}

CMemUsageList& CGUIFloatEdit::GetMemUsage(CMemUsageList& list) {
    CGUIEdit::GetMemUsage(list);
    list.AddEntry(24, "GUIFloatEdit", false);
    return list;
}

CGUIControl* CGUIFloatEdit::Clone() { return new CGUIFloatEdit(*this); }
