/*
 * Runs a scroll bar made of five child parts: a slider, two scroll buttons, and two page buttons
 * that fill the track before and behind the slider. The state is a position from 0 to 1; the
 * slider's offset in the track is derived from it, and UpdateLayout places the parts from offset
 * and thumb length. Parts come from a description, from cloning, or are made before initialisation
 * when missing. Their notifications run through a table to handlers that change the position, lay
 * out the bar again and then tell the parent.
 */
#include "libkestle/gui/controls/ScrollBar.h"

#include <cmath>

#include "NUK/Assert.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/gui/GUICodes.h"
#include "libkestle/gui/GUINumbers.h"
#include "libkestle/gui/GUIModel.h"
#include "libkestle/gui/controls/ScrollBarParts.h"
#include "libkestle/gui/WndManager.h"

namespace {

const int kIds[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};

enum { kRdUpDown = 1, kRdLeftRight, kRdVertical, kRdHorizontal, kRdScrollAreaLength };
// Two words stand for each orientation when reading; saving writes only VERTICAL and HORIZONTAL.
const char* const kReadWords[] = {"UP_DOWN_ORIENTATION", "LEFT_RIGHT_ORIENTATION", "VERTICAL", "HORIZONTAL",
                                  "SCROLL_AREA_LENGTH"};
enum { kWrVertical = 1, kWrHorizontal, kWrScrollAreaLength };
const char* const kWriteWords[] = {"VERTICAL", "HORIZONTAL", "SCROLL_AREA_LENGTH"};
// The parts keywords are in part order; the writing table adds the frame of each part.
const char* const kPartWords[] = {"SLIDER",        "SCROLL_BUTTON0",       "SCROLL_BUTTON1",
                                  "PAGE_BUTTON0",  "PAGE_BUTTON1",         "END_OF_CONTROLS",
                                  "END_OF_GUI_COMPONENT", "PROPERTIES",     "END_OF_PROPERTIES"};
// These are the places of the words in kPartWords counted from 1, so a word added to that table
// before them shifts them.
enum { kWrEndOfComponent = 7, kWrProperties = 8, kWrEndOfProperties = 9 };
const char* const kTypeWords[] = {"SCROLLBAR"};

// In part order. FindParts and the notification table look parts up by these names, so a changed
// name must be changed in both places.
const char* const kPartNames[] = {"_Slider", "_ScrollButton0", "_ScrollButton1", "_PageButton0", "_PageButton1"};

// The model orientation of a length along the scroll bar's axis: 2 widths, 1 heights.
int ModelAxis(int orientation) { return orientation == CGUIScrollBar::kHorizontal ? 2 : 1; }

}  // namespace

CGUIScrollBar::CGUIScrollBar(CGUIWnd* parent) : CGUIControl(parent) {
    if (InEditorMode()) CGUIScrollBar::BuildEditorPropertyList();
    // The parts a description did not give are made at initialisation.
    SetPreInitialize(true);
    CGUIScrollBar::BindNotifyHandlers();
}

// The part pointers are not copied, since they point to the source's children; FindParts looks up
// the copy's own. The handlers and the editor properties are likewise made for this object.
CGUIScrollBar::CGUIScrollBar(const CGUIScrollBar& other)
    : CGUIControl(other), m_orientation(other.m_orientation), m_position(other.m_position),
      m_dragAnchor(other.m_dragAnchor), m_lineStep(other.m_lineStep), m_pageStep(other.m_pageStep),
      m_trackLength(other.m_trackLength), m_thumbOffset(other.m_thumbOffset), m_thumbLength(other.m_thumbLength) {
    if (InEditorMode()) CGUIScrollBar::BuildEditorPropertyList();
    SetPreInitialize(true);
    FindParts();
    CGUIScrollBar::BindNotifyHandlers();
}

CGUIScrollBar::~CGUIScrollBar() {
    CGUIScrollBar::ClearNotifyHandlers();
    CGUIScrollBar::ClearPropertyList();
}

GUI_CLASS_IDENTITY(CGUIScrollBar, CGUIControl)

CGUIControl* CGUIScrollBar::Clone() { return new CGUIScrollBar(*this); }

// ---- Parts -----------------------------------------------------------------------------------

CGUISlider* CGUIScrollBar::GetSlider() const { return static_cast<CGUISlider*>(m_parts[kSlider]); }

CGUISBButton* CGUIScrollBar::GetScrollButton(int i) const {
    return static_cast<CGUISBButton*>(m_parts[i == 0 ? kScrollButton0 : kScrollButton1]);
}

