/*
 * Drives one menu entry from three sides: mouse codes, its keyboard shortcut and the layout pass
 * of the parent menu. A description fills the settings and texts directly, Initialize then brings
 * look and label into line, and OnMenuLayout registers the shortcut. What an action does depends
 * on GetParentMenu: in a main menu a press opens or closes submenus, elsewhere the choice is made
 * on release and told to the parent. Check changes end in OnStateChanged, which picks the text
 * colour and marks the canvas dirty, and Draw rebuilds the whole picture from the current flags.
 */
#include "libkestle/gui/controls/MenuItem.h"

#include "NUK/Assert.h"
#include "libkestle/core/render/Canvas.h"
#include "libkestle/core/render/DesktopWnd.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/gui/GUICodes.h"
#include "libkestle/gui/GUINumbers.h"
#include "libkestle/gui/GUIText.h"
#include "libkestle/gui/GUITextOut.h"
#include "libkestle/gui/controls/MenuSupport.h"
#include "libkestle/gui/ShortcutString.h"

namespace {

// The values follow the order of kPropertyWords, starting at 1, and kIds ties the two together:
// "GROUP" stands at index 6, has id 7, and kGroup is 7. A new keyword must go to the same place in
// all three and raise kPropertyCount.
enum {
    kChecked = 1, kCanCheck, kCanPress, kFlat, kSeparator, kOption, kGroup, kShortcut, kShowShortcut, kAttribs
};
constexpr int kPropertyCount = 10;
const char* const kPropertyWords[kPropertyCount] = {"CHECKED",  "CANCHECK", "CANPRESS", "FLAT",         "SEPARATOR",
                                                    "OPTION",   "GROUP",    "SHORTCUT", "SHOWSHORTCUT", "ATTRIBS"};
// The one-word tables below borrow this array too; they pass a count of 1, so they use its first
// id alone.
const int kIds[kPropertyCount] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
const char* const kTypeWords[] = {"MENUITEM"};
const char* const kChildWords[] = {"SUBMENU"};

// A colour of 0..255 bytes as the canvas takes it.
struct SRgb {
    float c[3];
};

// The canvas takes 0..1, so a byte of 255 becomes 1.0 and 51 becomes 0.2. The flag own is there
// because GetStateColor fills it; its value is not used.
SRgb StateColour(const CGUIDrawable& item, int state) {
    int r = 0, g = 0, b = 0;
    bool own = false;
    item.GetStateColor(state, r, g, b, own);
    return {{static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f}};
}

SRgb ShadowColour(const CGUIDrawable& item) {
    const int* shadow = item.GetTextPart()->GetShadowColor();
    return {{static_cast<float>(shadow[0]) / 255.0f, static_cast<float>(shadow[1]) / 255.0f,
             static_cast<float>(shadow[2]) / 255.0f}};
}

void Line(CCanvas& canvas, float x1, float y1, float x2, float y2) {
    const float a[3] = {x1, y1, 0}, b[3] = {x2, y2, 0};
    canvas.AddLine(a, b);
}

// The text colour state of the tick (s) and of the submenu arrow (s').
int TickState(bool disabled, bool hot, int overState) {
    // Disabled wins over everything. After that the checked colours apply only where a hot item is
    // filled with the highlight colour: with any other over state the tick keeps the default text
    // colour, hot or not.
    if (disabled) return gui::kTextDisabled;
    if (overState != CGUIMenu::kStateSelect) return gui::kTextDefault;
    return hot ? gui::kTextCheckedAndFocused : gui::kTextChecked;
}

// A string value; an empty one leaves the setting empty.
const char* ReadText(LoadStream* stream) {
    const char* text = stream->GetString();
    return text != nullptr ? text : "";
}

// Differs from the tick in one case: under kStateSelect an item that is not hot gives the default
// colour here, while the tick gives kTextChecked.
int ArrowState(bool disabled, bool hot, int overState) {
    if (disabled) return gui::kTextDisabled;
    return hot && overState == CGUIMenu::kStateSelect ? gui::kTextCheckedAndFocused : gui::kTextDefault;
}

}  // namespace

