// The container file byte by byte: what a new container and a filled one look like on disk,
// how data and compressed blocks are laid out, and how bad or hostile files are refused.

#include "NUK/kvfs.h"

#include "ContainerTestUtil.h"
#include "ReportCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace {

using nuk::CFatVirtualFileSystem;
using nuk::SFatDirRecord;
using nuk::SFatEntry;
using namespace nuk_test;
using test_support::TempDirTest;

// Checks containers from both sides: files written through CFatVirtualFileSystem are compared with
// bytes the tests assemble themselves, and images built with SCraftedContainer, sound or spoilt,
// are handed to it to open. The fixture's helpers read an image without the class under test:
// Parse loads it, SParsed follows the cluster table, and BlockLengths splits and inflates
// compressed data. Scopes matter in these tests, because closing the file system completes the
// image, so raw bytes are parsed and containers reopened after the block that wrote them. A
// ReportCapture is set up before the calls whose fatal reports are examined.
class ContainerFormatTest : public TempDirTest {
protected:
    // The geometry and tables of a container file as it lies on disk.
    struct SParsed {
        int clusterSize = 0;
        int dataOffset = 0;
        std::string file;
        // Cluster numbers start at 1 while the table is packed from index 0, so cluster 3 lies 16
        // bytes into it. Zero and the end mark -1 are not valid arguments; Stored tests for a
        // positive number before it asks for the next entry.
        SFatEntry Entry(int cluster) const {
            SFatEntry entry;
            std::memcpy(&entry, file.data() + kTableAt + static_cast<size_t>(cluster - 1) * 8, 8);
            return entry;
        }
        // Root records are counted from 0, unlike clusters, and each takes 88 bytes. The copy
        // through memcpy avoids reading a struct from an address in the string that may not be
        // aligned for it.
        SFatDirRecord Root(int index) const {
            SFatDirRecord record;
            std::memcpy(&record, file.data() + kRootAt + static_cast<size_t>(index) * 88, 88);
            return record;
        }
        // The stored bytes of root record index, following its chain through the table.
        std::string Stored(int index) const {
            const SFatDirRecord record = Root(index);
            std::string data;
            int cluster = record.firstCluster;
            // Three things end the walk: the end mark, enough bytes for the stored size, or 1024
            // steps, the cluster count of a new container. The step limit keeps a looping chain
            // from running on.
            for (int steps = 0; cluster > 0 && steps < 1024 && static_cast<int>(data.size()) < record.storedSize; ++steps) {
                data += file.substr(static_cast<size_t>(dataOffset + (cluster - 1) * clusterSize), static_cast<size_t>(clusterSize));
                cluster = Entry(cluster).nextCluster;
            }
            // Whole clusters were appended, so the padding of the last one is cut off here: 2500
            // stored bytes arrive as three clusters, 3072 bytes. A chain that ended too early is
            // filled up with zeros instead, and shows as a content mismatch.
            data.resize(static_cast<size_t>(record.storedSize));
            return data;
        }
    };

    // Only fits containers made with the default geometry, because the table, root and data
    // positions are fixed constants; just the cluster size is read from the header. Call it once
    // the writing file system has been closed.
    SParsed Parse(const std::string& path) {
        SParsed parsed;
        parsed.file = ReadTestFile(path);
        parsed.clusterSize = IntAt(parsed.file, 4);
        // A new container ends right after its root records and holds no clusters yet, so its size
        // is also the offset at which cluster 1 will start.
        parsed.dataOffset = kNewSize;
        return parsed;
    }

    // The inflated length of each block of a compressed file's stored bytes.
    static std::vector<int> BlockLengths(const std::string& stored) {
        std::vector<int> lengths;
        // Stored data is a run of blocks, each a 4-byte length followed by that many bytes of zlib
        // stream. The loop needs four bytes left for another length, then steps over prefix and
        // stream together.
        for (size_t at = 0; at + 4 <= stored.size();) {
            const int n = IntAt(stored, at);
            // The buffer is exactly one compression window, 50000 bytes. A block that inflates to
            // more makes uncompress fail and is listed as -1, so it can't pass for a full block.
            std::vector<unsigned char> out(50000);
            uLongf outLength = out.size();
            const int result = uncompress(out.data(), &outLength, reinterpret_cast<const Bytef*>(stored.data() + at + 4),
                                          static_cast<uLong>(n));
            lengths.push_back(result == Z_OK ? static_cast<int>(outLength) : -1);
            at += 4 + static_cast<size_t>(n);
        }
        return lengths;
    }
};

// ============================================================================ exact layout

