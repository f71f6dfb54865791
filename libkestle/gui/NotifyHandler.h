#pragma once
// CGUINotifyHandler: one entry of a notification table. Dialogs and composite controls bind
// (code, child name) pairs to operations of their own: the first entry that matches a
// child's notification either calls its handler on the target or, when it forwards, passes
// the notification on to the target's parent chain.

#include <functional>
#include <initializer_list>

#include "NUK/Str.h"
#include "NUK/Vector.h"

class CGUICmdTarget;

class CGUINotifyHandler {
public:
    // Called with the sender of the notification (null when a key stands in for a click).
    using Handler = std::function<void(CGUICmdTarget* sender)>;

    // childName is copied; null or empty matches any sender.
    CGUINotifyHandler(CGUICmdTarget* target, Handler handler, int code, const char* childName, bool forward);

    // An entry that calls target's member operation (any return value is dropped).
    template <class T, class R>
    static CGUINotifyHandler* Bind(T* target, R (T::*operation)(CGUICmdTarget*), int code, const char* childName) {
        return new CGUINotifyHandler(
            target, [target, operation](CGUICmdTarget* sender) { (target->*operation)(sender); }, code, childName,
            false);
    }
    // An entry that passes the notification on to target's parent.
    static CGUINotifyHandler* Forward(CGUICmdTarget* target, int code, const char* childName);

    // The code is the entry's and its child name is empty or equals senderName exactly.
    bool Matches(const char* senderName, int code) const;
    // Forwarding: the target's NotifyParent(senderName, code, sender); else the handler.
    void Invoke(const char* senderName, CGUICmdTarget* sender) const;

    CGUICmdTarget* GetTarget() const { return m_target; }
    int GetCode() const { return m_code; }
    const nuk::CStr& GetChildName() const { return m_childName; }
    bool IsForwarding() const { return m_forward; }

private:
    Handler m_handler;
    CGUICmdTarget* m_target;
    int m_code;
    nuk::CStr m_childName;
    bool m_forward;
};

// An owned list of entries searched in order.
using GUINotifyTable = nuk::CVector<CGUINotifyHandler*>;

// The first entry of table that matches (senderName, code), or null.
const CGUINotifyHandler* FindNotifyHandler(const GUINotifyTable& table, const char* senderName, int code);
// Deletes every entry and empties the table.
void ClearNotifyTable(GUINotifyTable& table);

// One row of a table a composite control binds: the child's name, the code and the
// control's operation.
template <class T>
struct SGUINotifyBinding {
    const char* childName;
    int code;
    void (T::*operation)(CGUICmdTarget* sender);
};

// Appends an entry per binding, in order, each calling target's operation.
template <class T>
void BindNotifyTable(GUINotifyTable& table, T* target, std::initializer_list<SGUINotifyBinding<T>> bindings) {
    for (const SGUINotifyBinding<T>& binding : bindings)
        table.Insert(table.end(), 1, CGUINotifyHandler::Bind(target, binding.operation, binding.code, binding.childName));
}

// A composite control's OnChildNotify once it is initialised: the first matching entry runs
// (true); without one the notification goes on to receiver's parent (false).
bool RouteChildNotify(CGUICmdTarget& receiver, const GUINotifyTable& table, const char* childName, int code,
                      CGUICmdTarget* sender);
