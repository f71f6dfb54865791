/*
 * Runs periodic callbacks from time steps given by the caller, and keeps stopwatch measurements
 * against a tick counter. Update works with the milliseconds passed to it and does not read the
 * clock; Tick turns the clock's progress since the previous Tick into such a step. Timers and
 * measurements are named by their index in slot arrays. Callbacks may add or remove timers or call
 * Update again, so records carry the serial of the walk they were added in, and removed ones wait
 * in a retired list until the outermost Update ends.
 */
#include "libkestle/core/app/Timer.h"

#include <climits>

#include "NUK/Assert.h"
#include "libkestle/core/stats/MemUsage.h"
#include "platform/Clock.h"

namespace {

constexpr unsigned kTimerSlotGrowth = 50;
constexpr unsigned kMeasurementSlotGrowth = 20;

unsigned ClampToUnsigned(uint64_t value) {
    // Caps instead of wrapping: 4294967296 becomes 4294967295, where a plain cast would give 0.
    return value > UINT_MAX ? UINT_MAX : static_cast<unsigned>(value);
}

// Makes room for one more element: grows a full array by growth slots. False when the
// array stays full (the array has reported the failed growth).
template <class T>
bool MakeRoom(nuk::CArrayPtr<T>& array, unsigned growth) {
    if (array.LiveCount() < array.SlotCount()) return true;
    array.Resize(array.SlotCount() + growth);
    return array.LiveCount() < array.SlotCount();
}

}  // namespace

CTimer::CTimer(const ITimerClock* clock) : clock_(clock) {
    // The frequency must come from the same source as the counter, so Now makes the same choice
    // between clock and platform.
    frequency_ = clock_ != nullptr ? clock_->Frequency() : platform::PerformanceFrequency();
    if (frequency_ <= 0) frequency_ = 1;  // a broken clock must not divide by zero
    lastTick_ = Now();
}

CTimer::~CTimer() {
    const unsigned timersLeft = TimerCount();
    if (timersLeft != 0) NUK_ASSERT_RLS("registered timers left: %i\n", static_cast<int>(timersLeft));
    const unsigned measurementsLeft = MeasurementCount();
    if (measurementsLeft != 0)
        NUK_ASSERT_RLS("registered measurements left: %i\n", static_cast<int>(measurementsLeft));
    if (measurements_ != nullptr) measurements_->DeleteAll();
    delete measurements_;
    timers_.DeleteAll();
    while (retired_ != nullptr) {  // only when a callback destroyed its own timer service
        STimerRecord* next = retired_->nextRetired;
        delete retired_;
        retired_ = next;
    }
}

int64_t CTimer::Now() const {
    return clock_ != nullptr ? clock_->Counter() : platform::PerformanceCounter();
}

uint64_t CTimer::Tick() {
    const int64_t now = Now();
    const int64_t ticks = now - lastTick_;
    lastTick_ = now;
    // A counter that stood still or went back gives 0 instead of a huge unsigned step. lastTick_
    // has already moved, so the next call measures from the new reading.
    if (ticks <= 0) return 0;
    return static_cast<uint64_t>(static_cast<double>(ticks) * 1000.0 / static_cast<double>(frequency_));
}

// ---------------------------------------------------------------- timers

int CTimer::AddRecord(STimerRecord* record) {
    if (record == nullptr) return -1;  // the allocation was reported
    record->accumulated = 0;
    record->active = true;
    // A timer added by a callback gets the running walk's serial, so that walk passes over it even
    // when its slot is still ahead.
    record->addedInUpdate = updateDepth_ > 0 ? updateSerial_ : 0;
    record->nextRetired = nullptr;
    if (!MakeRoom(timers_, kTimerSlotGrowth)) {
        delete record;
        return -1;
    }
    return static_cast<int>(timers_.Add(record).Index());
}

int CTimer::AddTimer(unsigned periodMs, bool catchUp, TimerCallback callback, void* userData) {
    STimerRecord* record = new STimerRecord;
    if (record != nullptr) {
        record->period = periodMs;
        record->callback = callback;
        record->countingCallback = nullptr;
        record->userData = userData;
        record->catchUp = catchUp;
        record->counting = false;
    }
    return AddRecord(record);
}

int CTimer::AddCountingTimer(unsigned periodMs, CountingTimerCallback callback, void* userData) {
    STimerRecord* record = new STimerRecord;
    if (record != nullptr) {
        record->period = periodMs;
        record->callback = nullptr;
        record->countingCallback = callback;
        record->userData = userData;
        record->catchUp = false;
        record->counting = true;
    }
    return AddRecord(record);
}

int CTimer::RemoveTimer(int id) {
    // An id outside the slots is the array's to report.
    STimerRecord* record = timers_.Detach(static_cast<unsigned>(id));
    if (record == nullptr) return -1;
    // Ends the catch-up loop in FireDue when a callback removes its own timer; that loop reads the
    // record again after the callback returns.
    record->active = false;
    if (updateDepth_ > 0) {
        // The running Update may still hold the record: it is freed when the walk ends.
        record->nextRetired = retired_;
        retired_ = record;
    } else {
        delete record;
    }
    return 0;
}

