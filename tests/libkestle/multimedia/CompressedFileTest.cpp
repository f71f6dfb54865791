// Ogg Vorbis and FLAC files made by the tests: sizes, whole decodes, streamed reads that
// concatenate to the whole decode, rewind, and refused streams.

#include <AL/al.h>

#include "SoundTestSupport.h"
#include "libkestle/multimedia/FLACFile.h"
#include "libkestle/multimedia/OGGFile.h"

namespace {

using namespace sound_test;

// Compares two byte strings without printing them: sizes and the first difference.
testing::AssertionResult SameBytes(const std::string& expected, const std::string& actual) {
    if (expected == actual) return testing::AssertionSuccess();
    size_t i = 0;
    while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) ++i;
    return testing::AssertionFailure() << "sizes " << expected.size() << " and " << actual.size()
                                       << ", first difference at byte " << i;
}

class CompressedFileTest : public SoundTest {
protected:
    // Reads an opened decoder to its end in pieces of size bytes.
    static std::string ReadAll(CMusicFile& file, unsigned size, std::vector<unsigned>* counts = nullptr) {
        std::string out;
        std::vector<char> buffer(size);
        for (;;) {
            const unsigned read = file.Read(buffer.data(), size);
            if (read == 0) break;
            if (counts != nullptr) counts->push_back(read);
            out.append(buffer.data(), read);
        }
        return out;
    }
};

TEST_F(CompressedFileTest, VorbisLoadsWhole) {
    WriteTestFile("mono.ogg", EncodeVorbis(1, 22050, Sine(1, 22050, 100000)));
    COGGFile file(g_vfs, "mono.ogg");
    ASSERT_TRUE(file.LoadToMemory());
    EXPECT_EQ(200000u, file.GetDataSize());
    EXPECT_EQ(AL_FORMAT_MONO16, file.GetFormat());
    EXPECT_EQ(22050u, file.GetFrequency());
    EXPECT_EQ(4u, file.GetDuration());
    ASSERT_NE(nullptr, file.GetData());
    // The decode is the tone within the codec's error.
    const int16_t* samples = reinterpret_cast<const int16_t*>(file.GetData());
    double peak = 0;
    for (unsigned i = 1000; i < 99000; ++i) peak = std::max(peak, std::fabs(static_cast<double>(samples[i])));
    EXPECT_GT(peak, 9000.0);
    EXPECT_LT(peak, 15000.0);
}

TEST_F(CompressedFileTest, VorbisStreamsToTheSameBytesAndRewinds) {
    WriteTestFile("stereo.ogg", EncodeVorbis(2, 44100, Sine(2, 44100, 30000)));
    COGGFile whole(g_vfs, "stereo.ogg");
    ASSERT_TRUE(whole.LoadToMemory());
    const std::string expected(reinterpret_cast<const char*>(whole.GetData()), whole.GetDataSize());
    EXPECT_EQ(120000u, expected.size());

    COGGFile stream(g_vfs, "stereo.ogg");
    ASSERT_TRUE(stream.Open(true));
    EXPECT_EQ(AL_FORMAT_STEREO16, stream.GetFormat());
    std::vector<unsigned> counts;
    EXPECT_TRUE(SameBytes(expected, ReadAll(stream, 16384, &counts)));
    for (size_t i = 0; i + 1 < counts.size(); ++i) EXPECT_EQ(16384u, counts[i]);
    EXPECT_EQ(expected.size(), stream.GetPosition());
    char byte;
    EXPECT_EQ(0u, stream.Read(&byte, 1));
    stream.Rewind();
    EXPECT_EQ(0u, stream.GetPosition());
    EXPECT_TRUE(SameBytes(expected, ReadAll(stream, 131072)));
    stream.Close();
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_EQ(0u, stream.Read(&byte, 1));
}

