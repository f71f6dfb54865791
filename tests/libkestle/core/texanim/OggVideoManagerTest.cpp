/*
 * Exercises the video manager through its integer handles: a test writes small files of known
 * bytes, registers videos on them, reads and seeks, then checks the returned bytes, the cache's
 * byte count and the text the library printed. A streamed video reads its file, while buffered
 * videos of one file share a collector that holds one cached buffer and one header snapshot; the
 * read position belongs to the video. The tests steer eviction through a fake clock and a lowered
 * cache capacity. Registering loads nothing, so a buffer, or an error about the file, appears at
 * the first read.
 */
#include "libkestle/core/texanim/OggVideoManager.h"
#include "tests/libkestle/core/texanim/TexAnimTestSupport.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace texanim_test;

namespace {

// The fake time the manager sees. It is atomic because the reader threads of the last test advance
// it while the manager may be asking for it from another thread.
std::atomic<unsigned> g_now{0};
unsigned TestClock() { return g_now.load(); }

// Bytes that tell their position: byte i of the file named by seed is (seed + i * 7) & 0xFF.
std::string Pattern(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    // The step 7 is odd, so the bytes repeat only after 256 positions, and a read from an offset
    // wrong by less than that cannot match. With seed 1 the bytes run 1, 8, 15, 22.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((seed + i * 7) & 0xFF);
    return bytes;
}

// Gives every test a fresh manager on the fake clock, so that indices start at 0 and the cache
// count at nothing.
class OggVideoManagerTest : public TexAnimTest {
protected:
    void SetUp() override {
        TexAnimTest::SetUp();
        // The clock is global and outlives the fixture, so a time set by an earlier test in the
        // same process is wiped here.
        g_now = 0;
        registry_ = std::make_unique<COggVideoManager>();
        registry_->SetClock(&TestClock);
    }
    void TearDown() override {
        // The manager goes before the base class cleans up, the reverse of the order in SetUp, so
        // its destructor still runs in the surroundings the base prepared.
        registry_.reset();
        TexAnimTest::TearDown();
    }
    std::string ReadAll(int index, int piece = 1000) {
        std::string bytes;
        std::vector<char> buffer(static_cast<size_t>(piece));
        // Reading starts at the video's current position, not at 0, and ends at the first result
        // of 0 or less. A failed read also returns 0, so a failure shows up as missing bytes when
        // the caller compares the string.
        for (int got; (got = registry_->ReadVideo(index, buffer.data(), piece)) > 0;) bytes.append(buffer.data(), got);
        return bytes;
    }

    std::unique_ptr<COggVideoManager> registry_;
};

}  // namespace

// A buffered video finds the collector of its file in a step, however many files are
// buffered: n videos of n files, and n more of the same files, look at about 2 n collectors,
// not n * n.
TEST_F(OggVideoManagerTest, AVideoFindsItsFilesCollectorInAStep) {
    constexpr int kFiles = 2000;
    std::vector<int> videos;
    const long long before = OggVideoCollectorWork();
    char name[32];
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < kFiles; ++i) {
            std::snprintf(name, sizeof name, "v%i.ogv", i);
            videos.push_back(registry_->RegisterVideo(name, true));
        }
    }
    // 4000 registrations may look at no more than 4000 collectors. A scan through a list would
    // need 0 + 1 + ... + 1999, about two million looks, in the first pass alone.
    EXPECT_LE(OggVideoCollectorWork() - before, 2 * kFiles);
    EXPECT_FALSE(registry_->IsFileInMemory("v7.ogv"));
    for (int video : videos) {
        EXPECT_GE(video, 0);
        registry_->UnregisterVideo(video);
    }
    EXPECT_EQ(0, registry_->GetRegisteredCount());
}

