/*
 * Keeps an integer value within position limits and places a thumb, two page areas and two scroll
 * buttons along a horizontal or vertical axis to match it. Keys, mouse and buttons compute a new
 * value and hand it to SetValue, which clamps it and derives the thumb offset from the track
 * length that the last LayoutParts left behind. LayoutParts does nothing until all parts exist, so
 * settings read from a description show their effect once Initialize has run. Draw then reads the
 * sizes of the placed parts to put the ticks where the middle of the thumb can stand.
 */
#include "libkestle/gui/controls/TrackBar.h"

#include <algorithm>
#include <cstdint>

#include "NUK/Assert.h"
#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/render/Canvas.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/gui/GUICodes.h"
#include "libkestle/gui/GUINumbers.h"
#include "libkestle/gui/controls/ScrollBarParts.h"
#include "libkestle/gui/WndManager.h"
#include "platform/GuiSystem.h"

namespace {

// The format has to take a string and then an int, in that order. Without an application object
// there is no console, and the message is dropped.
void GuiError(const char* format, const char* name, int value) {
    CBasicApp* app = GetThisApp();
    if (app != nullptr) CConsole::Printf(app->GetConsole(), MT_GUI_ERROR, 0, format, name, value);
}

// Shared by the three keyword tables below: the word at index i gets the id i + 1, and the count
// given to SetKeywords says how many entries are used.
const int kIds[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};

// The order has to follow kReadWords, since the ids are given by position: FREQUENCY is the sixth
// word, so kRdFrequency is 6. A word inserted in one list alone shifts all the meanings after it.
enum {
    kRdUpDown = 1, kRdLeftRight, kRdVertical, kRdHorizontal, kRdScrollButtons, kRdFrequency, kRdMinValue,
    kRdMaxValue, kRdMinTrackValue, kRdMaxTrackValue, kRdSliderWidth, kRdInvertion, kRdVisibleTicks
};
const char* const kReadWords[] = {"UP_DOWN_ORIENTATION", "LEFT_RIGHT_ORIENTATION", "VERTICAL", "HORIZONTAL",
                                  "SCROLL_BUTTONS", "FREQUENCY", "MINIMAL_VALUE", "MAXIMAL_VALUE",
                                  "MINIMAL_TRACK_VALUE", "MAXIMAL_TRACK_VALUE", "SLIDER_WIDTH", "INVERTION",
                                  "VISIBLE_TICKS"};
// Writing has its own numbering. UP_DOWN_ORIENTATION and LEFT_RIGHT_ORIENTATION are understood
// when reading but saved as VERTICAL and HORIZONTAL, so FREQUENCY is 6 in the read table and 4
// here; the two enums must not be mixed.
enum {
    kWrVertical = 1, kWrHorizontal, kWrScrollButtons, kWrFrequency, kWrMinValue, kWrMaxValue, kWrMinTrackValue,
    kWrMaxTrackValue, kWrSliderWidth, kWrInvertion, kWrVisibleTicks
};
const char* const kWriteWords[] = {"VERTICAL",      "HORIZONTAL",          "SCROLL_BUTTONS",      "FREQUENCY",
                                   "MINIMAL_VALUE", "MAXIMAL_VALUE",       "MINIMAL_TRACK_VALUE", "MAXIMAL_TRACK_VALUE",
                                   "SLIDER_WIDTH",  "INVERTION",           "VISIBLE_TICKS"};
const char* const kTypeWords[] = {"TRACKBAR"};

constexpr const char* kUnknownOrientation = "Unknown trackbar orientation\n";
// Ticks every 0 or fewer values would never reach the end of the track.
constexpr const char* kFrequencyNotPositive =
    "Trackbar \"%s\": tick frequency %d is not positive; ticks are drawn every value.\n";
constexpr int kBtnFace = 2;

// Lengths and places along (the bar's axis) or across it; 2 and 1 are the model axes of
// widths and heights.
struct SAxes {
    // True when the bar's length is its height. For a horizontal bar of 200 x 20 Along gives 200
    // and Across 20; for a vertical one of 20 x 200 the results are the same, which lets the
    // layout be written once.
    bool vertical;
    int Along(const CGUIDrawable* d) const { return vertical ? d->GetHeight() : d->GetWidth(); }
    int Across(const CGUIDrawable* d) const { return vertical ? d->GetWidth() : d->GetHeight(); }
    int AlongPos(const CGUIDrawable* d) const { return vertical ? d->GetPosY() : d->GetPosX(); }
    void SetAlongPos(CGUIDrawable* d, int v) const { vertical ? d->SetPosY(v) : d->SetPosX(v); }
    void SetAcrossPos(CGUIDrawable* d, int v) const { vertical ? d->SetPosX(v) : d->SetPosY(v); }
    void SetAlong(CGUIDrawable* d, int v) const { d->SetLengthFitToModel(v, vertical ? 1 : 2); }
    void SetAcross(CGUIDrawable* d, int v) const { d->SetLengthFitToModel(v, vertical ? 2 : 1); }
};

}  // namespace