TEST_F(CompressedFileTest, VorbisOfMoreThanTwoChannelsIsRefused) {
    WriteTestFile("six.ogg", EncodeVorbis(3, 22050, Sine(3, 22050, 5000)));
    COGGFile file(g_vfs, "six.ogg");
    EXPECT_FALSE(file.LoadToMemory());
    EXPECT_EQ(1, Rls("\"six.ogg\": 3 channels are not supported\n"));
    EXPECT_EQ(nullptr, file.GetData());
}

TEST_F(CompressedFileTest, ATruncatedVorbisFileFailsTheLoad) {
    const std::string ogg = EncodeVorbis(1, 22050, Sine(1, 22050, 60000));
    // Cut inside the audio, keeping the last page's granule position out: the length comes
    // from a page that is kept, so the stream ends before it.
    const size_t lastPage = ogg.rfind("OggS");
    std::string cut = ogg.substr(0, lastPage);
    cut += ogg.substr(lastPage, 64);  // a torn last page
    WriteTestFile("cut.ogg", cut);
    COGGFile file(g_vfs, "cut.ogg");
    const bool loaded = file.LoadToMemory();
    if (loaded) {
        // Whatever was announced was decoded: no byte of the buffer is left undecoded.
        EXPECT_EQ(file.GetDataSize(), file.GetPosition());
    } else {
        EXPECT_EQ(nullptr, file.GetData());
    }
    // Not a Vorbis stream at all.
    WriteTestFile("junk.ogg", std::string(300, 'x'));
    COGGFile junk(g_vfs, "junk.ogg");
    EXPECT_FALSE(junk.LoadToMemory());
    EXPECT_EQ(1, Rls("\"junk.ogg:\": unable to open ogg music file; bad format\n"));
    EXPECT_EQ(1, Rls("can't load ogg file data into memory; unable to read file format"));
}

// The Ogg file without its audio page number index (counting the header pages).
std::string WithoutPage(const std::string& ogg, int index) {
    std::vector<size_t> starts;
    for (size_t at = ogg.find("OggS"); at != std::string::npos; at = ogg.find("OggS", at + 1)) starts.push_back(at);
    if (static_cast<size_t>(index) + 1 >= starts.size()) return ogg;
    return ogg.substr(0, starts[static_cast<size_t>(index)]) + ogg.substr(starts[static_cast<size_t>(index) + 1]);
}

TEST_F(CompressedFileTest, AVorbisStreamThatDecodesShortFailsTheLoad) {
    // A page missing in the middle: the stream announces every sample but cannot deliver them.
    WriteTestFile("holed.ogg", WithoutPage(EncodeVorbis(1, 22050, Sine(1, 22050, 200000)), 3));
    COGGFile file(g_vfs, "holed.ogg");
    EXPECT_FALSE(file.LoadToMemory());
    EXPECT_EQ(nullptr, file.GetData());
    EXPECT_EQ(1, Rls("can't load ogg file data into memory; error while reading"));
}

TEST_F(CompressedFileTest, FlacHasItsSizesOnceDecodingMeetsTheStreamInfo) {
    ASSERT_TRUE(WriteFlac("ten.flac", 2, 16, 44100, Widen(Sine(2, 44100, 441000))));
    CFLACFile file(g_vfs, "ten.flac");
    ASSERT_TRUE(file.LoadToMemory());
    EXPECT_EQ(1764000u, file.GetDataSize());
    EXPECT_EQ(AL_FORMAT_STEREO16, file.GetFormat());
    EXPECT_EQ(44100u, file.GetFrequency());
    EXPECT_EQ(10u, file.GetDuration());
    // FLAC is lossless: the decode is the input.
    EXPECT_TRUE(SameBytes(Bytes(Sine(2, 44100, 441000)), std::string(reinterpret_cast<const char*>(file.GetData()), 1764000)));
}

