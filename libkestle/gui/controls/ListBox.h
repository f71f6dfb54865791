#pragma once
// CGUIListBox (type keyword LISTBOX): a scrolling list of items. Two fixed children: the
// scroll panel "_ScrollPanel" (its children are the items, its templates the item patterns)
// and the scroll bar "_ScrollBar". Items are ordinary controls of any kind; the visible ones
// are stacked along the list's axis (top to bottom when vertical, left to right when
// horizontal) and moved by the scroll bar's position. Hidden items take no room and are
// skipped by layout and navigation but keep their index. The selection is the scroll panel's
// focused child, shown selected; a change of it reaches the list box's parent as code 3 with
// the item. New items are copies of a template of the scroll panel, found by name.
//
// The scroll bar position p (0 .. 1) stands for an offset of p x (total - visible) pixels: a
// line step is one average item, a page step one visible length.
//
// After changing items or their sizes an owner calls UpdateScrollBar and LayoutItems (or
// Refresh). Between such changes a scroll moves only the items that are or were in view:
// the lengths measured last are kept, so scrolling does not cost in proportion to the items
// out of view.

#include <vector>

#include "libkestle/gui/Control.h"
#include "libkestle/gui/NotifyHandler.h"

class CGUIScrollBar;
class CGUIScrollPanel;

class CGUIListBox : public CGUIControl {
public:
    enum { kVertical = 0, kHorizontal = 1 };
    static constexpr int kMinSize = 30;

    // No scroll panel or scroll bar yet: a description gives them, or initialisation makes
    // them.
    explicit CGUIListBox(CGUIWnd* parent);
    // Orientation and auto-hide copied; no selection; the parts found again among the copied
    // children by name.
    CGUIListBox(const CGUIListBox& other);
    ~CGUIListBox() override;

    GUI_CLASS_IDENTITY_DECL;
    CGUIProperty* FindProperty(const char* name) override;
    nuk::CVector<CGUIPropertyDesc*>& AppendPropertyDescs(nuk::CVector<CGUIPropertyDesc*>& list) override;
    // "ScrollbarAutoHides".
    void BuildEditorPropertyList() override;
    void ClearPropertyList() override;
    // Not before initialisation. The table's first match runs and answers true; anything
    // else goes on to the parent and answers false.
    bool OnChildNotify(const char* childName, int code, CGUICmdTarget* sender) override;
    // Checks the two parts, applies a deferred AUTO_RESIZE, makes every item and template a
    // graphics root, measures and lays out.
    void Initialize() override;
    // Makes the scroll panel and the scroll bar that are still missing.
    void OnPreInitialize() override;
    // Up (positive) one line back, down one line forward; 0.
    int OnMouseWheel(int delta) override;
    // Window colour 0 inside; a black frame only while focused.
    void Draw() override;
    int LoadFromStream(LoadStream* stream) override;
    // SCROLLPANEL and SCROLLBAR become the parts; other entries are ordinary children.
    int LoadControlFromStream(LoadStream* stream) override;
    // HORIZONTAL, VERTICAL, SCROLLBAR_HIDES_WHEN_NOT_NEEDED; 0 for any other keyword.
    int ReadProperty(LoadStream* stream) override;
    int WriteTypeKeyword(SaveStream* stream) override;
    int SaveProperties(SaveStream* stream) override;
    CMemUsageList& GetMemUsage(CMemUsageList& list) override;
    // The panel follows the size; the scroll bar moves with the far edge and grows along the
    // cross axis; then measure and lay out.
    void MoveAndResize(int dx, int dy, int dw, int dh, bool fromCurrent) override;
    // Deferred while loading; recursive reaches the panel and the scroll bar.
    void SetAutoResize(bool on, bool recursive) override;
    CGUIControl* Clone() override;

    // ---- Operations of this level, in their order ----------------------------------------
    virtual void ClearNotifyHandlers();
    // Code 3 from "_ScrollBar" runs OnScrollBarChanged, code 3 from "_ScrollPanel"
    // OnItemSelected.
    virtual void BindNotifyHandlers();
    // Lays the items out at the scroll bar's new position.
    virtual void OnScrollBarChanged(CGUICmdTarget* sender);
    // The selection follows the panel's focused child; the parent gets code 3 with sender.
    virtual void OnItemSelected(CGUICmdTarget* sender);

