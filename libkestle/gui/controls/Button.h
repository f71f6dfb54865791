#pragma once
// CGUIButton: the push button (type keyword BUTTON). Its pressed state follows the left mouse
// button; it draws a raised or sunken frame by the system colours, can be flat, can repeat
// its click while it is held (auto-repeat on two GUI timers), plays a press and a click
// sound, and tells its parent 4 (pressed), 5 (clicked) and 6 (the press was given up when
// the mouse left it). Check boxes, menu items and the scroll bar's parts build on it.

#include "libkestle/gui/Control.h"
#include "libkestle/gui/GUISound.h"

class CGUIButton : public CGUIControl {
public:
    // AUTO_REPEAT in a description: the first automatic click after this delay, then one
    // every period.
    static constexpr unsigned kAutoRepeatFirstDelay = 500;
    static constexpr unsigned kAutoRepeatPeriod = 200;

    explicit CGUIButton(CGUIWnd* parent);
    // The other's settings and sound names (registered anew); no timers, not pressed.
    CGUIButton(const CGUIButton& other);
    ~CGUIButton() override;

    GUI_CLASS_IDENTITY_DECL;
    CGUIProperty* FindProperty(const char* name) override;
    nuk::CVector<CGUIPropertyDesc*>& AppendPropertyDescs(nuk::CVector<CGUIPropertyDesc*>& list) override;
    // "SoundClick" and "Flat".
    void BuildEditorPropertyList() override;
    void ClearPropertyList() override;
    // Press, then 4 to the parent.
    void OnLButtonDown(int x, int y) override;
    // While pressed: Release, 5 to the parent, the click sound.
    void OnLButtonUp(int x, int y) override;
    // The mouse moved while the button holds it: coming back over it presses again (4 with
    // notify-on-re-entry), leaving it gives the press up (6 with notify-on-leave).
    void OnDrift(int x, int y, bool inside) override;
    // The text colour state of disabled, pressed, mouse-over, focus and selection.
    void OnStateChanged() override;
    // A hidden button is released: its auto-repeat stops with it.
    void OnHide() override;
    // Raised, sunken, flat and focused looks by the window colours and DUMMY_STYLE.
    void Draw() override;
    // FLAT, AUTO_REPEAT, SOUND_CLICK, SOUND_PRESS; 0 for any other keyword.
    int ReadProperty(LoadStream* stream) override;
    int WriteTypeKeyword(SaveStream* stream) override;
    int SaveProperties(SaveStream* stream) override;
    CMemUsageList& GetMemUsage(CMemUsageList& list) override;
    CGUIControl* Clone() override;

    // ---- Operations of this level, in their order ----------------------------------------
    // Starts the auto-repeat, becomes pressed, plays the press sound; 0.
    virtual int Press();
    // Stops the auto-repeat and becomes idle; 0.
    virtual int Release();
    // Notification 5 to the parent with value as the sender.
    virtual void NotifyClicked(CGUICmdTarget* value);

    // ---- Settings ------------------------------------------------------------------------
    bool IsPressed() const { return m_pressed; }
    void SetFlat(bool flat);
    bool IsFlat() const { return m_flat; }
    // Milliseconds; 0 switches that part off. Timers that run are left alone.
    void SetAutoRepeat(unsigned firstDelay, unsigned repeatPeriod);
    unsigned GetFirstDelay() const { return m_firstDelay; }
    unsigned GetRepeatPeriod() const { return m_repeatPeriod; }
    void SetClickSound(const char* fileName);
    void SetPressSound(const char* fileName);
    const nuk::CStr& GetClickSoundName() const { return m_clickSound.GetFileName(); }
    const nuk::CStr& GetPressSoundName() const { return m_pressSound.GetFileName(); }
    unsigned GetClickSoundHandle() const { return m_clickSound.GetHandle(); }
    unsigned GetPressSoundHandle() const { return m_pressSound.GetHandle(); }
    // The flags other controls set: a pressed button drawn sunken (else without frame),
    // 4 again when the mouse comes back over the held button, 6 when it leaves it.
    void SetSunkenWhenPressed(bool flag) { m_sunkenWhenPressed = flag; }
    void SetNotifyOnReentry(bool flag) { m_notifyOnReentry = flag; }
    void SetNotifyOnLeave(bool flag) { m_notifyOnLeave = flag; }
    bool IsAutoRepeatRunning() const;

protected:
    // Notification code to the parent with value as the sender.
    void NotifyParentOf(int code, CGUICmdTarget* value);
    void PlaySound(const CGUISound& sound);
    void PlayClickSound() { PlaySound(m_clickSound); }
    // The file name after SOUND_CLICK or SOUND_PRESS ("" when the value is missing).
    static const char* ReadSoundName(LoadStream* stream);

private:
    void StartAutoRepeat();
    void StartRepeatTimer();
    void OnFirstRepeat();
    void StopAutoRepeat();
    void SetSound(CGUISound& sound, const char* fileName);

    GUIPropertyList m_buttonProperties;  // owned, editor mode only
    bool m_pressed = false;
    bool m_flat = false;
    bool m_sunkenWhenPressed = true;
    bool m_notifyOnReentry = false;
    bool m_notifyOnLeave = true;
    unsigned m_firstDelay = 0;
    unsigned m_repeatPeriod = 0;
    int m_firstTimerId = -1;
    int m_repeatTimerId = -1;
    CGUISound m_clickSound;
    CGUISound m_pressSound;
};