// The clear colour set here is the background that Draw fills in whenever the item is not
// highlighted.
CGUIMenuItem::CGUIMenuItem(CGUIWnd* parent) : CGUIButton(parent) {
    gui_menu::UseMenuColour(*this);
    m_wantsBeforeDraw = true;
    SetFocusedFlag(false);
}

// The shortcut id, label and submenu index keep their initial -1, null and -1. A copied id would
// let two items unregister the same record, and a copied label pointer would lead to a child of
// the other item. Initialize finds or makes the label of the copy.
CGUIMenuItem::CGUIMenuItem(const CGUIMenuItem& other)
    : CGUIButton(other), m_settings(other.m_settings), m_group(other.m_group), m_option(other.m_option),
      m_attribs(other.m_attribs) {}

// The registered action holds a bare pointer to this item, so the registration must end before the
// item does.
CGUIMenuItem::~CGUIMenuItem() { DropShortcut(); }

GUI_CLASS_IDENTITY(CGUIMenuItem, CGUIButton)

CGUIControl* CGUIMenuItem::Clone() { return new CGUIMenuItem(*this); }

// A component that is its own parent counts as having none; IsDisabledInChain ends its walk on the
// same condition.
CGUIMenu* CGUIMenuItem::GetParentMenu() const {
    auto* parent = const_cast<CGUIMenuItem*>(this)->GetParent();
    if (parent == nullptr || parent == this || !parent->IsClass("CGUIMenu")) return nullptr;
    return static_cast<CGUIMenu*>(parent);
}

CGUIMenu* CGUIMenuItem::GetSubmenu() {
    // The remembered index is a hint, checked again for range and class on each call because
    // children can come and go. If it no longer leads to a menu, the scan below starts from the
    // first child and remembers the new place.
    if (m_submenuIndex >= 0 && m_submenuIndex < GetControlCount()) {
        CGUIHierarchyObject* remembered = GetControl(m_submenuIndex);
        if (remembered != nullptr && remembered->IsClass("CGUIMenu")) return static_cast<CGUIMenu*>(remembered);
    }
    for (int i = 0; i < GetControlCount(); ++i) {
        CGUIHierarchyObject* child = GetControl(i);
        if (child == nullptr || !child->IsClass("CGUIMenu")) continue;
        m_submenuIndex = i;
        return static_cast<CGUIMenu*>(child);
    }
    return nullptr;
}

// ---- Initialization and shortcut -----------------------------------------------------------------

void CGUIMenuItem::Initialize() {
    CGUIButton::Initialize();
    // ReadProperty sets CHECKED without going through Check, so the look is brought up to date
    // here.
    if (IsChecked()) OnStateChanged();
    if (IsSeparator()) Disable(false);
    // The label may already exist as a child, for instance in a copied item. A child of that name
    // which is no CGUIControl gives null here.
    if (m_label == nullptr) m_label = dynamic_cast<CGUIControl*>(FindControl(kShortcutLabelName));
    if (m_label == nullptr && !m_shortcut.IsEmpty()) CreateShortcutLabel();
    // A separator was disabled above, perhaps before its label was known, and Disable then had no
    // label to pass that on to. This call gives the label its text, visibility and enabled state
    // in one go.
    if (m_label != nullptr) UpdateShortcutLabel();
    CGUIMenu* menu = GetParentMenu();
    if (menu != nullptr && menu->IsMainMenu()) {
        // Replaces what the menu copied in from its defaults. As neither value is kStateSelect,
        // Draw never fills such an item with the highlight colour: it raises a frame under the
        // mouse and sinks it on a press.
        m_settings.pressState = CGUIMenu::kStatePress;
        m_settings.overState = CGUIMenu::kStateRaise;
    }
}

// Called from Initialize when there is a shortcut text and no label was found, so an item does not
// get a second label. Once added as a child the label belongs to the item, and m_label merely
// points to it.
void CGUIMenuItem::CreateShortcutLabel() {
    auto* label = new CGUIControl(this);
    label->SetName(kShortcutLabelName);
    label->MakeLabel();
    label->SetPosX(0);
    label->SetPosY(0);
    AddControl(label, true);
    m_label = label;
}

