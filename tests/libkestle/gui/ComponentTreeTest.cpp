// The component tree (names, parents, children and their ids), class identity, typed
// properties at the base levels, focus checks and the drawable's ratios and colours; no
// window manager needed.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../NUK/ReportCapture.h"
#include "../ReportHelpers.h"
#include "libkestle/gui/Wnd.h"
#include "platform/GuiSystem.h"

namespace {

// Checks CGUIWnd trees built by hand, without a window manager. Wnd makes free-standing windows,
// the tests join them with AddControl or InsertControl, and then read back ids, parents, ratios,
// colours or clip rectangles through the public getters. Calls that must be refused are judged
// twice: by the text counted in capture_ and by the tree staying as it was. A test keeps the root
// of a tree in a unique_ptr and leaves added children to their parent, so a child is deleted by
// the test only once it has been removed again.
class ComponentTreeTest : public testing::Test {
protected:
    int Rls(const std::string& message) const { return kestle_test::CountRls(capture_, message); }
    // Compared with the sum of the expected messages, the total shows that nothing else was
    // reported on the side.
    int RlsTotal() const { return kestle_test::RlsCount(capture_); }

    // A window named name of size width x height at x, y (no owner: no window manager).
    static CGUIWnd* Wnd(const char* name, int x = 0, int y = 0, int width = 0, int height = 0) {
        // With a null owner the window is its own main window until it is added to a parent. The
        // caller owns the returned pointer up to that moment.
        CGUIWnd* wnd = new CGUIWnd(nullptr);
        wnd->SetName(name);
        wnd->SetPosAndSize(x, y, width, height);
        return wnd;
    }
    // Reads the ids in list order, so a result of 0, 1, 2 proves that each child's id equals its
    // index.
    static std::vector<int> Ids(const CGUIWnd& parent) {
        std::vector<int> ids;
        for (int i = 0; i < parent.GetControlCount(); ++i) ids.push_back(parent.GetControl(i)->GetMyControlId());
        return ids;
    }
    // The names are joined without a separator, which is why the tests that check order use
    // one-letter names: "adbc" can be read in only one way.
    static std::string Names(const CGUIWnd& parent) {
        std::string names;
        for (int i = 0; i < parent.GetControlCount(); ++i) names += parent.GetControl(i)->GetName().GetText();
        return names;
    }

    // googletest constructs a new fixture for each test, so the reports counted here never include
    // those of an earlier test.
    nuk_test::ReportCapture capture_;
};

TEST_F(ComponentTreeTest, ChildrenKeepTheirIndexAsTheirIdThroughInsertAndRemove) {
    std::unique_ptr<CGUIWnd> main(Wnd("main"));
    EXPECT_TRUE(main->IsMainWnd());
    EXPECT_EQ(main.get(), main->GetMainWnd());
    // A window that was never added to a parent has id -1, which is no valid index.
    EXPECT_EQ(-1, main->GetMyControlId());

    CGUIWnd* a = Wnd("a");
    CGUIWnd* b = Wnd("b");
    CGUIWnd* c = Wnd("c");
    main->AddControl(a, false);
    main->AddControl(b, false);
    main->AddControl(c, false);
    CGUIWnd* d = Wnd("d");
    // Inserting at 1 into a, b, c puts d before b. The later children move up and must be
    // renumbered: b goes from 1 to 2 and c from 2 to 3.
    main->InsertControl(1, d, false);
    EXPECT_EQ("adbc", Names(*main));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), Ids(*main));
    EXPECT_EQ(main.get(), d->GetParent());
    EXPECT_EQ(main.get(), d->GetMainWnd());
    EXPECT_FALSE(d->IsMainWnd());

    // Removing the first child shifts the whole list: d, b and c go from 1, 2, 3 to 0, 1, 2. The
    // call hands the pointer back instead of deleting the child.
    EXPECT_EQ(a, main->RemoveControl(a));
    EXPECT_EQ("dbc", Names(*main));
    EXPECT_EQ((std::vector<int>{0, 1, 2}), Ids(*main));
    // A removed child still answers its old parent until it is added elsewhere.
    EXPECT_EQ(main.get(), a->GetParent());
    // After the removal main no longer lists a, so destroying main would not free it and the test
    // has to.
    delete a;
    EXPECT_EQ(0, RlsTotal());
}

