// WAV files and the decoder interface: extensions, header table, chunk walk, streaming,
// in-memory loads and refused files.

#include <AL/al.h>

#include "SoundTestSupport.h"
#include "libkestle/multimedia/WAVFile.h"

namespace {

using namespace sound_test;

// The type comes from the name alone; no file is opened. The last dot after the last separator
// decides, with slash and backslash both counting as separators and letter case ignored. The
// extension must match whole: a.b.ogg is an OGG file, x.wave and dir.wav/file are unknown.
TEST(MusicFileTypeTest, ExtensionAfterTheLastSeparatorDecides) {
    const struct {
        const char* name;
        int type;
    } cases[] = {
        {"a.wav", MFT_WAV},      {"A.WAV", MFT_WAV},         {"music/x.OGG", MFT_OGG}, {"x.Ogg", MFT_OGG},
        {"x.flac", MFT_FLAC},    {"x.FlAc", MFT_FLAC},       {"x.wave", MFT_UNKNOWN},  {"noext", MFT_UNKNOWN},
        {"dir.wav/file", MFT_UNKNOWN}, {"dir.ogg\\file", MFT_UNKNOWN}, {"a.b.ogg", MFT_OGG}, {"", MFT_UNKNOWN},
        {"x.", MFT_UNKNOWN},
    };
    for (const auto& c : cases) EXPECT_EQ(c.type, GetMusicFileType(c.name)) << c.name;
}

class WAVFileTest : public SoundTest {
protected:
    // Opens name as a stream; the decoder is kept in file_.
    bool OpenStream(const std::string& name) {
        file_ = std::make_unique<CWAVFile>(g_vfs, name.c_str());
        return file_->Open(true);
    }
    void TearDown() override {
        file_.reset();
        SoundTest::TearDown();
    }
    std::unique_ptr<CWAVFile> file_;
};

TEST_F(WAVFileTest, HeaderTableGivesTheOpenALFormat) {
    ALContext al;  // the IMA4 formats are asked of OpenAL
    ASSERT_TRUE(al.Ok());
    // Format 0 marks a refused file. Tag 1 passes with 8 or 16 bits and one or two channels; tag
    // 0xFFFE passes with 4 bits and one or two channels, as IMA4.
    const struct {
        unsigned tag, channels, bits;
        int format;
    } cases[] = {
        {1, 1, 8, AL_FORMAT_MONO8},     {1, 1, 16, AL_FORMAT_MONO16},   {1, 2, 8, AL_FORMAT_STEREO8},
        {1, 2, 16, AL_FORMAT_STEREO16}, {1, 1, 24, 0},                  {1, 3, 16, 0},
        {1, 2, 12, 0},                  {0xFFFE, 1, 4, 0x1300},         {0xFFFE, 2, 4, 0x1301},
        {0xFFFE, 1, 16, 0},             {0xFFFE, 3, 4, 0},              {3, 1, 32, 0},
    };
    for (const auto& c : cases) {
        WriteTestFile("t.wav", Riff(Chunk("fmt ", FmtPayload(c.tag, c.channels, 22050, c.bits)) + Chunk("data", "abcd")));
        CWAVFile file(g_vfs, "t.wav");
        const bool good = file.Open(true);
        EXPECT_EQ(c.format != 0, good) << c.tag << " " << c.channels << " " << c.bits;
        EXPECT_EQ(c.format, file.GetFormat()) << c.tag << " " << c.channels << " " << c.bits;
        // A refused file can still have its header fields set: tag 1 with 24 bits keeps its tag
        // and frequency though the format is 0, while tag 3 leaves the tag at 0.
        EXPECT_EQ(c.tag == 1 || c.tag == 0xFFFEu ? static_cast<int>(c.tag) : 0, file.GetFormatTag());
        if (c.tag != 3) {
            EXPECT_EQ(22050u, file.GetFrequency());
        }
    }
}

TEST_F(WAVFileTest, StreamedStereoFileHasItsDurationAndLength) {
    WriteTestFile("long.wav", PcmWav(2, 44100, 16, std::string(1764000, '\x01')));
    ASSERT_TRUE(OpenStream("long.wav"));
    // 44100 frames of 2 channels and 2 bytes are 176400 bytes a second, and 1764000 / 176400 = 10.
    // GetDuration and GetRemainingTime count seconds, GetLength milliseconds; nothing has been
    // read yet, so the whole time remains.
    EXPECT_EQ(1764000u, file_->GetDataSize());
    EXPECT_EQ(10u, file_->GetDuration());
    EXPECT_EQ(10000, file_->GetLength());
    EXPECT_TRUE(file_->IsStereo());
    EXPECT_TRUE(file_->Is16Bit());
    EXPECT_EQ(10u, file_->GetRemainingTime());
    nuk::CStr info;
    file_->GetInfoText(info);
    EXPECT_STREQ("file name: long.wav\ndata size: 1764000 B\nfrequency: 44100 Hz\ntime: 0:10\n", info.GetText());
}

TEST_F(WAVFileTest, DataBeforeFormatAndOddChunksAreWalked) {
    // "data" first, then an odd-sized chunk with its pad byte, then "fmt ".
    WriteTestFile("odd.wav", Riff(Chunk("data", "ABCDEF") + Chunk("smpl", "xyz") + Chunk("LIST", "q") +
                                  Chunk("fmt ", FmtPayload(1, 1, 8000, 8))));
    // The walk has to remember where the data lies and go on until it finds the format. Both
    // chunks between have odd sizes, 3 and 1; without skipping their pad bytes the next chunk id
    // would be read one byte off.
    ASSERT_TRUE(OpenStream("odd.wav"));
    EXPECT_EQ(AL_FORMAT_MONO8, file_->GetFormat());
    char buffer[16] = {};
    // Sixteen bytes are asked for and 6 come: reading ends with the data chunk, not with the file,
    // or the next chunk header would be played as sound.
    EXPECT_EQ(6u, file_->Read(buffer, sizeof buffer));
    EXPECT_EQ("ABCDEF", std::string(buffer, 6));
    EXPECT_EQ(0u, file_->Read(buffer, sizeof buffer));
    file_->Rewind();
    EXPECT_EQ(4u, file_->Read(buffer, 4));
    EXPECT_EQ("ABCD", std::string(buffer, 4));
    file_->Close();
    EXPECT_EQ(0u, file_->Read(buffer, 4));
}

TEST_F(WAVFileTest, LoadToMemoryCopiesTheDataAndSetsNoDuration) {
    WriteTestFile("m.wav", PcmWav(1, 11025, 16, Bytes({1, -2, 3, -4})));
    CWAVFile file(g_vfs, "m.wav");
    ASSERT_TRUE(file.LoadToMemory());
    EXPECT_EQ(8u, file.GetDataSize());
    EXPECT_EQ(0u, file.GetDuration());
    ASSERT_NE(nullptr, file.GetData());
    EXPECT_EQ(Bytes({1, -2, 3, -4}), std::string(reinterpret_cast<const char*>(file.GetData()), 8));
    // The file is closed once its bytes are in memory; GetData works without it.
    EXPECT_FALSE(file.IsOpen());
}

TEST_F(WAVFileTest, ChunksThatDoNotLieWholeInTheFileAreRefused) {
    // A data chunk claiming more bytes than the file holds: both paths refuse it.
    std::string wav = PcmWav(1, 8000, 8, "abcdefgh");
    // Drops 4 of the 8 data bytes while the size field still says 8.
    const std::string cut = wav.substr(0, wav.size() - 4);
    WriteTestFile("cut.wav", cut);
    CWAVFile memory(g_vfs, "cut.wav");
    EXPECT_FALSE(memory.LoadToMemory());
    EXPECT_EQ(nullptr, memory.GetData());
    EXPECT_FALSE(OpenStream("cut.wav"));
    // A data chunk whose size field is near 4 GB.
    std::string huge = Riff(Chunk("fmt ", FmtPayload(1, 1, 8000, 8)) + "data" + std::string("\xF0\xFF\xFF\xFF", 4) + "ab");
    // The size is 0xFFFFFFF0. Added to an offset of, say, 44 in 32 bits it would wrap to 28 and
    // seem to fit, so the size has to be compared with the bytes left in the file.
    WriteTestFile("huge.wav", huge);
    CWAVFile hugeFile(g_vfs, "huge.wav");
    EXPECT_FALSE(hugeFile.LoadToMemory());
    EXPECT_FALSE(OpenStream("huge.wav"));
}

TEST_F(WAVFileTest, BadFilesAreRefusedWithoutCrashing) {
    const std::string cases[] = {
        "",
        "RIFF",
        Riff(""),
        Riff(Chunk("fmt ", FmtPayload(1, 1, 8000, 8))),                // no data
        Riff(Chunk("data", "abcd")),                                   // no format
        Riff(Chunk("fmt ", "short") + Chunk("data", "abcd")),          // format chunk too short
        std::string("RIFF\x01\x00\x00\x00WAVE", 12) + Chunk("fmt ", FmtPayload(1, 1, 8000, 8)),  // tiny RIFF size
    };
    int i = 0;
    for (const std::string& bytes : cases) {
        const std::string name = "bad" + std::to_string(i++) + ".wav";
        WriteTestFile(name, bytes);
        CWAVFile file(g_vfs, name.c_str());
        // Loading to memory and streaming are separate paths, so both are tried on the same bytes.
        EXPECT_FALSE(file.LoadToMemory()) << name;
        EXPECT_FALSE(OpenStream(name)) << name;
    }
    CWAVFile missing(g_vfs, "missing.wav");
    // FileExists just answers; the one message counted below comes from Open.
    EXPECT_FALSE(missing.FileExists());
    EXPECT_FALSE(missing.Open(true));
    EXPECT_EQ(1, capture_->CountFatal("\"missing.wav\": can't open wav file\n"));
}

}  // namespace
