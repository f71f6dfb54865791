// Reading window descriptions at the window level: the frame of a component, its common
// properties and its control entries.

#include "NUK/Assert.h"
#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/gui/Control.h"
#include "libkestle/gui/ControlTypes.h"
#include "libkestle/gui/GUINumbers.h"
#include "libkestle/gui/WndDescriptionKeys.h"

namespace {

// The argument is passed even when the format has no placeholder, which printf-style formatting
// ignores, so plain messages can share this path. One %s is the limit for a format here. Without
// an application object there is no console, and the message is dropped.
void GuiMessage(int type, int level, const char* format, const char* argument = "") {
    CBasicApp* app = GetThisApp();
    if (app != nullptr) CConsole::Printf(app->GetConsole(), type, level, format, argument);
}

void GuiError(const char* format, const char* argument = "") { GuiMessage(MT_GUI_ERROR, 0, format, argument); }

// The text the stream last read, used in error messages to show where reading stopped.
const char* Token(LoadStream* s) { return s->GetTokenBuffer(); }

// A string value; "" at the end of the input.
const char* ReadString(LoadStream* s) {
    const char* text = s->GetString();
    return text != nullptr ? text : "";
}

// The component and every descendant, parents before children.
template <class F>
void ForEachInTree(CGUIWnd* wnd, F f) {
    // f runs on the parent before its children are looked at, so a value that f sets there is
    // already in place when a child is visited. A child that is not a CGUIWnd is skipped together
    // with whatever lies below it.
    f(wnd);
    for (int i = 0; i < wnd->GetControlCount(); ++i)
        if (auto* child = dynamic_cast<CGUIWnd*>(wnd->GetControl(i))) ForEachInTree(child, f);
}

// The number is kept twice because GuiError takes a string argument and no integer. Change both
// together, or the message will report the wrong limit.
constexpr int kMaxDescriptionDepth = 256;
constexpr const char* kMaxDescriptionDepthText = "256";

// How many components lie above wnd up to its main window.
int NestingDepth(CGUIHierarchyObject* wnd) {
    // The main window itself gives 0, a control directly inside it 1, and a control inside that
    // one 2. A tree with no main window is counted up to the component that has no parent.
    int depth = 0;
    for (CGUIHierarchyObject* at = wnd; !at->IsMainWnd() && at->GetParent() != nullptr; at = at->GetParent()) ++depth;
    return depth;
}

}  // namespace

// ---- Opening -----------------------------------------------------------------------------------

int CGUIWnd::LoadFromFile(const char* fileName) {
    // Returns 0 on success and -1 when the file cannot be opened or read. A null name becomes ""
    // so that it can still be printed with %s. A failed read is not rolled back: properties
    // already applied and controls already added stay in this component.
    const char* name = fileName != nullptr ? fileName : "";
    LoadStream* stream = OpenLoadStream(nullptr, name);
    if (stream == nullptr) {
        // A missing description is an ordinary load failure of the caller's, not a reason to
        // end the program.
        GuiMessage(MT_LOAD_ERROR, 0, "Unable to open file: %s\n", name);
        return -1;
    }
    // The stream belongs to this method and is deleted whether or not the read succeeded. The
    // parse error names the file, which the more detailed messages printed further down cannot do.
    const int result = LoadFromStream(stream);
    if (result != 0) GuiMessage(MT_LOAD_ERROR, 1, "Parse error in \"%s\"\n", name);
    delete stream;
    return result;
}

int CGUIWnd::LoadFromString(const char* text) {
    LoadStream* stream = CreateLoadStreamFromString(text);
    if (stream == nullptr) {
        GuiMessage(MT_LOAD_ERROR, 0, "Unable to open string\n");
        return -1;
    }
    const int result = LoadFromStream(stream);
    if (result != 0) GuiMessage(MT_LOAD_ERROR, 1, "Parse error in input string\n");
    delete stream;
    return result;
}

// ---- A component -------------------------------------------------------------------------------

int CGUIWnd::ReadFirstKey(LoadStream* stream) {
    // A window consumes its own WINDOW keyword here. Controls replace this step, because their
    // type keyword has already been read by the parent in LoadControlFromStream.
    wnd_keys::InstallWindow(*stream);
    if (stream->GetKey() == 1) return 1;
    GuiError("Incorrect key in CGUIWnd::ReadFirstKey(), WINDOW expected. tmp: %s\n", Token(stream));
    return -1;
}

