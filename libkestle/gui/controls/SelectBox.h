#pragma once
// CGUISelectBox (type keyword SELECTBOX): a chooser whose face is a copy of the chosen item.
// Its parts are children with fixed names: the drop-down list "_List" (a CGUISBList, read from
// an SBLIST block) and the face "_PopUpButton", a copy of an item placed at (PUB_POSX,
// PUB_POSY). Pressing the face opens the list; clicking an item of the open list makes a new
// face from it, closes the list and tells the parent 3. While the list is open the select box
// holds its main window's capture (a press outside the list closes it), counts one pop-up
// more, and the list's items and the face draw without clipping.

#include "libkestle/gui/Control.h"
#include "libkestle/gui/NotifyHandler.h"

class CGUISBList;

class CGUISelectBox : public CGUIControl {
public:
    explicit CGUISelectBox(CGUIWnd* parent);
    // The list and the face are found again among the copied children by name; no chosen
    // item until the copy chooses.
    CGUISelectBox(const CGUISelectBox& other);
    // An open list is closed first: the main window keeps no capture and the ancestors no
    // pop-up count of it.
    ~CGUISelectBox() override;

    GUI_CLASS_IDENTITY_DECL;
    CGUIProperty* FindProperty(const char* name) override;
    nuk::CVector<CGUIPropertyDesc*>& AppendPropertyDescs(nuk::CVector<CGUIPropertyDesc*>& list) override;
    // "PopUpButtonPosX", "PopUpButtonPosY".
    void BuildEditorPropertyList() override;
    void ClearPropertyList() override;
    // The parts' notifications through the table; others go on to the parent.
    bool OnChildNotify(const char* childName, int code, CGUICmdTarget* sender) override;
    // The face from the list's first template (a face the copy brought along stays), the
    // items stacked, then the control's initialisation. Without a list: a report, nothing.
    void Initialize() override;
    void OnPressOutside() override;
    // An open select box is hit only on its list.
    bool HitTest(int x, int y, bool withPopups) override;
    // SBLIST: the list, read from the stream and named "_List".
    int LoadControlFromStream(LoadStream* stream) override;
    // PUB_POSX, PUB_POSY; 0 for any other keyword.
    int ReadProperty(LoadStream* stream) override;
    int WriteTypeKeyword(SaveStream* stream) override;
    int SaveProperties(SaveStream* stream) override;
    // The list alone, as an SBLIST block with its items; the face is made again at
    // initialisation.
    int SaveControls(SaveStream* stream) override;
    CGUIControl* Clone() override;

    // ---- Operations of this level, in their order ----------------------------------------
    virtual void ClearNotifyHandlers();
    virtual void BindNotifyHandlers();
    // item (a list item, or anything inside one) becomes the face; the list closes; 3 to the
    // parent. A sender that is not inside the list changes nothing.
    virtual void OnItemChosen(CGUICmdTarget* item);
    // The list shows, takes the capture and one pop-up count (nothing while it is open).
    virtual void OpenList(CGUICmdTarget* sender = nullptr);
    // The focus moves from the face to the list.
    virtual void OnPopUpButtonClicked(CGUICmdTarget* sender = nullptr);
    // The list hides and gives the capture and its pop-up count back (nothing while closed).
    virtual void CloseList(CGUICmdTarget* sender = nullptr);

    // ---- For owners and tests ------------------------------------------------------------
    CGUISBList* GetList() const { return m_list; }
    CGUIControl* GetFace() const { return m_face; }
    // The list item (or, before the first choice, the list's first template) the face was
    // copied from.
    CGUIControl* GetChosenItem() const { return m_chosen; }
    bool IsListOpen() const;
    int GetFacePosX() const { return m_faceX; }
    int GetFacePosY() const { return m_faceY; }
    void SetFacePos(int x, int y) { m_faceX = x, m_faceY = y; }

private:
    // Never-clip on the face, the chosen item and every item while the pop-up count is up.
    void UpdateNeverClip();
    // The face takes its fixed name and place; it reports no leaving while held.
    void PrepareFace(CGUIControl* face);
    // The list's child that is sender or holds it; -1 when sender is not inside the list.
    int ListIndexOf(CGUICmdTarget* sender) const;

    GUINotifyTable m_notifyTable;          // owned
    GUIPropertyList m_selectProperties;    // owned, editor mode only
    int m_faceX = 0;                       // PUB_POSX
    int m_faceY = 0;                       // PUB_POSY
    CGUISBList* m_list = nullptr;          // child "_List"
    CGUIControl* m_face = nullptr;         // child "_PopUpButton"
    CGUIControl* m_chosen = nullptr;       // not owned
};