TEST_F(ContainerFormatTest, NewContainerIsTheDefaultHeaderAndZeroTables) {
    // The fields add up to the offsets used throughout these tests: cluster size at 4, cluster
    // count at 8, root record count at 12, name length at 20, window at 24, checksum at 28,
    // identification length at 44, and the number of allocated clusters at 304, after 256
    // identification bytes. The table follows at 308.
    std::string expected;
    expected += std::string("\x00\x00\x80\x3F", 4);
    expected += IntBytes(1024) + IntBytes(1024) + IntBytes(128) + IntBytes(0) + IntBytes(64) + IntBytes(50000);
    expected += std::string(16, '\0') + IntBytes(256) + std::string(256, '\0') + IntBytes(0);
    // 1024 table entries of 8 bytes and 128 root records of 88 bytes: 308 + 8192 + 11264 = 19764
    // bytes in all, which the next check ties to kNewSize.
    expected += std::string(1024 * 8 + 128 * 88, '\0');
    ASSERT_EQ(static_cast<size_t>(kNewSize), expected.size());
    {
        CFatVirtualFileSystem fs("new.fat", kNewContainer);
        ASSERT_TRUE(fs.IsOpen());
        // Until it is closed after writing, the checksum field holds zeros.
        EXPECT_EQ(expected, ReadTestFile("new.fat"));
        EXPECT_EQ("Fat virtual file system \"new.fat\" (cs: 1024, nc: 1024)\nno patches\n",
                  std::string(fs.GetDescription().GetText()));
    }
    std::string closed = ReadTestFile("new.fat");
    // The digest covers everything from byte 44 to the end of the file. The fields before the
    // checksum, and the checksum itself, are left out, so it can be computed first and then put in
    // place.
    expected.replace(28, 16, Md5(expected.substr(44)));
    EXPECT_EQ(expected, closed);

    // A sound container opens read-only without a report.
    ReportCapture capture;
    CFatVirtualFileSystem again("new.fat", nuk::VFS_READ);
    EXPECT_TRUE(again.IsOpen());
    EXPECT_EQ(0, capture.FatalCount());
}

TEST_F(ContainerFormatTest, PlainAndCompressedFilesOnDisk) {
    const std::string plain = Noise(1500, 7);
    const std::string text = Text(3000);
    {
        CFatVirtualFileSystem fs("two.fat", kNewContainer);
        ASSERT_TRUE(PutFile(fs, "Plain.TXT", plain));
        ASSERT_TRUE(PutFile(fs, "packed.bin", text, kPackedWrite));
    }
    std::vector<unsigned char> block(100012);
    uLongf blockLength = block.size();
    // The expected block is made with zlib's own compress at its default level, so the byte
    // comparison below also pins the compression level the container uses.
    ASSERT_EQ(Z_OK, compress(block.data(), &blockLength, reinterpret_cast<const Bytef*>(text.data()), text.size()));
    const std::string packed = IntBytes(static_cast<int>(blockLength)) +
                               std::string(reinterpret_cast<const char*>(block.data()), blockLength);
    // The expected table gives the compressed file a single cluster. A longer block would need
    // another entry, and the padding length computed below would wrap around.
    ASSERT_LT(packed.size(), 1024u);

    std::string expected;
    expected += std::string("\x00\x00\x80\x3F", 4);
    expected += IntBytes(1024) + IntBytes(1024) + IntBytes(128) + IntBytes(0) + IntBytes(64) + IntBytes(50000);
    expected += std::string(16, '\0') + IntBytes(256) + std::string(256, '\0') + IntBytes(3);
    // Table: cluster 1 -> 2 -> end holds the plain file, cluster 3 the compressed one.
    const SFatEntry table[3] = {{1, 2}, {1, -1}, {1, -1}};
    expected.append(reinterpret_cast<const char*>(table), sizeof table);
    expected += std::string((1024 - 3) * 8, '\0');
    // Names are stored in lower case although the file was created as Plain.TXT. The number after
    // the name is 1 for a plain file, 9 for a compressed one and, in later tests, 2 for a
    // directory.
    expected += SCraftedContainer::RecordBytes(SCraftedContainer::Record("plain.txt", 1, 1, 1500));
    expected += SCraftedContainer::RecordBytes(
        SCraftedContainer::Record("packed.bin", 9, 3, static_cast<int>(packed.size()), 3000));
    expected += std::string(126 * 88, '\0');
    // The unused tail of a last cluster is zero on disk: 2048 - 1500 = 548 bytes here. The image
    // stops after the three allocated clusters, not at the 1024 the table could describe, giving
    // 19764 + 3072 = 22836 bytes.
    const std::string clusters = plain.substr(0, 1024) + plain.substr(1024) + std::string(2048 - 1500, '\0') + packed +
               std::string(1024 - packed.size(), '\0');
    expected += clusters;
    expected.replace(28, 16, Md5(expected.substr(44)));
    // Comparing the sizes separately makes a wrong length show up as two numbers; the byte
    // comparison only says true or false and does not print both images.
    EXPECT_EQ(expected.size(), ReadTestFile("two.fat").size());
    EXPECT_TRUE(expected == ReadTestFile("two.fat"));

    CFatVirtualFileSystem fs("two.fat", nuk::VFS_READ);
    EXPECT_EQ(plain, GetFile(fs, "plain.txt"));
    EXPECT_EQ(text, GetFile(fs, "PACKED.BIN", 7));
}