// Reads one component: first keyword, name, then PROPERTIES and CONTROLS blocks in whatever order
// and number they come, until END_OF_GUI_COMPONENT repeats the name. For example: WINDOW main
// PROPERTIES WIDTH 200 END_OF_PROPERTIES END_OF_GUI_COMPONENT main. Nested controls come back
// through this same method by way of LoadControlsFromSream, so recursion follows the nesting of
// the description.
int CGUIWnd::LoadFromStream(LoadStream* stream) {
    wnd_keys::InstallReadFrame(*stream);
    if (ReadFirstKey(stream) == -1) return -1;
    // ReadFirstKey may have installed the WINDOW table, so the frame table has to be put back
    // before the first block keyword is read.
    wnd_keys::InstallReadFrame(*stream);
    SetTextColorState(0);
    SetName(ReadString(stream));
    for (;;) {
        const int key = stream->GetKey();
        if (key == wnd_keys::kRdProperties) {
            if (LoadPropertiesFromSream(stream) == -1) {
                GuiError("Failed to load wnd properties.\n");
                return -1;
            }
        } else if (key == wnd_keys::kRdControls) {
            if (LoadControlsFromSream(stream) == -1) {
                GuiError("Failed to load wnd controls.\n");
                return -1;
            }
        } else if (key == wnd_keys::kRdEndOfComponent) {
            const char* closing = ReadString(stream);
            // The repeated name catches a block that ended in the wrong place: a child's end taken
            // for its parent's fails here unless the two share a name.
            if (!(GetName() == closing)) {
                GuiError("Closing tag name not matching opening tag name.\n tmp: %s\n", closing);
                return -1;
            }
            break;
        } else {
            GuiError("Incorrect key in CGUIWnd::LoadFromStream().\n tmp: %s\n", Token(stream));
            return -1;
        }
        // The block readers leave their own tables installed. Without this, the next PROPERTIES or
        // CONTROLS would be looked up among the wrong words.
        wnd_keys::InstallReadFrame(*stream);
    }
    // Model parts wait until the component has been read to its end, so the part names are final
    // by now.
    LoadModelParts();
    // Nested components also pass through here, but the walk over the tree is left to the main
    // window. Its controls have been read and added by then, so a single pass reaches the whole
    // tree, and colours are inherited once the descriptions of the descendants have been applied.
    if (IsMainWnd()) {
        ForEachInTree(this, [](CGUIWnd* wnd) { wnd->UpdateTextColors(); });
        InheritWinColorsRecursive();
    }
    GuiMessage(MT_GUI_OK, 1, "GUI component loaded: %s\n", GetName().GetText());
    return 0;
}

// ---- Properties --------------------------------------------------------------------------------

int CGUIWnd::LoadPropertiesFromSream(LoadStream* stream) {
    for (;;) {
        // The end word has a table of its own, so the keyword is read once to test for the end,
        // put back, and read again by ReadProperty against the property table. Just 0 from
        // ReadProperty stops the loop as an error; other results count as handled.
        wnd_keys::InstallEndOfProperties(*stream);
        if (stream->GetKey() == 1) return 0;
        stream->PutBack();
        if (ReadProperty(stream) == 0) {
            GuiError("Incorrect key in CGUIWnd::LoadPropertiesFromSream(), tmp: %s\n", Token(stream));
            return -1;
        }
    }
}

int CGUIWnd::ReadProperty(LoadStream* stream) {
    wnd_keys::InstallProperties(*stream);
    return ApplyProperty(stream, stream->GetKey());
}

