// Editor properties: the lists built in editor mode only, access by name across the levels,
// enumerations by value name, the reports of unknown names and of accessors of another type.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "libkestle/gui/Control.h"
#include "support/GuiEditorMode.h"
#include "support/GuiHarness.h"

namespace {

// Gives each test a control inside a main window, both made in editor mode. main_ owns control_
// once it has been added, so neither is deleted here.
class PropertyTest : public gui_test::GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // A component builds its property lists when it is constructed, so the mode must be on
        // before the window and the control are made.
        SGUIEditorModeTestHook::Set(Gui(), true);
        main_ = AddMainWnd<CGUIWnd>("Main", 0, 0, 200, 150);
        control_ = new CGUIControl(main_);
        control_->SetName("c");
        main_->AddControl(control_, true);
    }
    void TearDown() override {
        // Switched off before the base class tears down, while Gui() can still be reached.
        SGUIEditorModeTestHook::Set(Gui(), false);
        GuiTest::TearDown();
    }
    static std::vector<std::string> DescNames(CGUIHierarchyObject* component) {
        nuk::CVector<CGUIPropertyDesc*> descs;
        component->AppendPropertyDescs(descs);
        std::vector<std::string> names;
        for (CGUIPropertyDesc* desc : descs) {
            names.push_back(desc->GetName().GetText());
            // AppendPropertyDescs hands over new objects that the caller has to delete. The name
            // has been copied by then.
            delete desc;
        }
        return names;
    }
    CGUIWnd* main_ = nullptr;
    CGUIControl* control_ = nullptr;
};

TEST_F(PropertyTest, AControlListsItsOwnPropertiesBeforeTheWindows) {
    const std::vector<std::string> names = DescNames(control_);
    // The checks below use fixed places in this list, so a wrong count ends the test here. A
    // property added or removed shifts them and changes the 63 in the copy test as well.
    ASSERT_EQ(63u, names.size());
    EXPECT_EQ("Control Type", names[0]);
    EXPECT_EQ("Custom type", names[1]);
    EXPECT_EQ("Name", names[2]);
    // The font properties follow the text alignment.
    EXPECT_EQ("Text Alignment", names[22]);
    EXPECT_EQ("Font", names[23]);
    EXPECT_EQ("Font changed", names[24]);
    EXPECT_EQ("TC Pressed", names[31]);
    EXPECT_EQ("SoundDrop", names.back());

    nuk::CVector<CGUIPropertyDesc*> descs;
    control_->AppendPropertyDescs(descs);
    const CGUIPropertyDesc& kind = *descs[0];
    EXPECT_EQ(CGUIPropertyDesc::kEnum, kind.GetType());
    ASSERT_EQ(6u, kind.GetValues().Size());
    EXPECT_STREQ("CustomContainer", kind.GetValues()[5]->name.GetText());
    // The entries of the list carry no numbers of their own, so the sixth has the value 5.
    EXPECT_EQ(5, kind.GetValues()[5]->value);
    for (CGUIPropertyDesc* desc : descs) delete desc;
}