TEST_F(ContainerFormatTest, ChainsAndBlocksFollowTheWrites) {
    {
        CFatVirtualFileSystem fs("c.fat", kNewContainer);
        ASSERT_TRUE(PutFile(fs, "chain", Noise(2500, 1)));
        // One request of 120000 bytes: blocks of 50000, 50000 and 20000.
        ASSERT_TRUE(PutFile(fs, "one", Text(120000), kPackedWrite));
        // Two requests of 60000: 50000, 10000, 50000, 10000.
        const int fd = fs.Open("two", kPackedWrite, true);
        const std::string half = Text(60000);
        EXPECT_EQ(60000, fs.Write(fd, half.data(), 60000));
        EXPECT_EQ(60000, fs.Write(fd, half.data(), 60000));
        // While the file is open for compressed writing, its length already counts the bytes
        // before compression.
        EXPECT_EQ(120000, fs.Length(fd));
        EXPECT_EQ(0, fs.Close(fd));
    }
    const SParsed parsed = Parse("c.fat");
    const SFatDirRecord chain = parsed.Root(0);
    EXPECT_EQ(2500, chain.storedSize);
    EXPECT_EQ(1, chain.firstCluster);
    EXPECT_EQ(2, parsed.Entry(1).nextCluster);
    EXPECT_EQ(3, parsed.Entry(2).nextCluster);
    EXPECT_EQ(-1, parsed.Entry(3).nextCluster);
    // The clusters of the first file are 1, 2 and 3, since 2500 bytes exceed two clusters of 1024.
    EXPECT_EQ(Noise(2500, 1), parsed.Stored(0));
    EXPECT_EQ((std::vector<int>{50000, 50000, 20000}), BlockLengths(parsed.Stored(1)));
    EXPECT_EQ((std::vector<int>{50000, 10000, 50000, 10000}), BlockLengths(parsed.Stored(2)));
    EXPECT_EQ(120000, parsed.Root(2).uncompressedSize);
}

TEST_F(ContainerFormatTest, FreedRootRecordIsReusedAndFreedClustersToo) {
    CFatVirtualFileSystem fs("c.fat", kNewContainer);
    ASSERT_TRUE(PutFile(fs, "a", "aaa"));
    ASSERT_TRUE(PutFile(fs, "b", "bbb"));
    ASSERT_TRUE(PutFile(fs, "c", "ccc"));
    ASSERT_EQ(0, fs.MakeDir("d", true));
    // Moving b away frees its root record; the next new root file takes it.
    ASSERT_TRUE(fs.Rename("b", "d/b"));
    ASSERT_TRUE(PutFile(fs, "e", "eee"));
    // The listing follows record order, so e appearing between a and c shows that it took b's old
    // slot instead of the first unused one after d.
    EXPECT_EQ((std::vector<std::string>{"a", "e", "c", "d"}), List(fs, "/"));
    // Truncating a file gives its cluster back; the next allocation takes the lowest free.
    ASSERT_TRUE(PutFile(fs, "a", ""));
    ASSERT_TRUE(PutFile(fs, "f", "fff"));
    // 19764 is where cluster 1 starts in a container of default geometry. That was a's cluster, so
    // f got it back even though higher clusters had never been used.
    EXPECT_EQ(19764, fs.GetFilePosInVFS("f"));
}

TEST_F(ContainerFormatTest, DiskFullIsReported) {
    ReportCapture capture;
    SCraftedContainer crafted;
    crafted.clusterCount = 4;
    // Fit comes after the geometry is changed and before chains are added, here and in the other
    // tests that change cluster size or count.
    crafted.Fit();
    WriteTestFile("small.fat", crafted.Bytes());
    CFatVirtualFileSystem fs("small.fat", kUpdate);
    ASSERT_TRUE(fs.IsOpen());
    const int fd = fs.Open("big", kPlainWrite, true);
    const std::string data = Noise(5 * 64, 3);
    // A plain write that runs out of space is partial: of 320 bytes, the 256 that fill four
    // clusters of 64 are kept and counted in the result.
    EXPECT_EQ(4 * 64, fs.Write(fd, data.data(), static_cast<unsigned>(data.size())));
    // Once nothing more fits, a write stores nothing and says so.
    EXPECT_EQ(-1, fs.Write(fd, data.data(), 10));
    EXPECT_EQ(-1, fs.Putc('x', fd));
    EXPECT_EQ(0, fs.Close(fd));
    EXPECT_TRUE(Fatal(capture, "\"small.fat\", Disk full\n"));
    EXPECT_TRUE(Fatal(capture, "\"small.fat\": disk full"));
    EXPECT_EQ(data.substr(0, 256), GetFile(fs, "big"));
}