TEST_F(OggVideoManagerTest, TwoBufferedVideosOfOneFileShareOneBuffer) {
    const std::string bytes = Pattern(5000, 1);
    WriteTestFile("a.ogv", bytes);
    const int first = registry_->RegisterVideo("a.ogv", true);
    const int second = registry_->RegisterVideo("a.ogv", true);
    ASSERT_EQ(0, first);
    ASSERT_EQ(1, second);
    EXPECT_EQ(2, registry_->GetRegisteredCount());
    EXPECT_FALSE(registry_->IsFileInMemory("a.ogv"));  // loaded at the first read
    EXPECT_EQ(bytes, ReadAll(first));
    EXPECT_EQ(5000u, registry_->GetCacheUsed());
    // The second video reads the buffer: the file itself is gone by now.
    std::remove("a.ogv");
    EXPECT_EQ(bytes, ReadAll(second, 333));
    EXPECT_EQ(5000u, registry_->GetCacheUsed());

    registry_->UnregisterVideo(first);
    EXPECT_TRUE(registry_->IsFileInMemory("a.ogv"));
    EXPECT_EQ(5000u, registry_->GetCacheUsed());
    registry_->UnregisterVideo(second);
    EXPECT_FALSE(registry_->IsFileInMemory("a.ogv"));
    EXPECT_EQ(0u, registry_->GetCacheUsed());
    EXPECT_EQ(0, registry_->GetRegisteredCount());
    EXPECT_FALSE(Contains(TakeOutput(), "RLS_ASSERT"));
}

// Every spelling that finds one file (letter case, "./", "sub/..", a hard link, a symbolic
// link) buffers it once: its videos share one copy and one header snapshot, kept under the
// first spelling, and each spelling is looked for in the file system once. Another file, and
// a spelling that finds none, stay apart.
TEST_F(OggVideoManagerTest, EverySpellingThatFindsOneFileSharesItsBuffer) {
    const std::string bytes = Pattern(5000, 1);
    WriteTestFile("Clip.ogv", bytes);
    std::filesystem::create_directory("sub");
    std::filesystem::create_hard_link("Clip.ogv", "hard.ogv");
    std::filesystem::create_symlink("Clip.ogv", "soft.ogv");
    // On a case-sensitive file system clip.OGV and SUB/../clip.ogv name nothing by exact case, so
    // they match only if the lookup ignores case for directories as well as files.
    const char* const kSpellings[] = {"Clip.ogv", "clip.OGV", "./Clip.ogv", "./clip.ogv", "sub/../Clip.ogv",
                                      "SUB/../clip.ogv", "hard.ogv", "soft.ogv", "./soft.ogv"};
    constexpr int kRounds = 20;
    const long long lookups = OggVideoFileLookups();
    std::vector<int> videos;
    for (int round = 0; round < kRounds; ++round)
        for (const char* spelling : kSpellings) videos.push_back(registry_->RegisterVideo(spelling, true));
    // 180 registrations, nine lookups: a spelling met again is answered from memory.
    EXPECT_EQ(9, OggVideoFileLookups() - lookups);
    for (const int video : videos) ASSERT_EQ(bytes, ReadAll(video, 777)) << video;
    EXPECT_EQ(5000u, registry_->GetCacheUsed());
    EXPECT_STREQ("Clip.ogv", registry_->GetCollectorName("./soft.ogv").GetText());
    EXPECT_STREQ("Clip.ogv", registry_->GetCollectorName("SOFT.ogv").GetText());
    EXPECT_TRUE(registry_->IsFileInMemory("sub/../hard.ogv"));

    ogg_sync_state sync;
    ogg_sync_init(&sync);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 9);
    std::unique_ptr<SOggVideoHeaderSnapshot> snapshot(SOggVideoHeaderSnapshot::Capture(sync, stream, 12));
    ogg_sync_clear(&sync);
    ogg_stream_clear(&stream);
    ASSERT_NE(nullptr, snapshot);
    // videos[7] was registered as soft.ogv, so a snapshot set through the symbolic link has to
    // reach the videos of the other spellings.
    ASSERT_TRUE(registry_->SetHeaderSnapshot(videos[7], snapshot.get()));
    // Success hands the snapshot to the manager, so the pointer is released only after the
    // assertion; released earlier, it would leak on a refusal.
    const SOggVideoHeaderSnapshot* owned = snapshot.release();
    for (const int video : videos) EXPECT_EQ(owned, registry_->GetHeaderSnapshot(video));

    WriteTestFile("other.ogv", Pattern(300, 2));
    const int other = registry_->RegisterVideo("./other.ogv", true);
    const int missing = registry_->RegisterVideo("./missing.ogv", true);
    EXPECT_EQ(Pattern(300, 2), ReadAll(other));
    EXPECT_EQ(5300u, registry_->GetCacheUsed());
    EXPECT_EQ(nullptr, registry_->GetHeaderSnapshot(other));
    EXPECT_EQ(nullptr, registry_->GetHeaderSnapshot(missing));
    EXPECT_STREQ("", registry_->GetCollectorName("missing.ogv").GetText());

    // The buffer stays while any spelling's video is left, and goes with the last.
    for (size_t i = 0; i + 1 < videos.size(); ++i) registry_->UnregisterVideo(videos[i]);
    EXPECT_EQ(5300u, registry_->GetCacheUsed());
    registry_->UnregisterVideo(videos.back());
    EXPECT_EQ(300u, registry_->GetCacheUsed());
    registry_->UnregisterVideo(other);
    registry_->UnregisterVideo(missing);
    TakeOutput();
}

