#pragma once
// CGUIDraggingEdge (type keyword DRAGGING_EDGE): a resize handle on one edge or corner of its
// parent window. Held with the left button and moved, it resizes the parent (and moves it,
// for the top and left edges) within the parent's minimal and maximal size; when the parent
// changes size, the handle follows its edge. It draws as a plain control.

#include "libkestle/gui/Control.h"

class CGUIDraggingEdge : public CGUIControl {
public:
    enum {
        kTop = 0,
        kBottom = 1,
        kLeft = 2,
        kRight = 3,
        kTopLeft = 4,
        kTopRight = 5,
        kBottomLeft = 6,
        kBottomRight = 7
    };

    // A bottom-right corner strip, resized with its parent.
    explicit CGUIDraggingEdge(CGUIWnd* parent);
    CGUIDraggingEdge(const CGUIDraggingEdge& other);
    ~CGUIDraggingEdge() override;

    GUI_CLASS_IDENTITY_DECL;
    // Starts a resize: the parent's requested size becomes its size, the press point the
    // last point.
    void OnLButtonDown(int x, int y) override;
    // Resizes the parent by the mouse's move since the last point (see the edge table in
    // DraggingEdge.cpp).
    void OnDrift(int x, int y, bool inside) override;
    // Follows the parent's size change dw, dh along the handle's edge; dx and dy are not
    // used.
    void MoveAndResize(int dx, int dy, int dw, int dh, bool fromCurrent) override;
    // TOP, BOX_EDGE, BOTTOM, LEFT, RIGHT, TOP_LEFT, TOP_RIGHT, BOTTOM_LEFT, BOTTOM_RIGHT; 0 for
    // any other keyword.
    int ReadProperty(LoadStream* stream) override;
    int WriteTypeKeyword(SaveStream* stream) override;
    // BOX_EDGE when set, the edge's keyword, then the control's properties.
    int SaveProperties(SaveStream* stream) override;
    CGUIControl* Clone() override;

    int GetEdge() const { return m_edge; }
    void SetEdge(int edge) { m_edge = edge; }
    bool IsBoxEdge() const { return m_boxEdge; }
    void SetBoxEdge(bool box) { m_boxEdge = box; }

private:
    CGUIWnd* ParentWnd();
    // With a box: centred on the parent's width (horizontal) or height.
    void CentreOnParent(bool horizontal);

    int m_edge = kBottomRight;
    bool m_boxEdge = false;
};
