/*
 * Toggles a checked state by mouse, reports it to the parent and draws the box that shows it. A
 * press enters through OnLButtonDown; the release enters through OnLButtonUp, which calls Check or
 * Uncheck. These change m_checked, notify the parent if asked and end in OnStateChanged, which
 * picks the text colour. Draw reads the same m_checked along with m_radioLook. Loading sets the
 * state through Check without a notification, and saving writes it back as a bare keyword.
 */
#include "libkestle/gui/controls/CheckBox.h"

#include <algorithm>

#include "libkestle/core/render/Canvas.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/gui/GUICodes.h"
#include "platform/GuiSystem.h"

namespace {

// Ids match the words below by position, so the enum, kPropertyWords and kIds have to change
// together. Counting starts at 1, which leaves 0 unused.
enum { kChecked = 1, kSoundClick, kSoundPress };
const char* const kPropertyWords[] = {"CHECKED", "SOUND_CLICK", "SOUND_PRESS"};
const char* const kTypeWords[] = {"CHECKBOX"};
const int kIds[] = {1, 2, 3};

// The box is drawn by the system colours themselves, not by the component's window colours.
void SysColor(int index, float out[3]) {
    // The lowest byte goes to out[0] and the third to out[2], each scaled to 0..1, and the top
    // byte is ignored: 0x0000FF80 gives about 0.5, 1 and 0.
    const uint32_t colour = platform::GetSysColor(index);
    for (int i = 0; i < 3; ++i) out[i] = static_cast<float>((colour >> (8 * i)) & 0xFF) / 255.0f;
}

// Counter-clockwise on the screen (top left, bottom left, bottom right, top right): the GUI
// draws with back faces culled.
void AddQuad(CCanvas& canvas, float x1, float y1, float x2, float y2, float z) {
    const float a[3] = {x1, y1, z}, b[3] = {x1, y2, z}, c[3] = {x2, y2, z}, d[3] = {x2, y1, z};
    canvas.AddQuad(a, b, c, d);
}

void AddLine(CCanvas& canvas, float x1, float y1, float x2, float y2, float z) {
    const float a[3] = {x1, y1, z}, b[3] = {x2, y2, z};
    canvas.AddLine(a, b);
}

}  // namespace

CGUICheckBox::CGUICheckBox(CGUIWnd* parent) : CGUIButton(parent) { SetFocusedFlag(false); }

CGUICheckBox::CGUICheckBox(const CGUICheckBox& other)
    : CGUIButton(other), m_checked(other.m_checked), m_radioLook(other.m_radioLook) {}

CGUICheckBox::~CGUICheckBox() = default;

GUI_CLASS_IDENTITY(CGUICheckBox, CGUIButton)

// ---- Mouse and state -------------------------------------------------------------------------

void CGUICheckBox::OnLButtonDown(int /*x*/, int /*y*/) {
    Press();
    NotifyParentOf(kNotifyBoxPressed, this);
}

void CGUICheckBox::OnLButtonUp(int /*x*/, int /*y*/) {
    if (!IsPressed()) return;
    // The toggle runs before Release, so the OnStateChanged it triggers still sees the press. The
    // parent hears of the new state before it hears of the click.
    if (m_checked)
        Uncheck(true);
    else
        Check(true);
    Release();
    NotifyParentOf(kNotifyBoxClicked, this);
    PlayClickSound();
}

int CGUICheckBox::Check(bool notify) {
    if (m_checked) return 0;
    // The flag changes before the notification: a parent's handler that asks IsChecked gets the
    // new value, and one that calls Check again stops at the test above. OnStateChanged then works
    // from whatever state the handler left, so the handler must not delete the box.
    m_checked = true;
    if (notify) NotifyParentOf(kNotifyChecked, this);
    OnStateChanged();
    return 0;
}

int CGUICheckBox::Uncheck(bool notify) {
    if (!m_checked) return 0;
    m_checked = false;
    if (notify) NotifyParentOf(kNotifyUnchecked, this);
    OnStateChanged();
    return 0;
}

void CGUICheckBox::SetRadioLook(bool radio) {
    if (radio == m_radioLook) return;
    m_radioLook = radio;
    Invalidate(false);
}

void CGUICheckBox::OnStateChanged() {
    const bool over = GetMouseOverFlag();
    const bool focused = HasFocus();
    // Counts only for an unchecked box that is neither disabled nor pressed: while selected it
    // takes the checked colours.
    const bool selected = IsSelected();
    int state = gui::kTextDefault;
    // The order decides: disabled wins over pressed, pressed over checked, and only then do mouse
    // and focus count. In the constants, Focused goes with the mouse being over the box and Active
    // with HasFocus: checked, mouse over, no focus gives kTextCheckedAndFocused.
    if (IsDisabled())
        state = m_checked ? gui::kTextCheckedAndDisabled : gui::kTextDisabled;
    else if (IsPressed())
        state = m_checked ? gui::kTextCheckedAndPressed : gui::kTextPressed;
    else if (m_checked) {
        if (over && focused)
            state = gui::kTextCheckedAndFocusedAndActive;
        else if (over)
            state = gui::kTextCheckedAndFocused;
        else if (focused)
            state = gui::kTextCheckedAndActive;
        else
            state = gui::kTextChecked;
    } else if (over && focused)
        state = selected ? gui::kTextCheckedAndFocusedAndActive : gui::kTextFocusedAndActive;
    else if (over)
        state = selected ? gui::kTextCheckedAndFocused : gui::kTextFocused;
    else if (focused)
        state = selected ? gui::kTextCheckedAndActive : gui::kTextActive;
    else if (selected)
        state = gui::kTextChecked;
    SetTextColorState(state);
}

