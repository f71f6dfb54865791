#pragma once
// LoadStream: reads one keyword token stream in either form. OpenLoadStream recognises the
// form from the file's first bytes and answers a txtLoadStream or a binLoadStream; texts in
// memory are read through CreateLoadStreamFromString.
//
// Calling order of a reader: OpenLoadStream; GetKey for the first keyword (the header has
// been consumed); per block install the block's table, loop on GetKey reading the values that
// follow each keyword, install the table again after each child block, until the block's end
// keyword or -1; delete the stream, which closes the file.
//
// Input is read ahead in large pieces (memory stays the same whatever the file size), and no
// read allocates. Text tokens that need no decoding are found and parsed where they lie in
// the read-ahead window. Parameters named buf are optional token buffers: null means the stream's
// own; a given buf must hold kTokenBufferSize bytes (or units). A bool* atEnd, when not null,
// receives true at the end of the input and false otherwise.
//
// A token, string or wide string longer than kTokenBufferSize - 1 characters is refused: the
// stream reports it (naming the file) through the log facility, notes it as input lost where
// it starts, keeps the first characters in the token buffer for messages, skips the rest, and
// the read fails as at the end.
//
// Input left out: a reader that leaves something of its input out of what it builds (a word
// it has no entry for, values it skips, anything after its end) notes it on the stream beside
// its own report, so that a caller who must keep everything can tell a partial result from a
// whole one. GetKey and GetWKey note a word that no entry of the installed table holds by
// themselves.

#include <climits>
#include <cstddef>
#include <cstdint>

#include "NUK/Str.h"
#include "NUK/WChar.h"
#include "libkestle/core/streams/DroppedInput.h"
#include "libkestle/core/streams/InputWindow.h"
#include "libkestle/core/streams/KeywordTable.h"

namespace nuk {
class CBasicInStream;
class CVirtualFileSystem;
}  // namespace nuk

// Room of every token buffer, terminator included.
constexpr int kTokenBufferSize = 65536;

class LoadStream;

// A block a reader is inside while it lives (a MESH, a MATERIAL, the MODEL itself), named by its
// keyword and, once read, its name: when the file ends before the model does, the failure names
// the innermost block the reading was inside. Blocks nest as their readers' scopes do.
class CReadingBlock {
public:
    CReadingBlock(LoadStream& s, const char* word);
    ~CReadingBlock();
    CReadingBlock(const CReadingBlock&) = delete;
    CReadingBlock& operator=(const CReadingBlock&) = delete;
    // The block's name as read (null: none).
    void Name(const char* name);
    // "MESH \"hat\"", or the keyword alone.
    void Describe(char* out, size_t size) const;

private:
    friend class LoadStream;
    LoadStream& m_stream;
    CReadingBlock* m_outer;
    const char* m_word;
    char m_name[kDroppedWordSize - 8];  // "" until named
};

class LoadStream {
public:
    virtual ~LoadStream();

