#pragma once
// CGUITrackBar (type keyword TRACKBAR): a slider for an integer value between a minimal and
// a maximal value, with optional tick lines. A scroll bar whose five parts it lays out
// itself: the scroll buttons at both ends (they may be hidden), the track between them, the
// slider at the value. Dragging the slider or clicking the track puts the slider's near edge
// at the mouse; the scroll buttons step; the keyboard moves the value too. Changes by the
// mouse and the buttons are told to the parent with 3, keyboard changes are not.

#include <cstdint>

#include "libkestle/gui/GUINumbers.h"
#include "libkestle/gui/controls/ScrollBar.h"

class CGUITrackBar : public CGUIScrollBar {
public:
    static constexpr int kMinSliderWidth = 6;
    // Ticks drawn before the drawing gives up on a bar (each further one is reported).
    static constexpr int kTickLimit = 100000;

    explicit CGUITrackBar(CGUIWnd* parent);
    // Settings copied; the value starts at 0.
    CGUITrackBar(const CGUITrackBar& other);
    ~CGUITrackBar() override;

    GUI_CLASS_IDENTITY_DECL;
    CGUIProperty* FindProperty(const char* name) override;
    nuk::CVector<CGUIPropertyDesc*>& AppendPropertyDescs(nuk::CVector<CGUIPropertyDesc*>& list) override;
    void BuildEditorPropertyList() override;
    void ClearPropertyList() override;
    // The scroll bar's initialisation, a six-pixel slider and the layout; a range or
    // frequency a description gave that ticks cannot follow is reported (and kept).
    void Initialize() override;
    int SetFocus(bool notify) override;
    int KillFocus(bool notify) override;
    // Page Up/Down by the step, Home/End to the bounds, the arrows of the orientation by
    // one: consumed (0); any other key 1.
    int OnKeyDown(int key, int b, int c) override;
    // The face, the focus lines and the ticks. Drawn with ticks, an empty range becomes the
    // range of one above its minimal value, and stays so.
    void Draw() override;
    int ReadProperty(LoadStream* stream) override;
    int WriteTypeKeyword(SaveStream* stream) override;
    int SaveProperties(SaveStream* stream) override;
    CMemUsageList& GetMemUsage(CMemUsageList& list) override;
    // As the scroll bar, without its re-layout: the next setter lays the parts out.
    void MoveAndResize(int dx, int dy, int dw, int dh, bool fromCurrent) override;
    CGUIControl* Clone() override;
    // The track length follows from the layout: nothing.
    void SetScrollAreaLength(int length) override;
    // The value from the mouse: the slider's near edge goes where the mouse is.
    void OnSliderMoved(CGUICmdTarget* sender) override;
    void PageBack(CGUICmdTarget* sender) override;
    void PageForward(CGUICmdTarget* sender) override;
    // One step back or forward.
    void LineBack(CGUICmdTarget* sender) override;
    void LineForward(CGUICmdTarget* sender) override;

    // ---- Value and range -----------------------------------------------------------------
    // Bounded by the minimal and maximal position; places the slider.
    void SetValue(int value);
    int GetValue() const { return m_value; }
    void SetMinimalValue(int value);
    int GetMinimalValue() const { return m_minValue; }
    void SetMaximalValue(int value);
    int GetMaximalValue() const { return m_maxValue; }
    void SetMinimalPosition(int value);
    int GetMinimalPosition() const { return gui_numbers::FloatToInt(m_minPosition); }
    void SetMaximalPosition(int value);
    int GetMaximalPosition() const { return gui_numbers::FloatToInt(m_maxPosition); }
    void SetStep(int step);
    int GetStep() const { return m_step; }
    // One tick every frequency values; one below 1 is kept, reported, and ticks are drawn
    // as for 1.
    void SetFrequency(int frequency);
    int GetFrequency() const { return m_frequency; }
    void SetInvertion(bool flag);
    bool GetInvertion() const { return m_invertion; }
    void SetVisibleTicks(bool flag);
    bool GetVisibleTicks() const { return m_visibleTicks; }
    void SetScrollButtons(bool flag);
    bool GetScrollButtons() const { return m_scrollButtons; }
    // The thumb length: at least 6, at most the room between the scroll buttons.
    void SetSliderWidth(int width);
    int GetSliderWidth() const { return m_thumbLength; }
    // Places the five parts.
    void LayoutParts();

private:
    void SetValueAndNotify(int value);
    // The thumb offset of value on the current track.
    int ThumbOffsetOf(int value) const;
    // The value range as a divisor: never 0 or below, and exact over the whole int range.
    int64_t RangeWidth() const;
    int ClampToPositions(int value) const;
    void ReportUnusableDescription();
    // One-pixel ticks from first along the bar (across at across, tickLength long): one every
    // frequency values over length pixels, at most one per pixel, and one at the end.
    void AddTicks(int length, float first, float across, float tickLength, bool vertical);

    GUIPropertyList m_trackProperties;  // owned, editor mode only
    bool m_invertion = false;
    bool m_visibleTicks = true;
    bool m_scrollButtons = false;
    int m_frequency = 10;
    float m_minPosition = 0.0f;
    float m_maxPosition = 100.0f;
    int m_minValue = 0;
    int m_maxValue = 100;
    int m_value = 0;
    int m_step = 1;
};
