/*
 * Lays out menu items in a row or a column, opens and closes nested submenus, and reads and writes
 * the menu's properties. Loading fills the layout flags and item defaults and adds the items;
 * RecalcLayout then turns flags and font sizes into positions. A submenu is a child of its item,
 * so going up one level means submenu, item, holding menu. Opening and closing end in Show and
 * Hide, which keep the holding menu's open count in step. Delayed requests share one one-shot
 * timer per submenu, and its callback checks the mouse again before acting. Item notifications
 * climb the same parent chain.
 */
#include "libkestle/gui/controls/Menu.h"

#include "libkestle/core/render/Canvas.h"
#include "libkestle/core/render/DesktopWnd.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/gui/GUIText.h"
#include "libkestle/gui/GUITextOut.h"
#include "libkestle/gui/controls/MenuItem.h"
#include "libkestle/gui/controls/MenuSupport.h"

namespace {

// These values are positions in kPropertyWords counted from 1, so a new property needs its word,
// its id in kIds and its enumerator at the same place, and kPropertyCount raised.
enum {
    kVertical = 1, kAutoButtonPosition, kAutoButtonWidth, kAutoButtonHeight, kAutoTextPosition, kAutoMenuHeight,
    kAutoMenuWidth, kAutoMenuPosition, kShowShortcut, kFlatButtons, kButtonsOverState, kButtonsPressState
};
constexpr int kPropertyCount = 12;
const char* const kPropertyWords[kPropertyCount] = {
    "VERTICAL",        "AUTO_BUTTON_POSITION", "AUTO_BUTTON_WIDTH",  "AUTO_BUTTON_HEIGHT",
    "AUTO_TEXT_POSITION", "AUTO_MENU_HEIGHT",  "AUTO_MENU_WIDTH",    "AUTO_MENU_POSITION",
    "SHOW_SHORTCUT",   "FLAT_BUTTONS",         "BUTTONS_OVER_STATE", "BUTTONS_PRESS_STATE"};
// Shared by the property, type and child word lists: each call passes its own count and uses only
// that many ids from the front, so the ids have to keep running from 1.
const int kIds[kPropertyCount] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

// Type keywords: MENU is known and never written.
enum { kWordMenu = 1, kWordMainMenu, kWordPopupMenu, kWordSubmenu };
const char* const kTypeWords[] = {"MENU", "MAINMENU", "POPUPMENU", "SUBMENU"};
const char* const kChildWords[] = {"MENUITEM"};

// The words of the item states, by state value.
const char* const kStateWords[] = {"UNKNOWN", "NONE", "SELECT", "PRESS", "RAISE"};

// A state word read back: the value, or kStateUnknown for a word the state does not take.
int StateOfWord(const char* word, bool raiseAllowed) {
    // The search starts at kStateNone, so the word UNKNOWN matches no state and comes back as
    // kStateUnknown, just as a misspelt word does.
    for (int state = CGUIMenu::kStateNone; state <= CGUIMenu::kStateRaise; ++state) {
        // Raise is the highest state, so leaving the loop here drops that one word and no other.
        if (state == CGUIMenu::kStateRaise && !raiseAllowed) break;
        if (GUIClassNameIs(word, kStateWords[state])) return state;
    }
    return CGUIMenu::kStateUnknown;
}

const char* WordOfState(int state, bool raiseAllowed) {
    // The range test comes before the table is indexed, so a state such as 7 or -1 is written as
    // UNKNOWN instead of reading outside kStateWords.
    if (state < CGUIMenu::kStateNone || state > CGUIMenu::kStateRaise) return kStateWords[0];
    if (state == CGUIMenu::kStateRaise && !raiseAllowed) return kStateWords[0];
    return kStateWords[state];
}

int AtLeastZero(int value) { return value > 0 ? value : 0; }

// Measures texts of items in their fonts through the desktop's GUI text output.
class CTextMetrics {
public:
    // A component without an owner leaves m_out null; each measurement is then 0 and layout still
    // runs, with items sized from the padding constants alone.
    explicit CTextMetrics(const CGUIDrawable& component)
        : m_out(component.GetOwner() != nullptr ? component.GetOwner()->GetGUITextOut() : nullptr) {}
    int FontHeight(const CGUIDrawable& component) const {
        return m_out != nullptr ? m_out->GetFontHeight(component.GetTextFont()) : 0;
    }
    // Of the untranslated text (the key): that is what a menu is laid out by.
    int KeyWidth(const CGUIDrawable& component) const {
        // Both the text object and its key may be null; either case counts as width 0.
        const CMLString* text = component.GetText();
        const char* key = text != nullptr ? text->GetText() : nullptr;
        if (m_out == nullptr || key == nullptr) return 0;
        return m_out->GetTextWidth(component.GetTextFont(), key);
    }

private:
    CGUITextOut* m_out;
};

// A missing text object and an empty one count the same. The separator rules rest on this: only a
// separator without text may be hidden or shrunk to kSeparatorHeight.
bool HasNoText(const CGUIDrawable& component) {
    const CMLString* text = component.GetText();
    return text == nullptr || text->IsEmpty();
}

}  // namespace

