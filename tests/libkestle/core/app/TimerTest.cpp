/*
 * Feeds CTimer elapsed time by hand and checks when its callbacks run, what its measurements
 * answer and what it reports. Update takes elapsed milliseconds directly, so the callback tests
 * need no clock; Tick and the measurements read a counter through ITimerClock, which a fake
 * replaces. Callbacks write into a record handed over as their data pointer, and the test reads it
 * after Update returns. A test removes what it registered before its timer dies, unless the
 * leftovers are its subject, because destruction reports them.
 */
#include "libkestle/core/app/Timer.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/ReportHelpers.h"

namespace {

// A counter the test moves by hand.
class FakeClock : public ITimerClock {
public:
    // Counts per second. The tests pick values that make a millisecond a whole number of counts:
    // 3000 at 3 MHz, 1000 at 1 MHz.
    explicit FakeClock(int64_t frequency) : frequency_(frequency) {}
    int64_t Counter() const override { return now_; }
    int64_t Frequency() const override { return frequency_; }
    void Advance(int64_t ticks) { now_ += ticks; }

private:
    // Not zero, so elapsed time has to come from the difference of two readings. In the Tick test
    // the raw counter would give 757999 / 3000 = 252 instead of 250.
    int64_t now_ = 5000;
    int64_t frequency_;
};

// What the callbacks saw.
struct SFirings {
    std::vector<int> ids;
    std::vector<unsigned> periods;
};

void RecordFiring(int id, void* data) { static_cast<SFirings*>(data)->ids.push_back(id); }

// Pushes to both vectors, so periods[i] belongs to ids[i]. RecordFiring leaves periods empty.
void RecordCounting(int id, unsigned periods, void* data) {
    static_cast<SFirings*>(data)->ids.push_back(id);
    static_cast<SFirings*>(data)->periods.push_back(periods);
}

}  // namespace

TEST(Timer, TickAnswersMillisecondsSinceThePreviousTick) {
    FakeClock clock(3000000);  // 3 MHz: a millisecond is 3000 ticks
    CTimer timer(&clock);
    // 752999 counts, one short of 251 milliseconds.
    clock.Advance(3000 * 250 + 2999);
    EXPECT_EQ(250u, timer.Tick());  // truncated
    EXPECT_EQ(0u, timer.Tick());    // right after another
    // Had the 2999 leftover counts been kept, this one would complete a millisecond and the next
    // Tick would answer 1.
    clock.Advance(1);
    EXPECT_EQ(0u, timer.Tick());    // the sub-millisecond rest went with the previous tick
}

TEST(Timer, FiresOnlyWhenMoreThanThePeriodAccumulated) {
    CTimer timer;
    SFirings firings;
    const int id = timer.AddTimer(1000, false, &RecordFiring, &firings);
    // The comparison is strict: 1000 does not exceed 1000. The next millisecond makes 1001, which
    // fires and leaves 1.
    timer.Update(1000);
    EXPECT_TRUE(firings.ids.empty());
    timer.Update(1);
    EXPECT_EQ(std::vector<int>{id}, firings.ids);
    timer.Update(999);  // 1 kept + 999: exactly the period, not more
    EXPECT_EQ(1u, firings.ids.size());
    timer.Update(1);
    EXPECT_EQ(2u, firings.ids.size());
    EXPECT_EQ(0, timer.RemoveTimer(id));
}

TEST(Timer, CatchUpPlainAndCountingTimersOverOneLongStep) {
    struct SCase {
        const char* name;
        bool counting;
        bool catchUp;
        unsigned step;
        size_t calls;
        unsigned nextStepToFire;  // the remainder plus this exceeds the period
    };
    // After 35 ms at a period of 10, the first three rows keep 5 ms and differ in calls: catch-up
    // makes one per period, plain makes one and drops the other two, counting makes one that
    // carries the number 3.
    const SCase cases[] = {
        {"catch-up", false, true, 35, 3, 6},
        {"plain", false, false, 35, 1, 6},
        {"counting", true, false, 35, 1, 6},
        {"catch-up exact", false, true, 30, 2, 1},  // the third period is not exceeded
    };
    for (const SCase& c : cases) {
        CTimer timer;
        SFirings firings;
        const int id = c.counting ? timer.AddCountingTimer(10, &RecordCounting, &firings)
                                  : timer.AddTimer(10, c.catchUp, &RecordFiring, &firings);
        timer.Update(c.step);
        EXPECT_EQ(c.calls, firings.ids.size()) << c.name;
        if (c.counting) {
            EXPECT_EQ(std::vector<unsigned>{3}, firings.periods) << c.name;
        }
        // For the first three rows 5 + 5 = 10 is not more than the period, and 1 more fires. For
        // the exact row this is a step of 0 with 10 ms held back, which must not fire either.
        timer.Update(c.nextStepToFire - 1);
        EXPECT_EQ(c.calls, firings.ids.size()) << c.name;
        timer.Update(1);
        EXPECT_EQ(c.calls + 1, firings.ids.size()) << c.name;
        timer.RemoveTimer(id);
    }
}

