#include "libkestle/core/streams/TextSaveStream.h"

#include "libkestle/core/streams/NumberText.h"
#include "libkestle/core/streams/OrderedPieces.h"
#include "libkestle/core/streams/TextLexer.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Arrays of kNumbersInPieces numbers and more are formatted on worker threads in pieces of
// kNumbersPerPiece numbers.
constexpr int kNumbersPerPiece = 16384;

// Room a number takes in a piece: its blank and the formatter's room.
constexpr int kRoomPerNumber = 1 + kNumberTextCapacity;

// Writes [from, to) at out, each number after a blank, as the numbers after the first of an
// array are laid out; out has kRoomPerNumber bytes per number. Answers the end.
template <typename Value, typename Format>
char* FormatAfterBlanks(char* out, const Value* from, const Value* to, Format format) {
    for (const Value* value = from; value != to; ++value) {
        *out++ = ' ';
        out += format(out, *value);
    }
    return out;
}

// A word is written bare unless a reader would take it apart: a leading semicolon starts a
// comment, and quotes, backslashes and white space change the token.
bool WordNeedsQuotes(const char* word) {
    if (word[0] == ';') return true;
    for (const char* p = word; *p; ++p)
        if (*p == '"' || *p == '\\' || IsTokenSpace(static_cast<unsigned char>(*p))) return true;
    return false;
}

}  // namespace

txtSaveStream::txtSaveStream(const nuk::CStr& fileName, nuk::CVirtualFileSystem* vfs)
    : txtSaveStream(false, fileName, vfs) {}

txtSaveStream::txtSaveStream(bool compressed, const nuk::CStr& fileName, nuk::CVirtualFileSystem* vfs)
    : m_fileName(fileName), m_output(compressed, fileName, vfs) {}

// Closing without committing: a caller that wants to know calls Close first.
txtSaveStream::~txtSaveStream() = default;

int txtSaveStream::Close() { return m_output.Close(); }

bool txtSaveStream::HasFailed() const { return m_output.HasFailed(); }

int txtSaveStream::GetFailureReason() const { return m_output.GetFailureReason(); }

nuk::CStrOutStream* txtSaveStream::GetOutStream() { return m_output.GetOutStream(); }

// ---- Prefix -------------------------------------------------------------------------------

namespace {

// An indentation of columns columns: a TAB for every eight but the last 1 to 8, which are
// blanks.
struct SIndentation {
    int tabs = 0;
    int blanks = 0;
};

SIndentation SplitIndentation(int columns) {
    SIndentation split;
    if (columns <= 0) return split;
    split.tabs = columns > 8 ? (columns - 1) / 8 : 0;
    split.blanks = columns - 8 * split.tabs;
    return split;
}

}  // namespace

void txtSaveStream::PutIndentation(int columns) {
    const SIndentation split = SplitIndentation(columns);
    for (int i = 0; i < split.tabs; ++i) Put('\t');
    for (int i = 0; i < split.blanks; ++i) Put(' ');
}

inline void txtSaveStream::Prefix() {
    if (m_lineStart) PutIndentation(m_indent);
    if (m_pendingBlank) Put(' ');
    m_lineStart = false;
    m_pendingBlank = false;
}

void txtSaveStream::WidePrefix() {
    if (m_lineStart)
        for (int i = 0; i < m_indent; ++i) PutWide(u' ');
    if (m_pendingBlank) PutWide(u' ');
    m_lineStart = false;
    m_pendingBlank = false;
}

// ---- Writes -------------------------------------------------------------------------------

void txtSaveStream::Begin(const char* tag) {
    if (m_begun) return;
    m_begun = true;
    if (!tag) tag = "";
    if (!m_wide) {
        Put("#!TXT#", 6);
        Put(tag, int(std::strlen(tag)));
        Put("#\r\n", 3);
        return;
    }
    PutWide(u"#!TXT#", 6);
    for (const char* p = tag; *p; ++p) PutWide(nuk::WChar(static_cast<unsigned char>(*p)));
    PutWide(u"#\r\n", 3);
}

void txtSaveStream::WriteKey(int id) {
    Prefix();
    const int entry = m_table.FindId(id);
    if (entry < 0) return;  // only the prefix: the next token follows without a blank
    const char* word = m_table.words[entry];
    Put(word, int(std::strlen(word)));
    m_table.CountUse(entry);
    m_pendingBlank = true;
}

