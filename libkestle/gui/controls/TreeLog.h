#pragma once
// CGUITreeLog (type keyword TREE_LOG): the GUI's viewer of the engine's log types. A
// composite control whose description gives it three children: the text tree view "LogTree"
// (log items, each a node whose user data is a log record), the text tree view "TypeTree"
// (the log types below "ROOT", filled once at initialisation) and the popup menu "PopupMenu"
// through which the options of one log type are changed. A right click on a log item or a
// log type opens the popup for that type with ticks at its current settings; a changed
// "show" or "forceShow" option recolours and shows or hides the log items at the next frame.
//
// A description without one of the three children (or with one of the wrong kind) leaves the
// tree log inactive after a report naming the child: it then shows nothing and takes no
// command.

#include <deque>

#include "NUK/Str.h"
#include "libkestle/gui/Control.h"
#include "libkestle/gui/NotifyHandler.h"

class CGUIMenu;
class CGUIMenuItem;
class CGUITextTreeView;
class CGUITreeNode;
class CGUITextTreeNode;
class CLogType;

// What a log item shows: the text of one logged message and its log type.
struct SGUILogRecord {
    CLogType* type = nullptr;
    nuk::CStr text;
};

class CGUITreeLog : public CGUIControl {
public:
    static constexpr const char* kLogTreeName = "LogTree";
    static constexpr const char* kTypeTreeName = "TypeTree";
    static constexpr const char* kPopupMenuName = "PopupMenu";
    static constexpr const char* kLogItemTemplate = "LogItem";
    static constexpr const char* kTypeItemTemplate = "TypeItem";

    explicit CGUITreeLog(CGUIWnd* parent);
    // The control's copy; the copy finds its children again when it is initialised and holds
    // no log records.
    CGUITreeLog(const CGUITreeLog& other);
    ~CGUITreeLog() override;

    GUI_CLASS_IDENTITY_DECL;
    // The table's first match runs and answers true; anything else, and everything while the
    // tree log is inactive, goes on to the parent.
    bool OnChildNotify(const char* childName, int code, CGUICmdTarget* sender) override;
    // Finds the three children (reporting a missing one and staying inactive), empties both
    // trees, prepares the hidden popup and fills the type tree from the log types.
    void Initialize() override;
    // The focus goes, and the popup closes.
    int KillFocus(bool notify) override;
    // After an option change: colours, texts and visibility of every log item again, then
    // the log tree is laid out from the top.
    void OnFrameUpdate() override;
    // The window level's, then the same on both trees.
    void SetAutoResize(bool on, bool recursive) override;
    int WriteTypeKeyword(SaveStream* stream) override;
    CGUIControl* Clone() override;

    // ---- Operations of this level, in their order ----------------------------------------
    virtual void ClearNotifyHandlers();
    virtual void BindNotifyHandlers();

    // ---- Log items -----------------------------------------------------------------------
    // A log item at the end of the log tree (under parent, the root when null) showing text
    // in the colours and visibility of type; the record is kept by the tree log until the
    // log is cleared. Null while the tree log is inactive.
    CGUITextTreeNode* AddLogItem(CLogType* type, const char* text, CGUITreeNode* parent = nullptr);
    // Every log item and record goes.
    void ClearLogItems(CGUICmdTarget* sender = nullptr);
    // The next frame update applies the log types' options to the log items again.
    void FlagLogItemsForUpdate() { m_logItemsNeedUpdate = true; }
    bool LogItemsNeedUpdate() const { return m_logItemsNeedUpdate; }

    // ---- The popup -----------------------------------------------------------------------
    // Ticks the popup's items at type's options, puts the popup at the mouse (kept on the
    // desktop) and shows it; type becomes the one the popup's commands change.
    void OpenTypePopup(CLogType* type);
    // Whether type's items are shown: its "show" option, or its parent's for 2.
    static bool IsTypeShown(const CLogType* type);

    bool IsActive() const { return m_popupMenu != nullptr; }
    CGUITextTreeView* GetLogTree() const { return m_logTree; }
    CGUITextTreeView* GetTypeTree() const { return m_typeTree; }
    CGUIMenu* GetPopupMenu() const { return m_popupMenu; }
    CLogType* GetCurrentType() const { return m_currentType; }

protected:
    // ---- Notification handlers -----------------------------------------------------------
    void HidePopup(CGUICmdTarget* sender);
    void OpenLogItemPopup(CGUICmdTarget* item);
    void OpenTypeItemPopup(CGUICmdTarget* item);
    void SelectLogItem(CGUICmdTarget* item);
    void SelectTypeItem(CGUICmdTarget* item);
    void SetShowOption(CGUICmdTarget* menuItem);
    void SetForceShowOption(CGUICmdTarget* menuItem);
    void SetLogOption(CGUICmdTarget* menuItem);
    void SetExpandOption(CGUICmdTarget* menuItem);
    void AskPriority(CGUICmdTarget* sender);
    void AskTextColour(CGUICmdTarget* sender);
    void AskBackgroundColour(CGUICmdTarget* sender);

    // The value dialog (template 1) with message and value as its start; the result bits,
    // value as the dialog left it.
    int AskValue(const char* message, nuk::CStr& value);
    // Three floats into colour on Confirm; a bad value is shown in a message box. True when
    // the colour was set.
    bool AskColour(float colour[3]);

private:
    // The child name of the tree log's class, or null (reported) when it is missing or of
    // another class.
    CGUIControl* FindPart(const char* name, const char* className);
    // The type tree mirrors the log types below type.
    void AddTypeNodes(CLogType* type, CGUITreeNode* node);
    // One log node (and with recursive its subtree) in line with its record's type.
    void UpdateLogNode(CGUITreeNode* node, bool recursive);
    // The popup's item itemName of the submenu of its item submenuName, or null.
    CGUIMenuItem* FindMenuItem(const char* submenuName, const char* itemName) const;
    // Ticks group + "No" / "Yes" / "Parent" at value; the "Parent" item only for a type with
    // a parent.
    void TickOptionItems(const char* group, int value, bool hasParent);
    // The option value a menu item's name stands for, or -1.
    static int OptionOfItemName(const CGUICmdTarget* menuItem);
    // The item whose right-click opens a popup, when it is a text tree item with a node.
    static CGUITreeNode* NodeOfTreeItem(CGUICmdTarget* item);

    GUINotifyTable m_notifyTable;  // owned
    bool m_logItemsNeedUpdate = false;
    CLogType* m_currentType = nullptr;
    CGUITextTreeView* m_logTree = nullptr;  // child "LogTree"
    CGUITextTreeView* m_typeTree = nullptr;  // child "TypeTree"
    CGUIMenu* m_popupMenu = nullptr;         // child "PopupMenu"
    std::deque<SGUILogRecord> m_records;     // the log items' records
};
