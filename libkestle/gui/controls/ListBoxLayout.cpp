// The list box's measuring, scrolling, layout and navigation.
//
// A measure records each item's length and the running length before it. Layout places the
// items from those records. An item out of view stays out of view wherever it was left (the
// view does not move, only the items do), so an item needs placing only when its new place
// or its present one meets the view: a scroll (the records and the panel's clip unchanged)
// moves the items in view now or at the last layout, found by a binary search; after a change
// every item is looked at, but only those that are or were in view are moved. Scrolling
// therefore costs what the view holds, not what the list holds.

#include <algorithm>

#include "NUK/Assert.h"
#include "libkestle/gui/GUICodes.h"
#include "libkestle/gui/GUINumbers.h"
#include "libkestle/gui/controls/ListBox.h"
#include "libkestle/gui/controls/ScrollBar.h"
#include "libkestle/gui/controls/ScrollPanel.h"

namespace {

float Clamp01(float value) { return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value); }

}  // namespace

// ---- Measuring -------------------------------------------------------------------------------

int CGUIListBox::GetItemLength(const CGUIHierarchyObject* item) const {
    const auto* drawable = dynamic_cast<const CGUIDrawable*>(item);
    if (drawable == nullptr || drawable->IsHidden()) return 0;
    return m_orientation == kHorizontal ? drawable->GetWidth() : drawable->GetHeight();
}

bool CGUIListBox::MeasureIsCurrent() const {
    return m_measureValid && m_scrollPanel != nullptr &&
           m_measuredGeneration == m_scrollPanel->GetItemsGeneration() &&
           m_measured.size() == static_cast<size_t>(m_scrollPanel->GetControlCount());
}

bool CGUIListBox::MeasureHolds() const {
    return MeasureIsCurrent() && m_measuredPlacementGeneration == m_scrollPanel->GetPlacementGeneration() &&
           m_measuredOrientation == m_orientation;
}

bool CGUIListBox::Remeasure() {
    // Every change of an item's length reaches the panel's placement generation: while it
    // stands, the records do too, and a scroll or a selection costs no walk of the list.
    if (MeasureHolds()) return false;
    const int count = GetItemCount();
    m_itemsMeasured += static_cast<unsigned>(count);
    const bool sameItems = MeasureIsCurrent();
    bool changed = !sameItems;
    if (!sameItems) m_measured.assign(static_cast<size_t>(count), SMeasuredItem{nullptr, nullptr, 0, 0});
    int running = 0;
    int64_t lastEnd = 0;
    bool ascending = true;
    for (int i = 0; i < count; ++i) {
        SMeasuredItem& record = m_measured[static_cast<size_t>(i)];
        const CGUIHierarchyObject* child = m_scrollPanel->GetControl(i);
        // The drawable found for this child last time serves as long as the child is the same.
        if (record.item != child || !sameItems) {
            record.item = child;
            record.drawable = dynamic_cast<CGUIDrawable*>(const_cast<CGUIHierarchyObject*>(child));
            changed = true;
        }
        int length = 0;
        if (record.drawable != nullptr && !record.drawable->IsHidden())
            length = m_orientation == kHorizontal ? record.drawable->GetWidth() : record.drawable->GetHeight();
        if (record.length != length || record.start != running) changed = true;
        record.length = length;
        record.start = running;
        const int64_t end = int64_t{running} + length;
        if (length < 0 || end < lastEnd) ascending = false;
        lastEnd = end;
        running = gui_numbers::SaturatingAdd(running, length);
    }
    m_measuredAscending = ascending;
    m_measuredGeneration = m_scrollPanel != nullptr ? m_scrollPanel->GetItemsGeneration() : 0;
    m_measuredPlacementGeneration = m_scrollPanel != nullptr ? m_scrollPanel->GetPlacementGeneration() : 0;
    m_measuredOrientation = m_orientation;
    m_measureValid = m_scrollPanel != nullptr;
    if (changed) m_placedValid = false;
    return changed;
}

