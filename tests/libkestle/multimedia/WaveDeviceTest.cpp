// A sound played into OpenAL Soft's wave-file device: the samples that arrive are the tone
// that was played. OpenAL Soft picks its backend once per process, so the test runs in a
// process of its own (a death-test child) with the wave backend configured.

#include <AL/al.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "SoundTestSupport.h"
#include "libkestle/multimedia/NewSoundEngine.h"

namespace {

using namespace sound_test;

uint32_t Le32At(const std::string& s, size_t i) {
    return static_cast<uint8_t>(s[i]) | static_cast<uint8_t>(s[i + 1]) << 8 | static_cast<uint8_t>(s[i + 2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[i + 3])) << 24;
}
uint16_t Le16At(const std::string& s, size_t i) {
    return static_cast<uint16_t>(static_cast<uint8_t>(s[i]) | static_cast<uint8_t>(s[i + 1]) << 8);
}

// Plays a 441 Hz tone of 0.3 s into the wave device and checks the captured file; answers the
// exit code of the child: 0 when the tone arrived.
int PlayIntoWaveFile(const std::string& dir) {
    const std::string capture = dir + "/captured.wav";
    const std::string conf = dir + "/alsoft.conf";
    {
        std::ofstream out(conf);
        out << "[general]\nsample-type = int16\nchannels = stereo\nfrequency = 44100\n[wave]\nfile = " << capture << "\n";
    }
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    setenv("ALSOFT_DRIVERS", "wave", 1);

    nuk::CVirtualFileSystem vfs;
    g_vfs = &vfs;
    const unsigned rate = 22050;
    std::ofstream("tone.wav", std::ios::binary) << PcmWav(1, rate, 16, Bytes(Sine(1, rate, rate * 3 / 10, 441.0, 16000.0)));
    int result = 0;
    {
        CSoundEngine engine;
        if (!engine.Init(nullptr)) return 10;
        const int source = engine.RegisterSource(false);
        const int sound = engine.RegisterSound("tone.wav", true);
        if (!engine.PlaySound(source, sound)) return 11;
        if (!WaitUntil([&] { return engine.GetPlayingCount() == 0; })) result = 12;
        engine.DeregisterSound(sound);
        engine.DeregisterSource(source);
        engine.Close();  // closing the device completes the file
    }
    g_vfs = nullptr;
    if (result != 0) return result;

    std::ifstream in(capture, std::ios::binary);
    const std::string wav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (wav.size() < 12 || wav.compare(0, 4, "RIFF") != 0) return 20;
    unsigned channels = 0, bits = 0, frequency = 0;
    size_t data = 0, dataSize = 0;
    for (size_t at = 12; at + 8 <= wav.size();) {
        const uint32_t size = Le32At(wav, at + 4);
        if (wav.compare(at, 4, "fmt ") == 0) {
            channels = Le16At(wav, at + 10);
            frequency = Le32At(wav, at + 12);
            bits = Le16At(wav, at + 22);
        } else if (wav.compare(at, 4, "data") == 0) {
            data = at + 8;
            dataSize = std::min<size_t>(size, wav.size() - data);
            break;
        }
        at += 8 + size + (size & 1);
    }
    if (bits != 16 || channels != 2 || frequency == 0 || data == 0) return 21;
    // The left channel: its loud part is the tone, with its frequency.
    std::vector<double> left;
    for (size_t i = data; i + 4 <= data + dataSize; i += 4) left.push_back(static_cast<int16_t>(Le16At(wav, i)));
    size_t first = 0, last = 0;
    double peak = 0;
    for (size_t i = 0; i < left.size(); ++i)
        if (std::fabs(left[i]) > 1000) {
            if (first == 0) first = i;
            last = i;
            peak = std::max(peak, std::fabs(left[i]));
        }
    if (peak < 4000) return 22;
    const double seconds = static_cast<double>(last - first) / frequency;
    if (seconds < 0.25 || seconds > 0.35) return 23;
    int crossings = 0;
    for (size_t i = first + 1; i <= last; ++i)
        if ((left[i - 1] < 0) != (left[i] < 0)) ++crossings;
    const double hz = crossings / 2.0 / seconds;
    if (hz < 441.0 * 0.95 || hz > 441.0 * 1.05) return 24;
    return 0;
}

class WaveDeviceTest : public test_support::TempDirTest {};

TEST_F(WaveDeviceTest, APlayedToneArrivesInTheWaveFile) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(PlayIntoWaveFile(root_.string())), testing::ExitedWithCode(0), "");
}

}  // namespace
