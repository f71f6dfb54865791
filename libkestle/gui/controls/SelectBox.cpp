/*
 * Shows one chosen item as a face and opens a list to pick another. Pressing the face opens the
 * list; choosing an item replaces the face with a clone of it, closes the list and notifies the
 * parent. List and face are children with fixed names, and the notification table uses the same
 * names, so a new face needs no new binding. Opening and closing must stay balanced, because both
 * change the modal state and the pop-up count. The list has to be there, loaded or copied, before
 * Initialize can make the first face.
 */
#include "libkestle/gui/controls/SelectBox.h"

#include "NUK/Assert.h"
#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/gui/controls/Button.h"
#include "libkestle/gui/GUICodes.h"
#include "libkestle/gui/GUINumbers.h"
#include "libkestle/gui/controls/SBList.h"

namespace {

void SelectBoxError(const char* format, const char* argument = "") {
    CBasicApp* app = GetThisApp();
    if (app != nullptr) CConsole::Printf(app->GetConsole(), MT_GUI_ERROR, 0, format, argument);
}

// Shared by the keyword tables below, each taking as many ids from the front as it has words. They
// start at 1, so the word of id n is at index n - 1.
const int kSelectIds[] = {1, 2, 3, 4, 5, 6};
enum { kPubPosX = 1, kPubPosY };
const char* const kSelectPropertyWords[] = {"PUB_POSX", "PUB_POSY"};
const char* const kSelectPartWords[] = {"SBLIST"};
enum { kBlockList = 1, kBlockControls, kBlockEndOfControls, kBlockEndOfComponent, kBlockProperties,
       kBlockEndOfProperties };
const char* const kListBlockWords[] = {"SBLIST",   "CONTROLS",   "END_OF_CONTROLS", "END_OF_GUI_COMPONENT",
                                       "PROPERTIES", "END_OF_PROPERTIES"};
const char* const kSelectTypeWords[] = {"SELECTBOX"};

const char* const kListName = "_List";
const char* const kFaceName = "_PopUpButton";

void InstallListBlock(SaveStream& s) { s.SetKeywords(kListBlockWords, kSelectIds, nullptr, 6); }

}  // namespace

CGUISelectBox::CGUISelectBox(CGUIWnd* parent) : CGUIControl(parent) {
    CGUISelectBox::BindNotifyHandlers();
    if (InEditorMode()) CGUISelectBox::BuildEditorPropertyList();
}

CGUISelectBox::CGUISelectBox(const CGUISelectBox& other)
    : CGUIControl(other), m_faceX(other.m_faceX), m_faceY(other.m_faceY) {
    // The base class has already copied the children, so the pointers are looked up among them;
    // those of other would lead into the other box.
    m_list = dynamic_cast<CGUISBList*>(FindControl(kListName));
    m_face = dynamic_cast<CGUIControl*>(FindControl(kFaceName));
    // A copy starts closed: it holds no capture and no pop-up count of the other's list.
    if (m_list != nullptr) m_list->Hide();
    CGUISelectBox::BindNotifyHandlers();
}

CGUISelectBox::~CGUISelectBox() {
    // Gives back the pop-up count if the list is still open; with a closed list it does nothing.
    CloseList();
    SetModal(false);
    CGUISelectBox::ClearNotifyHandlers();
    CGUISelectBox::ClearPropertyList();
}

GUI_CLASS_IDENTITY(CGUISelectBox, CGUIControl)

CGUIControl* CGUISelectBox::Clone() { return new CGUISelectBox(*this); }

// ---- Notifications ---------------------------------------------------------------------------

void CGUISelectBox::ClearNotifyHandlers() { ClearNotifyTable(m_notifyTable); }

void CGUISelectBox::BindNotifyHandlers() {
    BindNotifyTable<CGUISelectBox>(m_notifyTable, this, {
        {kListName, gui::kNotifyChanged, &CGUISelectBox::OnItemChosen},
        {kFaceName, gui::kNotifyPressed, &CGUISelectBox::OpenList},
        {kFaceName, gui::kNotifyClicked, &CGUISelectBox::OnPopUpButtonClicked},
        {kFaceName, gui::kNotifyLostMouse, &CGUISelectBox::CloseList},
    });
}

bool CGUISelectBox::OnChildNotify(const char* childName, int code, CGUICmdTarget* sender) {
    return IsInitialized() && RouteChildNotify(*this, m_notifyTable, childName, code, sender);
}

// ---- Opening and choosing --------------------------------------------------------------------

bool CGUISelectBox::IsListOpen() const { return m_list != nullptr && !m_list->IsHidden(); }

void CGUISelectBox::OpenList(CGUICmdTarget* /*sender*/) {
    // A second opening would count a second pop-up that closing gives back only once.
    if (m_list == nullptr || IsListOpen()) return;
    m_list->Show();
    SetModal(true);
    ChangePopupCount(true);
    UpdateNeverClip();
}