CGUISBButton* CGUIScrollBar::GetPageButton(int i) const {
    return static_cast<CGUISBButton*>(m_parts[i == 0 ? kPageButton0 : kPageButton1]);
}

// The new part is not yet among the parent's children; the caller adds it with AddControl.
CGUIButton* CGUIScrollBar::NewPart(int i, CGUIWnd* parent) {
    if (i == kSlider) return new CGUISlider(parent);
    return new CGUISBButton(parent);
}

// A child with the right name but the wrong class leaves its place null, and OnPreInitialize then
// makes a proper part for it.
void CGUIScrollBar::FindParts() {
    for (int i = 0; i < kPartCount; ++i) {
        CGUIHierarchyObject* child = FindControl(kPartNames[i]);
        const bool fits = i == kSlider ? dynamic_cast<CGUISlider*>(child) != nullptr
                                       : dynamic_cast<CGUISBButton*>(child) != nullptr;
        m_parts[i] = fits ? static_cast<CGUIButton*>(dynamic_cast<CGUIWnd*>(child)) : nullptr;
    }
}

// Used while loading, so when a description gives the same part twice the last one stays. The
// fixed name is set whatever name the part was loaded with, because lookup and notifications
// depend on it.
void CGUIScrollBar::ReplacePart(int i, CGUIButton* part, bool initialize) {
    CGUIButton* old = m_parts[i];
    if (old != nullptr) {
        // The replaced part must leave the children too, or it would be used and deleted
        // again later.
        RemoveControl(old);
        delete old;
    }
    m_parts[i] = part;
    AddControl(part, initialize);
    part->SetName(kPartNames[i]);
}

// Fills only the gaps: parts loaded or cloned earlier are kept.
void CGUIScrollBar::OnPreInitialize() {
    for (int i = 0; i < kPartCount; ++i) {
        if (m_parts[i] != nullptr) continue;
        CGUIButton* part = NewPart(i, this);
        part->SetName(kPartNames[i]);
        part->Initialize();
        // A slider made here is dragged like one read from a description.
        if (i == kSlider) part->SetDraggable(true);
        m_parts[i] = part;
        AddControl(part, true);
    }
}

// Every bar starts with a thumb as long as the track and position 0, even a copy that took over
// another position. The size comes first because the offset for a position depends on the thumb
// length.
void CGUIScrollBar::Initialize() {
    CGUIControl::Initialize();
    SetSliderSize(1.0f);
    SetPosition(0.0f);
    m_dragAnchor = m_position;
}

// ---- Notifications ---------------------------------------------------------------------------

void CGUIScrollBar::ClearNotifyHandlers() { ClearNotifyTable(m_notifyTable); }

// The first five entries each name one part. The last two name none, so OnPartReleased itself has
// to tell the slider from the other parts.
void CGUIScrollBar::BindNotifyHandlers() {
    using Op = void (CGUIScrollBar::*)(CGUICmdTarget*);
    const struct {
        const char* child;
        int code;
        Op operation;
    } entries[] = {
        {"_Slider", gui::kNotifyChanged, &CGUIScrollBar::OnSliderMoved},
        {"_ScrollButton0", gui::kNotifyChanged, &CGUIScrollBar::LineBack},
        {"_ScrollButton1", gui::kNotifyChanged, &CGUIScrollBar::LineForward},
        {"_PageButton0", gui::kNotifyChanged, &CGUIScrollBar::PageBack},
        {"_PageButton1", gui::kNotifyChanged, &CGUIScrollBar::PageForward},
        {nullptr, gui::kNotifyLostMouse, &CGUIScrollBar::OnPartReleased},
        {nullptr, gui::kNotifyLUpClick, &CGUIScrollBar::OnPartReleased},
    };
    // The virtual operation is called through the pointer, so derived bars get their own.
    for (const auto& entry : entries)
        m_notifyTable.Insert(m_notifyTable.end(), 1,
                             CGUINotifyHandler::Bind(this, entry.operation, entry.code, entry.child));
}

// Before initialisation notifications are refused, since the handlers work on parts and lengths
// that are not ready yet.
bool CGUIScrollBar::OnChildNotify(const char* childName, int code, CGUICmdTarget* sender) {
    return IsInitialized() && RouteChildNotify(*this, m_notifyTable, childName, code, sender);
}

void CGUIScrollBar::NotifyChanged() { NotifyParent(GetName().GetText(), gui::kNotifyChanged, this); }