    // ---- Items ---------------------------------------------------------------------------
    // The panel's child at index (null outside the list or without a panel).
    CGUIControl* GetItem(int index) const;
    int GetItemCount() const;
    CGUIScrollBar* GetScrollBar() const { return m_scrollBar; }
    CGUIScrollPanel* GetScrollPanel() const { return m_scrollPanel; }
    // The index of the item within the panel's children, or -1.
    int GetItemIndex(const CGUIHierarchyObject* item) const;
    // Both forget a selection that is no longer below the item count.
    int GetSelectedIndex();
    CGUIControl* GetSelectedItem();
    // -1 clears the selection. An index outside -1 .. count - 1 is reported and ignored.
    void SetSelectedItem(int index, bool notify);
    // An item that is not one of this list's is reported and ignored.
    void SetSelectedControl(CGUIHierarchyObject* item, bool notify);
    // A copy of the template with item name, showing text (untranslated), appended; the list
    // is measured and laid out. Null, with reports, when no template has that name.
    CGUIControl* AddItem(const nuk::CStr& templateName, const nuk::CStr& itemName, const CMLString& text);
    // The same, inserted before position (appended for -1 or a position at or past the
    // count); measured and laid out only with relayout (callers adding many items pass false
    // and lay out once at the end).
    CGUIControl* AddItem(const nuk::CStr& templateName, const nuk::CStr& itemName, const CMLString& text,
                         bool relayout, bool localize, int position);
    // A copy of the template named templateName, named itemName, owned by the caller; null
    // with reports when there is no such template.
    CGUIControl* CopyItemFromTemplate(const nuk::CStr& templateName, const nuk::CStr& itemName);
    // Deletes every item (the templates stay), clears the selection, scrolls to the top.
    void RemoveAllItems();

    // ---- Scrolling -----------------------------------------------------------------------
    // position 0 .. 1 (reported outside); then measure and lay out.
    void SetScrollPosition(float position);
    // Brings item into view: to its top, or (toTop false) only as far as needed. True unless
    // item is not one of this list's (reported).
    bool ScrollToItem(CGUIHierarchyObject* item, bool toTop);
    // Measures and lays out again. Without keepOffset scrolls to the top; with it the first
    // visible pixel stays, or the end stays the end when stickToEnd and the list was there.
    void Refresh(bool keepOffset, bool stickToEnd);
    // Measures the items and sets up the scroll bar.
    void UpdateScrollBar();
    // Places the visible items at the scroll bar's position.
    void LayoutItems();
    // The items the measures have looked at so far: scrolling or selecting when no item was
    // added, removed, resized, shown or hidden looks at none.
    unsigned GetItemsMeasured() const { return m_itemsMeasured; }
    // A removal batch keeps the scroll offset of what stays (the scroll panel's RemoveControl
    // runs one per item).
    void BeginItemsRemoval();
    void EndItemsRemoval();

    // ---- Navigation (indices, -1 for none) ------------------------------------------------
    int PrevVisibleItem(int index) const;
    int NextVisibleItem(int index) const;
    int PageUpItem(int index) const;
    int PageDownItem(int index) const;
    // Select and bring into view; the new item, or null when there is none (nothing changes).
    CGUIControl* SelectPrevious(int unused, bool notify);
    CGUIControl* SelectNext(int unused, bool notify);
    CGUIControl* SelectPageUp(int unused, bool notify);
    CGUIControl* SelectPageDown(int unused, bool notify);

