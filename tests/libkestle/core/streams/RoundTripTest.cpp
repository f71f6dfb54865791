#include "libkestle/core/streams/BinarySaveStream.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/TextSaveStream.h"
#include "tests/libkestle/core/streams/StreamTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// A sample format that uses every value type, written by one writer and copied by a reader
// that knows nothing of the form: text -> binary -> text must give the same bytes.

namespace {

enum {
    kw_block = 1, kw_byte, kw_short, kw_int, kw_float, kw_float3, kw_bool, kw_string, kw_word, kw_matrix,
    kw_arrays, kw_bytes, kw_child, kw_end_of_block, kw_count_plus_one
};
const char* const kBlockWords[] = {"BLOCK", "BYTE", "SHORT", "INT", "FLOAT", "FLOAT3", "BOOL", "STRING", "WORD",
                                   "MATRIX", "ARRAYS", "BYTES", "CHILD", "END_OF_BLOCK"};
const int kBlockIds[] = {kw_block, kw_byte, kw_short, kw_int, kw_float, kw_float3, kw_bool, kw_string,
                         kw_word, kw_matrix, kw_arrays, kw_bytes, kw_child, kw_end_of_block};
constexpr int kBlockCount = kw_count_plus_one - 1;

// The child block is in ids mode: its ids are part of the format.
enum { cw_value = 7, cw_end = 9 };
const char* const kChildWords[] = {"VALUE", "END_OF_CHILD"};
const int kChildIds[] = {cw_value, cw_end};

void WriteChild(SaveStream& s, int value) {
    int counts[2] = {};
    s.SetKeywordIds(kChildWords, kChildIds, counts, 2);
    s.IncIndent();
    s.WriteKeyIntLine(cw_value, value);
    s.DecIndent();
    s.WriteKeyLine(cw_end);
}

void WriteSample(SaveStream& s) {
    int counts[kBlockCount] = {};
    s.Begin("SAMPLE");
    s.SetKeywords(kBlockWords, kBlockIds, counts, kBlockCount);
    s.WriteKeyLine(kw_block);
    s.IncIndent();
    s.WriteKeyByte(kw_byte, 200);
    s.EndLine();
    s.WriteKeyShortLine(kw_short, -1234);
    s.WriteKeyIntLine(kw_int, -123456);
    s.WriteKeyFloatLine(kw_float, 0.1f);
    s.WriteKeyFloat3Line(kw_float3, -2.5e-7f, 3.402823e38f, 1234567.f);
    s.WriteKeyBoolLine(kw_bool, true);
    s.WriteKeyBoolLine(kw_bool, false);
    s.WriteKeyStringLine(kw_string, "a \"quoted\" C:\\path ;not a comment");
    s.WriteKeyStringLine(kw_string, "");
    s.WriteKey(kw_word);
    s.WriteWord("bare_word");
    s.EndLine();
    float m[16];
    for (int i = 0; i < 16; ++i) m[i] = float(i) * 0.5f - 2.f;
    s.WriteKey(kw_matrix);
    s.WriteMatrixLine(m);
    const int ints[] = {1, -2, 2147483647};
    const short shorts[] = {-32768, 0, 32767};
    const float floats[] = {0.f, -0.f, 1e-30f};
    s.WriteKey(kw_arrays);
    s.WriteInt(3);
    s.WriteInts(ints, 3);
    s.WriteShorts(shorts, 3);
    s.WriteFloats(floats, 3);
    s.EndLine();
    const unsigned char bytes[] = {0x00, 0x7F, 0x80, 0xFF};
    s.WriteKeyIntLine(kw_bytes, 4);
    s.WriteBytes(bytes, 4);
    s.EndLine();
    s.WriteKeyLine(kw_child);
    WriteChild(s, 42);
    s.SetKeywords(kBlockWords, kBlockIds, counts, kBlockCount);
    s.WriteComment(" comments live in text only");
    s.DecIndent();
    s.WriteKeyLine(kw_end_of_block);
}

// Reads the sample through in and writes it again through out, value by value. Answers
// false at the first thing it does not expect.
bool CopySample(LoadStream& in, SaveStream& out) {
    int inCounts[kBlockCount] = {}, outCounts[kBlockCount] = {};
    out.Begin("SAMPLE");
    in.SetKeywords(kBlockWords, kBlockIds, inCounts, kBlockCount);
    out.SetKeywords(kBlockWords, kBlockIds, outCounts, kBlockCount);
    if (in.GetKey(nullptr) != kw_block) return false;
    out.WriteKeyLine(kw_block);
    out.IncIndent();
    for (int key = in.GetKey(nullptr); key != kw_end_of_block; key = in.GetKey(nullptr)) {
        switch (key) {
        case kw_byte:
            out.WriteKeyByte(key, in.GetByte(nullptr));
            out.EndLine();
            break;
        case kw_short: out.WriteKeyShortLine(key, in.GetShort(nullptr, nullptr)); break;
        case kw_int: out.WriteKeyIntLine(key, in.GetInt(nullptr, nullptr)); break;
        case kw_float: out.WriteKeyFloatLine(key, in.GetFloat(nullptr, nullptr)); break;
        case kw_float3: {
            float v[3];
            if (in.GetFloats(v, 3) != 3) return false;
            out.WriteKeyFloat3Line(key, v[0], v[1], v[2]);
            break;
        }
        case kw_bool: out.WriteKeyBoolLine(key, in.GetBool(nullptr)); break;
        case kw_string: {
            const char* text = in.GetString(nullptr);
            if (!text) return false;
            out.WriteKeyStringLine(key, text);
            break;
        }
        case kw_word: {
            const char* text = in.GetString(nullptr);
            if (!text) return false;
            out.WriteKey(key);
            out.WriteWord(text);
            out.EndLine();
            break;
        }
        case kw_matrix: {
            float m[16];
            in.GetMatrix(m);
            out.WriteKey(key);
            out.WriteMatrixLine(m);
            break;
        }
        case kw_arrays: {
            const int n = in.GetInt(nullptr, nullptr);
            if (n != 3) return false;
            int ints[3];
            short shorts[3];
            float floats[3];
            if (in.GetInts(ints, n) != n || in.GetShorts(shorts, n) != n || in.GetFloats(floats, n) != n) return false;
            out.WriteKey(key);
            out.WriteInt(n);
            out.WriteInts(ints, n);
            out.WriteShorts(shorts, n);
            out.WriteFloats(floats, n);
            out.EndLine();
            break;
        }
        case kw_bytes: {
            const int n = in.GetInt(nullptr, nullptr);
            unsigned char bytes[4];
            if (n != 4 || in.GetBytes(bytes, n) != n) return false;
            out.WriteKeyIntLine(key, n);
            out.WriteBytes(bytes, n);
            out.EndLine();
            break;
        }
        case kw_child: {
            out.WriteKeyLine(key);
            int counts[2] = {};
            in.SetKeywordIds(kChildWords, kChildIds, counts, 2);
            if (in.GetKey(nullptr) != cw_value) return false;
            const int value = in.GetInt(nullptr, nullptr);
            if (in.GetKey(nullptr) != cw_end) return false;
            WriteChild(out, value);
            in.SetKeywords(kBlockWords, kBlockIds, inCounts, kBlockCount);
            out.SetKeywords(kBlockWords, kBlockIds, outCounts, kBlockCount);
            break;
        }
        default: return false;  // unknown keyword, or -1 at the end
        }
    }
    out.WriteComment(" comments live in text only");
    out.DecIndent();
    out.WriteKeyLine(kw_end_of_block);
    return true;
}

class RoundTripTest : public streams_test::TempDirTest {
protected:
    // Copies file from into a new file to in the given form; answers to's bytes.
    std::string Copy(const std::string& from, const std::string& to, bool binary) {
        std::unique_ptr<LoadStream> in(OpenLoadStream(m_vfs.get(), PathOf(from).c_str()));
        EXPECT_NE(nullptr, in);
        if (!in) return "";
        std::unique_ptr<SaveStream> out(CreateSaveStream(m_vfs.get(), nuk::CStr(PathOf(to).c_str()), binary, false));
        EXPECT_TRUE(CopySample(*in, *out)) << from << " -> " << to << " at \"" << in->GetTokenBuffer() << "\"";
        EXPECT_EQ(0, out->Close());
        return ReadFile(to);
    }
    std::string Written(const std::string& name, bool binary) {
        std::unique_ptr<SaveStream> out(CreateSaveStream(m_vfs.get(), nuk::CStr(PathOf(name).c_str()), binary, false));
        WriteSample(*out);
        EXPECT_EQ(0, out->Close());
        return ReadFile(name);
    }
    static std::string Fixture(const char* name) {
        std::ifstream in(std::string(MORVANE_TEST_DATA) + "/streams/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

}  // namespace

TEST_F(RoundTripTest, GoldenFilesOfBothForms) {
    EXPECT_EQ(Fixture("sample.txt"), Written("a.txt", false));
    EXPECT_EQ(Fixture("sample.bin"), Written("a.bin", true));
}

TEST_F(RoundTripTest, TextToBinaryToTextGivesTheSameBytes) {
    const std::string text = Written("a.txt", false);
    const std::string binary = Copy("a.txt", "b.bin", true);
    EXPECT_EQ(Written("direct.bin", true), binary);
    EXPECT_EQ(text, Copy("b.bin", "c.txt", false));
    EXPECT_EQ(binary, Copy("c.txt", "d.bin", true));
}

TEST_F(RoundTripTest, WideTextToBinaryAndBack) {
    const char* const words[] = {"TEXT", "END"};
    const int ids[] = {3, 4};
    int counts[2] = {};
    const std::u16string texts[] = {u"plain", u"", u"\u4e2d \"quoted\" \\ ;x", u"caf\u00e9"};
    auto writeWide = [&](SaveStream& s, const std::u16string* values) {
        s.SetWideMode(true);
        s.WriteBOM();
        s.Begin("LOC");
        s.SetKeywordIds(words, ids, counts, 2);
        for (int i = 0; i < 4; ++i) {
            s.WriteWKey(3);
            s.WriteWString(values[i].c_str());
            s.EndLineW();
        }
        s.WriteWKey(4);
        s.EndLineW();
    };
    auto readWide = [&](LoadStream& in, std::u16string* values) {
        in.SetKeywordIds(words, ids, counts, 2);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(3, in.GetWKey(nullptr));
            const nuk::WChar* text = in.GetWString(nullptr);
            ASSERT_NE(nullptr, text);
            values[i] = text;
        }
        EXPECT_EQ(4, in.GetWKey(nullptr));
    };
    {
        txtSaveStream out(nuk::CStr(PathOf("w.txt").c_str()), m_vfs.get());
        writeWide(out, texts);
    }
    std::u16string fromText[4], fromBinary[4];
    {
        std::unique_ptr<LoadStream> in(OpenLoadStream(m_vfs.get(), PathOf("w.txt").c_str()));
        readWide(*in, fromText);
        binSaveStream out(nuk::CStr(PathOf("w.bin").c_str()), m_vfs.get());
        writeWide(out, fromText);
    }
    std::unique_ptr<LoadStream> in(OpenLoadStream(m_vfs.get(), PathOf("w.bin").c_str()));
    readWide(*in, fromBinary);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(texts[i], fromText[i]);
        EXPECT_EQ(texts[i], fromBinary[i]);
    }
}