CGUITrackBar::CGUITrackBar(CGUIWnd* parent) : CGUIScrollBar(parent) {
    if (InEditorMode()) {
        CGUITrackBar::BuildEditorPropertyList();
        AddFontProperties();
    }
    m_thumbLength = kMinSliderWidth;
}

CGUITrackBar::CGUITrackBar(const CGUITrackBar& other)
    : CGUIScrollBar(other), m_invertion(other.m_invertion), m_visibleTicks(other.m_visibleTicks),
      m_scrollButtons(other.m_scrollButtons), m_frequency(other.m_frequency), m_minPosition(other.m_minPosition),
      m_maxPosition(other.m_maxPosition), m_minValue(other.m_minValue), m_maxValue(other.m_maxValue),
      m_step(other.m_step) {
    if (InEditorMode()) {
        // The property entries capture this, so the copy needs entries of its own.
        CGUITrackBar::BuildEditorPropertyList();
        AddFontProperties();
    }
}

CGUITrackBar::~CGUITrackBar() { CGUITrackBar::ClearPropertyList(); }

GUI_CLASS_IDENTITY(CGUITrackBar, CGUIScrollBar)

CGUIControl* CGUITrackBar::Clone() { return new CGUITrackBar(*this); }

// ---- Value and range -------------------------------------------------------------------------

int64_t CGUITrackBar::RangeWidth() const {
    // A range of no width (or a reversed one) is treated as a range of one, so nothing
    // divides by zero and no tick loop runs backwards.
    return m_maxValue > m_minValue ? int64_t{m_maxValue} - m_minValue : 1;
}

// The lower limit is applied first and the upper one last, so the upper one wins if the limits are
// reversed: with limits 80 and 20 a value of 50 becomes 80 and then 20. In the usual order, limits
// 0 and 100 turn 130 into 100 and -5 into 0.
int CGUITrackBar::ClampToPositions(int value) const {
    if (static_cast<float>(value) < m_minPosition) value = gui_numbers::FloatToInt(m_minPosition);
    if (static_cast<float>(value) > m_maxPosition) value = gui_numbers::FloatToInt(m_maxPosition);
    return value;
}

// Maps a value to the distance of the thumb from the start of the track. With a track of 110 and a
// thumb of 10 the thumb can travel 100; in a range of 0 to 200 the value 50 is a quarter of the
// way, giving an offset of 25. A thumb that fills the track or is longer stays at 0.
int CGUITrackBar::ThumbOffsetOf(int value) const {
    const int free = gui_numbers::SaturatingSub(m_trackLength, m_thumbLength);
    if (free <= 0) return 0;
    // The difference is formed in 64 bits because 2000000000 minus a minimum of -2000000000 does
    // not fit an int.
    const double share = static_cast<double>(int64_t{value} - m_minValue) / static_cast<double>(RangeWidth());
    // Positions may reach beyond the value range; the thumb stays on the track.
    return std::clamp(gui_numbers::FloatToInt(share * static_cast<double>(free)), 0, free);
}

void CGUITrackBar::SetValue(int value) {
    // The offset is derived from the clamped value, not from the argument, so the thumb and
    // m_value agree even when the request was out of range.
    m_value = ClampToPositions(value);
    m_thumbOffset = ThumbOffsetOf(m_value);
    UpdateLayout();
}

