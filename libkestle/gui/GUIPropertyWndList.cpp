// The window level's editor properties: every attribute of a window that an editor shows,
// bound to the window's own setters and getters.

#include <cmath>

#include "libkestle/core/render/DesktopWnd.h"
#include "libkestle/core/text/FontManager.h"
#include "libkestle/gui/GUIText.h"
#include "libkestle/gui/GUITextOut.h"
#include "libkestle/gui/Wnd.h"

namespace {

// The text colour states in the editor's order (not the states' own order).
struct STextColorProperty {
    // The name under which the editor lists the colour and by which FindProperty looks it up.
    const char* name;
    // The index handed to SetStateColor and GetStateColor; it is independent of the entry's place
    // in the table.
    int state;
};
// The explicit numbers matter because the two orders differ: TC Pressed (5) stands before TC
// Disabled (4), and TC Checked & Disabled (6) before TC Checked (7). Taking the position as the
// state would bind these names to the wrong colours.
const STextColorProperty kTextColors[] = {
    {"TC Default", 0},   {"TC Focused", 1},          {"TC Active", 2},
    {"TC Focused & Active", 3}, {"TC Pressed", 5},   {"TC Disabled", 4},
    {"TC Checked & Disabled", 6}, {"TC Checked", 7}, {"TC Checked & Pressed", 8},
    {"TC Checked & Focused", 9}, {"TC Checked & Active", 10}, {"TC Checked & Focused & Active", 11},
};

// Maps a colour part from 0..1 to 0..255 with rounding, so 0.5 gives 127.5 and then 128. The
// limits are applied while the value is still a float, so 1.2 (306) ends at 255 and -0.1 at 0
// before the conversion to int.
int ColorByte(float value) {
    const float scaled = std::round(value * 255.0f);
    return scaled < 0.0f ? 0 : scaled > 255.0f ? 255 : static_cast<int>(scaled);
}

void Append(GUIPropertyList& list, CGUIProperty* property) { list.Insert(list.end(), 1, property); }

}  // namespace

