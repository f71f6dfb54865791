// The container through the file-system interface: descriptors, data, seeks, listings,
// directories, links, renames and raw access.

#include "NUK/kvfs.h"
#include "platform/Files.h"

#include "ContainerTestUtil.h"
#include "ReportCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using nuk::CFatVirtualFileSystem;
using nuk::CVirtualFileSystem;
using namespace nuk_test;
using test_support::TempDirTest;

// Gives a test a new, open container c.fat in fs_. Tests that check what was stored call Reopen,
// because closing the container is what writes it back.
class ContainerFileSystemTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        fs_ = std::make_unique<CFatVirtualFileSystem>("c.fat", kNewContainer);
        ASSERT_TRUE(fs_->IsOpen());
    }
    void TearDown() override {
        // The container goes before the base class tears down, since closing it still writes to
        // c.fat.
        fs_.reset();
        TempDirTest::TearDown();
    }
    // Closes the container (writing it back) and opens it again with mode.
    void Reopen(int mode) {
        // The old container must be closed first. With the assignment alone, the new object would
        // open c.fat before the old one was destroyed and had written it back.
        fs_.reset();
        fs_ = std::make_unique<CFatVirtualFileSystem>("c.fat", mode);
        ASSERT_TRUE(fs_->IsOpen());
    }

    std::unique_ptr<CFatVirtualFileSystem> fs_;
};

TEST_F(ContainerFileSystemTest, RegisteredClass) {
    EXPECT_STREQ("CFatVirtualFileSystem", fs_->GetClassName());
    const nuk::CClassRecord* record = fs_->GetClassRecord();
    // Without a factory the class cannot be created through its record; the tests construct it
    // directly.
    EXPECT_EQ(nullptr, record->GetFactory());
    EXPECT_EQ(&nuk::CObject::s_classRecord, record->GetParent());
    EXPECT_EQ(sizeof(CFatVirtualFileSystem), record->GetSize());
}

// ============================================================================ data

TEST_F(ContainerFileSystemTest, FilesReadBackAfterReopening) {
    const std::string plain = Noise(130000, 11);
    const std::string text = Text(130000);
    ASSERT_TRUE(PutFile(*fs_, "plain.bin", plain));
    ASSERT_TRUE(PutFile(*fs_, "text.txt", text, kPackedWrite));
    ASSERT_TRUE(PutFile(*fs_, "empty", ""));
    Reopen(nuk::VFS_READ);
    // The piece sizes fall below, on and above the 1024-byte cluster, and the last one exceeds the
    // whole file, so reads start and end at many different places in the cluster chain.
    for (unsigned piece : {1u, 1000u, 1024u, 65536u, 200000u}) {
        EXPECT_EQ(plain, GetFile(*fs_, "plain.bin", piece)) << piece;
        EXPECT_EQ(text, GetFile(*fs_, "text.txt", piece)) << piece;
    }
    EXPECT_EQ("", GetFile(*fs_, "empty"));

    const int fd = fs_->Open("text.txt", nuk::VFS_READ, true);
    EXPECT_EQ(130000, fs_->Length(fd));  // the inflated size
    EXPECT_EQ(0, fs_->Eof(fd));
    std::string all(130000, '\0');
    // The request is larger than both the file and the string, so the test relies on Read stopping
    // at 130000 bytes. At the end of the file a further Read gives 0, not -1.
    EXPECT_EQ(130000, fs_->Read(fd, &all[0], 200000));
    EXPECT_EQ(1, fs_->Eof(fd));
    EXPECT_EQ(130000, fs_->Tell(fd));
    EXPECT_EQ(0, fs_->Read(fd, &all[0], 10));
    EXPECT_EQ(0, fs_->Close(fd));
}

TEST_F(ContainerFileSystemTest, OpenModes) {
    ASSERT_TRUE(PutFile(*fs_, "packed", Text(1000), kPackedWrite));
    ASSERT_TRUE(PutFile(*fs_, "plain", "0123456789"));
    // A compressed file is rewritten whole or not at all.
    EXPECT_EQ(-1, fs_->Open("packed", nuk::VFS_WRITE | nuk::VFS_COMPRESSED, true));
    EXPECT_EQ(-1, fs_->Open("packed", kUpdate, true));
    // Opening this way empties the file at once: the length is 0 before anything is written, and
    // closing without a write leaves an empty file.
    int fd = fs_->Open("packed", kPackedWrite, true);
    EXPECT_EQ(0, fs_->Length(fd));
    EXPECT_EQ(0, fs_->Close(fd));
    EXPECT_EQ("", GetFile(*fs_, "packed"));
    // Missing files are created only when asked.
    EXPECT_EQ(-1, fs_->Open("missing", kUpdate, true));
    // The create bit has no effect on an open for reading; it needs the write bit as well.
    EXPECT_EQ(-1, fs_->Open("missing", nuk::VFS_READ | nuk::VFS_CREATE, true));
    // A trailing slash asks for a directory, so the plain file of that name is not opened.
    EXPECT_EQ(-1, fs_->Open("plain/", nuk::VFS_READ, true));
    EXPECT_EQ(-1, fs_->Open("", nuk::VFS_READ, true));
    // A name holds at most 64 characters; RenamesWithinADirectory checks both sides of that limit.
    EXPECT_EQ(-1, fs_->Open(std::string(65, 'n').c_str(), kPlainWrite, true));
    // Append: the position starts at the end.
    fd = fs_->Open("plain", nuk::VFS_WRITE | nuk::VFS_APPEND, true);
    EXPECT_EQ(10, fs_->Tell(fd));
    EXPECT_EQ(3, fs_->Write(fd, "abc", 3));
    EXPECT_EQ(0, fs_->Close(fd));
    EXPECT_EQ("0123456789abc", GetFile(*fs_, "plain"));
    // Reading needs the read bit, writing the write bit.
    fd = fs_->Open("plain", nuk::VFS_READ, true);
    EXPECT_EQ(-1, fs_->Write(fd, "x", 1));
    EXPECT_EQ(0, fs_->Close(fd));
    fd = fs_->Open("plain", nuk::VFS_WRITE, true);
    char c;
    EXPECT_EQ(-1, fs_->Read(fd, &c, 1));
    EXPECT_EQ(0, fs_->Close(fd));

    // A read-only container refuses every write open and never changes.
    Reopen(nuk::VFS_READ);
    // The bytes are taken before the refused calls and compared after the container is closed, so
    // a write-back on closing would show as well.
    const std::string before = ReadTestFile("c.fat");
    for (int mode : {kPlainWrite, kPackedWrite, kUpdate, nuk::VFS_APPEND | nuk::VFS_READ, int{nuk::VFS_WRITE}})
        EXPECT_EQ(-1, fs_->Open("plain", mode, true)) << mode;
    EXPECT_EQ(-1, fs_->CreateDir("d"));
    fs_.reset();
    EXPECT_EQ(before, ReadTestFile("c.fat"));
}