void CGUIListBox::UpdateScrollBar() {
    if (m_scrollPanel == nullptr || m_scrollBar == nullptr) return;
    m_visibleLength = m_orientation == kHorizontal ? m_scrollPanel->GetClipWidth() : m_scrollPanel->GetClipHeight();
    Remeasure();
    m_totalLength =
        m_measured.empty() ? 0 : gui_numbers::SaturatingAdd(m_measured.back().start, m_measured.back().length);
    const int total = m_totalLength;
    const int visible = m_visibleLength;
    m_scrollBar->SetNothingToScroll(total <= visible);
    m_scrollBar->Show();
    if (m_scrollbarAutoHides && total <= visible) {
        m_scrollBar->Hide();
        return;
    }
    m_scrollBar->SetSliderSize(total == 0 ? 1.0f : static_cast<float>(visible) / static_cast<float>(total));
    if (visible >= total) m_scrollBar->SetPosition(0.0f);
    const int count = GetItemCount();
    const bool overflows = visible < total && count > 0;
    const float range = static_cast<float>(int64_t{total} - visible);
    // A line is one average item (hidden items counted), a page one visible length.
    m_scrollBar->SetLineStep(overflows ? static_cast<float>(total) / static_cast<float>(count) / range : 0.0f);
    m_scrollBar->SetPageStep(overflows ? static_cast<float>(visible) / range : 0.0f);
    m_touchedItems.clear();
    if (m_placedValid)
        for (int i = m_placedFirst; i <= m_placedLast; ++i)
            if (CGUIDrawable* item = m_measured[static_cast<size_t>(i)].drawable) m_touchedItems.push_back(item);
    RefreshMouseOver();
}

// ---- Layout ----------------------------------------------------------------------------------

bool CGUIListBox::PanelViewSpan(int& from, int& to) {
    int rect[4];
    if (m_scrollPanel == nullptr || !m_scrollPanel->GetIntersectedClipRect(rect)) return false;
    const bool horizontal = m_orientation == kHorizontal;
    const int base = horizontal ? m_scrollPanel->GetAbsPosX() : m_scrollPanel->GetAbsPosY();
    // Where items can be seen (the clip) or be under the mouse (the panel itself).
    const int length = horizontal ? m_scrollPanel->GetWidth() : m_scrollPanel->GetHeight();
    from = std::min(gui_numbers::SaturatingSub(horizontal ? rect[0] : rect[1], base), 0);
    to = std::max(gui_numbers::SaturatingSub(horizontal ? rect[2] : rect[3], base), length);
    return true;
}

void CGUIListBox::ItemsMeeting(int from, int to, int& first, int& last) const {
    // The first item whose end reaches from, then every item that starts before to; touching
    // counts as meeting, as it does for culling.
    first = 0;
    last = -1;
    if (from > to || m_measured.empty()) return;
    if (!m_measuredAscending) {
        // The spans go back (an item of negative length, or a sum cut by saturation) and are in
        // no order: every item is looked at, and the range runs from the first that meets to
        // the last that meets, so that it holds every item in view.
        for (int i = 0; i < static_cast<int>(m_measured.size()); ++i) {
            const SMeasuredItem& item = m_measured[static_cast<size_t>(i)];
            if (int64_t{item.start} + item.length < from || item.start > to) continue;
            if (last == -1) first = i;
            last = i;
        }
        return;
    }
    auto begin = std::lower_bound(m_measured.begin(), m_measured.end(), from,
                                  [](const SMeasuredItem& item, int at) {
                                      return int64_t{item.start} + item.length < at;
                                  });
    auto end = std::upper_bound(begin, m_measured.end(), to,
                                [](int at, const SMeasuredItem& item) { return at < item.start; });
    if (begin == end) return;
    first = static_cast<int>(begin - m_measured.begin());
    last = static_cast<int>(end - m_measured.begin()) - 1;
}

