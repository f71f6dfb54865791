/*
 * Turns mouse events into a pressed state, notifications to the parent, sounds and timed repeat
 * clicks, and draws the matching frame. Mouse down, mouse up, drift and hiding all go through
 * Press and Release, which keep the flag, the timers and the text colour state in step. Repeat
 * clicks come from a one-shot timer that hands over to a periodic one, so at most one of them is
 * meant to run. Settings arrive from a description stream, editor properties or setters, and the
 * stream form can be written back. Sounds are registered with the engine when named and released
 * before renaming and on destruction.
 */
#include "libkestle/gui/controls/Button.h"

#include "libkestle/core/render/Canvas.h"
#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/gui/GUICodes.h"
#include "libkestle/gui/WndManager.h"

namespace {

// The ids, kPropertyWords and kIds match by position, so a new keyword must be added at the same
// place in all three and the count of 4 in the SetKeywords calls raised.
enum { kFlat = 1, kAutoRepeat, kSoundClick, kSoundPress };
const char* const kPropertyWords[] = {"FLAT", "AUTO_REPEAT", "SOUND_CLICK", "SOUND_PRESS"};
const char* const kTypeWords[] = {"BUTTON"};
const int kIds[] = {1, 2, 3, 4};

constexpr const char* kFirstTimerName = "ButtonAutoRepeat system timer (first)";
constexpr const char* kRepeatTimerName = "ButtonAutoRepeat system timer (next)";

// Window colour indexes.
enum { kWindow = 0, kHighlight = 1, kBtnFace = 2, kBtnShadow = 3, kBtnHighlight = 4, k3DLight = 5, k3DDkShadow = 6 };

}  // namespace

// The qualified call names this level's list on purpose: during construction a virtual call could
// not reach a derived class anyway.
CGUIButton::CGUIButton(CGUIWnd* parent) : CGUIControl(parent) {
    if (InEditorMode()) CGUIButton::BuildEditorPropertyList();
}

// The timer ids are not taken over and start at -1, so the copy never stops the other's timers.
// The property list is built anew as well, because its functions capture this and would otherwise
// act on the other button.
CGUIButton::CGUIButton(const CGUIButton& other)
    : CGUIControl(other), m_pressed(other.m_pressed), m_flat(other.m_flat),
      m_sunkenWhenPressed(other.m_sunkenWhenPressed), m_notifyOnReentry(other.m_notifyOnReentry),
      m_notifyOnLeave(other.m_notifyOnLeave), m_firstDelay(other.m_firstDelay), m_repeatPeriod(other.m_repeatPeriod),
      m_clickSound(other.m_clickSound), m_pressSound(other.m_pressSound) {
    // The copied names need registrations of their own, since each button releases its sounds in
    // its destructor.
    m_clickSound.Register(GetSoundEngine());
    m_pressSound.Register(GetSoundEngine());
    m_wantsBeforeDraw = true;
    if (InEditorMode()) CGUIButton::BuildEditorPropertyList();
}

CGUIButton::~CGUIButton() {
    CSoundEngine* engine = GetSoundEngine();
    m_clickSound.Release(engine);
    m_pressSound.Release(engine);
    CGUIButton::ClearPropertyList();
}

GUI_CLASS_IDENTITY(CGUIButton, CGUIControl)

// ---- Properties ------------------------------------------------------------------------------

CGUIProperty* CGUIButton::FindProperty(const char* name) {
    // The button's own properties are searched first, so they win over a base property of the same
    // name.
    CGUIProperty* property = FindGUIProperty(m_buttonProperties, name);
    return property != nullptr ? property : CGUIControl::FindProperty(name);
}

nuk::CVector<CGUIPropertyDesc*>& CGUIButton::AppendPropertyDescs(nuk::CVector<CGUIPropertyDesc*>& list) {
    AppendGUIPropertyDescs(m_buttonProperties, list);
    return CGUIControl::AppendPropertyDescs(list);
}