TEST_F(ContainerFileSystemTest, OverwritingInsideAFile) {
    // 3000 bytes fill two clusters of 1024 and part of a third. The write at 1000 to 1099 crosses
    // the boundary at 1024, and the two bytes added at the end still fit in the third cluster.
    const std::string data = Noise(3000, 4);
    ASSERT_TRUE(PutFile(*fs_, "f", data));
    const int fd = fs_->Open("f", kUpdate, true);
    ASSERT_GT(fd, 0);
    EXPECT_EQ(0, fs_->Seek(fd, 1000, 0));
    EXPECT_EQ(100, fs_->Write(fd, std::string(100, 'x').data(), 100));  // across a cluster boundary
    EXPECT_EQ(0, fs_->Seek(fd, 0, 2));
    EXPECT_EQ(2, fs_->Write(fd, "yz", 2));
    EXPECT_EQ(3002, fs_->Length(fd));
    EXPECT_EQ(0, fs_->Close(fd));
    std::string expected = data;
    expected.replace(1000, 100, std::string(100, 'x'));
    expected += "yz";
    EXPECT_EQ(expected, GetFile(*fs_, "f"));
}

TEST_F(ContainerFileSystemTest, SeekingPlainFiles) {
    const std::string data = Noise(3000, 9);
    ASSERT_TRUE(PutFile(*fs_, "f", data));
    const int fd = fs_->Open("f", nuk::VFS_READ, true);
    char buffer[100];
    ASSERT_EQ(100, fs_->Read(fd, buffer, 100));
    EXPECT_EQ(0, fs_->Seek(fd, -10, 1));  // 0 on success, not the position
    EXPECT_EQ(90, fs_->Tell(fd));
    // With origin 2 the offset is subtracted from the length: 3000 - 10 = 2990. This is the
    // reverse of fseek, where a positive offset would go past the end. For the same reason -1
    // below means 3001 and is refused.
    EXPECT_EQ(0, fs_->Seek(fd, 10, 2));   // counts back from the end
    EXPECT_EQ(2990, fs_->Tell(fd));
    EXPECT_EQ(-1, fs_->Seek(fd, -1, 2));
    EXPECT_EQ(-1, fs_->Seek(fd, 3001, 0));
    EXPECT_EQ(-1, fs_->Seek(fd, -1, 0));
    // The three refused seeks left the position where it was.
    EXPECT_EQ(2990, fs_->Tell(fd));
    // The length itself is a valid target and puts the file at its end; 3001 was already too far.
    EXPECT_EQ(0, fs_->Seek(fd, 3000, 0));
    EXPECT_EQ(1, fs_->Eof(fd));
    unsigned seed = 5;
    for (int i = 0; i < 200; ++i) {
        // A fixed seed repeats the same jumps in each run. Unsigned overflow wraps by definition,
        // and the shift drops the low bits, which vary least in this kind of generator.
        seed = seed * 1103515245u + 12345u;
        const int at = static_cast<int>((seed >> 8) % 3000);
        ASSERT_EQ(0, fs_->Seek(fd, at, 0));
        // Getc gives 0 to 255, so the expected byte is cast first; a signed char of 0x80 or more
        // would compare as negative.
        ASSERT_EQ(static_cast<unsigned char>(data[static_cast<size_t>(at)]), fs_->Getc(fd)) << at;
    }
    EXPECT_EQ(0, fs_->Close(fd));
    // An empty file accepts offset 0 only.
    ASSERT_TRUE(PutFile(*fs_, "e", ""));
    const int empty = fs_->Open("e", nuk::VFS_READ, true);
    EXPECT_EQ(0, fs_->Seek(empty, 0, 2));
    EXPECT_EQ(-1, fs_->Seek(empty, 1, 0));
    EXPECT_EQ(0, fs_->Close(empty));
}

