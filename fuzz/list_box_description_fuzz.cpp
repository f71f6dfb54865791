// List boxes read from a window description and then worked: items copied from every
// template, scrolled to several positions and to every item, selected by every navigation,
// and removed again one by one. Whatever the description held, the selection stays an item
// index or -1, the scroll bar's position stays in 0..1, and after each step every item that
// meets the view of a clipped list stands at its place (clip origin - offset + the lengths
// before it) while the others lie outside the view.

#include <algorithm>
#include <string>
#include <vector>

#include "fuzz/GuiFuzzSupport.h"
#include "libkestle/gui/controls/ListBox.h"
#include "libkestle/gui/controls/ScrollBar.h"
#include "libkestle/gui/controls/ScrollPanel.h"

namespace {

// Walks depth first: a list goes in before the controls below it, and the walk continues into
// lists, so nested ones are collected too.
void CollectLists(CGUIHierarchyObject* root, std::vector<CGUIListBox*>& lists) {
    if (auto* list = dynamic_cast<CGUIListBox*>(root)) lists.push_back(list);
    for (int i = 0; i < root->GetControlCount(); ++i) CollectLists(root->GetControl(i), lists);
}

// The view of a list whose panel clips: items meeting it are at their places, the rest out.
void CheckPlaces(CGUIListBox& list) {
    CGUIScrollPanel* panel = list.GetScrollPanel();
    CGUIScrollBar* bar = list.GetScrollBar();
    if (panel == nullptr || bar == nullptr) return;
    FUZZ_CHECK(bar->GetPosition() >= 0.0f && bar->GetPosition() <= 1.0f, "scroll position outside 0..1");
    const int selected = list.GetSelectedIndex();
    FUZZ_CHECK(selected >= -1 && selected < list.GetItemCount(), "selection outside the items");
    int clip[4];
    // Without a clip rectangle there is no view to measure against, so only the scroll position
    // and the selection have been checked by then.
    if (!panel->GetIntersectedClipRect(clip)) return;
    const bool horizontal = list.GetOrientation() == CGUIListBox::kHorizontal;
    const int base = horizontal ? panel->GetAbsPosX() : panel->GetAbsPosY();
    const int length = horizontal ? panel->GetWidth() : panel->GetHeight();
    // The view along the scrolling axis, relative to the panel. It is widened to cover at least
    // the whole panel, even where the clip is smaller: with the panel at 10, a length of 100 and a
    // clip of 30 to 90, the range is 0 to 100, not 20 to 80.
    const int from = std::min((horizontal ? clip[0] : clip[1]) - base, 0);
    const int to = std::max((horizontal ? clip[2] : clip[3]) - base, length);
    const int origin = horizontal ? list.GetClipX() : list.GetClipY();
    // The cast drops the fraction: a total of 260, 100 visible and position 0.37 give 59, not
    // 59.2. Places are compared exactly below, so the rounding matters.
    const int offset = static_cast<int>(bar->GetPosition() *
                                        static_cast<float>(list.GetTotalLength() - list.GetVisibleLength()));
    int running = 0;
    for (int i = 0; i < list.GetItemCount(); ++i) {
        CGUIControl* item = list.GetItem(i);
        const int size = list.GetItemLength(item);
        // A skipped item adds nothing to the running length, so the next one is expected in the
        // same place.
        if (item == nullptr || size == 0) continue;
        const int place = origin - offset + running;
        running += size;
        const int at = horizontal ? item->GetPosX() : item->GetPosY();
        // Touching an edge counts as in view. The other branch applies the opposite test to the
        // item's actual position, because an item out of view need not stand at its computed
        // place, only outside the range.
        if (place + size >= from && place <= to)
            FUZZ_CHECK(at == place, "an item in view is not at its place");
        else
            FUZZ_CHECK(at + size < from || at > to, "an item out of view was left in view");
    }
}

void WorkList(CGUIListBox& list) {
    CGUIScrollPanel* panel = list.GetScrollPanel();
    if (panel == nullptr || list.GetScrollBar() == nullptr) return;
    // At most 8 templates with three copies each, so up to 24 calls; the copies differ in their
    // flags and in the last argument, which is 0 for the second copy and -1 for the others.
    for (int i = 0; i < panel->GetTemplateCount() && i < 8; ++i)
        for (int copy = 0; copy < 3; ++copy)
            list.AddItem(panel->GetTemplate(i)->GetName(), "Copy", "", copy == 2, false, copy == 1 ? 0 : -1);
    list.UpdateScrollBar();
    list.LayoutItems();
    CheckPlaces(list);
    // Goes to the end, a fractional position, then back to the start, where the item scrolling
    // below begins.
    for (float at : {1.0f, 0.37f, 0.0f}) {
        list.SetScrollPosition(at);
        CheckPlaces(list);
    }
    // Each check walks all the items, so the cap of 40 keeps a long list from making the cost
    // quadratic.
    for (int i = 0; i < list.GetItemCount() && i < 40; ++i) {
        list.ScrollToItem(list.GetItem(i), i % 2 == 0);
        CheckPlaces(list);
    }
    list.SelectNext(0, true);
    list.SelectPageDown(0, true);
    list.GetScrollBar()->PageForward(nullptr);
    CheckPlaces(list);
    list.SelectPageUp(0, true);
    list.SelectPrevious(0, true);
    list.OnMouseWheel(-120);
    CheckPlaces(list);
    // Takes the middle item each time: five items go by index 2, 2, 1, 1, 0. RemoveControl hands
    // the control back and it is deleted here. The removal goes through the panel, so the loop
    // ends only if the list's own count follows.
    while (list.GetItemCount() > 0) {
        delete panel->RemoveControl(list.GetItem(list.GetItemCount() / 2));
        CheckPlaces(list);
    }
    // The list is already empty here, so this also covers clearing a list without items.
    list.RemoveAllItems();
    FUZZ_CHECK(list.GetSelectedIndex() == -1, "a selection without items");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CGUIWnd wnd(nullptr);
    if (fuzz::LoadDescriptionInput(wnd, data, size) != 0) return 0;
    std::vector<CGUIListBox*> lists;
    // Collecting finishes before any list is worked, so lists inside the copies that WorkList adds
    // are not visited.
    CollectLists(&wnd, lists);
    for (CGUIListBox* list : lists) WorkList(*list);
    return 0;
}

void fuzz::WriteSeeds(fuzz::SeedSink& sink) {
    fuzz::AddExampleDescriptions(sink);
    CGUIWnd wnd(nullptr);
    // The vertical list has children of unequal heights (10, 45 and a hidden 20), so a place
    // cannot be found as index times one length; the horizontal list covers the other axis.
    const int loaded = wnd.LoadFromString(R"(WINDOW "Main" PROPERTIES WIDTH 300 HEIGHT 200 END_OF_PROPERTIES
  CONTROLS
    LISTBOX "Rows" PROPERTIES VERTICAL POSX 10 POSY 10 WIDTH 120 HEIGHT 100 CLIPPING_POSY 3 END_OF_PROPERTIES
      CONTROLS
        SCROLLPANEL "P" PROPERTIES WIDTH 100 HEIGHT 100 CLIPPING_WIDTH 100 CLIPPING_HEIGHT 100 CLIPPING_ENABLED
            END_OF_PROPERTIES
          CONTROLS
            CONTROL "Short" PROPERTIES WIDTH 100 HEIGHT 10 END_OF_PROPERTIES END_OF_GUI_COMPONENT "Short"
            CONTROL "Tall" PROPERTIES WIDTH 100 HEIGHT 45 END_OF_PROPERTIES END_OF_GUI_COMPONENT "Tall"
            CONTROL "Gone" PROPERTIES WIDTH 100 HEIGHT 20 HIDDEN END_OF_PROPERTIES END_OF_GUI_COMPONENT "Gone"
          END_OF_CONTROLS
        END_OF_GUI_COMPONENT "P"
        SCROLLBAR "B" PROPERTIES VERTICAL SCROLL_AREA_LENGTH 80 POSX 100 WIDTH 20 HEIGHT 100 END_OF_PROPERTIES
        END_OF_GUI_COMPONENT "B"
      END_OF_CONTROLS
    END_OF_GUI_COMPONENT "Rows"
    LISTBOX "Chips" PROPERTIES HORIZONTAL SCROLLBAR_HIDES_WHEN_NOT_NEEDED POSX 10 POSY 120 WIDTH 200 HEIGHT 60
        END_OF_PROPERTIES
      CONTROLS
        SCROLLPANEL "P" PROPERTIES WIDTH 200 HEIGHT 40 CLIPPING_WIDTH 200 CLIPPING_HEIGHT 40 CLIPPING_ENABLED
            END_OF_PROPERTIES
          CONTROLS
            CONTROL "Chip" PROPERTIES WIDTH 36 HEIGHT 36 AUTO_RESIZE END_OF_PROPERTIES END_OF_GUI_COMPONENT "Chip"
          END_OF_CONTROLS
        END_OF_GUI_COMPONENT "P"
      END_OF_CONTROLS
    END_OF_GUI_COMPONENT "Chips"
  END_OF_CONTROLS
END_OF_GUI_COMPONENT "Main")");
    // If the text does not load, the example descriptions remain as the seeds.
    if (loaded != 0) return;
    for (bool binary : {false, true}) {
        const char* file = binary ? "lists.bin" : "lists.txt";
        sink.Add(file, fuzz::WriteDescription(wnd, file, binary));
    }
}
