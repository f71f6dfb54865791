/*
 * Checks the output streams byte for byte against real files: CBinOutStream writes values as raw
 * little-endian bytes and CStrOutStream as readable text, both through the COutStream interface.
 * Bytes may wait in a buffer until Flush or the end of the stream hands them over, so the tests
 * end or flush a stream before they read its file back. Failures show up as -1 results, as
 * Failed() and as fatal reports, which ReportCapture counts. A plain COutStream is a sink that
 * accepts data and writes none.
 */
#include "NUK/outstream.h"
#include "NUK/vfs_base.h"

#include "ReportCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using nuk::CBinOutStream;
using nuk::COutStream;
using nuk::CStrOutStream;
using nuk_test::ReportCapture;

class OutStreamTest : public test_support::TempDirTest {
protected:
    nuk::CVirtualFileSystem vfs_;
};

// One write and the bytes it must leave in each kind of file. The write is a plain function
// pointer, so the lambdas in the table must not capture anything.
struct SWriteCase {
    const char* what;
    void (*write)(COutStream&);
    std::string binary;  // bytes of CBinOutStream
    std::string text;    // bytes of CStrOutStream
};

// Takes ints because byte values above 127, such as 0xFE, would be narrowing errors in a braced
// list of signed chars. Appending one char at a time also keeps zero bytes, which a C string
// literal would end at.
std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int v : values) bytes += static_cast<char>(v);
    return bytes;
}

// Every typed write, byte for byte, in both forms.
TEST_F(OutStreamTest, TypedWritesByteForByte) {
    // Static, so that the lambda that writes it can name it without a capture.
    static const char16_t kWide[] = u"A\u00e9";
    // Binary numbers are stored low byte first: 4000000000 is 0xEE6B2800 and gives 00 28 6B EE. A
    // C string takes its terminating zero along in binary form but not in text form, while a
    // happystring is written without one in both. Wide text comes out as the same two-byte units
    // in both forms, also without a terminator.
    const SWriteCase cases[] = {
        {"int -2", [](COutStream& s) { s << -2; }, Bytes({0xFE, 0xFF, 0xFF, 0xFF}), "-2"},
        {"int max", [](COutStream& s) { s << 2147483647; }, Bytes({0xFF, 0xFF, 0xFF, 0x7F}), "2147483647"},
        {"int min", [](COutStream& s) { s << (-2147483647 - 1); }, Bytes({0, 0, 0, 0x80}), "-2147483648"},
        {"unsigned", [](COutStream& s) { s << 4000000000u; }, Bytes({0x00, 0x28, 0x6B, 0xEE}), "4000000000"},
        {"short 1", [](COutStream& s) { s << static_cast<short>(1); }, Bytes({1, 0}), "1"},
        {"short -5", [](COutStream& s) { s << static_cast<short>(-5); }, Bytes({0xFB, 0xFF}), "-5"},
        {"uchar 200", [](COutStream& s) { s << static_cast<unsigned char>(200); }, Bytes({200}), "200"},
        {"uchar 0", [](COutStream& s) { s << static_cast<unsigned char>(0); }, Bytes({0}), "0"},
        {"float 1", [](COutStream& s) { s << 1.0f; }, Bytes({0, 0, 0x80, 0x3F}), "1"},
        {"float 0.1", [](COutStream& s) { s << 0.1f; }, Bytes({0xCD, 0xCC, 0xCC, 0x3D}), "0.1"},
        {"float 1234567", [](COutStream& s) { s << 1234567.0f; }, Bytes({0x38, 0xB4, 0x96, 0x49}), "1234567"},
        {"float -1.5e-20", [](COutStream& s) { s << -1.5e-20f; }, Bytes({0xC6, 0xAB, 0x8D, 0x9E}), "-1.5e-20"},
        {"char", [](COutStream& s) { s << 'x'; }, "x", "x"},
        {"char zero", [](COutStream& s) { s << '\0'; }, Bytes({0}), ""},
        {"text", [](COutStream& s) { s << "abc"; }, Bytes({'a', 'b', 'c', 0}), "abc"},
        {"empty text", [](COutStream& s) { s << ""; }, Bytes({0}), ""},
        {"happystring", [](COutStream& s) { s << nuk::happystring("hap"); }, "hap", "hap"},
        {"empty happystring", [](COutStream& s) { s << nuk::happystring(); }, "", ""},
        {"wide", [](COutStream& s) { s << kWide; }, Bytes({'A', 0, 0xE9, 0}), Bytes({'A', 0, 0xE9, 0})},
        {"chained", [](COutStream& s) { s << 1 << ' ' << 2.5f << "\n"; },
         Bytes({1, 0, 0, 0, ' ', 0, 0, 0x20, 0x40, '\n', 0}), "1 2.5\n"},
        {"Write", [](COutStream& s) { s.Write("\x00\xFF", 2); }, Bytes({0, 0xFF}), "\n0x00 0xFF"},
        {"Write nothing", [](COutStream& s) { s.Write("", 0); }, "", ""},
    };
    for (const SWriteCase& c : cases) {
        {
            // Both files are reused by every case; append is false, so each case starts from an
            // empty file. The enclosing scope ends the streams before the files are read.
            CBinOutStream bin(&vfs_, "bin", false);
            c.write(bin);
            CStrOutStream str(&vfs_, "str", false);
            c.write(str);
            EXPECT_FALSE(bin.Failed()) << c.what;
        }
        EXPECT_EQ(c.binary, ReadTestFile("bin")) << c.what;
        EXPECT_EQ(c.text, ReadTestFile("str")) << c.what;
    }
    EXPECT_EQ(0, vfs_.GetOpenFileCount());
}