void txtSaveStream::WriteWKey(int id) {
    WidePrefix();
    const int entry = m_table.FindId(id);
    if (entry < 0) return;
    for (const char* p = m_table.words[entry]; *p; ++p)
        PutWide(nuk::WChar(static_cast<unsigned char>(*p)));
    m_table.CountUse(entry);
    m_pendingBlank = true;
}

void txtSaveStream::WriteByte(unsigned char value) { WriteInt(value); }
void txtSaveStream::WriteShort(short value) { WriteInt(value); }

inline void txtSaveStream::PutInt(int value) {
    Prefix();
    m_output.Commit(FormatTokenInt(m_output.Reserve(kNumberTextCapacity), value));
    m_pendingBlank = true;
}

inline void txtSaveStream::PutFloat(float value) {
    Prefix();
    m_output.Commit(FormatTokenFloat(m_output.Reserve(kNumberTextCapacity), value));
    m_pendingBlank = true;
}

void txtSaveStream::WriteInt(int value) { PutInt(value); }
void txtSaveStream::WriteFloat(float value) { PutFloat(value); }

void txtSaveStream::WriteBool(bool value) {
    Prefix();
    if (value) Put("TRUE", 4);
    else Put("FALSE", 5);
    m_pendingBlank = true;
}

void txtSaveStream::PutQuoted(const char* text) {
    Put('"');
    for (const char* p = text; *p; ++p) {
        if (*p == '"' || *p == '\\') Put('\\');
        Put(*p);
    }
    Put('"');
}

void txtSaveStream::WriteString(const char* text) {
    Prefix();
    PutQuoted(text ? text : "");
    m_pendingBlank = true;
}

void txtSaveStream::WriteWord(const char* word) {
    if (!word || !word[0]) return;  // an empty word writes nothing and keeps the flags
    Prefix();
    if (WordNeedsQuotes(word)) PutQuoted(word);
    else Put(word, int(std::strlen(word)));
    m_pendingBlank = true;
}

void txtSaveStream::WriteWString(const nuk::WChar* text) {
    WidePrefix();
    PutWide(u'"');
    for (const nuk::WChar* p = text ? text : u""; *p; ++p) {
        if (*p == u'"' || *p == u'\\') PutWide(u'\\');
        PutWide(*p);
    }
    PutWide(u'"');
    m_pendingBlank = true;
}

void txtSaveStream::EndLine() {
    Put("\r\n", 2);
    m_lineStart = true;
    m_pendingBlank = false;
}

void txtSaveStream::EndLineW() {
    PutWide(u"\r\n", 2);
    m_lineStart = true;
    m_pendingBlank = false;
}