TEST_F(PropertyTest, AccessByNameReachesEveryLevel) {
    control_->SetPosAndSize(7, 8, 30, 40);
    // The second argument is what comes back when the property cannot be read; -1 differs from the
    // real 7.
    EXPECT_EQ(7, control_->GetPropertyInt("PosX", -1));
    EXPECT_EQ(-1, control_->GetPropertyInt("posx", -1));  // names are case-sensitive
    EXPECT_EQ(1, Rls("Unable to get property \"posx\", property not found"));

    control_->SetPropertyEnum("Control Type", "CustomLabel");
    EXPECT_EQ(CGUIControl::kCustomLabel, control_->GetControlType());
    nuk::CStr kind;
    EXPECT_STREQ("CustomLabel", control_->GetPropertyEnum("Control Type", kind).GetText());
    control_->SetPropertyString("Custom type", "Gauge");
    EXPECT_STREQ("Gauge", control_->GetCustomType().GetText());

    control_->SetPropertyEnum("DummyStyle", "NoDummy");
    EXPECT_EQ(8, control_->GetDummyStyle());
    control_->SetPropertyEnum("DummyStyle", "Bogus");
    // An unknown value name sets 0. It does not leave the 8 from before, and it is not reported,
    // as the total at the end shows.
    EXPECT_EQ(0, control_->GetDummyStyle());

    control_->SetPropertyEnum("Text Alignment", "Right");
    nuk::CStr alignment;
    EXPECT_STREQ("Right", control_->GetPropertyEnum("Text Alignment", alignment).GetText());

    control_->SetPropertyString("CaptionText", "Hello");
    // Setting the caption text also switches the localization mode to 1, and Caption then returns
    // that text.
    EXPECT_EQ(1, control_->GetLocalizationMode());
    nuk::CStr caption;
    EXPECT_STREQ("Hello", control_->GetPropertyString("Caption", caption).GetText());

    control_->SetPropertyVector("TC Pressed", 1.0f, 0.0f, 0.5f, 1.0f);
    float r = 0, g = 0, b = 0, own = 0;
    control_->GetPropertyVector("TC Pressed", r, g, b, own);
    EXPECT_FLOAT_EQ(1.0f, r);
    // The colour is kept in bytes, so 0.5 cannot come back exactly: 127 / 255 is about 0.498 and
    // 128 / 255 about 0.502, both within one step.
    EXPECT_NEAR(0.5f, b, 1.0f / 255);
    // The fourth component is not a colour but tells whether the text owns this one; setting it to
    // 1 makes it so.
    EXPECT_FLOAT_EQ(1.0f, own);

    control_->SetPropertyFloat("ModelScaleX", 2.5f);
    EXPECT_FLOAT_EQ(2.5f, control_->GetPropertyFloat("ModelScaleX", 0.0f));
    EXPECT_EQ(1, RlsTotal());
}

TEST_F(PropertyTest, ADebugControlIsNotShownThroughItsHiddenProperty) {
    control_->MakeDebug();
    control_->SetPropertyBool("Hidden", false);
    EXPECT_TRUE(control_->IsHidden());
    // The default passed is false, so the true must come from the control.
    EXPECT_TRUE(control_->GetPropertyBool("Hidden", false));
}

