#pragma once
// CGUIWnd: a drawable component that is a window. Every window the GUI window manager keeps
// and every control is one. It adds minimal and maximal sizes with resizing that follows
// them, the moving and resizing of children by their resize types, docking along the
// parent's edges, the mouse-over and drop sounds, localization of its subtree, a modal
// message loop, a memory report and the configuration and command hooks.

#include "libkestle/core/text/MLString.h"
#include "libkestle/gui/Drawable.h"
#include "libkestle/gui/GUIProperty.h"
#include "libkestle/gui/GUISound.h"

class CConfigFile;
class CGUIControl;
class CMemUsageList;
class CSoundEngine;
class LoadStream;
class SaveStream;

// The receiver of a window's commands: 0 from Handle means the command was taken.
class IGUICommandHandler {
public:
    virtual ~IGUICommandHandler() = default;
    virtual int Handle(const char* command) = 0;
};

class CGUIWnd : public CGUIDrawable {
public:
    // Resize types of AUTO_RESIZE.
    enum { kNoResize = 0, kResize = 1, kMove = 2, kRelResize = 3, kRelMove = 4 };
    // Dock modes.
    enum { kDockNone = 0, kDockTop = 1, kDockBottom = 2, kDockLeft = 3, kDockTopByVertical = 4 };
    static constexpr int kDefaultMinSize = 50;
    static constexpr int kDefaultMaxSize = 4096;

    explicit CGUIWnd(CDesktopWnd* owner);
    // Clones every child of other and takes its window settings; its own sound handles, no
    // command handler, not modal.
    CGUIWnd(const CGUIWnd& other);
    // Reports a window deleted while it is dragged, releases the sounds, deletes every child.
    ~CGUIWnd() override;

    GUI_CLASS_IDENTITY_DECL;
    // Plays the drop sound; 1.
    int OnDrop(CGUICmdTarget* dragged) override;
    // Plays the mouse-over sound when the mouse came.
    void OnMouseOverChange(int code) override;
    // Typed properties by name, found by FindProperty; a name no level knows is reported,
    // and a property of another type is refused with a report.
    void SetPropertyBool(const char* name, bool value) override;
    void SetPropertyString(const char* name, const char* value) override;
    void SetPropertyVector(const char* name, float x, float y, float z, float w) override;
    void SetPropertyFloat(const char* name, float value) override;
    void SetPropertyInt(const char* name, int value) override;
    bool GetPropertyBool(const char* name, bool value) override;
    nuk::CStr& GetPropertyString(const char* name, nuk::CStr& value) override;
    void GetPropertyVector(const char* name, float& x, float& y, float& z, float& w) override;
    float GetPropertyFloat(const char* name, float value) override;
    int GetPropertyInt(const char* name, int value) override;
    void SetPropertyEnum(const char* name, const char* valueName) override;
    nuk::CStr& GetPropertyEnum(const char* name, nuk::CStr& valueName) override;
    nuk::CVector<CGUIPropertyDesc*>& AppendPropertyDescs(nuk::CVector<CGUIPropertyDesc*>& list) override;
    // The window level's editor properties.
    void BuildEditorPropertyList() override;
    void ClearPropertyList() override;