TEST_F(ComponentTreeTest, IndexesOutsideTheListAreReportedAndChangeNothing) {
    std::unique_ptr<CGUIWnd> main(Wnd("main"));
    CGUIWnd* a = Wnd("a");
    main->AddControl(a, false);

    // With one child the only valid index is 0. The count itself is already outside, and so is a
    // negative index; both give null and one report.
    EXPECT_EQ(nullptr, main->GetControl(1));
    EXPECT_EQ(nullptr, main->GetControl(-1));
    EXPECT_EQ(2, Rls("Invalid index in CGUIHierarchyObject::GetControl()\n"));

    std::unique_ptr<CGUIWnd> stray(Wnd("stray"));
    // InsertControl wants the index of an existing child. With one child even 1, the position
    // behind the last, is refused, so appending has to go through AddControl. The refused window
    // stays with its unique_ptr.
    for (const int index : {1, -1, 5}) main->InsertControl(index, stray.get(), false);
    EXPECT_EQ(3, Rls("neplati i >= 0 && i < (int)controls.Size()\n"));
    EXPECT_EQ("a", Names(*main));
    // A refused insert must not touch the parent link either, or stray would point to a window
    // that does not list it.
    EXPECT_TRUE(stray->IsMainWnd());

    // The argument comes back even though it was not found, so the return value does not prove a
    // removal; only the report tells the two cases apart.
    EXPECT_EQ(stray.get(), main->RemoveControl(stray.get()));
    EXPECT_EQ(1, Rls("Unable to find and remove control\n"));
    EXPECT_EQ("a", Names(*main));
}

TEST_F(ComponentTreeTest, FindControlTakesTheFirstDirectChildOfThatName) {
    std::unique_ptr<CGUIWnd> main(Wnd("main"));
    // Both twins are valid children with ids 0 and 1. The search runs in list order, so the one
    // added first wins and the second cannot be reached by name.
    CGUIWnd* first = Wnd("twin");
    CGUIWnd* second = Wnd("twin");
    CGUIWnd* unnamed = Wnd("");
    main->AddControl(first, false);
    main->AddControl(second, false);
    main->AddControl(unnamed, false);
    // This child lies one level deeper. FindControl looks at direct children only, so a caller has
    // to search the levels one by one.
    first->AddControl(Wnd("grandchild"), false);
    EXPECT_EQ(first, main->FindControl("twin"));
    EXPECT_EQ(unnamed, main->FindControl(""));
    EXPECT_EQ(nullptr, main->FindControl("grandchild"));
    // Names are compared with regard to case.
    EXPECT_EQ(nullptr, main->FindControl("Twin"));
}

TEST_F(ComponentTreeTest, ABrokenChainOfParentsHasNoMainWindow) {
    std::unique_ptr<CGUIWnd> main(Wnd("main"));
    CGUIWnd* child = Wnd("child");
    main->AddControl(child, false);
    // Only the child's own link is cut here; main still lists it. A null parent is not the mark of
    // a main window: this child answers null, while a fresh window answers itself.
    child->SetParent(nullptr);
    EXPECT_EQ(nullptr, child->GetMainWnd());
    // The link is put back before main, whose list still holds the child, is destroyed.
    child->SetParent(main.get());
}

