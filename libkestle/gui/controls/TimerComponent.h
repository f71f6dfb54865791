#pragma once
// CGUITimerComponent: the invisible control of window descriptions (type keyword TIMER) that
// puts a periodic tick into a window. While it and every component above it are shown and
// enabled it tells its parent 16 once every PERIOD milliseconds; ticks that come while any
// of them is hidden or disabled are dropped, not replayed.

#include "libkestle/gui/Control.h"

class CGUITimerComponent : public CGUIControl {
public:
    static constexpr int kDefaultPeriod = 1000;
    // The notification code of a tick.
    static constexpr int kNotifyTick = 16;

    // 20 x 20, PERIOD 1000, no timer yet.
    explicit CGUITimerComponent(CGUIWnd* parent);
    // Takes over PERIOD only: the copy registers its own timer when it is initialized.
    CGUITimerComponent(const CGUITimerComponent& other);
    ~CGUITimerComponent() override;

    GUI_CLASS_IDENTITY_DECL;
    CGUIProperty* FindProperty(const char* name) override;
    nuk::CVector<CGUIPropertyDesc*>& AppendPropertyDescs(nuk::CVector<CGUIPropertyDesc*>& list) override;
    // "Period (ms)".
    void BuildEditorPropertyList() override;
    void ClearPropertyList() override;
    // Starts the repeating timer (dropping the one of an earlier initialization), then the
    // control's Initialize.
    void Initialize() override;
    // Never under the mouse: clicks reach what lies below it.
    bool HitTest(int x, int y, bool withPopups) override;
    // Nothing to see: the canvas stays empty.
    void Draw() override;
    // PERIOD; 0 for any other keyword.
    int ReadProperty(LoadStream* stream) override;
    int WriteTypeKeyword(SaveStream* stream) override;
    int SaveProperties(SaveStream* stream) override;
    CGUIControl* Clone() override;

    int GetPeriod() const { return m_period; }
    // Stores the period; a running timer keeps its old one until the next initialization.
    void SetPeriod(int periodMs) { m_period = periodMs; }
    // Stores the period and restarts the running timer with it (the editor's setter).
    void ChangePeriod(int periodMs);
    int GetTimerId() const { return m_timerId; }
    // Whole periods reported by the last tick that was not dropped.
    int GetLastPeriodCount() const { return m_lastPeriodCount; }

    // The timer's callback: drops the tick when this or a component above it is hidden or
    // disabled, else stores the count and tells the parent 16 once.
    void OnTimer(unsigned periods);

private:
    bool IsShownAndEnabledUpToMainWnd() const;

    GUIPropertyList m_timerProperties;  // owned, editor mode only
    int m_lastPeriodCount = 0;
    int m_period = kDefaultPeriod;
    int m_timerId = -1;
};
