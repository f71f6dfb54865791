// Token load streams in all three forms (text, wide text, binary), opened from a file as
// the engine opens them and, for text, from memory. A script at the front of the input
// drives the typed reads, with a keyword table installed in names or ids mode, so that every
// read meets every kind of bytes. Invariants: array reads answer at most what was asked and
// never write past it, Remaining never grows without a PutBack and is 0 at the end, a token
// read consumes input, and reading tokens until the end always ends.
//
// Input: [flags][script length][script][stream bytes].
//
// Kept regressions: crash-0cf5a938 (a 0 byte in text answers the end of a token run but is
// consumed: readers loop until Eof, not until the first null token); crash-47125a88 (a binary
// PutBack outlives array reads and is answered by the next token read).

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "NUK/vfs_base.h"
#include "fuzz/FuzzSupport.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"

namespace {

const char* const kWords[] = {"STRUCT", "END_OF_STRUCT", "KEY", "INT", "FLOAT", "STRING", "ARRAY", "MATRIX"};
const int kNameIds[] = {1, 2, 3, 4, 5, 6, 7, 8};
const int kIds[] = {1, 2, 3, 300, 4000, 32767, 7, 8};
constexpr int kWordCount = 8;
constexpr int kMaxSteps = 4096;

std::string Count(long value) { return std::to_string(value); }

// Runs the script over the stream; the stream's input is inputSize bytes long.
void Drive(LoadStream* ls, const std::string& script, size_t inputSize) {
    int useCounts[kWordCount] = {};
    static std::vector<char> token(kTokenBufferSize);
    static std::vector<nuk::WChar> wide(kTokenBufferSize);
    bool putBack = false;
    int remaining = ls->Remaining();
    FUZZ_CHECK(remaining >= 0 && static_cast<size_t>(remaining) <= inputSize, "Remaining " + Count(remaining));
    for (int step = 0; step < kMaxSteps && !script.empty(); ++step) {
        const unsigned char op = static_cast<unsigned char>(script[static_cast<size_t>(step) % script.size()]);
        const int n = op >> 4;  // a small count for the array reads
        char* buffer = (op & 8) ? token.data() : nullptr;
        bool wasPutBack = false;
        bool consumed = false;
        switch (op % 24) {
        case 0: ls->SetKeywords(kWords, kNameIds, useCounts, kWordCount); break;
        case 1: ls->SetKeywordIds(kWords, kIds, useCounts, kWordCount); break;
        case 2: ls->GetKey(buffer); break;
        case 3: ls->GetWKey((op & 8) ? wide.data() : nullptr); break;
        case 4: ls->GetByte(buffer); break;
        case 5: ls->GetShort(buffer); break;
        case 6: ls->GetInt(buffer); break;
        case 7: ls->GetFloat(buffer); break;
        case 8: ls->GetBool(buffer); break;
        case 9: consumed = ls->GetString(buffer) != nullptr; break;
        case 10: ls->GetStringW(buffer); break;
        case 11: ls->GetWString((op & 8) ? wide.data() : nullptr); break;
        case 12: {
            std::vector<float> m(16);
            ls->GetMatrix(m.data());
            break;
        }
        case 13: ls->GetLatitude(); ls->GetLongitude(); break;
        case 14: {
            std::vector<float> out(static_cast<size_t>(n) + (n == 0));
            const int got = ls->GetFloats(out.data(), n);
            FUZZ_CHECK(got >= 0 && got <= n, "GetFloats " + Count(got) + " of " + Count(n));
            break;
        }
        case 15: {
            std::vector<int> out(static_cast<size_t>(n) + (n == 0));
            const int got = ls->GetInts(out.data(), n);
            FUZZ_CHECK(got >= 0 && got <= n, "GetInts " + Count(got) + " of " + Count(n));
            break;
        }
        case 16: {
            std::vector<short> out(static_cast<size_t>(n) + (n == 0));
            const int got = ls->GetShorts(out.data(), n);
            FUZZ_CHECK(got >= 0 && got <= n, "GetShorts " + Count(got) + " of " + Count(n));
            break;
        }
        case 17: {
            std::vector<unsigned char> out(static_cast<size_t>(n) + (n == 0));
            const int got = ls->GetBytes(out.data(), n);
            FUZZ_CHECK(got >= 0 && got <= n, "GetBytes " + Count(got) + " of " + Count(n));
            break;
        }
        case 18: {
            const int count = n % 4;
            std::vector<float> out(static_cast<size_t>(count) * 16 + 1);
            const int got = ls->GetMatrices(out.data(), count);
            FUZZ_CHECK(got >= 0 && got <= count, "GetMatrices " + Count(got) + " of " + Count(count));
            break;
        }
        case 19: ls->SkipBytes(n); break;
        case 20: ls->SkipInts(n); break;
        case 21: ls->PutBack(); wasPutBack = true; break;
        case 22: ls->GetTokenBuffer(); break;
        default: consumed = ls->GetToken(buffer) != nullptr; break;
        }
        const int now = ls->Remaining();
        FUZZ_CHECK(now >= 0, "Remaining negative: " + Count(now));
        if (!putBack && !wasPutBack)
            FUZZ_CHECK(now <= remaining, "Remaining grew from " + Count(remaining) + " to " + Count(now) + " (op " + Count(op % 24) + ")");
        if (consumed && !putBack) FUZZ_CHECK(now < remaining, "a token read consumed nothing (op " + Count(op % 24) + ")");
        if (ls->Eof()) FUZZ_CHECK(now == 0, "Eof with " + Count(now) + " bytes remaining");
        // A put-back token waits for the next token read, whatever other reads come first.
        const bool tokenRead = op % 24 == 2 || op % 24 == 9 || op % 24 >= 23;
        putBack = wasPutBack || (putBack && !tokenRead);
        remaining = now;
    }
    // A reader that loops until Eof gets there: every token read consumes input (a 0 byte
    // answers the end of its token run and is consumed with it).
    ls->GetToken(nullptr);  // answers a put-back token again, if there is one
    for (size_t tokens = 0; !ls->Eof(); ++tokens) {
        const int before = ls->Remaining();
        ls->GetToken(nullptr);
        FUZZ_CHECK(ls->Eof() || ls->Remaining() < before, "a token read made no progress");
        FUZZ_CHECK(tokens <= inputSize + 2, "reading to the end does not end");
    }
    FUZZ_CHECK(ls->Remaining() == 0, "Eof with " + Count(ls->Remaining()) + " bytes remaining");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    static nuk::CVirtualFileSystem files;
    fuzz::InputReader in(data, size);
    const unsigned char flags = in.Byte();
    const std::string script = in.Bytes(in.Byte());
    const std::string stream = in.Rest();

    const std::string path = fuzz::Work() + "/input";
    if (!fuzz::WriteWholeFile(path, stream.data(), stream.size())) return 0;
    {
        std::unique_ptr<LoadStream> ls(OpenLoadStream(&files, path.c_str()));
        FUZZ_CHECK(ls != nullptr, "a regular file did not open");
        Drive(ls.get(), script, stream.size());
    }
    FUZZ_CHECK(files.GetOpenFileCount() == 0, "the stream left its file open");
    if (flags & 1) {
        // The same bytes as a text in memory (up to the first 0).
        std::unique_ptr<LoadStream> ls(CreateLoadStreamFromString(stream.c_str()));
        Drive(ls.get(), script, std::strlen(stream.c_str()));
    }
    return 0;
}

// One sample of every kind of value, written by the engine's save streams in each form.
void fuzz::WriteSeeds(fuzz::SeedSink& sink) {
    nuk::CVirtualFileSystem files;
    const std::string path = fuzz::Work() + "/seed";
    const std::string script("\x00\x02\x06\x07\x09\x0b\x0c\x0e\x1f\x3f\x17\x12\x15\x02\x03", 15);
    const std::string idsScript = std::string("\x01", 1) + script.substr(1);
    const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2.5f, -3, 4, 1};
    const int ints[3] = {-1, 0, 2147483647};
    const short shorts[2] = {-32768, 7};
    const unsigned char bytes[4] = {0, 0x7f, 0x80, 0xff};
    const nuk::WChar wideText[] = {'w', 0x10d, 'd', 0};
    struct SForm {
        const char* name;
        bool binary;
        bool wide;
        bool ids;
    };
    for (const SForm form : {SForm{"text", false, false, false}, SForm{"wide", false, true, false},
                             SForm{"binary-names", true, false, false}, SForm{"binary-ids", true, false, true}}) {
        int useCounts[kWordCount] = {};
        SaveStream* ss = CreateSaveStream(&files, nuk::CStr(path.c_str()), form.binary, false);
        if (ss == nullptr) continue;
        if (form.wide) {
            ss->SetWideMode(true);
            ss->WriteBOM();
        }
        if (form.ids) ss->SetKeywordIds(kWords, kIds, useCounts, kWordCount);
        else ss->SetKeywords(kWords, kNameIds, useCounts, kWordCount);
        ss->Begin("FUZZ");
        ss->WriteKey(1);
        ss->WriteStringLine("block \"quoted\"");
        ss->WriteKeyIntLine(4, -42);
        ss->WriteKeyFloatLine(5, 0.1f);
        ss->WriteKeyStringLine(6, "");
        ss->WriteKeyBoolLine(3, true);
        ss->WriteKey(7);
        ss->WriteInts(ints, 3);
        ss->WriteShorts(shorts, 2);
        ss->WriteBytes(bytes, 4);
        ss->WriteFloats(matrix, 4);
        ss->EndLine();
        ss->WriteKey(8);
        ss->WriteMatrixLine(matrix);
        if (form.wide) {
            ss->WriteWKey(3);
            ss->WriteWString(wideText);
            ss->EndLineW();
        }
        ss->WriteComment("a comment");
        ss->WriteKeyLine(2);
        ss->Close();
        delete ss;
        const std::string written = fuzz::ReadWholeFile(path);
        const std::string& used = form.ids ? idsScript : script;
        sink.Add(std::string(form.name), std::string(1, '\x01') + std::string(1, static_cast<char>(used.size())) + used + written);
    }
}