    // Next token (text; in wide mode the wide token cut to its low bytes) or NUL-terminated
    // string (binary); null at the end.
    virtual char* GetToken(char* buf = nullptr) = 0;
    // Reads 2 bytes; answers how many arrived.
    virtual int SkipBOM() = 0;
    // Next keyword looked up in the installed table: its id (one more use counted), or -1 for
    // the end, an empty token, an empty table or a word or id not in the table. The token
    // read stays in the token buffer for messages (a binary id as its decimal text).
    virtual int GetKey(char* buf = nullptr) = 0;
    // GetKey over a wide token cut to its low bytes (binary: ids mode only).
    virtual int GetWKey(nuk::WChar* buf = nullptr) = 0;
    // Numbers: text through atoi / atof (GetByte and GetShort keep the low 8 / 16 bits),
    // binary as little-endian bytes; 0 at the end. A text whole number that an int cannot
    // hold is noted as input lost (di_outOfRange), as the array reads note it, and read as
    // atoi reads it; on a stream that refuses such numbers, it is refused where it stands
    // (see RefuseNumbersBeyondInt).
    virtual unsigned char GetByte(char* buf = nullptr) = 0;
    virtual short GetShort(char* buf = nullptr, bool* atEnd = nullptr) = 0;
    virtual int GetInt(char* buf = nullptr, bool* atEnd = nullptr) = 0;
    // Next token or NUL-terminated string, empty allowed; null at the end.
    virtual char* GetString(char* buf = nullptr) = 0;
    // Text: next wide token cut to its low bytes; binary: refused, null.
    virtual char* GetStringW(char* buf = nullptr) = 0;
    // Text: next wide token; binary: units up to a zero unit. Null at the end.
    virtual nuk::WChar* GetWString(nuk::WChar* buf = nullptr) = 0;
    // 16 floats into the column-major m (text row by row, binary in storage order); answers m.
    virtual float* GetMatrix(float* m) = 0;
    virtual float GetFloat(char* buf = nullptr, bool* atEnd = nullptr) = 0;
    // Text: 'T'/'t' true, 'F'/'f' false, else true only for '1'; binary: true unless '0'.
    // False at the end.
    virtual bool GetBool(char* buf = nullptr) = 0;
    // Text: a number and a hemisphere token ('n'/'s', 'e'/'w'; 's' and 'w' negate, any
    // other letter gives 0). Binary: 0, nothing read.
    virtual float GetLatitude() = 0;
    virtual float GetLongitude() = 0;
    // The stream's own narrow token buffer: the current token, for messages.
    virtual char* GetTokenBuffer() = 0;
    // Arrays: answer how many whole elements were read before the end.
    virtual int GetFloats(float* out, int n) = 0;
    virtual int GetInts(int* out, int n) = 0;
    virtual int GetShorts(short* out, int n) = 0;
    // Text: white space, then n pairs of hex digits. Answers the bytes really read.
    virtual int GetBytes(unsigned char* out, int n) = 0;
    // count matrices, 16 floats apart; answers the matrices read completely.
    virtual int GetMatrices(float* out, int count) = 0;
    virtual int SkipBytes(int n) = 0;
    virtual int SkipInts(int n) = 0;
    // The next read answers the current token (text) or the last id or string (binary)
    // again; one deep. Right after a GetKey that noted a word no entry holds, it takes that
    // note back: the reader looks the word up again.
    virtual void PutBack() = 0;
    // True once the input is used up: nothing read ahead and the file answered its end.
    virtual bool Eof() = 0;
    // Bytes not yet consumed: never negative, 0 once the input has ended.
    virtual int Remaining() = 0;
    // The file name ("" for a text in memory).
    virtual const char* GetFileName() = 0;
    // Text: the tokenizer that GetToken uses; binary: ignored.
    virtual void SetWideMode(bool wide) = 0;

    // Keyword tables of the block readers: names mode reads words in binary, ids mode 16-bit
    // ids. The arrays stay owned by the caller while installed.
    void SetKeywords(const char* const* words, const int* ids, int* useCounts, int count);
    void SetKeywordIds(const char* const* words, const int* ids, int* useCounts, int count);

    // True once a token, string or wide string was refused for its length: what was read
    // since is not what the file holds.
    bool RefusedInput() const { return m_refusedInput; }
    // From now on a text whole number that an int cannot hold is refused at its token, before
    // any reader sees a value: the read takes nothing of it (it answers 0 and the end; an
    // array read, the elements before it), the number is noted as input lost (di_outOfRange)
    // at its place as written, and the stream answers the end from there on. What the readers
    // report of that end is held back (nuk::HoldReports) until the stream is deleted: the
    // caller reports the number, which is what the file is refused for. For callers that
    // report the input lost; others read such a number as atoi does.
    void RefuseNumbersBeyondInt() { m_refuseNumbersBeyondInt = true; }
    // True once a number was refused so.
    bool RefusedNumber() const { return m_refusedNumber; }