// The kind stays kPopupMenu from the member initializer, which is why NewGUIMainMenu has to set
// its kind afterwards and NewGUIPopupMenu does not.
CGUIMenu::CGUIMenu(CGUIWnd* parent) : CGUIControl(parent) {
    gui_menu::UseMenuColour(*this);
    m_wantsBeforeDraw = true;
}

// The timer id is left at -1 on purpose: the pending timer's callback captures the other menu's
// this, and a copied id would let this menu's destructor cancel a timer it does not own.
CGUIMenu::CGUIMenu(const CGUIMenu& other)
    : CGUIControl(other), m_kind(other.m_kind), m_openSubmenus(other.m_openSubmenus),
      m_hideAfterChoice(other.m_hideAfterChoice), m_layout(other.m_layout), m_pendingOpen(other.m_pendingOpen),
      m_itemDefaults(other.m_itemDefaults) {}

CGUIMenu::~CGUIMenu() {
    // The timer callback captures this, so a timer left registered would call into a destroyed
    // menu.
    CancelSubmenuTimer();
    // A shown popup holds its main window's mouse: the window must not keep routing it to a
    // menu that is gone.
    if (IsModal()) SetModal(false);
}

GUI_CLASS_IDENTITY(CGUIMenu, CGUIControl)

CGUIControl* CGUIMenu::Clone() { return new CGUIMenu(*this); }

CGUIMenuItem* CGUIMenu::GetParentMenuItem() const {
    auto* parent = const_cast<CGUIMenu*>(this)->GetParent();
    // The class test is what makes the static_cast below valid; a menu placed directly in a window
    // fails it and gets null.
    if (parent == nullptr || parent == this || !parent->IsClass("CGUIMenuItem")) return nullptr;
    return static_cast<CGUIMenuItem*>(parent);
}

CGUIMenu* CGUIMenu::GetHoldingMenu() const {
    CGUIMenuItem* item = GetParentMenuItem();
    return item != nullptr ? item->GetParentMenu() : nullptr;
}

CGUIMenuItem* CGUIMenu::ShownItemAt(int i) const {
    // The cast yields null for children that are not menu items. Hidden items are left out too, so
    // they take no room in either layout.
    auto* item = dynamic_cast<CGUIMenuItem*>(GetControl(i));
    return item != nullptr && !item->IsHidden() ? item : nullptr;
}

// ---- Notifications and showing -----------------------------------------------------------------

bool CGUIMenu::OnChildNotify(const char* childName, int code, CGUICmdTarget* sender) {
    // A submenu skips this branch and passes the code up, so the first menu in the chain that is
    // not a submenu does the closing. For an item two submenus deep, both submenus forward the
    // code and the top menu closes them together.
    if (code == kNotifyChosen && !IsSubmenu()) {
        CloseAllSubmenus();
        ClearMouseOver();
        KillFocus(true);
        // A main menu stays on screen after a choice; only its submenus are closed.
        if (IsPopupMenu() && m_hideAfterChoice) Hide();
        return false;
    }
    if (IsMainWnd()) return false;
    auto* parent = dynamic_cast<CGUICmdTarget*>(GetParent());
    return parent != nullptr ? parent->OnChildNotify(childName, code, sender) : false;
}

