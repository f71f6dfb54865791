#pragma once
// CGUIMessageFront: the GUI window manager's queue of deferred messages (a management
// event, the deletion of a window, the end of a modal loop), handled one per GUI message 1.

#include <deque>

class CGUIWnd;

struct SFrontMessage {
    enum { kManagementEvent = 0, kDeleteWindow = 1, kEndModalLoop = 2 };
    CGUIWnd* target;
    int kind;
    int value;
    int value2;
};

class CGUIMessageFront {
public:
    CGUIMessageFront() = default;
    // Frees every message still queued.
    virtual ~CGUIMessageFront();
    CGUIMessageFront(const CGUIMessageFront&) = delete;
    CGUIMessageFront& operator=(const CGUIMessageFront&) = delete;

    // Appends a message (owned from then on); false when it could not be stored.
    bool Post(CGUIWnd* target, int kind, int value, int value2);
    bool HasMessages() const { return !m_messages.empty(); }
    // The first message, or null.
    SFrontMessage* Front() const { return m_messages.empty() ? nullptr : m_messages.front(); }
    // Frees and erases the first message of target; true when there was one.
    bool RemoveFor(const CGUIWnd* target);
    // Frees and erases every message of target, keeping the order of the others; how many.
    int RemoveAllFor(const CGUIWnd* target);
    // Frees and erases the first message; an empty queue is reported.
    void PopFront();
    int Count() const { return static_cast<int>(m_messages.size()); }

private:
    std::deque<SFrontMessage*> m_messages;
};