void CGUITrackBar::SetMinimalValue(int value) {
    // A minimum at or above the maximum is pulled to one below it: with a maximum of 100, 150
    // becomes 99. The saturating subtraction keeps a maximum at the smallest int from wrapping
    // round to the largest.
    m_minValue = value < m_maxValue ? value : gui_numbers::SaturatingSub(m_maxValue, 1);
    if (m_value < m_minValue) m_value = m_minValue;
    // The position limit follows the value range, which replaces a limit set earlier through
    // SetMinimalPosition; separate position limits therefore have to be set after the range.
    m_minPosition = static_cast<float>(m_minValue);
    LayoutParts();
}

void CGUITrackBar::SetMaximalValue(int value) {
    // A maximum below the minimum becomes the minimum plus one: with a minimum of 10, 5 becomes
    // 11. One equal to the minimum is accepted and leaves an empty range, which RangeWidth counts
    // as one.
    m_maxValue = value < m_minValue ? gui_numbers::SaturatingAdd(m_minValue, 1) : value;
    if (m_value > m_maxValue) m_value = m_maxValue;
    m_maxPosition = static_cast<float>(m_maxValue);
    LayoutParts();
}

// A limit beyond the opposite one ends up one short of it: with a maximal position of 100, 120
// becomes 99. m_value is not touched; the new limit counts from the next SetValue on.
void CGUITrackBar::SetMinimalPosition(int value) {
    m_minPosition = static_cast<float>(value) > m_maxPosition ? m_maxPosition - 1.0f : static_cast<float>(value);
}

void CGUITrackBar::SetMaximalPosition(int value) {
    m_maxPosition = static_cast<float>(value) < m_minPosition ? m_minPosition + 1.0f : static_cast<float>(value);
}

void CGUITrackBar::SetStep(int step) {
    // A step may not exceed the range: in a range of 0 to 10 a step of 25 becomes 10. The range at
    // the time of the call counts, so set the range before the step.
    m_step = std::min(step, gui_numbers::SaturatingSub(m_maxValue, m_minValue));
    LayoutParts();
}

void CGUITrackBar::SetFrequency(int frequency) {
    // Reported but stored unchanged, so saving writes back the number that was given. AddTicks
    // takes anything below 1 as 1 when it draws.
    if (frequency < 1) GuiError(kFrequencyNotPositive, GetName().GetText(), frequency);
    m_frequency = frequency;
    LayoutParts();
}

void CGUITrackBar::SetInvertion(bool flag) {
    m_invertion = flag;
    LayoutParts();
}

void CGUITrackBar::SetVisibleTicks(bool flag) {
    m_visibleTicks = flag;
    LayoutParts();
}

void CGUITrackBar::SetScrollButtons(bool flag) {
    m_scrollButtons = flag;
    LayoutParts();
}

void CGUITrackBar::SetSliderWidth(int width) {
    if (width < kMinSliderWidth) {
        m_thumbLength = kMinSliderWidth;
        return;
    }
    if (m_orientation != kHorizontal && m_orientation != kVertical) {
        NUK_ASSERT_RLS(kUnknownOrientation);
        LayoutParts();
        return;
    }
    const SAxes axes{m_orientation == kVertical};
    // The thumb may take at most what the scroll buttons leave: a bar of 100 with two buttons of
    // 15 has room for 70, so a requested width of 90 becomes 70. Buttons that do not exist yet
    // take nothing.
    int64_t room = axes.Along(this);
    for (CGUIButton* button : {Part(kScrollButton0), Part(kScrollButton1)})
        if (button != nullptr) room -= axes.Along(button);
    m_thumbLength = gui_numbers::SaturateInt(std::min<int64_t>(width, room));
    LayoutParts();
}

// ---- Layout ----------------------------------------------------------------------------------

