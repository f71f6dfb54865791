// The sound buffer cache: sharing by name, recency order, eviction within the budget,
// referenced entries and Unload.

#include <AL/al.h>

#include "SoundTestSupport.h"
#include "libkestle/multimedia/HWBuffersManager.h"

namespace {

using namespace sound_test;

class HWBuffersManagerTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        ASSERT_TRUE(al_.Ok());
    }
    // A mono 8-bit WAV of bytes data bytes.
    void MakeWav(const std::string& name, unsigned bytes) { WriteTestFile(name, PcmWav(1, 8000, 8, std::string(bytes, '\x80'))); }
    ALContext al_;
};

TEST_F(HWBuffersManagerTest, SameNameSameEntry) {
    MakeWav("a.wav", 100);
    CHWBuffersManager cache;
    const int id = cache.Load("a.wav");
    EXPECT_EQ(1, id);
    EXPECT_EQ(id, cache.Load("a.wav"));
    EXPECT_EQ(1, cache.GetEntryCount());
    EXPECT_EQ(100u, cache.GetBytesHeld());
    EXPECT_TRUE(cache.Contains(id));
    EXPECT_TRUE(cache.Contains(0));
    EXPECT_EQ(0u, cache.GetALBuffer(0));
    EXPECT_TRUE(alIsBuffer(cache.GetALBuffer(id)));
    // Names are compared exactly.
    MakeWav("A.wav", 100);
    EXPECT_EQ(2, cache.Load("A.wav"));
}

TEST_F(HWBuffersManagerTest, EvictionFreesFromTheBackOnlyWhatIsNeeded) {
    // Scaled down 100 times: a budget of 100 KiB; A (front) and B (back) hold 100,000 bytes.
    CHWBuffersManager cache;
    cache.SetBudget(100);
    MakeWav("a.wav", 50000);
    MakeWav("b.wav", 50000);
    MakeWav("c.wav", 5000);
    const int a = cache.Load("a.wav");
    const int b = cache.Load("b.wav");
    cache.AddRef(a);
    cache.Release(a);  // a moved to the front, unreferenced again
    EXPECT_EQ(a, cache.GetIdAt(0));
    const int c = cache.Load("c.wav");
    EXPECT_NE(0, c);
    EXPECT_FALSE(cache.Contains(b));
    EXPECT_TRUE(cache.Contains(a));
    EXPECT_EQ(55000u, cache.GetBytesHeld());
    EXPECT_EQ(c, cache.GetIdAt(1));
}

TEST_F(HWBuffersManagerTest, AReferencedEntryAtTheBackStopsEviction) {
    CHWBuffersManager cache;
    cache.SetBudget(1);  // 1024 bytes
    MakeWav("a.wav", 600);
    MakeWav("b.wav", 300);
    MakeWav("c.wav", 600);
    const int a = cache.Load("a.wav");
    const int b = cache.Load("b.wav");
    cache.AddRef(b);  // b to the front, referenced
    cache.AddRef(a);  // a to the front, referenced: order a, b
    cache.Release(a); // a unreferenced but in front of the referenced b
    const int c = cache.Load("c.wav");
    EXPECT_NE(0, c);
    EXPECT_TRUE(cache.Contains(a));
    EXPECT_TRUE(cache.Contains(b));
    EXPECT_EQ(1500u, cache.GetBytesHeld());  // above the budget
}

TEST_F(HWBuffersManagerTest, UnknownTypesAndBadFilesGiveZero) {
    WriteTestFile("x.mp3", "whatever");
    CHWBuffersManager cache;
    EXPECT_EQ(0, cache.Load("x.mp3"));
    const auto messages = console_.Messages();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(MT_ERROR, messages[0].first);
    EXPECT_EQ("\"x.mp3\": unknown sound file type\n", messages[0].second);
    WriteTestFile("bad.wav", PcmWav(1, 8000, 24, "abc"));
    EXPECT_EQ(0, cache.Load("bad.wav"));
    EXPECT_EQ(1, Rls("\"bad.wav\": unsupported wav file format\n"));
    EXPECT_EQ(0, cache.GetEntryCount());
    EXPECT_EQ(0u, cache.GetBytesHeld());
}

TEST_F(HWBuffersManagerTest, UnloadOfAPlayingBufferKeepsItsDataUntilTheLastRelease) {
    MakeWav("a.wav", 4000);
    CHWBuffersManager cache;
    const int id = cache.Load("a.wav");
    const unsigned buffer = cache.GetALBuffer(id);
    ALuint source = 0;
    alGenSources(1, &source);
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcePlay(source);
    cache.AddRef(id);
    cache.Unload(id);
    EXPECT_FALSE(cache.Contains(id));
    EXPECT_EQ(0u, cache.GetBytesHeld());
    EXPECT_TRUE(alIsBuffer(buffer));  // still under the playing source
    EXPECT_EQ(0, RlsTotal());
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
    cache.Release(id);
    EXPECT_FALSE(alIsBuffer(buffer));
    alDeleteSources(1, &source);
    // An unreferenced entry goes at once.
    const int again = cache.Load("a.wav");
    const unsigned second = cache.GetALBuffer(again);
    cache.Unload(again);
    EXPECT_FALSE(alIsBuffer(second));
    EXPECT_EQ(0, cache.GetEntryCount());
    cache.Unload(12345);  // not in the cache: nothing
    EXPECT_EQ(0, RlsTotal());
    cache.AddRef(999);
    EXPECT_EQ(1, Rls("999: invalid hardware buffer id\n"));
}

}  // namespace