// Applies the property whose keyword was just read and consumes its values. Returns 1 when
// applied, 0 when the id is not handled or a model or text block failed, and -1 for an unknown
// resize word, which the property loops step over.
int CGUIWnd::ApplyProperty(LoadStream* stream, int id) {
    using namespace wnd_keys;
    LoadStream& s = *stream;
    // Places, sizes and the other whole numbers of the table, clamped to the described range;
    // the layer keeps any int.
    const auto number = [&] { return gui_numbers::ReadDescribedInt(s, PropertyWord(id)); };
    switch (id) {
        case kPosX: SetPosX(number()); return 1;
        case kPosY: SetPosY(number()); return 1;
        // A width also sets the selection width and the text limit, so order in the description
        // matters. WIDTH 200 followed by SELWIDTH 180 leaves a selection of 180, while the reverse
        // order leaves 200. The -1 tells SetTextBoxSize to keep the height limit. HEIGHT works the
        // same way.
        case kWidth: {
            const int width = number();
            SetWidth(width, false);
            m_selWidth = width;
            SetTextBoxSize(width, -1);
            return 1;
        }
        case kHeight: {
            const int height = number();
            SetHeight(height, false);
            m_selHeight = height;
            SetTextBoxSize(-1, height);
            return 1;
        }
        case kSelPosX: m_selX = number(); return 1;
        case kSelPosY: m_selY = number(); return 1;
        case kSelWidth: m_selWidth = number(); return 1;
        case kSelHeight: m_selHeight = number(); return 1;
        case kSelManual: m_selectionFromModel = false; return 1;
        case kModel:
            // ReadModelBlock and ReadTextBlock return 0 for success, while this method returns 1
            // for it, so the results are turned round here.
            if (ReadModelBlock(stream) == 0) {
                GuiMessage(MT_GUI_OK, 2, "wndModel loaded for: %s\n", GetName().GetText());
                return 1;
            }
            GuiError("Failed to load Wnd Model.\n");
            return 0;
        case kText:
            if (ReadTextBlock(stream) == 0) return 1;
            GuiError("Failed to load text.\n");
            return 0;
        case kLayer: SetLayer(gui_numbers::ReadWholeInt(s)); return 1;
        case kClippingPosX: m_clipX = number(); return 1;
        case kClippingPosY: m_clipY = number(); return 1;
        case kClippingWidth: m_clipWidth = number(); return 1;
        case kClippingHeight: m_clipHeight = number(); return 1;
        case kClippingEnabled: SetClippingEnabled(true); return 1;
        case kRootForGraphics: SetRootForGraphics(true); return 1;
        case kNeverClip: SetNeverClip(true); return 1;
        case kDisabled: Disable(false); return 1;
        case kHidden: Hide(); return 1;
        // Both words are accepted and change nothing; neither takes a value.
        case kClearOff:
        case kGenerateCode: return 1;
        case kClearColor: {
            // The values go through an array because C++ leaves the evaluation order of function
            // arguments open. Three GetFloat calls written inside the argument list could swap the
            // colour components.
            float rgb[3];
            for (float& c : rgb) c = s.GetFloat();
            SetClearColor(rgb[0], rgb[1], rgb[2]);
            m_clearFlag = true;
            return 1;
        }
        case kColorWindow:
        case kColorHighlight:
        case kColorBtnFace:
        case kColorBtnShadow:
        case kColorBtnHighlight:
        case kColor3DLight:
        case kColor3DDkShadow: {
            int rgb[3];
            for (int& c : rgb) c = s.GetInt();
            // Each component keeps the low byte of its value.
            SetWinColor(id - kColorWindow, static_cast<unsigned char>(rgb[0] & 0xFF),
                        static_cast<unsigned char>(rgb[1] & 0xFF), static_cast<unsigned char>(rgb[2] & 0xFF));
            return 1;
        }
        case kTooltip: SetTooltip(CMLString(ReadString(stream))); return 1;
        case kLongTooltip: SetLongTooltip(CMLString(ReadString(stream))); return 1;
        case kSoundMouseOverGained: SetMouseOverSound(ReadString(stream)); return 1;
        case kSoundDrop: SetDropSound(ReadString(stream)); return 1;
        case kAutoResize: SetAutoResize(true, false); return 1;
        case kResizeTypeX:
        case kResizeTypeY: {
            // The word is read with the same table; any other keyword is consumed unreported.
            const int type = ResizeTypeOfWord(s.GetKey());
            if (type < 0) return -1;
            (id == kResizeTypeX ? m_resizeTypeX : m_resizeTypeY) = type;
            return 1;
        }
        case kDummyStyle: m_dummyStyle = number(); return 1;
        case kScaleType: {
            const char* type = ReadString(stream);
            if (nuk::CStr("FIT") == type) m_modelScaleType = 1;
            else NUK_ASSERT_RLS("Unknown model scale type - %s", type);
            return 1;
        }
        case kScaleSizeX: m_modelScaleX = gui_numbers::ReadDescribedFloat(s, PropertyWord(id), 1.0f); return 1;
        case kScaleSizeY: m_modelScaleY = gui_numbers::ReadDescribedFloat(s, PropertyWord(id), 1.0f); return 1;
        case kComponent: m_component = ReadString(stream); return 1;
        // The mode is 0 for LOCALIZE with true, 1 for LOCALIZE with false and 2 for
        // DISABLE_LOCALIZATIONS. The last one read wins.
        case kLocalize: m_localizationMode = s.GetBool() ? 0 : 1; return 1;
        case kDisableLocalizations: m_localizationMode = 2; return 1;
        default: return 0;  // not a property of this table, or a resize word on its own
    }
}

// ---- Controls ----------------------------------------------------------------------------------

