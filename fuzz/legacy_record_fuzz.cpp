// Fuzz target: the older build's GUI slideshow record files (the record, its ticks with their
// messages, sounds and input states) in either stream form, read by the window manager that
// replays them.
//
// Invariants checked beyond crashes: a load answers 0 or -1 and keeps only whole ticks, each
// at its position, with a frame time of 0 or more, the mouse within the manager's limits and
// only messages the manager takes (an input update always with its state); a record that loads
// writes out in both forms and reads back as the same ticks with the same seed.

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "fuzz/ModelFuzzSupport.h"
#include "legacy/LegacyProfile.h"
#include "legacy/LegacyWndManager.h"
#include "libkestle/core/app/BuildProfile.h"
#include "libkestle/core/streams/SaveStream.h"

namespace {

using fuzz::WorkPath;

bool IsMouseInRange(long long x, long long y) {
    const long long limit = CLegacyGUIWndManager::kMouseLimit;
    return x >= -limit && x <= limit && y >= -limit && y <= limit;
}

// The desktop's messages and the synchro point: 1-7, 9-16, 21 and 22.
bool IsTakenKind(int kind) {
    return (kind >= 1 && kind <= 16 && kind != 8) || kind == 21 || kind == 22;
}

std::string Describe(const nuk::CVector<SGUIRecordedTick>& ticks) {
    std::ostringstream out;
    for (const SGUIRecordedTick& tick : ticks) {
        out << tick.tickIndex << " " << tick.frameTime << " " << tick.mouseX << " " << tick.mouseY << ":";
        for (const CGUIRecordedMessage& m : tick.messages) {
            out << " " << m.GetKind() << "," << m.GetA() << "," << m.GetB() << "," << m.GetC();
            if (const SVirtualInputDevice* input = m.GetInputState()) {
                out << "@" << input->mouseX << "," << input->mouseY;
                for (int key = 0; key < SVirtualInputDevice::kKeyCount; ++key) out << int(input->keys[key]);
            }
        }
        for (const nuk::CStr& sound : tick.soundNames) out << " '" << sound.GetText() << "'";
        out << "\n";
    }
    return out.str();
}

void CheckTicks(const nuk::CVector<SGUIRecordedTick>& ticks) {
    for (unsigned i = 0; i < ticks.Size(); ++i) {
        const SGUIRecordedTick& tick = ticks[i];
        FUZZ_CHECK(tick.tickIndex == static_cast<int>(i), "a tick sits at its position");
        FUZZ_CHECK(tick.frameTime >= 0, "frame times are never negative");
        FUZZ_CHECK(IsMouseInRange(tick.mouseX, tick.mouseY), "a tick's mouse lies within the limits");
        FUZZ_CHECK(tick.messages.Size() <= CLegacyGUIWndManager::kEndlessCycleGuard, "ticks hold a bounded count");
        for (const CGUIRecordedMessage& m : tick.messages) {
            FUZZ_CHECK(IsTakenKind(m.GetKind()), "only messages the manager takes");
            FUZZ_CHECK((m.GetKind() == 4) == (m.GetInputState() != nullptr), "an input update carries its state");
            if (m.GetInputState() != nullptr)
                FUZZ_CHECK(IsMouseInRange(m.GetInputState()->mouseX, m.GetInputState()->mouseY),
                           "a recorded input state lies within the limits");
        }
    }
}

std::string SaveToFile(const CLegacyGUIWndManager& from, bool binary) {
    const std::string path = WorkPath(binary ? "again.bin" : "again.txt");
    std::unique_ptr<SaveStream> stream(CreateSaveStream(&fuzz::FileSystem(), nuk::CStr(path.c_str()), binary, false));
    SaveGUIRecord(stream.get(), from.GetRecordSeed(), from.GetInput(), from.GetReplayTicks());
    FUZZ_CHECK(stream->Close() == 0, "a record writes out");
    return path;
}

// A small record written by the engine's writer.
std::string SeedRecord(bool binary) {
    SVirtualInputDevice input;
    input.mouseX = 10;
    input.mouseY = 20;
    input.keys[65] = 1;
    nuk::CVector<SGUIRecordedTick> ticks;
    SGUIRecordedTick first;
    first.frameTime = 16;
    first.mouseX = 10;
    first.mouseY = 20;
    first.messages.Insert(first.messages.end(), 1, CGUIRecordedMessage(7, 3, -2, 0));
    CGUIRecordedMessage update(4, 0, 0, 0);
    update.SetInputState(input);
    first.messages.Insert(first.messages.end(), 1, update);
    first.messages.Insert(first.messages.end(), 1, CGUIRecordedMessage(14, 65 | ('a' << 16), 1, 0));
    first.soundNames.Insert(first.soundNames.end(), 1, nuk::CStr("click.wav"));
    ticks.Insert(ticks.end(), 1, first);
    SGUIRecordedTick second;
    second.frameTime = 33;
    second.tickIndex = 1;
    second.messages.Insert(second.messages.end(), 1, CGUIRecordedMessage(22, 1, 0, 0));
    ticks.Insert(ticks.end(), 1, second);
    const std::string path = WorkPath("seed");
    {
        std::unique_ptr<SaveStream> stream(CreateSaveStream(&fuzz::FileSystem(), nuk::CStr(path.c_str()), binary, false));
        SaveGUIRecord(stream.get(), 5, input, ticks);
        stream->Close();
    }
    std::string bytes = fuzz::ReadWholeFile(path);
    fuzz::ClearWork();
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    fuzz::FileSystem();
    // The older build's manager, as Morvane-legacy makes it (no music engine).
    static const bool legacyProfile = (SetBuildProfile(LegacyBuildProfile()), true);
    (void)legacyProfile;
    const std::string input = WorkPath("input.rec");
    fuzz::WriteWholeFile(input, data, size);
    {
        CLegacyGUIWndManager manager;
        const int result = manager.LoadRecordingFile(input.c_str());
        FUZZ_CHECK(result == 0 || result == -1, "a load answers 0 or -1");
        CheckTicks(manager.GetReplayTicks());
        if (result == 0) {
            const std::string read = Describe(manager.GetReplayTicks());
            const unsigned seed = manager.GetRecordSeed();
            for (const bool binary : {false, true}) {
                CLegacyGUIWndManager again;
                FUZZ_CHECK(again.LoadRecordingFile(SaveToFile(manager, binary).c_str()) == 0, "a written record loads");
                FUZZ_CHECK(Describe(again.GetReplayTicks()) == read, "a written record reads back alike");
                FUZZ_CHECK(again.GetRecordSeed() == seed, "the seed reads back");
            }
        }
    }
    fuzz::ClearWork();
    return 0;
}

void fuzz::WriteSeeds(fuzz::SeedSink& sink) {
    sink.Add("text", SeedRecord(false));
    sink.Add("binary", SeedRecord(true));
}
