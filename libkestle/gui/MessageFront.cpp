/*
 * Keeps a first-in, first-out queue of heap-allocated messages that it owns: Post allocates them,
 * and the removal methods and the destructor delete each message before its slot goes.
 */
#include "libkestle/gui/MessageFront.h"

#include "NUK/Assert.h"

CGUIMessageFront::~CGUIMessageFront() {
    for (SFrontMessage* message : m_messages) delete message;
    m_messages.clear();
}

bool CGUIMessageFront::Post(CGUIWnd* target, int kind, int value, int value2) {
    SFrontMessage* message = new SFrontMessage{target, kind, value, value2};
    if (message == nullptr) return false;
    m_messages.push_back(message);
    return true;
}

bool CGUIMessageFront::RemoveFor(const CGUIWnd* target) {
    for (auto it = m_messages.begin(); it != m_messages.end(); ++it) {
        if ((*it)->target != target) continue;
        delete *it;
        // Erasing from a deque invalidates its iterators, so the loop is left right after it.
        m_messages.erase(it);
        return true;
    }
    return false;
}

int CGUIMessageFront::RemoveAllFor(const CGUIWnd* target) {
    int removed = 0;
    for (auto it = m_messages.begin(); it != m_messages.end();) {
        if ((*it)->target != target) {
            ++it;
            continue;
        }
        delete *it;
        // erase returns the iterator to the next message, so ++it belongs only to the branch that
        // keeps one.
        it = m_messages.erase(it);
        ++removed;
    }
    return removed;
}

void CGUIMessageFront::PopFront() {
    if (m_messages.empty()) {
        NUK_ASSERT_RLS("Attempt to delete message from empty message front\n");
        return;
    }
    delete m_messages.front();
    m_messages.pop_front();
}
