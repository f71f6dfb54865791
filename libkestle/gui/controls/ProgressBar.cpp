/*
 * Keeps up to two bars as children of one control and remembers in m_bars which child is which.
 * Loading reads the sizes and the zero flag first as plain values, then builds each bar from its
 * BAR_0 or BAR_1 block, and Initialize hands the flag on to the bars. Saving writes the same
 * blocks back. Since m_bars points to children, a copy has to look up its own ones, and the editor
 * properties are likewise built anew for each object.
 */
#include "libkestle/gui/controls/ProgressBar.h"

#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/gui/controls/ChildPart.h"
#include "libkestle/gui/GUIModel.h"
#include "libkestle/gui/GUINumbers.h"

namespace {

// The message is passed as an argument of "%s", so a percent sign in it is printed and not taken
// for a format.
void GuiError(const char* message) {
    CBasicApp* app = GetThisApp();
    if (app != nullptr) CConsole::Printf(app->GetConsole(), MT_GUI_ERROR, 0, "%s", message);
}

// Six ids are enough for the longest table, the one in SaveBar; shorter tables pass their own
// count.
const int kIds[] = {1, 2, 3, 4, 5, 6};

enum { kRdMaxSize0 = 1, kRdMaxSize1, kRdDrawNothingWhenZero };
const char* const kPropertyWords[] = {"MAX_SIZE_0", "MAX_SIZE_1", "DRAW_NOTHING_WHEN_ZERO"};
const char* const kBarWords[] = {"BAR_0", "BAR_1"};
const char* const kTypeWords[] = {"PROGRESS"};

// The frame of a bar block after its keyword (in the table of SaveBar).
enum { kFrameProperties = 2, kFrameEndOfProperties, kFrameEndOfComponent, kFrameControls, kFrameEndOfControls };

}  // namespace

// ---- Bars, shared with the stacked bar ---------------------------------------------------------

namespace gui_bars {

// The bar knows its parent but is not yet among its children. On success the caller owns it and
// has to put it in place; null means that the failure was already reported.
CGUIControl* LoadBar(LoadStream* stream, CGUIWnd* parent, const char* failureMessage) {
    auto* bar = new CGUIControl(parent);
    if (bar->LoadFromStream(stream) == 0) return bar;
    // A bar that did not load is never added: a half-read bar must not pass for a good one.
    GuiError(failureMessage);
    delete bar;
    return nullptr;
}

void SaveBar(SaveStream* stream, CGUIControl* bar, const char* keyword) {
    // The caller's keyword takes id 1, which is why the frame values start at 2.
    const char* const words[] = {keyword, "PROPERTIES", "END_OF_PROPERTIES", "END_OF_GUI_COMPONENT", "CONTROLS",
                                 "END_OF_CONTROLS"};
    // SaveProperties and SaveControls set keyword tables of their own on the stream. Without a new
    // install after each of them, the next frame key would be looked up in the wrong table.
    auto install = [&] { stream->SetKeywords(words, kIds, nullptr, 6); };
    install();
    stream->WriteKey(1);
    stream->WriteStringLine(bar->GetName());
    stream->IncIndent();
    stream->WriteKeyLine(kFrameProperties);
    stream->IncIndent();
    bar->SaveProperties(stream);
    install();
    stream->DecIndent();
    stream->WriteKeyLine(kFrameEndOfProperties);
    // Children of a bar are read with it, so they are written with it too.
    if (bar->GetControlCount() > 0) {
        stream->WriteKeyLine(kFrameControls);
        stream->IncIndent();
        bar->SaveControls(stream);
        install();
        stream->DecIndent();
        stream->WriteKeyLine(kFrameEndOfControls);
    }
    stream->DecIndent();
    stream->WriteKey(kFrameEndOfComponent);
    stream->WriteStringLine(bar->GetName());
}

void DrawNothingWhenZero(CGUIControl* bar) {
    // An empty bar slot is allowed, so callers can pass their slots without testing them.
    if (bar == nullptr || bar->GetWindowModel() == nullptr) return;
    bar->GetWindowModel()->SetDrawNothingWhenZero(true);
    // Has to follow the flag, so that the box is worked out with the new setting.
    bar->UpdateBoundingBox();
}

CGUIControl* CopiedChild(const CGUIWnd& original, const CGUIWnd& copy, const CGUIControl* child) {
    if (child == nullptr) return nullptr;
    // With equal counts the children are matched by place, which still works when names repeat:
    // the child at index 1 of 3 gives index 1 of the copy. Otherwise the name decides, and null
    // comes back if no control has it.
    if (original.GetControlCount() == copy.GetControlCount()) {
        for (int i = 0; i < original.GetControlCount(); ++i)
            if (original.GetControl(i) == child) return dynamic_cast<CGUIControl*>(copy.GetControl(i));
    }
    return dynamic_cast<CGUIControl*>(copy.FindControl(child->GetName().GetText()));
}

}  // namespace gui_bars

// ---- The progress bar --------------------------------------------------------------------------

CGUIProgressBar::CGUIProgressBar(CGUIWnd* parent) : CGUIControl(parent) {
    // The class is named because a virtual call in a constructor would not reach a derived class
    // anyway. The destructor does the same.
    if (InEditorMode()) CGUIProgressBar::BuildEditorPropertyList();
}