void CGUITrackBar::LayoutParts() {
    if (m_orientation != kHorizontal && m_orientation != kVertical) {
        NUK_ASSERT_RLS(kUnknownOrientation);
        return;
    }
    for (int i = 0; i < kPartCount; ++i)
        if (Part(i) == nullptr) return;  // before initialisation there is nothing to place
    const SAxes axes{m_orientation == kVertical};
    // Sizes and places along and across the bar are combined in 64 bits and saturated: the
    // bar's own size is a described number.
    using gui_numbers::SaturateInt;
    const int breadth = axes.Across(this);
    // Visible ticks get a quarter of the breadth: on a bar 20 across, the parts take 15 and 5
    // remain.
    const int partBreadth = m_visibleTicks ? SaturateInt(int64_t{breadth} * 3 / 4) : breadth;
    for (int i = 0; i < kPartCount; ++i) {
        CGUIButton* part = Part(i);
        // The size is set before the place because the place is computed from the size the part
        // really has afterwards. Without inversion the parts lie at the far edge, here at 20 - 15
        // = 5, and the ticks before them; with inversion the parts start at 0.
        axes.SetAcross(part, partBreadth);
        axes.SetAcrossPos(part, m_visibleTicks && !m_invertion ? SaturateInt(int64_t{breadth} - axes.Across(part)) : 0);
    }
    CGUIButton* button0 = Part(kScrollButton0);
    CGUIButton* button1 = Part(kScrollButton1);
    axes.SetAlongPos(button0, 0);
    for (CGUIButton* button : {button0, button1}) {
        // Switched off buttons are given a length of 0 as well as being hidden, so the sums below
        // need no separate case. For parts 15 across a visible button is 11 long.
        axes.SetAlong(button, m_scrollButtons ? SaturateInt(int64_t{partBreadth} * 3 / 4) : 0);
        if (m_scrollButtons)
            button->Show();
        else
            button->Hide();
    }
    axes.SetAlongPos(button1, SaturateInt(int64_t{axes.Along(this)} - axes.Along(button1)));
    // The track is what lies between the buttons: 200 - 11 - 11 = 178. ThumbOffsetOf and
    // OnSliderMoved rely on this number, so it has to be refreshed before the offset is checked.
    m_trackLength = SaturateInt(int64_t{axes.Along(this)} - axes.Along(button0) - axes.Along(button1));
    // A thumb that would end beyond the track, for instance after the bar shrank, is placed anew
    // from the value. With an offset of 100, a thumb of 10 and a track of 78, the new offset lies
    // between 0 and 68.
    if (int64_t{m_thumbOffset} + m_thumbLength > m_trackLength) m_thumbOffset = ThumbOffsetOf(m_value);

    CGUIButton* page0 = Part(kPageButton0);
    CGUIButton* page1 = Part(kPageButton1);
    CGUIButton* slider = Part(kSlider);
    // Page area, thumb and page area fill the track without a gap. With buttons of 11, a track of
    // 178, an offset of 50 and a thumb of 10, the first page area covers 11 to 61, the thumb 61 to
    // 71 and the second page area 71 to 189, where the last button begins.
    const int start = axes.Along(button0);
    axes.SetAlongPos(page0, start);
    axes.SetAlong(page0, m_thumbOffset);
    axes.SetAlongPos(page1, SaturateInt(int64_t{start} + m_thumbLength + m_thumbOffset));
    // Held at 0 or above, since a thumb longer than the track would make the rest negative.
    axes.SetAlong(page1, SaturateInt(std::max<int64_t>(0, int64_t{m_trackLength} - m_thumbLength - m_thumbOffset)));
    axes.SetAlongPos(slider, SaturateInt(int64_t{start} + m_thumbOffset));
    axes.SetAlong(slider, m_thumbLength);
    Invalidate(false);
    OnStateChanged();
}

void CGUITrackBar::ReportUnusableDescription() {
    // The numbers stay as the description gives them (and are written back so); the thumb
    // and the ticks take a reversed range for a range of one.
    if (m_maxValue < m_minValue)
        GuiError("Trackbar \"%s\": maximal value below the minimal value %d; it is drawn as a range of one.\n",
                 GetName().GetText(), m_minValue);
    if (m_frequency < 1) GuiError(kFrequencyNotPositive, GetName().GetText(), m_frequency);
}

// ---- Component life and input ----------------------------------------------------------------

void CGUITrackBar::Initialize() {
    // The base comes first: LayoutParts returns early while any part is missing.
    CGUIScrollBar::Initialize();
    ReportUnusableDescription();
    m_thumbLength = kMinSliderWidth;
    LayoutParts();
}

