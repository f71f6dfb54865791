#pragma once
// CGUIControl: the base of every GUI control, and itself the plain control of window
// descriptions: labels, containers, captions and custom controls whose behaviour a parent
// window supplies. It adds a control kind, a debug flag (the control stays hidden and is
// saved with the DEBUG prefix), a custom type name, the control level's editor properties,
// drawing by DUMMY_STYLE and hit testing by kind.
//
// A control class derives from CGUIControl, reads its own description keywords in
// ReadProperty (answering 0 for every other keyword), writes them in SaveProperties (then
// calls its base's), writes its type keyword in WriteTypeKeyword, replaces Clone, and
// registers its type keyword in ControlTypes.cpp.

#include "libkestle/gui/GUIProperty.h"
#include "libkestle/gui/Wnd.h"

class CGUIControl : public CGUIWnd {
public:
    // Control kinds. 2 and 4 behave as labels, 1 and 5 as containers.
    enum {
        kControl = 0,
        kContainer = 1,
        kLabel = 2,
        kCustomControl = 3,
        kCustomLabel = 4,
        kCustomContainer = 5
    };
    // DUMMY_STYLE bits; kNoDummy draws nothing.
    enum { kStyleBorder = 1, kStyleCaption = 2, kStyleFull = 4, kStyleNoDummy = 8 };

    // Owned by parent's owner, with parent as its parent (not yet among parent's children:
    // the caller adds it) and parent's hand-up flag.
    explicit CGUIControl(CGUIWnd* parent);
    CGUIControl(const CGUIControl& other);
    ~CGUIControl() override;

    GUI_CLASS_IDENTITY_DECL;
    // True while the window manager edits the GUI: the editor's property lists are built
    // only then.
    bool InEditorMode() const;
    // Typed properties (the accessors are the window level's): the control level's list is
    // searched first, then the window's.
    CGUIProperty* FindProperty(const char* name) override;
    nuk::CVector<CGUIPropertyDesc*>& AppendPropertyDescs(nuk::CVector<CGUIPropertyDesc*>& list) override;
    // "Control Type" and "Custom type".
    void BuildEditorPropertyList() override;
    void ClearPropertyList() override;
    // Passed on to the parent unchanged; false.
    bool OnChildNotify(const char* childName, int code, CGUICmdTarget* sender) override;
    // Takes its main window's owner, then the inherited initialization.
    void Initialize() override;
    // Never hidden controls or labels; containers through their children only.
    bool HitTest(int x, int y, bool withPopups) override;
    bool IsDebugComponent() override { return m_debug; }
    // The canvas by DUMMY_STYLE: a background in window colour 2, a frame black with the
    // focus and in window colour 3 without it. Containers and labels draw nothing.
    void Draw() override;
    // Each property of the block offered to the window level, this level and the most
    // derived level's ReadProperty, in that order.
    int LoadPropertiesFromSream(LoadStream* stream) override;
    // CONTROL_TYPE CONTAINER / LABEL.
    int ReadProperty(LoadStream* stream) override;
    // A control's type keyword has been read by the loader already: 0.
    int ReadFirstKey(LoadStream* stream) override;
    // CONTROL, CAPTION (named "_Caption") or CUSTOM_CONTROL with the custom type name.
    int WriteTypeKeyword(SaveStream* stream) override;
    // CONTROL_TYPE for containers and labels, then the window level's properties.
    int SaveProperties(SaveStream* stream) override;
    CMemUsageList& GetMemUsage(CMemUsageList& list) override;

    // ---- Operations of this level, in their order ----------------------------------------
    // Initialize again; the argument is not used.
    virtual void ReInitialize(int argument);
    // A new control of the same class, by its copy constructor; the caller owns it.
    virtual CGUIControl* Clone();
    // Takes this control out of its parent's children (it is not deleted); answers it.
    virtual CGUIControl* RemoveFromParent();

    // ---- Kind, debug flag, custom type ---------------------------------------------------
    void SetControlType(int kind) { m_controlKind = kind; }
    int GetControlType() const { return m_controlKind; }
    void MakeLabel() { m_controlKind = kLabel; }
    void MakeContainer() { m_controlKind = kContainer; }
    bool IsLabelKind() const { return m_controlKind == kLabel || m_controlKind == kCustomLabel; }
    bool IsContainerKind() const { return m_controlKind == kContainer || m_controlKind == kCustomContainer; }
    // Sets the debug flag and hides the control; nothing clears the flag again.
    void MakeDebug();
    void SetCustomType(const nuk::CStr& name) { m_customType = name; }
    const nuk::CStr& GetCustomType() const { return m_customType; }

protected:
    // Clears the canvas; false (nothing more to draw) for containers, labels and NoDummy.
    bool BeginDummyDraw();
    // The dummy style's figure: inside (1, 1)-(w - 1, h - 1) in window colour faceColour, a
    // frame at frameDepth, black with the focus and in window colour 3 without it; uploaded.
    void DrawDummyFigure(int faceColour, float frameDepth);

    GUIPropertyList m_controlProperties;  // owned, editor mode only
    int m_controlKind = kControl;
    bool m_debug = false;
    nuk::CStr m_customType;
};
