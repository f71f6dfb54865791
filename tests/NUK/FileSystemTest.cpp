/*
 * Drives the virtual file system against real files in a temporary directory, then checks the path
 * helpers and the locks on their own. The fixture tests share one pattern: files are planted with
 * plain helpers, worked on through the fixture's file system object, and checked on disk by a
 * second route, so that the code under test is not its own witness. Names are relative, so the
 * temporary directory must be the current one, and its file system must tell letter case apart,
 * since several tests keep files whose names differ only in case. Messages are caught by a
 * ReportCapture that has to exist before the call that sends them. Lookup cost is measured as the
 * difference of a running counter of folder reads.
 */
#include "NUK/lock.h"
#include "NUK/RegularFile.h"
#include "NUK/md5.h"
#include "NUK/vfs_base.h"
#include "NUK/vfs_path.h"
#include "platform/Files.h"
#include "platform/FolderListings.h"

#include "ReportCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using nuk::CVirtualFileSystem;
using nuk_test::ReportCapture;

// googletest builds a new fixture for each test, so a test starts with an empty descriptor table
// and can't inherit descriptors that an earlier one left open.
class FileSystemTest : public test_support::TempDirTest {
protected:
    // The names a listing yields, in order.
    std::vector<std::string> List(const char* path, const char* mask) {
        // Names are copied into strings as they are read, so the result stays valid after the next
        // ReadDir and after CloseDir.
        std::vector<std::string> names;
        CVirtualFileSystem::SDirectory dir;
        // A refused listing returns one marker name, which keeps it apart from a listing that
        // opened but yielded nothing.
        if (!vfs_.OpenDir(path, mask, dir)) return {"<failed>"};
        while (CVirtualFileSystem::SFileInfo* info = vfs_.ReadDir(dir)) names.push_back(vfs_.InfoName(info));
        vfs_.CloseDir(dir);
        return names;
    }

    CVirtualFileSystem vfs_;
};

// A file's identity is the same under every name that opens it (letter case, "./", "sub/..",
// '\\', a hard link, a symbolic link), and another file's is another; names that open no
// regular file have none.
TEST_F(FileSystemTest, EveryNameOfAFileGivesItsIdentity) {
    // Both files hold the same four bytes, so an identity drawn from size or content would wrongly
    // make them equal in the last comparison.
    WriteTestFile("file.anim", "data");
    WriteTestFile("other.anim", "data");
    // The directory must really exist for "sub/../file.anim" to open. The same path through
    // "nosuch" has no identity, so ".." is not simply cancelled out in the text.
    std::filesystem::create_directory("sub");
    std::filesystem::create_hard_link("file.anim", "hard.anim");
    std::filesystem::create_symlink("file.anim", "soft.anim");
    const auto identity = [&](const char* name) {
        nuk::SFileIdentity id;
        EXPECT_TRUE(vfs_.GetFileIdentity(name, id)) << name;
        return id;
    };
    const nuk::SFileIdentity file = identity("file.anim");
    // A file lying on disk by itself has a null container in its identity.
    EXPECT_EQ(nullptr, file.container);
    for (const char* name : {"FILE.ANIM", "./file.anim", "sub/../file.anim", "SUB\\..\\File.anim", ".//file.anim",
                             "hard.anim", "soft.anim", "Soft.Anim"})
        EXPECT_TRUE(file == identity(name)) << name;
    EXPECT_FALSE(file == identity("other.anim"));
    // The refused names cover a missing file, a directory, a path through a missing folder and the
    // empty name.
    nuk::SFileIdentity none;
    for (const char* name : {"missing.anim", "sub", "nosuch/../file.anim", ""})
        EXPECT_FALSE(vfs_.GetFileIdentity(name, none)) << name;
}

// ============================================================================ descriptors

TEST_F(FileSystemTest, DescriptorsRunFromOneAndAreReused) {
    WriteTestFile("f", "x");
    // Opening one name repeatedly gives a descriptor of its own each time. The opens fill 1 to 99
    // in order, which is the whole table.
    std::vector<int> fds;
    for (int i = 0; i < 99; ++i) fds.push_back(vfs_.Open("f", nuk::VFS_READ, true));
    for (int i = 0; i < 99; ++i) EXPECT_EQ(i + 1, fds[i]);
    EXPECT_EQ(99, vfs_.GetOpenFileCount());
    EXPECT_EQ(-1, vfs_.Open("f", nuk::VFS_READ, true));  // the table is full
    // With the table full, 5 becomes the one free slot, so the next open has to return 5. That
    // also keeps the list in fds valid for the closing loop.
    EXPECT_EQ(0, vfs_.Close(5));
    EXPECT_EQ(5, vfs_.Open("f", nuk::VFS_READ, true));
    for (int fd : fds) EXPECT_EQ(0, vfs_.Close(fd));
    EXPECT_EQ(0, vfs_.GetOpenFileCount());

    // Below the range are -1 and 0, within it but closed are 5 and 99, and beyond it are 100 and
    // 1000. Each operation must refuse all of them without touching a table entry.
    const int bad[] = {-1, 0, 5, 99, 100, 1000};
    for (int fd : bad) {
        EXPECT_EQ(-1, vfs_.Close(fd)) << fd;
        EXPECT_EQ(-1, vfs_.Tell(fd)) << fd;
        EXPECT_EQ(-1, vfs_.Length(fd)) << fd;
        EXPECT_EQ(-1, vfs_.Eof(fd)) << fd;
        EXPECT_EQ(-1, vfs_.Getc(fd)) << fd;
        char c;
        EXPECT_EQ(-1, vfs_.Read(fd, &c, 1)) << fd;
        EXPECT_EQ(-1, vfs_.Write(fd, &c, 1)) << fd;
        nuk::SFileStat stat;
        EXPECT_FALSE(vfs_.GetFileStat(fd, stat)) << fd;
    }
}

