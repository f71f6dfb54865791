/*
 * Keeps one message queue per thread and a process-wide table of window objects. A post to a
 * window looks up its creating thread, finds that thread's queue and appends there; the owner then
 * peeks or waits, and dispatching looks the window up again before calling its handler. Both
 * tables and every queue have their own mutex, and the lookups copy what they find and let go of
 * the table before going on. A queue is registered on its thread's first use and unregistered when
 * the thread ends.
 */
#include "platform/MessageQueue.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace platform {

namespace {

struct Queue {
    // Guards messages; arrived is waited on with this same mutex.
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<Message> messages;
};

// Lock order: the window table before the queue table before any one queue.
struct QueueTable {
    std::mutex mutex;
    // Shared ownership lets a poster that has already found a queue finish its append even if the
    // owning thread ends meanwhile.
    std::map<ThreadId, std::shared_ptr<Queue>> queues;
};

struct WindowRecord {
    WindowProcedure* procedure;
    ThreadId thread;
};

struct WindowTable {
    std::mutex mutex;
    std::map<WindowHandle, WindowRecord> windows;
    // Only ever counts up, under the table's mutex; starting at 1 keeps 0 free to mean no window.
    WindowHandle nextHandle = 1;
};

QueueTable& Queues() {
    static QueueTable table;
    return table;
}

WindowTable& Windows() {
    static WindowTable table;
    return table;
}

// The calling thread's queue, registered while the thread lives.
class OwnQueue {
public:
    OwnQueue() : queue_(std::make_shared<Queue>()) {
        QueueTable& table = Queues();
        std::lock_guard<std::mutex> lock(table.mutex);
        table.queues[CurrentThreadId()] = queue_;
    }
    // Removes only the table's reference, so later posts to this thread fail, while a poster still
    // holding the queue keeps it alive.
    ~OwnQueue() {
        QueueTable& table = Queues();
        std::lock_guard<std::mutex> lock(table.mutex);
        table.queues.erase(CurrentThreadId());
    }
    Queue& Get() { return *queue_; }

private:
    std::shared_ptr<Queue> queue_;
};

Queue& CallingThreadQueue() {
    // Built on a thread's first call and destroyed at its exit, which is what registers and
    // unregisters the queue.
    thread_local OwnQueue own;
    return own.Get();
}

std::shared_ptr<Queue> FindQueue(ThreadId thread) {
    QueueTable& table = Queues();
    std::lock_guard<std::mutex> lock(table.mutex);
    const auto found = table.queues.find(thread);
    return found == table.queues.end() ? nullptr : found->second;
}

// The size check and the append happen under one lock, so concurrent posters cannot push the queue
// past its limit. Waking one waiter is enough, since only the owning thread waits on its queue.
bool Append(Queue& queue, const Message& message) {
    std::lock_guard<std::mutex> lock(queue.mutex);
    if (queue.messages.size() >= kMaxQueuedMessages) return false;
    queue.messages.push_back(message);
    queue.arrived.notify_one();
    return true;
}

// Both ends of the id range are included: 0x0100 to 0x0108 takes 0x0108 but not 0x0109.
bool Matches(const Message& message, WindowHandle window, unsigned first, unsigned last) {
    if (window != 0 && message.window != window) return false;
    if (first == 0 && last == 0) return true;
    return message.id >= first && message.id <= last;
}

// Hands out a copy of the record, so callers can go on to queues or handlers without holding the
// table's mutex.
bool FindWindow(WindowHandle window, WindowRecord* out) {
    WindowTable& table = Windows();
    std::lock_guard<std::mutex> lock(table.mutex);
    const auto found = table.windows.find(window);
    if (found == table.windows.end()) return false;
    *out = found->second;
    return true;
}

}  // namespace

// ---------------------------------------------------------------- queues

void EnsureMessageQueue() { CallingThreadQueue(); }

bool PostToThread(ThreadId thread, unsigned id, uintptr_t wParam, intptr_t lParam) {
    const std::shared_ptr<Queue> queue = FindQueue(thread);
    return queue != nullptr && Append(*queue, Message{0, id, wParam, lParam});
}