int CGUITrackBar::SetFocus(bool notify) {
    // The parts are told after the base call, so that whatever they look up about the focus is
    // already its outcome.
    const int result = CGUIScrollBar::SetFocus(notify);
    for (int i = 0; i < kPartCount; ++i)
        if (Part(i) != nullptr) Part(i)->OnStateChanged();
    return result;
}

int CGUITrackBar::KillFocus(bool notify) {
    // The order matters: the parts are released before the base gives up the focus and refreshed
    // only afterwards. The null checks allow for a call before the parts exist.
    for (int i = 0; i < kPartCount; ++i)
        if (Part(i) != nullptr) Part(i)->Release();
    const int result = CGUIScrollBar::KillFocus(notify);
    for (int i = 0; i < kPartCount; ++i)
        if (Part(i) != nullptr) Part(i)->OnStateChanged();
    return result;
}

// Returns 0 for the keys it knows and 1 for the rest. An arrow key across the bar's axis changes
// nothing but still returns 0.
int CGUITrackBar::OnKeyDown(int key, int /*b*/, int /*c*/) {
    const bool vertical = m_orientation == kVertical;
    switch (key) {
        case platform::kVkPrior: SetValue(gui_numbers::SaturatingSub(m_value, m_step)); return 0;
        // SetValue does the limiting: at 95 with a step of 10 and a limit of 100 the result is
        // 100. Saturating matters near the largest int, where a wrapped sum would be negative and
        // be clamped to the wrong end.
        case platform::kVkNext: SetValue(gui_numbers::SaturatingAdd(m_value, m_step)); return 0;
        case platform::kVkEnd: SetValue(gui_numbers::FloatToInt(m_maxPosition)); return 0;
        case platform::kVkHome: SetValue(gui_numbers::FloatToInt(m_minPosition)); return 0;
        case platform::kVkLeft: if (!vertical) SetValue(gui_numbers::SaturatingSub(m_value, 1)); return 0;
        case platform::kVkRight: if (!vertical) SetValue(gui_numbers::SaturatingAdd(m_value, 1)); return 0;
        case platform::kVkUp: if (vertical) SetValue(gui_numbers::SaturatingSub(m_value, 1)); return 0;
        case platform::kVkDown: if (vertical) SetValue(gui_numbers::SaturatingAdd(m_value, 1)); return 0;
        default: return 1;
    }
}

void CGUITrackBar::SetValueAndNotify(int value) {
    // The value is stored first, so whoever is notified reads the clamped result. The notification
    // is sent even when clamping left the value where it was.
    SetValue(value);
    NotifyChanged();
}

void CGUITrackBar::OnSliderMoved(CGUICmdTarget* /*sender*/) {
    // A thumb as long as the track has nowhere to go, so the mouse cannot change the value.
    if (m_trackLength <= m_thumbLength) return;
    const SAxes axes{m_orientation == kVertical};
    CGUIButton* button0 = Part(kScrollButton0);
    CGUIButton* button1 = Part(kScrollButton1);
    if (button0 == nullptr || button1 == nullptr) return;
    const int mouse = axes.vertical ? GetMouseY() : GetMouseX();
    const int origin = axes.vertical ? GetAbsPosY() : GetAbsPosX();
    // Distance of the mouse from the start of the track, in 64 bits; it is negative when the mouse
    // is before the track.
    const int64_t d = int64_t{mouse} - axes.Along(button0) - origin;
    const int64_t free = int64_t{axes.Along(this)} - axes.Along(button1) - axes.Along(button0) - m_thumbLength;
    if (free <= 0) return;
    // The reverse of ThumbOffsetOf. On a bar of 200 with buttons of 11 and a thumb of 10 the free
    // length is 168; a mouse 42 into the track in a range of 0 to 400 gives 42 * 400 / 168 = 100.
    // Distances outside the track give values outside the range, which SetValue clamps.
    const double value = static_cast<double>(d) * (static_cast<double>(m_maxValue) - m_minValue) /
                             static_cast<double>(free) + m_minValue;
    SetValueAndNotify(gui_numbers::FloatToInt(value));
}

void CGUITrackBar::PageBack(CGUICmdTarget* sender) {
    // A click on a page area moves the value to the mouse instead of by a page, which is why
    // PageForward can share this code: the mouse place alone decides the direction.
    if (!m_nothingToScroll) OnSliderMoved(sender);
}

