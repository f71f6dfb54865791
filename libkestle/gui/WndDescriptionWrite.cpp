// Writing window descriptions in their canonical form.

#include "NUK/Assert.h"
#include "libkestle/gui/GUINumbers.h"
#include "libkestle/gui/WndDescriptionKeys.h"
#include "libkestle/gui/Wnd.h"

int CGUIWnd::SaveToStream(const char* /*fileName*/, bool /*flag*/) {
    // A description is written through SaveComponent on a stream its caller opened.
    NUK_ASSERT_RLS("Attempt to save GUI component while not in _GUI_EDITOR_MODE_\n");
    return -1;
}

// Writes one component as nested blocks: type keyword and name, the property block, a controls
// block if there are controls, then an end line repeating the name. SaveControls calls back here
// for each child window, so the window tree becomes the nesting of the text. The indent is back at
// its starting level on return, which the parent's block relies on.
int CGUIWnd::SaveComponent(SaveStream* stream) {
    using namespace wnd_keys;
    SaveStream& s = *stream;
    InstallWriteFrame(s);
    if (IsDebugComponent()) s.WriteKey(kWrDebug);
    WriteTypeKeyword(stream);
    s.WriteStringLine(GetName());

    // WriteTypeKeyword left its own keyword table installed, where id 1 is the window word.
    // Without this step kWrProperties, also 1, would come out as that word.
    InstallWriteFrame(s);
    s.IncIndent();
    s.WriteKeyLine(kWrProperties);
    s.IncIndent();
    SaveProperties(stream);
    // SaveProperties leaves the property table behind. Ids are only meaningful against the
    // installed table: kWrEndOfProperties is 2, and so is kPosY.
    InstallWriteFrame(s);
    s.DecIndent();
    s.WriteKeyLine(kWrEndOfProperties);
    if (GetControlCount() > 0) {
        s.WriteKeyLine(kWrControls);
        s.IncIndent();
        SaveControls(stream);
        InstallWriteFrame(s);
        s.DecIndent();
        s.WriteKeyLine(kWrEndOfControls);
    }
    s.DecIndent();
    s.WriteKey(kWrEndOfComponent);
    s.WriteStringLine(GetName());
    return 0;
}

// Replaces the stream's keyword table, so the caller has to install its own again before writing
// another key.
int CGUIWnd::WriteTypeKeyword(SaveStream* stream) {
    wnd_keys::InstallWindow(*stream);
    stream->WriteKey(1);
    return 1;
}

// Children are written in list order. One that is not a CGUIWnd is passed over without a report.
int CGUIWnd::SaveControls(SaveStream* stream) {
    for (CGUIHierarchyObject* child : controls)
        if (auto* wnd = dynamic_cast<CGUIWnd*>(child)) wnd->SaveComponent(stream);
    return 1;
}