void CGUIMenuItem::UpdateShortcutLabel() {
    // An item without a shortcut text may have no label at all, so this may be called at any time.
    if (m_label == nullptr) return;
    m_label->SetCaptionText(m_shortcut.IsEmpty() ? "" : m_shortcut.GetText());
    if (ShowsShortcut() && !m_shortcut.IsEmpty())
        m_label->Show();
    else
        m_label->Hide();
    if (IsDisabled())
        m_label->Disable(false);
    else
        m_label->Enable();
}

CGUIControl* CGUIMenuItem::GetLayoutLabel() const { return ShowsShortcut() ? m_label : nullptr; }

void CGUIMenuItem::OnMenuLayout() {
    // RecalcLayout of the submenu runs this method on its own items, so one pass over the top menu
    // reaches the shortcuts of the whole tree below it.
    if (CGUIMenu* submenu = GetSubmenu()) submenu->RecalcLayout();
    RegisterItemShortcut();
}

void CGUIMenuItem::DropShortcut() {
    // An id of -1 means that nothing is registered. This makes the call harmless when repeated,
    // which the destructor, Disable and RegisterItemShortcut count on.
    if (m_shortcutId == -1) return;
    UnregisterShortcut(m_shortcutId);
    m_shortcutId = -1;
}

void CGUIMenuItem::RegisterItemShortcut() {
    // Every layout pass registers again: the earlier registration must go first, or the
    // item's own two records match the same key and neither fires.
    DropShortcut();
    // The test comes after the drop, so clearing the text and registering again leaves the item
    // without a shortcut. The same holds for a text that does not parse: the old key is gone and
    // m_shortcutId stays -1.
    if (m_shortcut.IsEmpty()) return;
    int key = -1;
    int modifiers = 0;
    if (!ParseShortcutString(m_shortcut.GetText(), key, modifiers)) {
        gui_menu::Report("Menu item '%s' shortcut error: '%s'\n", GetName().GetText(), m_shortcut.GetText());
        return;
    }
    // The lambda captures this without owning it. Whoever changes the life of an item must keep
    // DropShortcut on every way out.
    m_shortcutId = RegisterShortcut(key, modifiers, [this] { OnShortcut(); }, false);
}

bool CGUIMenuItem::IsDisabledInChain() const {
    const CGUIHierarchyObject* walk = this;
    // The walk begins at the item itself and stops before testing the main window, so a disabled
    // main window does not count. Components that are not a CGUICmdTarget are passed over, not
    // treated as disabled.
    while (walk != nullptr && !walk->IsMainWnd()) {
        auto* target = dynamic_cast<const CGUICmdTarget*>(walk);
        if (target != nullptr && target->IsDisabled()) return true;
        const CGUIHierarchyObject* parent = walk->GetParent();
        if (parent == walk) break;
        walk = parent;
    }
    return false;
}

void CGUIMenuItem::OnShortcut() {
    // The chain is tested when the key arrives, because a component above may have been disabled
    // after the item registered its shortcut.
    if (IsDisabledInChain()) return;
    // ToggleCheck(true) sends the click code itself, so each branch notifies for this item once.
    if (CanCheck())
        ToggleCheck(true);
    else
        NotifyParentOf(gui::kNotifyClicked, this);
}

void CGUIMenuItem::Disable(bool keepChildren) {
    // The old state must be read before the base call changes it; with the order turned round the
    // condition would be false and the label would never follow. A second Disable therefore leaves
    // label and shortcut alone.
    if (!IsDisabled() && m_label != nullptr) {
        m_label->Disable(keepChildren);
        DropShortcut();
    }
    CGUIButton::Disable(keepChildren);
}

void CGUIMenuItem::Enable() {
    // As in Disable, the test needs the state from before the base call. The shortcut works again
    // at once, without waiting for the next layout pass.
    if (IsDisabled() && m_label != nullptr) {
        m_label->Enable();
        RegisterItemShortcut();
    }
    CGUIButton::Enable();
}

// ---- Check state ---------------------------------------------------------------------------------