TEST_F(ComponentTreeTest, ACopyHasNoChildrenAndIsNoChildOfTheSourcesParent) {
    std::unique_ptr<CGUIWnd> main(Wnd("main"));
    // Added second, so its id is 1. The copy below can then be told from a fresh window, whose id
    // is -1.
    CGUIWnd* child = Wnd("child", 3, 4, 10, 10);
    main->AddControl(Wnd("first"), false);
    main->AddControl(child, false);
    child->AddControl(Wnd("inner"), false);
    child->SetDraggable(true);

    // The copy takes over the name, the id, the draggable flag and the position, but neither the
    // children nor the place in the tree. Its id of 1 therefore says nothing about membership in a
    // list.
    std::unique_ptr<CGUIWnd> copy(new CGUIWnd(*child));
    EXPECT_STREQ("child", copy->GetName().GetText());
    EXPECT_EQ(1, copy->GetMyControlId());
    EXPECT_EQ(0, copy->GetControlCount());
    EXPECT_TRUE(copy->IsMainWnd());
    EXPECT_TRUE(copy->IsDraggable());
    EXPECT_EQ(3, copy->GetPosX());

    // The copy of a main window must name itself as main window. Answering the source would leave
    // it with a dangling pointer once the source is gone.
    std::unique_ptr<CGUIWnd> mainCopy(new CGUIWnd(*main));
    EXPECT_TRUE(mainCopy->IsMainWnd());
    EXPECT_EQ(mainCopy.get(), mainCopy->GetMainWnd());
}

TEST_F(ComponentTreeTest, ClassQueriesFollowTheChain) {
    std::unique_ptr<CGUIWnd> wnd(Wnd("w"));
    nuk::CStr name;
    wnd->GetClassName(name);
    EXPECT_STREQ("CGUIWnd", name.GetText());
    // IsClass compares with the object's own class alone, while IsKindOf also accepts the bases,
    // here down to CGUIHierarchyObject.
    EXPECT_TRUE(wnd->IsClass("CGUIWnd"));
    EXPECT_FALSE(wnd->IsClass("CGUIDrawable"));
    for (const char* kind : {"CGUIWnd", "CGUIDrawable", "CGUICmdTarget", "CGUIHierarchyObject"})
        EXPECT_TRUE(wnd->IsKindOf(kind)) << kind;
    // CGUIControl derives from CGUIWnd, so the query does not hold in the other direction.
    EXPECT_FALSE(wnd->IsKindOf("CGUIControl"));
    EXPECT_FALSE(wnd->IsKindOf("cguiwnd"));
}

TEST_F(ComponentTreeTest, BasePropertiesAreReportedAndGiveBackWhatTheyWereHanded) {
    std::unique_ptr<CGUIWnd> wnd(Wnd("w"));
    // No property of this name exists at this level, so the default passed in comes back and a
    // report is made.
    EXPECT_EQ(7, wnd->GetPropertyInt("Size", 7));
    EXPECT_TRUE(wnd->GetPropertyBool("Flag", true));
    // A null name is accepted and shows up in the report as an empty one.
    EXPECT_EQ(2.5f, wnd->GetPropertyFloat(nullptr, 2.5f));
    nuk::CStr value("kept");
    // Comparing addresses shows that the caller's own string is returned and not a copy, so the
    // result lives only as long as that string.
    EXPECT_EQ(&value, &wnd->GetPropertyString("Text", value));
    EXPECT_STREQ("kept", value.GetText());
    wnd->SetPropertyInt("Size", 3);
    EXPECT_EQ(1, Rls("Unable to get property \"Size\", property not found"));
    EXPECT_EQ(1, Rls("Unable to get property \"\", property not found"));
    EXPECT_EQ(1, Rls("Unable to set property \"Size\", property not found"));
}