    // Notes that the reader leaves the current token (the keyword it just read, the word it
    // did not know) and what its block held there out of what it builds, saying which kind of
    // input it is (see EDroppedInputKind); word, when given, names what is left out instead,
    // and offset, when not -1, where it starts (a place the reader kept, see
    // LastReadStart). Input lost: the first note of the stream is kept, later ones change
    // nothing. Input left out on purpose: the first place of each kind and word is kept,
    // later ones are counted.
    void NoteDroppedInput(EDroppedInputKind kind, const char* word = nullptr, long long offset = -1) {
        const char* what = word != nullptr ? word : CurrentWord();
        const long long at = offset >= 0 ? offset : m_lastReadStart;
        if (kind == di_lost) NoteDroppedAt(at, what);
        else NoteLeftOutAt(kind, at, what);
    }
    // Right after a GetKey whose word the reader consumes on purpose whatever it is: the
    // word (noted as lost when no entry holds it) is noted as left out of kind instead.
    void NoteLastWordLeftOut(EDroppedInputKind kind);
    // Where the last keyword read began (white space before it included): a reader that
    // decides later whether it left that keyword's values out keeps it for its note.
    long long LastReadStart() const { return m_lastReadStart; }
    // Where the next token read begins (white space before it included); not right after
    // PutBack. A reader keeps it before an array read to look at the array again (LookAgain).
    long long NextReadStart() { return ConsumedBytes(); }
    // Called by LookAgain for each token: its index from 0, where it begins (white space
    // before it included) and its text (a wide token cut to its low bytes).
    using TokenVisit = void (*)(void* context, long long index, long long place, const char* word);
    // A second look at the first count tokens from the byte from (a NextReadStart kept before
    // they were read): the input is read anew from there, so that a reader can name a value
    // that an array read took without places. Meant for the rare value a reader must name.
    // False when the input cannot be read again (the binary form, a file gone).
    virtual bool LookAgain(long long from, long long count, TokenVisit visit, void* context) {
        (void)from, (void)count, (void)visit, (void)context;
        return false;
    }
    // True once input was lost; where the first loss stands.
    bool DroppedInput() const { return m_dropped.dropped; }
    const SDroppedInput& GetDroppedInput() const { return m_dropped; }
    // Input left out on purpose so far.
    const SLeftOutInputs& GetLeftOutInput() const { return m_leftOut; }
    // For a reader that has taken all it wants: notes what follows, when anything does (text:
    // a token, named as lost, or as too long when it is longer than a read takes; white space
    // and comments are nothing; binary: any byte), and answers whether something did.
    bool NoteInputAfterEnd();
    // For a model reader that failed: when the reading met the end of the input (or a count
    // announced more than the rest of the file holds, see NoteAnnouncedPastEnd) and no input
    // was noted lost, the file ends before its model does: that is noted as input lost
    // (di_endOfInput) at the file's end, named by the innermost block the reading was inside
    // there. Answers whether it noted.
    bool NoteEndOfInput();
    // A count read that announces more than the rest of the file holds: the file ends before
    // what the count announces, inside the block being read.
    void NoteAnnouncedPastEnd();

protected:
    LoadStream() = default;
    LoadStream(const LoadStream&) = delete;
    LoadStream& operator=(const LoadStream&) = delete;