int CGUIMenuItem::Check(bool notify) {
    // The flag changes before the notification goes out, so a parent that asks IsChecked in its
    // handler gets the new value. Uncheck keeps the same order.
    m_settings.checked = true;
    OnStateChanged();
    if (notify) NotifyParentOf(gui::kNotifyClicked, this);
    return 0;
}

int CGUIMenuItem::Uncheck(bool notify) {
    m_settings.checked = false;
    OnStateChanged();
    if (notify) NotifyParentOf(gui::kNotifyClicked, this);
    return 0;
}

bool CGUIMenuItem::ToggleCheck(bool notify) {
    // A negative group, -1 by default, means that the item stands alone.
    if (m_group < 0) {
        if (IsChecked())
            Uncheck(notify);
        else
            Check(notify);
        return IsChecked();
    }
    CGUIHierarchyObject* parent = GetParent();
    // Siblings are cleared before this item is checked, so the group does not have two checked
    // items in between. With A checked and B toggled with notify, the parent hears of A first (now
    // unchecked), then of B.
    if (!IsChecked() && parent != nullptr && parent != this) {
        for (int i = 0; i < parent->GetControlCount(); ++i) {
            // Only menu items take part in a group, whatever else the parent holds.
            auto* sibling = dynamic_cast<CGUIMenuItem*>(parent->GetControl(i));
            if (sibling != nullptr && sibling != this && sibling->m_group == m_group && sibling->IsChecked())
                sibling->Uncheck(notify);
        }
    }
    // An item of a group that is already checked comes straight here: it stays checked and still
    // notifies, so choosing it again is heard by the parent.
    Check(notify);
    return IsChecked();
}

// Acts on this item alone. Siblings of its group keep their state, unlike in ToggleCheck, so a
// caller that sets a group this way must clear the others itself.
void CGUIMenuItem::SetChecked(bool check, bool notify) {
    if (check && !IsChecked())
        Check(notify);
    else if (!check && IsChecked())
        Uncheck(notify);
}

// ---- Mouse and focus -----------------------------------------------------------------------------

int CGUIMenuItem::KillFocus(bool notify) {
    if (IsPressed()) Release();
    if (IsSelected()) SetSelected(false);
    return CGUIButton::KillFocus(notify);
}

int CGUIMenuItem::OnLButtonUpClick(int /*x*/, int /*y*/) {
    OnButtonUp(false);
    return 1;
}

int CGUIMenuItem::OnRButtonUpClick(int /*x*/, int /*y*/) {
    OnButtonUp(true);
    return 1;
}

int CGUIMenuItem::OnLButtonDownClick(int /*x*/, int /*y*/) {
    OnButtonDown();
    return 1;
}

int CGUIMenuItem::OnRButtonDownClick(int /*x*/, int /*y*/) {
    OnButtonDown();
    return 1;
}

// Pressing and releasing is done by OnButtonDown and OnButtonUp, reached through the click
// handlers above. Calling the base here as well would handle one click twice.
void CGUIMenuItem::OnLButtonDown(int /*x*/, int /*y*/) {}

void CGUIMenuItem::OnLButtonUp(int /*x*/, int /*y*/) {}

void CGUIMenuItem::OnRButtonDown(int x, int y) { ArmLeftPress(x, y); }

// While a button is held, OnMouseOverInPopup presses and releases the item as the mouse enters and
// leaves, so drift has nothing to add.
void CGUIMenuItem::OnDrift(int /*x*/, int /*y*/, bool /*inside*/) {}

void CGUIMenuItem::OnButtonDown() {
    CGUIMenu* menu = GetParentMenu();
    // Outside a main menu a press changes just the look; the choice waits for OnButtonUp.
    if (menu == nullptr || !menu->IsMainMenu()) {
        Press();
        return;
    }
    CGUIMenu* submenu = GetSubmenu();
    if (submenu == nullptr) return;
    // A press on the bar works as a switch. The count covers every open submenu of the bar, not
    // just the one of this item, so a press with any of them open closes them all and gives up the
    // focus.
    if (menu->GetOpenSubmenuCount() > 0) {
        menu->CloseAllSubmenus();
        Release();
        menu->KillFocus(true);
    } else {
        submenu->OpenSubmenu(false);
        Press();
    }
}