void PostQuit(int exitCode) {
    Append(CallingThreadQueue(), Message{0, kMsgQuit, static_cast<uintptr_t>(exitCode), 0});
}

bool PeekMessage(Message* out, WindowHandle window, unsigned first, unsigned last, bool remove) {
    if (out == nullptr && !remove) return false;
    Queue& queue = CallingThreadQueue();
    std::lock_guard<std::mutex> lock(queue.mutex);
    for (auto it = queue.messages.begin(); it != queue.messages.end(); ++it) {
        if (!Matches(*it, window, first, last)) continue;
        if (out != nullptr) *out = *it;
        // Erasing invalidates the iterator, so the message is copied out before this and the loop
        // is left right after.
        if (remove) queue.messages.erase(it);
        return true;
    }
    return false;
}

int GetMessage(Message* out) {
    if (out == nullptr) return -1;
    Queue& queue = CallingThreadQueue();
    std::unique_lock<std::mutex> lock(queue.mutex);
    // The condition covers messages that came before the wait as well as wake-ups without a
    // message. The mutex is released while waiting, so posters can append.
    queue.arrived.wait(lock, [&queue] { return !queue.messages.empty(); });
    *out = queue.messages.front();
    queue.messages.pop_front();
    return out->id == kMsgQuit ? 0 : 1;
}

size_t QueuedMessageCount() {
    Queue& queue = CallingThreadQueue();
    std::lock_guard<std::mutex> lock(queue.mutex);
    return queue.messages.size();
}

// ---------------------------------------------------------------- window objects

WindowHandle CreateWindowObject(WindowProcedure* procedure) {
    if (procedure == nullptr) return 0;
    // Without a queue on this thread, posts to the new window would fail. Creating it before
    // taking the window mutex also keeps the two table locks from nesting.
    EnsureMessageQueue();
    WindowTable& table = Windows();
    std::lock_guard<std::mutex> lock(table.mutex);
    const WindowHandle handle = table.nextHandle++;
    table.windows[handle] = WindowRecord{procedure, CurrentThreadId()};
    return handle;
}

bool DestroyWindowObject(WindowHandle window) {
    // Remembered because the record is gone by the time the owner's queue is searched, which may
    // belong to another thread than the caller's.
    ThreadId thread = 0;
    {
        WindowTable& table = Windows();
        std::lock_guard<std::mutex> lock(table.mutex);
        const auto found = table.windows.find(window);
        if (found == table.windows.end()) return false;
        thread = found->second.thread;
        table.windows.erase(found);
    }
    // Messages still queued for the window would reach nothing: drop them.
    if (const std::shared_ptr<Queue> queue = FindQueue(thread)) {
        std::lock_guard<std::mutex> lock(queue->mutex);
        // Erasing yields the next element, so the iterator moves on in either case and
        // neighbouring matches are not skipped.
        for (auto it = queue->messages.begin(); it != queue->messages.end();)
            it = it->window == window ? queue->messages.erase(it) : it + 1;
    }
    return true;
}

bool IsWindowObject(WindowHandle window) {
    WindowRecord record;
    return FindWindow(window, &record);
}

ThreadId WindowThread(WindowHandle window) {
    WindowRecord record;
    return FindWindow(window, &record) ? record.thread : 0;
}

bool PostToWindow(WindowHandle window, unsigned id, uintptr_t wParam, intptr_t lParam) {
    WindowRecord record;
    if (!FindWindow(window, &record)) return false;
    const std::shared_ptr<Queue> queue = FindQueue(record.thread);
    return queue != nullptr && Append(*queue, Message{window, id, wParam, lParam});
}

intptr_t SendToWindow(WindowHandle window, unsigned id, uintptr_t wParam, intptr_t lParam) {
    WindowRecord record;
    if (!FindWindow(window, &record) || record.thread != CurrentThreadId()) return 0;
    // Runs with no lock of this module held, so the handler may itself post, send, or create and
    // destroy windows.
    return record.procedure->HandleMessage(window, id, wParam, lParam);
}

intptr_t DispatchMessage(const Message& message) {
    if (message.window == 0) return 0;
    return SendToWindow(message.window, message.id, message.wParam, message.lParam);
}

}  // namespace platform