void CGUIMenu::Show() {
    // Only a hidden menu counts itself open: showing a shown menu again must not leave a
    // popup count behind that no Hide takes back.
    const bool wasHidden = IsHidden();
    // This has to be asked before CGUIControl::Show runs, since afterwards the menu no longer
    // counts as hidden. A second Show would otherwise raise the holder's count with only one Hide
    // to lower it.
    if (wasHidden) {
        if (CGUIMenu* holder = GetHoldingMenu()) ++holder->m_openSubmenus;
    }
    CGUIControl::Show();
    if (IsPopupMenu()) SetModal(true);
    if (IsPopupMenu() || IsSubmenu()) PlaceSubmenu(true);
    // Tested again after showing, so the popup count rises only if the menu really went from
    // hidden to shown.
    if (wasHidden && !IsHidden()) ChangePopupCount(true);
}

void CGUIMenu::Hide() {
    // Remembered before CGUIControl::Hide changes it; the count at the end still needs to know
    // whether this call hid anything.
    const bool wasShown = !IsHidden();
    if (wasShown) {
        if (CGUIMenu* holder = GetHoldingMenu())
            if (holder->m_openSubmenus > 0) --holder->m_openSubmenus;
        // Closing recurses through CloseSubmenu into each shown submenu's Hide, so the deepest
        // menu is hidden first and each holder's count is lowered on the way out.
        CloseAllSubmenus();
    }
    CGUIControl::Hide();
    if (IsPopupMenu()) SetModal(false);
    // The popup count is never lowered below zero here, and hiding a hidden menu leaves it alone.
    if (wasShown && GetPopupCount() >= 1) ChangePopupCount(false);
}

void CGUIMenu::OnPressOutside() { Hide(); }

// ---- Submenus ------------------------------------------------------------------------------------

void CGUIMenu::StartSubmenuTimer(bool open) {
    // Cancelling does not touch this flag, so the latest request decides what the single timer
    // will do.
    m_pendingOpen = open;
    // The timer it replaces would otherwise fire as well, acting on the newer intention
    // at the older time.
    CancelSubmenuTimer();
    m_popupTimerId = RegisterOneShotTimer(kSubmenuDelay, kSubmenuTimerName, [this](unsigned) { OnSubmenuTimer(); });
}

void CGUIMenu::CancelSubmenuTimer() {
    // The id is tested for being active first because the timer may already have ended; resetting
    // it to -1 makes a second cancel harmless.
    if (m_popupTimerId >= 0 && IsTimerActive(m_popupTimerId)) UnregisterTimer(m_popupTimerId);
    m_popupTimerId = -1;
}

void CGUIMenu::OpenSubmenu(bool delayed) {
    // An immediate open leaves a pending timer running. When that fires, OnSubmenuTimer finds the
    // menu already shown and a pending open does nothing.
    if (!delayed) {
        if (!IsHidden()) return;
        Show();
        FocusThis(true);
        return;
    }
    // Asking for a delayed open of a shown submenu means the mouse came back in time, so the
    // pending close is dropped.
    if (IsHidden())
        StartSubmenuTimer(true);
    else
        CancelSubmenuTimer();
}

void CGUIMenu::CloseSubmenu(bool delayed) {
    // Closing at once also takes the focus from the parent item, but only if the submenu was
    // shown; a hidden one returns before that.
    if (!delayed) {
        if (IsHidden()) return;
        Hide();
        if (CGUIMenuItem* item = GetParentMenuItem()) item->KillFocus(true);
        return;
    }
    // The mirror of the delayed open: a submenu still hidden has nothing to close, so only its
    // pending open is dropped.
    if (!IsHidden())
        StartSubmenuTimer(false);
    else
        CancelSubmenuTimer();
}

// With delay, moving from item A to item B starts a close timer on A's shown submenu and an open
// timer on B's hidden one, while a third item's pending open is cancelled.
void CGUIMenu::SwitchSubmenus(CGUIMenu* target, bool delayed) {
    for (int i = 0; i < GetControlCount(); ++i) {
        auto* item = dynamic_cast<CGUIMenuItem*>(GetControl(i));
        CGUIMenu* submenu = item != nullptr ? item->GetSubmenu() : nullptr;
        // Items without a submenu must be skipped before the comparison: with a null target, their
        // null submenu would match it and be called.
        if (submenu == nullptr) continue;
        if (submenu == target)
            submenu->OpenSubmenu(delayed);
        else
            submenu->CloseSubmenu(delayed);
    }
}