TEST_F(ContainerFileSystemTest, SeekingCompressedFiles) {
    const std::string text = Text(130000);
    ASSERT_TRUE(PutFile(*fs_, "t", text, kPackedWrite));
    const int fd = fs_->Open("t", nuk::VFS_READ, true);
    std::string part(50, '\0');
    EXPECT_EQ(0, fs_->Seek(fd, 100000, 0));  // read and discarded
    EXPECT_EQ(100000, fs_->Tell(fd));
    EXPECT_EQ(50, fs_->Read(fd, &part[0], 50));
    EXPECT_EQ(text.substr(100000, 50), part);
    // The read before left the position at 100050, so 7 further on is 100057.
    EXPECT_EQ(0, fs_->Seek(fd, 7, 1));
    EXPECT_EQ(50, fs_->Read(fd, &part[0], 50));
    EXPECT_EQ(text.substr(100057, 50), part);
    EXPECT_EQ(0, fs_->Seek(fd, 0, 0));  // rewinds
    EXPECT_EQ(50, fs_->Read(fd, &part[0], 50));
    EXPECT_EQ(text.substr(0, 50), part);
    // The position is 50 here, so the target would be 49. Going back is possible just to offset 0,
    // by starting again; other backward targets are refused.
    EXPECT_EQ(-1, fs_->Seek(fd, -1, 1));
    // Seeks from the end are refused on compressed files, even though Length knows the inflated
    // size.
    EXPECT_EQ(-1, fs_->Seek(fd, 5, 2));
    EXPECT_EQ(-1, fs_->Seek(fd, 200000, 0));  // beyond the end
    EXPECT_EQ(0, fs_->Close(fd));
    // Rewinding a compressed file being written is refused.
    const int writing = fs_->Open("w", kPackedWrite, true);
    EXPECT_EQ(3, fs_->Write(writing, "abc", 3));
    // Going back to 0 works for a compressed reader but not for a writer, even for the short text
    // written here.
    EXPECT_EQ(-1, fs_->Seek(writing, 0, 0));
    EXPECT_EQ(0, fs_->Close(writing));
}

TEST_F(ContainerFileSystemTest, ByteOperations) {
    ReportCapture capture;
    // The read bit is added so that the bytes can be read back through the same descriptor after a
    // seek to 0.
    const int fd = fs_->Open("b", kPlainWrite | nuk::VFS_READ, true);
    EXPECT_EQ(1, fs_->Putc(0xFF, fd));
    EXPECT_EQ(1, fs_->Putc(0x80, fd));
    // The result counts the bytes written: five with the newline, and no terminator.
    EXPECT_EQ(5, fs_->Puts("ab\ncd", fd));
    EXPECT_EQ(0, fs_->Seek(fd, 0, 0));
    EXPECT_EQ(255, fs_->Getc(fd));  // unsigned here
    EXPECT_EQ(128, fs_->Getc(fd));
    // The '#' fill shows what Gets touches: four bytes become "ab\nc", three '#' stay, and the
    // string still ends at the array's own terminator.
    char line[8] = "#######";
    EXPECT_EQ(4, fs_->Gets(line, 4, fd));  // a plain read: no line handling, no terminator
    EXPECT_EQ(std::string("ab\nc###"), std::string(line));
    EXPECT_EQ('d', fs_->Getc(fd));
    EXPECT_EQ(-1, fs_->Getc(fd));
    // Ungetc and Peek are not supported: both return 0 and report a fatal message. That 0 must not
    // be taken for success or for a byte that was read.
    EXPECT_EQ(0, fs_->Ungetc(fd));
    EXPECT_EQ(0, fs_->Peek(fd));
    EXPECT_TRUE(Fatal(capture, "\"c.fat\": unexpected behavior in Ungetc function"));
    EXPECT_TRUE(Fatal(capture, "\"c.fat\": unexpected behavior in Peek function"));
    EXPECT_EQ(0, fs_->Close(fd));
    // Descriptors run from 1 to 99, so -1, 0 and 100 are out of range, while 5 and 99 are in range
    // but not open. Both kinds must give -1.
    for (int bad : {-1, 0, 5, 99, 100}) {
        EXPECT_EQ(-1, fs_->Close(bad)) << bad;
        EXPECT_EQ(-1, fs_->Read(bad, line, 1)) << bad;
        EXPECT_EQ(-1, fs_->Tell(bad)) << bad;
        EXPECT_EQ(-1, fs_->Seek(bad, 0, 0)) << bad;
    }
}

TEST_F(ContainerFileSystemTest, NinetyNineDescriptorsAtMost) {
    ASSERT_TRUE(PutFile(*fs_, "f", "x"));
    std::vector<int> fds;
    for (int i = 0; i < 99; ++i) fds.push_back(fs_->Open("f", nuk::VFS_READ, true));
    // Numbers are handed out upward from 1 and 0 is not used, so a valid descriptor is greater
    // than 0.
    for (int i = 0; i < 99; ++i) EXPECT_EQ(i + 1, fds[static_cast<size_t>(i)]);
    EXPECT_EQ(-1, fs_->Open("f", nuk::VFS_READ, true));
    // With the table full, the one freed slot is the one the next Open must take.
    EXPECT_EQ(0, fs_->Close(5));
    EXPECT_EQ(5, fs_->Open("f", nuk::VFS_READ, true));
    // The destructor closes what is left.
}

