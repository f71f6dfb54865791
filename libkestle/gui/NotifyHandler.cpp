/*
 * Routes a child's notification through a table of entries: RouteChildNotify looks up the first
 * match and invokes it, or hands the notification to the receiver's NotifyParent when none fits.
 * Tables own their entries, which are made with new and deleted in ClearNotifyTable.
 */
#include "libkestle/gui/NotifyHandler.h"

#include <utility>

#include "libkestle/gui/CmdTarget.h"

CGUINotifyHandler::CGUINotifyHandler(CGUICmdTarget* target, Handler handler, int code, const char* childName,
                                     bool forward)
    : m_handler(std::move(handler)), m_target(target), m_code(code), m_childName(childName), m_forward(forward) {}

CGUINotifyHandler* CGUINotifyHandler::Forward(CGUICmdTarget* target, int code, const char* childName) {
    return new CGUINotifyHandler(target, Handler(), code, childName, true);
}

bool CGUINotifyHandler::Matches(const char* senderName, int code) const {
    if (code != m_code) return false;
    return m_childName.IsEmpty() || m_childName == (senderName != nullptr ? senderName : "");
}

void CGUINotifyHandler::Invoke(const char* senderName, CGUICmdTarget* sender) const {
    if (m_forward) {
        if (m_target != nullptr) m_target->NotifyParent(senderName, m_code, sender);
        return;
    }
    // An entry made without a handler has nothing to call.
    if (m_handler) m_handler(sender);
}

// Order decides: an entry with an empty child name matches any sender, so it hides later entries
// for the same code.
const CGUINotifyHandler* FindNotifyHandler(const GUINotifyTable& table, const char* senderName, int code) {
    for (const CGUINotifyHandler* entry : table)
        if (entry != nullptr && entry->Matches(senderName, code)) return entry;
    return nullptr;
}

void ClearNotifyTable(GUINotifyTable& table) {
    for (CGUINotifyHandler*& entry : table) {
        delete entry;
        entry = nullptr;
    }
    table.Clear();
}

bool RouteChildNotify(CGUICmdTarget& receiver, const GUINotifyTable& table, const char* childName, int code,
                      CGUICmdTarget* sender) {
    const CGUINotifyHandler* handler = FindNotifyHandler(table, childName, code);
    // True means an entry was found, even one that forwards or has no handler, and the receiver's
    // own NotifyParent is then not called from here.
    if (handler != nullptr) {
        handler->Invoke(childName, sender);
        return true;
    }
    receiver.NotifyParent(childName, code, sender);
    return false;
}