TEST_F(ContainerFormatTest, FullContainerKeepsDirectoriesWhole) {
    // Records do not divide the clusters: a new record in d has 8 bytes left in d's cluster
    // and needs a second cluster, which a full container does not have.
    SCraftedContainer crafted;
    crafted.clusterSize = 96;
    crafted.clusterCount = 2;
    crafted.Fit();
    // The record takes 88 of the cluster's 96 bytes. A second one would end at byte 176, past the
    // cluster. File b itself is empty, so its first cluster is -1 and it takes no space.
    const int d = crafted.AddChain(SCraftedContainer::RecordBytes(SCraftedContainer::Record("b", 1, -1, 0)));
    crafted.root[0] = SCraftedContainer::Record("d", 2, d, 88);
    // The two chains are added in this order, so d has cluster 1 and a has cluster 2, and nothing
    // is left free.
    crafted.root[1] = SCraftedContainer::Record("a", 1, crafted.AddChain("alpha"), 5);
    WriteTestFile("full.fat", crafted.Bytes());
    ReportCapture capture;
    {
        CFatVirtualFileSystem fs("full.fat", kUpdate);
        ASSERT_TRUE(fs.IsOpen());
        // Creating a file means writing its record into the directory. When that can't be done,
        // the open itself fails and the directory must not keep part of a record.
        EXPECT_EQ(-1, fs.Open("d/c", kPlainWrite, true));
        EXPECT_TRUE(Fatal(capture, "\"full.fat\": error writing directory for file"));
        EXPECT_EQ((std::vector<std::string>{"b"}), List(fs, "d"));
    }
    // Without this, the report expected above would still be counted when the reopened container
    // is checked for having none.
    capture.Clear();
    // The container written back still opens, checksum and all, with d as it was.
    CFatVirtualFileSystem again("full.fat", nuk::VFS_READ);
    ASSERT_TRUE(again.IsOpen());
    EXPECT_EQ(0, capture.FatalCount());
    EXPECT_EQ((std::vector<std::string>{"b"}), List(again, "d"));
    EXPECT_EQ("alpha", GetFile(again, "a"));
}

TEST_F(ContainerFormatTest, FullContainerKeepsCompressedFilesWhole) {
    SCraftedContainer crafted;  // 8 clusters of 64 bytes
    WriteTestFile("small.fat", crafted.Bytes());
    ReportCapture capture;
    const std::string packed = Text(200);
    const std::string plain = Noise(5 * 64, 1);
    {
        CFatVirtualFileSystem fs("small.fat", kUpdate);
        ASSERT_TRUE(fs.IsOpen());
        ASSERT_TRUE(PutFile(fs, "fits", packed, kPackedWrite));
        // A block of noise needs more clusters than are left: nothing of it is stored.
        const int fd = fs.Open("torn", kPackedWrite, true);
        const std::string noise = Noise(1000, 5);
        // Noise hardly compresses, so 1000 bytes can't fit into the 512 bytes of the whole
        // container. Unlike a plain write, a compressed one gives no partial result, because part
        // of a block could not be inflated again.
        EXPECT_EQ(-1, fs.Write(fd, noise.data(), static_cast<unsigned>(noise.size())));
        EXPECT_EQ(0, fs.Close(fd));
        EXPECT_TRUE(Fatal(capture, "\"small.fat\": compressed file is not consistent"));
        capture.Clear();
        EXPECT_EQ("", GetFile(fs, "torn"));
        EXPECT_EQ(packed, GetFile(fs, "fits"));
        EXPECT_EQ(0, capture.FatalCount());
        // The clusters the torn block took are free again.
        EXPECT_TRUE(PutFile(fs, "plain", plain));
    }
    CFatVirtualFileSystem again("small.fat", nuk::VFS_READ);
    ASSERT_TRUE(again.IsOpen());
    EXPECT_EQ("", GetFile(again, "torn"));
    EXPECT_EQ(packed, GetFile(again, "fits"));
    EXPECT_EQ(plain, GetFile(again, "plain"));
    EXPECT_EQ(0, capture.FatalCount());
}

// ============================================================================ refusing bad files