// Writes position and size unconditionally and most other properties only when they are set or
// differ from a default, so the reader must start from the same defaults.
int CGUIWnd::SaveProperties(SaveStream* stream) {
    using namespace wnd_keys;
    SaveStream& s = *stream;
    InstallProperties(s);
    s.WriteKeyIntLine(kPosX, gui_numbers::ToDescribedRange(m_posX));
    s.WriteKeyIntLine(kPosY, gui_numbers::ToDescribedRange(m_posY));
    if (m_layer != 0) s.WriteKeyIntLine(kLayer, m_layer);
    s.WriteKeyIntLine(kWidth, gui_numbers::ToDescribedRange(m_width));
    s.WriteKeyIntLine(kHeight, gui_numbers::ToDescribedRange(m_height));

    // The marker comes first, then only the parts that differ from the window's own rectangle. A
    // selection and a window that both come out 200 wide give no width line.
    if (!m_selectionFromModel) {
        s.WriteKeyLine(kSelManual);
        using gui_numbers::ToDescribedRange;
        if (m_selX != 0) s.WriteKeyIntLine(kSelPosX, ToDescribedRange(m_selX));
        if (m_selY != 0) s.WriteKeyIntLine(kSelPosY, ToDescribedRange(m_selY));
        // Compared as written: a selection that differs only beyond the range reads back equal.
        if (ToDescribedRange(m_selWidth) != ToDescribedRange(m_width))
            s.WriteKeyIntLine(kSelWidth, ToDescribedRange(m_selWidth));
        if (ToDescribedRange(m_selHeight) != ToDescribedRange(m_height))
            s.WriteKeyIntLine(kSelHeight, ToDescribedRange(m_selHeight));
    }
    // The rectangle goes out only while clipping is on; one kept with clipping off is not saved.
    if (m_clippingEnabled) {
        s.WriteKeyIntLine(kClippingPosX, gui_numbers::ToDescribedRange(m_clipX));
        s.WriteKeyIntLine(kClippingPosY, gui_numbers::ToDescribedRange(m_clipY));
        s.WriteKeyIntLine(kClippingWidth, gui_numbers::ToDescribedRange(m_clipWidth));
        s.WriteKeyIntLine(kClippingHeight, gui_numbers::ToDescribedRange(m_clipHeight));
        s.WriteKeyLine(kClippingEnabled);
    }
    if (m_rootForGraphics) s.WriteKeyLine(kRootForGraphics);
    if (m_neverClip) s.WriteKeyLine(kNeverClip);
    if (IsDisabled()) s.WriteKeyLine(kDisabled);
    if (IsHidden()) s.WriteKeyLine(kHidden);

    if (m_windowModel != nullptr) {
        s.WriteKeyLine(kModel);
        s.IncIndent();
        WriteModelBlock(stream);
        // kEndOfModel is a property id, so the property table must be back in place after the
        // model block.
        InstallProperties(s);
        s.DecIndent();
        s.WriteKeyLine(kEndOfModel);
    }
    const char* textKey = GetTextKey();
    // The key must not be null, as its first character is read here. With an empty key the whole
    // text block is left out.
    if (textKey[0] != '\0') {
        s.WriteKeyStringLine(kText, textKey);
        s.IncIndent();
        WriteTextBlock(stream);
        InstallProperties(s);
        s.DecIndent();
        s.WriteKeyLine(kEndOfText);
    }

    if (IsMainWnd() || m_clearFlag) s.WriteKeyFloat3Line(kClearColor, m_clearColor[0], m_clearColor[1], m_clearColor[2]);
    // The key is computed from the index, so the colour keywords must stay consecutive and in
    // index order: i = 2 gives kColorBtnFace.
    for (int i = 0; i < kWinColorCount; ++i) {
        const SWinColor& color = m_winColors[i];
        if (color.own) s.WriteKeyInt3Line(kColorWindow + i, color.r, color.g, color.b);
    }

    if (!m_tooltip.IsEmpty()) s.WriteKeyStringLine(kTooltip, m_tooltip);
    if (!m_longTooltip.IsEmpty()) s.WriteKeyStringLine(kLongTooltip, m_longTooltip);
    if (!GetMouseOverSoundName().IsEmpty()) s.WriteKeyStringLine(kSoundMouseOverGained, GetMouseOverSoundName());
    if (!GetDropSoundName().IsEmpty()) s.WriteKeyStringLine(kSoundDrop, GetDropSoundName());

    if (m_autoResize) s.WriteKeyLine(kAutoResize);
    // Auto resize forces both types to be written. The key is written without ending the line, so
    // that the resize word follows on it.
    if (m_autoResize || m_resizeTypeX != kResize) {
        s.WriteKey(kResizeTypeX);
        s.WriteKeyLine(WordOfResizeType(m_resizeTypeX));
    }
    if (m_autoResize || m_resizeTypeY != kResize) {
        s.WriteKey(kResizeTypeY);
        s.WriteKeyLine(WordOfResizeType(m_resizeTypeY));
    }

    if (m_dummyStyle != kDefaultDummyStyle) s.WriteKeyIntLine(kDummyStyle, gui_numbers::ToDescribedRange(m_dummyStyle));
    if (m_modelScaleType == 1) s.WriteKeyStringLine(kScaleType, "FIT");
    if (m_modelScaleX != 1.0f) s.WriteKeyFloatLine(kScaleSizeX, m_modelScaleX);
    if (m_modelScaleY != 1.0f) s.WriteKeyFloatLine(kScaleSizeY, m_modelScaleY);
    if (!m_component.IsEmpty()) s.WriteKeyStringLine(kComponent, m_component);

    // Modes 1 and 2 exclude each other; another mode writes no line.
    if (m_localizationMode == 1) s.WriteKeyBoolLine(kLocalize, false);
    if (m_localizationMode == 2) s.WriteKeyLine(kDisableLocalizations);
    return 1;
}