TEST_F(FileSystemTest, OpenModes) {
    using namespace nuk;
    WriteTestFile("hundred", std::string(100, 'h'));
    int fd = vfs_.Open("hundred", VFS_WRITE | VFS_APPEND, true);  // the streams' mode 10
    ASSERT_GT(fd, 0);
    // Appending starts at the end of the file, so the position is already 100 before the first
    // write and the length is 110 after ten more bytes.
    EXPECT_EQ(100, vfs_.Tell(fd));
    EXPECT_EQ(10, vfs_.Write(fd, "0123456789", 10));
    EXPECT_EQ(110, vfs_.Length(fd));
    EXPECT_EQ(1, vfs_.Eof(fd));
    // A zero-byte read into a null buffer would be harmless, yet it fails: the missing read bit
    // decides before the size is considered.
    EXPECT_EQ(-1, vfs_.Read(fd, nullptr, 0));  // no read bit
    char c;
    EXPECT_EQ(-1, vfs_.Read(fd, &c, 1));
    EXPECT_EQ(-1, vfs_.Getc(fd));
    EXPECT_EQ(0, vfs_.Close(fd));
    EXPECT_EQ(std::string(100, 'h') + "0123456789", ReadTestFile("hundred"));

    EXPECT_EQ(-1, vfs_.Open("missing", VFS_WRITE, true));  // no create bit
    // A mode needs a read or a write bit. Neither 0 nor the create bit alone opens anything, even
    // though the file exists.
    EXPECT_EQ(-1, vfs_.Open("hundred", 0, true));
    EXPECT_EQ(-1, vfs_.Open("hundred", VFS_CREATE, true));
    EXPECT_EQ(-1, vfs_.Open(nullptr, VFS_READ, true));

    fd = vfs_.Open("HUNDRED", VFS_WRITE | VFS_CREATE | VFS_TRUNCATE, true);  // mode 22
    ASSERT_GT(fd, 0);
    // Length 0 alone could also mean that "hundred" was emptied. The two content checks after the
    // close show that a second file was made and the first kept its 110 bytes.
    EXPECT_EQ(0, vfs_.Length(fd));
    EXPECT_EQ(3, vfs_.Puts("abc", fd));
    // A null string writes nothing, which is why the final content is just "abc", 'd' and the 0xFF
    // byte.
    EXPECT_EQ(-1, vfs_.Puts(nullptr, fd));
    EXPECT_EQ('d', vfs_.Putc('d', fd));
    EXPECT_EQ(0xFF, vfs_.Putc(-1, fd));  // a byte, never mistaken for the failure value
    EXPECT_EQ(0, vfs_.Close(fd));
    EXPECT_EQ("abcd\xFF", ReadTestFile("HUNDRED"));  // made at its name as written
    EXPECT_EQ(std::string(100, 'h') + "0123456789", ReadTestFile("hundred"));

    fd = vfs_.Open("new", VFS_READ | VFS_WRITE | VFS_CREATE, true);  // mode 7
    ASSERT_GT(fd, 0);
    // Eof depends on the position alone: a new empty file is at its end before any read was tried.
    EXPECT_EQ(1, vfs_.Eof(fd));
    EXPECT_EQ(0, vfs_.Close(fd));
    EXPECT_TRUE(Exists("new"));
    struct stat st;
    ASSERT_EQ(0, stat("new", &st));
    // A file made by Open gives read and write to its owner and nothing to group or others, that
    // is 0600.
    EXPECT_EQ(static_cast<mode_t>(S_IRUSR | S_IWUSR), st.st_mode & 0777);
}

TEST_F(FileSystemTest, ReadsAcrossTheBuffer) {
    std::string content(3000, 0);
    // The term i * 7 repeats every 256 bytes, and i / 256 shifts each repeat by one. A block
    // fetched from the wrong multiple of 256 therefore differs from the right one.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 + i / 256);
    WriteTestFile("data", content);
    const int fd = vfs_.Open("data", nuk::VFS_READ, true);
    ASSERT_GT(fd, 0);
    std::vector<char> buffer(5000);
    // Asking for more than the file holds is no failure: the answer is the number of bytes
    // delivered, here 3000 of 5000.
    EXPECT_EQ(3000, vfs_.Read(fd, buffer.data(), 5000));
    EXPECT_EQ(content, std::string(buffer.data(), 3000));
    EXPECT_EQ(1, vfs_.Eof(fd));
    EXPECT_EQ(0, vfs_.Read(fd, buffer.data(), 10));
    // Seek returns the new position, and moving away from the end makes Eof 0 again.
    EXPECT_EQ(0, vfs_.Seek(fd, 0, 0));
    EXPECT_EQ(0, vfs_.Eof(fd));
    EXPECT_EQ(2047, vfs_.Read(fd, buffer.data(), 2047));
    // The second read asks for 4096 but only 3000 - 2047 = 953 bytes remain. Joining both pieces
    // in one buffer shows that no byte is lost or repeated between them.
    EXPECT_EQ(953, vfs_.Read(fd, buffer.data() + 2047, 4096));
    EXPECT_EQ(content, std::string(buffer.data(), 3000));
    EXPECT_EQ(0, vfs_.Close(fd));
}

// Random reads, writes, seeks and byte operations on one descriptor, against a model of the
// file: whatever lies in the buffer, every answer and the final bytes must agree.
TEST_F(FileSystemTest, MixedOperationsMatchAModelOfTheFile) {
    // The seed is fixed and the standard defines this generator's output, so a failure comes back
    // at the same step, which the assertions print.
    std::mt19937 random(12345);
    std::string model(5000, 0);
    for (char& c : model) c = static_cast<char>(random());
    WriteTestFile("mixed", model);
    const int fd = vfs_.Open("mixed", nuk::VFS_READ | nuk::VFS_WRITE, true);
    ASSERT_GT(fd, 0);
    // The model is the byte string plus this position. Seek targets stay within the file and
    // writes extend it, so 0 <= position <= length holds at every step and the lengths computed
    // below can't turn negative.
    long position = 0;
    std::vector<char> buffer(9000);
    for (int step = 0; step < 3000; ++step) {
        const int op = static_cast<int>(random() % 7);
        // About a quarter of the sizes go up to 5999, and the others stay below 40. Small ones
        // keep working inside the buffer, large ones run past it, and 0 occurs too. The array of
        // 9000 bytes holds any of them.
        const unsigned size = random() % 4 == 0 ? random() % 6000 : random() % 40;
        const long length = static_cast<long>(model.size());
        if (op == 0) {
            const int got = vfs_.Read(fd, buffer.data(), size);
            const long want = std::min<long>(size, length - position);
            ASSERT_EQ(want, got) << step;
            ASSERT_EQ(model.substr(position, want), std::string(buffer.data(), want)) << step;
            position += want;
        } else if (op == 1) {
            for (unsigned i = 0; i < size; ++i) buffer[i] = static_cast<char>(random());
            ASSERT_EQ(static_cast<int>(size), vfs_.Write(fd, buffer.data(), size)) << step;
            // Growing comes first so that the replacement overwrites exactly size bytes. With
            // length 5000, position 4990 and size 30, the model becomes 5020 bytes long; a write
            // that ends inside the file leaves the length alone.
            if (position + static_cast<long>(size) > length) model.resize(position + size);
            model.replace(position, size, buffer.data(), size);
            position += size;
        } else if (op == 2) {
            // The + 1 makes the end itself a possible target, so reads and writes starting exactly
            // at the end are covered.
            const long target = static_cast<long>(random() % (length + 1));
            const int origin = static_cast<int>(random() % 3);
            // One target is expressed from the start, the current position or the end. For target
            // 1000 at position 1200 in a file of 5000 bytes, the offsets are 1000, -200 and -4000,
            // and each must land on 1000.
            const long offset = origin == 0 ? target : origin == 1 ? target - position : target - length;
            ASSERT_EQ(target, vfs_.Seek(fd, offset, origin)) << step;
            position = target;
        } else if (op == 3) {
            // Bytes are compared as signed values because Getc returns them so. At the end the
            // answer is -1 and the position stays.
            const int want = position < length ? static_cast<signed char>(model[position]) : -1;
            ASSERT_EQ(want, vfs_.Getc(fd)) << step;
            if (position < length) ++position;
        } else if (op == 4) {
            const int want = position < length ? static_cast<signed char>(model[position]) : -1;
            // Peek gives the same answer as Getc but must not move, so the model's position is
            // left unchanged here.
            ASSERT_EQ(want, vfs_.Peek(fd)) << step;
        } else if (op == 5) {
            // Ungetc takes no byte to push back. It steps back by one and returns the byte it
            // steps over; at position 0 it returns -1 and stays.
            const int want = position > 0 ? static_cast<signed char>(model[position - 1]) : -1;
            ASSERT_EQ(want, vfs_.Ungetc(fd)) << step;
            if (position > 0) --position;
        } else {
            ASSERT_EQ(position, vfs_.Tell(fd)) << step;
            // Length has to count bytes written but possibly still waiting in the buffer, because
            // the model already includes them.
            ASSERT_EQ(static_cast<long>(model.size()), vfs_.Length(fd)) << step;
            ASSERT_EQ(position == length ? 1 : 0, vfs_.Eof(fd)) << step;
        }
    }
    EXPECT_EQ(0, vfs_.Close(fd));
    // The file is compared only after the close, which writes out what is still pending.
    EXPECT_EQ(model, ReadTestFile("mixed"));
}

