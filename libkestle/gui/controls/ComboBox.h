#pragma once
// CGUIComboBox (type keyword COMBOBOX) and CGUITextComboBox (TEXT_COMBOBOX, the same control
// under another name): a drop-down chooser of three parts, children with fixed names: the list
// box "_ListBox" that drops below the combo box, the push button "_PopUpButton" that opens and
// closes it, and "_SelectedItem", a copy of the chosen list item shown as the combo box's
// face. Choosing an item closes the list, makes a fresh face and tells the parent 3. While the
// list is open the combo box holds its main window's capture (a press outside closes it) and
// the list counts one pop-up more.
//
// With the pre-initialize flag (set by default) the combo box makes the parts its description
// did not give and lays them out: the button at the right end, the list below, as high as its
// items or LISTBOX_HEIGHT with a scroll bar.

#include "libkestle/gui/Control.h"
#include "libkestle/gui/NotifyHandler.h"

class CGUIButton;
class CGUIListBox;

class CGUIComboBox : public CGUIControl {
public:
    static constexpr int kDefaultButtonWidth = 16;

    explicit CGUIComboBox(CGUIWnd* parent);
    // The parts found again among the copied children by name; the other's choice is made
    // again when it is an item of the copied list.
    CGUIComboBox(const CGUIComboBox& other);
    // An open list is closed first, and the pop-up count the layout gave the scroll bar is
    // given back: no capture and no pop-up count of it stays behind.
    ~CGUIComboBox() override;

    GUI_CLASS_IDENTITY_DECL;
    // The parts' notifications through the table; others go on to the parent.
    bool OnChildNotify(const char* childName, int code, CGUICmdTarget* sender) override;
    // The saved choice becomes the face, the list hides; with the pre-initialize flag the
    // layout.
    void Initialize() override;
    // Creates the list box and the popup button when they are missing.
    void OnPreInitialize() override;
    void OnPressOutside() override;
    // A release over the open list (not over its scroll bar) takes its selected item and
    // closes it.
    void OnLButtonUp(int x, int y) override;
    // An open combo box is hit only on its list.
    bool HitTest(int x, int y, bool withPopups) override;
    // LISTBOX (named "_ListBox") and BUTTON parts; 0 for any other keyword.
    int LoadControlFromStream(LoadStream* stream) override;
    // LISTBOX_HEIGHT, BUTTON_WIDTH, SELECTED_ITEMINDEX.
    int ReadProperty(LoadStream* stream) override;
    int WriteTypeKeyword(SaveStream* stream) override;
    int SaveProperties(SaveStream* stream) override;
    // The parts without the face: it is made again from SELECTED_ITEMINDEX, and a written
    // face would come back as a second child (or fail the load when it is not a button).
    int SaveControls(SaveStream* stream) override;
    CMemUsageList& GetMemUsage(CMemUsageList& list) override;
    CGUIControl* Clone() override;

    // ---- Operations of this level, in their order ----------------------------------------
    virtual void ClearNotifyHandlers();
    virtual void BindNotifyHandlers();
    // The button toggles the list.
    virtual void OnPopUpButtonPressed(CGUICmdTarget* sender = nullptr);
    // The focus moves to the list box.
    virtual void OnPopUpButtonClicked(CGUICmdTarget* sender = nullptr);
    virtual void OnPopUpButtonLeft(CGUICmdTarget* sender = nullptr);
    // The list's selection becomes the face; the list closes.
    virtual void OnListSelection(CGUICmdTarget* sender = nullptr);
    virtual void OnSelectedItemClicked(CGUICmdTarget* sender = nullptr);
    virtual void OnListFocusLost(CGUICmdTarget* sender = nullptr);
    // Show the list, take the capture and one pop-up count (nothing while it is open).
    virtual void OpenList();
    // The reverse (nothing while it is closed).
    virtual void CloseList();

    // ---- Choice --------------------------------------------------------------------------
    // Drops the face; SELECTED_ITEMINDEX -1, then item (when not null) copied as the new face
    // at index; 3 to the parent in every case.
    void SetSelectedItem(int index, CGUIControl* item);
    // Drops the face; the list item it was copied from loses the focus; index -1.
    void ReleaseSelectedItem();

    // ---- For owners and tests ------------------------------------------------------------
    CGUIListBox* GetListBox() const { return m_listBox; }
    CGUIButton* GetPopUpButton() const { return m_popUpButton; }
    CGUIControl* GetSelectedItem() const { return m_selectedItem; }
    int GetSelectedItemIndex() const { return m_selectedIndex; }
    int GetListBoxHeight() const { return m_listBoxHeight; }
    void SetListBoxHeight(int height) { m_listBoxHeight = height; }
    int GetButtonWidth() const { return m_buttonWidth; }
    void SetButtonWidth(int width) { m_buttonWidth = width; }
    bool IsListOpen() const;
    // Whether the layout holds a pop-up count on the list's scroll bar.
    bool HoldsScrollBarPopup() const { return m_scrollBarPopupHeld; }

protected:
    // The width kept for the popup button: BUTTON_WIDTH, or the height when that is 0.
    int ReservedButtonWidth() const;
    // The parts placed by the pre-initialize layout.
    void LayOutParts();
    // The list's scroll bar placed along its right edge, s wide.
    void LayOutScrollBar(int s);
    // The layout's one pop-up count on the list's scroll bar, taken or given back.
    void HoldScrollBarPopup(bool hold);
    // The list box's index among the children, or -1.
    int ChildIndexOf(const CGUIHierarchyObject* child) const;

    GUINotifyTable m_notifyTable;           // owned
    CGUIListBox* m_listBox = nullptr;       // child "_ListBox"
    CGUIControl* m_selectedItem = nullptr;  // child "_SelectedItem"
    CGUIButton* m_popUpButton = nullptr;    // child "_PopUpButton"
    int m_selectedIndex = -1;               // SELECTED_ITEMINDEX
    int m_listBoxHeight = 0;                // LISTBOX_HEIGHT
    int m_buttonWidth = kDefaultButtonWidth;  // BUTTON_WIDTH
    bool m_scrollBarPopupHeld = false;
};

class CGUITextComboBox : public CGUIComboBox {
public:
    explicit CGUITextComboBox(CGUIWnd* parent);

    GUI_CLASS_IDENTITY_DECL;
    // TEXT_COMBOBOX. A clone is a plain combo box and writes COMBOBOX.
    int WriteTypeKeyword(SaveStream* stream) override;
};