// Letting the mouse go over another part also releases the slider, so that it does not stay
// pressed. The slider's own notifications are left out.
void CGUIScrollBar::OnPartReleased(CGUICmdTarget* sender) {
    auto* part = dynamic_cast<CGUIHierarchyObject*>(sender);
    if (part != nullptr && part->GetName() == "_Slider") return;
    if (m_parts[kSlider] != nullptr) m_parts[kSlider]->Release();
}

// ---- Position and layout ---------------------------------------------------------------------

void CGUIScrollBar::SetScrollAreaLength(int length) { m_trackLength = length; }

// Clamps the position to 0..1, derives the thumb offset and lays out the parts. With a free length
// of 80, position 0.25 gives offset 20. The ends are set without multiplying, so position 1 lands
// exactly on the free length.
void CGUIScrollBar::SetPosition(float position) {
    if (position < 0.0f) position = 0.0f;
    if (position > 1.0f) position = 1.0f;
    m_position = position;
    // The minimum length or the window model can make the thumb longer than the track. It then
    // stays at the start, while the position itself is kept.
    if (m_thumbLength >= m_trackLength)
        m_thumbOffset = 0;
    else if (position >= 1.0f)
        m_thumbOffset = FreeLength();
    else if (position <= 0.0f)
        m_thumbOffset = 0;
    else
        m_thumbOffset = gui_numbers::FloatToInt(static_cast<float>(FreeLength()) * position);
    UpdateLayout();
}

// Sets the thumb to a fraction of the track: with a track of 200, 0.25 gives 50 before fitting.
// Without a window model the length is raised to the minimum; with one, the model decides which
// length fits.
void CGUIScrollBar::SetSliderSize(float fraction) {
    if (fraction >= 1.0f)
        m_thumbLength = m_trackLength;
    else if (fraction <= 0.0f)
        m_thumbLength = 0;
    else
        m_thumbLength = gui_numbers::FloatToInt(static_cast<float>(m_trackLength) * fraction);
    CGUIButton* slider = m_parts[kSlider];
    if (slider == nullptr || slider->GetWindowModel() == nullptr) {
        if (m_thumbLength < kMinThumbLength) m_thumbLength = kMinThumbLength;
    } else if (m_orientation == kHorizontal || m_orientation == kVertical) {
        m_thumbLength = slider->FitLengthToModel(m_thumbLength, ModelAxis(m_orientation));
    } else {
        NUK_ASSERT_RLS("Unknow scrollbar type");
    }
    // The thumb length changes the free length, so the offset must be derived again; this also
    // redoes the layout.
    SetPosition(m_position);
}

// The first page button is the origin of the track and is never moved here. For a start of 16,
// offset 20, thumb length 20 and free length 80, the slider goes to 36 and the second page button
// to 56; the page buttons become 20 and 60 long.
void CGUIScrollBar::UpdateLayout() {
    CGUIButton* slider = m_parts[kSlider];
    // Repeated from SetSliderSize, because a layout can run before a slider size was ever set.
    if ((slider == nullptr || slider->GetWindowModel() == nullptr) && m_thumbLength < kMinThumbLength)
        m_thumbLength = kMinThumbLength;
    if (m_orientation != kHorizontal && m_orientation != kVertical) {
        NUK_ASSERT_RLS("Unknow scrollbar type");
        return;
    }
    CGUIButton* page0 = m_parts[kPageButton0];
    CGUIButton* page1 = m_parts[kPageButton1];
    // Parts are missing only before initialisation; the layout waits for them.
    if (slider == nullptr || page0 == nullptr || page1 == nullptr) return;
    const bool vertical = m_orientation == kVertical;
    const int axis = ModelAxis(m_orientation);
    const int start = vertical ? page0->GetPosY() : page0->GetPosX();
    // Lengths and places along the bar add up saturated: the track length is a described
    // number and the parts may be sized by window models.
    using gui_numbers::SaturatingAdd;
    using gui_numbers::SaturatingSub;
    int sliderPos = SaturatingAdd(start, m_thumbOffset);
    // Only the slider changes its coordinates during a drag; the page buttons stay placed relative
    // to the bar.
    if (GetDraggedComponent() == slider) {
        // The dragged slider hangs under the main window: its place is in that window's
        // coordinates.
        auto* main = dynamic_cast<CGUIDrawable*>(GetMainWnd());
        const int mainPos = main == nullptr ? 0 : (vertical ? main->GetPosY() : main->GetPosX());
        sliderPos = SaturatingSub(SaturatingAdd(vertical ? page0->GetAbsPosY() : page0->GetAbsPosX(), m_thumbOffset),
                                  mainPos);
    }
    const int page1Pos = SaturatingAdd(SaturatingAdd(start, m_thumbLength), m_thumbOffset);
    if (vertical) {
        slider->SetPosY(sliderPos);
        page1->SetPosY(page1Pos);
    } else {
        slider->SetPosX(sliderPos);
        page1->SetPosX(page1Pos);
    }
    // All three lengths pass through the window models, so a part may come out with a length other
    // than the one asked for.
    slider->SetLengthFitToModel(m_thumbLength, axis);
    page0->SetLengthFitToModel(m_thumbOffset, axis);
    page1->SetLengthFitToModel(SaturatingSub(FreeLength(), m_thumbOffset), axis);
}