TEST_F(OggVideoManagerTest, PositionsSeeksAndClosesPerVideo) {
    const std::string bytes = Pattern(100, 3);
    WriteTestFile("a.ogv", bytes);
    for (bool buffered : {false, true}) {
        const int index = registry_->RegisterVideo("a.ogv", buffered);
        char buffer[10];
        EXPECT_EQ(10, registry_->ReadVideo(index, buffer, 10));
        EXPECT_EQ(bytes.substr(0, 10), std::string(buffer, 10));
        EXPECT_EQ(10, registry_->GetVideoPosition(index));
        registry_->SeekVideo(index, 95);
        // From 95 of 100 bytes a request for ten is answered with the five that are left; the read
        // after it returns 0, which marks the end.
        EXPECT_EQ(5, registry_->ReadVideo(index, buffer, 10)) << buffered;
        EXPECT_EQ(bytes.substr(95), std::string(buffer, 5));
        EXPECT_EQ(0, registry_->ReadVideo(index, buffer, 10));
        // Closing puts the position back to 0 but keeps the registration, so the next read starts
        // over from the first byte.
        registry_->CloseVideo(index);
        EXPECT_EQ(0, registry_->GetVideoPosition(index));
        EXPECT_EQ(bytes, ReadAll(index, 7));
        EXPECT_EQ(buffered, registry_->IsBuffered(index));
        registry_->UnregisterVideo(index);
    }
}

TEST_F(OggVideoManagerTest, CacheTakesExactlyItsCapacity) {
    const unsigned capacity = SOggVideoBuffersCache::kCapacity;
    WriteTestFile("big.ogv", std::string(capacity + 1, 'x'));
    WriteTestFile("fits.ogv", std::string(capacity, 'y'));
    const int big = registry_->RegisterVideo("big.ogv", true);
    char buffer[16];
    EXPECT_EQ(0, registry_->ReadVideo(big, buffer, 16));
    // The number in the message is the capacity plus one, so changing kCapacity means changing
    // this text too.
    EXPECT_TRUE(Contains(TakeOutput(),
                         "25000001: requested memory size for allocation is bigger than ogg video buffers cache"));
    const int fits = registry_->RegisterVideo("fits.ogv", true);
    EXPECT_EQ(16, registry_->ReadVideo(fits, buffer, 16));
    EXPECT_EQ(capacity, registry_->GetCacheUsed());
    EXPECT_FALSE(Contains(TakeOutput(), "RLS_ASSERT"));
}

TEST_F(OggVideoManagerTest, TheBufferReadLeastRecentlyIsDroppedFirst) {
    // Room for two buffers of 100 bytes but not for three, so loading a third has to drop one.
    registry_->SetCacheCapacity(250);
    WriteTestFile("a.ogv", Pattern(100, 1));
    WriteTestFile("b.ogv", Pattern(100, 2));
    WriteTestFile("c.ogv", Pattern(100, 3));
    const int a = registry_->RegisterVideo("a.ogv", true);
    const int b = registry_->RegisterVideo("b.ogv", true);
    const int c = registry_->RegisterVideo("c.ogv", true);
    char buffer[10];
    g_now = 10;
    registry_->ReadVideo(a, buffer, 10);
    g_now = 20;
    registry_->ReadVideo(b, buffer, 10);
    g_now = 30;
    registry_->ReadVideo(a, buffer, 10);  // b is now the least recently read
    g_now = 40;
    // c would bring the cache to 300 bytes. b was last read at 20 and a at 30, so b goes, although
    // a was loaded first.
    registry_->ReadVideo(c, buffer, 10);
    EXPECT_TRUE(registry_->IsFileInMemory("a.ogv"));
    EXPECT_FALSE(registry_->IsFileInMemory("b.ogv"));
    EXPECT_TRUE(registry_->IsFileInMemory("c.ogv"));
    EXPECT_EQ(200u, registry_->GetCacheUsed());
    // Reading b again loads it again, at its own position, dropping a (read at 30).
    g_now = 50;
    EXPECT_EQ(10, registry_->ReadVideo(b, buffer, 10));
    EXPECT_EQ(Pattern(100, 2).substr(10, 10), std::string(buffer, 10));
    EXPECT_FALSE(registry_->IsFileInMemory("a.ogv"));
    EXPECT_TRUE(registry_->IsFileInMemory("c.ogv"));
    // Among equal last uses the earliest loaded goes first.
    registry_->SetCacheCapacity(100);
    g_now = 50;
    // With a capacity of 100 a single buffer of this size fits, so a is the only one left in
    // memory after this read.
    EXPECT_EQ(10, registry_->ReadVideo(a, buffer, 10));
    EXPECT_FALSE(registry_->IsFileInMemory("c.ogv"));
    EXPECT_FALSE(registry_->IsFileInMemory("b.ogv"));
    EXPECT_EQ(100u, registry_->GetCacheUsed());
    EXPECT_FALSE(Contains(TakeOutput(), "RLS_ASSERT"));
}