    // Looks token up in the installed table: the entry's id with one more use, or -1. A word
    // that no entry holds is noted as input left out (see PutBack).
    int LookUpWord(const char* token);
    // The note of a word that no entry holds, taken back when the word is put back before
    // anything else is read: the reader looks it up again, maybe in another table.
    void NoteUnknownWord();
    void TakeBackUnknownWord();
    // The note of a word read where a number stands (length bytes of text, starting at the
    // byte start), or of a whole number beyond an int (kind di_outOfRange), taken back as an
    // unknown word is.
    void NoteWordReadAsNumber(long long start, const char* text, size_t length, EDroppedInputKind kind = di_lost);
    // A number token that the plain form did not take (length bytes of text, starting at the
    // byte start), read as a whole number or (floating) a float: a whole number with a
    // fraction of 0, read where a whole number stands, is left out on purpose; a whole number
    // beyond an int is out of range, and refused where the stream refuses such numbers (see
    // RefuseNumbersBeyondInt): then the answer is false and the stream has stopped; anything
    // else the read does not take whole is a word read as a number.
    bool CheckNumberToken(long long start, const char* text, size_t length, bool floating);
    // Ends the input at a refused number: every later read answers the end.
    virtual void StopAtRefusedNumber() = 0;
    // The current token as a note names it: the token itself, or, where the binary form
    // stores a keyword as its id, the keyword's word when the installed table holds it.
    virtual const char* CurrentWord() { return GetTokenBuffer(); }
    // Bytes of the input consumed so far (text in memory included).
    virtual long long ConsumedBytes() = 0;
    // The form read: narrow text, wide text, or (neither) binary.
    virtual bool IsNarrowText() = 0;
    virtual bool IsWideText() = 0;
    // Notes input lost at offset (the byte where it starts), found as word; kind di_lost or
    // di_outOfRange.
    void NoteDroppedAt(long long offset, const char* word, EDroppedInputKind kind = di_lost);
    // Notes input of kind left out on purpose at offset, found as word.
    void NoteLeftOutAt(EDroppedInputKind kind, long long offset, const char* word);
    // The same for the length bytes at word (no terminator needed), key being the key of kind
    // and word (LeftOutKey, beside the stream's code): a note of a kind and word already kept,
    // or one past the places kept, is a count and copies nothing.
    void NoteLeftOutWord(EDroppedInputKind kind, long long offset, const char* word, size_t length, uint32_t key) {
        // Once the places are all taken, a note whose key no place has only counts: the
        // common note of a long array, decided by one slot.
        if (m_leftOutSlots[key & unsigned(kLeftOutSlots - 1)] == 0 && LeftOutPlacesTaken()) {
            CountLeftOutPastPlaces(kind, offset, word, length, 1);
            return;
        }
        FindLeftOutPlace(kind, offset, word, length, key);
    }
    // The rest of NoteLeftOutWord: the place of that kind and word counts the note, or a new
    // place is kept, or the entry of its kind past the places kept counts it.
    void FindLeftOutPlace(EDroppedInputKind kind, long long offset, const char* word, size_t length, uint32_t key);
    // True once every place is taken: from then on the places and their slots stay as they
    // are, and only their counts change (and the entries of the kinds past them).
    bool LeftOutPlacesTaken() const { return m_leftOut.size() >= size_t(kLeftOutPlaces); }
    // Counts notes of kind whose word no place keeps, once the places are taken, in the entry
    // of that kind past them: the first of them is at offset, named by the length bytes at
    // word (the entry keeps the earliest place noted).
    void CountLeftOutPastPlaces(EDroppedInputKind kind, long long offset, const char* word, size_t length,
                                long long notes) {
        const int rest = m_restOfKind[kind];
        if (rest != 0 && offset >= m_leftOut[size_t(rest - 1)].offset) {
            int& repeats = m_leftOut[size_t(rest - 1)].repeats;
            repeats = notes < INT_MAX - repeats ? repeats + int(notes) : INT_MAX;
            return;
        }
        KeepRestOfKind(kind, offset, word, length, notes);
    }
    // The rest of CountLeftOutPastPlaces: the entry of kind is made, or moved to an earlier place.
    void KeepRestOfKind(EDroppedInputKind kind, long long offset, const char* word, size_t length, long long notes);
    // A token, string or wide string refused for its length, starting at the byte start
    // (white space before it included), its first bytes at first: the input is refused
    // (RefusedInput), and the word is noted as input lost (di_tooLong) where it stands, after
    // the end of what a reader took too (NoteInputAfterEnd).
    void RefuseForLength(long long start, const char* first);
    // Keeps where the token about to be read starts (see m_lastReadStart).
    void MarkReadStart() { m_lastReadStart = ConsumedBytes(); }