void CTimer::Update(unsigned ms) {
    if (timers_.SlotCount() == 0) return;
    const uint64_t outerSerial = updateSerial_;
    // A nested Update gets a serial of its own, so it does not skip timers added in the outer
    // walk. The outer serial is put back after the loop.
    updateSerial_ = ++serialsIssued_;
    ++updateDepth_;
    // The slot count is read on every step: a callback may add timers (and grow the array).
    for (unsigned i = 0; i < timers_.SlotCount(); ++i) {
        if (!timers_.IsSet(i)) continue;
        STimerRecord* record = timers_.At(i);
        // FireDue divides by the period, so it relies on 0 being turned away here.
        if (record->period == 0 || !record->active || record->addedInUpdate == updateSerial_) continue;
        FireDue(static_cast<int>(i), record, ms);
    }
    updateSerial_ = outerSerial;
    if (--updateDepth_ == 0) {
        while (retired_ != nullptr) {
            STimerRecord* next = retired_->nextRetired;
            delete retired_;
            retired_ = next;
        }
    }
}

// The total must exceed the period, not just reach it. With period 100, 30 kept and a step of 290
// the total is 320: a catch-up timer fires three times (leaving 220, 120, 20), a plain one fires
// once, a counting one is called once with 3, and each keeps 20. At exactly 200 a catch-up timer
// fires once and keeps 100, while the others keep 0.
void CTimer::FireDue(int id, STimerRecord* record, unsigned ms) {
    // 64 bits: the sum of what was kept and a long step must not wrap.
    uint64_t total = static_cast<uint64_t>(record->accumulated) + ms;
    const uint64_t period = record->period;
    if (record->catchUp && !record->counting) {
        while (total > period && record->active) {
            total -= period;
            record->accumulated = ClampToUnsigned(total);
            if (record->callback != nullptr) record->callback(id, record->userData);
        }
        record->accumulated = ClampToUnsigned(total);
        return;
    }
    if (total <= period) {
        record->accumulated = static_cast<unsigned>(total);
        return;
    }
    const uint64_t periods = total / period;
    // The remainder is below the period and so fits 32 bits. It is stored before the callback
    // runs, and the record is not written afterwards.
    record->accumulated = static_cast<unsigned>(total % period);
    if (record->counting) {
        if (record->countingCallback != nullptr)
            record->countingCallback(id, ClampToUnsigned(periods), record->userData);
    } else if (record->callback != nullptr) {
        record->callback(id, record->userData);
    }
}

// ---------------------------------------------------------------- measurements

int CTimer::AddMeasurement(bool raw) {
    if (measurements_ == nullptr) {
        measurements_ = new nuk::CArrayPtr<SMeasurement>(kMeasurementSlotGrowth);
        if (measurements_ == nullptr) return -1;
    }
    // Room is made before the measurement is allocated, so a failed growth leaves nothing to free.
    if (!MakeRoom(*measurements_, kMeasurementSlotGrowth)) return -1;
    SMeasurement* measurement = new SMeasurement{Now(), raw};
    if (measurement == nullptr) return -1;
    return static_cast<int>(measurements_->Add(measurement).Index());
}

CTimer::SMeasurement* CTimer::FindMeasurement(int id) const {
    // A missing measurement is an answer, not a broken invariant: no report.
    if (measurements_ == nullptr || id < 0 || static_cast<unsigned>(id) >= measurements_->SlotCount())
        return nullptr;
    if (!measurements_->IsSet(static_cast<unsigned>(id))) return nullptr;
    return measurements_->At(static_cast<unsigned>(id));
}

uint64_t CTimer::Elapsed(const SMeasurement& measurement, int64_t now) const {
    if (now <= measurement.start) return 0;
    const uint64_t ticks = static_cast<uint64_t>(now - measurement.start);
    if (measurement.raw) return ticks;
    // ticks x 1000 / frequency, truncated, without overflowing the product.
    const uint64_t frequency = static_cast<uint64_t>(frequency_);
    // 25000000 ticks at a frequency of 10000000 give 2 x 1000 + 5000000 x 1000 / 10000000 = 2500.
    // The remainder is below the frequency, which bounds the second product.
    return ticks / frequency * 1000 + ticks % frequency * 1000 / frequency;
}

int CTimer::GetMeasurement(int id, uint64_t* out) const {
    const SMeasurement* measurement = FindMeasurement(id);
    if (measurement == nullptr || out == nullptr) return -1;
    *out = Elapsed(*measurement, Now());
    return 0;
}

int CTimer::RestartMeasurement(int id, uint64_t* out) {
    SMeasurement* measurement = FindMeasurement(id);
    if (measurement == nullptr || out == nullptr) return -1;
    // One reading ends the old span and starts the new one, so no ticks are lost between them.
    const int64_t now = Now();
    *out = Elapsed(*measurement, now);
    measurement->start = now;
    return 0;
}

int CTimer::RemoveMeasurement(int id) {
    // Looking first keeps a missing id unreported and makes sure the array exists before Detach.
    if (FindMeasurement(id) == nullptr) return -1;
    delete measurements_->Detach(static_cast<unsigned>(id));
    return 0;
}

CMemUsageList& CTimer::GetMemUsage(CMemUsageList& list) {
    // Two timers and one measurement give 48 + 64 + 32 = 144.
    const int bytes = 48 + 32 * static_cast<int>(TimerCount()) + 32 * static_cast<int>(MeasurementCount());
    list.AddEntry(bytes, "Timer", false);
    return list;
}