TEST_F(ComponentTreeTest, SetFocusedControlStopsAtItsFirstFailedCheck) {
    std::unique_ptr<CGUIWnd> main(Wnd("main"));
    CGUIWnd* a = Wnd("a");
    CGUIWnd* b = Wnd("b");
    main->AddControl(a, false);
    main->AddControl(b, false);
    // Sets up a valid focus first, so that the refused calls below have something they could
    // wrongly change.
    main->SetFocusedControl(a, false);
    ASSERT_EQ(0, main->GetFocusedControlIndex());

    // The three bad calls follow the order of the checks: null, then the id's range, then identity
    // at that index. The order matters, since the id can be read only from a real control and the
    // list indexed only with an id in range.
    main->SetFocusedControl(nullptr, false);
    EXPECT_EQ(1, Rls("Invalid control\n"));
    std::unique_ptr<CGUIWnd> stray(Wnd("stray"));
    main->SetFocusedControl(stray.get(), false);  // id -1: outside the list
    EXPECT_EQ(1, Rls("!(control->GetMyControlId() >= 0 && control->GetMyControlId() < (int)controls.Size())\n"));
    std::unique_ptr<CGUIWnd> other(Wnd("other"));
    other->AddControl(Wnd("x"), false);
    other->AddControl(Wnd("y"), false);
    // GetControl returns the base type; the cast down holds because other's children were made by
    // Wnd.
    CGUIWnd* foreign = static_cast<CGUIWnd*>(other->GetControl(1));
    main->SetFocusedControl(foreign, false);  // id 1, but not main's child 1
    EXPECT_EQ(1, Rls("!(controls[control->GetMyControlId()] == control)\n"));
    // One report for each of the three calls: a check that fails ends the call before the next
    // one.
    EXPECT_EQ(3, RlsTotal());
    // Nothing moved: a keeps the focus.
    EXPECT_EQ(0, main->GetFocusedControlIndex());
    EXPECT_TRUE(a->HasFocus());
    EXPECT_FALSE(b->HasFocus());

    // -1 is accepted and means no focus. With two children the range is -1 to 1, so the 2 below is
    // refused and the index stays -1.
    main->SetFocusedIndex(-1);
    main->SetFocusedIndex(2);
    EXPECT_EQ(1, Rls("!(id >= -1 && id < (int)controls.Size())\n"));
    EXPECT_EQ(-1, main->GetFocusedControlIndex());
}

TEST_F(ComponentTreeTest, RatiosAgainstAParentWithoutSizeAreZero) {
    std::unique_ptr<CGUIWnd> main(Wnd("main", 0, 0, 0, 0));
    CGUIWnd* child = Wnd("child", 10, 20, 30, 40);
    main->AddControl(child, false);
    // A parent of size 0 gives a ratio of 0 instead of a division by zero.
    EXPECT_EQ(0.0f, child->GetRelX());
    EXPECT_EQ(0.0f, child->GetRelY());
    EXPECT_EQ(0.0f, child->GetRelWidth());
    EXPECT_EQ(0.0f, child->GetRelHeight());
    // Only the width becomes known, so the x ratios are worked out from the child's pixels: 10 /
    // 200 = 0.05 and 30 / 200 = 0.15. The height is still 0, and GetRelY with it.
    main->SetWidth(200, true);
    EXPECT_FLOAT_EQ(0.05f, child->GetRelX());
    EXPECT_FLOAT_EQ(0.15f, child->GetRelWidth());
    EXPECT_EQ(0.0f, child->GetRelY());
    // A refreshed ratio would be 50 / 200 = 0.25.
    child->SetPos(50, 0);  // SetPos keeps the ratios
    EXPECT_FLOAT_EQ(0.05f, child->GetRelX());
    // SetPosX does refresh the ratio, 100 / 200 = 0.5, so the two setters cannot be swapped
    // freely.
    child->SetPosX(100);
    EXPECT_FLOAT_EQ(0.5f, child->GetRelX());
}

TEST_F(ComponentTreeTest, SelectionAreaGrowsWithTheSizeAndItsFarEdgesMiss) {
    std::unique_ptr<CGUIWnd> main(Wnd("main", 10, 10, 100, 50));
    // No selection area was set, so it follows the size given to SetPosAndSize.
    EXPECT_EQ(100, main->GetSelWidth());
    EXPECT_EQ(50, main->GetSelHeight());
    EXPECT_TRUE(main->HitTest(10, 10, true));
    // The last point inside: the area covers x 10 to 109 and y 10 to 59. The two misses below lie
    // on 10 + 100 = 110 and 10 + 50 = 60, one axis at a time.
    EXPECT_TRUE(main->HitTest(109, 59, true));
    EXPECT_FALSE(main->HitTest(110, 30, true));
    EXPECT_FALSE(main->HitTest(50, 60, true));
    main->Hide();
    // The point lies well inside; hiding alone makes it miss.
    EXPECT_FALSE(main->HitTest(50, 30, true));
}