void CGUISelectBox::CloseList(CGUICmdTarget* /*sender*/) {
    // Reached from several paths (item chosen, press outside, mouse lost, destruction), so a
    // closed list has to return here or the count would be lowered twice for one opening.
    if (!IsListOpen()) return;
    m_list->Hide();
    SetModal(false);
    ChangePopupCount(false);
    UpdateNeverClip();
}

void CGUISelectBox::OnPressOutside() { CloseList(); }

// The press has already opened the list; the click only moves the focus to it from the child that
// holds it.
void CGUISelectBox::OnPopUpButtonClicked(CGUICmdTarget* /*sender*/) {
    const int focused = GetFocusedControlIndex();
    if (focused >= 0 && focused < GetControlCount()) {
        if (auto* child = dynamic_cast<CGUICmdTarget*>(GetControl(focused))) child->KillFocus(true);
        if (auto* face = dynamic_cast<CGUIButton*>(m_face)) face->Release();
    }
    if (m_list == nullptr) return;
    for (int i = 0; i < GetControlCount(); ++i)
        if (GetControl(i) == m_list) SetFocusedIndex(i);
    m_list->SetFocus(true);
}

int CGUISelectBox::ListIndexOf(CGUICmdTarget* sender) const {
    if (m_list == nullptr) return -1;
    // The sender may be an item or lie inside one; its place in the list decides, since its
    // own id counts among its own parent's children.
    for (CGUIHierarchyObject* at = sender; at != nullptr && !at->IsMainWnd(); at = at->GetParent()) {
        // For a label inside item 2 the climb passes the label, whose parent is the item, and
        // stops at the item, giving 2. The list itself as sender gives -1, as its parent is the
        // select box.
        if (at->GetParent() != m_list) continue;
        for (int i = 0; i < m_list->GetControlCount(); ++i)
            if (m_list->GetControl(i) == at) return i;
        return -1;
    }
    return -1;
}

void CGUISelectBox::OnItemChosen(CGUICmdTarget* item) {
    const int index = ListIndexOf(item);
    if (index < 0) return;
    auto* chosen = dynamic_cast<CGUIControl*>(m_list->GetControl(index));
    if (chosen == nullptr) return;
    if (m_face != nullptr) {
        m_face->RemoveFromParent();
        delete m_face;
        m_face = nullptr;
    }
    // Set, like the new face, before CloseList, whose UpdateNeverClip then reaches both.
    m_chosen = chosen;
    m_face = chosen->Clone();
    PrepareFace(m_face);
    AddControl(m_face, true);
    CloseList();
    // Comes last, so the parent finds the new face in place and the list closed.
    NotifyParent(GetName().GetText(), gui::kNotifyChanged, this);
}

void CGUISelectBox::PrepareFace(CGUIControl* face) {
    // The fixed name ties the clone to the notification table and lets a later copy of the box
    // find it.
    face->SetName(kFaceName);
    face->SetPosX(m_faceX);
    face->SetPosY(m_faceY);
    if (auto* button = dynamic_cast<CGUIButton*>(face)) button->SetNotifyOnLeave(false);
}

void CGUISelectBox::UpdateNeverClip() {
    const bool open = GetPopupCount() > 0;
    if (m_face != nullptr) m_face->SetNeverClip(open);
    // At first m_chosen is a template of the list, which the loop over the list's children need
    // not reach.
    if (m_chosen != nullptr) m_chosen->SetNeverClip(open);
    if (m_list == nullptr) return;
    for (int i = 0; i < m_list->GetControlCount(); ++i)
        if (auto* item = dynamic_cast<CGUIDrawable*>(m_list->GetControl(i))) item->SetNeverClip(open);
}

bool CGUISelectBox::HitTest(int x, int y, bool /*withPopups*/) {
    // An open list answers alone: a point on the face but outside the list is then no hit.
    if (IsListOpen()) return m_list->HitTest(x, y, true);
    return CGUIControl::HitTest(x, y, true);
}

// ---- Initialisation --------------------------------------------------------------------------

void CGUISelectBox::Initialize() {
    if (m_list == nullptr) {
        SelectBoxError("Select box %s has no list", GetName().GetText());
        return;
    }
    CGUIControl* face = nullptr;
    m_chosen = nullptr;
    // The first face is cloned from template 0, but only if the list also has items; an empty list
    // gets no face here.
    if (m_list->GetControlCount() > 0 && m_list->GetTemplateCount() > 0) {
        face = m_list->CloneTemplate(0);
        m_chosen = m_list->GetTemplate(0);
    }
    if (face != nullptr) {
        auto* existing = dynamic_cast<CGUIControl*>(FindControl(kFaceName));
        if (existing != nullptr) {
            // A copy brought its face along (or this is a second initialisation): it stays.
            m_face = existing;
            delete face;
        } else {
            PrepareFace(face);
            if (GetControlCount() != 1) NUK_ASSERT_RLS("controls.Size() neni 1\n");
            m_face = face;
            AddControl(face, true);
        }
    }
    m_list->StackItems();
    CGUIControl::Initialize();
}

