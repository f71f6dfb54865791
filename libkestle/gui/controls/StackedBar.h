#pragma once
// CGUIStackedBar (type keyword STACKEDBAR): segments, read as BAR children, laid side by side
// along the bar, each taking a share (a percentage) of its length. Initialisation gives every
// segment the same share. A segment is a plain control drawn by its window model (the model's
// tile count then becomes the segment's length) or by its dummy style (its width). With
// DRAW_NOTHING_WHEN_ZERO a segment whose model repeats its middle part zero times takes no
// room at all.

#include "libkestle/gui/Control.h"

class CGUIStackedBar : public CGUIControl {
public:
    explicit CGUIStackedBar(CGUIWnd* parent);
    // Settings and shares copied; each segment is the copy's own child.
    CGUIStackedBar(const CGUIStackedBar& other);
    ~CGUIStackedBar() override;

    GUI_CLASS_IDENTITY_DECL;
    // Applies DRAW_NOTHING_WHEN_ZERO to the segments, the control's initialisation, then equal
    // shares.
    void Initialize() override;
    // BAR: a new segment after the others. -1 when the segment's body fails to load; 0 for
    // any other keyword.
    int LoadControlFromStream(LoadStream* stream) override;
    // DRAW_NOTHING_WHEN_ZERO; 0 for any other keyword.
    int ReadProperty(LoadStream* stream) override;
    int WriteTypeKeyword(SaveStream* stream) override;
    int SaveProperties(SaveStream* stream) override;
    // The segments in order as BAR blocks.
    int SaveControls(SaveStream* stream) override;
    CMemUsageList& GetMemUsage(CMemUsageList& list) override;
    CGUIControl* Clone() override;

    // Gives every segment the share 100 / n percent; when a share changed the segments are
    // laid out again.
    void EqualizeSegments();
    // Places and sizes the segments by their shares while a layout is pending: along the
    // width, or down the height when the first segment's window model runs top-down.
    void LayoutSegments();

    int GetSegmentCount() const { return static_cast<int>(m_segments.Size()); }
    // i within 0..GetSegmentCount()-1.
    CGUIControl* GetSegment(int i) const { return m_segments[static_cast<unsigned>(i)]->control; }
    float GetSegmentShare(int i) const { return m_segments[static_cast<unsigned>(i)]->percentage; }
    bool GetDrawNothingWhenZero() const { return m_drawNothingWhenZero; }
    void SetDrawNothingWhenZero(bool flag) { m_drawNothingWhenZero = flag; }
    bool IsLayoutPending() const { return m_layoutPending; }

private:
    struct SSegment {
        CGUIControl* control;  // a child, owned through the child list
        float percentage;
    };
    // Whether the segments run down the height (the first segment's model runs top-down).
    bool RunsDown() const;

    nuk::CVector<SSegment*> m_segments;  // the records owned
    bool m_drawNothingWhenZero = false;
    bool m_layoutPending = false;
};
