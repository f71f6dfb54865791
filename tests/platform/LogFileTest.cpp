/*
 * Runs the log file against the real file system: opening it with the directories on its path,
 * writing, commit mode and the paths it must refuse. The fixture gives each test a fresh temporary
 * directory and removes it afterwards, so tests cannot see each other's files. Contents are read
 * back through a separate stream, which shows what has reached the file and not what the log still
 * buffers.
 */
#include "platform/LogFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support/WaitUntil.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

class LogFileTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/morvane_logfile_XXXXXX";
        // mkdtemp writes the final name over the X characters, so the pattern must be a writable
        // array.
        ASSERT_NE(nullptr, mkdtemp(pattern));
        root_ = pattern;
    }
    void TearDown() override {
        // An empty root_ means SetUp could not make the directory, so there is nothing to remove.
        if (!root_.empty()) std::system(("rm -rf '" + root_ + "'").c_str());
    }
    // Gives an empty string for a file that cannot be opened, the same as for an empty file.
    static std::string Contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static bool IsDirectory(const std::string& path) {
        struct stat info;
        return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
    std::string root_;
};

}  // namespace

// A pipe that another program put at the log's name is refused at once, not waited on for a
// reader that never comes.
TEST_F(LogFileTest, APipeAtItsNameIsRefusedNotWaitedOn) {
    const std::string path = root_ + "/console.log";
    ASSERT_EQ(0, mkfifo(path.c_str(), 0600));
    // Opening a pipe for writing normally blocks until a reader opens it. The lambda turns a
    // refusal into 1, the answer expected here.
    EXPECT_EQ(1, test_support::AnswerOfChild([&] {
                  platform::LogFile log;
                  return log.Open(path.c_str(), false) ? 0 : 1;
              }));
}

TEST_F(LogFileTest, CreatesTheDirectoriesOfItsPathWithEitherSeparator) {
    // A backslash is an ordinary name character on POSIX systems, so the log has to treat it as a
    // separator itself; otherwise one directory called "logs\run" would appear.
    const std::string path = root_ + "/logs\\run/console.log";
    platform::LogFile log;
    ASSERT_TRUE(log.Open(path.c_str(), false));
    EXPECT_TRUE(IsDirectory(root_ + "/logs"));
    EXPECT_TRUE(IsDirectory(root_ + "/logs/run"));
    EXPECT_TRUE(log.Write("<INFO> one\n", 11));
    EXPECT_TRUE(log.Write("two", 3));
    log.Close();
    EXPECT_EQ("<INFO> one\ntwo", Contents(root_ + "/logs/run/console.log"));
    EXPECT_FALSE(log.Write("x", 1));
}

TEST_F(LogFileTest, CommitModeWritesThroughAtOnceAndReopeningTruncates) {
    const std::string path = root_ + "/commit.log";
    {
        // The inner block ends the first log before the second opens the same path. Without
        // truncation, "new" written over "old text" would read back as "new text".
        platform::LogFile log;
        ASSERT_TRUE(log.Open(path.c_str(), false));
        log.Write("old text", 8);
    }
    platform::LogFile log;
    ASSERT_TRUE(log.Open(path.c_str(), true));
    EXPECT_TRUE(log.Commits());
    log.Write("new", 3);
    EXPECT_EQ("new", Contents(path));  // readable before any flush or close
}

TEST_F(LogFileTest, UnopenablePathsLeaveTheFileClosed) {
    const std::string blocker = root_ + "/plain";
    { std::ofstream(blocker) << "x"; }
    platform::LogFile log;
    EXPECT_FALSE(log.Open((blocker + "/sub/x.log").c_str(), false));  // a part is a file
    EXPECT_FALSE(log.IsOpen());
    EXPECT_FALSE(log.Open(nullptr, false));
    // The file name alone has kMaxLogPath characters, so the path is too long whatever the length
    // of root_.
    const std::string tooLong = root_ + "/" + std::string(platform::kMaxLogPath, 'a');
    EXPECT_FALSE(log.Open(tooLong.c_str(), false));
    EXPECT_FALSE(platform::MakeParentDirectories(tooLong.c_str()));
}

TEST_F(LogFileTest, DirectoryCreationStopsWhereAPartIsMissing) {
    const std::string path = root_ + "/a/b/c.log";
    EXPECT_TRUE(platform::MakeParentDirectories(path.c_str()));
    EXPECT_TRUE(IsDirectory(root_ + "/a/b"));
    EXPECT_TRUE(platform::MakeParentDirectories(path.c_str()));  // existing ones pass
    // Nothing can be made inside /proc, so the part after it is missing and the work ends.
    EXPECT_FALSE(platform::MakeParentDirectories("/proc/no_such_dir_morvane/x/y.log"));
}