// ---- Descriptions ----------------------------------------------------------------------------

int CGUISelectBox::LoadControlFromStream(LoadStream* stream) {
    stream->SetKeywords(kSelectPartWords, kSelectIds, nullptr, 1);
    if (stream->GetKey() != 1) return 0;
    auto* list = new CGUISBList(this);
    // Loaded in full before the old list is touched, so a failed load deletes only the new one and
    // m_list stays as it was.
    if (list->LoadFromStream(stream) == -1) {
        SelectBoxError("Failed to load list in select box.\n");
        delete list;
        return -1;
    }
    if (m_list != nullptr) {
        // A second list replaces the first: two children of one fixed name would leave copies
        // finding the wrong one.
        m_list->RemoveFromParent();
        delete m_list;
    }
    m_list = list;
    // Set after loading, so the fixed name replaces one read from the stream.
    list->SetName(kListName);
    AddControl(list, true);
    list->Hide();
    return 1;
}

int CGUISelectBox::ReadProperty(LoadStream* stream) {
    stream->SetKeywords(kSelectPropertyWords, kSelectIds, nullptr, 2);
    switch (stream->GetKey()) {
        case kPubPosX:
            m_faceX = gui_numbers::ReadDescribedInt(*stream, kSelectPropertyWords[kPubPosX - 1]);
            return 1;
        case kPubPosY:
            m_faceY = gui_numbers::ReadDescribedInt(*stream, kSelectPropertyWords[kPubPosY - 1]);
            return 1;
        default:
            return 0;
    }
}

int CGUISelectBox::WriteTypeKeyword(SaveStream* stream) {
    stream->SetKeywords(kSelectTypeWords, kSelectIds, nullptr, 1);
    stream->WriteKey(1);
    return 1;
}

int CGUISelectBox::SaveProperties(SaveStream* stream) {
    stream->SetKeywords(kSelectPropertyWords, kSelectIds, nullptr, 2);
    stream->WriteKeyIntLine(kPubPosX, gui_numbers::ToDescribedRange(m_faceX));
    stream->WriteKeyIntLine(kPubPosY, gui_numbers::ToDescribedRange(m_faceY));
    return CGUIControl::SaveProperties(stream);
}

// Writes only the list; the face is left out because Initialize makes it again from template 0.
int CGUISelectBox::SaveControls(SaveStream* stream) {
    if (m_list == nullptr) return 0;
    SaveStream& s = *stream;
    InstallListBlock(s);
    s.WriteKey(kBlockList);
    s.WriteString(m_list->GetName());
    s.IncIndent();
    s.EndLine();
    s.WriteKeyLine(kBlockProperties);
    s.IncIndent();
    m_list->SaveProperties(stream);
    // Saving the properties may install another keyword table, and the block's ids would then pick
    // the wrong words, so its own table is put back; the same holds after the items below.
    InstallListBlock(s);
    s.DecIndent();
    s.WriteKey(kBlockEndOfProperties);
    if (m_list->GetControlCount() > 0) {
        s.EndLine();
        s.WriteKey(kBlockControls);
        s.EndLine();
        s.IncIndent();
        m_list->SaveControls(stream);
        InstallListBlock(s);
        s.DecIndent();
        s.WriteKey(kBlockEndOfControls);
    }
    // Ends the line of whichever closing keyword was written last: END_OF_PROPERTIES for an empty
    // list, END_OF_CONTROLS otherwise.
    s.EndLine();
    s.WriteKey(kBlockEndOfComponent);
    s.WriteString(m_list->GetName());
    s.EndLine();
    s.DecIndent();
    return 0;
}

// ---- Editor properties -----------------------------------------------------------------------

CGUIProperty* CGUISelectBox::FindProperty(const char* name) {
    CGUIProperty* property = FindGUIProperty(m_selectProperties, name);
    return property != nullptr ? property : CGUIControl::FindProperty(name);
}

nuk::CVector<CGUIPropertyDesc*>& CGUISelectBox::AppendPropertyDescs(nuk::CVector<CGUIPropertyDesc*>& list) {
    AppendGUIPropertyDescs(m_selectProperties, list);
    return CGUIControl::AppendPropertyDescs(list);
}

void CGUISelectBox::BuildEditorPropertyList() {
    // The setters only store the number: the present face stays where it is, and the next
    // PrepareFace uses the new position. They capture this, so the properties must not outlive the
    // box; the destructor clears them.
    m_selectProperties.Insert(m_selectProperties.end(), 1,
                              CGUIProperty::Int(
                                  "PopUpButtonPosX", [this](int x) { m_faceX = x; }, [this] { return m_faceX; }));
    m_selectProperties.Insert(m_selectProperties.end(), 1,
                              CGUIProperty::Int(
                                  "PopUpButtonPosY", [this](int y) { m_faceY = y; }, [this] { return m_faceY; }));
}

void CGUISelectBox::ClearPropertyList() { ClearGUIPropertyList(m_selectProperties); }