void CGUIButton::BuildEditorPropertyList() {
    // Editor changes go through the setters, so a new sound name is registered and a new flat look
    // is redrawn.
    m_buttonProperties.Insert(
        m_buttonProperties.end(), 1,
        CGUIProperty::String(
            "SoundClick", [this](const nuk::CStr& name) { SetClickSound(name.GetText()); },
            [this]() -> const nuk::CStr& { return GetClickSoundName(); }));
    m_buttonProperties.Insert(m_buttonProperties.end(), 1,
                              CGUIProperty::Bool(
                                  "Flat", [this](bool flat) { SetFlat(flat); }, [this] { return IsFlat(); }));
}

void CGUIButton::ClearPropertyList() { ClearGUIPropertyList(m_buttonProperties); }

// ---- Mouse and state -------------------------------------------------------------------------

void CGUIButton::OnLButtonDown(int /*x*/, int /*y*/) {
    // Pressed before the parent is told, so a parent that asks IsPressed in its answer gets true.
    Press();
    NotifyParentOf(gui::kNotifyPressed, this);
}

void CGUIButton::OnLButtonUp(int /*x*/, int /*y*/) {
    // A release without a press is no click, for example after OnDrift gave the press up because
    // the mouse left the button.
    if (!m_pressed) return;
    Release();
    // The repeat has stopped and the button is idle before the parent hears of the click. The
    // sound is played afterwards through this object, so the parent must not destroy the button
    // within its answer.
    NotifyParentOf(gui::kNotifyClicked, this);
    PlaySound(m_clickSound);
}

void CGUIButton::OnDrift(int /*x*/, int /*y*/, bool inside) {
    // Acts only when the mouse crosses the edge, since the state must differ from the position;
    // further moves on the same side do nothing.
    if (inside && !m_pressed) {
        Press();
        if (m_notifyOnReentry) NotifyParentOf(gui::kNotifyPressed, this);
    } else if (!inside && m_pressed) {
        Release();
        if (m_notifyOnLeave) NotifyParentOf(gui::kNotifyLostMouse, this);
    }
}

void CGUIButton::OnHide() {
    // Forgetting the press alone would leave the auto-repeat timers running: a hidden button
    // held by the mouse would go on clicking. It is released instead.
    Release();
}

void CGUIButton::OnStateChanged() {
    const bool focused = HasFocus();
    const bool selected = IsSelected();
    int state = gui::kTextDefault;
    // The first matching case wins, so disabled hides pressed, and selection shows in neither. In
    // the constants, Focused goes with the mouse being over the button and Active with the input
    // focus: a selected button under the mouse without focus gets kTextCheckedAndFocused.
    if (IsDisabled())
        state = gui::kTextDisabled;
    else if (m_pressed)
        state = gui::kTextPressed;
    else if (GetMouseOverFlag() && focused)
        state = selected ? gui::kTextCheckedAndFocusedAndActive : gui::kTextFocusedAndActive;
    else if (GetMouseOverFlag())
        state = selected ? gui::kTextCheckedAndFocused : gui::kTextFocused;
    else if (focused)
        state = selected ? gui::kTextCheckedAndActive : gui::kTextActive;
    else
        state = selected ? gui::kTextChecked : gui::kTextDefault;
    SetTextColorState(state);
}

int CGUIButton::Press() {
    StartAutoRepeat();
    m_pressed = true;
    PlaySound(m_pressSound);
    // Must follow the change of m_pressed, which it reads to choose the colour state.
    OnStateChanged();
    return 0;
}

int CGUIButton::Release() {
    StopAutoRepeat();
    m_pressed = false;
    OnStateChanged();
    return 0;
}

// The timers click through this virtual method, whereas OnLButtonUp notifies directly; an override
// changes the repeat clicks but not the one on release. No click sound is played here.
void CGUIButton::NotifyClicked(CGUICmdTarget* value) { NotifyParentOf(gui::kNotifyClicked, value); }

void CGUIButton::NotifyParentOf(int code, CGUICmdTarget* value) { NotifyParent(GetName().GetText(), code, value); }