    SKeywordTable m_table;
    bool m_refusedInput = false;
    bool m_refuseNumbersBeyondInt = false;
    bool m_refusedNumber = false;
    SDroppedInput m_dropped;
    SLeftOutInputs m_leftOut;
    // The places of m_leftOut kept by kind and word (the counting entry past them is not),
    // found by their key (see NoteLeftOutWord): a slot holds a place's key and index + 1, or
    // index 0 when free. Open addressing over eight times as many slots as places, so that a
    // word not kept, the common note once the places are taken, mostly meets a free slot at
    // once.
    static constexpr int kLeftOutSlots = 8 * kLeftOutPlaces;
    static_assert((kLeftOutSlots & (kLeftOutSlots - 1)) == 0, "slots are found by masking the key");
    static_assert(kLeftOutPlaces < 255, "a slot holds a place's index + 1 in a byte");
    uint32_t m_leftOutSlotKeys[kLeftOutSlots] = {};
    unsigned char m_leftOutSlots[kLeftOutSlots] = {};
    unsigned char m_leftOutLengths[kLeftOutPlaces] = {};  // of each place's word
    int m_restOfKind[kDroppedInputKinds] = {};  // index + 1 in m_leftOut of each kind's entry past the places
    long long m_lastReadStart = 0;       // where the last keyword read began (white space before it included)
    long long m_unknownWordEnd = -1;     // where the noted unknown word ended; -1: no such note open

    friend class CReadingBlock;
    // Keeps the innermost open block as the one the end of the input was met in. A keyword
    // read that meets the end (fromKey) decides: the reader reading it is inside that block.
    // Otherwise the first block left at the end is kept, the innermost one an array or number
    // read failed in.
    void KeepEndBlock(bool fromKey);
    CReadingBlock* m_block = nullptr;    // the innermost block open
    char m_endBlock[kDroppedWordSize] = {};
    bool m_endBlockKept = false;
    bool m_endBlockFromKey = false;
    bool m_announcedPastEnd = false;
};

// The text form, narrow or wide (UTF-16LE), over a file or a text in memory.
class txtLoadStream : public LoadStream {
public:
    // Reads the file that vfs opened for reading as fd, and closes it when deleted. fd -1 is
    // reported ("invalid file handle\n"); every read then answers the end.
    txtLoadStream(nuk::CVirtualFileSystem* vfs, const char* fileName, int fd);
    // Reads text from its start (no header or BOM handling); the text stays owned by the
    // caller and must outlive the stream. null reads as "".
    explicit txtLoadStream(const char* text);
    ~txtLoadStream() override;

