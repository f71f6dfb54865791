#pragma once
// CGUIMenuItem: one entry of a menu (type keyword MENUITEM inside a menu). A button drawn flat
// in the menu's colours that can carry a check box (alone, or in a GROUP of choices of which
// one is checked), a keyboard shortcut (SHORTCUT text such as "Ctrl+Shift+X") with a label
// child "Shortcut" that shows it, a separator look, and one submenu (SUBMENU, its first
// child). Choosing it tells the parent menu its name with code 5; a left-button choice adds
// code 21, which closes the menu chain. The window that holds the top menu binds the names.
//
// Items are made by menus only: the menu copies its item defaults (SGUIMenuItemDefaults)
// into the item before the item reads its own properties.

#include "libkestle/gui/controls/Button.h"
#include "libkestle/gui/controls/Menu.h"

class CGUIMenuItem : public CGUIButton {
public:
    static constexpr const char* kShortcutLabelName = "Shortcut";

    explicit CGUIMenuItem(CGUIWnd* parent);
    // The first eight settings, GROUP, OPTION and ATTRIBS of other; no SHORTCUT, no
    // registered shortcut, no label of its own (a shortcut belongs to one item).
    CGUIMenuItem(const CGUIMenuItem& other);
    // Unregisters the shortcut.
    ~CGUIMenuItem() override;

    GUI_CLASS_IDENTITY_DECL;
    // Separators disabled, the shortcut label found or made and filled; items of a main
    // menu take press state 3 and over state 4.
    void Initialize() override;
    // Released, not selected, then the focus goes.
    int KillFocus(bool notify) override;
    // With a label: the label follows, the shortcut is unregistered (Disable) or registered
    // again (Enable).
    void Disable(bool keepChildren) override;
    void Enable() override;
    int OnLButtonUpClick(int x, int y) override;
    int OnRButtonUpClick(int x, int y) override;
    int OnLButtonDownClick(int x, int y) override;
    int OnRButtonDownClick(int x, int y) override;
    // The button's own press and release are switched off; a right press arms the item.
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void OnRButtonDown(int x, int y) override;
    void OnDrift(int x, int y, bool inside) override;
    // The text colour state by disabled, pressed, checked, over, focus and selection; the
    // label follows unless disabled.
    void OnStateChanged() override;
    // Submenus follow the mouse (main menus at once, others after the submenu delay).
    void OnMouseOverChange(int code) override;
    void Draw() override;
    // SUBMENU, or (put back) any control the window level reads.
    int LoadControlFromStream(LoadStream* stream) override;
    // The ten item keywords; 0 for any other (the button's keywords are not read here).
    int ReadProperty(LoadStream* stream) override;
    int WriteTypeKeyword(SaveStream* stream) override;
    int SaveProperties(SaveStream* stream) override;
    CGUIControl* Clone() override;

    // ---- Menu operations -----------------------------------------------------------------
    // The first child that is a menu (its place is remembered), or null.
    CGUIMenu* GetSubmenu();
    // The parent when it is a menu, else null.
    CGUIMenu* GetParentMenu() const;
    // Run by the menu's RecalcLayout: the submenu's layout, then the shortcut.
    void OnMenuLayout();
    // Registers SHORTCUT (dropping the item's earlier registration first); a text that is
    // no shortcut is reported and nothing is registered.
    void RegisterItemShortcut();
    // The shortcut's action: toggles a CANCHECK item, else code 5 to the parent; nothing
    // while the item or a component above it (below the main window) is disabled.
    void OnShortcut();
    // The label shows SHORTCUT untranslated; shown with SHOWSHORTCUT and a SHORTCUT text.
    void UpdateShortcutLabel();

    // ---- Check state ---------------------------------------------------------------------
    bool IsChecked() const { return m_settings.checked; }
    // CHECKED set or cleared, the look updated; with notify code 5 to the parent. 0.
    int Check(bool notify);
    int Uncheck(bool notify);
    // Without a group: toggles. In a group: the checked siblings of the group are unchecked
    // and this item checked (also when it was). The new CHECKED.
    bool ToggleCheck(bool notify);
    // Check or Uncheck when the state differs.
    void SetChecked(bool check, bool notify);

    // ---- Settings ------------------------------------------------------------------------
    // The block a menu copies from its item defaults.
    const SGUIMenuItemDefaults& GetSettings() const { return m_settings; }
    void SetSettings(const SGUIMenuItemDefaults& settings) { m_settings = settings; }
    bool CanCheck() const { return m_settings.canCheck; }
    void SetCanCheck(bool flag) { m_settings.canCheck = flag; }
    bool CanPress() const { return m_settings.canPress; }
    bool IsFlatItem() const { return m_settings.flat; }
    bool IsSeparator() const { return m_settings.separator; }
    bool ShowsShortcut() const { return m_settings.showShortcut; }
    void SetShowShortcut(bool flag) { m_settings.showShortcut = flag; }
    int GetOverState() const { return m_settings.overState; }
    int GetPressState() const { return m_settings.pressState; }
    int GetGroup() const { return m_group; }
    void SetGroup(int group) { m_group = group; }
    const nuk::CStr& GetOption() const { return m_option; }
    const nuk::CStr& GetAttribs() const { return m_attribs; }
    const nuk::CStr& GetShortcutText() const { return m_shortcut; }
    // The new text takes effect at the next RegisterItemShortcut and UpdateShortcutLabel.
    void SetShortcutText(const char* text) { m_shortcut = text != nullptr ? text : ""; }
    int GetShortcutId() const { return m_shortcutId; }
    CGUIControl* GetShortcutLabel() const { return m_label; }
    // The label when it takes part in the layout (SHOWSHORTCUT and a SHORTCUT text), else
    // null.
    CGUIControl* GetLayoutLabel() const;

private:
    // Shared by the button releases and presses of both mouse buttons.
    void OnButtonDown();
    void OnButtonUp(bool right);
    void CreateShortcutLabel();
    void DropShortcut();
    // Whether this item or a component above it, up to the main window, is disabled.
    bool IsDisabledInChain() const;
    // Mouse-over handling of items of popups and submenus.
    void OnMouseOverInPopup(CGUIMenu* menu, bool came);
    // Text colour state of the tick and arrow.
    void DrawCheckBox(int m, bool hot);
    void DrawSubmenuArrow(int w, int m, bool hot);
    void DrawSeparator(CGUIMenu* menu, int w, int h, int m);
    // The text's width in pixels (0 without a text out).
    int MeasureTextWidth(const char* text) const;

    SGUIMenuItemDefaults m_settings;
    int m_group = -1;
    nuk::CStr m_option;
    nuk::CStr m_attribs;
    int m_shortcutId = -1;
    nuk::CStr m_shortcut;
    CGUIControl* m_label = nullptr;  // a child; owned as such
    int m_submenuIndex = -1;
};