void CGUIListBox::PlaceItems(int offset) {
    const bool horizontal = m_orientation == kHorizontal;
    const int origin = horizontal ? m_clipX : m_clipY;
    int clipFrom = 0, clipTo = 0;
    const bool clipped = PanelViewSpan(clipFrom, clipTo);
    // The ranges of the last layout still say which items stand in view.
    const bool rangesHold = clipped && m_placedValid && origin == m_placedOrigin && clipFrom == m_placedClipFrom &&
                            clipTo == m_placedClipTo;

    // The view in the items' own measure (running length from the first item).
    int first = 0, last = -1;
    if (clipped)
        ItemsMeeting(gui_numbers::SaturateInt(int64_t{clipFrom} - origin + offset),
                     gui_numbers::SaturateInt(int64_t{clipTo} - origin + offset), first, last);

    const int count = static_cast<int>(m_measured.size());
    auto meetsView = [&](int at, int length) { return !clipped || (int64_t{at} + length >= clipFrom && at <= clipTo); };
    // Places item i; with onlyWhereSeen, only when its place changed and the old or the new
    // place meets the view (an item out of view at both stays where it is: out of view).
    auto place = [&](int i, bool onlyWhereSeen) {
        const SMeasuredItem& record = m_measured[static_cast<size_t>(i)];
        if (record.drawable == nullptr || record.drawable->IsHidden()) return;
        const int to = gui_numbers::SaturateInt(int64_t{origin} - offset + record.start);
        const int at = horizontal ? record.drawable->GetPosX() : record.drawable->GetPosY();
        if (at == to) return;
        if (onlyWhereSeen && !meetsView(to, record.length) && !meetsView(at, record.length)) return;
        if (horizontal)
            record.drawable->SetPosX(to);
        else
            record.drawable->SetPosY(to);
        m_touchedItems.push_back(record.drawable);
    };
    // The moves below change no length: a measure that held before them still does after.
    const bool measureHeld = MeasureHolds();
    m_touchedItems.clear();
    if (rangesHold) {
        // A scroll: the items in view before and now.
        for (int i = m_placedFirst; i <= m_placedLast && i < count; ++i)
            if (i < first || i > last) place(i, false);
        for (int i = first; i <= last; ++i) place(i, false);
    } else {
        // After a change of the items or the view: every item looked at.
        for (int i = 0; i < count; ++i) place(i, true);
    }
    if (measureHeld) m_measuredPlacementGeneration = m_scrollPanel->GetPlacementGeneration();
    m_placedFirst = first;
    m_placedLast = last;
    m_placedOrigin = origin;
    m_placedClipFrom = clipFrom;
    m_placedClipTo = clipTo;
    m_placedOffset = offset;
    m_placedValid = clipped;
    RefreshMouseOver();
    m_placedPlacementGeneration = m_scrollPanel->GetPlacementGeneration();
}

bool CGUIListBox::GetItemsInView(int& first, int& last) {
    if (!m_placedValid || m_scrollBar == nullptr || !MeasureIsCurrent() || ScrollOffset() != m_placedOffset ||
        m_scrollPanel->GetPlacementGeneration() != m_placedPlacementGeneration ||
        (m_orientation == kHorizontal ? m_clipX : m_clipY) != m_placedOrigin)
        return false;
    int clipFrom = 0, clipTo = 0;
    if (!PanelViewSpan(clipFrom, clipTo) || clipFrom != m_placedClipFrom || clipTo != m_placedClipTo) return false;
    first = m_placedFirst;
    last = m_placedLast;
    return true;
}

void CGUIListBox::LayoutItems() {
    if (m_scrollPanel == nullptr || m_scrollBar == nullptr) return;
    // Items added, removed, resized or hidden since the last measure are measured now; the
    // offset keeps using the total measured last.
    Remeasure();
    PlaceItems(ScrollOffset());
}

void CGUIListBox::LayoutScrolledItems() {
    if (m_scrollPanel == nullptr || m_scrollBar == nullptr) return;
    // Only the scroll bar moved: the measure stands unless the items list changed.
    if (!MeasureIsCurrent()) Remeasure();
    PlaceItems(ScrollOffset());
}

int CGUIListBox::ScrollOffset() const {
    return gui_numbers::FloatToInt(m_scrollBar->GetPosition() *
                                   static_cast<float>(int64_t{m_totalLength} - m_visibleLength));
}