void CGUIButton::PlaySound(const CGUISound& sound) {
    CGUIWndManager* manager = GetWndManager();
    if (manager != nullptr) sound.Play(manager->GetSoundEngine(), manager->GetGUISoundSource());
}

// ---- Auto-repeat -----------------------------------------------------------------------------

bool CGUIButton::IsAutoRepeatRunning() const { return IsTimerActive(m_firstTimerId) || IsTimerActive(m_repeatTimerId); }

// With 500 and 200, a press starts the one-shot timer, and the call below then does nothing
// because a timer is running; clicks come after about 500, 700 and 900 ms. With a first delay of 0
// the periodic timer starts at once. A second press while one runs adds no timer.
void CGUIButton::StartAutoRepeat() {
    if (m_firstDelay > 0 && !IsAutoRepeatRunning())
        m_firstTimerId = RegisterOneShotTimer(m_firstDelay, kFirstTimerName, [this](unsigned) { OnFirstRepeat(); });
    StartRepeatTimer();
}

void CGUIButton::StartRepeatTimer() {
    if (m_repeatPeriod > 0 && !IsAutoRepeatRunning())
        m_repeatTimerId = RegisterTimer(m_repeatPeriod, kRepeatTimerName, [this](unsigned) { NotifyClicked(this); });
}

void CGUIButton::OnFirstRepeat() {
    // The one-shot timer has stopped before this call, so it does not count as running.
    NotifyClicked(this);
    // The parent may have released or hidden the button in answer to the click.
    if (m_pressed) StartRepeatTimer();
}

// The ids keep their old values after a stop, so a timer counts as running by IsTimerActive and
// not by its id.
void CGUIButton::StopAutoRepeat() {
    if (IsTimerActive(m_firstTimerId)) UnregisterTimer(m_firstTimerId);
    if (IsTimerActive(m_repeatTimerId)) UnregisterTimer(m_repeatTimerId);
}

// ---- Settings --------------------------------------------------------------------------------

void CGUIButton::SetFlat(bool flat) {
    if (flat == m_flat) return;
    m_flat = flat;
    Invalidate(false);
}

void CGUIButton::SetAutoRepeat(unsigned firstDelay, unsigned repeatPeriod) {
    m_firstDelay = firstDelay;
    m_repeatPeriod = repeatPeriod;
}

void CGUIButton::SetClickSound(const char* fileName) { SetSound(m_clickSound, fileName); }

void CGUIButton::SetPressSound(const char* fileName) { SetSound(m_pressSound, fileName); }

void CGUIButton::SetSound(CGUISound& sound, const char* fileName) {
    CSoundEngine* engine = GetSoundEngine();
    // The old sound is released while its name is still in place; after the assignment below, the
    // old name would be lost.
    if (!sound.GetFileName().IsEmpty()) sound.Release(engine);
    sound.FileName() = fileName;
    sound.Register(engine);
}

// ---- Drawing ---------------------------------------------------------------------------------