void CGUIMenuItem::OnButtonUp(bool right) {
    CGUIMenu* menu = GetParentMenu();
    const bool inMainMenu = menu != nullptr && menu->IsMainMenu();
    // In a main menu the check changes silently and nothing more happens on release. Elsewhere
    // ToggleCheck sends the click code, which is why the call further down skips checkable items:
    // they would report one click twice.
    if (CanCheck()) ToggleCheck(!inMainMenu);
    if (inMainMenu) return;
    Release();
    if (!CanCheck()) NotifyParentOf(gui::kNotifyClicked, this);
    // A right-button choice leaves the menus open.
    if (!right && (GetSubmenu() == nullptr || CanCheck())) NotifyParentOf(CGUIMenu::kNotifyChosen, this);
}

void CGUIMenuItem::OnMouseOverChange(int code) {
    CGUIButton::OnMouseOverChange(code);
    CGUIMenu* menu = GetParentMenu();
    if (menu == nullptr) return;
    const bool came = code == gui::kMouseCame;
    if (!menu->IsMainMenu()) {
        OnMouseOverInPopup(menu, came);
        return;
    }
    // Along an open menu bar the open submenu follows the mouse.
    if (came && menu->GetOpenSubmenuCount() > 0) {
        // The false asks for the switch at once, where items of popups pass true for the delayed
        // one.
        menu->SwitchSubmenus(GetSubmenu(), false);
        Press();
    }
}

void CGUIMenuItem::OnMouseOverInPopup(CGUIMenu* menu, bool came) {
    // With a button held the press follows the mouse from item to item, and submenus are neither
    // opened nor closed on the way.
    if (IsLeftButtonDown() || IsRightButtonDown()) {
        if (came && !IsPressed())
            Press();
        else if (!came && IsPressed())
            Release();
        return;
    }
    if (came) {
        menu->SwitchSubmenus(GetSubmenu(), true);
        // The mouse itself makes the item hot now, so the selection that kept it lit while the
        // mouse was in the submenu is no longer needed.
        SetSelected(false);
        return;
    }
    CGUIMenu* submenu = GetSubmenu();
    if (submenu == nullptr) return;
    // If the mouse is still over this menu it went to another item, so the submenu closes. If it
    // left a menu that is no popup and the submenu is showing, the branch below keeps the item
    // lit.
    if (menu->GetMouseOverFlag() || menu->IsPopupMenu())
        submenu->CloseSubmenu(true);
    else if (!submenu->IsHidden())
        SetSelected(true);  // the mouse went into the submenu: the item stays highlighted
}

// The first matching branch wins: disabled, pressed, checked, then the rest. In the state names
// Focused follows the mouse and Active follows the keyboard focus, so a checked item under the
// mouse without focus gets kTextCheckedAndFocused. A selected item that is not checked borrows the
// checked colours.
void CGUIMenuItem::OnStateChanged() {
    const bool disabled = IsDisabled();
    const bool checked = IsChecked();
    const bool pressed = IsPressed();
    const bool over = GetMouseOverFlag();
    const bool focused = HasFocus();
    const bool selected = IsSelected();
    int state = gui::kTextDefault;
    if (disabled)
        state = checked ? gui::kTextCheckedAndDisabled : gui::kTextDisabled;
    else if (pressed)
        state = checked ? gui::kTextCheckedAndPressed : gui::kTextPressed;
    else if (checked)
        state = over ? (focused ? gui::kTextCheckedAndFocusedAndActive : gui::kTextCheckedAndFocused)
                     : (focused ? gui::kTextCheckedAndActive : gui::kTextChecked);
    else if (over && focused)
        state = selected ? gui::kTextCheckedAndFocusedAndActive : gui::kTextFocusedAndActive;
    else if (over)
        state = selected ? gui::kTextCheckedAndFocused : gui::kTextFocused;
    else if (focused)
        state = selected ? gui::kTextCheckedAndActive : gui::kTextActive;
    else if (selected)
        state = gui::kTextChecked;
    SetTextColorState(state);
    // While the item is disabled the label is left out, since Disable has already been passed on
    // to it.
    if (!disabled && m_label != nullptr) m_label->SetTextColorState(state);
    // The look hangs on more than the text state (check box, frame, highlight).
    SetCanvasDirty(true);
}