void CGUIListBox::RefreshMouseOver() {
    // As ClearMouseOver and UpdateMouseOver on the whole list box, but of the items only those
    // a layout moved (or, after a measure, those in view): the others have not moved since
    // the mouse was last looked at, or lie out of view where no mouse reaches them.
    auto clearOne = [](CGUIDrawable* c) {
        if (c->GetMouseOverFlag()) c->OnMouseOverChange(gui::kMouseLeft);
    };
    auto enterOne = [](CGUIDrawable* c) {
        if (c->IsHidden() || c->IsDisabled()) return false;
        if (!c->GetMouseOverFlag() && c->IsMouseOver()) {
            c->OnMouseOverChange(gui::kMouseCame);
            c->NotifyParent(c->GetName().GetText(), gui::kNotifyMouseCame, c);
        }
        return true;
    };
    clearOne(this);
    m_scrollBar->ClearMouseOver();
    clearOne(m_scrollPanel);
    for (CGUIDrawable* item : m_touchedItems) item->ClearMouseOver();
    if (!enterOne(this)) return;
    m_scrollBar->CheckMouseEnter();
    if (!enterOne(m_scrollPanel)) return;
    for (CGUIDrawable* item : m_touchedItems) item->CheckMouseEnter();
}

// ---- Scrolling -------------------------------------------------------------------------------

void CGUIListBox::SetScrollPosition(float position) {
    if (!(position >= 0.0f && position <= 1.0f)) NUK_ASSERT_RLS("neplati pos >= 0 && pos <= 1\n");
    if (m_scrollBar == nullptr) return;
    m_scrollBar->SetPosition(position);
    m_scrollBar->SetDragAnchor(m_scrollBar->GetPosition());
    UpdateScrollBar();
    LayoutItems();
}

void CGUIListBox::Refresh(bool keepOffset, bool stickToEnd) {
    if (!keepOffset || m_scrollBar == nullptr) {
        SetScrollPosition(0.0f);
        return;
    }
    const float old = m_scrollBar->GetPosition();
    const float offset = static_cast<float>(int64_t{m_totalLength} - m_visibleLength) * old;
    UpdateScrollBar();
    LayoutItems();
    float position = 0.0f;
    if (m_totalLength > m_visibleLength)
        position = Clamp01(offset / static_cast<float>(int64_t{m_totalLength} - m_visibleLength));
    SetScrollPosition(stickToEnd && old == 1.0f ? old : position);
}

void CGUIListBox::BeginItemsRemoval() {
    if (m_removalDepth == 0) {
        m_savedTotal = m_totalLength;
        m_savedPosition = m_scrollBar != nullptr ? m_scrollBar->GetPosition() : 0.0f;
    }
    ++m_removalDepth;
}

void CGUIListBox::EndItemsRemoval() {
    --m_removalDepth;
    if (m_removalDepth != 0 || m_scrollBar == nullptr) return;
    float position = 0.0f;
    if (m_totalLength > m_visibleLength)
        position = Clamp01(static_cast<float>(int64_t{m_savedTotal} - m_visibleLength) * m_savedPosition /
                           static_cast<float>(int64_t{m_totalLength} - m_visibleLength));
    m_scrollBar->SetPosition(position);
    m_scrollBar->SetDragAnchor(position);
    UpdateScrollBar();
    LayoutItems();
}

bool CGUIListBox::ScrollToItem(CGUIHierarchyObject* item, bool toTop) {
    const int total = m_totalLength;
    const int visible = m_visibleLength;
    if (total <= visible) return true;
    const int index = GetItemIndex(item);
    if (index == -1 || m_scrollBar == nullptr) {
        NUK_ASSERT_RLS("Trying to scroll to item nonexistent in listbox\n");
        return false;
    }
    // The item's place from the measure, taken again only when a length changed since.
    Remeasure();
    const SMeasuredItem& record = m_measured[static_cast<size_t>(index)];
    const int offset = record.start;
    const float range = static_cast<float>(int64_t{total} - visible);
    const float current = m_scrollBar->GetPosition() * range;
    const int size = record.length;
    float position = 0.0f;
    if (toTop) {
        position = static_cast<float>(offset) / range;
    } else {
        if (static_cast<float>(offset) >= current &&
            current + static_cast<float>(visible) > static_cast<float>(int64_t{offset} + size))
            return true;
        if (static_cast<float>(offset) < current)
            position = static_cast<float>(offset) / range;
        else
            position = static_cast<float>(int64_t{offset} + size - visible) / range;
    }
    SetScrollPosition(Clamp01(position));
    return true;
}