void CGUITrackBar::PageForward(CGUICmdTarget* sender) { PageBack(sender); }

void CGUITrackBar::LineBack(CGUICmdTarget* /*sender*/) {
    // The scroll buttons move by m_step, as Page Up and Page Down do; the arrow keys move by 1.
    if (!m_nothingToScroll) SetValueAndNotify(gui_numbers::SaturatingSub(m_value, m_step));
}

void CGUITrackBar::LineForward(CGUICmdTarget* /*sender*/) {
    if (!m_nothingToScroll) SetValueAndNotify(gui_numbers::SaturatingAdd(m_value, m_step));
}

// Ignored, because the range here comes from the minimal and maximal values and not from the
// length of a scrolled area.
void CGUITrackBar::SetScrollAreaLength(int /*length*/) {}

void CGUITrackBar::MoveAndResize(int dx, int dy, int dw, int dh, bool fromCurrent) {
    MoveAndResizeTrack(dx, dy, dw, dh, fromCurrent);
}

// ---- Drawing ---------------------------------------------------------------------------------

void CGUITrackBar::Draw() {
    if (m_canvas == nullptr) m_canvas = new CCanvas;
    m_canvas->Clear();
    if (m_dummyStyle == kStyleNoDummy) return;
    const float w = static_cast<float>(m_width);
    const float h = static_cast<float>(m_height);
    float face[3];
    GetWinColor(kBtnFace, face);
    m_canvas->SetColor(face[0], face[1], face[2]);
    const float a[3] = {0, 0, 0}, b[3] = {w, 0, 0}, c[3] = {w, h, 0}, d[3] = {0, h, 0};
    m_canvas->AddQuad(a, b, c, d);
    m_canvas->SetColor(0, 0, 0);
    if (HasFocus()) {
        const float p[4][3] = {{-1, 0, 0}, {w, 0, 0}, {w, h, 0}, {-1, h, 0}};
        m_canvas->AddLine(p[0], p[1]);
        m_canvas->AddLine(p[0], p[3]);
        m_canvas->AddLine(p[1], p[2]);
        m_canvas->AddLine(p[2], p[3]);
    }
    // Ticks over an empty range are drawn as over the range of one above it, which the bar
    // keeps from then on. Above the largest int there is none: that range stays empty and is
    // drawn as one wide all the same.
    if (m_visibleTicks && m_maxValue == m_minValue) m_maxValue = gui_numbers::SaturatingAdd(m_minValue, 1);
    CGUIButton* slider = Part(kSlider);
    CGUIButton* button0 = Part(kScrollButton0);
    CGUIButton* button1 = Part(kScrollButton1);
    // As long as the parts are missing, no ticks are drawn, because their place depends on the
    // sizes of the parts.
    if (m_visibleTicks && slider != nullptr && button0 != nullptr && button1 != nullptr) {
        const SAxes axes{m_orientation == kVertical};
        using gui_numbers::SaturateInt;
        // The same free length the thumb travels: 200 - 11 - 10 - 11 = 168.
        const int length =
            SaturateInt(int64_t{axes.Along(this)} - axes.Along(button1) - m_thumbLength - axes.Along(button0));
        // What the parts leave across the bar, less one pixel: 20 - 15 - 1 = 4.
        const int tickLength = SaturateInt(int64_t{axes.Across(this)} - axes.Across(slider) - 1);
        const int across = m_invertion ? SaturateInt(int64_t{axes.Across(slider)} - 1) : 2;
        // Half the thumb is added so that a tick at offset o marks the middle of a thumb at offset
        // o: with a button of 11 and a thumb of 10 the first tick is at 16.
        const int first = SaturateInt(int64_t{m_thumbLength} / 2 + axes.Along(button0));
        AddTicks(length, static_cast<float>(first), static_cast<float>(across), static_cast<float>(tickLength),
                 axes.vertical);
    }
    m_canvas->Upload();
}

