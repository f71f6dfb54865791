// Reading and writing the plain control's part of a window description: its property loop
// across the levels, CONTROL_TYPE, and its type keyword.

#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/gui/Control.h"
#include "libkestle/gui/WndDescriptionKeys.h"

namespace {

// Ids are positions in the word tables plus one, and both tables start at 1. The same number
// therefore means CONTROL or CONTROL_TYPE depending on the table installed.
enum { kWordControl = 1, kWordCaption, kWordCustomControl, kWordCustomLabel };
const char* const kTypeWords[] = {"CONTROL", "CAPTION", "CUSTOM_CONTROL", "CUSTOM_LABEL"};
enum { kWordControlType = 1, kWordContainer, kWordLabel };
const char* const kControlTypeWords[] = {"CONTROL_TYPE", "CONTAINER", "LABEL"};
const char* const kEndWords[] = {"END_OF_PROPERTIES"};
// Shared by the three tables, which each use as many leading ids as they have words. A table with
// more than four words needs more ids here.
const int kIds[] = {1, 2, 3, 4};

void InstallControlType(LoadStream& s) { s.SetKeywords(kControlTypeWords, kIds, nullptr, 3); }
void InstallControlType(SaveStream& s) { s.SetKeywords(kControlTypeWords, kIds, nullptr, 3); }

void GuiError(const char* format, const char* token) {
    CBasicApp* app = GetThisApp();
    if (app != nullptr) CConsole::Printf(app->GetConsole(), MT_GUI_ERROR, 0, format, token);
}

}  // namespace

// The parent has already consumed the type keyword, so nothing is read. CGUIWnd::LoadFromStream
// stops just on -1, and 0 lets it go on to the name.
int CGUIControl::ReadFirstKey(LoadStream* /*stream*/) { return 0; }

int CGUIControl::ReadProperty(LoadStream* stream) {
    InstallControlType(*stream);
    if (stream->GetKey() != kWordControlType) return 0;
    switch (stream->GetKey()) {
        case kWordContainer:
            // CONTROL_TYPE refines the kind given by the type keyword: after CUSTOM_CONTROL,
            // CONTAINER yields kCustomContainer, and after CONTROL it yields kContainer. The
            // custom kind must be set before the properties are read, as LoadControlFromStream
            // does.
            m_controlKind = m_controlKind == kCustomControl ? kCustomContainer : kContainer;
            return 1;
        case kWordLabel:
            m_controlKind = m_controlKind == kCustomControl ? kCustomLabel : kLabel;
            return 1;
        default:
            GuiError("Incorrect key in CGUIControl::ReadProperty(), tmp: %s\n", stream->GetTokenBuffer());
            return 0;
    }
}

int CGUIControl::LoadPropertiesFromSream(LoadStream* stream) {
    for (;;) {
        stream->SetKeywords(kEndWords, kIds, nullptr, 1);
        if (stream->GetKey() == 1) return 0;
        // Each reader installs its own table; the keyword is put back before each one.
        stream->PutBack();
        // The common window properties come first, then CONTROL_TYPE, then the unqualified call,
        // which gives a derived class its turn. WIDTH is taken by the first reader; CONTROL_TYPE
        // is declined there, put back and taken by the second. A reader that declines must have
        // consumed exactly one keyword, or the put back would not restore the position.
        if (CGUIWnd::ReadProperty(stream) != 0) continue;
        stream->PutBack();
        if (CGUIControl::ReadProperty(stream) != 0) continue;
        stream->PutBack();
        if (ReadProperty(stream) != 0) continue;
        GuiError("Incorrect key in CGUIControl::LoadPropertiesFromSream(), tmp: %s\n", stream->GetTokenBuffer());
        return -1;
    }
}

int CGUIControl::WriteTypeKeyword(SaveStream* stream) {
    stream->SetKeywords(kTypeWords, kIds, nullptr, 4);
    if (m_controlKind == kCustomControl || m_controlKind == kCustomLabel || m_controlKind == kCustomContainer) {
        // Custom labels and containers are written as CUSTOM_CONTROL too, followed by the custom
        // type. What sets them apart is the CONTROL_TYPE property from SaveProperties.
        stream->WriteKey(kWordCustomControl);
        stream->WriteString(m_customType);
    } else {
        // A caption has no kind of its own and is known by the name that loading gave it.
        stream->WriteKey(GetName() == "_Caption" ? kWordCaption : kWordControl);
    }
    return 1;
}

int CGUIControl::SaveProperties(SaveStream* stream) {
    InstallControlType(*stream);
    // Other kinds write no CONTROL_TYPE, since the type keyword already describes them. The line
    // goes out while this table is installed, ahead of the window's own properties.
    if (IsContainerKind() || IsLabelKind()) {
        stream->WriteKey(kWordControlType);
        stream->WriteKeyLine(IsContainerKind() ? kWordContainer : kWordLabel);
    }
    return CGUIWnd::SaveProperties(stream);
}