void CGUIMenu::OnSubmenuTimer() {
    // The one-shot timer is gone once it has fired.
    m_popupTimerId = -1;
    // The mouse may have moved during the delay, so its present place decides. A close needs it
    // off both the submenu and its item, which lets it cross from one to the other; an open needs
    // it still on the item.
    CGUIMenuItem* item = GetParentMenuItem();
    const bool overItem = item != nullptr && item->GetMouseOverFlag();
    if (!m_pendingOpen) {
        if (!IsHidden() && !GetMouseOverFlag() && !overItem) CloseSubmenu(false);
    } else if (IsHidden() && overItem) {
        OpenSubmenu(false);
    }
}

// ---- Layout --------------------------------------------------------------------------------------

void CGUIMenu::RecalcLayout() {
    // Separators come first because both layouts skip hidden items; one hidden later would leave
    // its gap behind.
    UpdateSeparators(false);
    if (m_layout.vertical)
        LayoutVertical();
    else
        LayoutHorizontal();
    CloseAllSubmenus();
    for (int i = 0; i < GetControlCount(); ++i)
        if (auto* item = dynamic_cast<CGUIMenuItem*>(GetControl(i))) item->OnMenuLayout();
}

void CGUIMenu::UpdateSeparators(bool recurse) {
    // Holds the last shown separator that no ordinary item has followed yet. For separator, A,
    // separator, separator, B, separator, all without text, the first is hidden as leading, the
    // third entry when the fourth arrives, and the last after the loop; only the one directly
    // before B stays.
    CGUIMenuItem* pending = nullptr;
    bool beforeFirstItem = true;
    for (int i = 0; i < GetControlCount(); ++i) {
        CGUIMenuItem* item = ShownItemAt(i);
        if (item == nullptr) continue;
        if (!item->IsSeparator()) {
            if (pending != nullptr) pending->Show();
            pending = nullptr;
            beforeFirstItem = false;
            continue;
        }
        if (pending != nullptr && HasNoText(*pending)) pending->Hide();
        // beforeFirstItem is cleared by an ordinary item only, so a separator without text is
        // still hidden when it follows a leading separator that has text.
        if (beforeFirstItem && HasNoText(*item)) {
            item->Hide();
            continue;
        }
        pending = item;
    }
    if (pending != nullptr && HasNoText(*pending)) pending->Hide();
    if (!recurse) return;
    // Walks the children directly instead of through ShownItemAt, so submenus of hidden items are
    // tidied as well.
    for (int i = 0; i < GetControlCount(); ++i) {
        auto* item = dynamic_cast<CGUIMenuItem*>(GetControl(i));
        CGUIMenu* submenu = item != nullptr ? item->GetSubmenu() : nullptr;
        if (submenu != nullptr) submenu->UpdateSeparators(true);
    }
}

void CGUIMenu::LayoutHorizontal() {
    const CTextMetrics metrics(*this);
    CGUIMenuItem* prev = nullptr;
    for (int i = 0; i < GetControlCount(); ++i) {
        CGUIMenuItem* item = ShownItemAt(i);
        if (item == nullptr) continue;
        const int fontHeight = metrics.FontHeight(*item);
        if (m_layout.autoButtonPosition) {
            // The previous item's width is already final here, so items sit edge to edge: a first
            // item 50 wide at x 4 puts the second at 54.
            item->SetPosX(prev != nullptr ? prev->GetPosX() + prev->GetWidth() : kMargin);
            item->SetPosY(kMargin);
        }
        if (m_layout.autoButtonHeight) item->SetHeight(fontHeight + kItemTextPadding, true);
        CGUIControl* label = item->GetLayoutLabel();
        const int labelWidth = label != nullptr ? metrics.KeyWidth(*label) : 0;
        int textWidth = metrics.KeyWidth(*item);
        if (m_layout.autoButtonWidth) {
            // From here textWidth covers text, gap and label. Text 40 and label 30 give 85 and an
            // item width of 91; the text then starts at (91 - 85) / 2 = 3 and the label at 91 - 30
            // - 3 = 58, exactly 15 after the text ends at 43.
            if (label != nullptr) textWidth += labelWidth + kShortcutGap;
            item->SetWidth(textWidth + kRowItemExtraWidth, true);
        }
        if (m_layout.autoTextPosition) {
            const int y = AtLeastZero((item->GetHeight() - fontHeight) / 2 - 1);
            item->SetTextPos(AtLeastZero((item->GetWidth() - textWidth) / 2), y);
            if (label != nullptr) label->SetTextPos(item->GetWidth() - labelWidth - kRowLabelRightInset, y);
        }
        prev = item;
    }
    // A row without shown items keeps its size, whereas a column with automatic size shrinks to 0.
    if (prev == nullptr) return;
    // The last shown item sets the size: at x 54 and 50 wide, it gives a menu width of 54 + 50 + 4
    // = 108.
    if (m_layout.autoMenuWidth) SetWidth(prev->GetPosX() + prev->GetWidth() + kMargin, true);
    if (m_layout.autoMenuHeight) SetHeight(prev->GetPosY() + prev->GetHeight() + kMargin, true);
}