    char* GetToken(char* buf = nullptr) override;
    int SkipBOM() override;
    int GetKey(char* buf = nullptr) override;
    int GetWKey(nuk::WChar* buf = nullptr) override;
    unsigned char GetByte(char* buf = nullptr) override;
    short GetShort(char* buf = nullptr, bool* atEnd = nullptr) override;
    int GetInt(char* buf = nullptr, bool* atEnd = nullptr) override;
    char* GetString(char* buf = nullptr) override;
    char* GetStringW(char* buf = nullptr) override;
    nuk::WChar* GetWString(nuk::WChar* buf = nullptr) override;
    float* GetMatrix(float* m) override;
    float GetFloat(char* buf = nullptr, bool* atEnd = nullptr) override;
    bool GetBool(char* buf = nullptr) override;
    float GetLatitude() override;
    float GetLongitude() override;
    char* GetTokenBuffer() override { return m_token; }
    int GetFloats(float* out, int n) override;
    int GetInts(int* out, int n) override;
    int GetShorts(short* out, int n) override;
    int GetBytes(unsigned char* out, int n) override;
    int GetMatrices(float* out, int count) override;
    int SkipBytes(int n) override;
    int SkipInts(int n) override;
    void PutBack() override;
    bool Eof() override;
    int Remaining() override;
    const char* GetFileName() override { return m_fileName.GetText(); }
    void SetWideMode(bool wide) override { m_wide = wide; }
    bool LookAgain(long long from, long long count, TokenVisit visit, void* context) override;

protected:
    long long ConsumedBytes() override;
    void StopAtRefusedNumber() override;
    bool IsNarrowText() override { return !m_wide; }
    bool IsWideText() override { return m_wide; }

private:
    // Narrow tokenizer: the next token into m_token (and buf when given). Answers the token
    // or null at the end or for a refused token.
    char* ReadNarrow(char* buf);
    // ReadNarrow of a token where a number stands: a token that is no whole number (int, or
    // float when floating) is noted as input left out. Null, as at the end, for a whole
    // number refused for its range.
    const char* ReadNumberToken(char* buf, bool* atEnd, bool floating);
    // ReadNarrow through the lexer, byte by byte: put-back tokens, tokens with quotes or
    // backslashes, tokens that straddle the window's end, and the end itself.
    char* ReadNarrowLexed(char* buf);
    // Skips white space and comments in the window; false at the end of the input. The
    // window then starts with the next token's first byte.
    bool SkipToToken();
    // The next token when it lies whole in the window and needs no decoding: its bytes
    // where they lie (ended by the white space after them, consumed with it). False, with
    // nothing of the token consumed, when ReadNarrowLexed must read it.
    bool NextPlainToken(const char** text, int* length);
    // The current token becomes text: kept for PutBack and GetTokenBuffer.
    void KeepToken(const char* text, int length);
    // The next token of an array read, parsed where it lies when it can be: the last one
    // read so is kept as the current token by KeepPendingToken when the array read ends.
    // Null at the end of the input; a refused token reads as "".
    const char* NextNumberText();
    void KeepPendingToken();
    // Runs store(index, value) over the next count number tokens, each converted as Number
    // says; answers how many there were before the end.
    template <typename Number, typename Store>
    long long ReadNumberTokens(long long count, Store store);
    // The part of a large array read done on worker threads: reads ahead far, parses pieces
    // of plain numbers side by side and stores them in order from index done on, while at
    // least a piece's worth of numbers is wanted before count. Answers the new done; stops
    // early at a token that is not a plain number (then *plainOnly turns false), at a piece
    // holding more numbers than wanted, or at the end, leaving the rest to the token path.
    template <typename Number, typename Store>
    long long ReadNumberPieces(long long done, long long count, Store& store, bool* plainOnly);
    // Wide tokenizer: the next wide token into m_wideToken. Its length, or -1.
    int ReadWide();
    // The current wide token cut to its low bytes into out (and m_token). Answers out.
    char* CutWide(char* out);
    float ReadHemisphere(char positive, char negative);
    // n hex pairs into out, white space before them skipped when asked; the bytes read.
    int ReadHexPairs(unsigned char* out, int n, bool skipSpace);
    // A token refused for its length, starting at the byte start (see RefuseForLength).
    void ReportTooLong(long long start);

    CInputWindow m_window;              // read-ahead over m_in
    nuk::CBasicInStream* m_in;          // owned
    long long m_inputLength;            // bytes of the input at its start
    nuk::CStr m_fileName;
    nuk::CVirtualFileSystem* m_vfs = nullptr;  // of the file, for LookAgain
    const char* m_text = nullptr;               // the text in memory, for LookAgain
    bool m_wide = false;
    bool m_putBack = false;
    int m_lastNarrowLength = -2;        // -2 before the first token, -1 the end, -3 refused
    int m_lastWideLength = -2;
    const char* m_pendingToken = nullptr;  // in the window, see NextNumberText
    int m_pendingLength = 0;
    char m_token[kTokenBufferSize];     // GetTokenBuffer
    char m_lastNarrow[kTokenBufferSize];
    nuk::WChar m_wideToken[kTokenBufferSize];
    nuk::WChar m_lastWide[kTokenBufferSize];
};

