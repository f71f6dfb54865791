// Notification tables: which entry a child's notification finds, and what a found entry
// does (call its handler on the target, or pass the notification on to the target's parent).
// No window manager needed.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "libkestle/gui/NotifyHandler.h"
#include "libkestle/gui/Wnd.h"

namespace {

// A window that writes down the notifications its children send and the handler calls.
class TableOwnerWnd : public CGUIWnd {
public:
    TableOwnerWnd() : CGUIWnd(nullptr) {}
    bool OnChildNotify(const char* childName, int code, CGUICmdTarget*) override {
        log.push_back(std::string(GetName().GetText()) + " got " + childName + ":" + std::to_string(code));
        return false;
    }
    void OnFirst(CGUICmdTarget* sender) { log.push_back("first from " + NameOf(sender)); }
    int OnSecond(CGUICmdTarget* sender) {
        log.push_back("second from " + NameOf(sender));
        return 7;
    }
    static std::string NameOf(CGUICmdTarget* sender) {
        return sender != nullptr ? sender->GetName().GetText() : std::string("nobody");
    }
    std::vector<std::string> log;
};

class NotifyTableTest : public testing::Test {
protected:
    void SetUp() override {
        parent_.SetName("Parent");
        owner_ = new TableOwnerWnd;
        owner_->SetName("Owner");
        parent_.AddControl(owner_, false);
        sender_ = new CGUIWnd(nullptr);
        sender_->SetName("Button");
        owner_->AddControl(sender_, false);
    }
    void TearDown() override { ClearNotifyTable(table_); }

    // Finds and invokes the entry for (name, code) as a dialog does; false when none matches.
    bool Deliver(const char* name, int code) {
        const CGUINotifyHandler* entry = FindNotifyHandler(table_, name, code);
        if (entry == nullptr) return false;
        entry->Invoke(name, sender_);
        return true;
    }

    TableOwnerWnd parent_;
    TableOwnerWnd* owner_ = nullptr;  // owned by parent_
    CGUIWnd* sender_ = nullptr;       // owned by owner_
    GUINotifyTable table_;
};

TEST_F(NotifyTableTest, TheFirstMatchingEntryWinsAndAnEmptyNameMatchesAnySender) {
    table_.Insert(table_.end(), 1, CGUINotifyHandler::Bind(owner_, &TableOwnerWnd::OnFirst, 5, "Button"));
    table_.Insert(table_.end(), 1, CGUINotifyHandler::Bind(owner_, &TableOwnerWnd::OnSecond, 5, ""));
    table_.Insert(table_.end(), 1, CGUINotifyHandler::Bind(owner_, &TableOwnerWnd::OnFirst, 4, nullptr));
    const struct {
        const char* name;
        int code;
        bool found;
        const char* logged;
    } kCases[] = {
        {"Button", 5, true, "first from Button"},
        {"button", 5, true, "second from Button"},  // names compare exactly
        {"Other", 5, true, "second from Button"},
        {"Other", 4, true, "first from Button"},
        {"Button", 6, false, nullptr},
    };
    for (const auto& c : kCases) {
        owner_->log.clear();
        EXPECT_EQ(c.found, Deliver(c.name, c.code)) << c.name << ":" << c.code;
        if (c.logged != nullptr)
            EXPECT_EQ(std::vector<std::string>{c.logged}, owner_->log) << c.name << ":" << c.code;
        else
            EXPECT_TRUE(owner_->log.empty());
    }
}

TEST_F(NotifyTableTest, AForwardingEntryPassesTheNotificationToTheTargetsParent) {
    table_.Insert(table_.end(), 1, CGUINotifyHandler::Forward(owner_, 3, "Button"));
    EXPECT_TRUE(Deliver("Button", 3));
    EXPECT_TRUE(owner_->log.empty());
    EXPECT_EQ(std::vector<std::string>{"Parent got Button:3"}, parent_.log);
    // A forwarding entry takes the notification under its own code.
    parent_.log.clear();
    EXPECT_FALSE(Deliver("Button", 4));
    EXPECT_TRUE(parent_.log.empty());
}

TEST_F(NotifyTableTest, ClearingDeletesEveryEntry) {
    for (int i = 0; i < 3; ++i)
        table_.Insert(table_.end(), 1, CGUINotifyHandler::Bind(owner_, &TableOwnerWnd::OnFirst, i, ""));
    ClearNotifyTable(table_);
    EXPECT_EQ(0u, table_.Size());
    EXPECT_EQ(nullptr, FindNotifyHandler(table_, "Button", 1));
}

}  // namespace