    // ---- Operations of this level, in their order ----------------------------------------
    virtual void ReservedHook() {}
    // Window descriptions: the reading and writing is added with the description format.
    virtual int LoadFromStream(LoadStream* stream);
    virtual int LoadControlsFromSream(LoadStream* stream);
    virtual int LoadCustomControl(LoadStream* stream);
    virtual int LoadControlFromStream(LoadStream* stream);
    virtual int LoadPropertiesFromSream(LoadStream* stream);
    virtual int ReadProperty(LoadStream* stream);
    virtual int ReadFirstKey(LoadStream* stream);
    virtual int SaveToStream(const char* fileName, bool flag);
    virtual int SaveComponent(SaveStream* stream);
    virtual int WriteTypeKeyword(SaveStream* stream);
    virtual int SaveProperties(SaveStream* stream);
    virtual int SaveControls(SaveStream* stream);
    virtual int LoadFromFile(const char* fileName);
    virtual int ReadConfig(CConfigFile* /*config*/) { return 0; }
    virtual int WriteConfig(CConfigFile* /*config*/) { return 0; }
    // The window's text under section (the main window's name when unset), then every child,
    // with keys shown by the LOCALIZE mode.
    virtual void Localize(const char* section, bool off);
    virtual CMemUsageList& GetMemUsage(CMemUsageList& list);
    virtual void MoveAndResize(int dx, int dy, int dw, int dh, bool fromCurrent);
    virtual void SetAutoResize(bool on, bool /*second*/) { m_autoResize = on; }
    virtual void DockChildren(int dx, int dy, int dw, int dh);
    virtual bool IsAnyChildAt(int x, int y);
    // {x, y, width, height} of the window in window pixels, y from the bottom edge.
    virtual void GetScreenRect(int rect[4]);
    // Shows the window modal and runs the application's message pump until the message that
    // ends a loop (0x8002) heads the queue; that message is taken, so an enclosing loop goes
    // on. Answers the modal result.
    virtual int DoModal();
    virtual void OnScrollTick(int /*x*/, int /*y*/) {}
    virtual void DockToParent(int dx, int dy, int dw, int dh);
    // The property of that name, searched from the most derived level that has a list
    // down to the window level; null when none has it.
    virtual CGUIProperty* FindProperty(const char* name);

    // ---- Sizes ---------------------------------------------------------------------------
    // Resizes the window alone; dw and dh become the applied changes. True when stuck (both
    // axes at a limit and nothing applied).
    bool MoveAndResizeSelf(int dx, int dy, int& dw, int& dh, bool fromCurrent);
    // Cuts a size change to the part of it that lies inside the limits.
    void LimitSizeChange(int& dx, int& dy);
    // Negative values become 0.
    void SetMinimalSize(int width, int height);
    void SetMaximalSize(int width, int height);
    void SetResizeTypes(int x, int y) { m_resizeTypeX = x, m_resizeTypeY = y; }
    bool GetAutoResize() const { return m_autoResize; }
    void SetDock(int mode, bool vertical, bool horizontal);
    void SetDocked(bool flag) { m_docked = flag; }
    int GetDockMode() const { return m_dockMode; }
    bool IsHorizontalDock() const { return m_horizontalDock; }
    bool IsVerticalDock() const { return m_verticalDock; }

    // ---- Tooltips ------------------------------------------------------------------------
    CMLString& GetTooltip() { return m_tooltip; }
    CMLString& GetLongTooltip() { return m_longTooltip; }
    void SetTooltip(const CMLString& tooltip) { m_tooltip = tooltip; }
    void SetLongTooltip(const CMLString& tooltip) { m_longTooltip = tooltip; }
    // The tooltip shows text as it is (its key, never translated): the LOCALIZE mode
    // becomes 1.
    void SetTooltipText(const char* text);
    // The tooltip's part of Localize.
    void LocalizeTooltip(bool off);
    // The tooltip of the deepest visible component at x, y that has one with a display text,
    // else this window's own (a disabled window answers its own).
    const CMLString& FindTooltipAt(int x, int y);

    // ---- Window descriptions -------------------------------------------------------------
    // Reads a description held in text (the text form); 0 or -1.
    int LoadFromString(const char* text);
    // Adds a control that LoadControlFromStream created (initialized), made a debug
    // control when the DEBUG prefix was read.
    void AddLoadedControl(bool debug, CGUIControl* control);
    bool GetClearFlag() const { return m_clearFlag; }
    // A pointer of the owner's (a tree view's item points at its node); copies start without.
    void* GetUserData() const { return m_userData; }
    void SetUserData(void* data) { m_userData = data; }
    bool GetHandUp() const { return m_handUp; }
    void SetHandUp(bool flag) { m_handUp = flag; }
    const nuk::CStr& GetComponentString() const { return m_component; }
    int GetResizeTypeX() const { return m_resizeTypeX; }
    int GetResizeTypeY() const { return m_resizeTypeY; }
    // In editor mode, "Font" and "Font changed" right after "Text Alignment".
    void AddFontProperties();