CGUIProgressBar::CGUIProgressBar(const CGUIProgressBar& other)
    : CGUIControl(other), m_drawNothingWhenZero(other.m_drawNothingWhenZero),
      m_maxSizes{other.m_maxSizes[0], other.m_maxSizes[1]} {
    // The list is not copied from the other bar: its functions hold a pointer to their own object
    // and would change the original.
    if (InEditorMode()) CGUIProgressBar::BuildEditorPropertyList();
    for (int i = 0; i < 2; ++i) m_bars[i] = gui_bars::CopiedChild(other, *this, other.m_bars[i]);
}

CGUIProgressBar::~CGUIProgressBar() { CGUIProgressBar::ClearPropertyList(); }

GUI_CLASS_IDENTITY(CGUIProgressBar, CGUIControl)

CGUIControl* CGUIProgressBar::Clone() { return new CGUIProgressBar(*this); }

void CGUIProgressBar::Initialize() {
    // ReadProperty just records the flag, as the bars may not have been read by then. Here they
    // are in place.
    if (m_drawNothingWhenZero)
        for (CGUIControl* bar : m_bars) gui_bars::DrawNothingWhenZero(bar);
    CGUIControl::Initialize();
}

// ---- Descriptions ------------------------------------------------------------------------------

int CGUIProgressBar::ReadProperty(LoadStream* stream) {
    stream->SetKeywords(kPropertyWords, kIds, nullptr, 3);
    switch (stream->GetKey()) {
        case kRdMaxSize0:
            // Ids start at 1 and the words at 0, hence the minus one.
            m_maxSizes[0] = gui_numbers::ReadDescribedInt(*stream, kPropertyWords[kRdMaxSize0 - 1]);
            return 1;
        case kRdMaxSize1:
            m_maxSizes[1] = gui_numbers::ReadDescribedInt(*stream, kPropertyWords[kRdMaxSize1 - 1]);
            return 1;
        case kRdDrawNothingWhenZero:
            // The keyword carries no value: being there means true, and SaveProperties leaves it
            // out for false.
            m_drawNothingWhenZero = true;
            return 1;
        default:
            return 0;
    }
}

int CGUIProgressBar::LoadControlFromStream(LoadStream* stream) {
    stream->SetKeywords(kBarWords, kIds, nullptr, 2);
    const int key = stream->GetKey();
    // Returning 0 says that the key is not ours, -1 that a bar failed to load, and 1 that it was
    // taken in.
    if (key != 1 && key != 2) return 0;
    CGUIControl* bar = gui_bars::LoadBar(stream, this, "Failed to load bar of progress bar.\n");
    if (bar == nullptr) return -1;
    // Reached after a good load alone, so a failed block leaves the earlier bar in its slot. Key 1
    // fills slot 0 and key 2 slot 1.
    ReplaceChildPart(this, m_bars[key - 1], bar);
    return 1;
}

int CGUIProgressBar::WriteTypeKeyword(SaveStream* stream) {
    stream->SetKeywords(kTypeWords, kIds, nullptr, 1);
    stream->WriteKey(1);
    return 1;
}

int CGUIProgressBar::SaveProperties(SaveStream* stream) {
    stream->SetKeywords(kPropertyWords, kIds, nullptr, 3);
    stream->WriteKeyIntLine(kRdMaxSize0, gui_numbers::ToDescribedRange(m_maxSizes[0]));
    stream->WriteKeyIntLine(kRdMaxSize1, gui_numbers::ToDescribedRange(m_maxSizes[1]));
    if (m_drawNothingWhenZero) stream->WriteKeyLine(kRdDrawNothingWhenZero);
    return CGUIControl::SaveProperties(stream);
}

// Writes just the two bars, not other children. Each goes out under the keyword of its slot, so a
// lone second bar comes back as BAR_1.
int CGUIProgressBar::SaveControls(SaveStream* stream) {
    for (int i = 0; i < 2; ++i)
        if (m_bars[i] != nullptr) gui_bars::SaveBar(stream, m_bars[i], kBarWords[i]);
    return 0;
}

CMemUsageList& CGUIProgressBar::GetMemUsage(CMemUsageList& list) {
    CGUIControl::GetMemUsage(list);
    list.AddEntry(48, "GUIProgressBar", false);
    for (CGUIControl* bar : m_bars)
        if (bar != nullptr) bar->GetMemUsage(list);
    return list;
}

// ---- Editor properties -------------------------------------------------------------------------

CGUIProperty* CGUIProgressBar::FindProperty(const char* name) {
    // The own list is searched first, so a name found here hides the same name in the base.
    CGUIProperty* property = FindGUIProperty(m_progressProperties, name);
    return property != nullptr ? property : CGUIControl::FindProperty(name);
}

nuk::CVector<CGUIPropertyDesc*>& CGUIProgressBar::AppendPropertyDescs(nuk::CVector<CGUIPropertyDesc*>& list) {
    AppendGUIPropertyDescs(m_progressProperties, list);
    return CGUIControl::AppendPropertyDescs(list);
}

void CGUIProgressBar::BuildEditorPropertyList() {
    const char* const names[] = {"Max size 0", "Max size 1"};
    // The index is captured by value because the functions outlive the loop. They also hold this,
    // so the list must not outlive the object; the destructor clears it.
    for (int i = 0; i < 2; ++i)
        m_progressProperties.Insert(
            m_progressProperties.end(), 1,
            CGUIProperty::Int(
                names[i], [this, i](int size) { SetMaxSize(i, size); }, [this, i] { return GetMaxSize(i); }));
}

void CGUIProgressBar::ClearPropertyList() { ClearGUIPropertyList(m_progressProperties); }