// Fills m_properties in the order the editor shows. The lambdas capture this, so the properties
// may be used only while the window lives. The list is not cleared first: running this twice
// without ClearPropertyList would add the entries a second time.
void CGUIWnd::BuildEditorPropertyList() {
    GUIPropertyList& list = m_properties;
    // String getters spell out their return type because a lambda without it would return a copy
    // instead of a reference to the window's own string.
    Append(list, CGUIProperty::String(
                     "Name", [this](const nuk::CStr& v) { SetName(v); },
                     [this]() -> const nuk::CStr& { return GetName(); }));
    Append(list, CGUIProperty::String(
                     "Component", [this](const nuk::CStr& v) { m_component = v; },
                     [this]() -> const nuk::CStr& { return m_component; }));
    // An enum's value names form one string separated by spaces, so a single name cannot contain a
    // space.
    Append(list, CGUIProperty::Enum(
                     "DummyStyle",
                     "Empty Border Caption BorderAndCption Full FullAndBorder FullAndCaption FullAndBorderAndCaption NoDummy",
                     [this](int v) { m_dummyStyle = v; }, [this] { return m_dummyStyle; }));
    Append(list, CGUIProperty::Int("PosX", [this](int v) { SetPosX(v); }, [this] { return m_posX; }));
    Append(list, CGUIProperty::Int("PosY", [this](int v) { SetPosY(v); }, [this] { return m_posY; }));
    Append(list, CGUIProperty::Int("Layer", [this](int v) { SetLayer(v); }, [this] { return m_layer; }));
    Append(list, CGUIProperty::Int("Width", [this](int v) { SetWidth(v, true); }, [this] { return m_width; }));
    Append(list, CGUIProperty::Int("Height", [this](int v) { SetHeight(v, true); }, [this] { return m_height; }));
    Append(list, CGUIProperty::Bool(
                     "AutoResize", [this](bool v) { SetAutoResize(v, false); }, [this] { return m_autoResize; }));
    Append(list, CGUIProperty::Enum(
                     "Resize type X", "NoResize Resize Move RelResize RelMove", [this](int v) { m_resizeTypeX = v; },
                     [this] { return m_resizeTypeX; }));
    Append(list, CGUIProperty::Enum(
                     "Resize type Y", "NoResize Resize Move RelResize RelMove", [this](int v) { m_resizeTypeY = v; },
                     [this] { return m_resizeTypeY; }));
    // The mode is shown inverted: 0 reads as true and any other mode as false. Writing false
    // stores 1, so a different non-zero mode would not survive being read and written back.
    Append(list, CGUIProperty::Bool(
                     "Localize", [this](bool v) { m_localizationMode = v ? 0 : 1; },
                     [this] { return m_localizationMode == 0; }));
    // Caption and CaptionText read the same text of m_textPart and differ only in the setter, so
    // the two entries show the same value.
    Append(list, CGUIProperty::String(
                     "Caption", [this](const nuk::CStr& v) { SetText(CMLString(v.GetText()), true); },
                     [this]() -> const nuk::CStr& { return m_textPart->GetText(); }));
    Append(list, CGUIProperty::String(
                     "CaptionText", [this](const nuk::CStr& v) { SetCaptionText(v.GetText()); },
                     [this]() -> const nuk::CStr& { return m_textPart->GetText(); }));
    Append(list, CGUIProperty::String(
                     "Tooltip",
                     [this](const nuk::CStr& v) {
                         // The new text is stored first, so that LocalizeTooltip finds it in
                         // m_tooltip.
                         m_tooltip = CMLString(v.GetText());
                         LocalizeTooltip(false);
                     },
                     [this]() -> const nuk::CStr& { return m_tooltip; }));
    Append(list, CGUIProperty::String(
                     "TooltipText", [this](const nuk::CStr& v) { SetTooltipText(v.GetText()); },
                     [this]() -> const nuk::CStr& { return m_tooltip; }));
    Append(list, CGUIProperty::Int("TextX", [this](int v) { SetTextPosX(v); }, [this] { return GetTextPosX(); }));
    Append(list, CGUIProperty::Int("TextY", [this](int v) { SetTextPosY(v); }, [this] { return GetTextPosY(); }));
    // StoreMaxWidth is used because CGUIText::SetMaxWidth takes a width only while the current one
    // is -1: after 100, an editor's later 200 would be ignored there.
    Append(list, CGUIProperty::Int(
                     "Text Width", [this](int v) { m_textPart->StoreMaxWidth(v); },
                     [this] { return m_textPart->GetMaxWidth(); }));
    // The height avoids CGUIText::SetMaxHeight for the same reason as the width.
    Append(list, CGUIProperty::Int(
                     "Text Height", [this](int v) { m_textPart->StoreMaxHeight(v); },
                     [this] { return m_textPart->GetMaxHeight(); }));
    Append(list, CGUIProperty::Enum(
                     "Text Alignment", "Left Centered Right", [this](int v) { SetTextAlignment(v); },
                     [this] { return GetTextAlignment(); }));
    Append(list, CGUIProperty::Bool("Hypertext", [this](bool v) { SetHypertext(v); }, [this] { return IsHypertext(); }));
    Append(list, CGUIProperty::Bool(
                     "InitFromWinColors", [this](bool v) { m_textPart->SetColorsFromWindow(v); },
                     [this] { return m_textPart->GetColorsFromWindow(); }));
    for (const STextColorProperty& colour : kTextColors) {
        // Both lambdas capture this number by value, so each property keeps its own state after
        // the loop has moved on.
        const int state = colour.state;
        Append(list, CGUIProperty::Vector(
                         colour.name,
                         [this, state](float r, float g, float b, bool own) {
                             // The setter receives floats but the window keeps bytes. Rounding in
                             // ColorByte makes the way back exact: byte 200 is read as 200/255 and
                             // is stored as 200 again.
                             SetStateColor(state, ColorByte(r), ColorByte(g), ColorByte(b), own);
                         },
                         [this, state](float* r, float* g, float* b, bool* own) {
                             // The parts start at 0, so a part that GetStateColor did not write
                             // would read as black rather than as an undefined number.
                             int red = 0, green = 0, blue = 0;
                             GetStateColor(state, red, green, blue, *own);
                             *r = static_cast<float>(red) / 255.0f;
                             *g = static_cast<float>(green) / 255.0f;
                             *b = static_cast<float>(blue) / 255.0f;
                         }));
    }
    // The four clipping numbers go straight into their fields, with no further call; only the
    // enabling flag below passes through a setter.
    Append(list, CGUIProperty::Int("ClippingAreaPosX", [this](int v) { m_clipX = v; }, [this] { return m_clipX; }));
    Append(list, CGUIProperty::Int("ClippingAreaPosY", [this](int v) { m_clipY = v; }, [this] { return m_clipY; }));
    Append(list, CGUIProperty::Int(
                     "ClippingAreaWidth", [this](int v) { m_clipWidth = v; }, [this] { return m_clipWidth; }));
    Append(list, CGUIProperty::Int(
                     "ClippingAreaHeight", [this](int v) { m_clipHeight = v; }, [this] { return m_clipHeight; }));
    Append(list, CGUIProperty::Bool(
                     "ClippingAreaEnabled", [this](bool v) { SetClippingEnabled(v); },
                     [this] { return m_clippingEnabled; }));
    // Each selection-area setter stops the window model from deciding the area.
    Append(list, CGUIProperty::Int(
                     "SelectionAreaPosX", [this](int v) { SetSelectionArea(v, m_selY, m_selWidth, m_selHeight); },
                     [this] { return m_selX; }));
    // One edge changes and the other three are passed on as they stand, so the four properties can
    // be set one by one. Setting X to 5 and then Y to 7 hands over (5, 7) with the present width
    // and height.
    Append(list, CGUIProperty::Int(
                     "SelectionAreaPosY", [this](int v) { SetSelectionArea(m_selX, v, m_selWidth, m_selHeight); },
                     [this] { return m_selY; }));
    Append(list, CGUIProperty::Int(
                     "SelectionAreaWidth", [this](int v) { SetSelectionArea(m_selX, m_selY, v, m_selHeight); },
                     [this] { return m_selWidth; }));
    Append(list, CGUIProperty::Int(
                     "SelectionAreaHeight", [this](int v) { SetSelectionArea(m_selX, m_selY, m_selWidth, v); },
                     [this] { return m_selHeight; }));
    // This stands after the four area properties, whose setters take the decision from the model.
    // When values are applied in list order, the flag written here is therefore the one that
    // lasts.
    Append(list, CGUIProperty::Bool(
                     "ModelSelectionArea", [this](bool v) { m_selectionFromModel = v; },
                     [this] { return m_selectionFromModel; }));
    // The model's entries go into the same list, so the place of this call puts them between
    // ModelSelectionArea and RootForGraphics.
    AppendModelProperties();
    Append(list, CGUIProperty::Bool(
                     "RootForGraphics", [this](bool v) { SetRootForGraphics(v); }, [this] { return m_rootForGraphics; }));
    Append(list, CGUIProperty::Bool("Selected", [this](bool v) { SetSelected(v); }, [this] { return IsSelected(); }));
    Append(list, CGUIProperty::Bool(
                     "Hidden", [this](bool v) { v ? Hide() : Show(); }, [this] { return IsHidden(); }));
    Append(list, CGUIProperty::Bool(
                     "Disabled", [this](bool v) { v ? Disable(false) : Enable(); }, [this] { return IsDisabled(); }));
    Append(list, CGUIProperty::String(
                     "SoundOverGained", [this](const nuk::CStr& v) { SetMouseOverSound(v.GetText()); },
                     [this]() -> const nuk::CStr& { return GetMouseOverSoundName(); }));
    Append(list, CGUIProperty::String(
                     "SoundDrop", [this](const nuk::CStr& v) { SetDropSound(v.GetText()); },
                     [this]() -> const nuk::CStr& { return GetDropSoundName(); }));
}

