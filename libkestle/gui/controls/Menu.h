#pragma once
// CGUIMenu: a control that holds menu items (CGUIMenuItem) in a row or a column. A menu is a
// main menu (type keyword MAINMENU: a bar that stays on screen), a popup menu (POPUPMENU:
// shown by the application, modal while shown, hidden again when an item is chosen or a
// button goes down outside it) or a submenu (SUBMENU inside a menu item: opened when the
// mouse rests on its item, closed when the mouse has left both).
//
// RecalcLayout makes a loaded or changed menu usable: separators, the layout by the AUTO_*
// flags, closing of submenus, and each item's submenu layout and shortcut. The window loader
// runs it for main and popup menus; code that builds or changes a menu runs it itself.
//
// The menu reports nothing of its own: every notification of its items climbs through the
// menus to the window that holds the top menu (code 5 when an item was chosen); code 21 (an
// item was chosen with the left button) closes the menu chain on its way.

#include "libkestle/gui/Control.h"

class CGUIMenuItem;

// The first eight settings of a menu item: the block a menu copies into every item it makes
// before the item reads its own properties.
struct SGUIMenuItemDefaults {
    bool checked = false;
    bool canCheck = false;
    bool canPress = false;
    bool flat = false;
    bool separator = false;
    bool showShortcut = false;
    int overState = 2;   // CGUIMenu::kStateSelect
    int pressState = 1;  // CGUIMenu::kStateNone
};

// The eight layout flags of a menu (a submenu takes its parent menu's).
struct SGUIMenuLayoutFlags {
    bool vertical = false;
    bool autoButtonPosition = false;
    bool autoButtonWidth = false;
    bool autoButtonHeight = false;
    bool autoTextPosition = false;
    bool autoMenuWidth = false;
    bool autoMenuHeight = false;
    bool autoMenuPosition = false;
};

class CGUIMenu : public CGUIControl {
public:
    enum { kMainMenu = 0, kPopupMenu = 1, kSubmenu = 2 };
    // How an item looks while the mouse is over it (over state) or while it is pressed
    // (press state). Raise is an over state only.
    enum { kStateUnknown = 0, kStateNone = 1, kStateSelect = 2, kStatePress = 3, kStateRaise = 4 };
    // Notification of an item chosen with the left button: the menu chain closes.
    static constexpr int kNotifyChosen = 21;
    // Delay of a submenu's opening or closing when the mouse rests or leaves.
    static constexpr unsigned kSubmenuDelay = 200;
    static constexpr const char* kSubmenuTimerName = "Submenu popup timer";

    // Layout constants (pixels).
    static constexpr int kMargin = 4;              // between the menu's edge and its items
    static constexpr int kItemTextPadding = 4;     // item height = font height + this
    static constexpr int kRowItemExtraWidth = 6;   // row item width = text width + this
    static constexpr int kShortcutGap = 15;        // between an item's text and its label
    static constexpr int kRowLabelRightInset = 3;  // label's right end in a row item
    static constexpr int kColumnTextX = 23;        // room for the check box in a column
    static constexpr int kColumnExtraWidth = 40;   // column item width = widest text + this
    static constexpr int kColumnLabelRightInset = 17;  // room for the submenu arrow
    static constexpr int kSeparatorHeight = 7;     // a separator without text in a column

    // A popup menu (kind 1) with parent as its parent; the caller adds it.
    explicit CGUIMenu(CGUIWnd* parent);
    // Kind, open submenu count, hide-after-choice, layout flags, pending-open byte and item
    // defaults of other; no pending timer.
    CGUIMenu(const CGUIMenu& other);
    // Unregisters a pending submenu timer; a shown popup gives its main window's mouse back.
    ~CGUIMenu() override;

