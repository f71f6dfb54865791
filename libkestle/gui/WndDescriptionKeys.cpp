/*
 * Supplies the keyword tables that the window description readers and writers install on a stream
 * before they read or write a keyword. A stream turns words into ids by the table installed at
 * that moment, so the same number means different words in different tables, and a caller must
 * install the right table before each change of context. The property table also serves in
 * reverse, giving the word for an id in messages, and two functions translate between resize words
 * and the resize types of a window.
 */
#include "libkestle/gui/WndDescriptionKeys.h"

#include "libkestle/gui/ControlTypes.h"
#include "libkestle/gui/Wnd.h"

namespace wnd_keys {

namespace {

// The position decides the id: the first word is 1 and COLOR_WINDOW, the 26th, is 26. A new word
// must go in at the place matching its id, or the words after it will be read as their neighbours.
const char* const kPropertyWords[kPropertyCount] = {
    "POSX", "POSY", "WIDTH", "HEIGHT", "SELPOSX", "SELPOSY", "SELWIDTH", "SELHEIGHT", "SELMANUAL", "MODEL",
    "END_OF_MODEL", "TEXT", "END_OF_TEXT", "LAYER", "CLIPPING_POSX", "CLIPPING_POSY", "CLIPPING_WIDTH",
    "CLIPPING_HEIGHT", "CLIPPING_ENABLED", "ROOT_FOR_GRAPHICS", "NEVER_CLIP", "DISABLED", "HIDDEN", "CLEAR_OFF",
    "CLEAR_COLOR", "COLOR_WINDOW", "COLOR_HIGHLIGHT", "COLOR_BTNFACE", "COLOR_BTNSHADOW", "COLOR_BTNHIGHLIGHT",
    "COLOR_3DLIGHT", "COLOR_3DDKSHADOW", "TOOLTIP", "LONG_TOOLTIP", "SOUND_MOUSE_OVER_GAINED", "SOUND_DROP",
    "AUTO_RESIZE", "RESIZE_TYPE_X", "RESIZE_TYPE_Y", "RESIZE", "NO_RESIZE", "MOVE", "RELMOVE", "RELRESIZE",
    "DUMMY_STYLE", "SCALE_TYPE", "SCALE_SIZE_X", "SCALE_SIZE_Y", "COMPONENT", "GENERATE_CODE", "LOCALIZE",
    "DISABLE_LOCALIZATIONS",
};

// Ids 1..n for the tables below, which are all numbered from 1 in order.
const int kIds[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,
                    19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36,
                    37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52};
// The property table is the longest user of kIds and takes all of it; the short tables use its
// first few entries.
static_assert(sizeof(kIds) / sizeof(kIds[0]) == kPropertyCount);

// Reading and writing number the frame differently: CONTROLS is 2 here but 3 in the write table.
// Ids of one must not be used with the other.
const char* const kReadFrameWords[] = {"PROPERTIES", "CONTROLS", "END_OF_GUI_COMPONENT"};
const char* const kWriteFrameWords[] = {"PROPERTIES", "END_OF_PROPERTIES", "CONTROLS",
                                        "END_OF_CONTROLS", "END_OF_GUI_COMPONENT", "DEBUG"};
const char* const kWindowWords[] = {"WINDOW"};
const char* const kEndOfPropertiesWords[] = {"END_OF_PROPERTIES"};
const char* const kEndOfControlsWords[] = {"END_OF_CONTROLS"};

}  // namespace

void InstallProperties(LoadStream& s) { s.SetKeywords(kPropertyWords, kIds, nullptr, kPropertyCount); }
void InstallProperties(SaveStream& s) { s.SetKeywords(kPropertyWords, kIds, nullptr, kPropertyCount); }
void InstallReadFrame(LoadStream& s) { s.SetKeywords(kReadFrameWords, kIds, nullptr, 3); }
void InstallWriteFrame(SaveStream& s) { s.SetKeywords(kWriteFrameWords, kIds, nullptr, 6); }
void InstallWindow(LoadStream& s) { s.SetKeywords(kWindowWords, kIds, nullptr, 1); }
void InstallWindow(SaveStream& s) { s.SetKeywords(kWindowWords, kIds, nullptr, 1); }
void InstallEndOfProperties(LoadStream& s) { s.SetKeywords(kEndOfPropertiesWords, kIds, nullptr, 1); }
void InstallEndOfControls(LoadStream& s) { s.SetKeywords(kEndOfControlsWords, kIds, nullptr, 1); }

// These ids come from the control type list and not from kIds, so they go with GetGUIControlType
// and the gui_types constants.
void InstallControlTypes(LoadStream& s) {
    s.SetKeywords(GetGUIControlTypeWords(), GetGUIControlTypeIds(), nullptr, gui_types::kTypeCount);
}

// Ids start at 1 and the array at 0, so id 3 gives WIDTH. Anything outside the table, including 0,
// gives "" and can still be printed.
const char* PropertyWord(int id) { return id >= 1 && id <= kPropertyCount ? kPropertyWords[id - 1] : ""; }

// Spelled out case by case, so the window's resize constants need not follow the order of the
// words. Returns -1 for any other keyword.
int ResizeTypeOfWord(int id) {
    switch (id) {
        case kResize: return CGUIWnd::kResize;
        case kNoResize: return CGUIWnd::kNoResize;
        case kMove: return CGUIWnd::kMove;
        case kRelResize: return CGUIWnd::kRelResize;
        case kRelMove: return CGUIWnd::kRelMove;
        default: return -1;
    }
}

int WordOfResizeType(int type) {
    // Searches the five resize words by running the forward mapping, so the two directions cannot
    // disagree. It relies on kResize being the first and kRelResize the last of a consecutive run.
    // An unknown type gives 0, which is no keyword id.
    for (int id = kResize; id <= kRelResize; ++id)
        if (ResizeTypeOfWord(id) == type) return id;
    return 0;
}

}  // namespace wnd_keys
