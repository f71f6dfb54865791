#pragma once
// CWatcherThread: the periodic worker of the sound engine, the stream player and the music
// engine. It runs one pass, sleeps for its period and runs the next, until its owner stops it.
// A stop takes effect between two passes, never inside one, so a pass never ends half done
// or holding its owner's lock; the owner then joins the thread. A thread that was never
// started counts as stopped.

#include <atomic>

#include "platform/Thread.h"

class CWatcherThread {
public:
    using Pass = void (*)(void* owner);

    CWatcherThread() = default;
    ~CWatcherThread() { Stop(); }
    CWatcherThread(const CWatcherThread&) = delete;
    CWatcherThread& operator=(const CWatcherThread&) = delete;

    // Starts the thread: it logs startedText (type <INFO>), then runs pass(owner) every
    // periodMs. False when it is already running or no thread can be created.
    bool Start(Pass pass, void* owner, unsigned periodMs, const char* startedText);
    // Asks the thread to end after its current pass and waits for it. True once no thread
    // runs (also when none was started).
    bool Stop();
    bool IsRunning() const { return worker_.IsRunning(); }

    // Process-wide: while set, started threads run no passes of their own; their owners'
    // passes are then run only by whoever calls them (tests step them this way).
    static void SetManualPasses(bool manual) { s_manualPasses = manual; }
    static bool ManualPasses() { return s_manualPasses; }

private:
    static void Body(platform::Worker& self, void* data);

    platform::Worker worker_;
    platform::Event wake_{true, false};
    Pass pass_ = nullptr;
    void* owner_ = nullptr;
    unsigned periodMs_ = 0;
    const char* startedText_ = nullptr;
    static std::atomic<bool> s_manualPasses;
};