void CGUIButton::Draw() {
    if (!BeginDummyDraw()) return;
    const float w = static_cast<float>(m_width);
    const float h = static_cast<float>(m_height);
    // A pressed button is framed by m_sunkenWhenPressed alone, so a flat one, frameless when idle,
    // still shows a sunken frame while held.
    const bool framed = (m_dummyStyle & kStyleBorder) != 0 && (m_pressed ? m_sunkenWhenPressed : !m_flat);
    // -1 stands for no fill, because 0 is a valid colour index. If both styles are set, kStyleFull
    // wins over kStyleCaption.
    int fill = -1;
    if ((m_dummyStyle & kStyleFull) != 0)
        fill = kBtnFace;
    else if ((m_dummyStyle & kStyleCaption) != 0)
        fill = IsSelected() ? kHighlight : kWindow;
    if (fill >= 0) {
        float colour[3];
        GetWinColor(fill, colour);
        m_canvas->SetColor(colour[0], colour[1], colour[2]);
        // Leaves room for the two frame lines: at a width of 100 the fill runs from 2 to 98, with
        // the lines at 0 and 99 and at 1 and 98.
        const float inset = framed ? 2.0f : 0.0f;
        const float a[3] = {inset, inset, 0}, b[3] = {w - inset, inset, 0}, c[3] = {w - inset, h - inset, 0},
                    d[3] = {inset, h - inset, 0};
        m_canvas->AddQuad(a, b, c, d);
    }
    if (framed) {
        float shadow[3], highlight[3], light[3], dark[3];
        GetWinColor(kBtnShadow, shadow);
        GetWinColor(kBtnHighlight, highlight);
        GetWinColor(k3DLight, light);
        GetWinColor(k3DDkShadow, dark);
        // Sunken: dark on the left and top; raised: light there.
        if (m_pressed) {
            m_canvas->AddFrame(1, w - 2, 1, h - 2, 0, shadow, highlight);
            m_canvas->AddFrame(0, w - 1, 0, h - 1, 0, dark, light);
        } else {
            m_canvas->AddFrame(1, w - 2, 1, h - 2, 0, highlight, shadow);
            m_canvas->AddFrame(0, w - 1, 0, h - 1, 0, light, dark);
        }
        // The focus line lies just inside both frame lines and is drawn only with a frame, so an
        // idle flat button does not show it.
        if (HasFocus()) {
            const float black[3] = {0, 0, 0};
            m_canvas->AddFrame(2, w - 3, 2, h - 3, 0.5f, black, black);
        }
    }
    m_canvas->Upload();
}

// ---- Descriptions and reports ----------------------------------------------------------------

const char* CGUIButton::ReadSoundName(LoadStream* stream) {
    const char* name = stream->GetString();
    return name != nullptr ? name : "";
}

int CGUIButton::ReadProperty(LoadStream* stream) {
    stream->SetKeywords(kPropertyWords, kIds, nullptr, 4);
    switch (stream->GetKey()) {
        case kFlat:
            m_flat = stream->GetBool();
            return 1;
        case kAutoRepeat:
            // The keyword has no value of its own; it stands for the fixed pair of 500 and 200 ms.
            SetAutoRepeat(kAutoRepeatFirstDelay, kAutoRepeatPeriod);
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

int CGUIButton::WriteTypeKeyword(SaveStream* stream) {
    stream->SetKeywords(kTypeWords, kIds, nullptr, 1);
    // Id 1 is the first entry of kIds and so selects BUTTON, the only word in this table.
    stream->WriteKey(1);
    return 1;
}

int CGUIButton::SaveProperties(SaveStream* stream) {
    stream->SetKeywords(kPropertyWords, kIds, nullptr, 4);
    if (m_flat) stream->WriteKeyBoolLine(kFlat, true);
    // Written only for exactly the standard pair, since the keyword cannot carry other times; 300
    // and 100, for instance, write no line.
    if (m_firstDelay == kAutoRepeatFirstDelay && m_repeatPeriod == kAutoRepeatPeriod) stream->WriteKeyLine(kAutoRepeat);
    if (!GetClickSoundName().IsEmpty()) stream->WriteKeyStringLine(kSoundClick, GetClickSoundName());
    if (!GetPressSoundName().IsEmpty()) stream->WriteKeyStringLine(kSoundPress, GetPressSoundName());
    return CGUIControl::SaveProperties(stream);
}

CMemUsageList& CGUIButton::GetMemUsage(CMemUsageList& list) {
    CGUIControl::GetMemUsage(list);
    // Each sound name that is set adds its length plus one: a single name of 9 characters gives 72
    // + 10 = 82.
    int bytes = 72;
    for (const nuk::CStr* name : {&GetClickSoundName(), &GetPressSoundName()})
        if (!name->IsEmpty()) bytes += static_cast<int>(name->Length()) + 1;
    list.AddEntry(bytes, "GUIButton", false);
    return list;
}

// The caller owns the new button.
CGUIControl* CGUIButton::Clone() { return new CGUIButton(*this); }