TEST_F(OggVideoManagerTest, FailuresAreReportedAndReadNothing) {
    char buffer[10];
    const int streamed = registry_->RegisterVideo("missing.ogv", false);
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(0, registry_->ReadVideo(streamed, buffer, 10));
        EXPECT_TRUE(Contains(TakeOutput(), "\"missing.ogv\": unable to open ogg video file")) << attempt;
    }
    const int buffered = registry_->RegisterVideo("missing.ogv", true);
    EXPECT_EQ(0, registry_->ReadVideo(buffered, buffer, 10));
    EXPECT_TRUE(Contains(TakeOutput(), "\"missing.ogv\": unable to open file"));

    WriteTestFile("a.ogv", Pattern(20, 1));
    const int a = registry_->RegisterVideo("a.ogv", true);
    // 21 lies beyond the 20 bytes and is refused with a message. 20 is the end itself, a valid
    // position with nothing left, and reads 0 without an assertion.
    registry_->SeekVideo(a, 21);
    EXPECT_EQ(0, registry_->ReadVideo(a, buffer, 10));
    EXPECT_TRUE(Contains(TakeOutput(), "invalid position in ogg video buffer"));
    registry_->SeekVideo(a, 20);
    EXPECT_EQ(0, registry_->ReadVideo(a, buffer, 10));
    EXPECT_FALSE(Contains(TakeOutput(), "RLS_ASSERT"));

    // Indices outside the list or unregistered do nothing.
    for (int bad : {-1, 99}) {
        EXPECT_EQ(0, registry_->ReadVideo(bad, buffer, 10));
        EXPECT_FALSE(registry_->IsBuffered(bad));
        EXPECT_EQ(0, registry_->GetVideoPosition(bad));
    }
    registry_->UnregisterVideo(streamed);
    EXPECT_EQ(2, registry_->GetRegisteredCount());
    registry_->UnregisterVideo(streamed);
    EXPECT_EQ(2, registry_->GetRegisteredCount());
    EXPECT_EQ(0, registry_->ReadVideo(streamed, buffer, 10));
    // Indices are not reused.
    EXPECT_EQ(3, registry_->RegisterVideo("a.ogv", false));
}