// ---- Drawing -------------------------------------------------------------------------------------

int CGUIMenuItem::MeasureTextWidth(const char* text) const {
    CGUITextOut* out = GetOwner() != nullptr ? GetOwner()->GetGUITextOut() : nullptr;
    return out != nullptr && text != nullptr ? out->GetTextWidth(GetTextFont(), text) : 0;
}

void CGUIMenuItem::Draw() {
    if (!BeginDummyDraw()) return;
    const int w = GetWidth();
    const int h = GetHeight();
    // The middle row, rounded down: a height of 21 gives 10. Check box, arrow and horizontal
    // groove are all placed from it.
    const int m = h / 2;
    const bool disabled = IsDisabled();
    const bool pressed = IsPressed();
    // Selection counts like the mouse, which is how an item stays lit while the mouse is in its
    // submenu.
    const bool hot = GetMouseOverFlag() || IsSelected();
    const int overState = m_settings.overState;
    const int pressState = m_settings.pressState;
    CCanvas& canvas = *m_canvas;

    float fill[3];
    const bool highlighted = !disabled && ((hot && overState == CGUIMenu::kStateSelect) ||
                                           (pressed && pressState == CGUIMenu::kStateSelect));
    if (highlighted) {
        GetWinColor(gui_menu::kHighlight, fill);
    } else {
        const float* clear = GetClearColor();
        for (int i = 0; i < 3; ++i) fill[i] = clear[i];
    }
    canvas.SetColor(fill[0], fill[1], fill[2]);
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    const float a[3] = {0, 0, 0}, b[3] = {fw, 0, 0}, c[3] = {fw, fh, 0}, d[3] = {0, fh, 0};
    // The quad covers the whole item and has to come first, because everything after it is drawn
    // on top.
    canvas.AddQuad(a, b, c, d);

    float light[3], dark[3];
    GetWinColor(gui_menu::kBtnHighlight, light);
    GetWinColor(gui_menu::kBtnShadow, dark);
    // A separator shows no frame, check box or arrow. It leaves early and so needs its own Upload.
    if (IsSeparator()) {
        DrawSeparator(GetParentMenu(), w, h, m);
        canvas.Upload();
        return;
    }

    const bool sunken = (pressed && pressState == CGUIMenu::kStatePress) ||
                        (!disabled && hot && overState == CGUIMenu::kStatePress);
    // An item that is not flat is raised whenever it is not pressed or sunken. A flat one needs
    // the mouse and kStateRaise: in a main menu it has no frame at rest, a raised one when hot and
    // a sunken one when pressed.
    const bool raised =
        !sunken && !pressed && (!IsFlatItem() || (!disabled && hot && overState == CGUIMenu::kStateRaise));
    // Both frames are the same shape; swapping the dark and light colours turns sunken into
    // raised.
    if (sunken) canvas.AddFrame(0, fw - 1, 0, fh - 1, 0, dark, light);
    if (raised) canvas.AddFrame(0, fw - 1, 0, fh - 1, 0, light, dark);

    if (CanCheck()) DrawCheckBox(m, hot);
    CGUIMenu* menu = GetParentMenu();
    // Items of a main menu get no arrow, even with a submenu.
    if (GetSubmenu() != nullptr && (menu == nullptr || !menu->IsMainMenu())) DrawSubmenuArrow(w, m, hot);
    canvas.Upload();
}

