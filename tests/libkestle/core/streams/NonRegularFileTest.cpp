// Load streams open only regular files: a device never ends and a pipe blocks its reader, so
// both are refused with a report naming them.

#include "libkestle/core/app/ConfigFile.h"
#include "libkestle/core/streams/InputFile.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/multimedia/OGGFile.h"
#include "libkestle/multimedia/WAVFile.h"
#include "tests/libkestle/core/streams/StreamTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>

namespace {

using SpecialFileTest = streams_test::TempDirTest;

bool ReportedNotRegular(const nuk_test::ReportCapture& capture, const std::string& name) {
    for (const nuk_test::SReport& r : capture.Reports())
        if (r.level == nuk::LOG_LEVEL_ERROR && r.text.find("\"" + name + "\": not a regular file") != std::string::npos)
            return true;
    return false;
}

TEST_F(SpecialFileTest, DevicesAndPipesAreRefused) {
    ASSERT_EQ(0, mkfifo(PathOf("pipe").c_str(), 0600));
    for (const std::string& name : {std::string("/dev/zero"), std::string("/dev/null"), PathOf("pipe"), m_dir}) {
        nuk_test::ReportCapture capture;
        std::unique_ptr<LoadStream> stream(OpenLoadStream(m_vfs.get(), name.c_str()));
        EXPECT_EQ(nullptr, stream) << name;
        EXPECT_TRUE(ReportedNotRegular(capture, name)) << name;
        EXPECT_EQ(0, m_vfs->GetOpenFileCount()) << name;
    }
}

TEST_F(SpecialFileTest, ConfigurationFromADeviceIsNotRead) {
    nuk_test::ReportCapture capture;
    CConfigFile cfg;
    EXPECT_EQ(-1, cfg.LoadDefault(m_vfs.get(), "/dev/zero", 0));
    EXPECT_TRUE(ReportedNotRegular(capture, "/dev/zero"));
}

// Every opener of outside input (token streams, images, sounds, videos, shader sources) goes
// through one check: a pipe is refused before it is opened, so no open waits for a writer.
TEST_F(SpecialFileTest, InputFilesThatAreNotRegularAreNeverOpened) {
    ASSERT_EQ(0, mkfifo(PathOf("sound.wav").c_str(), 0600));
    ASSERT_EQ(0, mkfifo(PathOf("music.ogg").c_str(), 0600));
    for (const std::string& name : {PathOf("sound.wav"), std::string("/dev/zero"), m_dir}) {
        nuk_test::ReportCapture capture;
        EXPECT_EQ(-1, OpenInputFile(m_vfs.get(), name.c_str())) << name;
        EXPECT_TRUE(ReportedNotRegular(capture, name)) << name;
        EXPECT_EQ(0, m_vfs->GetOpenFileCount()) << name;
    }
    nuk_test::ReportCapture capture;
    CWAVFile wav(m_vfs.get(), PathOf("sound.wav").c_str());
    EXPECT_FALSE(wav.LoadToMemory());
    COGGFile ogg(m_vfs.get(), PathOf("music.ogg").c_str());
    EXPECT_FALSE(ogg.LoadToMemory());
    EXPECT_TRUE(ReportedNotRegular(capture, PathOf("sound.wav")));
    EXPECT_TRUE(ReportedNotRegular(capture, PathOf("music.ogg")));
    EXPECT_EQ(0, m_vfs->GetOpenFileCount());

    WriteFile("plain.txt", "KEY 1");
    const int fd = OpenInputFile(m_vfs.get(), PathOf("plain.txt").c_str());
    EXPECT_GE(fd, 0);
    m_vfs->Close(fd);
}

TEST_F(SpecialFileTest, RegularFilesStillOpen) {
    WriteFile("plain.txt", "KEY 1");
    nuk_test::ReportCapture capture;
    std::unique_ptr<LoadStream> stream(OpenLoadStream(m_vfs.get(), PathOf("plain.txt").c_str()));
    ASSERT_NE(nullptr, stream);
    EXPECT_STREQ("KEY", stream->GetToken(nullptr));
    EXPECT_TRUE(capture.Reports().empty());
}

}  // namespace