TEST_F(FileSystemTest, BytesComeBackSigned) {
    // As signed bytes these are -1, -128 and 127: the failure value itself, the lowest value and
    // the highest.
    WriteTestFile("bytes", std::string("\xFF\x80\x7F", 3));
    const int fd = vfs_.Open("bytes", nuk::VFS_READ, true);
    EXPECT_EQ(-1, vfs_.Ungetc(fd));  // at position 0
    EXPECT_EQ(-1, vfs_.Peek(fd));    // 0xFF reads as the failure value
    // This -1 is a byte and moves the position, while the later -1 at the end does not, as Tell
    // shows with 3. A caller who must tell them apart has to ask Eof or Tell.
    EXPECT_EQ(-1, vfs_.Getc(fd));
    EXPECT_EQ(-128, vfs_.Getc(fd));
    EXPECT_EQ(127, vfs_.Getc(fd));
    EXPECT_EQ(-1, vfs_.Getc(fd));    // the end
    EXPECT_EQ(3, vfs_.Tell(fd));
    EXPECT_EQ(127, vfs_.Ungetc(fd));
    EXPECT_EQ(-128, vfs_.Ungetc(fd));
    // Two steps back from 3 leave position 1, just after the first byte.
    EXPECT_EQ(1, vfs_.Tell(fd));
    vfs_.Close(fd);
}

TEST_F(FileSystemTest, UngetcRefetchesAByteNoLongerBuffered) {
    std::string content(5000, 0);
    // Plain letters are never negative, so no byte in this file can be confused with the failure
    // value -1.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 26);
    WriteTestFile("long", content);
    const int fd = vfs_.Open("long", nuk::VFS_READ, true);
    std::vector<char> buffer(4500);
    ASSERT_EQ(4500, vfs_.Read(fd, buffer.data(), 4500));
    EXPECT_EQ(4500, vfs_.Seek(fd, 0, 1));  // empties the buffer
    // This walks back over 500 bytes, from 4499 down to 4000, although the buffer is empty at the
    // start. Each answer needs the byte fetched again from before the current position.
    for (int i = 4499; i >= 4000; --i) ASSERT_EQ(content[i], vfs_.Ungetc(fd)) << i;
    EXPECT_EQ(4000, vfs_.Tell(fd));
    // The last byte stepped over is the next one read: index 4000 holds 'w', since 4000 % 26 is
    // 22.
    EXPECT_EQ(content[4000], vfs_.Getc(fd));
    vfs_.Close(fd);
}

TEST_F(FileSystemTest, GetsStopsAtLineFeedSizeOrEnd) {
    // The size counts characters without the terminator, unlike that of fgets: size 4 on "abcdef"
    // stores four letters and then a zero byte. A caller's buffer therefore needs size + 1 bytes.
    // The result counts the line feed when one is stored.
    struct SCase { const char* content; unsigned size; const char* stored; int result; };
    const SCase cases[] = {
        {"abcdef", 4, "abcd", 4},
        {"ab\ncd", 10, "ab\n", 3},
        {"ab", 10, "ab", 2},
        {"abc", 0, "", 0},
        {"", 5, "", 0},
        {"\xFF\xFFz\n", 10, "\xFF\xFFz\n", 4},  // 0xFF is a byte like any other here
    };
    for (const SCase& c : cases) {
        WriteTestFile("lines", c.content);
        const int fd = vfs_.Open("lines", nuk::VFS_READ, true);
        char buffer[16];
        // Filling with '#' makes a missing terminator visible, above all for size 0, where the
        // zero byte is all that gets written.
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(c.result, vfs_.Gets(buffer, c.size, fd)) << c.content;
        EXPECT_STREQ(c.stored, buffer) << c.content;
        vfs_.Close(fd);
    }
}

TEST_F(FileSystemTest, LargeWritesLandWhole) {
    std::string content(100000, 0);
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i % 251);
    // Mode 22 is write, create and truncate together, as in OpenModes.
    const int fd = vfs_.Open("big", 22, true);
    size_t done = 0;
    // The sizes lie just below, at and above 2048 and mix tiny writes with large ones. One round
    // is 45254 bytes, so two rounds give 90508. The third is cut short when the 30000 is clamped
    // to the 3337 bytes left.
    const unsigned sizes[] = {1, 2047, 2048, 2049, 10, 30000, 3, 4096, 5000};
    for (size_t i = 0; done < content.size(); ++i) {
        const unsigned size = std::min<unsigned>(sizes[i % 9], static_cast<unsigned>(content.size() - done));
        ASSERT_EQ(static_cast<int>(size), vfs_.Write(fd, content.data() + done, size));
        done += size;
    }
    // Asked before the flush, so the length must include bytes that have not reached the disk yet.
    EXPECT_EQ(100000, vfs_.Length(fd));
    EXPECT_EQ(0, vfs_.Flush(fd));
    EXPECT_EQ(content, ReadTestFile("big"));  // flushed: on disk before the close
    EXPECT_EQ(0, vfs_.Close(fd));
}

TEST_F(FileSystemTest, FailedWritesAreFailures) {
    // This Linux device can be opened for writing but fails every write as if the disk were full.
    // Systems without it skip the test.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    const int fd = vfs_.Open("/dev/full", nuk::VFS_WRITE, true);
    ASSERT_GT(fd, 0);
    // A successful Write means only that the bytes were accepted. Whether they could be stored is
    // known at a later Flush or Close.
    EXPECT_EQ(5, vfs_.Write(fd, "abcde", 5));  // collected in the buffer
    EXPECT_EQ(-1, vfs_.Flush(fd));              // the device refuses them
    std::vector<char> block(5000, 'x');
    // A block this large is not merely collected, so the failure shows in the Write itself. It
    // does not stick: the single byte written next is accepted again.
    EXPECT_EQ(-1, vfs_.Write(fd, block.data(), 5000));
    EXPECT_EQ(1, vfs_.Write(fd, "z", 1));
    // Close must be checked like a write, but never retried: it gives up the descriptor even when
    // it fails, so a second Close finds nothing.
    EXPECT_EQ(-1, vfs_.Close(fd));  // the pending byte fails; the descriptor is released
    EXPECT_EQ(0, vfs_.GetOpenFileCount());
    EXPECT_EQ(-1, vfs_.Close(fd));
}

