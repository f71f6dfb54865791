/*
 * Registers a repeating timer and turns its callbacks into notifications to the parent, as long as
 * the component and its ancestors up to a main window are shown and enabled. Initialize creates
 * the timer from the stored period, so a period read from a description has to be in place before
 * it runs; afterwards ChangePeriod is the call that reaches a running timer. OnTimer walks the
 * parent chain first and touches the stored count only when the tick goes through.
 */
#include "libkestle/gui/controls/TimerComponent.h"
#include "libkestle/gui/GUINumbers.h"

#include "NUK/Assert.h"
#include "libkestle/core/render/Canvas.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/gui/WndManager.h"

namespace {

enum { kPeriodKey = 1 };
const char* const kTimerPropertyWords[] = {"PERIOD"};
const char* const kTimerTypeWords[] = {"TIMER"};
const int kTimerIds[] = {1};

// A parent chain longer than this loops: the component tree never holds one.
constexpr int kMaxParentSteps = 10000;

}  // namespace

CGUITimerComponent::CGUITimerComponent(CGUIWnd* parent) : CGUIControl(parent) {
    m_width = 20;
    m_height = 20;
    if (InEditorMode()) CGUITimerComponent::BuildEditorPropertyList();
}

CGUITimerComponent::CGUITimerComponent(const CGUITimerComponent& other)
    : CGUIControl(other), m_period(other.m_period) {
    // The list is built afresh because its entries capture the object they were made for; shared
    // ones would edit the original.
    if (InEditorMode()) CGUITimerComponent::BuildEditorPropertyList();
}

// The timer itself goes with the command target's other timers when that level is destroyed.
CGUITimerComponent::~CGUITimerComponent() { CGUITimerComponent::ClearPropertyList(); }

GUI_CLASS_IDENTITY(CGUITimerComponent, CGUIControl)

CGUIProperty* CGUITimerComponent::FindProperty(const char* name) {
    // Own properties are searched first, so a name found here hides the same name in CGUIControl.
    CGUIProperty* property = FindGUIProperty(m_timerProperties, name);
    return property != nullptr ? property : CGUIControl::FindProperty(name);
}

nuk::CVector<CGUIPropertyDesc*>& CGUITimerComponent::AppendPropertyDescs(nuk::CVector<CGUIPropertyDesc*>& list) {
    AppendGUIPropertyDescs(m_timerProperties, list);
    return CGUIControl::AppendPropertyDescs(list);
}

void CGUITimerComponent::BuildEditorPropertyList() {
    // The setter is ChangePeriod and not SetPeriod, so that an edit also reaches a timer already
    // running.
    m_timerProperties.Insert(m_timerProperties.end(), 1,
                             CGUIProperty::Int(
                                 "Period (ms)", [this](int period) { ChangePeriod(period); },
                                 [this] { return GetPeriod(); }));
}

void CGUITimerComponent::ClearPropertyList() { ClearGUIPropertyList(m_timerProperties); }

void CGUITimerComponent::ChangePeriod(int periodMs) {
    m_period = periodMs;
    // With no active timer only the field changes, and the next Initialize picks it up.
    if (IsTimerActive(m_timerId)) ReuseTimer(m_timerId, static_cast<unsigned>(m_period));
}

void CGUITimerComponent::Initialize() {
    // A component initialized again (added to a new parent, re-initialized) would otherwise
    // run one more timer each time, all of them ticking its parent.
    if (m_timerId != -1) UnregisterTimer(m_timerId);
    // The id is kept so that ChangePeriod can retime this timer and a later Initialize can remove
    // it.
    m_timerId = RegisterTimer(static_cast<unsigned>(m_period), GetName().GetText(),
                              [this](unsigned periods) { OnTimer(periods); });
    CGUIControl::Initialize();
}

bool CGUITimerComponent::IsShownAndEnabledUpToMainWnd() const {
    const CGUIHierarchyObject* walk = this;
    for (int steps = 0; walk != nullptr; ++steps) {
        if (steps >= kMaxParentSteps) {
            NUK_ASSERT_RLS("Possibly endless cycle\n");
            return false;
        }
        // Objects that are not command targets are stepped over. The test comes before the main
        // window test, so a hidden or disabled main window stops the tick too.
        const auto* target = dynamic_cast<const CGUICmdTarget*>(walk);
        if (target != nullptr && (target->IsHidden() || target->IsDisabled())) return false;
        if (walk->IsMainWnd()) return true;
        walk = walk->GetParent();
    }
    // Not (or no longer) under a main window: nobody to tell.
    return false;
}

void CGUITimerComponent::OnTimer(unsigned periods) {
    if (!IsShownAndEnabledUpToMainWnd()) return;
    // Stored before the parent is told, so its handler can already read the new count through
    // GetLastPeriodCount.
    m_lastPeriodCount = static_cast<int>(periods);
    NotifyParent(GetName().GetText(), kNotifyTick, this);
}

bool CGUITimerComponent::HitTest(int /*x*/, int /*y*/, bool /*withPopups*/) { return false; }

void CGUITimerComponent::Draw() {
    if (m_canvas == nullptr) m_canvas = new CCanvas;
    m_canvas->Clear();
}

int CGUITimerComponent::ReadProperty(LoadStream* stream) {
    stream->SetKeywords(kTimerPropertyWords, kTimerIds, nullptr, 1);
    if (stream->GetKey() != kPeriodKey) return 0;
    m_period = gui_numbers::ReadWholeInt(*stream);
    return 1;
}

int CGUITimerComponent::WriteTypeKeyword(SaveStream* stream) {
    stream->SetKeywords(kTimerTypeWords, kTimerIds, nullptr, 1);
    stream->WriteKey(1);
    return 1;
}

int CGUITimerComponent::SaveProperties(SaveStream* stream) {
    stream->SetKeywords(kTimerPropertyWords, kTimerIds, nullptr, 1);
    stream->WriteKeyIntLine(kPeriodKey, m_period);
    return CGUIControl::SaveProperties(stream);
}

CGUIControl* CGUITimerComponent::Clone() { return new CGUITimerComponent(*this); }