// Adds the drag displacement to the anchor and not to the current position, so repeated
// notifications during one drag do not add up. With anchor 0.25, free length 80 and displacement
// 20 the position becomes 0.5. Once the drag is over, the anchor takes the position reached, ready
// for the next one.
void CGUIScrollBar::OnSliderMoved(CGUICmdTarget* /*sender*/) {
    // Without free length there is nothing to move along, and the division below would be by zero.
    if (FreeLength() <= 0) return;
    CGUISlider* slider = GetSlider();
    if (slider != nullptr && slider->IsDragging()) {
        const int displacement =
            m_orientation == kVertical ? slider->GetDragDisplacementY() : slider->GetDragDisplacementX();
        SetPosition(m_dragAnchor + static_cast<float>(displacement) / static_cast<float>(FreeLength()));
    } else {
        m_dragAnchor = m_position;
    }
    NotifyChanged();
}

// Shared by the line and page handlers; a negative delta goes back. SetPosition stops at the ends,
// but the parent is notified even when the position did not change. The anchor follows, so that
// the next drag starts from here.
void CGUIScrollBar::Step(float delta) {
    if (m_nothingToScroll) return;
    SetPosition(m_position + delta);
    m_dragAnchor = m_position;
    NotifyChanged();
}

void CGUIScrollBar::PageBack(CGUICmdTarget* /*sender*/) { Step(-m_pageStep); }

void CGUIScrollBar::PageForward(CGUICmdTarget* /*sender*/) { Step(m_pageStep); }

void CGUIScrollBar::LineBack(CGUICmdTarget* /*sender*/) { Step(-m_lineStep); }

void CGUIScrollBar::LineForward(CGUICmdTarget* /*sender*/) { Step(m_lineStep); }

// Resets the thumb to the whole track, so a caller that shows only part of its content must set
// the slider size again afterwards. The position is kept.
void CGUIScrollBar::MoveAndResize(int dx, int dy, int dw, int dh, bool fromCurrent) {
    MoveAndResizeTrack(dx, dy, dw, dh, fromCurrent);
    SetSliderSize(1.0f);
    UpdateLayout();
}

// Refuses a change that would leave no track: with a horizontal track of 100, a dw of -99 is
// accepted and -100 is not. It also stops when MoveAndResizeSelf returns true. The sum is taken in
// 64 bits so that it cannot overflow.
void CGUIScrollBar::MoveAndResizeTrack(int dx, int dy, int dw, int dh, bool fromCurrent) {
    const bool horizontal = m_orientation == kHorizontal;
    const bool trackStays = (horizontal && int64_t{m_trackLength} + dw > 0) ||
                            (m_orientation == kVertical && int64_t{m_trackLength} + dh > 0);
    if (!trackStays || MoveAndResizeSelf(dx, dy, dw, dh, fromCurrent)) return;
    for (int i = 0; i < kPartCount; ++i) {
        CGUIButton* part = m_parts[i];
        if (part == nullptr) continue;
        // Only the far scroll button moves with the growing end. The other parts keep their place
        // and change only across the bar; the lengths of slider and page buttons are left to
        // UpdateLayout.
        const bool end = i == kScrollButton1;
        if (horizontal)
            part->MoveAndResize(end ? dw : 0, 0, 0, dh, fromCurrent);
        else
            part->MoveAndResize(0, end ? dh : 0, dw, 0, fromCurrent);
    }
    m_trackLength = gui_numbers::SaturatingAdd(m_trackLength, horizontal ? dw : dh);
}

// ---- Descriptions and reports ----------------------------------------------------------------