TEST_F(OutStreamTest, HexDumpStartsALineEverySixteenBytes) {
    unsigned char bytes[20];
    // Multiples of 17 give two equal hex digits up to 15 * 17 = 255 (0xFF); then the cast wraps,
    // so 16 * 17 = 272 becomes 0x10.
    for (int i = 0; i < 20; ++i) bytes[i] = static_cast<unsigned char>(i * 17);
    {
        CStrOutStream str(&vfs_, "dump", false);
        // The result counts the input bytes, not the longer text the dump makes of them.
        EXPECT_EQ(20, str.Write(bytes, 20));
        str.Write(bytes, 1);  // each call counts from 0 again
    }
    EXPECT_EQ(
        "\n0x00 0x11 0x22 0x33 0x44 0x55 0x66 0x77 0x88 0x99 0xAA 0xBB 0xCC 0xDD 0xEE 0xFF"
        "\n0x10 0x21 0x32 0x43"
        "\n0x00",
        ReadTestFile("dump"));
}

TEST_F(OutStreamTest, AppendOrTruncate) {
    WriteTestFile("log", "old;");
    { CStrOutStream(&vfs_, "LOG", true) << "more;"; }
    // The upper-case name reached the existing lower-case file, so append mode found the old text
    // and added to it. The stream was a temporary and closed its file at the end of its statement.
    EXPECT_EQ("old;more;", ReadTestFile("log"));
    { CBinOutStream(false, &vfs_, "log", true) << 'x'; }
    EXPECT_EQ("old;more;x", ReadTestFile("log"));
    { CStrOutStream(false, &vfs_, "log", false) << "new"; }
    // The constructor form with a leading bool obeys the append flag in the same way: false here
    // discarded the earlier content.
    EXPECT_EQ("new", ReadTestFile("log"));
    { CBinOutStream(&vfs_, "log", false) << 'n'; }
    EXPECT_EQ("n", ReadTestFile("log"));
}

// Far more than the buffer holds, in small and large writes mixed.
TEST_F(OutStreamTest, LongStreamsKeepEveryByteInOrder) {
    std::string expected;
    std::vector<char> block(130000);
    // A period of 253 shares no factor with a power of two, so a block that is lost, repeated or
    // shifted by such a size would not line up with the expected bytes.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i % 253);
    {
        CBinOutStream bin(&vfs_, "long", false);
        for (int round = 0; round < 5; ++round) {
            for (int i = 0; i < 30000; ++i) {
                bin << i;
                // Spells out the int low byte first, so the expected content is built without the
                // stream's own conversion.
                const char bytes[4] = {static_cast<char>(i), static_cast<char>(i >> 8), static_cast<char>(i >> 16),
                                       static_cast<char>(i >> 24)};
                expected.append(bytes, 4);
            }
            // Sizes run from 1000 to 121000 bytes, which stays inside the 130000-byte block.
            // Together with 120000 bytes of ints per round, the file grows to 905000 bytes before
            // the flush.
            const unsigned size = 1000u + 30000u * static_cast<unsigned>(round);
            EXPECT_EQ(static_cast<int>(size), bin.Write(block.data(), size));
            expected.append(block.data(), size);
        }
        EXPECT_EQ(0, bin.Flush());
        EXPECT_EQ(expected, ReadTestFile("long"));  // all of it handed over by Flush
        bin << 'z';
        expected += 'z';
    }
    // The last byte was written after Flush, so it is the end of the stream that brings it to the
    // file.
    EXPECT_EQ(expected, ReadTestFile("long"));
}