void CGUIMenuItem::DrawSeparator(CGUIMenu* menu, int w, int h, int m) {
    CCanvas& canvas = *m_canvas;
    float light[3], dark[3];
    GetWinColor(gui_menu::kBtnHighlight, light);
    GetWinColor(gui_menu::kBtnShadow, dark);
    // A groove: a dark line and a light one beside it.
    auto groove = [&](float x1, float y1, float x2, float y2, float dx, float dy) {
        canvas.SetColor(dark[0], dark[1], dark[2]);
        Line(canvas, x1, y1, x2, y2);
        canvas.SetColor(light[0], light[1], light[2]);
        Line(canvas, x1 + dx, y1 + dy, x2 + dx, y2 + dy);
    };
    // Outside a vertical menu the groove stands upright between neighbours. With w 8 and h 20 the
    // dark line is at x 3 from y 2 to 17 and the light one at x 4.
    if (menu == nullptr || !menu->IsVertical()) {
        const float x = static_cast<float>(w / 2 - 1);
        groove(x, 2, x, static_cast<float>(h - 3), 1, 0);
        return;
    }
    const float y = static_cast<float>(m);
    const CMLString* text = GetText();
    if (text == nullptr || text->IsEmpty()) {
        groove(3, y, static_cast<float>(w - 4), y, 0, 1);
        return;
    }
    const int tx = GetTextPosX();
    const int tw = MeasureTextWidth(text->GetText());
    // The groove is broken around the text. With w 100, text at 40 and 20 wide, the pieces run
    // from 3 to 35 and from 64 to 96. A piece with no room is left out: text at 8 gives an end of
    // 3, so there is no left part.
    if (tx - 5 > 3) groove(3, y, static_cast<float>(tx - 5), y, 0, 1);
    if (tx + tw + 4 < w - 4) groove(static_cast<float>(tx + tw + 4), y, static_cast<float>(w - 4), y, 0, 1);
}

void CGUIMenuItem::DrawCheckBox(int m, bool hot) {
    CCanvas& canvas = *m_canvas;
    float light[3], dark[3];
    GetWinColor(gui_menu::kBtnHighlight, light);
    GetWinColor(gui_menu::kBtnShadow, dark);
    const float fm = static_cast<float>(m);
    // The box has a fixed size and moves with the middle row: for m 10 it spans x 4 to 17 and y 3
    // to 16.
    canvas.AddFrame(4, 17, fm - 7, fm + 6, 0, dark, light);
    if (!IsChecked()) return;
    const int state = TickState(IsDisabled(), hot, m_settings.overState);
    // The shadow goes first so that the tick covers it where they meet. It repeats just the long
    // stroke, one pixel further along both axes.
    if (GetTextPart()->IsShaded(state)) {
        const SRgb shadow = ShadowColour(*this);
        canvas.SetColor(shadow.c[0], shadow.c[1], shadow.c[2]);
        Line(canvas, 10, fm + 3, 15, fm - 2);
    }
    const SRgb tick = StateColour(*this, state);
    canvas.SetColor(tick.c[0], tick.c[1], tick.c[2]);
    // The tick is a short stroke from x 7 to 9 and a long one from 9 to 14. Each is drawn as two
    // lines to make it thicker.
    Line(canvas, 7, fm, 9, fm + 2);
    Line(canvas, 7, fm + 1, 9, fm + 3);
    Line(canvas, 9, fm + 2, 14, fm - 2);
    Line(canvas, 9, fm + 3, 14, fm - 3);
}

void CGUIMenuItem::DrawSubmenuArrow(int w, int m, bool hot) {
    CCanvas& canvas = *m_canvas;
    const int state = ArrowState(IsDisabled(), hot, m_settings.overState);
    // Points to the right, ending 5 pixels before the edge: with w 100 and m 10 the corners are
    // (90, 5), (90, 15) and (95, 10). The offset lets the same shape serve as its own shadow,
    // drawn first at (1, 1).
    auto triangle = [&](float dx, float dy) {
        const float a[3] = {static_cast<float>(w - 10) + dx, static_cast<float>(m - 5) + dy, 0};
        const float b[3] = {static_cast<float>(w - 10) + dx, static_cast<float>(m + 5) + dy, 0};
        const float c[3] = {static_cast<float>(w - 5) + dx, static_cast<float>(m) + dy, 0};
        canvas.AddTriangle(a, b, c);
    };
    if (GetTextPart()->IsShaded(state)) {
        const SRgb shadow = ShadowColour(*this);
        canvas.SetColor(shadow.c[0], shadow.c[1], shadow.c[2]);
        triangle(1, 1);
    }
    const SRgb arrow = StateColour(*this, state);
    canvas.SetColor(arrow.c[0], arrow.c[1], arrow.c[2]);
    triangle(0, 0);
}