// Inserts Font and Font changed after the Text Alignment entry, so BuildEditorPropertyList must
// have run before. Without that entry it returns before creating any property that would have no
// place in the list.
void CGUIWnd::AddFontProperties() {
    if (FindGUIProperty(m_properties, "Text Alignment") == nullptr) return;
    // The font manager's fonts in id order name the values.
    nuk::CStr fonts;
    // Owner, text output and font manager may each be missing. The manager is then null, the loop
    // below does not run, and Font is still added, with an empty list of names.
    CGUITextOut* out = GetOwner() != nullptr ? GetOwner()->GetGUITextOut() : nullptr;
    CFontManager* manager = out != nullptr ? out->GetFontManager() : nullptr;
    // Starting at 0 without gaps keeps a name's position in the string equal to its font id, which
    // is what SetTextFontId receives.
    for (int id = 0; manager != nullptr && id < manager->GetFontSlotCount(); ++id) {
        // The separator goes before each name but the first, so two fonts A and B give "A B" with
        // no trailing space.
        if (id > 0) fonts += " ";
        fonts += manager->GetFontName(id).GetText();
    }
    CGUIProperty* font = CGUIProperty::Enum(
        "Font", fonts.GetText(), [this](int v) { SetTextFontId(v); }, [this] { return GetTextFontId(); });
    CGUIProperty* changed = CGUIProperty::Bool(
        "Font changed", [this](bool v) { SetFontChanged(v); }, [this] { return IsFontChanged(); });
    // The order counts: Font has to be in the list before it can serve as the anchor for Font
    // changed. The result is Text Alignment, Font, Font changed.
    InsertGUIPropertyAfter(m_properties, "Text Alignment", font);
    InsertGUIPropertyAfter(m_properties, "Font", changed);
}