TEST_F(ComponentTreeTest, AnOpenPopupOutsideItsParentStillTakesTheMouse) {
    std::unique_ptr<CGUIWnd> main(Wnd("main", 0, 0, 100, 100));
    CGUIWnd* combo = Wnd("combo", 10, 10, 50, 20);
    // Positions add up along the parents: the list starts at y 10 + 20 = 30 and ends before 230,
    // while main ends at 100. The point 20, 150 is in the list but outside main.
    CGUIWnd* list = Wnd("list", 0, 20, 50, 200);  // reaches below main
    main->AddControl(combo, false);
    combo->AddControl(list, false);
    EXPECT_FALSE(main->HitTest(20, 150, true));
    // Called on the list, yet the count is seen on main, two levels up. Opening and closing must
    // be paired, or main keeps a count for a popup that is gone.
    list->ChangePopupCount(true);
    EXPECT_EQ(1, main->GetPopupCount());
    EXPECT_TRUE(main->HitTest(20, 150, true));
    // With the last argument false the open popup does not widen the area, and the point misses as
    // before.
    EXPECT_FALSE(main->HitTest(20, 150, false));
    list->ChangePopupCount(false);
    EXPECT_EQ(0, main->GetPopupCount());
}

TEST_F(ComponentTreeTest, WindowColoursComeFromTheSystemAndChildrenInheritTheUnsetOnes) {
    uint32_t colours[platform::kSysColorCount] = {};
    colours[platform::kColorWindow] = 0x000080FF;     // r 255, g 128, b 0
    colours[platform::kColorHighlight] = 0x00010203;
    // The table is in force only while main is constructed. That main keeps these colours after
    // the reset shows that a window reads the system colours in its constructor.
    platform::SetSysColorTable(colours);
    std::unique_ptr<CGUIWnd> main(Wnd("main"));
    platform::SetSysColorTable(nullptr);
    CGUIWnd* child = Wnd("child");

    float rgb[3] = {};
    main->GetWinColor(0, rgb);
    EXPECT_FLOAT_EQ(1.0f, rgb[0]);
    // 128 / 255 = 0.50196; the bytes are scaled by 255, not 256.
    EXPECT_NEAR(0.50196f, rgb[1], 1e-5);
    EXPECT_FLOAT_EQ(0.0f, rgb[2]);
    EXPECT_NEAR(1.0f, main->GetClearColor()[0], 1e-6);

    // Made with the classic table: white windows, navy highlight.
    EXPECT_EQ(255, child->GetWinColorEntry(0).r);
    EXPECT_EQ(36, child->GetWinColorEntry(1).g);
    // Marks entry 1 as the child's own, which keeps it from being overwritten by main's red of 3
    // when the child is added.
    child->SetWinColor(1, 9, 9, 9);
    main->AddControl(child, true);  // Initialize inherits what is not the child's own
    // Entry 0 was never set on the child, so main's green of 128 replaces the classic 255.
    EXPECT_EQ(128, child->GetWinColorEntry(0).g);
    EXPECT_EQ(9, child->GetWinColorEntry(1).r);

    // The main window inherits nothing.
    main->InheritWinColors();
    EXPECT_EQ(255, main->GetWinColorEntry(0).r);
}

TEST_F(ComponentTreeTest, TextColourStatesFollowTheComponentsState) {
    std::unique_ptr<CGUIWnd> main(Wnd("main"));
    CGUIWnd* child = Wnd("child");
    main->AddControl(child, false);
    EXPECT_EQ(0, child->GetTextColorState());
    child->SetFocus(false);
    EXPECT_EQ(2, child->GetTextColorState());
    // With the focus kept, 17 takes the state from 2 to 3; further down 18 takes it from 9 to 7
    // with the selection kept.
    child->OnMouseOverChange(17);
    EXPECT_EQ(3, child->GetTextColorState());
    child->SetSelected(true);
    EXPECT_EQ(11, child->GetTextColorState());
    // Losing the focus leaves selection and mouse in place, so the state falls from 11 to 9 and
    // not to 0.
    child->KillFocus(false);
    EXPECT_EQ(9, child->GetTextColorState());
    child->OnMouseOverChange(18);
    EXPECT_EQ(7, child->GetTextColorState());
    // Being disabled outranks the selection: 4 is shown although the child is still selected.
    child->Disable(false);
    EXPECT_EQ(4, child->GetTextColorState());
    child->SetTextColorState(8);  // a disabled component shows 4 ...
    EXPECT_EQ(4, child->GetTextColorState());
    child->SetTextColorState(6);  // ... unless it is checked and disabled
    EXPECT_EQ(6, child->GetTextColorState());
    // Neither the 8 nor the 6 set meanwhile survives. The state is 7 again, as before Disable,
    // because the selection is still there and focus and mouse are not.
    child->Enable();
    EXPECT_EQ(7, child->GetTextColorState());
}