TEST_F(ContainerFormatTest, BadHeaderValuesAreRefused) {
    // Each case overwrites one header integer at a byte offset and names the text expected in the
    // fatal report.
    struct SCase {
        const char* what;
        size_t offset;
        int32_t value;
        const char* report;
    };
    // The values break different rules. 0x40000000 is the bit pattern of the float 2.0, name
    // length and window must match the built-in 64 and 50000, and sizes and counts must be
    // consistent with the length of the file. For example, 100000000 table entries would need
    // 800000000 bytes.
    const SCase cases[] = {
        {"version 2.0", 0, 0x40000000, "Bad version (2.000000) of filesystem. Should be 1.000000.\n"},
        {"name length", 20, 63, "\"bad.fat\":bad max file length"},
        {"window", 24, 40000, "\"bad.fat\":bad compress windw size"},
        {"cluster size 0", 4, 0, "\"bad.fat\": bad filesystem: cluster size 0"},
        {"cluster size huge", 4, 0x7FFFFFFF, "\"bad.fat\": bad filesystem: cluster size"},
        {"negative count", 8, -1, "\"bad.fat\": bad filesystem:"},
        {"table beyond file", 8, 100000000, "\"bad.fat\": bad filesystem: tables of"},
        {"root beyond file", 12, 1000000, "\"bad.fat\": bad filesystem: tables of"},
        {"identification huge", 44, 0x7FFFFFF0, "\"bad.fat\": bad filesystem: identification length"},
        {"identification negative", 44, -4, "\"bad.fat\": bad filesystem: identification length"},
        {"clusters beyond file", 304, 3, "\"bad.fat\": bad filesystem: 3 clusters"},
        {"clusters beyond count", 304, 9, "\"bad.fat\": bad filesystem: 9 allocated clusters of 8"},
        {"allocated negative", 304, -2, "\"bad.fat\": bad filesystem: -2 allocated clusters"},
    };
    SCraftedContainer crafted;
    crafted.root[0] = SCraftedContainer::Record("f", 1, crafted.AddChain("data"), 4);
    const std::string good = crafted.Bytes();
    for (const SCase& c : cases) {
        // Starting from a fresh copy keeps the cases independent, so a report can only come from
        // the one value changed.
        std::string bytes = good;
        PutInt(bytes, c.offset, c.value);
        WriteTestFile("bad.fat", bytes);
        ReportCapture capture;
        // Checksum verification is switched off, so a refusal has to come from the header checks
        // and not from bytes that no longer match their digest.
        CFatVirtualFileSystem fs("bad.fat", nuk::VFS_READ | nuk::VFS_NO_CHECKSUM);
        EXPECT_FALSE(fs.IsOpen()) << c.what;
        EXPECT_TRUE(Fatal(capture, c.report)) << c.what;
        // A container that failed to open is still an object that can be called: opening, listing
        // and lookup report failure in their usual ways.
        EXPECT_EQ(-1, fs.Open("f", nuk::VFS_READ, true)) << c.what;
        EXPECT_EQ((std::vector<std::string>{"<failed>"}), List(fs, "/")) << c.what;
        EXPECT_EQ(0, fs.FileExists("f")) << c.what;
    }
}

TEST_F(ContainerFormatTest, BadTablesAndTreesAreRefused) {
    // Each spoil function changes an otherwise sound container in memory. They capture nothing,
    // which lets the lambdas convert to plain function pointers.
    struct SCase {
        const char* what;
        void (*spoil)(SCraftedContainer&);
        const char* report;
    };
    // These cases pass the header checks and fail on the table or the tree. Table index 0
    // describes cluster 1, so table[6] is cluster 7. A directory's size must be a multiple of the
    // 88-byte record, which 50 is not.
    const SCase cases[] = {
        {"next cluster out of range",
         [](SCraftedContainer& c) { c.table[0].nextCluster = 7; }, "cluster 1 leads to cluster 7"},
        {"cluster in use beyond the file",
         [](SCraftedContainer& c) { c.table[6] = SFatEntry{1, -1}; }, "cluster 7 is in use beyond the end of the file"},
        {"record beyond the file",
         [](SCraftedContainer& c) { c.root[1] = SCraftedContainer::Record("x", 1, 6, 10); }, "bad record \"x\""},
        {"record larger than the file",
         [](SCraftedContainer& c) { c.root[1] = SCraftedContainer::Record("x", 1, 1, 1 << 20); }, "bad record \"x\""},
        {"negative size",
         [](SCraftedContainer& c) { c.root[1] = SCraftedContainer::Record("x", 1, 1, -5); }, "bad record \"x\""},
        {"directory that contains itself",
         [](SCraftedContainer& c) {
             // The record names cluster 2 before the chain exists. That works because f already
             // holds cluster 1, so the next chain added starts at 2 and the directory really does
             // contain itself.
             const SFatDirRecord self = SCraftedContainer::Record("d", 2, 2, 88);
             const int first = c.AddChain(SCraftedContainer::RecordBytes(self));
             c.root[1] = SCraftedContainer::Record("d", 2, first, 88);
         },
         "cluster 2 holds two directories"},
        {"two records of one directory",
         [](SCraftedContainer& c) {
             // There is no cycle here, only two names for the same records. The check is the same
             // one: a cluster may belong to one directory at most.
             const int first = c.AddChain(SCraftedContainer::RecordBytes(SCraftedContainer::Record("f", 1, 1, 4)));
             c.root[1] = SCraftedContainer::Record("d1", 2, first, 88);
             c.root[2] = SCraftedContainer::Record("d2", 2, first, 88);
         },
         "cluster 2 holds two directories"},
        {"directory of odd size",
         [](SCraftedContainer& c) { c.root[1] = SCraftedContainer::Record("d", 2, 1, 50); }, "directory \"d\" of 50 bytes"},
        {"directory data in a free cluster",
         [](SCraftedContainer& c) {
             const int first = c.AddChain(SCraftedContainer::RecordBytes(SCraftedContainer::Record("g", 1, -1, 0)));
             // The record's bytes stay in cluster 2, but its entry now says free. A later
             // allocation could hand the cluster to a file and overwrite the directory.
             c.table[static_cast<size_t>(first - 1)] = SFatEntry{0, 0};
             c.root[1] = SCraftedContainer::Record("d", 2, first, 88);
         },
         "directory data in free cluster 2"},
        {"negative reference count",
         [](SCraftedContainer& c) { c.table[0].refCount = INT32_MIN; }, "cluster 1 has -2147483648 references"},
    };
    for (const SCase& c : cases) {
        SCraftedContainer crafted;
        // File f occupies cluster 1 in each case, which is why the reports for added directories
        // speak of cluster 2.
        crafted.root[0] = SCraftedContainer::Record("f", 1, crafted.AddChain("data"), 4);
        c.spoil(crafted);
        WriteTestFile("bad.fat", crafted.Bytes());
        ReportCapture capture;
        CFatVirtualFileSystem fs("bad.fat", nuk::VFS_READ);
        EXPECT_FALSE(fs.IsOpen()) << c.what;
        EXPECT_TRUE(Fatal(capture, std::string("\"bad.fat\": bad filesystem: ") + c.report)) << c.what;
    }
}