// ---- Drawing ---------------------------------------------------------------------------------

void CGUICheckBox::Draw() {
    if (!BeginDummyDraw()) return;
    CCanvas& canvas = *m_canvas;
    const float w = static_cast<float>(m_width);
    const float h = static_cast<float>(m_height);
    // The shorter side sets the box: in a control 100 wide and 13 high the side is 13, the inner
    // field runs from 3 to 10 and the frames around it from 2 to 10 and from 1 to 11.
    const int side = std::min(m_width, m_height);
    const float s = static_cast<float>(side);
    float face[3], window[3], dark[3], light[3], shadow[3], highlight[3];
    SysColor(platform::kColorBtnFace, face);
    SysColor(platform::kColorWindow, window);
    SysColor(platform::kColor3DDkShadow, dark);
    SysColor(platform::kColor3DLight, light);
    SysColor(platform::kColorBtnShadow, shadow);
    SysColor(platform::kColorBtnHighlight, highlight);
    canvas.SetColor(face[0], face[1], face[2]);
    AddQuad(canvas, 0, 0, w, h, 0);
    canvas.SetColor(window[0], window[1], window[2]);
    AddQuad(canvas, 3, 3, s - 3, s - 3, 0.5f);
    canvas.AddFrame(2, s - 3, 2, s - 3, 0.5f, dark, light);
    canvas.AddFrame(1, s - 2, 1, s - 2, 0.5f, shadow, highlight);
    const float black[3] = {0, 0, 0};
    if (HasFocus()) {
        // Around the text beside the box; a square control is all box.
        if (m_width > m_height)
            canvas.AddFrame(h + 1, w - 1, 0, h - 1, 0.5f, black, black);
        else if (m_height > m_width)
            canvas.AddFrame(0, w - 1, w + 1, h - 1, 0.5f, black, black);
    }
    if (m_checked) {
        canvas.SetColor(0, 0, 0);
        constexpr float z = 0.7f;
        if (m_radioLook) {
            // A diamond in whole pixels, listed counter-clockwise like AddQuad's corners so that
            // it is not culled. For side 13 the corners are (4, 6), (6, 9), (9, 6) and (6, 3).
            const float left[3] = {static_cast<float>(side / 3), static_cast<float>(side / 2), z};
            const float bottom[3] = {static_cast<float>(side / 2), static_cast<float>(3 * side / 4), z};
            const float right[3] = {static_cast<float>(2 * side / 3 + 1), static_cast<float>(side / 2), z};
            const float top[3] = {static_cast<float>(side / 2), static_cast<float>(side / 4), z};
            canvas.AddQuad(left, bottom, right, top);
        } else {
            // Two strokes meet at (t, s - 5), and each is drawn again one pixel higher to thicken
            // the tick. For side 13 they meet at about (4.3, 8), and the long one rises to (8,
            // 4.3).
            const float t = s / 3.0f;
            const float u = s / 2.0f;
            AddLine(canvas, 4, u, t, s - 5, z);
            AddLine(canvas, 4, u - 1, t, s - 6, z);
            AddLine(canvas, t, s - 5, s - 5, t, z);
            AddLine(canvas, t, s - 6, s - 5, t - 1, z);
        }
    }
    canvas.Upload();
}

// ---- Descriptions and reports ----------------------------------------------------------------

int CGUICheckBox::ReadProperty(LoadStream* stream) {
    stream->SetKeywords(kPropertyWords, kIds, nullptr, 3);
    switch (stream->GetKey()) {
        case kChecked:
            // A described state is not a click, so the parent is not notified; OnStateChanged
            // still runs when the state changes.
            Check(false);
            return 1;
        case kSoundClick:
            SetClickSound(ReadSoundName(stream));
            return 1;
        case kSoundPress:
            SetPressSound(ReadSoundName(stream));
            return 1;
        default:
            return 0;
    }
}

int CGUICheckBox::WriteTypeKeyword(SaveStream* stream) {
    stream->SetKeywords(kTypeWords, kIds, nullptr, 1);
    stream->WriteKey(1);
    return 1;
}

int CGUICheckBox::SaveProperties(SaveStream* stream) {
    stream->SetKeywords(kPropertyWords, kIds, nullptr, 3);
    // The keyword carries no value: its absence stands for unchecked, the state a new box starts
    // in.
    if (m_checked) stream->WriteKeyLine(kChecked);
    return CGUIButton::SaveProperties(stream);
}

CMemUsageList& CGUICheckBox::GetMemUsage(CMemUsageList& list) {
    CGUIButton::GetMemUsage(list);
    list.AddEntry(4, "GUICheckBox", false);
    return list;
}

CGUIControl* CGUICheckBox::Clone() { return new CGUICheckBox(*this); }