// The binary form.
class binLoadStream : public LoadStream {
public:
    // Reads the file that vfs opened for reading as fd, and closes it when deleted.
    binLoadStream(nuk::CVirtualFileSystem* vfs, const char* fileName, int fd);
    ~binLoadStream() override;

    char* GetToken(char* buf = nullptr) override;
    int SkipBOM() override;
    int GetKey(char* buf = nullptr) override;
    int GetWKey(nuk::WChar* buf = nullptr) override;
    unsigned char GetByte(char* buf = nullptr) override;
    short GetShort(char* buf = nullptr, bool* atEnd = nullptr) override;
    int GetInt(char* buf = nullptr, bool* atEnd = nullptr) override;
    char* GetString(char* buf = nullptr) override;
    char* GetStringW(char* buf = nullptr) override;
    nuk::WChar* GetWString(nuk::WChar* buf = nullptr) override;
    float* GetMatrix(float* m) override;
    float GetFloat(char* buf = nullptr, bool* atEnd = nullptr) override;
    bool GetBool(char* buf = nullptr) override;
    float GetLatitude() override { return 0.f; }
    float GetLongitude() override { return 0.f; }
    char* GetTokenBuffer() override { return m_token; }
    int GetFloats(float* out, int n) override;
    int GetInts(int* out, int n) override;
    int GetShorts(short* out, int n) override;
    int GetBytes(unsigned char* out, int n) override;
    int GetMatrices(float* out, int count) override;
    int SkipBytes(int n) override;
    int SkipInts(int n) override;
    void PutBack() override;
    bool Eof() override;
    int Remaining() override;
    const char* GetFileName() override { return m_fileName.GetText(); }
    void SetWideMode(bool) override {}

protected:
    long long ConsumedBytes() override;
    // The binary form stores whole numbers in their own width: none is ever refused.
    void StopAtRefusedNumber() override {}
    bool IsNarrowText() override { return false; }
    bool IsWideText() override { return false; }

private:
    // The next NUL-terminated string into m_token (and buf when given): the string, or null
    // at the end, for a string cut short by the end, or a refused one.
    char* ReadString(char* buf);
    // Reads exactly count bytes; false (and the bytes that came) at the end.
    bool ReadExactly(void* to, int count);
    const char* CurrentWord() override;
    // Reads whole elements of size bytes into out; answers how many.
    int ReadElements(void* out, int count, int size);
    int SkipElements(int count, int size);

    CInputWindow m_window;              // read-ahead over m_in
    nuk::CBasicInStream* m_in;          // owned
    long long m_inputLength;            // bytes of the input at its start
    nuk::CStr m_fileName;
    bool m_putBack = false;
    short m_lastId = -1;                // for PutBack
    bool m_lastIdValid = false;
    int m_lastStringLength = -2;        // -2 none yet, -1 the end or refused
    char m_token[kTokenBufferSize];
    char m_lastString[kTokenBufferSize];
    nuk::WChar m_wideBuffer[kTokenBufferSize];
    nuk::WChar m_lastWide[kTokenBufferSize];
    int m_lastWideLength = -2;
};

// Opens name for reading through vfs (null: the global file system) and answers the stream
// of its form, with the header consumed (it stays the current token), or null when the file
// cannot be opened (nothing is printed). The caller deletes the stream.
LoadStream* OpenLoadStream(nuk::CVirtualFileSystem* vfs, const char* name);
LoadStream* OpenLoadStream(nuk::CVirtualFileSystem* vfs, const nuk::CStr& name);

// A text stream over text (no header or BOM handling, empty file name); the text must stay
// alive while the stream is used. Null only when the stream cannot be allocated.
LoadStream* CreateLoadStreamFromString(const char* text);
LoadStream* CreateLoadStreamFromString(const nuk::CStr& text);