void CGUIMenu::LayoutVertical() {
    const CTextMetrics metrics(*this);
    // Item widths are measured only if the menu's width follows from them; with a fixed menu width
    // the items are fitted to the menu instead.
    const bool measureWidths = m_layout.autoButtonWidth && m_layout.autoMenuWidth;
    CGUIMenuItem* prev = nullptr;
    int widest = 0;
    for (int i = 0; i < GetControlCount(); ++i) {
        CGUIMenuItem* item = ShownItemAt(i);
        if (item == nullptr) continue;
        const int fontHeight = metrics.FontHeight(*item);
        if (m_layout.autoButtonPosition) {
            item->SetPosX(kMargin);
            item->SetPosY(prev != nullptr ? prev->GetPosY() + prev->GetHeight() : kMargin);
        }
        if (m_layout.autoButtonHeight) item->SetHeight(fontHeight + kItemTextPadding, true);
        if (measureWidths) {
            int width = metrics.KeyWidth(*item);
            if (CGUIControl* label = item->GetLayoutLabel()) width += metrics.KeyWidth(*label) + kShortcutGap;
            if (width > widest) widest = width;
        }
        if (m_layout.autoTextPosition)
            item->SetTextPos(kColumnTextX, AtLeastZero((item->GetHeight() - fontHeight) / 2));
        // Applied whatever AUTO_BUTTON_HEIGHT says, and after it, so 7 wins over the font height.
        // It must precede the step to the next item, whose y is taken from this height: a
        // separator at 24 puts the next item at 31.
        if (item->IsSeparator() && HasNoText(*item)) item->SetHeight(kSeparatorHeight, true);
        prev = item;
    }
    // A second pass is needed because the common width is known only once each shown item has been
    // measured.
    for (int i = 0; i < GetControlCount(); ++i) {
        CGUIMenuItem* item = ShownItemAt(i);
        if (item == nullptr) continue;
        // A widest text of 100 gives items of 140 and, further down, a menu of 148. With a fixed
        // menu width of 150 the items become 142.
        if (m_layout.autoButtonWidth)
            item->SetWidth(m_layout.autoMenuWidth ? widest + kColumnExtraWidth : GetWidth() - 2 * kMargin, true);
        CGUIControl* label = item->GetLayoutLabel();
        if (label != nullptr && m_layout.autoTextPosition) {
            // Needs the final item width. Text 55 and label 30 measure 100 with the gap, so the
            // item is 140 and the label starts at 140 - 30 - 17 = 93, which is 15 after the text's
            // end at 23 + 55. kColumnExtraWidth therefore has to stay the sum of kColumnTextX and
            // kColumnLabelRightInset.
            label->SetTextPos(item->GetWidth() - metrics.KeyWidth(*label) - kColumnLabelRightInset,
                              AtLeastZero((item->GetHeight() - metrics.FontHeight(*label)) / 2 - 1));
        }
    }
    if (m_layout.autoMenuWidth) SetWidth(prev != nullptr ? prev->GetPosX() + prev->GetWidth() + kMargin : 0, true);
    if (m_layout.autoMenuHeight) SetHeight(prev != nullptr ? prev->GetPosY() + prev->GetHeight() + kMargin : 0, true);
    // Placed last because clamping to the desktop uses the width and height set just above.
    PlaceSubmenu(true);
}

