/*
 * Pairs tabs with sheets by index and keeps the sheet of the selected tab shown. Loading or
 * copying supplies the two lists, the notify table ties the tab list's change to OnTabSelected,
 * and SwitchSheet does the hiding and showing. Both lists must be there before Initialize, which
 * makes the first switch.
 */
#include "libkestle/gui/controls/TabSheet.h"

#include "NUK/Assert.h"
#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/gui/controls/ChildPart.h"
#include "libkestle/gui/GUICodes.h"
#include "libkestle/gui/controls/RadioButton.h"

namespace {

void GuiError(const char* format, const char* argument = "") {
    CBasicApp* app = GetThisApp();
    if (app != nullptr) CConsole::Printf(app->GetConsole(), MT_GUI_ERROR, 0, format, argument);
}

const int kIds[] = {1, 2};
enum { kPartSheetList = 1, kPartTabList };
const char* const kPartWords[] = {"CONTROL", "RADIOBUTTON"};
const char* const kTypeWords[] = {"TABSHEET"};

constexpr const char* kTabListName = "_TabList";
constexpr const char* kSheetListName = "_SheetList";

}  // namespace

CGUITabSheet::CGUITabSheet(CGUIWnd* parent) : CGUIControl(parent) { CGUITabSheet::BindNotifyHandlers(); }

CGUITabSheet::CGUITabSheet(const CGUITabSheet& other) : CGUIControl(other) {
    // The base copy has already made the children. The members can't be taken from the other tab
    // sheet, since they would point at its children.
    FindLists();
    CGUITabSheet::BindNotifyHandlers();
}

CGUITabSheet::~CGUITabSheet() { CGUITabSheet::ClearNotifyHandlers(); }

GUI_CLASS_IDENTITY(CGUITabSheet, CGUIControl)

CGUIControl* CGUITabSheet::Clone() { return new CGUITabSheet(*this); }

void CGUITabSheet::FindLists() {
    // The cast gives null for a missing child as well as for one of another type; Initialize then
    // reports that list.
    m_tabList = dynamic_cast<CGUIRadioButton*>(FindControl(kTabListName));
    m_sheetList = dynamic_cast<CGUIControl*>(FindControl(kSheetListName));
}

// ---- Notifications ---------------------------------------------------------------------------

void CGUITabSheet::ClearNotifyHandlers() { ClearNotifyTable(m_notifyTable); }

void CGUITabSheet::BindNotifyHandlers() {
    // The handler is added, not replaced: binding again without ClearNotifyHandlers would leave
    // two entries for the same change.
    m_notifyTable.Insert(m_notifyTable.end(), 1,
                         CGUINotifyHandler::Bind(this, &CGUITabSheet::OnTabSelected, gui::kNotifyChanged, kTabListName));
}

bool CGUITabSheet::OnChildNotify(const char* childName, int code, CGUICmdTarget* sender) {
    // Before initialisation the result is false without any routing, so the notification doesn't
    // go on to the parent either.
    return IsInitialized() && RouteChildNotify(*this, m_notifyTable, childName, code, sender);
}

void CGUITabSheet::OnTabSelected(CGUICmdTarget* /*sender*/) { SwitchSheet(true); }

// ---- Sheets ----------------------------------------------------------------------------------

void CGUITabSheet::SwitchSheet(bool notify) {
    if (m_tabList == nullptr) {
        NUK_ASSERT_RLS("neni tabList\n");
        return;
    }
    if (m_sheetList == nullptr) {
        NUK_ASSERT_RLS("neni sheetList\n");
        return;
    }
    const int sheets = m_sheetList->GetControlCount();
    // A mismatch is reported but doesn't end the switch here. With 3 tabs and 2 sheets, tabs 0 and
    // 1 work, while tab 2 hides both sheets and returns below with none shown.
    if (m_tabList->GetControlCount() != sheets) NUK_ASSERT_RLS("Tabs count is not same as Sheets count\n");
    const int active = m_tabList->GetSelectedIndex();
    for (int i = 0; i < sheets; ++i)
        if (auto* sheet = dynamic_cast<CGUICmdTarget*>(m_sheetList->GetControl(i))) sheet->Hide();
    if (active < 0) return;
    if (active >= sheets) {
        NUK_ASSERT_RLS("Active tab index > Sheets count\n");
        return;
    }
    auto* shown = dynamic_cast<CGUICmdTarget*>(m_sheetList->GetControl(active));
    if (shown == nullptr) return;
    shown->Show();
    // The parent is told last, so that its handler finds the new sheet already shown and the
    // others hidden.
    if (notify) NotifyParent(GetName().GetText(), gui::kNotifyChanged, shown);
}

void CGUITabSheet::Initialize() {
    if (m_tabList == nullptr) {
        GuiError("TabSheet %s has no tab list.\n", GetName().GetText());
        return;
    }
    if (m_sheetList == nullptr) {
        GuiError("TabSheet %s has no sheet list.\n", GetName().GetText());
        return;
    }
    // This comes before the control's own initialisation, so the parent's handler for the first
    // selection runs before CGUIControl::Initialize has been called.
    SwitchSheet(true);
    CGUIControl::Initialize();
}

// ---- Descriptions ----------------------------------------------------------------------------

int CGUITabSheet::LoadControlFromStream(LoadStream* stream) {
    stream->SetKeywords(kPartWords, kIds, nullptr, 2);
    const int key = stream->GetKey();
    if (key == kPartSheetList) {
        auto* list = new CGUIControl(this);
        if (list->LoadFromStream(stream) != 0) {
            GuiError("Failed to load sheet list of tab sheet.\n");
            // Only the new list is deleted. ReplaceChildPart isn't reached, so a list read earlier
            // stays in place.
            delete list;
            return -1;
        }
        ReplaceChildPart(this, m_sheetList, list, kSheetListName);
        return 1;
    }
    if (key == kPartTabList) {
        auto* list = new CGUIRadioButton(this);
        if (list->LoadFromStream(stream) != 0) {
            GuiError("Failed to load tab list of tab sheet.\n");
            delete list;
            return -1;
        }
        ReplaceChildPart(this, m_tabList, list, kTabListName);
        return 1;
    }
    return 0;
}

int CGUITabSheet::ReadProperty(LoadStream* /*stream*/) { return 0; }

int CGUITabSheet::WriteTypeKeyword(SaveStream* stream) {
    stream->SetKeywords(kTypeWords, kIds, nullptr, 1);
    stream->WriteKey(1);
    return 1;
}

CMemUsageList& CGUITabSheet::GetMemUsage(CMemUsageList& list) {
    CGUIControl::GetMemUsage(list);
    if (m_tabList != nullptr) m_tabList->GetMemUsage(list);
    if (m_sheetList != nullptr) m_sheetList->GetMemUsage(list);
    list.AddEntry(24, "GUITabSheet", false);
    return list;
}
