#pragma once
// CGUITabSheet (type keyword TABSHEET): pages ("sheets") of which one is shown at a time,
// chosen by a row of tabs. Two fixed children, both read from the window description: the
// tab list "_TabList", a radio group whose check boxes are the tabs, and the sheet list
// "_SheetList", a plain control whose children are the sheets. Tab i shows sheet i; when the
// radio group reports another selection the tab sheet hides every sheet, shows the chosen one
// and tells its parent 3 with that sheet as the sender. The selection itself is the radio
// group's (saved with the tabs' CHECKED keywords).

#include "libkestle/gui/Control.h"
#include "libkestle/gui/NotifyHandler.h"

class CGUIRadioButton;

class CGUITabSheet : public CGUIControl {
public:
    explicit CGUITabSheet(CGUIWnd* parent);
    // The lists are found again among the copied children by their fixed names.
    CGUITabSheet(const CGUITabSheet& other);
    ~CGUITabSheet() override;

    GUI_CLASS_IDENTITY_DECL;
    // The radio group's selection change through the table (only once initialised); other
    // notifications go on to the parent.
    bool OnChildNotify(const char* childName, int code, CGUICmdTarget* sender) override;
    // Without either list: a report, and the tab sheet stays uninitialised. Otherwise the
    // sheet of the selected tab is shown (the parent is told), then the control's
    // initialisation.
    void Initialize() override;
    // CONTROL (the sheet list) or RADIOBUTTON (the tab list), named by their fixed names
    // whatever the description calls them; a second one replaces the first. -1 when the part
    // fails to load; 0 for any other keyword.
    int LoadControlFromStream(LoadStream* stream) override;
    // No keywords of its own: 0.
    int ReadProperty(LoadStream* stream) override;
    int WriteTypeKeyword(SaveStream* stream) override;
    CMemUsageList& GetMemUsage(CMemUsageList& list) override;
    CGUIControl* Clone() override;

    // ---- Operations of this level, in their order ----------------------------------------
    virtual void ClearNotifyHandlers();
    virtual void BindNotifyHandlers();
    // The radio group's selection changed: SwitchSheet(true).
    virtual void OnTabSelected(CGUICmdTarget* sender);

    // Hides every sheet and shows the one of the selected tab (none when no tab is selected
    // or the tab has no sheet, which is reported); with notify the parent is told 3.
    void SwitchSheet(bool notify);

    CGUIRadioButton* GetTabList() const { return m_tabList; }
    CGUIControl* GetSheetList() const { return m_sheetList; }

private:
    // The lists among the children by their fixed names (null where a child does not fit).
    void FindLists();

    GUINotifyTable m_notifyTable;         // owned
    CGUIRadioButton* m_tabList = nullptr;  // a child, owned through the child list
    CGUIControl* m_sheetList = nullptr;    // a child, owned through the child list
};