void txtSaveStream::WriteMatrix(const float* m) {
    static constexpr int kRowByRow[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
    for (int index : kRowByRow) PutFloat(m[index]);
}

template <typename Format>
void txtSaveStream::PutPieces(int count, long long room, Format format) {
    std::vector<std::unique_ptr<char[]>> buffers(size_t(OrderedPieceSlots(count)));
    std::vector<int> lengths(buffers.size());
    RunOrderedPieces(
        count,
        [&](int piece, int slot) {
            if (!buffers[size_t(slot)]) buffers[size_t(slot)].reset(new char[size_t(room)]);
            lengths[size_t(slot)] = format(piece, buffers[size_t(slot)].get());
        },
        [&](int, int slot) {
            Put(buffers[size_t(slot)].get(), lengths[size_t(slot)]);
            return true;
        });
}

template <typename Value, typename Format>
void txtSaveStream::PutNumbersInPieces(const Value* values, int n, Format format) {
    Prefix();
    m_output.Commit(format(m_output.Reserve(kNumberTextCapacity), values[0]));
    // The rest, each after its blank, as the sequential write lays them out.
    const int rest = n - 1;
    const int pieces = (rest + kNumbersPerPiece - 1) / kNumbersPerPiece;
    PutPieces(pieces, (long long)kNumbersPerPiece * kRoomPerNumber, [&](int piece, char* out) {
        const Value* const first = values + 1 + (long long)piece * kNumbersPerPiece;
        const int count = rest - piece * kNumbersPerPiece < kNumbersPerPiece ? rest - piece * kNumbersPerPiece
                                                                             : kNumbersPerPiece;
        return int(FormatAfterBlanks(out, first, first + count, format) - out);
    });
    m_pendingBlank = true;
}

template <typename Value, typename Format>
void txtSaveStream::PutNumbers(const Value* values, int n, Format format) {
    if (n <= 0) return;
    if (n >= kNumbersInPieces && OrderedPieceThreads() > 1) {
        PutNumbersInPieces(values, n, format);
        return;
    }
    Prefix();
    m_output.Commit(format(m_output.Reserve(kNumberTextCapacity), values[0]));
    // After a number the prefix is a blank and nothing else.
    constexpr int kPerPiece = CTextStage::kMaxReserve / kRoomPerNumber;
    for (int done = 1; done < n;) {
        const int count = n - done < kPerPiece ? n - done : kPerPiece;
        char* const start = m_output.Reserve(count * kRoomPerNumber);
        m_output.Commit(int(FormatAfterBlanks(start, values + done, values + done + count, format) - start));
        done += count;
    }
    m_pendingBlank = true;
}

void txtSaveStream::WriteFloats(const float* values, int n) { PutNumbers(values, n, FormatTokenFloat); }

void txtSaveStream::WriteFloatRows(const float* values, int rows, int perRow) {
    if (rows <= 0) return;
    const int rowsPerPiece = perRow > 0 ? (kNumbersPerPiece + perRow - 1) / perRow : 0;
    if (perRow <= 0 || (long long)rows * perRow < kNumbersInPieces || OrderedPieceThreads() == 1) {
        SaveStream::WriteFloatRows(values, rows, perRow);
        return;
    }
    // The first row may go on a line begun before; every other row starts a line of its own:
    // indentation, the numbers with a blank between them, CR LF.
    WriteFloats(values, perRow);
    EndLine();
    const SIndentation split = SplitIndentation(m_indent);
    char indentation[64];
    const int indentLength = split.tabs + split.blanks;
    if (indentLength > int(sizeof indentation)) {  // deeper than files nest: the plain way
        SaveStream::WriteFloatRows(values + perRow, rows - 1, perRow);
        return;
    }
    std::memset(indentation, '\t', size_t(split.tabs));
    std::memset(indentation + split.tabs, ' ', size_t(split.blanks));
    const int rest = rows - 1;
    const int pieces = (rest + rowsPerPiece - 1) / rowsPerPiece;
    const long long rowRoom = indentLength + (long long)perRow * kRoomPerNumber + 2;
    PutPieces(pieces, rowsPerPiece * rowRoom, [&](int piece, char* out) {
        const int first = 1 + piece * rowsPerPiece;
        const int end = first + (rows - first < rowsPerPiece ? rows - first : rowsPerPiece);
        char* p = out;
        for (int row = first; row < end; ++row) {
            const float* value = values + (long long)row * perRow;
            std::memcpy(p, indentation, size_t(indentLength));
            p += indentLength;
            p += FormatTokenFloat(p, value[0]);
            p = FormatAfterBlanks(p, value + 1, value + perRow, FormatTokenFloat);
            *p++ = '\r';
            *p++ = '\n';
        }
        return int(p - out);
    });
    m_lineStart = true;
    m_pendingBlank = false;
}

void txtSaveStream::WriteInts(const int* values, int n) { PutNumbers(values, n, FormatTokenInt); }

void txtSaveStream::WriteShorts(const short* values, int n) {
    PutNumbers(values, n, [](char* out, short value) { return FormatTokenInt(out, value); });
}

void txtSaveStream::WriteBytes(const unsigned char* bytes, int n) {
    for (int i = 0; i < n; ++i) {
        char* out = m_output.Reserve(2);
        out[0] = kHexDigits[bytes[i] >> 4];
        out[1] = kHexDigits[bytes[i] & 15];
        m_output.Commit(2);
    }
}

void txtSaveStream::WriteComment(const char* text) {
    Prefix();
    Put(';');
    if (text) Put(text, int(std::strlen(text)));
    // The comment ends its line: the next token starts a new, indented line.
    EndLine();
}

void txtSaveStream::WriteBOM() {
    Put('\xFF');
    Put('\xFE');
}