// ============================================================================ directories

TEST_F(FileSystemTest, ListingsFilterByMask) {
    // The same name in three spellings tests how a mask treats case. The sizes are all four bytes,
    // which the attribute check below relies on.
    for (const char* name : {"a.txt", "A.TXT", "a.Txt", "xabc", "abc", "abcd", "b.bin"}) WriteTestFile(name, "1234");
    ASSERT_EQ(0, vfs_.MakeDir("Sub", false));

    // The mask "*.TXT" takes A.TXT and a.txt but not the mixed a.Txt, so this is not a full
    // comparison without case. Directories come whatever the mask is, and names are in byte order,
    // capitals first.
    EXPECT_EQ((std::vector<std::string>{".", "..", "A.TXT", "Sub", "a.txt"}), List(".", "*.TXT"));
    // The mask has to match up to the end of a name but may begin anywhere in it: xabc is listed,
    // abcd is not.
    EXPECT_EQ((std::vector<std::string>{".", "..", "Sub", "abc", "xabc"}), List(".", "abc"));
    // Nothing matches: the first entry comes once, then only directories.
    EXPECT_EQ((std::vector<std::string>{".", "..", "Sub"}), List("./", "*.none"));
    EXPECT_EQ((std::vector<std::string>{".", "..", "A.TXT", "Sub", "a.Txt", "a.txt", "abc", "abcd", "b.bin", "xabc"}),
              List(".", nullptr));
    EXPECT_EQ((std::vector<std::string>{"<failed>"}), List("missing", "*"));
    EXPECT_EQ((std::vector<std::string>{"<failed>"}), List("a.txt", "*"));  // a file, not a directory
    EXPECT_EQ((std::vector<std::string>{"<failed>"}), List(".", "a[b"));    // no valid expression

    CVirtualFileSystem::SDirectory dir;
    ASSERT_TRUE(vfs_.OpenDir(".\\SUB\\", "*", dir));  // backslashes and another case
    // The record keeps the path exactly as the caller wrote it, not the spelling found on disk.
    EXPECT_STREQ(".\\SUB\\", dir.path);
    CVirtualFileSystem::SFileInfo* first = vfs_.ReadDir(dir);
    ASSERT_NE(nullptr, first);
    EXPECT_STREQ(".", vfs_.InfoName(first));
    EXPECT_TRUE(vfs_.InfoIsDir(first));
    EXPECT_FALSE(vfs_.InfoIsPlainFile(first));
    vfs_.CloseDir(dir);

    // A record is reused for another listing; entries carry their attributes.
    chmod("b.bin", 0444);
    ASSERT_TRUE(vfs_.OpenDir(".", "*.bin", dir));
    CVirtualFileSystem::SFileInfo* info = nullptr;
    // The empty body skips the first entry and the directories, which come regardless of the mask,
    // until the wanted file appears.
    while ((info = vfs_.ReadDir(dir)) != nullptr && std::strcmp(info->name, "b.bin") != 0) {
    }
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(4, vfs_.InfoSize(info));
    EXPECT_TRUE(vfs_.InfoIsPlainFile(info));
    EXPECT_TRUE(vfs_.InfoIsReadOnly(info));
    EXPECT_EQ(nullptr, vfs_.ReadDir(dir));
    vfs_.CloseDir(dir);
    EXPECT_EQ(nullptr, vfs_.ReadDir(dir));  // closed
}

TEST_F(FileSystemTest, MaskToRegExp) {
    struct SCase { const char* mask; const char* expression; };
    // In these cases '*' becomes ".*" and '.' is escaped, while '?' and brackets pass through
    // unchanged. That is why the unclosed bracket in "a[b" gives no valid expression and fails a
    // listing.
    const SCase cases[] = {{"*.txt", ".*\\.txt"}, {"a?b", "a?b"}, {"", ""}, {"[x]*", "[x].*"}};
    char out[64];
    for (const SCase& c : cases) {
        EXPECT_TRUE(vfs_.MaskToRegExp(c.mask, out, sizeof out)) << c.mask;
        EXPECT_STREQ(c.expression, out) << c.mask;
    }
    char small[5];
    EXPECT_FALSE(vfs_.MaskToRegExp("*.*", small, sizeof small));  // ".*\.*" needs 6 bytes
}

TEST_F(FileSystemTest, ExistenceAndDirectories) {
    WriteTestFile("file.txt", "x");
    EXPECT_EQ(1, vfs_.FileExists("FILE.TXT"));
    EXPECT_EQ(0, vfs_.FileExists("missing"));
    EXPECT_EQ(0, vfs_.FileExists(""));
    EXPECT_EQ(0, vfs_.FileExists("."));  // a directory is no file
    EXPECT_TRUE(vfs_.DirectoryExists("."));
    EXPECT_FALSE(vfs_.DirectoryExists(""));
    EXPECT_FALSE(vfs_.DirectoryExists("file.txt"));

    ReportCapture capture;
    // With the second argument true, an existing directory counts as success and is only logged;
    // with false it is a failure. "D" finds the existing "d", so case does not make it a new name.
    EXPECT_EQ(0, vfs_.MakeDir("d", true));
    EXPECT_EQ(-1, vfs_.MakeDir("D", false));
    EXPECT_EQ(0, vfs_.MakeDir("D", true));
    // The message carries the name as the caller passed it, "D", not the one on disk.
    bool logged = false;
    for (const nuk_test::SReport& r : capture.Reports())
        logged |= r.level == nuk::LOG_LEVEL_LOG && r.text == "Directory \"D\" already exists\n";
    EXPECT_TRUE(logged);
}

TEST_F(FileSystemTest, ForceDirCreatesEveryLevel) {
    // Both kinds of separator are accepted, and doubled or trailing ones add no empty level.
    EXPECT_EQ(0, vfs_.ForceDir("a\\b//c/"));
    EXPECT_TRUE(std::filesystem::is_directory("a/b/c"));
    EXPECT_EQ(0, vfs_.ForceDir("A/B/c/d"));  // existing levels in another case
    EXPECT_TRUE(std::filesystem::is_directory("a/b/c/d"));
    EXPECT_EQ(0, vfs_.ForceDir("single"));
    EXPECT_TRUE(std::filesystem::is_directory("single"));
    // A path made only of separators names no level to create and is refused, as is null.
    EXPECT_EQ(-1, vfs_.ForceDir("/"));
    EXPECT_EQ(-1, vfs_.ForceDir("\\"));
    EXPECT_EQ(-1, vfs_.ForceDir(nullptr));
    const std::string absolute = (root_ / "abs/x").string();
    EXPECT_EQ(0, vfs_.ForceDir(absolute.c_str()));
    EXPECT_TRUE(std::filesystem::is_directory("abs/x"));
    // A drive prefix is a level of its own here; what follows it is created level by level.
    EXPECT_EQ(0, vfs_.MakeDir("C:", false));
    EXPECT_EQ(0, vfs_.ForceDir("C:/x/y"));
    EXPECT_TRUE(std::filesystem::is_directory("C:/x/y"));

    WriteTestFile("blocker", "x");
    // A file standing where a level is needed stops the call; it is not replaced.
    EXPECT_EQ(-1, vfs_.ForceDir("blocker/x"));
}