TEST_F(PropertyTest, AnAccessorOfAnotherTypeIsRefusedWithAReport) {
    control_->SetPosAndSize(7, 8, 30, 40);
    struct SCase {
        const char* what;
        std::function<void()> access;
        const char* report;
    };
    const SCase cases[] = {
        {"int as bool", [&] { control_->SetPropertyBool("PosX", true); },
         "Property \"PosX\" is of type int, not bool; access refused"},
        {"string as int", [&] { EXPECT_EQ(99, control_->GetPropertyInt("Name", 99)); },
         "Property \"Name\" is of type string, not int; access refused"},
        {"enum as string", [&] { control_->SetPropertyString("DummyStyle", "x"); },
         "Property \"DummyStyle\" is of type enum, not string; access refused"},
        {"bool as enum", [&] { control_->SetPropertyEnum("Hidden", "x"); },
         "Property \"Hidden\" is of type bool, not enum; access refused"},
        {"vector as float", [&] { EXPECT_FLOAT_EQ(3.0f, control_->GetPropertyFloat("TC Default", 3.0f)); },
         "Property \"TC Default\" is of type vector, not float; access refused"},
        {"int as vector", [&] {
             float x = 1, y = 2, z = 3, w = 4;
             control_->GetPropertyVector("PosY", x, y, z, w);
             // The four outputs start as 1 to 4, and a sum of 10 shows that a refused read leaves
             // them as they were.
             EXPECT_EQ(1.0f + 2 + 3 + 4, x + y + z + w);
         },
         "Property \"PosY\" is of type int, not vector; access refused"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Counted before and after, so each case has to add exactly one report of its own wording.
        const int before = Rls(c.report);
        c.access();
        EXPECT_EQ(before + 1, Rls(c.report));
    }
    // Had the bool been let through, PosX would now be 1 instead of 7.
    EXPECT_EQ(7, control_->GetPosX());
    EXPECT_FALSE(control_->IsHidden());
}

TEST_F(PropertyTest, OutsideEditorModeNoPropertyExists) {
    SGUIEditorModeTestHook::Set(Gui(), false);
    CGUIControl plain(main_);
    EXPECT_TRUE(DescNames(&plain).empty());
    // The ordinary setter does not depend on the mode. It puts in a 3 that the refused
    // SetPropertyInt below must not change.
    plain.SetPosX(3);
    EXPECT_EQ(-5, plain.GetPropertyInt("PosX", -5));
    plain.SetPropertyInt("PosX", 9);
    EXPECT_EQ(3, plain.GetPosX());
    EXPECT_EQ(1, Rls("Unable to get property \"PosX\", property not found"));
    EXPECT_EQ(1, Rls("Unable to set property \"PosX\", property not found"));

    // A copy made in editor mode builds its own lists; one made outside has none.
    SGUIEditorModeTestHook::Set(Gui(), true);
    // The clone is never added to a window, so the unique_ptr owns it.
    std::unique_ptr<CGUIControl> copy(control_->Clone());
    EXPECT_EQ(63u, DescNames(copy.get()).size());
    copy->SetPropertyInt("PosX", 11);
    EXPECT_EQ(11, copy->GetPosX());
    // The accessors of a copy must be bound to the copy. Lists copied from the original would have
    // moved control_ instead.
    EXPECT_NE(11, control_->GetPosX());
}

TEST(GuiPropertyEnumTest, ValueListsNumberTheirNames) {
    struct SCase {
        const char* list;
        std::vector<std::pair<int, std::string>> values;
    };
    // Numbers start at 0, and a name without one gets the last value plus 1, so C after B=5 is 6.
    // In "X=-2 Y Z= +7" nothing follows the second equals sign, so Z is 0, and "+7" is a name in
    // its own right with the value 1.
    const SCase cases[] = {
        {"", {}},
        {"None TopDown LeftRight", {{0, "None"}, {1, "TopDown"}, {2, "LeftRight"}}},
        {"A B=5 C", {{0, "A"}, {5, "B"}, {6, "C"}}},
        {"X=-2 Y Z= +7", {{-2, "X"}, {-1, "Y"}, {0, "Z"}, {1, "+7"}}},
        {"D D=3", {{0, "D"}, {3, "D"}}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.list);
        // Both accessors capture this by reference, so it is declared before the property and
        // outlives it.
        int stored = 0;
        std::unique_ptr<CGUIProperty> property(
            CGUIProperty::Enum("E", c.list, [&](int v) { stored = v; }, [&] { return stored; }));
        const auto& values = property->GetDesc().GetValues();
        ASSERT_EQ(c.values.size(), values.Size());
        for (unsigned i = 0; i < values.Size(); ++i) {
            EXPECT_EQ(c.values[i].first, values[i]->value);
            EXPECT_EQ(c.values[i].second, values[i]->name.GetText());
        }
    }
    // The last entry of a name wins, and a value held by none leaves the output alone.
    int stored = 0;
    std::unique_ptr<CGUIProperty> property(
        CGUIProperty::Enum("E", "D D=3 E=3", [&](int v) { stored = v; }, [&] { return stored; }));
    property->SetEnumValue("E", "D");
    // D appears with 0 and again with 3, and the later entry counts. The way back works alike: 3
    // belongs to D and E, and E, the later one, is named.
    EXPECT_EQ(3, stored);
    nuk::CStr name;
    EXPECT_STREQ("E", property->GetEnumValueName("E", name).GetText());
    stored = 42;
    name = "kept";
    EXPECT_STREQ("kept", property->GetEnumValueName("E", name).GetText());
}

}  // namespace