TEST_F(OggVideoManagerTest, HeaderSnapshotIsSetOncePerBufferedFile) {
    WriteTestFile("a.ogv", Pattern(20, 1));
    const int streamed = registry_->RegisterVideo("a.ogv", false);
    const int first = registry_->RegisterVideo("a.ogv", true);
    const int second = registry_->RegisterVideo("a.ogv", true);
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    // ogg_sync_buffer lends space to write to, and the bytes count only once ogg_sync_wrote is
    // told their number; without that call fill would stay 0 and the snapshot hold no data.
    char* in = ogg_sync_buffer(&sync, 5);
    std::memcpy(in, "Hello", 5);
    ogg_sync_wrote(&sync, 5);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 9);
    std::unique_ptr<SOggVideoHeaderSnapshot> snapshot(SOggVideoHeaderSnapshot::Capture(sync, stream, 1234));
    ASSERT_NE(nullptr, snapshot);
    std::unique_ptr<SOggVideoHeaderSnapshot> other(SOggVideoHeaderSnapshot::Capture(sync, stream, 1));

    // A streamed video has no shared collector to hold a snapshot. A refused snapshot stays with
    // the caller, so the same pointer can be offered again below.
    EXPECT_FALSE(registry_->SetHeaderSnapshot(streamed, snapshot.get()));
    EXPECT_FALSE(registry_->HasHeaderSnapshot(second));
    ASSERT_TRUE(registry_->SetHeaderSnapshot(first, snapshot.get()));
    SOggVideoHeaderSnapshot* owned = snapshot.release();
    EXPECT_TRUE(registry_->HasHeaderSnapshot(second));
    EXPECT_EQ(owned, registry_->GetHeaderSnapshot(second));
    EXPECT_FALSE(registry_->SetHeaderSnapshot(second, other.get()));
    // The snapshot outlives its videos.
    registry_->UnregisterVideo(first);
    registry_->UnregisterVideo(second);
    const int third = registry_->RegisterVideo("a.ogv", true);
    EXPECT_EQ(owned, registry_->GetHeaderSnapshot(third));

    // Restoring gives independent copies of the state.
    ogg_sync_state restoredSync;
    ogg_sync_init(&restoredSync);
    ogg_stream_state restoredStream;
    ogg_stream_init(&restoredStream, 1);
    ASSERT_TRUE(owned->Restore(&restoredSync, &restoredStream));
    EXPECT_EQ(9, restoredStream.serialno);
    EXPECT_EQ(5, restoredSync.fill);
    // Both states are cleared below and libogg frees their data, so a shared pointer would be
    // freed twice.
    EXPECT_NE(sync.data, restoredSync.data);
    EXPECT_EQ(0, std::memcmp(restoredSync.data, "Hello", 5));
    EXPECT_EQ(1234, owned->position);
    ogg_sync_clear(&restoredSync);
    ogg_stream_clear(&restoredStream);
    ogg_sync_clear(&sync);
    ogg_stream_clear(&stream);
}

// Several decoders reading buffered files at once through a cache too small for them all:
// every read sees its own file's bytes, and no buffer is freed while it is being copied
// (the sanitizers would see it).
TEST_F(OggVideoManagerTest, ConcurrentReadersWithEvictions) {
    constexpr int kFiles = 4;
    constexpr size_t kSize = 20000;
    // Two of the four files fit, with 10 bytes to spare, so the readers keep pushing out each
    // other's buffers.
    registry_->SetCacheCapacity(2 * kSize + 10);
    std::vector<std::string> contents;
    std::vector<int> indices;
    for (int f = 0; f < kFiles; ++f) {
        const std::string name = "f" + std::to_string(f) + ".ogv";
        contents.push_back(Pattern(kSize, static_cast<unsigned>(f * 31)));
        WriteTestFile(name, contents.back());
        // A file gets two videos in a row, so entries 2f and 2f + 1 of indices read file f; the
        // threads rely on this when they take contents[t / 2].
        indices.push_back(registry_->RegisterVideo(nuk::CStr(name.c_str()), true));
        indices.push_back(registry_->RegisterVideo(nuk::CStr(name.c_str()), true));
    }
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (size_t t = 0; t < indices.size(); ++t) {
        // t is captured by value because the loop changes it while the thread runs; the rest is
        // captured by reference and lives until the threads are joined.
        threads.emplace_back([&, t] {
            const int index = indices[t];
            const std::string& expected = contents[t / 2];
            char buffer[1500];
            for (int pass = 0; pass < 15; ++pass) {
                registry_->SeekVideo(index, 0);
                size_t at = 0;
                for (int got; (got = registry_->ReadVideo(index, buffer, sizeof buffer)) > 0; at += size_t(got)) {
                    // Moving the time after a read keeps changing which buffer is the oldest.
                    g_now.fetch_add(1);
                    if (expected.compare(at, size_t(got), buffer, size_t(got)) != 0) ++mismatches;
                }
                // A failed read returns 0 and ends the inner loop, so the length is checked as
                // well as the bytes.
                if (at != kSize) ++mismatches;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(0, mismatches.load());
    EXPECT_LE(registry_->GetCacheUsed(), 2 * kSize + 10);
    for (int index : indices) registry_->UnregisterVideo(index);
    EXPECT_EQ(0u, registry_->GetCacheUsed());
    EXPECT_FALSE(Contains(TakeOutput(), "RLS_ASSERT"));
}
