/*
 * Checks the string and file input streams through their read, skip, remaining and end-of-data
 * answers, then their class records. The file tests write a file into the temporary directory,
 * open it through the fixture's file system and hand the descriptor to a stream, which closes it
 * when destroyed. Where reports are expected, a ReportCapture is set up before the stream and
 * outlives it, so reports made during destruction are counted too.
 */
#include "NUK/in.h"
#include "NUK/vfs_base.h"

#include "ReportCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using nuk::CFileInStream;
using nuk::CStringInStream;
using nuk_test::ReportCapture;

class InStreamTest : public test_support::TempDirTest {
protected:
    // Streams keep using this file system until they are destroyed; as a fixture member it
    // outlives the ones built in a test body.
    nuk::CVirtualFileSystem vfs_;
};

TEST(StringInStream, ReadsSkipsAndEnds) {
    CStringInStream in("abc");
    EXPECT_EQ(3, in.Remaining());
    EXPECT_EQ(0, in.Eof());
    char buffer[8] = {};
    EXPECT_EQ(2, in.Read(buffer, 2));
    EXPECT_STREQ("ab", buffer);
    // Asking for 5 with one character left gives a short count, not a failure; only the next read
    // returns 0.
    EXPECT_EQ(1, in.Read(buffer, 5));
    EXPECT_EQ('c', buffer[0]);
    EXPECT_EQ(1, in.Eof());
    EXPECT_EQ(0, in.Read(buffer, 5));
    EXPECT_EQ(0, in.Remaining());

    CStringInStream skipping("abcdef");
    skipping.Skip(3);
    EXPECT_EQ(3, skipping.Remaining());
    skipping.Skip(10);  // to the end, no further
    EXPECT_EQ(0, skipping.Remaining());
    EXPECT_EQ(1, skipping.Eof());
    skipping.Skip(-2);
    EXPECT_EQ(2, skipping.Remaining());
    skipping.Skip(-100);  // to the start, no further
    EXPECT_EQ(6, skipping.Remaining());

    CStringInStream empty("");
    EXPECT_EQ(1, empty.Eof());
    EXPECT_EQ(0, empty.Remaining());
    CStringInStream none(nullptr);
    EXPECT_EQ(1, none.Eof());
    EXPECT_EQ(0, none.Read(buffer, 1));
}

TEST_F(InStreamTest, FileStreamCountsWhatRemains) {
    WriteTestFile("hundred", std::string(100, 'x'));
    const int fd = vfs_.Open("hundred", nuk::VFS_READ, true);
    ASSERT_GT(fd, 0);
    // The buffer is larger than the file, so the count must follow what the caller has taken, not
    // what was loaded: 100 - 30 = 70.
    CFileInStream in(&vfs_, fd, 1024);
    EXPECT_EQ(100, in.Remaining());
    char buffer[100];
    EXPECT_EQ(30, in.Read(buffer, 30));
    EXPECT_EQ(70, in.Remaining());
    EXPECT_EQ(0, in.Eof());
    in.Skip(60);
    EXPECT_EQ(10, in.Remaining());
    EXPECT_EQ(10, in.Read(buffer, 50));
    EXPECT_EQ(1, in.Eof());
    EXPECT_EQ(0, in.Read(buffer, 50));
}