TEST_F(ContainerFormatTest, FilesNeverWriteIntoDirectories) {
    // A broken container whose files f and g start in clusters of directory d: d's data and
    // the spare cluster its chain holds. A file's bytes written there would become records of
    // d, and records that list d inside itself make every walk of the tree endless.
    SCraftedContainer crafted;
    // One record fills one cluster exactly, so d's data is cluster 1 and the zeros behind it are
    // cluster 2, its spare.
    crafted.clusterSize = 88;
    // Five clusters are just enough for the whole test: two for d, then one each for f, g and d/y.
    // If d took a new cluster instead of its spare, d/y would find no room.
    crafted.clusterCount = 5;
    crafted.Fit();
    const int d = crafted.AddChain(SCraftedContainer::RecordBytes(SCraftedContainer::Record("x", 1, -1, 0)) +
                                   std::string(88, '\0'));
    crafted.root[0] = SCraftedContainer::Record("d", 2, d, 88);
    // The records of f and g point at clusters owned by d, and the container still opens. The
    // protection therefore has to work at the time of writing.
    crafted.root[1] = SCraftedContainer::Record("f", 1, d, 88);
    crafted.root[2] = SCraftedContainer::Record("g", 1, d + 1, 88);
    WriteTestFile("broken.fat", crafted.Bytes());
    ReportCapture capture;
    // If they were stored, these bytes would make d list itself and a second directory e over the
    // same clusters.
    const std::string records = SCraftedContainer::RecordBytes(SCraftedContainer::Record("d", 2, d, 176)) +
                                SCraftedContainer::RecordBytes(SCraftedContainer::Record("e", 2, d, 176));
    {
        CFatVirtualFileSystem fs("broken.fat", kUpdate);
        ASSERT_TRUE(fs.IsOpen());
        for (const char* name : {"f", "g"}) {
            const int fd = fs.Open(name, kUpdate, true);
            ASSERT_GT(fd, 0) << name;
            EXPECT_EQ(-1, fs.Write(fd, records.data(), static_cast<unsigned>(records.size()))) << name;
            EXPECT_EQ(0, fs.Close(fd));
        }
        EXPECT_TRUE(Fatal(capture, "\"broken.fat\": file f would overwrite the directory records in cluster 1\n"));
        EXPECT_TRUE(Fatal(capture, "\"broken.fat\": file g would overwrite the directory records in cluster 2\n"));
        // Truncation frees none of d's clusters, so new data never lands in them.
        ASSERT_TRUE(PutFile(fs, "f", "ef"));
        ASSERT_TRUE(PutFile(fs, "g", "gee"));
        EXPECT_EQ((std::vector<std::string>{"x"}), List(fs, "d"));
    }
    capture.Clear();
    CFatVirtualFileSystem again("broken.fat", kUpdate);
    ASSERT_TRUE(again.IsOpen());
    ASSERT_TRUE(PutFile(again, "d/y", "why"));  // d grows into its spare cluster
    EXPECT_EQ((std::vector<std::string>{"x", "y"}), List(again, "d"));
    EXPECT_EQ("ef", GetFile(again, "f"));
    EXPECT_EQ("gee", GetFile(again, "g"));
    EXPECT_EQ("why", GetFile(again, "d/y"));
    int files = 0;
    // The sum is 2 + 3 + 3 bytes, with x empty. A file counted twice or a directory visited again
    // would raise it.
    EXPECT_EQ(8, again.GetSize("/", files));  // ef, gee, why: each file once
    EXPECT_EQ(0, capture.FatalCount());
}