TEST_F(FileSystemTest, OverLongPathsAreRefused) {
    const std::string level(100, 'n');
    // The lengths add up as 100 + 1 + 100 + 1 + 53 = 255, the longest path accepted. Each single
    // name stays short, so it is the length of the whole path that is tested.
    const std::string path255 = level + "/" + level + "/" + std::string(53, 'n');  // 255 characters
    const std::string path256 = path255 + "n";
    EXPECT_EQ(0, vfs_.ForceDir(path255.c_str()));
    EXPECT_EQ(-1, vfs_.ForceDir(path256.c_str()));
    EXPECT_FALSE(std::filesystem::exists(path256));

    // The listing pattern (path, '/', "*.*") must fit in 255 characters.
    const std::string dir251 = path255.substr(0, 251);
    // The pattern adds four characters: 251 + 4 = 255 fits, 252 + 4 = 256 does not. The limit for
    // listing a directory is thus lower than the one for creating it.
    const std::string dir252 = path255.substr(0, 252);
    ASSERT_TRUE(std::filesystem::create_directories(dir251));
    ASSERT_TRUE(std::filesystem::create_directories(dir252));
    EXPECT_EQ((std::vector<std::string>{".", ".."}), List(dir251.c_str(), "*"));
    EXPECT_EQ((std::vector<std::string>{"<failed>"}), List(dir252.c_str(), "*"));
    EXPECT_TRUE(vfs_.DirectoryExists(dir251.c_str()));
    // Each star becomes two characters, so this mask turns into an expression of 256 characters
    // and the listing is refused.
    EXPECT_EQ((std::vector<std::string>{"<failed>"}), List(".", std::string(128, '*').c_str()));
    EXPECT_EQ((std::vector<std::string>{"<failed>"}), List(std::string(5000, 'x').c_str(), "*"));

    WriteTestFile("short", "x");
    // One character more than kMaxVfsPath, which is 260. The refusal must leave the source in
    // place under its old name.
    EXPECT_FALSE(vfs_.RenameFile("short", std::string(261, 'r').c_str()));
    EXPECT_FALSE(vfs_.Rename("short", std::string(261, 'r').c_str()));
    EXPECT_TRUE(Exists("short"));
}

TEST_F(FileSystemTest, RenamesStayInTheirDirectory) {
    ASSERT_EQ(0, vfs_.ForceDir("dir/sub"));
    WriteTestFile("dir/a.txt", "a");
    // The second argument is a bare name, not a path: the file stays in the directory where it was
    // found.
    EXPECT_TRUE(vfs_.RenameFile("DIR\\A.TXT", "b.txt"));
    EXPECT_EQ("a", ReadTestFile("dir/b.txt"));
    WriteTestFile("dir/c.txt", "c");
    // The plain POSIX rename would silently replace an existing file, so the refusal has to come
    // from a check before it.
    EXPECT_FALSE(vfs_.RenameFile("dir/c.txt", "b.txt"));  // the target exists
    EXPECT_EQ("c", ReadTestFile("dir/c.txt"));
    EXPECT_FALSE(vfs_.RenameFile("dir/missing", "x"));
    EXPECT_FALSE(vfs_.RenameFile("dir/sub", "x"));  // a directory is no file

    EXPECT_TRUE(vfs_.RenameDir("dir/sub", "sub2"));
    EXPECT_TRUE(std::filesystem::is_directory("dir/sub2"));
    EXPECT_FALSE(vfs_.RenameDir("dir/c.txt", "x"));
    ASSERT_EQ(0, vfs_.MakeDir("dir/sub3", false));
    // The target is an empty directory, which POSIX rename would replace without complaint, so
    // here too a check must refuse.
    EXPECT_FALSE(vfs_.RenameDir("dir/sub2", "sub3"));
}

TEST_F(FileSystemTest, RenameMovesFilesAndDirectories) {
    WriteTestFile("a.txt", "a");
    // Unlike RenameFile, this takes a whole target path and can move a file into another
    // directory, creating the levels that are missing.
    EXPECT_TRUE(vfs_.Rename("a.txt", "deep\\er/b.txt"));  // the target's directory is made
    EXPECT_EQ("a", ReadTestFile("deep/er/b.txt"));
    WriteTestFile("c.txt", "c");
    EXPECT_FALSE(vfs_.Rename("c.txt", "deep/er/b.txt"));
    // An existing directory as target is refused; the file is not moved into it.
    EXPECT_FALSE(vfs_.Rename("c.txt", "deep"));
    EXPECT_TRUE(vfs_.Rename("deep", "moved"));
    EXPECT_EQ("a", ReadTestFile("moved/er/b.txt"));
    EXPECT_FALSE(vfs_.Rename("missing", "x"));
}

TEST_F(FileSystemTest, CopyFileLeavesAnExactCopy) {
    std::string source(5000, 0);
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<char>(i * 13);
    WriteTestFile("src", source);
    WriteTestFile("dst", std::string(9000, 'o'));  // longer: no old tail may stay
    // The source is found in another case. The destination shrinks from 9000 bytes to 5000, so it
    // must be emptied or cut, not just overwritten.
    EXPECT_TRUE(vfs_.CopyFile("SRC", "dst"));
    EXPECT_EQ(source, ReadTestFile("dst"));
    EXPECT_TRUE(vfs_.CopyFile("src", "new"));
    EXPECT_EQ(source, ReadTestFile("new"));
    WriteTestFile("empty", "");
    EXPECT_TRUE(vfs_.CopyFile("empty", "dst"));
    EXPECT_EQ("", ReadTestFile("dst"));
    // Emptying the destination before reading would destroy the source here, so the copy must
    // notice first that both names open the same file.
    EXPECT_TRUE(vfs_.CopyFile("SRC", "src"));  // onto itself: nothing is lost
    EXPECT_EQ(source, ReadTestFile("src"));
    // A hard link has a different name for the same data, so comparing paths is not enough to
    // recognise it.
    ASSERT_EQ(0, link("src", "hard"));
    EXPECT_TRUE(vfs_.CopyFile("src", "hard"));  // the same file by another name
    EXPECT_EQ(source, ReadTestFile("src"));
    EXPECT_EQ(0, vfs_.GetOpenFileCount());

    ReportCapture capture;
    EXPECT_FALSE(vfs_.CopyFile("missing", "dst"));
    EXPECT_EQ(1, capture.CountFatal("\"missing\": can't open source file\n"));
    // CopyFile does not create the destination's folder, which Rename would do.
    EXPECT_FALSE(vfs_.CopyFile("src", "nodir/dst"));
    EXPECT_EQ(1, capture.CountFatal("\"nodir/dst\": can't open destination file\n"));
    // The source was already open when the destination failed, so that error path has to close it
    // too.
    EXPECT_EQ(0, vfs_.GetOpenFileCount());
}

