#pragma once
// CGUIProgressBar (type keyword PROGRESS): a container of up to two bars, BAR_0 and BAR_1,
// plain child controls drawn by their own window models or by their dummy style, each with a
// maximal size (MAX_SIZE_0, MAX_SIZE_1) that descriptions and the editor keep for the
// application. With DRAW_NOTHING_WHEN_ZERO a bar whose window model repeats its middle part
// zero times takes no room at all.
//
// The bar helpers below are shared with the stacked bar (StackedBar.h), whose segments are
// bars of the same kind.

#include "libkestle/gui/Control.h"

namespace gui_bars {

// Reads one bar (a plain control with parent as its parent) from stream, after its keyword:
// its name, properties and children up to its END_OF_GUI_COMPONENT. The bar, not yet among
// parent's children; or null after a report of failure (what was read is freed).
CGUIControl* LoadBar(LoadStream* stream, CGUIWnd* parent, const char* failureMessage);
// Writes bar as a block opened by keyword: its name, its properties, its children when it
// has any, and its closing.
void SaveBar(SaveStream* stream, CGUIControl* bar, const char* keyword);
// Sets the draw-nothing-when-zero flag of bar's window model and sizes the bar from the
// model again (0 x 0 while it repeats its middle part zero times). Nothing without a model.
void DrawNothingWhenZero(CGUIControl* bar);
// The copy's child standing where child stands among original's children (by the clone's
// order, so that bars of one name stay apart); by name when the lists differ; null for a
// null child.
CGUIControl* CopiedChild(const CGUIWnd& original, const CGUIWnd& copy, const CGUIControl* child);

}  // namespace gui_bars

class CGUIProgressBar : public CGUIControl {
public:
    explicit CGUIProgressBar(CGUIWnd* parent);
    // Settings copied; the bars are the copy's own children.
    CGUIProgressBar(const CGUIProgressBar& other);
    ~CGUIProgressBar() override;

    GUI_CLASS_IDENTITY_DECL;
    CGUIProperty* FindProperty(const char* name) override;
    nuk::CVector<CGUIPropertyDesc*>& AppendPropertyDescs(nuk::CVector<CGUIPropertyDesc*>& list) override;
    // "Max size 0" and "Max size 1".
    void BuildEditorPropertyList() override;
    void ClearPropertyList() override;
    // Applies DRAW_NOTHING_WHEN_ZERO to the bars, then the control's initialisation.
    void Initialize() override;
    // BAR_0, BAR_1: a bar read from the stream replaces the bar of its number. -1 when the
    // bar's body fails to load; 0 for any other keyword.
    int LoadControlFromStream(LoadStream* stream) override;
    // MAX_SIZE_0, MAX_SIZE_1, DRAW_NOTHING_WHEN_ZERO; 0 for any other keyword.
    int ReadProperty(LoadStream* stream) override;
    int WriteTypeKeyword(SaveStream* stream) override;
    // MAX_SIZE_0 and MAX_SIZE_1 always, DRAW_NOTHING_WHEN_ZERO when set, then the control's.
    int SaveProperties(SaveStream* stream) override;
    // The bars present, BAR_0 before BAR_1.
    int SaveControls(SaveStream* stream) override;
    CMemUsageList& GetMemUsage(CMemUsageList& list) override;
    CGUIControl* Clone() override;

    // i 0 or 1; null while the bar is missing.
    CGUIControl* GetBar(int i) const { return m_bars[i == 0 ? 0 : 1]; }
    int GetMaxSize(int i) const { return m_maxSizes[i == 0 ? 0 : 1]; }
    void SetMaxSize(int i, int size) { m_maxSizes[i == 0 ? 0 : 1] = size; }
    bool GetDrawNothingWhenZero() const { return m_drawNothingWhenZero; }
    void SetDrawNothingWhenZero(bool flag) { m_drawNothingWhenZero = flag; }

private:
    GUIPropertyList m_progressProperties;  // owned, editor mode only
    bool m_drawNothingWhenZero = false;
    int m_maxSizes[2] = {0, 0};
    CGUIControl* m_bars[2] = {nullptr, nullptr};  // children, owned through the child list
};