// Draws one-pixel quads at the offsets of every m_frequency-th value, counted from the minimum,
// and a closing one at the end of the length. With a length of 168, a range of 100 and a frequency
// of 25 the loop draws at 0, 42, 84 and 126; the next offset is 168, which ends the loop and is
// left to the closing tick.
void CGUITrackBar::AddTicks(int length, float first, float across, float tickLength, bool vertical) {
    const auto tick = [&](int64_t o) {
        const float along = first + static_cast<float>(o);
        if (vertical) {
            const float p[4][3] = {{across, along, 0}, {across + tickLength, along, 0},
                                   {across + tickLength, along + 1, 0}, {across, along + 1, 0}};
            m_canvas->AddQuad(p[0], p[1], p[2], p[3]);
        } else {
            const float p[4][3] = {{along, across, 0}, {along + 1, across, 0}, {along + 1, across + tickLength, 0},
                                   {along, across + tickLength, 0}};
            m_canvas->AddQuad(p[0], p[1], p[2], p[3]);
        }
    };
    if (length > 0) {
        // frequency x k x length outgrows 64 bits on long bars whose range spans the ints: the
        // products are formed in 128. k and the offsets stay far within 64 bits.
        using Wide = __int128;
        const int64_t range = RangeWidth();
        const int64_t frequency = std::max(m_frequency, 1);
        const Wide valuesPerTickSpan = Wide{frequency} * length;
        int count = 0;
        for (int64_t k = 0;;) {
            const int64_t o = static_cast<int64_t>(valuesPerTickSpan * k / range);
            if (o >= length) break;
            // Counted before drawing, so the loop draws at most kTickLimit - 1 ticks.
            if (++count >= kTickLimit) {
                NUK_ASSERT_RLS(vertical ? "To many ticks on vertical trackbar" : "To many ticks on horizontal trackbar");
                break;
            }
            tick(o);
            // Ticks closer than a pixel land where one is drawn already: the next one drawn is
            // the first whose offset passes o, so a wide range costs the bar's length in
            // quads, not its values.
            const int64_t nextPixel =
                static_cast<int64_t>((Wide{o + 1} * range + valuesPerTickSpan - 1) / valuesPerTickSpan);
            // With a length of 100, a range of 1000 and a frequency of 1, the tick at offset 0 is
            // followed by k = 10, the first to reach offset 1. For ticks far apart k + 1 is the
            // larger or equal choice, and it guarantees that the loop moves on.
            k = std::max(k + 1, nextPixel);
        }
    }
    // The end of the range gets its tick even when the frequency does not divide the range. For a
    // length of 0 or less it is the only one.
    tick(length);
}

// ---- Descriptions and reports ----------------------------------------------------------------

int CGUITrackBar::ReadProperty(LoadStream* stream) {
    stream->SetKeywords(kReadWords, kIds, nullptr, 13);
    // Every number keeps whatever int the description gives.
    const auto number = [stream] { return gui_numbers::ReadWholeInt(*stream); };
    // The fields are assigned directly and not through the setters, so the order of the keywords
    // does not matter: with a current maximum of 100, SetMinimalValue would turn a minimum of 500
    // into 99 before the new maximum was read. Clamping and layout are left to later calls.
    switch (stream->GetKey()) {
        case kRdUpDown:
        case kRdVertical: m_orientation = kVertical; return 1;
        case kRdLeftRight:
        case kRdHorizontal: m_orientation = kHorizontal; return 1;
        case kRdScrollButtons: m_scrollButtons = stream->GetBool(); return 1;
        case kRdFrequency: m_frequency = number(); return 1;
        case kRdMinValue: m_minValue = number(); return 1;
        case kRdMaxValue: m_maxValue = number(); return 1;
        case kRdMinTrackValue: m_minPosition = static_cast<float>(number()); return 1;
        case kRdMaxTrackValue: m_maxPosition = static_cast<float>(number()); return 1;
        case kRdSliderWidth: m_thumbLength = number(); return 1;
        case kRdInvertion: m_invertion = stream->GetBool(); return 1;
        case kRdVisibleTicks: m_visibleTicks = stream->GetBool(); return 1;
        default: return 0;
    }
}

int CGUITrackBar::WriteTypeKeyword(SaveStream* stream) {
    stream->SetKeywords(kTypeWords, kIds, nullptr, 1);
    stream->WriteKey(1);
    return 1;
}

