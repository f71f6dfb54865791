#pragma once
// Per-thread message queues and in-process window objects.
//
// Every thread that asks for messages (or creates a window object) gets its own queue.
// Messages are posted to a thread or to a window object, which routes them to the queue of
// the thread that created it; the owner thread peeks or waits for them and dispatches
// window messages to the window's message handler. Posted input (keys, characters, mouse)
// reaches windows this way, so the GUI can be driven without a display.

#include "platform/Thread.h"

#include <cstddef>
#include <cstdint>

namespace platform {

// Opaque number of a window object; 0 is no window. Numbers are never reused.
using WindowHandle = uintptr_t;

// One message: the window it is for (0 for a thread message), its id and two values.
struct Message {
    WindowHandle window;
    unsigned id;
    uintptr_t wParam;
    intptr_t lParam;
};

// Message ids (the numbering of the original platform, which input code relies on).
enum : unsigned {
    kMsgNone          = 0x0000,
    kMsgCreate        = 0x0001,
    kMsgDestroy       = 0x0002,
    kMsgMove          = 0x0003,
    kMsgSize          = 0x0005,
    kMsgSetFocus      = 0x0007,
    kMsgPaint         = 0x000F,
    kMsgClose         = 0x0010,
    kMsgQuit          = 0x0012,
    kMsgShowWindow    = 0x0018,
    kMsgActivateApp   = 0x001C,
    kMsgNotify        = 0x004E,
    kMsgKeyDown       = 0x0100,
    kMsgKeyUp         = 0x0101,
    kMsgChar          = 0x0102,
    kMsgDeadChar      = 0x0103,
    kMsgSysKeyDown    = 0x0104,
    kMsgSysKeyUp      = 0x0105,
    kMsgSysChar       = 0x0106,
    kMsgSysDeadChar   = 0x0107,
    kMsgCommand       = 0x0111,
    kMsgSysCommand    = 0x0112,
    kMsgHScroll       = 0x0114,
    kMsgVScroll       = 0x0115,
    kMsgMouseMove     = 0x0200,
    kMsgLButtonDown   = 0x0201,
    kMsgLButtonUp     = 0x0202,
    kMsgRButtonDown   = 0x0204,
    kMsgRButtonUp     = 0x0205,
    kMsgMButtonDown   = 0x0207,
    kMsgMButtonUp     = 0x0208,
    kMsgMouseWheel    = 0x020A,
    kMsgImeChar       = 0x0286,
    kMsgApp           = 0x8000,  // the application's synthesised key message
    kMsgAppWake       = 0x8001,  // wake-up posted by the GUI to its desktop window
    kMsgAppEndLoop    = 0x8002,  // ends the application's message loop
};

// A queue holds at most this many posted messages; posting to a full queue fails.
constexpr size_t kMaxQueuedMessages = 10000;

// ---------------------------------------------------------------- queues

// Creates the calling thread's queue if it has none yet (every call below that reads the
// calling thread's queue does so too). The queue lives until the thread ends.
void EnsureMessageQueue();

// Appends {0, id, wParam, lParam} to the queue of thread. False when that thread has no
// queue (it never asked for messages, or it has ended) or the queue is full.
bool PostToThread(ThreadId thread, unsigned id, uintptr_t wParam, intptr_t lParam);

// Posts the quit message (kMsgQuit, wParam = exitCode) to the calling thread's queue.
void PostQuit(int exitCode);

// Looks at the calling thread's queue for the first message that matches: window 0 takes
// every message, another handle only that window's; first = last = 0 takes every id, else
// ids first..last. When one matches, copies it to *out (out may be null when remove is set)
// and removes it when remove is set; returns true. Returns false at once when none matches.
bool PeekMessage(Message* out, WindowHandle window, unsigned first, unsigned last, bool remove);

// Waits for the next message of the calling thread's queue, however long that takes, and
// removes it into *out. Returns 0 for the quit message, 1 for any other, -1 when out is null.
int GetMessage(Message* out);

// Number of messages waiting in the calling thread's queue.
size_t QueuedMessageCount();

// ---------------------------------------------------------------- window objects

// What a window object is to the platform: the receiver of its messages. The renderer's
// window classes implement it. Called on the window's own thread only.
class WindowProcedure {
public:
    virtual ~WindowProcedure() = default;
    // Handles one message sent or dispatched to window; the result goes back to the sender.
    virtual intptr_t HandleMessage(WindowHandle window, unsigned id, uintptr_t wParam,
                                   intptr_t lParam) = 0;
};

// Registers a window object on the calling thread and answers its new handle (never 0);
// answers 0 for a null procedure. The procedure stays owned by the caller and must stay
// alive until DestroyWindowObject.
WindowHandle CreateWindowObject(WindowProcedure* procedure);

// Unregisters the window and drops the messages still queued for it. False when the handle
// is not a live window.
bool DestroyWindowObject(WindowHandle window);

// True while window is registered.
bool IsWindowObject(WindowHandle window);

// The thread that created window, or 0 when it is not a live window.
ThreadId WindowThread(WindowHandle window);

// Appends {window, id, wParam, lParam} to the queue of the window's thread. False when the
// window is not live or the queue is full.
bool PostToWindow(WindowHandle window, unsigned id, uintptr_t wParam, intptr_t lParam);

// Calls the window's handler now and answers its result. Only the window's own thread may
// send; from another thread, or to a window that is not live, nothing is called and 0 is
// answered.
intptr_t SendToWindow(WindowHandle window, unsigned id, uintptr_t wParam, intptr_t lParam);

// Hands a message taken from the queue to its window's handler and answers the result;
// thread messages and messages of windows destroyed since give 0.
intptr_t DispatchMessage(const Message& message);

}  // namespace platform