TEST_F(ContainerFormatTest, LinkToAClusterCountedToTheTop) {
    // The largest count a file can carry: a link leaves it there instead of overflowing.
    SCraftedContainer crafted;
    crafted.root[0] = SCraftedContainer::Record("f", 1, crafted.AddChain("data"), 4);
    // One more reference would overflow a 32-bit signed count. A count that had turned negative
    // would make the container be refused when it is reopened.
    crafted.table[0].refCount = INT32_MAX;
    WriteTestFile("top.fat", crafted.Bytes());
    {
        CFatVirtualFileSystem fs("top.fat", kUpdate);
        ASSERT_TRUE(fs.IsOpen());
        EXPECT_EQ(0, fs.Link("f", "g"));
        EXPECT_EQ("data", GetFile(fs, "g"));
        // Until now g shares the cluster of f. Rewriting it must put the new data in another
        // cluster, otherwise f would change as well.
        ASSERT_TRUE(PutFile(fs, "g", "new"));
        EXPECT_EQ("data", GetFile(fs, "f"));
    }
    CFatVirtualFileSystem again("top.fat", nuk::VFS_READ);
    ASSERT_TRUE(again.IsOpen());
    EXPECT_EQ("data", GetFile(again, "f"));
    EXPECT_EQ("new", GetFile(again, "g"));
}

TEST_F(ContainerFormatTest, CrcMismatchIsReportedButTheContainerServes) {
    SCraftedContainer crafted;
    crafted.root[0] = SCraftedContainer::Record("f", 1, crafted.AddChain("data"), 4);
    std::string bytes = crafted.Bytes();
    // The four bytes of data sit in a 64-byte cluster, so the last byte is padding. Flipping it
    // breaks the digest but leaves the content readable, which separates a checksum report from
    // real damage to the file.
    bytes[bytes.size() - 1] ^= 1;  // a byte after the file's data: covered by the checksum
    WriteTestFile("crc.fat", bytes);
    {
        ReportCapture capture;
        CFatVirtualFileSystem fs("crc.fat", nuk::VFS_READ);
        EXPECT_TRUE(fs.IsOpen());
        EXPECT_TRUE(Fatal(capture, "\"crc.fat\": bad CRC"));
        EXPECT_EQ("data", GetFile(fs, "f"));
    }
    ReportCapture capture;
    CFatVirtualFileSystem unchecked("crc.fat", nuk::VFS_READ | nuk::VFS_NO_CHECKSUM);
    EXPECT_TRUE(unchecked.IsOpen());
    EXPECT_EQ(0, capture.FatalCount());
}

TEST_F(ContainerFormatTest, EmptyFileReadOnlyIsReported) {
    WriteTestFile("empty.fat", "");
    ReportCapture capture;
    CFatVirtualFileSystem fs("empty.fat", nuk::VFS_READ);
    EXPECT_FALSE(fs.IsOpen());
    EXPECT_TRUE(Fatal(capture, "\"empty.fat\": non existing filesystem opened for read-only"));
    // Opening read-only must not turn an empty file into a new container; it is still empty
    // afterwards.
    EXPECT_EQ("", ReadTestFile("empty.fat"));
    CFatVirtualFileSystem missing("missing.fat", nuk::VFS_READ);
    EXPECT_TRUE(Fatal(capture, "\"missing.fat\": can't open file"));
}

TEST_F(ContainerFormatTest, EveryTruncationOpensOrIsRefusedCleanly) {
    SCraftedContainer crafted;
    crafted.root[0] = SCraftedContainer::Record("f", 1, crafted.AddChain(Noise(100, 2)), 100);
    // The record of d/g points at cluster 1, so it shares the data of f. Reading d/g at the end
    // therefore passes through root, directory and chain.
    const int dir = crafted.AddChain(SCraftedContainer::RecordBytes(SCraftedContainer::Record("g", 1, 1, 100)));
    crafted.root[1] = SCraftedContainer::Record("d", 2, dir, 88);
    const std::string good = crafted.Bytes(false);
    // The cuts run from an empty file to one byte short of complete, falling inside header, table,
    // root records and clusters. Each of them must be refused, and a later open call must fail
    // without a crash.
    for (size_t length = 0; length < good.size(); ++length) {
        WriteTestFile("cut.fat", good.substr(0, length));
        CFatVirtualFileSystem fs("cut.fat", nuk::VFS_READ | nuk::VFS_NO_CHECKSUM);
        EXPECT_FALSE(fs.IsOpen()) << length;
        EXPECT_EQ(-1, fs.Open("d/g", nuk::VFS_READ, true));
    }
    // The uncut image opens with the same flags, which shows that the refusals above were due to
    // the missing bytes.
    WriteTestFile("cut.fat", good);
    CFatVirtualFileSystem fs("cut.fat", nuk::VFS_READ | nuk::VFS_NO_CHECKSUM);
    EXPECT_TRUE(fs.IsOpen());
    EXPECT_EQ(Noise(100, 2), GetFile(fs, "d/g"));
}

// ============================================================================ hostile data