void CGUIMenu::PlaceSubmenu(bool clamp) {
    // Main and popup menus return here, so their position is left as it was.
    if (!IsSubmenu() || !m_layout.autoMenuPosition) return;
    CGUIMenuItem* item = GetParentMenuItem();
    if (item == nullptr) return;
    CGUIMenu* holder = item->GetParentMenu();
    // Coordinates are relative to the item. The holding menu's direction decides, not this menu's:
    // in a column the submenu starts at the item's right edge, in a row at its lower edge.
    if (holder != nullptr && holder->IsVertical())
        SetPosClamped(item->GetWidth(), 0, clamp);
    else
        SetPosClamped(0, item->GetHeight(), clamp);
}

void CGUIMenu::SetPosClamped(int x, int y, bool clamp) {
    auto* parent = dynamic_cast<CGUIDrawable*>(GetParent());
    if (clamp && m_layout.vertical && parent != nullptr && parent != this && GetOwner() != nullptr) {
        // The overflow test works in desktop coordinates, but x and y stay relative to the parent.
        // With px 700, x 100, menu width 150 and desktop width 800, the right edge would be 950: a
        // submenu gets x -150, another menu 800 - 150 - 700 = -50, which is 650 on the desktop.
        const int px = parent->GetAbsPosX();
        const int py = parent->GetAbsPosY();
        const int guiWidth = GetOwner()->GetVirtualWidth();
        const int guiHeight = GetOwner()->GetVirtualHeight();
        // Past the right edge a submenu opens on the other side of its item; any other menu
        // is pushed back to the edge.
        if (px + x + GetWidth() > guiWidth) x = GetParentMenuItem() != nullptr ? -GetWidth() : guiWidth - GetWidth() - px;
        // Vertically any menu is pushed up instead of flipped: py 500, y 0, height 200 and desktop
        // height 600 give y -100, so the menu ends at the lower edge.
        if (py + y + GetHeight() > guiHeight) y = guiHeight - GetHeight() - py;
    }
    SetPosX(x);
    SetPosY(y);
}

// ---- Drawing -------------------------------------------------------------------------------------

void CGUIMenu::Draw() {
    if (!BeginDummyDraw()) return;
    const float w = static_cast<float>(GetWidth());
    const float h = static_cast<float>(GetHeight());
    const float* clear = GetClearColor();
    m_canvas->SetColor(clear[0], clear[1], clear[2]);
    // The fill starts one unit in from the left and top, leaving that line to the frame drawn
    // after it.
    const float a[3] = {1, 1, 0}, b[3] = {w - 1, 1, 0}, c[3] = {w - 1, h - 1, 0}, d[3] = {1, h - 1, 0};
    m_canvas->AddQuad(a, b, c, d);
    float light[3], shadow[3];
    GetWinColor(gui_menu::kBtnHighlight, light);
    GetWinColor(gui_menu::kBtnShadow, shadow);
    m_canvas->AddFrame(0, w - 1, 0, h - 1, 0, light, shadow);
    m_canvas->Upload();
}

// ---- Descriptions --------------------------------------------------------------------------------

int CGUIMenu::LoadControlFromStream(LoadStream* stream) {
    stream->SetKeywords(kChildWords, kIds, nullptr, 1);
    // The result tells three cases apart: 0 for a keyword not handled here, 1 for an item added,
    // -1 for a failed load.
    if (stream->GetKey() != 1) return 0;
    auto* item = new CGUIMenuItem(this);
    // Set before the item reads its description, so its own properties override the menu's.
    // Defaults read after an item do not reach back to it.
    item->SetSettings(m_itemDefaults);
    const float* clear = GetClearColor();
    item->SetClearColor(clear[0], clear[1], clear[2]);
    if (item->LoadFromStream(stream) == -1) {
        gui_menu::Report("Failed to load menu item.\n");
        // Never added to this menu, so nothing else owns it.
        delete item;
        return -1;
    }
    AddControl(item, true);
    return 1;
}