TEST_F(ComponentTreeTest, ClippingAreasOfAncestorsLimitAndCullTheirDescendants) {
    std::unique_ptr<CGUIWnd> main(Wnd("main", 0, 0, 300, 300));
    CGUIWnd* panel = Wnd("panel", 10, 10, 100, 100);
    main->AddControl(panel, false);
    // The area is relative to the panel: 10 + 5 = 15 is its start, and 15 + 50 = 65 its end.
    panel->SetClippingArea(5, 5, 50, 50);  // 15..65 on the desktop
    panel->SetClippingEnabled(true);
    CGUIWnd* inside = Wnd("inside", 0, 0, 20, 20);
    // Starts at x 10 + 80 = 90, beyond 65, so nothing of it can be seen. The next window has the
    // same rectangle and differs only by SetNeverClip.
    CGUIWnd* outside = Wnd("outside", 80, 20, 10, 10);
    CGUIWnd* free = Wnd("free", 80, 20, 10, 10);
    CGUIWnd* inner = Wnd("inner", 30, 30, 60, 60);  // 40..100 on the desktop
    for (CGUIWnd* child : {inside, outside, free, inner}) panel->AddControl(child, false);
    free->SetNeverClip(true);
    inner->SetClippingArea(0, 0, 60, 60);
    inner->SetClippingEnabled(true);
    CGUIWnd* deep = Wnd("deep", 0, 0, 5, 5);
    inner->AddControl(deep, false);

    int rect[4] = {};
    EXPECT_FALSE(main->GetClipRect(rect));
    // A window's own area applies to its descendants and not to itself, so the panel gets no
    // rectangle from GetClipRect.
    EXPECT_FALSE(panel->GetClipRect(rect));
    ASSERT_TRUE(inside->GetClipRect(rect));
    EXPECT_EQ((std::vector<int>{15, 15, 65, 65}), std::vector<int>(rect, rect + 4));
    EXPECT_FALSE(free->GetClipRect(rect));
    ASSERT_TRUE(deep->GetClipRect(rect));  // the nearest clipping ancestor: inner
    EXPECT_EQ((std::vector<int>{40, 40, 100, 100}), std::vector<int>(rect, rect + 4));
    // Unlike GetClipRect, this includes the window's own area and cuts it with the panel's: the
    // start is the larger of 40 and 15, the end the smaller of 100 and 65.
    ASSERT_TRUE(inner->GetIntersectedClipRect(rect));
    EXPECT_EQ((std::vector<int>{40, 40, 65, 65}), std::vector<int>(rect, rect + 4));
    EXPECT_FALSE(main->GetIntersectedClipRect(rect));

    EXPECT_TRUE(inside->IsClippedByAncestor());
    EXPECT_TRUE(deep->IsClippedByAncestor());
    EXPECT_FALSE(panel->IsClippedByAncestor());
    // It covers 10 to 30 and so lies partly outside 15 to 65. Culling needs a complete miss; an
    // overlap is enough to keep a window.
    EXPECT_FALSE(inside->IsCulled());
    EXPECT_TRUE(outside->IsCulled());
    EXPECT_FALSE(free->IsCulled());
    EXPECT_FALSE(deep->IsCulled());
    EXPECT_FALSE(panel->IsCulled());

    inner->SetClippingArea(0, 0, 0, 10);  // an empty area hides everything in it
    EXPECT_TRUE(deep->IsCulled());
}

}  // namespace
