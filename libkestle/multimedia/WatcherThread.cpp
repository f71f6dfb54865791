/*
 * Runs an owner's pass on a worker thread, with a wait on an event between passes so that a stop
 * need not sit out the period. Start stores the pass and its settings before the thread exists,
 * Body loops over them, and Stop raises the stop request, wakes the wait and joins.
 */
#include "libkestle/multimedia/WatcherThread.h"

#include "libkestle/multimedia/SoundLog.h"

std::atomic<bool> CWatcherThread::s_manualPasses{false};

bool CWatcherThread::Start(Pass pass, void* owner, unsigned periodMs, const char* startedText) {
    if (worker_.IsRunning()) return false;
    pass_ = pass;
    owner_ = owner;
    periodMs_ = periodMs;
    // Only the pointer is kept and the new thread reads it later, so the text must outlive this
    // call.
    startedText_ = startedText;
    wake_.Reset();
    return worker_.Start(&CWatcherThread::Body, this);
}

bool CWatcherThread::Stop() {
    if (!worker_.IsRunning()) {
        worker_.Join();  // a body that already returned is joined; nothing when none ran
        return true;
    }
    // The request comes before the wake-up, so that the woken loop finds it and ends instead of
    // starting another pass.
    worker_.RequestStop();
    wake_.Set();
    worker_.Join();
    wake_.Reset();
    return !worker_.IsRunning();
}

void CWatcherThread::Body(platform::Worker& self, void* data) {
    CWatcherThread* thread = static_cast<CWatcherThread*>(data);
    if (thread->startedText_ != nullptr) SoundPrintf(MT_INFO, "%s", thread->startedText_);
    while (!self.StopRequested()) {
        if (!s_manualPasses) thread->pass_(thread->owner_);
        // Skips the wait when a stop arrived during the pass.
        if (self.StopRequested()) break;
        // The period is a pause after a pass, so the time the pass took comes on top. In manual
        // mode only Stop ends the wait.
        thread->wake_.Wait(s_manualPasses ? platform::Event::kWaitForever : thread->periodMs_);
    }
}
