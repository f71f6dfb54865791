#pragma once
// CGUIControlPanel: a control that keeps a private set of templates beside its children.
// Initialize clones every child it holds at that moment into controlsMirror; from then on
// other code asks the panel for a fresh copy of a template (CloneTemplate) or looks one up by
// name (FindTemplate) and adds the copy wherever it wants it. The templates are never shown:
// they belong to no child list, but take part in localisation, auto-resize and memory
// reports like the children, and report the panel's parent as their own.
//
// A panel is never read from a description by itself: it is the base of the list box's
// scroll panel (ScrollPanel.h) and of the select box's drop-down list.

#include "NUK/Vector.h"
#include "libkestle/gui/Control.h"

class CGUIControlPanel : public CGUIControl {
public:
    // No templates until Initialize.
    explicit CGUIControlPanel(CGUIWnd* parent);
    // The children are cloned by the window level, the templates here, in order.
    CGUIControlPanel(const CGUIControlPanel& other);
    // Deletes the templates.
    ~CGUIControlPanel() override;

    GUI_CLASS_IDENTITY_DECL;
    // Every template takes this panel's parent as its parent; the children are not touched.
    void OnOwnerChanged() override;
    // The control's initialisation, then every child cloned into a template (which builds its
    // drawing at once). A panel that has its templates already keeps them: a second
    // initialisation reports "controlsMirror.Size() neni 0\n" and adds none.
    void Initialize() override;
    // The templates first, then the panel and its children.
    void Localize(const char* section, bool off) override;
    // The control's report, every template's, then "GUIControlPanel": 4 bytes a template + 16.
    CMemUsageList& GetMemUsage(CMemUsageList& list) override;
    CGUIControl* Clone() override;

    // A new copy of the template at index, owned by the caller. An index outside
    // 0 .. GetTemplateCount() - 1 is reported and answers null.
    CGUIControl* CloneTemplate(int index);
    // The first template whose name equals name byte for byte (the template itself, not a
    // copy), or null.
    CGUIControl* FindTemplate(const nuk::CStr& name) const;
    int GetTemplateCount() const { return static_cast<int>(controlsMirror.Size()); }
    // The template at index (0 .. count - 1), or null.
    CGUIControl* GetTemplate(int index) const;

protected:
    // Appends a copy of every child, each with its drawing built.
    void MirrorChildren();

    nuk::CVector<CGUIControl*> controlsMirror;  // owned, in order
};