// A file opened to be made or emptied is taken at its own name as written, its folders found
// without regard to case: another file whose name differs only in case stays as it was.
// Reading and appending still find a name in any case.
TEST_F(FileSystemTest, AFileMadeTakesItsOwnNameAsWritten) {
    using namespace nuk;
    ASSERT_EQ(0, mkdir("sub", 0700));
    // These lower-case files are the ones that must survive; each holds one letter so that any
    // change shows.
    WriteTestFile("notes.txt", "X");
    WriteTestFile("sub/out.txt", "Y");
    const struct {
        const char* name;
        int mode;
    } kMade[] = {
        {"Notes.TXT", VFS_WRITE | VFS_CREATE | VFS_TRUNCATE},  // the save streams' mode 22
        {"SUB\\Out.txt", VFS_READ | VFS_WRITE | VFS_CREATE},  // mode 7
    };
    for (const auto& made : kMade) {
        const int fd = vfs_.Open(made.name, made.mode, true);
        ASSERT_GT(fd, 0) << made.name;
        // The second mode has no truncate bit, so length 0 proves that a new file was made:
        // opening the existing "sub/out.txt" would give length 1.
        EXPECT_EQ(0, vfs_.Length(fd)) << made.name;
        EXPECT_EQ(5, vfs_.Write(fd, "model", 5));
        EXPECT_EQ(0, vfs_.Close(fd));
    }
    EXPECT_EQ("model", ReadTestFile("Notes.TXT"));
    EXPECT_EQ("model", ReadTestFile("sub/Out.txt"));
    EXPECT_EQ("X", ReadTestFile("notes.txt"));
    EXPECT_EQ("Y", ReadTestFile("sub/out.txt"));

    // A copy onto a name that differs from its source's only in case makes that file.
    WriteTestFile("only.txt", "O");
    // The destination does not exist as written, so this is a real copy and not the copy onto
    // itself that needs no work.
    EXPECT_TRUE(vfs_.CopyFile("only.txt", "ONLY.TXT"));
    EXPECT_EQ("O", ReadTestFile("ONLY.TXT"));
    EXPECT_TRUE(vfs_.CopyFile("notes.txt", "NOTES.TXT"));
    EXPECT_EQ("X", ReadTestFile("NOTES.TXT"));
    EXPECT_TRUE(vfs_.CopyFile("NOTES.TXT", "Sub/OUT.TXT"));
    // The folder was given as "Sub" and found as "sub", while the file's own name kept its
    // capitals.
    EXPECT_EQ("X", ReadTestFile("sub/OUT.TXT"));
    EXPECT_EQ("Y", ReadTestFile("sub/out.txt"));

    // Appended to where it is found: the first in byte order of the names that match.
    const int fd = vfs_.Open("SUB/OUT.txt", VFS_WRITE | VFS_APPEND, true);
    ASSERT_GT(fd, 0);
    EXPECT_EQ(1, vfs_.Write(fd, "+", 1));
    EXPECT_EQ(0, vfs_.Close(fd));
    // The folder holds OUT.TXT, Out.txt and out.txt, none spelt as asked. Capitals sort before
    // small letters, so OUT.TXT comes first and receives the "+".
    EXPECT_EQ("X+", ReadTestFile("sub/OUT.TXT"));
}

TEST_F(FileSystemTest, SizesOfFilesAndTrees) {
    ASSERT_EQ(0, vfs_.ForceDir("tree/a/b"));
    WriteTestFile("tree/one", std::string(10, '1'));
    WriteTestFile("tree/a/two", std::string(200, '2'));
    WriteTestFile("tree/a/b/three", std::string(3000, '3'));
    ASSERT_EQ(0, symlink("nowhere", "tree/a/dangling"));  // listed, but cannot be opened
    int count = 0;
    // The sum is 10 + 200 + 3000 = 3210 over all levels. The dangling link adds neither to the
    // size nor to the count.
    EXPECT_EQ(3210, vfs_.GetSize("tree", count));
    EXPECT_EQ(3, count);
    EXPECT_EQ(200, vfs_.GetSize("TREE\\A\\TWO", count));
    // GetSize adds to the caller's count and does not reset it: 3 from the tree plus this one
    // file. The missing name then adds nothing.
    EXPECT_EQ(4, count);
    EXPECT_EQ(0, vfs_.GetSize("missing", count));
    EXPECT_EQ(4, count);
    EXPECT_EQ(0, vfs_.GetOpenFileCount());

    CVirtualFileSystem::SDirectory dir;
    ASSERT_TRUE(vfs_.OpenDir("tree", "*", dir));
    // GetDirectorySize works from a listing the caller has already opened, and the count is
    // cleared here because it too is added to.
    count = 0;
    EXPECT_EQ(3210, vfs_.GetDirectorySize("tree", dir, count));
    EXPECT_EQ(3, count);
}

TEST_F(FileSystemTest, Md5OfFiles) {
    WriteTestFile("abc", "abc");
    unsigned char digest[16];
    ASSERT_TRUE(vfs_.GetFileMD5(nuk::CStr("ABC"), digest));
    // This is the published MD5 test value for "abc", so the result is checked against the
    // standard and not only against the program's own hash class.
    const unsigned char expected[16] = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                                        0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
    EXPECT_EQ(0, std::memcmp(expected, digest, 16));

    // Larger than one piece: the same digest as the bytes hashed at once.
    std::string big(600000, 0);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 + 7);
    WriteTestFile("big", big);
    nuk::Cmd5sum md5;
    // One Update over the whole content serves as reference for the digest that GetFileMD5 builds
    // piece by piece.
    md5.Update(big.data(), static_cast<unsigned>(big.size()));
    unsigned char whole[16];
    md5.Final(whole);
    ASSERT_TRUE(vfs_.GetFileMD5(nuk::CStr("big"), digest));
    EXPECT_EQ(0, std::memcmp(whole, digest, 16));

    EXPECT_FALSE(vfs_.GetFileMD5(nuk::CStr("missing"), digest));
    EXPECT_FALSE(vfs_.GetFileMD5(nuk::CStr(), digest));
    // No descriptor may stay open, whether hashing succeeded or failed.
    EXPECT_EQ(0, vfs_.GetOpenFileCount());
}

TEST_F(FileSystemTest, FileStatus) {
    WriteTestFile("s.bin", std::string(77, 's'));
    // The order utimes expects is access time first, then modification time. The two differ so
    // that swapped fields would be noticed.
    struct timeval times[2] = {{1000000000, 0}, {1200000000, 0}};
    ASSERT_EQ(0, utimes("s.bin", times));
    nuk::SFileStat byName;
    ASSERT_TRUE(vfs_.GetFileStat("S.BIN", byName));
    EXPECT_EQ(1, byName.isRegular);
    EXPECT_EQ(0, byName.isCharDevice);
    EXPECT_EQ(77, byName.size);
    EXPECT_EQ(1000000000, byName.accessTime);
    EXPECT_EQ(1200000000, byName.modifyTime);
    // The change time is set by the system and can't be chosen with utimes, so it is only checked
    // to be filled in.
    EXPECT_GT(byName.changeTime, 0);

    const int fd = vfs_.Open("s.bin", nuk::VFS_READ, true);
    nuk::SFileStat byDescriptor;
    ASSERT_TRUE(vfs_.GetFileStat(fd, byDescriptor));
    EXPECT_EQ(77, byDescriptor.size);
    EXPECT_EQ(1200000000, byDescriptor.modifyTime);
    vfs_.Close(fd);

    nuk::SFileStat device;
    // A device exists and has a status but is not a regular file, so the two flags must be told
    // apart.
    ASSERT_TRUE(vfs_.GetFileStat("/dev/null", device));
    EXPECT_EQ(1, device.isCharDevice);
    EXPECT_EQ(0, device.isRegular);
    EXPECT_FALSE(vfs_.GetFileStat("missing", device));
}

