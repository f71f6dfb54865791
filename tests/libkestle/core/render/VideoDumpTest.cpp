#include "libkestle/core/render/VideoDump.h"

#include <gtest/gtest.h>

#include <FreeImage.h>
#include <GL/gl.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "NUK/ReportCapture.h"
#include "libkestle/ReportHelpers.h"
#include "libkestle/core/render/JpegFile.h"
#include "libkestle/core/render/TgaWriter.h"
#include "RenderTestSupport.h"
#include "support/WaitUntil.h"

namespace {

using render_test::ManualClock;
using render_test::RenderTest;

class TgaWriterTest : public test_support::TempDirTest {};

TEST_F(TgaWriterTest, TwoByTwoRedImageIsThirtyBytes) {
    CTgaWriter writer(2, 2, 24, 255, 0, 0);
    ASSERT_EQ(0, writer.Save("red.tga"));
    const std::string expected = std::string("\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x02\x00\x18\x00", 18) +
                                 std::string("\x00\x00\xff\x00\x00\xff\x00\x00\xff\x00\x00\xff", 12);
    EXPECT_EQ(expected, ReadTestFile("red.tga"));
}

TEST_F(TgaWriterTest, ThirtyTwoBitPixelsAreWrittenWholeAndSizesAreUnsigned) {
    CTgaWriter writer(1, 1, 32, 1, 2, 3);
    ASSERT_EQ(0, writer.Save("one.tga"));
    const std::string bytes = ReadTestFile("one.tga");
    ASSERT_EQ(22u, bytes.size());
    EXPECT_EQ(std::string("\x03\x02\x01\xff", 4), bytes.substr(18));
    EXPECT_EQ(32, bytes[16]);

    // 40000 pixels wide is past a signed 16-bit width.
    CTgaWriter wide(40000, 1, 8, 0, 0, 0);
    EXPECT_EQ(40000u, wide.GetSize());
    ASSERT_EQ(0, wide.Save("wide.tga"));
    const std::string header = ReadTestFile("wide.tga").substr(0, 18);
    EXPECT_EQ(40000, static_cast<unsigned char>(header[12]) | static_cast<unsigned char>(header[13]) << 8);
}

TEST_F(TgaWriterTest, FailedWritesAnswerFailure) {
    CTgaWriter writer(2, 2, 24, 0, 0, 0);
    EXPECT_EQ(-1, writer.Save("no-such-folder/x.tga"));
    EXPECT_EQ(-1, writer.Save(nullptr));
    // A device that takes no bytes: the data cannot be written.
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_EQ(-2, writer.Save("/dev/full"));
    }
}

// A pipe that another program put at the name of a picture the engine writes is refused at
// once, not waited on for a reader that never comes: a TGA and a JPEG file alike.
TEST_F(TgaWriterTest, APipeAtThePicturesNameIsRefusedNotWaitedOn) {
    ASSERT_EQ(0, mkfifo("shot.tga", 0600));
    ASSERT_EQ(0, mkfifo("shot.jpg", 0600));
    EXPECT_EQ(ENXIO, test_support::AnswerOfChild([] {
                  CTgaWriter writer(2, 2, 24, 0, 0, 0);
                  return writer.Save("shot.tga") == -1 ? errno : 0;
              }));
    EXPECT_EQ(ENXIO, test_support::AnswerOfChild([] {
                  FIBITMAP* bitmap = FreeImage_Allocate(2, 2, 24);
                  const bool saved = bitmap != nullptr && SaveJpegFile(bitmap, "shot.jpg", 0);
                  const int error = errno;
                  FreeImage_Unload(bitmap);
                  return saved ? 0 : error;
              }));
    // Where nothing stands in the way, the same calls write the pictures.
    ASSERT_EQ(0, unlink("shot.jpg"));
    FIBITMAP* bitmap = FreeImage_Allocate(2, 2, 24);
    ASSERT_NE(nullptr, bitmap);
    EXPECT_TRUE(SaveJpegFile(bitmap, "shot.jpg", 0));
    FreeImage_Unload(bitmap);
    EXPECT_EQ(FIF_JPEG, FreeImage_GetFileType("shot.jpg", 0));
}

class VideoDumpTest : public RenderTest {
protected:
    void SetUp() override { SetUpWith(false); }
    // withConsole: the application's console writes the reports to standard output.
    void SetUpWith(bool withConsole) {
        RenderTest::SetUp();
        MakeApp(withConsole, &clock_);
        ASSERT_EQ(0, MakeDesktop(6, 4));
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Draws frames every ms milliseconds and answers the frames (1-based) that were captured.
    std::vector<int> RunFrames(CVideoDump& dump, int frames, int ms) {
        std::vector<int> captured;
        for (int i = 1; i <= frames; ++i) {
            clock_.Advance(ms);
            const int before = dump.GetFrameCount();
            dump.CaptureFrame();
            if (dump.GetFrameCount() != before) captured.push_back(i);
        }
        return captured;
    }
    ManualClock clock_;
};

TEST_F(VideoDumpTest, FramesAreTakenOncePerFortyMillisecondsCarryingTheRest) {
    CVideoDump dump(desktop_);
    dump.Toggle(true);
    ASSERT_TRUE(dump.IsRunning());
    EXPECT_EQ((std::vector<int>{3, 5, 8, 10, 13}), RunFrames(dump, 13, 16));

    CVideoDump slow(desktop_);
    slow.Toggle(true);
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), RunFrames(slow, 4, 100));
}

