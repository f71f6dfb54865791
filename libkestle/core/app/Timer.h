#pragma once
// The engine's clock service: milliseconds between ticks, periodic timers whose callbacks
// fire while the owner advances the timer, and stopwatches (measurements).
//
// Timers are cooperative: nothing fires between two calls of Update, and callbacks run on
// the thread that calls it. A timer's id is its slot; removed ids are handed out again,
// lowest first. Update walks the slots once and allocates nothing.

#include <cstdint>

#include "NUK/array_ptr.h"

class CMemUsageList;

// The counter a timer reads. The default is the platform's high-resolution counter; tests
// give their own to make ticks and measurements exact.
class ITimerClock {
public:
    virtual ~ITimerClock() = default;
    virtual int64_t Counter() const = 0;    // ticks, monotonic
    virtual int64_t Frequency() const = 0;  // ticks per second, > 0
};

typedef void (*TimerCallback)(int id, void* userData);
typedef void (*CountingTimerCallback)(int id, unsigned periods, void* userData);

class CTimer {
public:
    // Reads the frequency and the current counter of clock (null: the platform counter).
    // clock must outlive the timer.
    explicit CTimer(const ITimerClock* clock = nullptr);
    // Reports timers and measurements still registered ("registered timers left: %i\n",
    // "registered measurements left: %i\n") without calling them, then frees everything.
    virtual ~CTimer();
    CTimer(const CTimer&) = delete;
    CTimer& operator=(const CTimer&) = delete;

    // Milliseconds since the previous Tick (or construction), truncated; the current counter
    // becomes the previous tick.
    uint64_t Tick();

    // Registers a timer of periodMs firing callback(id, userData) in the first free slot and
    // answers its id, or -1 when it could not be stored. A catch-up timer fires once per
    // elapsed period, another one once however many periods elapsed. A period of 0 never
    // fires; a null callback is never called.
    int AddTimer(unsigned periodMs, bool catchUp, TimerCallback callback, void* userData);
    // Registers a counting timer: one call of callback(id, periods, userData) with the number
    // of elapsed periods. Answers its id or -1.
    int AddCountingTimer(unsigned periodMs, CountingTimerCallback callback, void* userData);
    // Frees timer id and its slot: 0, or -1 when the slot holds no timer. An id outside the
    // slots is reported by the array ("ErrorArrayPtr") and answers -1. A callback may remove
    // any timer, its own included; a removed timer fires no more.
    int RemoveTimer(int id);

    // Advances every timer by ms, in slot order, and fires those whose accumulated time
    // exceeds their period (strictly). Timers added by a callback start with the next Update.
    void Update(unsigned ms);

    // Starts a stopwatch now; raw ones measure counter ticks instead of milliseconds.
    // Answers its id, or -1 when it could not be stored.
    int AddMeasurement(bool raw);
    // *out = time since the stopwatch started. 0, or -1 (out unchanged) when there is no
    // such measurement. out != 0.
    int GetMeasurement(int id, uint64_t* out) const;
    // As GetMeasurement, then the stopwatch starts again now.
    int RestartMeasurement(int id, uint64_t* out);
    // 0, or -1 when there is no such measurement.
    int RemoveMeasurement(int id);

    // Adds "Timer": 48 bytes, plus 32 per registered timer and per registered measurement.
    virtual CMemUsageList& GetMemUsage(CMemUsageList& list);

    unsigned TimerCount() const { return timers_.LiveCount(); }
    unsigned MeasurementCount() const { return measurements_ != nullptr ? measurements_->LiveCount() : 0; }

private:
    struct STimerRecord {
        unsigned period;       // ms; 0 never fires
        unsigned accumulated;  // ms added since the last firing
        TimerCallback callback;
        CountingTimerCallback countingCallback;
        void* userData;
        bool catchUp;
        bool counting;
        bool active;               // cleared on removal
        uint64_t addedInUpdate;    // serial of the Update that was running when it was added
        STimerRecord* nextRetired; // removed during an Update, freed when the walk ends
    };
    struct SMeasurement {
        int64_t start;  // counter value
        bool raw;
    };

    int AddRecord(STimerRecord* record);
    void FireDue(int id, STimerRecord* record, unsigned ms);
    SMeasurement* FindMeasurement(int id) const;
    int64_t Now() const;
    uint64_t Elapsed(const SMeasurement& measurement, int64_t now) const;

    const ITimerClock* clock_;       // null: the platform counter
    int64_t frequency_;
    int64_t lastTick_;
    nuk::CArrayPtr<STimerRecord> timers_;
    nuk::CArrayPtr<SMeasurement>* measurements_ = nullptr;  // created by the first AddMeasurement
    uint64_t serialsIssued_ = 0;    // one serial per Update, nested ones included
    uint64_t updateSerial_ = 0;     // serial of the running Update (0 outside)
    int updateDepth_ = 0;           // Updates running (a callback may call Update)
    STimerRecord* retired_ = nullptr;
};