int CGUIWnd::LoadControlsFromSream(LoadStream* stream) {
    for (;;) {
        wnd_keys::InstallEndOfControls(*stream);
        if (stream->GetKey() == 1) return 0;
        stream->PutBack();
        const int custom = LoadCustomControl(stream);
        if (custom > 0) continue;
        // An entry that an ancestor took and could not read fails the block: its body is read
        // in part, so what follows cannot be read as entries.
        if (custom < 0) return -1;
        // Set again for each entry because a child that hands an entry up leaves its parent's
        // m_receivingComponent null afterwards.
        if (IsMainWnd()) m_receivingComponent = this;
        // LoadCustomControl consumed one keyword before it returned 0. It is put back here so that
        // LoadControlFromStream can read it against the control type table.
        wnd_keys::InstallEndOfControls(*stream);
        stream->PutBack();
        if (LoadControlFromStream(stream) > 0) continue;
        GuiError("Incorrect key in CGUIWnd::LoadControlsFromSream(), tmp: %s\n", Token(stream));
        return -1;
    }
}

int CGUIWnd::LoadCustomControl(LoadStream* stream) {
    auto* parent = dynamic_cast<CGUIWnd*>(GetParent());
    if (m_handUp && !IsMainWnd() && parent != nullptr) {
        // The component that first asked is carried up unchanged. If A hands up to B and B to C,
        // then C sees A and not B. The pointer is cleared after the call, so it holds for this one
        // entry.
        parent->m_receivingComponent = m_receivingComponent != nullptr ? m_receivingComponent : this;
        const int result = parent->LoadCustomControl(stream);
        parent->m_receivingComponent = nullptr;
        return result;
    }
    // Declining still consumes one keyword. Callers count on that and follow a 0 with PutBack.
    stream->GetKey();
    return 0;
}

// Reads one entry, including its nested component, and returns 1 when it was added, 0 when the
// keyword starts no control, and -1 when the entry failed.
int CGUIWnd::LoadControlFromStream(LoadStream* stream) {
    wnd_keys::InstallControlTypes(*stream);
    int id = stream->GetKey();
    const bool debug = id == gui_types::kDebug;
    // DEBUG is a prefix to the real type keyword. A second DEBUG, or a WINDOW, is refused below,
    // as neither can be a nested control.
    if (debug) id = stream->GetKey();
    const SGUIControlType* type = GetGUIControlType(id);
    if (type == nullptr || id == gui_types::kWindow || id == gui_types::kDebug) return 0;
    if (type->create == nullptr) {
        // A control class this engine does not have: the entry cannot be read.
        GuiError(type->failureMessage);
        return -1;
    }

    // Every level of nesting costs stack in the reader (and in every walk of the tree later):
    // a description nested beyond any real window is refused before it can exhaust it.
    if (NestingDepth(this) >= kMaxDescriptionDepth) {
        GuiError("Controls nested deeper than %s levels.\n", kMaxDescriptionDepthText);
        return -1;
    }

    CGUIControl* control = nullptr;
    if (id == gui_types::kCustomControl || id == gui_types::kCustomLabel) {
        if (LoadCustomControl(stream) > 0) return 1;
        // LoadCustomControl has consumed the word after the type keyword. It is put back so that
        // ReadString below gets it as the custom type.
        wnd_keys::InstallControlTypes(*stream);
        stream->PutBack();
        control = type->create(this);
        control->SetControlType(id == gui_types::kCustomControl ? CGUIControl::kCustomControl
                                                                : CGUIControl::kCustomLabel);
        control->SetCustomType(ReadString(stream));
    } else {
        control = type->create(this);
        if (id == gui_types::kContainer) control->SetControlType(CGUIControl::kContainer);
        if (id == gui_types::kLabel) control->SetControlType(CGUIControl::kLabel);
    }

    if (control->LoadFromStream(stream) == -1) {
        // Each enclosing level adds its own message as the failure travels outwards, so the
        // console lists the innermost cause first.
        GuiError(type->failureMessage);
        // Never added to this component, so nothing else owns it.
        delete control;
        return -1;
    }
    // The name is replaced after loading because LoadFromStream sets it from the description and
    // compares it with the closing name. WriteTypeKeyword later recognises a caption by this name.
    if (id == gui_types::kCaption) {
        control->SetName("_Caption");
        control->SetDock(kDockTop, false, true);
    }
    // The control joins the tree once it is fully read, and from then on must not be deleted here.
    // The afterAdd hook runs last, so it finds the control already attached.
    AddLoadedControl(debug, control);
    if (type->afterAdd != nullptr) type->afterAdd(control);
    return 1;
}

void CGUIWnd::AddLoadedControl(bool debug, CGUIControl* control) {
    AddControl(control, true);
    if (debug) control->MakeDebug();
}
