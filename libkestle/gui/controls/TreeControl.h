#pragma once
// CGUITreeControl (type keyword TREE_CONTROL): the item of a tree view. The tree view copies
// one from a template for every node it shows and points it at the node (its user data). It
// draws the tree's guide lines and the node's expand box with its "+" or "-", and toggles
// the node when the box is pressed or the item is pressed twice within half a second.
// CGUITextTreeControl is the same control in text tree views; with DUMMY_STYLE 8 it leaves
// its canvas as it is.
//
// Tree controls exist only inside tree views: the window loader has no TREE_CONTROL type; a
// tree view reads the entries itself and makes the class of its own variant.
//
// Geometry, for a node of depth d (top-level nodes d = 1) in an item h pixels high, with
// m = h / 2: the node's guide column is (d - 1) x 8 + 8, its box spans x (d - 1) x 8 + 4 ..
// + 12 and y m - 4 .. m + 4, and its stub ends at (d - 1) x 8 + 16, the children's column.

#include "libkestle/gui/Control.h"

class CGUITreeNode;

class CGUITreeControl : public CGUIControl {
public:
    static constexpr int kIndent = 8;
    static constexpr int kDoublePressMs = 500;

    explicit CGUITreeControl(CGUIWnd* parent);
    // The control's settings; no press remembered.
    CGUITreeControl(const CGUITreeControl& other);
    ~CGUITreeControl() override;

    GUI_CLASS_IDENTITY_DECL;
    // A press on the box toggles the node; so does a second press within half a second.
    // Always 1.
    int OnLButtonDownClick(int x, int y) override;
    // The command target turns a second press within the double-click time into a double
    // click: it is the same press here (so a double click on the item toggles it).
    int OnLButtonDblClick(int x, int y) override { return OnLButtonDownClick(x, y); }
    // The selected look follows the selection.
    void OnStateChanged() override;
    void Draw() override;
    // An item out of view is drawn when it comes into view: a long tree pays for the items
    // it shows, not for those it holds.
    void UpdateCanvas() override;
    int WriteTypeKeyword(SaveStream* stream) override;
    CGUIControl* Clone() override;

    // Background, guide lines, box and sign on the canvas (uploaded when upload is set).
    void DrawTree(bool upload);
    // The node shown (null for a template or an item whose node is gone).
    CGUITreeNode* GetNode() const;
    int GetLastClickTime() const { return m_lastClickTime; }

protected:
    int m_lastClickTime = 0;  // GUI milliseconds of the last press that did not toggle; 0: none

private:
    // Where the item and its parent's clipping stood when its drawing was put off.
    struct SViewPlace {
        int x, y, width, height, clipX, clipY, clipWidth, clipHeight;
        bool operator==(const SViewPlace&) const = default;
    };

    void DrawNodeLines(const CGUITreeNode& node, float h);
    void Toggle(CGUITreeNode& node);
    bool m_drawnSelected = false;
    bool m_drawDeferred = false;  // out of view with its canvas due
    SViewPlace m_deferredAt = {};
};

class CGUITextTreeControl : public CGUITreeControl {
public:
    explicit CGUITextTreeControl(CGUIWnd* parent) : CGUITreeControl(parent) {}
    CGUITextTreeControl(const CGUITextTreeControl& other) : CGUITreeControl(other) {}

    GUI_CLASS_IDENTITY_DECL;
    // Nothing at all with DUMMY_STYLE 8 (the canvas keeps what it held).
    void Draw() override;
    CGUIControl* Clone() override;
};