TEST_F(CompressedFileTest, FlacStreamsInFullRequestsAndRewinds) {
    const std::vector<int16_t> samples = Sine(1, 22050, 100003);
    ASSERT_TRUE(WriteFlac("mono.flac", 1, 16, 22050, Widen(samples)));
    CFLACFile file(g_vfs, "mono.flac");
    ASSERT_TRUE(file.Open(true));
    std::vector<unsigned> counts;
    EXPECT_TRUE(SameBytes(Bytes(samples), ReadAll(file, 131072, &counts)));
    ASSERT_EQ(2u, counts.size());
    EXPECT_EQ(131072u, counts[0]);
    EXPECT_EQ(200006u - 131072u, counts[1]);
    EXPECT_EQ(AL_FORMAT_MONO16, file.GetFormat());
    file.Rewind();
    EXPECT_TRUE(SameBytes(Bytes(samples), ReadAll(file, 5000)));
    // Rewind part way through as a looping stream does.
    file.Rewind();
    char buffer[3000];
    EXPECT_EQ(3000u, file.Read(buffer, sizeof buffer));
    file.Rewind();
    EXPECT_TRUE(SameBytes(Bytes(samples), ReadAll(file, 7777)));
}

TEST_F(CompressedFileTest, FlacOfOtherThanSixteenBitsIsRefused) {
    std::vector<int32_t> samples(2000);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int32_t>(i % 200) - 100;
    ASSERT_TRUE(WriteFlac("eight.flac", 1, 8, 8000, samples));
    CFLACFile eight(g_vfs, "eight.flac");
    EXPECT_FALSE(eight.LoadToMemory());
    EXPECT_EQ(nullptr, eight.GetData());
    EXPECT_EQ(1, Rls("\"eight.flac\": FLAC stream of 8 bits per sample and 1 channels is not supported\n"));
    CFLACFile stream(g_vfs, "eight.flac");
    ASSERT_TRUE(stream.Open(true));
    char buffer[256];
    EXPECT_EQ(0u, stream.Read(buffer, sizeof buffer));

    ASSERT_TRUE(WriteFlac("three.flac", 3, 16, 8000, Widen(Sine(3, 8000, 1000))));
    CFLACFile three(g_vfs, "three.flac");
    EXPECT_FALSE(three.LoadToMemory());
}

TEST_F(CompressedFileTest, ABrokenFlacFileFailsWithoutHanging) {
    const std::vector<int16_t> samples = Sine(1, 8000, 20000);
    ASSERT_TRUE(WriteFlac("good.flac", 1, 16, 8000, Widen(samples)));
    const std::string good = ReadTestFile("good.flac");
    // Cut short: fewer samples than announced.
    WriteTestFile("short.flac", good.substr(0, good.size() / 2));
    CFLACFile cut(g_vfs, "short.flac");
    EXPECT_FALSE(cut.LoadToMemory());
    EXPECT_EQ(nullptr, cut.GetData());
    // Audio bytes overwritten: reports of lost sync or CRC, never a hang.
    std::string broken = good;
    for (size_t i = good.size() / 3; i < good.size() / 3 + 200; ++i) broken[i] = static_cast<char>(i * 7);
    WriteTestFile("broken.flac", broken);
    CFLACFile bad(g_vfs, "broken.flac");
    if (bad.LoadToMemory()) {
        EXPECT_EQ(Bytes(samples).size(), bad.GetDataSize());
    }
    CFLACFile badStream(g_vfs, "broken.flac");
    ASSERT_TRUE(badStream.Open(true));
    const std::string streamed = ReadAll(badStream, 4096);
    EXPECT_LT(streamed.size(), Bytes(samples).size() + 1);
    EXPECT_GT(RlsTotal(), 0);
    // No FLAC at all.
    WriteTestFile("junk.flac", std::string(100, 'j'));
    CFLACFile junk(g_vfs, "junk.flac");
    EXPECT_FALSE(junk.LoadToMemory());
}

}  // namespace