TEST_F(ContainerFormatTest, CompressedBlockLongerThanItsBufferIsNeverRead) {
    ReportCapture capture;
    SCraftedContainer crafted;
    // The default eight clusters would not do: the 404 bytes of big alone take seven clusters of
    // 64, and the other two files need at least one each.
    crafted.clusterCount = 16;
    crafted.Fit();
    // The prefix announces 200000 bytes while only 400 follow. Trusting it would read far beyond
    // any buffer made for one block.
    std::string stored = IntBytes(200000) + std::string(400, 'x');
    crafted.root[0] = SCraftedContainer::Record("big", 9, crafted.AddChain(stored), static_cast<int>(stored.size()), 400);
    // A block that inflates beyond the window is refused by the inflation.
    const std::string huge(60000, 'z');
    std::vector<unsigned char> block(100012);
    uLongf blockLength = block.size();
    ASSERT_EQ(Z_OK, compress(block.data(), &blockLength, reinterpret_cast<const Bytef*>(huge.data()), huge.size()));
    stored = IntBytes(static_cast<int>(blockLength)) + std::string(reinterpret_cast<const char*>(block.data()), blockLength);
    // The block's stored length is small and plausible; only inflating it reveals 60000 bytes,
    // more than the window of 50000.
    crafted.root[1] = SCraftedContainer::Record("wide", 9, crafted.AddChain(stored), static_cast<int>(stored.size()), 60000);
    // A block with a length of zero.
    stored = IntBytes(0) + IntBytes(0);
    crafted.root[2] = SCraftedContainer::Record("zero", 9, crafted.AddChain(stored), 8, 8);
    WriteTestFile("hostile.fat", crafted.Bytes());
    CFatVirtualFileSystem fs("hostile.fat", nuk::VFS_READ);
    // The tables and records are sound, so the container opens. Block lengths are checked when a
    // file is read.
    ASSERT_TRUE(fs.IsOpen());

    char buffer[64];
    int fd = fs.Open("big", nuk::VFS_READ, true);
    // A bad block gives a read of 0 bytes, as at the end of a file, and not -1. The fatal report
    // is what tells the two apart.
    EXPECT_EQ(0, fs.Read(fd, buffer, sizeof buffer));
    EXPECT_EQ(0, fs.Read(fd, buffer, sizeof buffer));  // nothing after a bad block
    fs.Close(fd);
    EXPECT_TRUE(Fatal(capture, "\"hostile.fat\": compressed block of 200000 bytes in file big does not fit its buffer\n"));
    fd = fs.Open("wide", nuk::VFS_READ, true);
    EXPECT_EQ(0, fs.Read(fd, buffer, sizeof buffer));
    fs.Close(fd);
    EXPECT_TRUE(Fatal(capture, "\"hostile.fat\": uncompressed data > window\n"));
    fd = fs.Open("zero", nuk::VFS_READ, true);
    EXPECT_EQ(0, fs.Read(fd, buffer, sizeof buffer));
    fs.Close(fd);
    EXPECT_TRUE(Fatal(capture, "compressed block of 0 bytes"));
}

TEST_F(ContainerFormatTest, LoopingChainsEndInsteadOfHanging) {
    ReportCapture capture;
    SCraftedContainer crafted;
    const int first = crafted.AddChain(Noise(3 * 64, 5));
    // Index 2 is the entry of cluster 3, whose end mark is replaced by a link back to the start.
    // Both root records below use this chain.
    crafted.table[2].nextCluster = first;  // 1 -> 2 -> 3 -> 1 -> ...
    crafted.root[0] = SCraftedContainer::Record("loop", 1, first, 3 * 64);
    crafted.root[1] = SCraftedContainer::Record("long", 1, first, 3 * 64);
    WriteTestFile("loop.fat", crafted.Bytes());
    {
        CFatVirtualFileSystem fs("loop.fat", kUpdate);
        ASSERT_TRUE(fs.IsOpen());
        // Reading ends at the recorded size of 192 bytes, not at an end mark, which this chain
        // doesn't have.
        EXPECT_EQ(Noise(3 * 64, 5), GetFile(fs, "loop"));
        // The clusters lie one after the other, so the file isn't fragmented. The point is that
        // the call returns at all on a chain without an end.
        EXPECT_EQ(0, fs.IsFragmented("loop"));
        // Walks over the whole loop: a link adds a reference per cluster, truncation frees.
        EXPECT_EQ(0, fs.Link("loop", "copy"));
        // The loop keeps its clusters (still referenced); the rest of the table fills up.
        EXPECT_FALSE(PutFile(fs, "long", std::string(8 * 64, 'w')));
        // Three of the eight clusters stay with the loop, so five are left and 320 of the 512
        // bytes are stored. Had truncating long freed the loop, its clusters would have been
        // filled with w and copy would no longer read as noise.
        EXPECT_EQ(std::string(5 * 64, 'w'), GetFile(fs, "long"));
        EXPECT_EQ(Noise(3 * 64, 5), GetFile(fs, "copy"));
    }
}

}  // namespace