int CGUIScrollBar::ReadProperty(LoadStream* stream) {
    stream->SetKeywords(kReadWords, kIds, nullptr, 5);
    switch (stream->GetKey()) {
        case kRdUpDown:
        case kRdVertical:
            m_orientation = kVertical;
            return 1;
        case kRdLeftRight:
        case kRdHorizontal:
            m_orientation = kHorizontal;
            return 1;
        case kRdScrollAreaLength:
            m_trackLength = gui_numbers::ReadWholeInt(*stream);
            return 1;
        default:
            return 0;
    }
}

// The key minus 1 is the part's index, which holds only while kPartWords and the part numbers
// share one order. Only the first kPartCount words are offered, so closing words return 0 here.
int CGUIScrollBar::LoadControlFromStream(LoadStream* stream) {
    stream->SetKeywords(kPartWords, kIds, nullptr, kPartCount);
    const int key = stream->GetKey();
    if (key < 1 || key > kPartCount) return 0;
    const int i = key - 1;
    CGUIButton* part = NewPart(i, this);
    part->LoadFromStream(stream);
    ReplacePart(i, part, true);
    // Set after loading, so the slider can be dragged whatever its description said.
    if (i == kSlider) part->SetDraggable(true);
    return 1;
}

int CGUIScrollBar::WriteTypeKeyword(SaveStream* stream) {
    stream->SetKeywords(kTypeWords, kIds, nullptr, 1);
    stream->WriteKey(1);
    return 1;
}

// Any orientation other than vertical is written as HORIZONTAL.
int CGUIScrollBar::SaveProperties(SaveStream* stream) {
    stream->SetKeywords(kWriteWords, kIds, nullptr, 3);
    stream->WriteKeyLine(m_orientation == kVertical ? kWrVertical : kWrHorizontal);
    stream->WriteKeyIntLine(kWrScrollAreaLength, m_trackLength);
    return CGUIControl::SaveProperties(stream);
}

// Writes each part as a block with its name at the opening and the closing, and its properties
// between. Only properties are written, not children of a part.
int CGUIScrollBar::SaveControls(SaveStream* stream) {
    for (int i = 0; i < kPartCount; ++i) {
        CGUIButton* part = m_parts[i];
        // A scroll bar saved before its initialisation writes the parts it has.
        if (part == nullptr) continue;
        stream->SetKeywords(kPartWords, kIds, nullptr, 9);
        stream->WriteKey(i + 1);
        stream->WriteStringLine(part->GetName());
        stream->IncIndent();
        stream->WriteKeyLine(kWrProperties);
        stream->IncIndent();
        part->SaveProperties(stream);
        // The part's SaveProperties installs its own keyword table, so the parts table must be set
        // again before the closing words are written.
        stream->SetKeywords(kPartWords, kIds, nullptr, 9);
        stream->DecIndent();
        stream->WriteKeyLine(kWrEndOfProperties);
        stream->DecIndent();
        stream->WriteKey(kWrEndOfComponent);
        stream->WriteStringLine(part->GetName());
    }
    return 0;
}

CMemUsageList& CGUIScrollBar::GetMemUsage(CMemUsageList& list) {
    CGUIControl::GetMemUsage(list);
    list.AddEntry(88, "GUIScrollBar", false);
    for (CGUIButton* part : m_parts)
        if (part != nullptr) part->GetMemUsage(list);
    return list;
}

// The bar's own properties come first, so one of them hides a control property of the same name.
CGUIProperty* CGUIScrollBar::FindProperty(const char* name) {
    CGUIProperty* property = FindGUIProperty(m_scrollProperties, name);
    return property != nullptr ? property : CGUIControl::FindProperty(name);
}

nuk::CVector<CGUIPropertyDesc*>& CGUIScrollBar::AppendPropertyDescs(nuk::CVector<CGUIPropertyDesc*>& list) {
    AppendGUIPropertyDescs(m_scrollProperties, list);
    return CGUIControl::AppendPropertyDescs(list);
}

void CGUIScrollBar::BuildEditorPropertyList() {
    // The setter only stores the length; the parts keep their places until the next layout.
    m_scrollProperties.Insert(m_scrollProperties.end(), 1,
                              CGUIProperty::Int(
                                  "Scroll area length", [this](int length) { SetScrollAreaLength(length); },
                                  [this] { return GetScrollAreaLength(); }));
}

void CGUIScrollBar::ClearPropertyList() { ClearGUIPropertyList(m_scrollProperties); }