TEST(Timer, LongStepsDoNotWrapTheAccumulatedTime) {
    CTimer timer;
    SFirings firings;
    const int id = timer.AddCountingTimer(10, &RecordCounting, &firings);
    timer.Update(UINT_MAX);  // 429496729 periods, 5 ms kept
    // The sum 4294967300 would wrap to 4 in 32 bits and not fire. In full it is exactly 429496730
    // periods, and the counting timer reports them all, where a catch-up timer at an exact
    // multiple holds the last one back.
    timer.Update(UINT_MAX);  // 5 + UINT_MAX exceeds 32 bits
    EXPECT_EQ((std::vector<unsigned>{429496729u, 429496730u}), firings.periods);
    timer.RemoveTimer(id);
}

TEST(Timer, RemovedIdsAreReusedAndNeverFire) {
    CTimer timer;
    SFirings firings;
    // Ids are slot indexes handed out from 0, which is why a removed id can come back for another
    // timer.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(i, timer.AddTimer(10, false, &RecordFiring, &firings));
    EXPECT_EQ(0, timer.RemoveTimer(0));
    EXPECT_EQ(-1, timer.RemoveTimer(0));
    timer.Update(11);
    EXPECT_EQ((std::vector<int>{1, 2}), firings.ids);
    EXPECT_EQ(0, timer.AddTimer(10, false, &RecordFiring, &firings));  // the first free slot

    // Beyond the first block of slots the array grows.
    for (int i = 3; i < 120; ++i) EXPECT_EQ(i, timer.AddTimer(5, false, &RecordFiring, &firings));
    firings.ids.clear();
    // One call per timer: timers 1 and 2 reach 12 with the 1 ms they kept, and the plain timers of
    // period 5 fire once although two periods passed. Calls go in slot order, so 119 comes last.
    timer.Update(11);
    EXPECT_EQ(120u, firings.ids.size());
    EXPECT_EQ(119, firings.ids.back());
    for (int i = 0; i < 120; ++i) EXPECT_EQ(0, timer.RemoveTimer(i));
    EXPECT_EQ(0u, timer.TimerCount());
}

TEST(Timer, PeriodZeroAndNullCallbackNeverCall) {
    CTimer timer;
    SFirings firings;
    // Catch-up is the hard case for period 0: taking 0 off the accumulated time would never bring
    // it down to the period.
    const int zero = timer.AddTimer(0, true, &RecordFiring, &firings);
    const int silent = timer.AddTimer(1, true, nullptr, nullptr);
    timer.Update(100);
    EXPECT_TRUE(firings.ids.empty());
    timer.RemoveTimer(zero);
    timer.RemoveTimer(silent);
}

namespace {

// A callback that changes the timer set while Update walks it.
struct SEditor {
    CTimer* timer;
    SFirings firings;
    int removeOnFire = -1;  // removed by the first firing
    bool addOnFire = false;
    int added = -1;
};

// Removes before it adds, so the new timer can take the slot just freed. Each request is cleared
// once served, because timers added here share the same editor and would otherwise repeat it.
void EditOnFire(int id, void* data) {
    SEditor* editor = static_cast<SEditor*>(data);
    editor->firings.ids.push_back(id);
    if (editor->removeOnFire >= 0) {
        editor->timer->RemoveTimer(editor->removeOnFire);
        editor->removeOnFire = -1;
    }
    if (editor->addOnFire) {
        editor->addOnFire = false;
        editor->added = editor->timer->AddTimer(1, true, &EditOnFire, editor);
    }
}

}  // namespace

TEST(Timer, CallbacksMayRemoveAndAddTimersDuringUpdate) {
    CTimer timer;
    SEditor editor{&timer, {}, -1, false, -1};

    // A catch-up timer removing itself fires once, not once per elapsed period.
    const int self = timer.AddTimer(10, true, &EditOnFire, &editor);
    editor.removeOnFire = self;
    // Nine calls would be due: 100 less nine periods leaves 10, which is not more than the period.
    timer.Update(100);
    EXPECT_EQ(std::vector<int>{self}, editor.firings.ids);
    EXPECT_EQ(0u, timer.TimerCount());

    // Removing a later timer stops it within the same Update; a timer added by a callback
    // waits for the next Update.
    editor.firings.ids.clear();
    const int first = timer.AddTimer(10, false, &EditOnFire, &editor);
    const int second = timer.AddTimer(10, false, &EditOnFire, &editor);
    editor.removeOnFire = second;
    editor.addOnFire = true;
    // The freed slot lies after the one firing, so the walk still reaches it. The timer added
    // there has period 1 and would fire if this step's 20 ms counted for it.
    timer.Update(20);
    EXPECT_EQ(std::vector<int>{first}, editor.firings.ids);
    ASSERT_EQ(second, editor.added);  // it took the slot just freed
    // The plain timer kept nothing of its 20 ms, so 2 more do not fire it. The added one fires
    // once: 2 exceeds 1, and the 1 left over does not.
    timer.Update(2);
    EXPECT_EQ((std::vector<int>{first, second}), editor.firings.ids);
    timer.RemoveTimer(first);
    timer.RemoveTimer(editor.added);
}