    // ---- Other ---------------------------------------------------------------------------
    bool IsLeftButtonDown() const;
    bool IsRightButtonDown() const;
    CSoundEngine* GetSoundEngine() const;
    void SetMouseOverSound(const char* name);
    void SetDropSound(const char* name);
    const nuk::CStr& GetMouseOverSoundName() const { return m_mouseOverSound.GetFileName(); }
    const nuk::CStr& GetDropSoundName() const { return m_dropSound.GetFileName(); }
    unsigned GetMouseOverSoundHandle() const { return m_mouseOverSound.GetHandle(); }
    // False without a command handler, else whether the handler took text.
    bool ProcessCommand(const char* text);
    // Takes over handler (deleted with the window).
    void SetCommandHandler(IGUICommandHandler* handler);
    void StartScrollTimer();
    void OnScrollTimerEvent(unsigned periods);
    bool IsSystemWnd() const { return m_systemWnd; }
    void SetSystemWnd(bool flag) { m_systemWnd = flag; }
    bool IsOnTop() const { return m_onTop; }
    bool GetConfigSave() const { return m_configSave; }
    void SetConfigSave(bool flag) { m_configSave = flag; }
    bool IsModalRunning() const { return m_modalRunning; }
    void SetModalResult(int result) { m_modalResult = result; }
    // Ends a running modal loop with result: the loop sees the flag cleared when the pump
    // returns.
    void EndModal(int result);

protected:
    // Description blocks of the text part and the window model: reading answers 0 or -1;
    // a window model that fails to read is not kept.
    int ReadTextBlock(LoadStream* stream);
    int ReadModelBlock(LoadStream* stream);
    // The window model's named parts, loaded with the GUI's texture settings.
    void LoadModelParts();
    // The text part's box follows the window's size (-1 keeps a side).
    void SetTextBoxSize(int width, int height);
    // The key of the text part ("" without one).
    const char* GetTextKey() const;
    void WriteTextBlock(SaveStream* stream);
    void WriteModelBlock(SaveStream* stream);
    // The window model's editor properties (Model0 ... ModelScaleY).
    void AppendModelProperties();
    // One common property whose keyword id has been read.
    int ApplyProperty(LoadStream* stream, int id);

    // The clamped size goes to the window; a window model fits it to whole tiles along its
    // orientation and gives the size its strip makes.
    void ApplySizeToModel(int width, int height);
    // The resize-type values that a child gets from this window's change.
    void ResizeChild(CGUIWnd* child, int dw, int dh, bool fromCurrent);
    // A tooltip with a key: translated under the main window's name, or showing its key.
    void LocalizeTip(CMLString& tip, bool off);

    bool m_systemWnd = false;
    bool m_onTop = false;
    bool m_handUp = false;
    bool m_scrolling = false;
    bool m_configSave = false;
    bool m_docked = false;
    bool m_autoResize = false;
    int m_resizeTypeX = kResize;
    int m_resizeTypeY = kResize;
    int m_dockMode = kDockNone;
    bool m_verticalDock = false;
    bool m_horizontalDock = false;
    nuk::CStr m_component;
    CMLString m_tooltip;
    CMLString m_longTooltip;
    CGUIWnd* m_receivingComponent = nullptr;
    CGUISound m_mouseOverSound;
    CGUISound m_dropSound;
    IGUICommandHandler* m_commandHandler = nullptr;
    bool m_modalRunning = false;
    int m_modalResult = 0;
    GUIPropertyList m_properties;  // owned, editor mode only
    bool m_clearFlag = false;      // the clear colour is used (CLEAR_COLOR read)
    void* m_userData = nullptr;    // not owned
};