// Opening a file for reading looks at it by name, then opens it: a name missing as written is
// found in one read of its folder for both.
TEST_F(FileSystemTest, OpeningARegularFileReadsItsFolderOnce) {
    WriteTestFile("Found.TGA", "t");
    for (int i = 0; i < 20; ++i) WriteTestFile("other_" + std::to_string(i), "o");
    struct SCase {
        const char* name;
        bool opens;
    };
    for (const SCase& c : {SCase{"found.tga", true}, SCase{"missing.tga", false}}) {
        // The counter keeps running across tests, so only the difference around the call means
        // anything. A name that is found and one that is missing both cost exactly one read.
        const long long before = platform::FolderReadWork();
        const int fd = nuk::OpenRegularFile(&vfs_, c.name);
        EXPECT_EQ(1, platform::FolderReadWork() - before) << c.name;
        EXPECT_EQ(c.opens, fd > 0) << c.name;
        if (fd > 0) vfs_.Close(fd);
    }
}

// An operation that looks at names missing as written several times (to test, then to open,
// create or rename) reads each folder once for all its looks.
TEST_F(FileSystemTest, OperationsReadEachFolderOnceForTheirNames) {
    // Each file contains its own name, which lets the copy case prove that the right source was
    // found.
    for (const char* name : {"file_a.bin", "file_b.bin", "file_c.bin", "file_d.bin"}) WriteTestFile(name, name);
    for (int i = 0; i < 20; ++i) WriteTestFile("other_" + std::to_string(i), "o");
    ASSERT_EQ(0, mkdir("Data", 0700));
    for (int i = 0; i < 20; ++i) WriteTestFile("Data/f" + std::to_string(i), "12345");
    // Shared by the lambdas through capture by reference. GetSize relies on it still being 0, and
    // the directory case resets it first because the cases run in order.
    int count = 0;
    struct SCase {
        const char* what;
        std::function<bool()> run;
        long long reads;  // the folders read: the current one, and one more when said
    };
    // The cases change the same directory one after another, so each uses a file or folder name of
    // its own. The capitals are deliberate: a name found as written would need no folder read.
    const SCase kCases[] = {
        {"OpenWinHandle",
         [&] {
             nuk::WinHandle handle = vfs_.OpenWinHandle("FILE_A.BIN", false);
             return handle != nullptr && platform::CloseRawFile(handle);
         },
         1},
        {"MakeDir with its check", [&] { return vfs_.MakeDir("NEW_DIR", true) == 0 && Exists("NEW_DIR"); }, 1},
        {"ForceDir, and the new level's folder", [&] { return vfs_.ForceDir("LEVEL1/LEVEL2") == 0 && Exists("LEVEL1/LEVEL2"); }, 2},
        {"GetSize of a folder and each file in it", [&] { return vfs_.GetSize("DATA", count) == 100 && count == 20; }, 1},
        {"GetDirectorySize of a listing",
         [&] {
             CVirtualFileSystem::SDirectory dir;
             count = 0;
             // The listing is opened under the name on disk and the size asked for under "DATA",
             // so it is the second name that has to be looked up.
             const bool listed = vfs_.OpenDir("Data", "*", dir);
             return listed && vfs_.GetDirectorySize("DATA", dir, count) == 100 && count == 20;
         },
         1},
        {"RenameFile", [&] { return vfs_.RenameFile("FILE_B.BIN", "renamed.bin") && Exists("renamed.bin"); }, 1},
        {"Rename into a new folder, and that folder",
         [&] { return vfs_.Rename("FILE_C.BIN", "MOVED/c.bin") && Exists("MOVED/c.bin"); }, 2},
        {"CopyFile", [&] { return vfs_.CopyFile("FILE_D.BIN", "COPY.BIN") && ReadTestFile("COPY.BIN") == "file_d.bin"; }, 1},
    };
    for (const SCase& c : kCases) {
        const long long before = platform::FolderReadWork();
        EXPECT_TRUE(c.run()) << c.what;
        EXPECT_EQ(c.reads, platform::FolderReadWork() - before) << c.what;
    }
}

TEST_F(FileSystemTest, RawHandles) {
    WriteTestFile("raw", "0123456789");
    nuk::WinHandle handle = vfs_.OpenWinHandle("RAW", true);
    ASSERT_NE(nullptr, handle);
    EXPECT_EQ(6, platform::SeekRawFile(handle, 6, platform::kSeekSet));
    // Zeroed and one byte longer than the read, so the three characters end in a terminator for
    // the string comparison.
    char buffer[4] = {};
    EXPECT_EQ(3, platform::ReadRawFile(handle, buffer, 3));
    EXPECT_STREQ("678", buffer);
    EXPECT_TRUE(vfs_.CloseWinHandle(handle));
    EXPECT_EQ(nullptr, vfs_.OpenWinHandle("missing", true));
    EXPECT_FALSE(vfs_.CloseWinHandle(nullptr));
}

TEST_F(FileSystemTest, ContainerOnlyOperationsAnswerNeutrally) {
    unsigned char digest[16] = {};
    EXPECT_EQ(0, vfs_.Reserved1("a", "b", 1));
    EXPECT_EQ(0, vfs_.Reserved2("a", "b", 1, 2));
    EXPECT_EQ(0, vfs_.GetDirectory("a", "b", true));
    EXPECT_EQ(0, vfs_.AddDirectory("a", 22, "b", true));
    EXPECT_EQ(0, vfs_.Add("a", 22, true, true));
    EXPECT_EQ(0, vfs_.Extract("a", "b", true));
    EXPECT_TRUE(vfs_.CheckChecksum(digest));
    EXPECT_EQ(0, vfs_.InitPatchManager("*.fat", true));
    EXPECT_FALSE(vfs_.HasPatches());
    // The name is an empty string and not null, so callers can use it without a check.
    EXPECT_STREQ("", vfs_.GetContainerName());
}

// ============================================================================ lifecycle