int CGUIMenu::ReadProperty(LoadStream* stream) {
    stream->SetKeywords(kPropertyWords, kIds, nullptr, kPropertyCount);
    const int id = stream->GetKey();
    switch (id) {
        case kVertical: m_layout.vertical = stream->GetBool(); return 1;
        case kAutoButtonPosition: m_layout.autoButtonPosition = stream->GetBool(); return 1;
        case kAutoButtonWidth: m_layout.autoButtonWidth = stream->GetBool(); return 1;
        case kAutoButtonHeight: m_layout.autoButtonHeight = stream->GetBool(); return 1;
        case kAutoTextPosition: m_layout.autoTextPosition = stream->GetBool(); return 1;
        case kAutoMenuHeight: m_layout.autoMenuHeight = stream->GetBool(); return 1;
        case kAutoMenuWidth: m_layout.autoMenuWidth = stream->GetBool(); return 1;
        case kAutoMenuPosition: m_layout.autoMenuPosition = stream->GetBool(); return 1;
        case kShowShortcut: m_itemDefaults.showShortcut = stream->GetBool(); return 1;
        case kFlatButtons: m_itemDefaults.flat = stream->GetBool(); return 1;
        case kButtonsOverState:
        case kButtonsPressState: {
            const char* read = stream->GetString();
            // A null string becomes an empty one, so both the comparison and the report's %s get a
            // valid pointer.
            const char* word = read != nullptr ? read : "";
            const bool over = id == kButtonsOverState;
            int& state = over ? m_itemDefaults.overState : m_itemDefaults.pressState;
            // The result is stored through the reference before it is tested, so after a bad word
            // the default holds kStateUnknown. RAISE is accepted for the over state only.
            state = StateOfWord(word, over);
            if (state != kStateUnknown) return 1;
            gui_menu::Report(over ? "Incorect menu over state in CGUIMenu::ReadProperty. state: %s\n"
                                  : "Incorect menu press state in CGUIMenu::ReadProperty. state: %s\n",
                             word);
            return -1;
        }
        default: return 0;
    }
}

int CGUIMenu::WriteTypeKeyword(SaveStream* stream) {
    stream->SetKeywords(kTypeWords, kIds, nullptr, 4);
    // Any kind other than main menu or submenu is written as POPUPMENU.
    stream->WriteKey(m_kind == kMainMenu ? kWordMainMenu : m_kind == kSubmenu ? kWordSubmenu : kWordPopupMenu);
    return 1;
}

int CGUIMenu::SaveProperties(SaveStream* stream) {
    stream->SetKeywords(kPropertyWords, kIds, nullptr, kPropertyCount);
    // Each row carries its own id, so the order here only sets the order of the written lines;
    // ReadProperty dispatches on the keyword and takes them in any order.
    const struct {
        int id;
        bool value;
    } kFlags[] = {
        {kVertical, m_layout.vertical},
        {kAutoButtonPosition, m_layout.autoButtonPosition},
        {kAutoButtonWidth, m_layout.autoButtonWidth},
        {kAutoButtonHeight, m_layout.autoButtonHeight},
        {kAutoTextPosition, m_layout.autoTextPosition},
        {kAutoMenuWidth, m_layout.autoMenuWidth},
        {kAutoMenuHeight, m_layout.autoMenuHeight},
        {kAutoMenuPosition, m_layout.autoMenuPosition},
        {kShowShortcut, m_itemDefaults.showShortcut},
        {kFlatButtons, m_itemDefaults.flat},
    };
    for (const auto& flag : kFlags) stream->WriteKeyBoolLine(flag.id, flag.value);
    // The two states are stored as words rather than booleans, so they are written outside the
    // table, with the same rule about RAISE that reading applies.
    stream->WriteKey(kButtonsOverState);
    stream->WriteWord(WordOfState(m_itemDefaults.overState, true));
    stream->EndLine();
    stream->WriteKey(kButtonsPressState);
    stream->WriteWord(WordOfState(m_itemDefaults.pressState, false));
    stream->EndLine();
    return CGUIControl::SaveProperties(stream);
}

// ---- The window loader's rows --------------------------------------------------------------------

CGUIControl* NewGUIMainMenu(CGUIWnd* parent) {
    auto* menu = new CGUIMenu(parent);
    menu->SetKind(CGUIMenu::kMainMenu);
    return menu;
}

CGUIControl* NewGUIPopupMenu(CGUIWnd* parent) { return new CGUIMenu(parent); }

void LayOutLoadedGUIMenu(CGUIControl* control) {
    // The cast gives null for a null pointer or a control that is not a menu, and the call then
    // does nothing.
    if (auto* menu = dynamic_cast<CGUIMenu*>(control)) menu->RecalcLayout();
}