    GUI_CLASS_IDENTITY_DECL;
    // Code 21 from an item (not in a submenu) closes the chain; everything else goes to the
    // parent unchanged and its answer is returned.
    bool OnChildNotify(const char* childName, int code, CGUICmdTarget* sender) override;
    void Hide() override;
    void Show() override;
    // A popup menu that holds the capture hides when a button goes down outside it.
    void OnPressOutside() override;
    // A raised frame over the clear colour; nothing with DUMMY_STYLE 8.
    void Draw() override;
    // MENUITEM: an item made with the item defaults and this menu's clear colour; 0 for any
    // other keyword, -1 when the item fails to load.
    int LoadControlFromStream(LoadStream* stream) override;
    // The twelve menu keywords; 0 for others, -1 after a bad state word.
    int ReadProperty(LoadStream* stream) override;
    // MAINMENU, POPUPMENU or SUBMENU by kind.
    int WriteTypeKeyword(SaveStream* stream) override;
    int SaveProperties(SaveStream* stream) override;
    CGUIControl* Clone() override;

    // ---- Layout --------------------------------------------------------------------------
    // Separators, layout by the flags, submenus closed, then every item's submenu layout and
    // shortcut registration.
    void RecalcLayout();
    // Hides separators without text that start or end the menu or follow another separator;
    // with recurse, in every submenu too.
    void UpdateSeparators(bool recurse);
    void LayoutHorizontal();
    void LayoutVertical();
    // A submenu with AUTO_MENU_POSITION goes beside (column) or below (row) its item.
    void PlaceSubmenu(bool clamp);
    // Moves to x, y in the parent; with clamp a column menu is kept on the desktop.
    void SetPosClamped(int x, int y, bool clamp);

    // ---- Submenus ------------------------------------------------------------------------
    // On a submenu: now, or after kSubmenuDelay through the submenu popup timer.
    void OpenSubmenu(bool delayed);
    void CloseSubmenu(bool delayed);
    // Opens target (a submenu of one of this menu's items; may be null) and closes every
    // other submenu of the items.
    void SwitchSubmenus(CGUIMenu* target, bool delayed);
    void CloseAllSubmenus() { SwitchSubmenus(nullptr, false); }
    // The pending timer's action, if it still applies.
    void OnSubmenuTimer();
    // The parent when it is a menu item, else null.
    CGUIMenuItem* GetParentMenuItem() const;

    // ---- Settings ------------------------------------------------------------------------
    int GetKind() const { return m_kind; }
    void SetKind(int kind) { m_kind = kind; }
    bool IsMainMenu() const { return m_kind == kMainMenu; }
    bool IsPopupMenu() const { return m_kind == kPopupMenu; }
    bool IsSubmenu() const { return m_kind == kSubmenu; }
    int GetOpenSubmenuCount() const { return m_openSubmenus; }
    bool GetHideAfterChoice() const { return m_hideAfterChoice; }
    void SetHideAfterChoice(bool flag) { m_hideAfterChoice = flag; }
    const SGUIMenuLayoutFlags& GetLayoutFlags() const { return m_layout; }
    void SetLayoutFlags(const SGUIMenuLayoutFlags& flags) { m_layout = flags; }
    bool IsVertical() const { return m_layout.vertical; }
    const SGUIMenuItemDefaults& GetItemDefaults() const { return m_itemDefaults; }
    void SetItemDefaults(const SGUIMenuItemDefaults& defaults) { m_itemDefaults = defaults; }
    // The pending submenu timer (-1 when none) and what it will do (true: open).
    int GetPopupTimerId() const { return m_popupTimerId; }
    bool IsOpenPending() const { return m_pendingOpen; }

private:
    // The item at child index i when it is a shown menu item, else null.
    CGUIMenuItem* ShownItemAt(int i) const;
    // Registers the submenu timer for a pending open (true) or close (false).
    void StartSubmenuTimer(bool open);
    void CancelSubmenuTimer();
    // The menu that holds this submenu's item, or null.
    CGUIMenu* GetHoldingMenu() const;

    int m_kind = kPopupMenu;
    int m_openSubmenus = 0;
    bool m_hideAfterChoice = true;
    SGUIMenuLayoutFlags m_layout;
    int m_popupTimerId = -1;
    bool m_pendingOpen = false;
    SGUIMenuItemDefaults m_itemDefaults;
};

// Factories of the window loader's MAINMENU and POPUPMENU rows, and its after-add hook
// (RecalcLayout).
CGUIControl* NewGUIMainMenu(CGUIWnd* parent);
CGUIControl* NewGUIPopupMenu(CGUIWnd* parent);
void LayOutLoadedGUIMenu(CGUIControl* menu);