TEST_F(FileSystemTest, DestroyingReportsAndClosesWhatIsLeftOpen) {
    // Created before the inner scope, because the messages are sent when the file system is
    // destroyed at its end.
    ReportCapture capture;
    nuk::WinHandle counted = nullptr;
    nuk::WinHandle uncounted = nullptr;
    {
        CVirtualFileSystem vfs;
        const int first = vfs.Open("left1", nuk::VFS_WRITE | nuk::VFS_CREATE, true);
        const int second = vfs.Open("left2", nuk::VFS_WRITE | nuk::VFS_CREATE, true);
        ASSERT_GT(first, 0);
        ASSERT_GT(second, 0);
        // Neither flushed nor closed, so these seven bytes reach the disk only if the destructor
        // closes the descriptor properly.
        vfs.Write(first, "pending", 7);
        WriteTestFile("raw", "r");
        counted = vfs.OpenWinHandle("raw", true);  // counted, never closed through it
        uncounted = vfs.OpenWinHandle("raw", false);
        ASSERT_NE(nullptr, counted);
        ASSERT_NE(nullptr, uncounted);
    }
    // The raw handles are still open after the file system is gone, so the test has to close them
    // itself.
    platform::CloseRawFile(counted);
    platform::CloseRawFile(uncounted);
    // The two descriptors left open give one report each, and the raw handles give a single one.
    EXPECT_EQ(2, capture.CountFatal("not all filehandles are closed"));
    EXPECT_EQ(1, capture.CountFatal("there is some windows handle opened"));
    EXPECT_EQ("pending", ReadTestFile("left1"));  // closing wrote what was pending
}

TEST(FileSystemRegistry, ClassRecordAndFactory) {
    nuk::CVirtualFileSystem vfs;
    EXPECT_STREQ("CVirtualFileSystem", vfs.GetClassName());
    EXPECT_EQ(sizeof(nuk::CVirtualFileSystem), vfs.GetClassSize());
    const nuk::CClassRecord* record = vfs.GetClassRecord();
    EXPECT_EQ(&nuk::CObject::s_classRecord, record->GetParent());
    // The factory returns a newly made object that the caller owns, hence the unique_ptr.
    std::unique_ptr<nuk::CObject> made(record->GetFactory()());
    ASSERT_NE(nullptr, made);
    EXPECT_STREQ("CVirtualFileSystem", made->GetClassName());
    EXPECT_EQ(nullptr, g_vfs);  // made by the program's entry point, not by the library
}

// ============================================================================ path helpers

TEST(VfsPath, SplitPath) {
    struct SCase { const char* path; const char* dir; const char* name; const char* ext; };
    // Either separator ends the directory, which keeps its separators as given. Only the last dot
    // of the final name starts the extension, so "a.b.c" gives "a.b" and "c", while the dot in the
    // directory "b.c" is ignored.
    const SCase cases[] = {
        {"a/b/c.txt", "a/b", "c", "txt"}, {"a\\b.c\\d", "a\\b.c", "d", ""}, {"/x.y", "", "x", "y"},
        {"name", "", "name", ""},           {"a.b.c", "", "a.b", "c"},        {"", "", "", ""},
        {"dir/", "dir", "", ""},
    };
    for (const SCase& c : cases) {
        char dir[32], name[32], ext[32];
        nuk::SplitPath(c.path, dir, name, ext, sizeof dir, sizeof name, sizeof ext);
        EXPECT_STREQ(c.dir, dir) << c.path;
        EXPECT_STREQ(c.name, name) << c.path;
        EXPECT_STREQ(c.ext, ext) << c.path;
    }
    char small[4];
    // Parts that are not wanted may be null with size 0. The sizes here include the terminator, so
    // four bytes hold "abc" and the rest is cut.
    nuk::SplitPath("abcdef/x", small, nullptr, nullptr, sizeof small, 0, 0);
    EXPECT_STREQ("abc", small);
}

TEST(VfsPath, MakeRelativePath) {
    struct SCase { const char* path; const char* base; bool relative; const char* out; };
    // The base is compared without regard to case, and one separator after it is dropped. The
    // comparison goes by characters and not by levels, so "abc" is a base of "abcdef". Without a
    // match, or with an empty base, the path is copied whole.
    const SCase cases[] = {
        {"C:/Data/x.txt", "c:/data", true, "x.txt"}, {"C:/Data/x.txt", "c:/data/", true, "x.txt"},
        {"data", "DATA", true, ""},                   {"data/x", "other", false, "data/x"},
        {"a", "abc", false, "a"},                     {"abc", "", false, "abc"},
        {"abcdef", "abc", true, "def"},
    };
    for (const SCase& c : cases) {
        char out[32];
        EXPECT_EQ(c.relative, nuk::MakeRelativePath(c.path, c.base, out, 31)) << c.path;
        EXPECT_STREQ(c.out, out) << c.path;
    }
    char small[4];
    // The limit counts characters without the terminator, unlike in SplitPath: 3 for an array of
    // four bytes, and 31 for the 32 above.
    nuk::MakeRelativePath("base/abcdef", "base", small, 3);
    EXPECT_STREQ("abc", small);
}

TEST(VfsPath, SeparatorsAndNames) {
    char out[32];
    // Runs of separators shrink to one, and a trailing one stays. NormalizePath below also drops
    // the trailing one and always uses '/'.
    EXPECT_TRUE(nuk::ConvertSeparators("a//b\\\\c/", out, '\\', 31));
    EXPECT_STREQ("a\\b\\c\\", out);
    // False means the result was cut; what fits is still written and terminated.
    EXPECT_FALSE(nuk::ConvertSeparators("abcdef", out, '/', 3));
    EXPECT_STREQ("abc", out);
    EXPECT_TRUE(nuk::NormalizePath("a\\b\\", out, 31));
    EXPECT_STREQ("a/b", out);
    EXPECT_TRUE(nuk::NormalizePath("", out, 31));
    EXPECT_STREQ("", out);

    struct SCase { const char* path; const char* last; const char* out; };
    // The last level is replaced, and a trailing separator does not count as one: "d/e/" loses "e"
    // and becomes "d/f".
    const SCase cases[] = {{"dir\\a.txt", "b.txt", "dir/b.txt"}, {"a.txt", "b.txt", "b.txt"}, {"d/e/", "f", "d/f"}};
    for (const SCase& c : cases) {
        EXPECT_TRUE(nuk::ReplaceFileName(c.path, c.last, out, 31)) << c.path;
        EXPECT_STREQ(c.out, out) << c.path;
    }
    char big[400];
    // The buffer has room for all 302 characters, so it is the path limit and not the caller's
    // size that cuts the result.
    EXPECT_FALSE(nuk::ReplaceFileName("d/x", std::string(300, 'n').c_str(), big, 399));
    EXPECT_EQ(static_cast<size_t>(nuk::kMaxVfsPath), std::strlen(big));  // cut at 260
}

// ============================================================================ locks

TEST(Lock, CriticalSectionIsReentrantAndExclusive) {
    // Init must come before the first Enter, and Delete after the last Leave.
    nuk::CCriticalSection lock;
    lock.Init();
    lock.Enter();
    lock.Enter();  // the owner may enter again
    lock.Leave();
    // Each Enter needs its own Leave. With one missing, this thread would keep the lock and the
    // threads below would wait forever.
    lock.Leave();

    // A plain long on purpose: only the lock protects it. If two threads could be inside together,
    // increments would be lost and the sum would miss 4 * 20000 = 80000.
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                lock.Enter();
                ++counter;
                lock.Leave();
            }
        });
    // Joining comes before the counter is read and the lock deleted, since the threads use both by
    // reference.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(80000, counter);
    lock.Delete();

    nuk::CLock none;  // the base does nothing
    none.Init();
    none.Enter();
    none.Leave();
    none.Delete();
}

}  // namespace