// ---- Descriptions --------------------------------------------------------------------------------

int CGUIMenuItem::LoadControlFromStream(LoadStream* stream) {
    stream->SetKeywords(kChildWords, kIds, nullptr, 1);
    if (stream->GetKey() != 1) {
        // Any other control may live in an item: the window level reads it.
        stream->PutBack();
        return CGUIButton::LoadControlFromStream(stream);
    }
    if (GetControlCount() > 0) NUK_ASSERT_RLS("SUBMENU must be first control in MENUITEM");
    auto* submenu = new CGUIMenu(this);
    if (CGUIMenu* menu = GetParentMenu()) {
        // Flags and defaults go in before the submenu reads its description, so what is written
        // there can still override them, and its items are made with the right defaults.
        submenu->SetLayoutFlags(menu->GetLayoutFlags());
        submenu->SetItemDefaults(menu->GetItemDefaults());
    }
    if (submenu->LoadFromStream(stream) == -1) {
        gui_menu::Report("Failed to load submenu.\n");
        // Never added to this item, so nothing else owns it.
        delete submenu;
        return -1;
    }
    // Set after loading, so the description has no say in the kind.
    submenu->SetKind(CGUIMenu::kSubmenu);
    AddControl(submenu, true);
    return 1;
}

int CGUIMenuItem::ReadProperty(LoadStream* stream) {
    // The stream holds one keyword table at a time, so each reader and writer installs its own
    // before using a key.
    stream->SetKeywords(kPropertyWords, kIds, nullptr, kPropertyCount);
    switch (stream->GetKey()) {
        // The values go straight into the fields, without notification or redraw; Initialize
        // catches up later.
        case kChecked: m_settings.checked = stream->GetBool(); return 1;
        case kCanCheck: m_settings.canCheck = stream->GetBool(); return 1;
        case kCanPress: m_settings.canPress = stream->GetBool(); return 1;
        case kFlat: m_settings.flat = stream->GetBool(); return 1;
        case kSeparator: m_settings.separator = stream->GetBool(); return 1;
        case kShowShortcut: m_settings.showShortcut = stream->GetBool(); return 1;
        case kGroup: m_group = gui_numbers::ReadWholeInt(*stream); return 1;
        case kOption: m_option = ReadText(stream); return 1;
        case kShortcut: m_shortcut = ReadText(stream); return 1;
        case kAttribs: m_attribs = ReadText(stream); return 1;
        default: return 0;
    }
}

int CGUIMenuItem::WriteTypeKeyword(SaveStream* stream) {
    stream->SetKeywords(kTypeWords, kIds, nullptr, 1);
    stream->WriteKey(1);
    return 1;
}

int CGUIMenuItem::SaveProperties(SaveStream* stream) {
    stream->SetKeywords(kPropertyWords, kIds, nullptr, kPropertyCount);
    // The press and over states have no keyword, so they are not saved; the menu defaults and
    // Initialize supply them again.
    stream->WriteKeyBoolLine(kChecked, m_settings.checked);
    stream->WriteKeyBoolLine(kCanCheck, m_settings.canCheck);
    stream->WriteKeyBoolLine(kCanPress, m_settings.canPress);
    stream->WriteKeyBoolLine(kFlat, m_settings.flat);
    stream->WriteKeyBoolLine(kSeparator, m_settings.separator);
    stream->WriteKeyBoolLine(kShowShortcut, m_settings.showShortcut);
    // Group, option and attribs are left out when unset, which reads back as their defaults.
    // SHORTCUT is written even when empty.
    if (m_group >= 0) stream->WriteKeyIntLine(kGroup, m_group);
    if (!m_option.IsEmpty()) stream->WriteKeyStringLine(kOption, m_option);
    if (!m_attribs.IsEmpty()) stream->WriteKeyStringLine(kAttribs, m_attribs);
    stream->WriteKeyStringLine(kShortcut, m_shortcut);
    // Comes last because the base may install its own keyword table, after which the item's keys
    // would no longer fit.
    return CGUIButton::SaveProperties(stream);
}