// Random reads and skips through buffers of several sizes give the file's bytes in order.
TEST_F(InStreamTest, ReadsAndSkipsMatchTheFile) {
    // The fixed seed makes a failure repeatable. The generator is not reseeded per buffer size, so
    // the sizes run through different steps.
    std::mt19937 random(99);
    std::string content(20000, 0);
    for (char& c : content) c = static_cast<char>(random());
    WriteTestFile("data", content);
    for (int bufferSize : {0, 1, 7, 1024, 4096, 65536}) {
        const int fd = vfs_.Open("data", nuk::VFS_READ, true);
        ReportCapture capture;  // a buffer size of 0 reports its missing buffer at the end
        {
            // The inner block destroys the stream before the fatal reports and open files are
            // counted below.
            CFileInStream in(&vfs_, fd, bufferSize);
            int position = 0;
            std::vector<char> buffer(6000);
            for (int step = 0; step < 400; ++step) {
                const int length = static_cast<int>(content.size());
                ASSERT_EQ(length - position, in.Remaining()) << bufferSize << " " << step;
                ASSERT_EQ(position == length ? 1 : 0, in.Eof()) << bufferSize << " " << step;
                // One size in five goes up to 5999, beyond all the buffers but the largest; the
                // rest stay under 20, so several can be served from one fill.
                const int size = random() % 5 == 0 ? static_cast<int>(random() % 6000) : static_cast<int>(random() % 20);
                if (random() % 3 == 0) {
                    // Negative values go back, positive ones forward. Both are clamped to the
                    // file, so position stays an exact model: at position 10, a backward 300
                    // becomes -10.
                    const int back = random() % 4 == 0 ? -std::min(position, size) : std::min(size, length - position);
                    in.Skip(back);
                    position += back;
                } else {
                    const int want = std::min(size, length - position);
                    // The unclamped size is passed on purpose: near the end the stream itself must
                    // cut the count to want.
                    ASSERT_EQ(want, in.Read(buffer.data(), size)) << bufferSize << " " << step;
                    ASSERT_EQ(content.substr(position, want), std::string(buffer.data(), want)) << bufferSize;
                    position += want;
                }
                // Rewinding half the time at the end keeps later steps from mostly reading
                // nothing.
                if (position == length && random() % 2 == 0) {
                    in.Skip(-position);
                    position = 0;
                }
            }
        }
        EXPECT_EQ(bufferSize == 0 ? 1 : 0, capture.CountFatal("ErrorMemoryFree")) << bufferSize;
        EXPECT_EQ(0, vfs_.GetOpenFileCount()) << bufferSize;
    }
}

TEST_F(InStreamTest, DestroyingTheStreamClosesItsDescriptor) {
    WriteTestFile("f", "abc");
    const int fd = vfs_.Open("f", nuk::VFS_READ, true);
    auto* in = new CFileInStream(&vfs_, fd, 1024);
    EXPECT_EQ(1, vfs_.GetOpenFileCount());
    delete in;
    EXPECT_EQ(0, vfs_.GetOpenFileCount());
    // The descriptor itself must be dead as well, not just missing from the count.
    EXPECT_EQ(-1, vfs_.Tell(fd));
}

TEST_F(InStreamTest, AnInvalidDescriptorIsReportedAndEveryReadFails) {
    ReportCapture capture;
    {
        CFileInStream in(&vfs_, -1, 1024);
        EXPECT_EQ(1, capture.CountFatal("Error"));
        char c;
        // -1 marks failure, distinct from the 0 that a read at the end returns.
        EXPECT_EQ(-1, in.Read(&c, 1));
        EXPECT_EQ(-1, in.Eof());
        in.Skip(3);
    }
    // Still the single report from construction: the reads, the skip and the destructor add none.
    EXPECT_EQ(1, capture.FatalCount());
}

TEST(InStreamRegistry, ClassRecordsWithoutFactories) {
    CStringInStream in("x");
    EXPECT_STREQ("CStringInStream", in.GetClassName());
    const nuk::CClassRecord* basic = in.GetClassRecord()->GetParent();
    ASSERT_NE(nullptr, basic);
    EXPECT_STREQ("CBasicInStream", basic->GetName());
    EXPECT_EQ(&nuk::CObject::s_classRecord, basic->GetParent());
    EXPECT_EQ(nullptr, in.GetClassRecord()->GetFactory());
    EXPECT_EQ(nullptr, basic->GetFactory());
    EXPECT_EQ(basic, CFileInStream::s_classRecord.GetParent());
    EXPECT_EQ(nullptr, CFileInStream::s_classRecord.GetFactory());

    // These two records are looked up by name in the global list, which also proves that they are
    // linked into it.
    const nuk::CClassRecord* buffered = nullptr;
    const nuk::CClassRecord* strIn = nullptr;
    for (const nuk::CClassRecord* r = nuk::CClassRecord::s_first; r != nullptr; r = r->GetNext()) {
        if (std::string(r->GetName()) == "CBuffFileInStream") buffered = r;
        if (std::string(r->GetName()) == "CStrInStream") strIn = r;
    }
    ASSERT_NE(nullptr, buffered);
    ASSERT_NE(nullptr, strIn);
    EXPECT_EQ(&nuk::CObject::s_classRecord, buffered->GetParent());
    EXPECT_EQ(buffered, strIn->GetParent());
}

}  // namespace