TEST(Timer, MeasurementsAnswerMillisecondsOrRawTicks) {
    FakeClock clock(1000000);
    CTimer timer(&clock);
    uint64_t out = 77;
    EXPECT_EQ(-1, timer.GetMeasurement(0, &out));  // no measurement array yet
    EXPECT_EQ(-1, timer.RemoveMeasurement(0));
    EXPECT_EQ(77u, out);

    const int ms = timer.AddMeasurement(false);
    const int raw = timer.AddMeasurement(true);
    clock.Advance(2500999);
    ASSERT_EQ(0, timer.GetMeasurement(ms, &out));
    EXPECT_EQ(2500u, out);
    ASSERT_EQ(0, timer.GetMeasurement(raw, &out));
    EXPECT_EQ(2500999u, out);

    // Answers the time up to now and starts again from here, so the next reading covers just the
    // 1000 counts that follow.
    ASSERT_EQ(0, timer.RestartMeasurement(ms, &out));
    EXPECT_EQ(2500u, out);
    clock.Advance(1000);
    ASSERT_EQ(0, timer.GetMeasurement(ms, &out));
    EXPECT_EQ(1u, out);

    out = 77;
    // Below the range, the first free slot, the first index past the initial 20 slots, and far
    // outside. A refused call must leave the output as it was.
    for (int bad : {-1, 2, 20, 1000}) {
        EXPECT_EQ(-1, timer.GetMeasurement(bad, &out)) << bad;
        EXPECT_EQ(-1, timer.RestartMeasurement(bad, &out)) << bad;
        EXPECT_EQ(-1, timer.RemoveMeasurement(bad)) << bad;
    }
    EXPECT_EQ(77u, out);

    EXPECT_EQ(0, timer.RemoveMeasurement(raw));
    EXPECT_EQ(-1, timer.RemoveMeasurement(raw));
    EXPECT_EQ(-1, timer.GetMeasurement(raw, &out));
    EXPECT_EQ(raw, timer.AddMeasurement(true));  // the slot is reused
    for (int i = 2; i < 45; ++i) EXPECT_EQ(i, timer.AddMeasurement(false));  // beyond 20 slots
    for (int i = 0; i < 45; ++i) EXPECT_EQ(0, timer.RemoveMeasurement(i));
}

TEST(Timer, MemoryReportCountsTimersAndMeasurements) {
    CTimer timer;
    CMemUsageList list;
    // Asked while nothing is registered; the list must still hold a single entry after the second
    // call.
    timer.GetMemUsage(list);
    const int a = timer.AddTimer(10, false, &RecordFiring, nullptr);
    const int b = timer.AddCountingTimer(10, &RecordCounting, nullptr);
    const int m = timer.AddMeasurement(false);
    timer.GetMemUsage(list);
    ASSERT_EQ(1u, list.Size());
    EXPECT_EQ(2, list[0].objectCount);
    EXPECT_EQ(48 + 48 + 3 * 32, list[0].byteCount);
    timer.RemoveTimer(a);
    timer.RemoveTimer(b);
    timer.RemoveMeasurement(m);
}

TEST(Timer, ShutdownReportsWhatIsStillRegisteredWithoutCallingIt) {
    nuk_test::ReportCapture capture;
    SFirings firings;
    {
        CTimer timer;
        timer.AddTimer(1, true, &RecordFiring, &firings);
        timer.AddCountingTimer(1, &RecordCounting, &firings);
        timer.AddMeasurement(true);
    }
    // The record outlives the timer's scope, so a callback run by the destructor would show here.
    EXPECT_TRUE(firings.ids.empty());
    EXPECT_EQ(1, kestle_test::CountRls(capture, "registered timers left: 2\n"));
    EXPECT_EQ(1, kestle_test::CountRls(capture, "registered measurements left: 1\n"));

    capture.Clear();
    { CTimer quiet; }
    EXPECT_EQ(0, kestle_test::RlsCount(capture));
}

TEST(Timer, RemovingAnIdOutsideTheSlotsIsReportedByTheArray) {
    nuk_test::ReportCapture capture;
    CTimer timer;
    EXPECT_EQ(-1, timer.RemoveTimer(0));  // no slots at all
    const int id = timer.AddTimer(10, false, &RecordFiring, nullptr);
    EXPECT_EQ(-1, timer.RemoveTimer(50));
    EXPECT_EQ(-1, timer.RemoveTimer(-1));
    EXPECT_EQ(3, capture.CountFatal("ErrorArrayPtr"));
    // An empty slot within the array gives the same -1 as an outside index, so the count of
    // reports is what tells the two apart.
    EXPECT_EQ(-1, timer.RemoveTimer(1));  // inside the slots, empty: no report
    EXPECT_EQ(3, capture.CountFatal("ErrorArrayPtr"));
    EXPECT_EQ(0, timer.RemoveTimer(id));
}