TEST_F(OutStreamTest, AFailedOpenMakesEveryWriteAFailure) {
    ReportCapture capture;
    {
        CBinOutStream bin(&vfs_, "nodir/out.bin", false);
        // The "\n" belongs to the message itself; CountFatal adds a second one for the end of the
        // report.
        EXPECT_EQ(1, capture.CountFatal("ErrorOpenFile: nodir/out.bin\n"));
        EXPECT_EQ(-1, bin.GetDescriptor());
        EXPECT_TRUE(bin.Failed());
        EXPECT_EQ(-1, bin.Write("abc", 3));
        bin << 5 << "text";
        EXPECT_EQ(-1, bin.Flush());
        // One report for each failed call: Write, the int, the text and Flush.
        EXPECT_EQ(4, capture.CountFatal("ErrorWriteFile: nodir/out.bin\n"));
    }
    // Even with no descriptor, the end of the stream reports a failed close when a file system was
    // given. The null file system further down gives an open error but no close error.
    EXPECT_EQ(1, capture.CountFatal("ErrorCloseFile: nodir/out.bin\n"));
    EXPECT_FALSE(Exists("nodir"));

    capture.Clear();
    {
        CStrOutStream str(&vfs_, "nodir/out.txt", false);
        EXPECT_EQ(-1, str.Write("\x01", 1));
        str << 1.5f;
        EXPECT_TRUE(str.Failed());
    }
    EXPECT_EQ(1, capture.CountFatal("ErrorOpenFile: nodir/out.txt\n"));
    // One for Write and one for the float; Flush is not called on this stream.
    EXPECT_EQ(2, capture.CountFatal("ErrorWriteFile: nodir/out.txt\n"));
    EXPECT_EQ(1, capture.CountFatal("ErrorCloseFile: nodir/out.txt\n"));

    capture.Clear();
    { CStrOutStream str(nullptr, "x.txt", false); }  // no file system at all
    EXPECT_EQ(1, capture.CountFatal("ErrorOpenFile: x.txt\n"));
    EXPECT_EQ(0, capture.CountFatal("ErrorCloseFile: x.txt\n"));
}

TEST_F(OutStreamTest, WriteErrorsFoundWhenFlushingAreReported) {
    // On Linux this device accepts an open and fails writes with "no space left", which gives a
    // write error without filling a disk. Systems without it skip the test.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    ReportCapture capture;
    {
        // Mode 10 (write, append): the device exists and opens, then takes nothing.
        CStrOutStream str(&vfs_, "/dev/full", true);
        ASSERT_GT(str.GetDescriptor(), 0);
        str << "abc";
        EXPECT_FALSE(str.Failed());  // still in the buffer
        EXPECT_EQ(-1, str.Flush());
        EXPECT_TRUE(str.Failed());
        // Buffering delays the error: the insertion succeeded, and the failure was found and
        // reported by Flush.
        EXPECT_EQ(1, capture.CountFatal("ErrorWriteFile: /dev/full\n"));
        str << "def";
    }
    // The last bytes fail when the file is closed.
    EXPECT_EQ(1, capture.CountFatal("ErrorWriteFile: /dev/full\n"));
    // The failure of "def" counts as a close error, so the number of write errors stays at one.
    EXPECT_EQ(1, capture.CountFatal("ErrorCloseFile: /dev/full\n"));
    EXPECT_EQ(0, vfs_.GetOpenFileCount());
}

TEST_F(OutStreamTest, TheBaseStreamAcceptsEverythingAndWritesNothing) {
    COutStream sink;
    sink << 1 << 2.0f << "x" << 'c' << static_cast<short>(3) << static_cast<unsigned char>(4) << 5u
         << nuk::happystring("h") << u"w";
    // The sink claims full success by returning the requested size, so code that checks results
    // runs on as with a real stream.
    EXPECT_EQ(3, sink.Write("abc", 3));
    EXPECT_EQ(0, sink.Flush());
    EXPECT_FALSE(sink.Failed());
}

TEST_F(OutStreamTest, ClassRecords) {
    CBinOutStream bin(&vfs_, "a", false);
    CStrOutStream str(&vfs_, "b", false);
    COutStream base;
    EXPECT_STREQ("CBinOutStream", bin.GetClassName());
    EXPECT_STREQ("CStrOutStream", str.GetClassName());
    EXPECT_STREQ("COutStream", base.GetClassName());
    EXPECT_EQ(sizeof(CBinOutStream), bin.GetClassSize());
    const nuk::CClassRecord* file = bin.GetClassRecord()->GetParent();
    // Stops here on null, since the checks below dereference this parent record.
    ASSERT_NE(nullptr, file);
    EXPECT_STREQ("CFileOutStream", file->GetName());
    EXPECT_EQ(file, str.GetClassRecord()->GetParent());
    EXPECT_EQ(nullptr, file->GetFactory());
    EXPECT_EQ(base.GetClassRecord(), file->GetParent());
    EXPECT_EQ(&nuk::CObject::s_classRecord, base.GetClassRecord()->GetParent());
    std::unique_ptr<nuk::CObject> made(base.GetClassRecord()->GetFactory()());
    ASSERT_NE(nullptr, made);
    EXPECT_STREQ("COutStream", made->GetClassName());

    // This class is looked up by name in the registry, so the test needs no object of it. The flag
    // makes a missing record fail, as the loop alone would then check nothing.
    bool debugFound = false;
    for (const nuk::CClassRecord* r = nuk::CClassRecord::s_first; r != nullptr; r = r->GetNext())
        if (std::string(r->GetName()) == "CDebugOutStream") {
            debugFound = true;
            EXPECT_EQ(base.GetClassRecord(), r->GetParent());
            EXPECT_EQ(nullptr, r->GetFactory());
        }
    EXPECT_TRUE(debugFound);
}

}  // namespace