TEST_F(VideoDumpTest, ToggleFlushesTgaFramesIntoANumberedFolder) {
    nuk_test::ReportCapture capture;
    CVideoDump dump(desktop_);
    dump.Toggle(true);
    RunFrames(dump, 3, 50);
    ASSERT_EQ(3, dump.GetFrameCount());
    dump.Toggle(false);  // asks for the flush, done by the next frame
    EXPECT_TRUE(dump.IsRunning());
    dump.CaptureFrame();
    EXPECT_FALSE(dump.IsRunning());
    for (const char* name : {"videodump/0/000000.tga", "videodump/0/000001.tga", "videodump/0/000002.tga"}) {
        const std::string bytes = ReadTestFile(name);
        ASSERT_EQ(18u + 6 * 4 * 3, bytes.size()) << name;
        EXPECT_EQ(std::string("\xff\x00\x00", 3), bytes.substr(18, 3));  // blue, green, red
    }
    EXPECT_FALSE(Exists("videodump/0/000003.tga"));

    // The next dump goes into the next folder, as JPEG.
    dump.Toggle(false);
    RunFrames(dump, 1, 40);
    dump.Toggle(false);
    dump.Toggle(false);
    EXPECT_EQ(FIF_JPEG, FreeImage_GetFileType("videodump/1/000000.jpg", 0));
    EXPECT_EQ(0, kestle_test::RlsCount(capture));
    EXPECT_EQ(0u, app_->GetFrameTimer()->MeasurementCount());
}

// The dump's frames are made at their own names as written, in folders found without regard to
// case: a file whose name differs from a frame's only in case stays as it was.
TEST_F(VideoDumpTest, FramesTakeTheirOwnNamesInFoldersOfAnyCase) {
    nuk_test::ReportCapture capture;
    std::filesystem::create_directories("VideoDump/0");
    std::filesystem::create_directories("VideoDump/1");
    WriteTestFile("VideoDump/0/000000.TGA", "another file");
    WriteTestFile("VideoDump/1/000000.JPG", "another file");
    CVideoDump dump(desktop_);
    dump.Toggle(true);
    RunFrames(dump, 1, 50);
    dump.Toggle(false);
    dump.CaptureFrame();  // flushes the TGA frame
    dump.Toggle(false);
    RunFrames(dump, 1, 40);
    dump.Toggle(false);
    dump.Toggle(false);  // flushes the JPEG frame
    EXPECT_EQ(18u + 6 * 4 * 3, ReadTestFile("VideoDump/0/000000.tga").size());
    EXPECT_EQ(FIF_JPEG, FreeImage_GetFileType("VideoDump/1/000000.jpg", 0));
    EXPECT_EQ("another file", ReadTestFile("VideoDump/0/000000.TGA"));
    EXPECT_EQ("another file", ReadTestFile("VideoDump/1/000000.JPG"));
    EXPECT_FALSE(Exists("videodump"));
    EXPECT_EQ(0, kestle_test::RlsCount(capture));
}

// A dump whose frames cannot be written says so, naming the first frame with the system's
// reason and counting the others, instead of losing them without a word.
class VideoDumpReportTest : public VideoDumpTest {
protected:
    void SetUp() override { SetUpWith(true); }
};

TEST_F(VideoDumpReportTest, FramesThatCannotBeWrittenAreReported) {
    WriteTestFile("videodump", "a file where the dump's folder goes\n");
    CVideoDump dump(desktop_);
    dump.Toggle(true);
    RunFrames(dump, 3, 50);
    ASSERT_EQ(3, dump.GetFrameCount());
    testing::internal::CaptureStdout();
    dump.Toggle(false);
    dump.CaptureFrame();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(dump.IsRunning());
    EXPECT_NE(std::string::npos,
              out.find("video dump frame \"videodump/0/000000.tga\" could not be written (Not a directory)\n"))
        << out;
    EXPECT_NE(std::string::npos, out.find("2 more video dump frames of \"videodump/0\" could not be written\n")) << out;
    // JPEG frames alike.
    dump.Toggle(false);
    RunFrames(dump, 3, 40);
    ASSERT_EQ(3, dump.GetFrameCount());
    testing::internal::CaptureStdout();
    dump.Toggle(false);
    dump.CaptureFrame();
    const std::string jpegOut = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos,
              jpegOut.find("video dump frame \"videodump/1/000000.jpg\" could not be written (Not a directory)\n"))
        << jpegOut;
    EXPECT_NE(std::string::npos, jpegOut.find("2 more video dump frames of \"videodump/1\" could not be written\n"))
        << jpegOut;
}

TEST_F(VideoDumpTest, AFullDumpAsksForTheFlushInsteadOfCapturing) {
    CVideoDump dump(desktop_);
    dump.Toggle(true);
    RunFrames(dump, CVideoDump::kMaxFrames, 40);
    ASSERT_EQ(CVideoDump::kMaxFrames, dump.GetFrameCount());
    clock_.Advance(40);
    dump.CaptureFrame();
    EXPECT_EQ(CVideoDump::kMaxFrames, dump.GetFrameCount());
    EXPECT_TRUE(dump.IsRunning());
    dump.CaptureFrame();
    EXPECT_FALSE(dump.IsRunning());
    EXPECT_TRUE(Exists("videodump/0/000000.tga"));
    EXPECT_TRUE(Exists("videodump/0/002499.tga"));
    EXPECT_FALSE(Exists("videodump/0/002500.tga"));
}

}  // namespace
