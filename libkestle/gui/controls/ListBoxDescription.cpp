// The list box in window descriptions: its property keywords, its two parts read under their
// fixed names, and its type keyword.

#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/gui/controls/ChildPart.h"
#include "libkestle/gui/controls/ListBox.h"
#include "libkestle/gui/controls/ScrollBar.h"
#include "libkestle/gui/controls/ScrollPanel.h"

namespace {

// Ids shared by the three keyword tables below, paired with the words by position. The enums count
// from 1 in the same order, so the third property word, SCROLLBAR_HIDES_WHEN_NOT_NEEDED, has id 3,
// which is kPropAutoHides. A fourth word in a table needs a fourth id here.
const int kListIds[] = {1, 2, 3};

enum { kPropHorizontal = 1, kPropVertical, kPropAutoHides };
const char* const kListPropertyWords[] = {"HORIZONTAL", "VERTICAL", "SCROLLBAR_HIDES_WHEN_NOT_NEEDED"};
enum { kChildScrollPanel = 1, kChildScrollBar };
const char* const kListChildWords[] = {"SCROLLPANEL", "SCROLLBAR"};
const char* const kListTypeWords[] = {"LISTBOX"};

// Without an application object the message is dropped; the caller still reports the failure by
// its return value.
void ListLoadError(const char* message) {
    CBasicApp* app = GetThisApp();
    if (app != nullptr) CConsole::Printf(app->GetConsole(), MT_GUI_ERROR, 0, message);
}

// Reads part from stream; on success it replaces slot's part (a second one of a kind takes the
// first one's place) under its fixed name. A part that fails to load is deleted.
template <class Part>
int LoadListPart(CGUIWnd* list, Part*& slot, Part* part, LoadStream* stream, const char* failure, const char* name) {
    // Until the replacement below, part belongs to this function and slot is untouched, so a
    // failed load leaves an earlier part of the same kind in place.
    if (part->LoadFromStream(stream) == -1) {
        ListLoadError(failure);
        delete part;
        return -1;
    }
    // slot refers to the list's own member, so the replacement has to go through it and not
    // through a copy of the pointer.
    ReplaceChildPart(list, slot, part, name);
    return 1;
}

}  // namespace

int CGUIListBox::LoadFromStream(LoadStream* stream) {
    m_loading = true;
    m_deferredAutoResize = false;
    const int result = CGUIControl::LoadFromStream(stream);
    // Cleared before the result is returned, so a failed load does not leave the list in its
    // loading state.
    m_loading = false;
    return result;
}

int CGUIListBox::LoadControlFromStream(LoadStream* stream) {
    stream->SetKeywords(kListChildWords, kListIds, nullptr, 2);
    switch (stream->GetKey()) {
        case kChildScrollPanel:
            return LoadListPart(this, m_scrollPanel, new CGUIScrollPanel(this), stream, "Failed to load scroll panel.\n",
                                "_ScrollPanel");
        case kChildScrollBar:
            return LoadListPart(this, m_scrollBar, new CGUIScrollBar(this), stream, "Failed to load scrollbar.\n",
                                "_ScrollBar");
        default:
            // The key just read goes back to the stream, so that the base class can read it again
            // as an ordinary child.
            stream->PutBack();
            return CGUIControl::LoadControlFromStream(stream);
    }
}

int CGUIListBox::ReadProperty(LoadStream* stream) {
    stream->SetKeywords(kListPropertyWords, kListIds, nullptr, 3);
    switch (stream->GetKey()) {
        // The orientation is simply overwritten: if both words occur, the later one wins.
        case kPropHorizontal:
            m_orientation = kHorizontal;
            return 1;
        case kPropVertical:
            m_orientation = kVertical;
            return 1;
        case kPropAutoHides:
            m_scrollbarAutoHides = true;
            return 1;
        default:
            return 0;
    }
}

int CGUIListBox::WriteTypeKeyword(SaveStream* stream) {
    stream->SetKeywords(kListTypeWords, kListIds, nullptr, 1);
    stream->WriteKey(1);
    return 1;
}

int CGUIListBox::SaveProperties(SaveStream* stream) {
    stream->SetKeywords(kListPropertyWords, kListIds, nullptr, 3);
    // The orientation is written even when it is the default, while auto-hide is written only when
    // set, because its absence already means false.
    stream->WriteKeyLine(m_orientation != kVertical ? kPropHorizontal : kPropVertical);
    if (m_scrollbarAutoHides) stream->WriteKeyLine(kPropAutoHides);
    return CGUIControl::SaveProperties(stream);
}