int CGUITrackBar::SaveProperties(SaveStream* stream) {
    stream->SetKeywords(kWriteWords, kIds, nullptr, 11);
    // Any orientation other than vertical is written as HORIZONTAL.
    stream->WriteKeyLine(m_orientation == kVertical ? kWrVertical : kWrHorizontal);
    stream->WriteKeyBoolLine(kWrScrollButtons, m_scrollButtons);
    stream->WriteKeyIntLine(kWrFrequency, m_frequency);
    stream->WriteKeyIntLine(kWrMinValue, m_minValue);
    stream->WriteKeyIntLine(kWrMaxValue, m_maxValue);
    stream->WriteKeyIntLine(kWrMinTrackValue, GetMinimalPosition());
    stream->WriteKeyIntLine(kWrMaxTrackValue, GetMaximalPosition());
    stream->WriteKeyIntLine(kWrSliderWidth, m_thumbLength);
    stream->WriteKeyBoolLine(kWrInvertion, m_invertion);
    stream->WriteKeyBoolLine(kWrVisibleTicks, m_visibleTicks);
    // Continues with CGUIControl directly, so CGUIScrollBar's own SaveProperties is not run.
    return CGUIControl::SaveProperties(stream);
}

CMemUsageList& CGUITrackBar::GetMemUsage(CMemUsageList& list) {
    CGUIScrollBar::GetMemUsage(list);
    list.AddEntry(48, "GUIScrollBar", false);
    if (Part(kSlider) != nullptr) Part(kSlider)->GetMemUsage(list);
    return list;
}

// ---- Editor properties -----------------------------------------------------------------------

CGUIProperty* CGUITrackBar::FindProperty(const char* name) {
    // The bar's own entries are searched before those of CGUIScrollBar, so they win when a name
    // occurs in both.
    CGUIProperty* property = FindGUIProperty(m_trackProperties, name);
    return property != nullptr ? property : CGUIScrollBar::FindProperty(name);
}

nuk::CVector<CGUIPropertyDesc*>& CGUITrackBar::AppendPropertyDescs(nuk::CVector<CGUIPropertyDesc*>& list) {
    AppendGUIPropertyDescs(m_trackProperties, list);
    return CGUIScrollBar::AppendPropertyDescs(list);
}

void CGUITrackBar::BuildEditorPropertyList() {
    // The entries go through the setters and not to the fields, so an edit gets the same limits
    // and layout as a call from code. They stay in m_trackProperties until ClearPropertyList,
    // which the destructor calls.
    const auto add = [this](CGUIProperty* property) { m_trackProperties.Insert(m_trackProperties.end(), 1, property); };
    add(CGUIProperty::Bool("Scroll buttons", [this](bool f) { SetScrollButtons(f); }, [this] { return m_scrollButtons; }));
    add(CGUIProperty::Int("Frequency", [this](int v) { SetFrequency(v); }, [this] { return m_frequency; }));
    add(CGUIProperty::Int("Minimal value", [this](int v) { SetMinimalValue(v); }, [this] { return m_minValue; }));
    add(CGUIProperty::Int("Maximal value", [this](int v) { SetMaximalValue(v); }, [this] { return m_maxValue; }));
    add(CGUIProperty::Int("Actual value", [this](int v) { SetValue(v); }, [this] { return m_value; }));
    add(CGUIProperty::Int("Slider width", [this](int v) { SetSliderWidth(v); }, [this] { return m_thumbLength; }));
    add(CGUIProperty::Bool("Invertion", [this](bool f) { SetInvertion(f); }, [this] { return m_invertion; }));
    add(CGUIProperty::Bool("VisibleTicks", [this](bool f) { SetVisibleTicks(f); }, [this] { return m_visibleTicks; }));
    add(CGUIProperty::Int("Step", [this](int v) { SetStep(v); }, [this] { return m_step; }));
    add(CGUIProperty::Int("Minimal position", [this](int v) { SetMinimalPosition(v); },
                          [this] { return GetMinimalPosition(); }));
    add(CGUIProperty::Int("Maximal position", [this](int v) { SetMaximalPosition(v); },
                          [this] { return GetMaximalPosition(); }));
}

void CGUITrackBar::ClearPropertyList() { ClearGUIPropertyList(m_trackProperties); }
