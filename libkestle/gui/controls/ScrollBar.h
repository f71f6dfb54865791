#pragma once
// CGUIScrollBar (type keyword SCROLLBAR): turns a position between 0 and 1 into the place of
// a thumb on a track and back. It owns five parts, children with fixed names: the slider
// "_Slider", the scroll buttons "_ScrollButton0" / "_ScrollButton1" (one line back and
// forward) and the page buttons "_PageButton0" / "_PageButton1" (one page). The parts report
// through the notification table; the scroll bar changes its position and tells its parent 3.
// It places only the slider and the page buttons, relative to page button 0.

#include "libkestle/gui/Control.h"
#include "libkestle/gui/GUINumbers.h"
#include "libkestle/gui/NotifyHandler.h"

class CGUIButton;
class CGUISlider;
class CGUISBButton;

class CGUIScrollBar : public CGUIControl {
public:
    enum { kHorizontal = 0, kVertical = 1 };
    // A thumb without a window model is never shorter than this.
    static constexpr int kMinThumbLength = 5;

    explicit CGUIScrollBar(CGUIWnd* parent);
    // Settings copied; the parts are found again among the copied children by name.
    CGUIScrollBar(const CGUIScrollBar& other);
    ~CGUIScrollBar() override;

    GUI_CLASS_IDENTITY_DECL;
    CGUIProperty* FindProperty(const char* name) override;
    nuk::CVector<CGUIPropertyDesc*>& AppendPropertyDescs(nuk::CVector<CGUIPropertyDesc*>& list) override;
    // "Scroll area length".
    void BuildEditorPropertyList() override;
    void ClearPropertyList() override;
    // The parts' notifications through the table; others go on to the parent.
    bool OnChildNotify(const char* childName, int code, CGUICmdTarget* sender) override;
    // Slider size 1, position 0.
    void Initialize() override;
    // Creates the parts that are still missing.
    void OnPreInitialize() override;
    // SLIDER, SCROLL_BUTTON0/1, PAGE_BUTTON0/1: a new part read from the stream.
    int LoadControlFromStream(LoadStream* stream) override;
    // Orientation keywords and SCROLL_AREA_LENGTH; 0 for any other keyword.
    int ReadProperty(LoadStream* stream) override;
    int WriteTypeKeyword(SaveStream* stream) override;
    int SaveProperties(SaveStream* stream) override;
    // The existing parts in their fixed order.
    int SaveControls(SaveStream* stream) override;
    CMemUsageList& GetMemUsage(CMemUsageList& list) override;
    // The parts follow across the bar; the track follows along it.
    void MoveAndResize(int dx, int dy, int dw, int dh, bool fromCurrent) override;
    CGUIControl* Clone() override;

    // ---- Operations of this level, in their order ----------------------------------------
    virtual void ClearNotifyHandlers();
    virtual void BindNotifyHandlers();
    // The track length (no re-layout).
    virtual void SetScrollAreaLength(int length);
    virtual void OnSliderMoved(CGUICmdTarget* sender);
    virtual void PageBack(CGUICmdTarget* sender);
    virtual void PageForward(CGUICmdTarget* sender);
    virtual void LineBack(CGUICmdTarget* sender);
    virtual void LineForward(CGUICmdTarget* sender);
    // A part other than the slider was let go: the slider is released.
    virtual void OnPartReleased(CGUICmdTarget* sender);

    // ---- For owners ----------------------------------------------------------------------
    float GetPosition() const { return m_position; }
    // Clamped to 0..1; places the thumb; notifies nothing.
    void SetPosition(float position);
    void SetLineStep(float step) { m_lineStep = step; }
    void SetPageStep(float step) { m_pageStep = step; }
    float GetLineStep() const { return m_lineStep; }
    float GetPageStep() const { return m_pageStep; }
    void SetDragAnchor(float anchor) { m_dragAnchor = anchor; }
    float GetDragAnchor() const { return m_dragAnchor; }
    // The thumb's share of the track.
    void SetSliderSize(float fraction);
    void SetOrientation(int orientation) { m_orientation = orientation; }
    int GetOrientation() const { return m_orientation; }
    int GetScrollAreaLength() const { return m_trackLength; }
    int GetThumbOffset() const { return m_thumbOffset; }
    int GetThumbLength() const { return m_thumbLength; }
    void SetNothingToScroll(bool flag) { m_nothingToScroll = flag; }
    bool IsNothingToScroll() const { return m_nothingToScroll; }
    // Places the slider and the page buttons.
    void UpdateLayout();

    CGUISlider* GetSlider() const;
    // i 0 or 1.
    CGUISBButton* GetScrollButton(int i) const;
    CGUISBButton* GetPageButton(int i) const;

protected:
    // Notification 3 to the parent with this scroll bar as sender.
    void NotifyChanged();
    // One line or page step.
    void Step(float delta);
    // The bar moves and resizes; unless that is refused (the track would vanish) or stuck,
    // the parts follow across the bar, scroll button 1 moves along it and the track grows.
    void MoveAndResizeTrack(int dx, int dy, int dw, int dh, bool fromCurrent);
    int FreeLength() const { return gui_numbers::SaturatingSub(m_trackLength, m_thumbLength); }
    // The parts in their fixed order: slider, scroll buttons 0 and 1, page buttons 0 and 1.
    enum { kSlider, kScrollButton0, kScrollButton1, kPageButton0, kPageButton1, kPartCount };
    CGUIButton* Part(int i) const { return m_parts[i]; }

    GUIPropertyList m_scrollProperties;  // owned, editor mode only
    GUINotifyTable m_notifyTable;        // owned
    int m_orientation = kHorizontal;
    float m_position = 0.0f;
    float m_dragAnchor = 0.0f;
    float m_lineStep = 0.05f;
    float m_pageStep = 0.1f;
    int m_trackLength = 0;
    int m_thumbOffset = 0;
    int m_thumbLength = 0;
    bool m_nothingToScroll = false;
    CGUIButton* m_parts[kPartCount] = {};  // children, owned through the child list

private:
    static CGUIButton* NewPart(int i, CGUIWnd* parent);
    void FindParts();
    // part takes slot i under its fixed name; a part it replaces leaves the children and is
    // deleted.
    void ReplacePart(int i, CGUIButton* part, bool initialize);
};