TEST_F(ContainerFileSystemTest, ThreadsReadDifferentFiles) {
    ASSERT_EQ(0, fs_->CreateDir("d"));
    std::vector<std::string> contents;
    for (int i = 0; i < 4; ++i) {
        // Even files are plain and odd ones packed, with different contents, so data mixed up
        // between threads would not match.
        contents.push_back(i % 2 == 0 ? Noise(20000, static_cast<unsigned>(i)) : Text(60000 + static_cast<size_t>(i)));
        const std::string name = "d/f" + std::to_string(i);
        ASSERT_TRUE(PutFile(*fs_, name.c_str(), contents.back(), i % 2 == 0 ? kPlainWrite : kPackedWrite));
    }
    Reopen(nuk::VFS_READ);
    // Each thread changes just its own element and the vector keeps its size, so no lock is
    // needed. The totals are read after the joins.
    std::vector<int> matches(4, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        // i is captured by value because the loop changes it while the threads run; the other
        // variables outlive the threads and are shared by reference.
        threads.emplace_back([&, i] {
            const std::string name = "d/f" + std::to_string(i);
            for (int round = 0; round < 10; ++round)
                if (GetFile(*fs_, name.c_str(), 777) == contents[static_cast<size_t>(i)]) ++matches[static_cast<size_t>(i)];
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ((std::vector<int>{10, 10, 10, 10}), matches);
}

// ============================================================================ directories and listings

TEST_F(ContainerFileSystemTest, DirectoriesAndExistence) {
    ReportCapture capture;
    EXPECT_EQ(0, fs_->CreateDir("docs"));
    // FileExists gives 2 for a directory, 1 for a file, 0 for nothing and -1 for an empty or null
    // name, so its result cannot be used as a plain yes or no.
    EXPECT_EQ(2, fs_->FileExists("docs"));
    EXPECT_EQ(2, fs_->FileExists("DOCS/"));
    EXPECT_TRUE(fs_->DirectoryExists("docs"));
    // The second argument decides whether a directory that already exists counts as success.
    // ForceDir accepts one as well, while CreateDir fails.
    EXPECT_EQ(0, fs_->MakeDir("docs", true));
    EXPECT_EQ(-1, fs_->MakeDir("docs", false));
    EXPECT_EQ(-1, fs_->CreateDir("docs"));
    EXPECT_EQ(0, fs_->ForceDir("a/b/c"));
    EXPECT_EQ(0, fs_->ForceDir("\\a\\b\\c\\"));
    EXPECT_TRUE(fs_->DirectoryExists("a/b"));
    // The root alone has no part to create, which counts as a failure even though the root exists.
    EXPECT_EQ(-1, fs_->ForceDir("/"));
    ASSERT_TRUE(PutFile(*fs_, "a/b/c/File.Txt", "deep"));
    EXPECT_EQ(1, fs_->FileExists("A\\B\\C\\FILE.TXT"));
    // The trailing slash turns the question into one about a directory, so the existing file is
    // not found.
    EXPECT_EQ(0, fs_->FileExists("a/b/c/file.txt/"));
    EXPECT_EQ("deep", GetFile(*fs_, "/a/b/c/file.txt"));
    EXPECT_EQ(0, fs_->FileExists("a/x/file.txt"));
    EXPECT_EQ(-1, fs_->FileExists(""));
    EXPECT_EQ(-1, fs_->FileExists(nullptr));
    EXPECT_TRUE(Fatal(capture, "\"c.fat\": null file name (FileExists)\n"));
    EXPECT_EQ(-1, fs_->Open(nullptr, nuk::VFS_READ, true));
    EXPECT_TRUE(Fatal(capture, "\"c.fat\": null file name (Open)"));
    // A file is no directory, a directory no file.
    EXPECT_EQ(-1, fs_->Open("docs", nuk::VFS_READ, true));
    // A path cannot go on through a file: ForceDir fails when one of the parts is a plain file.
    EXPECT_EQ(-1, fs_->ForceDir("a/b/c/file.txt/d"));
    EXPECT_FALSE(fs_->DirectoryExists("a/b/c/file.txt"));
    int count = 0;
    ASSERT_TRUE(PutFile(*fs_, "a/top", std::string(10, 't')));
    // The size covers the whole tree: 4 bytes of "deep" and 10 of "top". The count is of files, so
    // b and c are left out.
    EXPECT_EQ(14, fs_->GetSize("a", count));
    EXPECT_EQ(2, count);
    // The root under its names.
    EXPECT_TRUE(fs_->DirectoryExists("/"));
    EXPECT_TRUE(fs_->DirectoryExists("!"));
    Reopen(nuk::VFS_READ);
    EXPECT_EQ("deep", GetFile(*fs_, "a/b/c/file.txt"));
}

TEST_F(ContainerFileSystemTest, ListingsWithMasks) {
    ASSERT_TRUE(PutFile(*fs_, "b.txt", "1"));
    ASSERT_TRUE(PutFile(*fs_, "a.TXT", "2"));
    ASSERT_EQ(0, fs_->CreateDir("sub"));
    ASSERT_TRUE(PutFile(*fs_, "c.dat", "3"));
    ASSERT_TRUE(PutFile(*fs_, "sub/x.txt", "4"));
    ASSERT_TRUE(PutFile(*fs_, "sub/y.bin", "5"));
    ASSERT_TRUE(PutFile(*fs_, "xb.txt", "6"));
    // Record order; directories always pass; names are stored in lower case.
    EXPECT_EQ((std::vector<std::string>{"b.txt", "a.txt", "sub", "c.dat", "xb.txt"}), List(*fs_, "/"));
    for (const char* root : {"", "/", "./", "!/", "\\"})
        EXPECT_EQ((std::vector<std::string>{"b.txt", "a.txt", "sub", "xb.txt"}), List(*fs_, root, "*.txt")) << root;
    // The mask has to match the end of the name but may start anywhere in it, so "b.txt" also lets
    // "xb.txt" through.
    EXPECT_EQ((std::vector<std::string>{"b.txt", "sub", "xb.txt"}), List(*fs_, "/", "b.txt"));  // no start anchor
    // A mask filters files but not directories, so a listing with no matching file can still hold
    // entries.
    EXPECT_EQ((std::vector<std::string>{"sub"}), List(*fs_, "/", "*.none"));
    EXPECT_EQ((std::vector<std::string>{"x.txt", "y.bin"}), List(*fs_, "sub"));
    EXPECT_EQ((std::vector<std::string>{"y.bin"}), List(*fs_, "SUB/", "*.BIN"));
    EXPECT_EQ((std::vector<std::string>{"<failed>"}), List(*fs_, "nothere"));
    // A plain file cannot be listed; like a missing directory, it makes List return "<failed>".
    EXPECT_EQ((std::vector<std::string>{"<failed>"}), List(*fs_, "b.txt"));
    // A listing's descriptor goes back when it closes; an unclosed one when the record goes.
    CVirtualFileSystem::SDirectory dir;
    ASSERT_TRUE(fs_->OpenDir("sub", "*", dir));
    ASSERT_TRUE(fs_->OpenDir("sub", "*.txt", dir));  // reused: the first listing is closed
    EXPECT_STREQ("x.txt", fs_->InfoName(fs_->ReadDir(dir)));
    // x.txt was the sole match, so this ReadDir is at the end of the listing. InfoIsPlainFile must
    // answer false for that result.
    EXPECT_TRUE(fs_->InfoIsPlainFile(fs_->ReadDir(dir)) == false);
    fs_->CloseDir(dir);
    std::vector<int> fds;
    // All 99 descriptors can be had just when neither listing still holds one, which the last
    // number, 99, confirms.
    for (int i = 0; i < 99; ++i) fds.push_back(fs_->Open("b.txt", nuk::VFS_READ, true));
    EXPECT_EQ(99, fds.back());
    for (int fd : fds) fs_->Close(fd);
}

TEST_F(ContainerFileSystemTest, DeletedRootEntryHidesNothing) {
    ASSERT_TRUE(PutFile(*fs_, "a", "1"));
    ASSERT_TRUE(PutFile(*fs_, "b", "22"));
    ASSERT_TRUE(PutFile(*fs_, "c", "333"));
    ASSERT_TRUE(PutFile(*fs_, "d", "4444"));
    ASSERT_EQ(0, fs_->CreateDir("sub"));
    // The move leaves a free record between a and c. A listing or a size count that stopped at it
    // would miss c, d and sub.
    ASSERT_TRUE(fs_->Rename("b", "sub/b"));  // frees root record 1
    Reopen(nuk::VFS_READ);
    EXPECT_EQ((std::vector<std::string>{"a", "c", "d", "sub"}), List(*fs_, "/"));
    int count = 0;
    // The sizes are 1, 3 and 4 in the root and 2 for sub/b: 10 bytes in 4 files.
    EXPECT_EQ(10, fs_->GetSize("/", count));
    EXPECT_EQ(4, count);
}

// ============================================================================ shared whole-file operations

// CopyFile and GetFileMD5 come from the directory file system and reach the container's
// files only through its own descriptors.
TEST_F(ContainerFileSystemTest, CopiesAndDigestsOfContainerFiles) {
    const std::string data = Noise(5000, 21);
    ASSERT_TRUE(PutFile(*fs_, "src.bin", data));
    ASSERT_TRUE(PutFile(*fs_, "long.bin", Noise(9000, 22)));
    ASSERT_TRUE(PutFile(*fs_, "held.bin", "h"));
    // The held descriptor takes number 1, so the copy cannot pass by confusing its source with the
    // first descriptor.
    const int held = fs_->Open("held.bin", nuk::VFS_READ, true);  // the source's descriptor is not 1
    ASSERT_EQ(1, held);

    struct SCase { const char* destination; };
    // long.bin is longer than the source, so the copy must drop its old tail. The last three names
    // are src.bin itself in other spellings; emptying the destination before noticing this would
    // destroy the source.
    const SCase cases[] = {{"copy.bin"}, {"long.bin"}, {"SRC.BIN"}, {"\\Src.Bin"}, {"/src.bin"}};
    for (const SCase& c : cases) {
        EXPECT_TRUE(fs_->CopyFile("src.bin", c.destination)) << c.destination;
        EXPECT_EQ(data, GetFile(*fs_, c.destination)) << c.destination;  // exact, no old tail
        EXPECT_EQ(data, GetFile(*fs_, "src.bin")) << c.destination;      // the source intact
    }
    fs_->Close(held);

    unsigned char digest[16];
    ASSERT_TRUE(fs_->GetFileMD5(nuk::CStr("copy.bin"), digest));
    EXPECT_EQ(Md5(data), std::string(reinterpret_cast<const char*>(digest), 16));
    EXPECT_FALSE(fs_->GetFileMD5(nuk::CStr("missing"), digest));
}

// ============================================================================ links

TEST_F(ContainerFileSystemTest, LinksShareData) {
    ReportCapture capture;
    const std::string data = Noise(5000, 12);
    ASSERT_TRUE(PutFile(*fs_, "orig", data));
    ASSERT_EQ(0, fs_->CreateDir("d"));
    EXPECT_EQ(0, fs_->Link("orig", "d/second"));
    EXPECT_EQ(data, GetFile(*fs_, "d/second"));
    // A link is a second name for the same clusters: both names give one position and no data is
    // copied.
    EXPECT_EQ(fs_->GetFilePosInVFS("orig"), fs_->GetFilePosInVFS("d/second"));
    EXPECT_EQ(-1, fs_->Link("orig", "d/second"));  // exists
    EXPECT_EQ(-1, fs_->Link("missing", "x"));
    ASSERT_TRUE(PutFile(*fs_, "empty", ""));
    // A file of length zero cannot be linked; the call fails and the reason is logged.
    EXPECT_EQ(-1, fs_->Link("empty", "x"));
    EXPECT_TRUE(Logged(capture, "Nelze linkovat soubor s nulovou velikosti\n"));
    // Neither name may be written in place while the data are shared.
    EXPECT_EQ(-1, fs_->Open("orig", kUpdate, true));
    EXPECT_EQ(-1, fs_->Open("d/second", nuk::VFS_WRITE | nuk::VFS_APPEND, true));
    EXPECT_TRUE(Logged(capture, "Soubor je nalinkovany, nelze do nej zapisovat.\n"));
    // Truncation gives up one share: the other name keeps the data.
    Reopen(kUpdate);
    // Writing orig anew empties it first, which is allowed while the data are shared because it
    // gets clusters of its own. That leaves d/second as the one user of the old chain, so the
    // update open below succeeds.
    ASSERT_TRUE(PutFile(*fs_, "orig", "new"));
    EXPECT_EQ(data, GetFile(*fs_, "d/second"));
    const int fd = fs_->Open("d/second", kUpdate, true);  // the only share now
    EXPECT_GT(fd, 0);
    EXPECT_EQ(0, fs_->Close(fd));
    ASSERT_TRUE(PutFile(*fs_, "d/second", ""));
    ASSERT_TRUE(PutFile(*fs_, "reuse", "r"));
    // 19764 is where the first file of a new container starts, as PositionsAndRawHandles shows. A
    // new file landing there proves that the cluster was freed once the last share was gone.
    EXPECT_EQ(19764, fs_->GetFilePosInVFS("reuse"));  // every cluster of the chain came back
}

// A file's identity is the same under every name that opens it (letter case, "./", the root's
// spellings, a link), and another file's is another; names that open no file have none.
TEST_F(ContainerFileSystemTest, EveryNameOfAFileGivesItsIdentity) {
    ASSERT_TRUE(PutFile(*fs_, "orig.anim", "data"));
    ASSERT_TRUE(PutFile(*fs_, "other.anim", "data"));
    ASSERT_TRUE(PutFile(*fs_, "empty", ""));
    ASSERT_TRUE(PutFile(*fs_, "empty2", ""));
    ASSERT_EQ(0, fs_->CreateDir("d"));
    ASSERT_TRUE(PutFile(*fs_, "d/inner", "x"));
    ASSERT_EQ(0, fs_->Link("orig.anim", "d/second"));
    const auto identity = [&](const char* name) {
        nuk::SFileIdentity id;
        EXPECT_TRUE(fs_->GetFileIdentity(name, id)) << name;
        return id;
    };
    const nuk::SFileIdentity orig = identity("orig.anim");
    EXPECT_EQ(fs_.get(), orig.container);
    for (const char* name : {"ORIG.anim", "./orig.anim", "/Orig.Anim", "!/orig.anim", "d/second", "D\\SECOND"})
        EXPECT_TRUE(orig == identity(name)) << name;
    // orig.anim and other.anim hold the same bytes, so identity depends on the file and not on its
    // contents.
    EXPECT_FALSE(orig == identity("other.anim"));
    EXPECT_FALSE(orig == identity("d/inner"));
    EXPECT_TRUE(identity("empty") == identity("./EMPTY"));
    // Two empty files have no data to tell them apart, yet their identities must differ.
    EXPECT_FALSE(identity("empty") == identity("empty2"));
    nuk::SFileIdentity none;
    for (const char* name : {"missing", "d", "d/", "", "d/missing/x"}) EXPECT_FALSE(fs_->GetFileIdentity(name, none)) << name;
}

// ============================================================================ renames

TEST_F(ContainerFileSystemTest, RenamesWithinADirectory) {
    ASSERT_EQ(0, fs_->ForceDir("dir/inner"));
    ASSERT_TRUE(PutFile(*fs_, "dir/a.txt", "alpha"));
    ASSERT_TRUE(PutFile(*fs_, "dir/c.txt", "gamma"));
    // The position is kept to show that a rename changes the record and leaves the data alone.
    const int position = fs_->GetFilePosInVFS("dir/a.txt");
    EXPECT_TRUE(fs_->RenameFile("dir/a.txt", "B.txt"));
    // The renamed file keeps its place in the listing because its record is reused, and "B.txt" is
    // stored in lower case.
    EXPECT_EQ((std::vector<std::string>{"inner", "b.txt", "c.txt"}), List(*fs_, "dir"));
    EXPECT_EQ("alpha", GetFile(*fs_, "dir/b.txt"));
    EXPECT_EQ(position, fs_->GetFilePosInVFS("dir/b.txt"));  // the data stay in place
    EXPECT_EQ(0, fs_->FileExists("dir/a.txt"));
    EXPECT_FALSE(fs_->RenameFile("dir/b.txt", "c.txt"));         // target exists
    EXPECT_FALSE(fs_->RenameFile("dir/b.txt", std::string(65, 'x').c_str()));
    EXPECT_TRUE(fs_->RenameFile("dir/b.txt", std::string(64, 'x').c_str()));
    EXPECT_EQ("alpha", GetFile(*fs_, ("dir/" + std::string(64, 'x')).c_str()));
    EXPECT_FALSE(fs_->RenameFile("dir/missing", "m"));
    EXPECT_FALSE(fs_->RenameFile("dir/inner", "m"));  // a directory
    // RenameFile takes a bare new name in the same directory; a path is refused. Moving a file to
    // another directory is the task of Rename.
    EXPECT_FALSE(fs_->RenameFile("dir/c.txt", "sub/c.txt"));
    EXPECT_TRUE(fs_->RenameDir("dir/inner", "outer"));
    EXPECT_TRUE(fs_->DirectoryExists("dir/outer"));
    EXPECT_TRUE(fs_->RenameDir("dir", "top"));
    EXPECT_EQ("gamma", GetFile(*fs_, "top/c.txt"));
    Reopen(nuk::VFS_READ);
    EXPECT_EQ("gamma", GetFile(*fs_, "top/c.txt"));
}

TEST_F(ContainerFileSystemTest, MovesBetweenDirectories) {
    ASSERT_TRUE(PutFile(*fs_, "a.txt", "alpha"));
    ASSERT_EQ(0, fs_->ForceDir("d/e"));
    ASSERT_TRUE(PutFile(*fs_, "d/e/f.txt", "phi"));
    EXPECT_TRUE(fs_->Rename("a.txt", "new/place/a2.txt"));  // the target's directories appear
    EXPECT_EQ("alpha", GetFile(*fs_, "new/place/a2.txt"));
    EXPECT_EQ(0, fs_->FileExists("a.txt"));
    EXPECT_TRUE(fs_->Rename("d/e", "moved"));
    EXPECT_EQ("phi", GetFile(*fs_, "moved/f.txt"));
    // Moving d/e takes its contents along and leaves d behind as an empty directory.
    EXPECT_EQ((std::vector<std::string>{}), List(*fs_, "d"));
    // A directory moved below itself would be cut off from the root, so the target is checked
    // against the source's own tree.
    EXPECT_FALSE(fs_->Rename("moved", "moved/inside"));  // into its own tree
    EXPECT_FALSE(fs_->Rename("moved", "d"));             // exists
    EXPECT_FALSE(fs_->Rename("nothing", "x"));
    EXPECT_TRUE(fs_->Rename("moved/f.txt", "f.txt"));
    Reopen(nuk::VFS_READ);
    EXPECT_EQ("phi", GetFile(*fs_, "f.txt"));
    // "moved" took the record that a.txt left; "new" was made while a.txt still stood.
    EXPECT_EQ((std::vector<std::string>{"moved", "d", "new", "f.txt"}), List(*fs_, "/"));
}

TEST_F(ContainerFileSystemTest, MoveIntoItsOwnTreeIsRefusedHoweverTheRootIsSpelt) {
    ASSERT_EQ(0, fs_->ForceDir("d/e"));
    ASSERT_TRUE(PutFile(*fs_, "d/e/f.txt", "phi"));
    // "!/" and a leading slash both name the root, and letter case does not matter. Comparing the
    // two paths as text would miss these pairs, so the check has to work on what the paths mean.
    const char* const moves[][2] = {
        {"!/d", "d/x"}, {"d", "!/d/x"}, {"/!/D/", "!/d/e/x"}, {"!/d/e", "d/e/x"}, {"d/e", "!/d/e/x"},
    };
    for (const auto& move : moves) {
        EXPECT_FALSE(fs_->Rename(move[0], move[1])) << move[0] << " -> " << move[1];
        EXPECT_EQ("phi", GetFile(*fs_, "d/e/f.txt")) << move[0] << " -> " << move[1];
    }
    // After reopening, the root still holds nothing but d, so the refused moves left no stray
    // directory in the stored tables.
    Reopen(nuk::VFS_READ);
    EXPECT_EQ((std::vector<std::string>{"d"}), List(*fs_, "/"));
    EXPECT_EQ("phi", GetFile(*fs_, "d/e/f.txt"));
}

TEST_F(ContainerFileSystemTest, FailedMoveKeepsTheSource) {
    ASSERT_TRUE(PutFile(*fs_, "a.txt", "alpha"));
    ASSERT_EQ(0, fs_->CreateDir("d"));
    // A target name that no record can hold: the move fails before anything changes.
    const std::string longName = "d/" + std::string(70, 'n');
    // The name has 70 characters and the limit is 64. The source must not be removed before the
    // target is known to fit.
    EXPECT_FALSE(fs_->Rename("a.txt", longName.c_str()));
    EXPECT_EQ("alpha", GetFile(*fs_, "a.txt"));
    EXPECT_EQ((std::vector<std::string>{}), List(*fs_, "d"));
}

TEST_F(ContainerFileSystemTest, MoveIntoAFullContainerKeepsTheSource) {
    ReportCapture capture;
    // One record per cluster; every cluster in use: a new record in d needs a cluster.
    SCraftedContainer crafted;
    // A record takes 88 bytes, so a cluster of that size holds exactly one. The contents of a, the
    // contents of b and the record block of d use up the three clusters.
    crafted.clusterSize = 88;
    crafted.clusterCount = 3;
    crafted.Fit();
    // A chain is added before its record is built, because the record needs the first cluster that
    // AddChain returns. The second argument is 1 for a file and 2 for a directory, and the last is
    // the size in bytes.
    crafted.root[0] = SCraftedContainer::Record("a", 1, crafted.AddChain("alpha"), 5);
    const int inner = crafted.AddChain("beta");
    const int d = crafted.AddChain(SCraftedContainer::RecordBytes(SCraftedContainer::Record("b", 1, inner, 4)));
    crafted.root[1] = SCraftedContainer::Record("d", 2, d, 88);
    fs_.reset();
    WriteTestFile("full.fat", crafted.Bytes());
    std::string before;
    {
        CFatVirtualFileSystem full("full.fat", kUpdate);
        ASSERT_TRUE(full.IsOpen());
    }
    // The bytes are taken after one open and close in update mode, so changes made by an ordinary
    // write-back are not blamed on the failed move.
    before = ReadTestFile("full.fat");
    {
        CFatVirtualFileSystem full("full.fat", kUpdate);
        EXPECT_FALSE(full.Rename("a", "d/a"));
        EXPECT_TRUE(Fatal(capture, "\"full.fat\", Disk full\n"));
        EXPECT_EQ("alpha", GetFile(full, "a"));
        EXPECT_EQ("beta", GetFile(full, "d/b"));
    }
    // The inner block has ended, so the container is closed and its tables written back before the
    // comparison.
    EXPECT_EQ(before, ReadTestFile("full.fat"));  // not one byte of the tables changed
}

// ============================================================================ positions and raw access

TEST_F(ContainerFileSystemTest, PositionsAndRawHandles) {
    ReportCapture capture;
    const std::string data = Noise(2000, 21);
    ASSERT_TRUE(PutFile(*fs_, "one", data));
    EXPECT_EQ(19764, fs_->GetFilePosInVFS("one"));
    EXPECT_EQ(0, fs_->IsFragmented("one"));
    EXPECT_EQ(0, fs_->IsCompressed("one"));
    ASSERT_TRUE(PutFile(*fs_, "packed", Text(100), kPackedWrite));
    EXPECT_EQ(1, fs_->IsCompressed("packed"));
    // Two files written in turns interleave their clusters.
    const int x = fs_->Open("x", kPlainWrite, true);
    const int y = fs_->Open("y", kPlainWrite, true);
    // One block fills one cluster, so taking turns gives x and y every other cluster and neither
    // file is contiguous.
    const std::string block(1024, 'b');
    for (int i = 0; i < 2; ++i) {
        fs_->Write(x, block.data(), 1024);
        fs_->Write(y, block.data(), 1024);
    }
    fs_->Close(x);
    fs_->Close(y);
    EXPECT_EQ(1, fs_->IsFragmented("x"));
    EXPECT_EQ(-1, fs_->IsFragmented("missing"));
    EXPECT_TRUE(Logged(capture, "Can't open file missing (IsFragmented)\n"));

    nuk::WinHandle handle = fs_->OpenWinHandle("one", true);
    ASSERT_NE(nullptr, handle);
    std::string raw(2000, '\0');
    // The raw read knows nothing of clusters. It gives the right bytes because the handle starts
    // at the file's data, and the data are contiguous and not compressed.
    EXPECT_EQ(2000, platform::ReadRawFile(handle, &raw[0], 2000));
    EXPECT_EQ(data, raw);
    EXPECT_TRUE(fs_->CloseWinHandle(handle));
    // Raw access is refused for the other cases: a raw read would run from a fragmented file into
    // its neighbour and would return a compressed file's packed bytes.
    EXPECT_EQ(nullptr, fs_->OpenWinHandle("x", true));
    EXPECT_TRUE(Logged(capture, "File x is fragmented (OpenWinHandle)\n"));
    EXPECT_EQ(nullptr, fs_->OpenWinHandle("packed", true));
    EXPECT_TRUE(Logged(capture, "File packed is compressed (OpenWinHandle)\n"));
    EXPECT_EQ(nullptr, fs_->OpenWinHandle("none", true));
    EXPECT_TRUE(Logged(capture, "File none doesn't exist (OpenWinHandle)\n"));
    // A counted handle left open is reported when the container goes.
    handle = fs_->OpenWinHandle("one", true);
    // Destroying the container reports the open handle but does not close it, so the test still
    // owns the handle and closes it below.
    fs_.reset();
    EXPECT_TRUE(Fatal(capture, "there is some windows handle opened"));
    platform::CloseRawFile(handle);
}

TEST_F(ContainerFileSystemTest, ChecksumOperations) {
    ASSERT_TRUE(PutFile(*fs_, "f", Noise(600000, 2)));
    struct SProgress {
        std::vector<int> calls;
        static void Record(void* user, int done, int total) {
            // Both values are packed into one number so that a whole call can be compared at once:
            // piece 2 of 3 becomes 203.
            static_cast<SProgress*>(user)->calls.push_back(done * 100 + total);
        }
    } progress;
    unsigned char digest[16];
    fs_->ComputeChecksum(digest, &progress, &SProgress::Record, &SProgress::Record);
    // The file is 19764 bytes of header and tables plus 586 clusters, as 600000 bytes need 585.9
    // of them. That is 619828 bytes, or 2 full pieces of 262144 and a rest, so 3 pieces.
    const int pieces = (19764 + 586 * 1024) / 262144 + 1;
    ASSERT_EQ(3, pieces);
    // The four calls are one with 0 done, then one after each of the 3 pieces.
    EXPECT_EQ((std::vector<int>{3, 103, 203, 303}), progress.calls);
    EXPECT_FALSE(fs_->CheckChecksum(digest));  // a new container holds zeros until closed
    fs_->SetChecksum(digest);
    EXPECT_TRUE(fs_->CheckChecksum(digest));
    unsigned char held[16];
    fs_->GetChecksum(held);
    EXPECT_EQ(0, std::memcmp(held, digest, 16));
    const std::string whole = ReadTestFile("c.fat");
    // The digest covers the file from byte 44 on, so a change in the first 44 bytes does not
    // affect it.
    EXPECT_EQ(Md5(whole.substr(44)), std::string(reinterpret_cast<char*>(digest), 16));
    // The position of the container file is kept: reading goes on where it stood.
    EXPECT_EQ(Noise(600000, 2), GetFile(*fs_, "f", 100000));

    nuk::SFileStat stat;
    EXPECT_TRUE(fs_->GetFileStat("anything", stat));
    EXPECT_EQ(0, stat.size);  // taken when the new container was opened
    EXPECT_EQ(std::string("c.fat"), fs_->GetContainerName());
}

}  // namespace