// ---- Size ------------------------------------------------------------------------------------

void CGUIListBox::MoveAndResize(int dx, int dy, int dw, int dh, bool fromCurrent) {
    if (MoveAndResizeSelf(dx, dy, dw, dh, fromCurrent)) return;
    const bool vertical = m_orientation == kVertical;
    if (vertical || m_orientation == kHorizontal) {
        if (m_scrollPanel != nullptr && m_scrollPanel->GetAutoResize())
            m_scrollPanel->MoveAndResize(0, 0, dw, dh, fromCurrent);
        if (m_scrollBar != nullptr && m_scrollBar->GetAutoResize()) {
            // The bar keeps to the far edge and runs the list's length.
            if (vertical)
                m_scrollBar->MoveAndResize(dw, 0, 0, dh, fromCurrent);
            else
                m_scrollBar->MoveAndResize(0, dh, dw, 0, fromCurrent);
        }
    } else {
        NUK_ASSERT_RLS("Unknown listbox orientation\n");
    }
    UpdateScrollBar();
    LayoutItems();
}

// ---- Navigation ------------------------------------------------------------------------------

int CGUIListBox::VisibleItemFrom(int index, int step) const {
    const int count = GetItemCount();
    for (int i = index; i >= 0 && i < count; i += step) {
        const auto* item = dynamic_cast<const CGUICmdTarget*>(m_scrollPanel->GetControl(i));
        if (item != nullptr && !item->IsHidden()) return i;
    }
    return -1;
}

int CGUIListBox::PrevVisibleItem(int index) const { return VisibleItemFrom(std::min(index, GetItemCount()) - 1, -1); }

int CGUIListBox::NextVisibleItem(int index) const { return VisibleItemFrom(std::max(index, -1) + 1, 1); }

int CGUIListBox::PageItemFrom(int index, int step) const {
    const int count = GetItemCount();
    const int start = step < 0 ? std::min(index, count) - 1 : std::max(index, -1) + 1;
    int sum = 0;
    int lastAdded = -1;
    for (int i = start; i >= 0 && i < count; i += step) {
        const CGUIHierarchyObject* item = m_scrollPanel->GetControl(i);
        const auto* target = dynamic_cast<const CGUICmdTarget*>(item);
        if (target == nullptr || target->IsHidden()) continue;
        sum += GetItemLength(item);
        lastAdded = i;
        if (sum >= m_visibleLength) return i;
    }
    return lastAdded;
}

int CGUIListBox::PageUpItem(int index) const { return PageItemFrom(index, -1); }

int CGUIListBox::PageDownItem(int index) const { return PageItemFrom(index, 1); }

CGUIControl* CGUIListBox::SelectAndShow(int index, bool notify) {
    if (index == -1) return nullptr;
    SetSelectedItem(index, notify);
    CGUIControl* item = GetItem(index);
    ScrollToItem(item, false);
    return item;
}

CGUIControl* CGUIListBox::SelectPrevious(int /*unused*/, bool notify) {
    return SelectAndShow(PrevVisibleItem(GetSelectedIndex()), notify);
}

CGUIControl* CGUIListBox::SelectNext(int /*unused*/, bool notify) {
    return SelectAndShow(NextVisibleItem(GetSelectedIndex()), notify);
}

CGUIControl* CGUIListBox::SelectPageUp(int /*unused*/, bool notify) {
    return SelectAndShow(PageUpItem(GetSelectedIndex()), notify);
}

CGUIControl* CGUIListBox::SelectPageDown(int /*unused*/, bool notify) {
    return SelectAndShow(PageDownItem(GetSelectedIndex()), notify);
}