    // ---- Settings and measures -----------------------------------------------------------
    int GetOrientation() const { return m_orientation; }
    void SetOrientation(int orientation) { m_orientation = orientation; }
    bool GetScrollbarAutoHides() const { return m_scrollbarAutoHides; }
    void SetScrollbarAutoHides(bool flag) { m_scrollbarAutoHides = flag; }
    // As last measured.
    int GetTotalLength() const { return m_totalLength; }
    int GetVisibleLength() const { return m_visibleLength; }
    // An item's height (vertical) or width (horizontal); 0 when it is hidden.
    int GetItemLength(const CGUIHierarchyObject* item) const;
    // The items that can be seen, as indices first .. last, while the last layout still holds
    // (the items, their places and sizes, the view and the scroll offset it was made for);
    // every other item was left out of view by it. False when it does not hold or no clipping applies.
    bool GetItemsInView(int& first, int& last);

protected:
    // The selected flag of the old item cleared, the panel's focused child's set; the focused
    // index (-1 when none).
    int SyncSelection(int oldIndex);
    // The index of the first visible item from index going down (or up), -1 when none.
    int VisibleItemFrom(int index, int step) const;
    // PageUpItem / PageDownItem: step -1 or +1.
    int PageItemFrom(int index, int step) const;
    // SelectPrevious .. SelectPageDown once the target index is known.
    CGUIControl* SelectAndShow(int index, bool notify);
    // Mouse-over evaluated again for the list box, its scroll bar and panel, and of the items
    // those the last layout moved (after a measure: those in view).
    void RefreshMouseOver();

    GUINotifyTable m_notifyTable;       // owned
    GUIPropertyList m_listProperties;   // owned, editor mode only
    int m_orientation = kVertical;
    int m_savedTotal = 0;
    float m_savedPosition = 0.0f;
    int m_removalDepth = 0;
    CGUIScrollBar* m_scrollBar = nullptr;      // child "_ScrollBar"
    CGUIScrollPanel* m_scrollPanel = nullptr;  // child "_ScrollPanel"
    int m_selectedIndex = -1;
    int m_totalLength = 0;
    int m_visibleLength = 0;
    bool m_scrollbarAutoHides = false;
    bool m_loading = false;
    bool m_deferredAutoResize = false;

private:
    // What the last measure found: per item its drawable and length (0 when hidden) and the
    // running length before it; the items it placed in view; the panel's clip along the axis.
    struct SMeasuredItem {
        const CGUIHierarchyObject* item;
        CGUIDrawable* drawable;
        int length;
        int start;
    };
    // Measures the items again; true when anything differs from the last measure. Nothing
    // is looked at while the last measure holds.
    bool Remeasure();
    // True while the last measure still describes the panel's children.
    bool MeasureIsCurrent() const;
    // True while the last measure still describes the children and their lengths: no item
    // was added, removed, resized, shown or hidden since, and the orientation is the same.
    bool MeasureHolds() const;
    // Places the items at offset: after a scroll those in view now or at the last layout;
    // after a change every item whose place changed and that is or was in view.
    void PlaceItems(int offset);
    // The range of items [first, last] whose span meets [from, to).
    void ItemsMeeting(int from, int to, int& first, int& last) const;
    // Where the panel shows items or can be under the mouse, along the axis in panel
    // coordinates; false when no clipping applies (every item can be seen).
    bool PanelViewSpan(int& from, int& to);
    // The scroll bar's position as pixels of the range measured last.
    int ScrollOffset() const;
    // LayoutItems after the scroll bar alone moved: the last measure serves unless the items
    // list changed.
    void LayoutScrolledItems();

    std::vector<SMeasuredItem> m_measured;
    // True while the measured spans never go back (no length below 0, none cut by the sum's
    // saturation): only then can the items meeting a span be found by a binary search.
    bool m_measuredAscending = true;
    unsigned m_measuredGeneration = 0;
    // The panel's placement generation the measure stands for (the list's own moves of its
    // items change no length and are taken in) and the orientation it measured along.
    unsigned m_measuredPlacementGeneration = 0;
    int m_measuredOrientation = kVertical;
    unsigned m_itemsMeasured = 0;
    bool m_measureValid = false;
    bool m_placedValid = false;
    int m_placedFirst = 0, m_placedLast = -1;
    int m_placedOrigin = 0;
    int m_placedClipFrom = 0, m_placedClipTo = 0;
    int m_placedOffset = 0;
    // The panel's placement generation when the last layout ended: an item moved, resized,
    // shown or hidden since then may stand in view where that layout did not put it.
    unsigned m_placedPlacementGeneration = 0;
    std::vector<CGUIDrawable*> m_touchedItems;
};
