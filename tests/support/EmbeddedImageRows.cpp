/*
 * Builds image blocks as lists of keyword lines, writes them out in the text or the binary form,
 * and pairs a series of variations with the result a reader is expected to give. TwoByTwo is the
 * starting image; With and Inserted take an image by value and hand back a changed copy, so that
 * variations nest without touching the image they began from. Text and Binary walk the same lines
 * in the same order and can report where every recorded keyword landed, which lets a test turn a
 * keyword of a row into a line or byte position. The expected results in Rows are written by hand,
 * not computed, so a change to the starting images has to be carried through to them.
 */
#include "support/EmbeddedImageRows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace embedded_image {

namespace {

// The pixels of the 2 x 2 image: four BGRA pixels, 8 bytes a row.
const char kPixels[] = "ff000080ff0000ff00ff00ff0000ffff";
// Its second level, one pixel.
const char kLevel1[] = "7f7f7fff";

// Binary writes the value of these words as one character and that of the others as a 4-byte
// number. A word missing here would go through atoll, which reads TRUE and FALSE alike as 0, and
// would take three bytes too many.
bool IsBoolWord(const std::string& word) { return word == "PACKED" || word == "COMPRESSED" || word == "MIPMAPPED"; }

// The four bytes are in the byte order of the machine that runs the test. A value beyond 32 bits
// does not fit and loses its upper part, so the values in the rows stay within int32_t.
void AppendInt(std::string& bytes, long long value) {
    const int32_t v = int32_t(value);
    char raw[4];
    std::memcpy(raw, &v, 4);
    bytes.append(raw, 4);
}

// The zero is appended on its own because appending a std::string adds its characters without a
// terminator.
void AppendName(std::string& bytes, const std::string& word) {
    bytes += word;
    bytes += '\0';
}

// Pairs of hex digits as bytes.
std::string HexBytes(const std::string& hex) {
    std::string bytes;
    // Stopping at i + 1 < size() drops an odd last digit instead of reading a lone one. The pair
    // "ff" becomes 255 in strtol and then the byte 0xff; "7f7f7fff" gives 4 bytes.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += char(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16));
    return bytes;
}

// refusedAt and message keep their null defaults, and a null refusedAt is what marks the row as
// kept. With no notes given, the row expects the reader to note nothing.
SRow Kept(const std::string& what, SImage image, std::vector<SNote> notes = {}) {
    SRow row;
    row.what = what;
    row.image = std::move(image);
    row.notes = std::move(notes);
    return row;
}

// The row stores the two pointers, not copies of the text, so word and message must outlive it;
// the string literals passed in Rows do. The notes stay empty.
SRow Refused(const std::string& what, SImage image, const char* word, const char* message) {
    SRow row;
    row.what = what;
    row.image = std::move(image);
    row.refusedAt = word;
    row.message = message;
    return row;
}

}  // namespace

// The numbers depend on one another: 2 pixels of 32 bits make the 8 bytes of ALGN_BYTE_WIDTH, and
// 2 such rows make the 16 bytes of kPixels. MAX_LEVEL stands last, so a line that Rows inserts
// before it still comes after all the other header lines.
SImage TwoByTwo() {
    return SImage{{{"BITS_PER_PIXEL", "32"},
                   {"COMPONENTS", "4"},
                   {"PACKED", "FALSE"},
                   {"COMPRESSED", "FALSE"},
                   {"BLOCK_SIZE", "0"},
                   {"TEX_INTERNAL_FORMAT", "32856"},
                   {"WIDTH", "2"},
                   {"HEIGHT", "2"},
                   {"ALGN_BYTE_WIDTH", "8"},
                   {"TEX_FORMAT", "32993"},
                   {"TEX_TYPE", "5121"},
                   {"MIPMAPPED", "FALSE"},
                   {"MAX_LEVEL", "0"}},
                  kPixels};
}

SImage TwoByTwoMipmapped() {
    // MIPMAPPED and MAX_LEVEL are changed in place, which keeps both ahead of the table appended
    // below; a table with no MAX_LEVEL before it is one of the refused rows.
    SImage image = With(With(TwoByTwo(), "MIPMAPPED", "TRUE"), "MAX_LEVEL", "1");
    // Level 0 fills bytes 0 to 15 (2 rows of 8), so level 1 starts at MM_OFFSET 16 and its single
    // pixel takes 4 bytes, 20 in all. The levels are the 0th and 1st line of each MM_ word, which
    // is how the rows pick one by nth.
    const std::vector<SLine> table = {{"MIPMAPS", ""},      {"MM_LEVEL", "0"},    {"MM_WIDTH", "2"},
                                      {"MM_HEIGHT", "2"},   {"MM_OFFSET", "0"},   {"MM_ALGN_BYTE_WIDTH", "8"},
                                      {"MM_LEVEL_END", "0"}, {"MM_LEVEL", "1"},    {"MM_WIDTH", "1"},
                                      {"MM_HEIGHT", "1"},   {"MM_OFFSET", "16"},  {"MM_ALGN_BYTE_WIDTH", "4"},
                                      {"MM_LEVEL_END", "1"}, {"MIPMAPS_END", ""}};
    image.lines.insert(image.lines.end(), table.begin(), table.end());
    image.data += kLevel1;
    return image;
}

SImage With(SImage image, const std::string& word, const std::string& value, int nth) {
    for (size_t i = 0; i < image.lines.size(); ++i) {
        // nth counts down only on lines of the wanted word, since || stops at the first true
        // operand. With MM_WIDTH and nth 1, the first match sees 1 > 0 and is passed over, and the
        // second sees 0 and is changed.
        if (image.lines[i].word != word || nth-- > 0) continue;
        // Erasing shifts the later lines down, which does no harm because the function returns
        // before the loop goes on.
        if (value == "-") image.lines.erase(image.lines.begin() + long(i));
        else image.lines[i].value = value;
        return image;
    }
    // ADD_FAILURE marks the test as failed but does not stop it, so the image is still returned,
    // unchanged.
    ADD_FAILURE() << "no line " << word << " in the image";
    return image;
}

SImage Inserted(SImage image, const SLine& line, const std::string& word, int nth) {
    for (size_t i = 0; i < image.lines.size(); ++i) {
        if (image.lines[i].word != word || nth-- > 0) continue;
        // The new line goes ahead of the one found, so WIDTH 5 inserted at WIDTH leaves the
        // image's own WIDTH 2 as the last given. Repeated insertions before the same word come out
        // in the order they were made.
        image.lines.insert(image.lines.begin() + long(i), line);
        return image;
    }
    ADD_FAILURE() << "no line " << word << " in the image";
    return image;
}

// nth is a copy, counted down only where the word matches. The 0 returned after a failure is no
// keyword's place: the opening RAW_IMAGE stands there in both forms and is not recorded.
size_t SPlaces::Of(const std::string& word, int nth) const {
    for (size_t i = 0; i < words.size(); ++i)
        if (words[i] == word && nth-- == 0) return at[i];
    ADD_FAILURE() << "no keyword " << word << " in the block";
    return 0;
}

size_t SPlaces::Last(const std::string& word) const {
    // The test i-- > 0 compares before it decrements, so the body runs from size() - 1 down to 0,
    // and not at all for an empty list, without the unsigned index wrapping inside it.
    for (size_t i = words.size(); i-- > 0;)
        if (words[i] == word) return at[i];
    ADD_FAILURE() << "no keyword " << word << " in the block";
    return 0;
}

std::string Text(const SImage& image, const std::string& indent, SPlaces* places) {
    SPlaces kept;
    std::string text = "RAW_IMAGE\n";
    size_t line = 1;
    const auto add = [&](const std::string& word, const std::string& value, const std::string& at) {
        kept.words.push_back(word);
        kept.at.push_back(line++);
        text += at + word + (value.empty() ? "" : " " + value) + "\n";
    };
    // The value of IMG_DATA is the number of bytes, half the digits. The digits and IMG_DATA_END
    // bypass add, so they get no place of their own, but line must still count them or every later
    // place would be two short.
    const auto data = [&](const std::string& hex) {
        add("IMG_DATA", std::to_string(hex.size() / 2), indent + "  ");
        text += hex + "\n";
        ++line;
        text += indent + "  IMG_DATA_END\n";
        ++line;
    };
    for (const SLine& l : image.lines) {
        if (l.word == "IMG_DATA") data(l.value);
        else add(l.word, l.value, indent + "  ");
    }
    // Only "-" leaves the data out; an empty string would still write IMG_DATA 0 with an empty
    // line of digits.
    if (image.data != "-") data(image.data);
    add("RAW_IMAGE_END", "", indent);
    if (places != nullptr) *places = kept;
    return text;
}

std::string Binary(const SImage& image, SPlaces* places) {
    SPlaces kept;
    std::string bytes;
    AppendName(bytes, "RAW_IMAGE");
    // The place is taken before the name is appended, so it is the offset of the name's first
    // byte. RAW_IMAGE and its zero take 10 bytes, so BITS_PER_PIXEL is at 10; with its 15 bytes of
    // name and 4 of value, COMPONENTS follows at 29.
    const auto add = [&](const std::string& word) {
        kept.words.push_back(word);
        kept.at.push_back(bytes.size());
        AppendName(bytes, word);
    };
    // The byte count precedes the raw bytes, which may hold zeros themselves. IMG_DATA_END is not
    // recorded, as in Text, so both forms list the same keywords and an nth means the same one in
    // each.
    const auto data = [&](const std::string& hex) {
        add("IMG_DATA");
        AppendInt(bytes, (long long)(hex.size() / 2));
        bytes += HexBytes(hex);
        AppendName(bytes, "IMG_DATA_END");
    };
    for (const SLine& l : image.lines) {
        if (l.word == "IMG_DATA") {
            data(l.value);
            continue;
        }
        add(l.word);
        // A line without a value is the bare name, as for MIPMAPS and MIPMAPS_END. Writing a
        // number here would put 4 stray bytes where the next name is due.
        if (l.value.empty()) continue;
        if (IsBoolWord(l.word)) bytes += l.value == "TRUE" ? '1' : '0';
        else AppendInt(bytes, std::atoll(l.value.c_str()));
    }
    if (image.data != "-") data(image.data);
    add("RAW_IMAGE_END");
    if (places != nullptr) *places = kept;
    return bytes;
}

std::vector<SRow> Rows() {
    const SImage image = TwoByTwo();
    const SImage mipmapped = TwoByTwoMipmapped();
    // Shorthand for a change of one line of the plain image. It holds image by reference, which is
    // enough because it is used only inside this function.
    const auto with = [&image](const std::string& word, const std::string& value) { return With(image, word, value); };
    // The mipmapped image after a table of another first entry, which its table replaces.
    SImage tableBefore = mipmapped;
    // Every line goes before the first MAX_LEVEL, so the small table keeps its order and ends up
    // ahead of the image's own MAX_LEVEL.
    for (const SLine& line : std::vector<SLine>{{"MIPMAPS", ""}, {"MM_LEVEL", "0"}, {"MM_WIDTH", "9"},
                                               {"MM_LEVEL_END", "0"}, {"MIPMAPS_END", ""}})
        tableBefore = Inserted(tableBefore, line, "MAX_LEVEL", 0);
    // The early table needs a MAX_LEVEL ahead of it too. It is added after the loop because the
    // loop looks for the first MAX_LEVEL: added sooner, it would draw the table in front of
    // itself.
    tableBefore = Inserted(tableBefore, {"MAX_LEVEL", "1"}, "MIPMAPS", 0);
    // Each what must be unique, since Row returns the first match. The keyword of a refused row is
    // the one that was changed, which need not be the one its message names: WIDTH 3 needs 12
    // bytes where ALGN_BYTE_WIDTH gives 8, so the message speaks of ALGN_BYTE_WIDTH while the
    // place is WIDTH. Rows that change lines and data separately are put together from the lines
    // of one image and other digits, as with WIDTH 16384, whose 65536 bytes take 2 * 65536 digits.
    std::vector<SRow> rows = {
        // Kept: the image as written, headers that read whole, and values the engine replaces.
        Kept("as written", image),
        Kept("mipmapped", mipmapped),
        Kept("MAX_LEVEL not given", with("MAX_LEVEL", "-")),
        Kept("WIDTH 1 in rows of 8 bytes", with("WIDTH", "1")),
        Kept("rows padded to 12 bytes", SImage{With(image, "ALGN_BYTE_WIDTH", "12").lines,
                                               std::string(kPixels).substr(0, 16) + "00000000" +
                                                   std::string(kPixels).substr(16) + "00000000"}),
        Kept("COMPRESSED TRUE in one block of 16 bytes", With(with("COMPRESSED", "TRUE"), "BLOCK_SIZE", "16")),
        Kept("WIDTH 16384", SImage{With(With(with("WIDTH", "16384"), "HEIGHT", "1"), "ALGN_BYTE_WIDTH", "65536").lines,
                                   std::string(2 * 65536, 'a')}),
        Kept("MAX_LEVEL 5", with("MAX_LEVEL", "5"), {{"replaced", "MAX_LEVEL"}}),
        Kept("MAX_LEVEL 2000000000", with("MAX_LEVEL", "2000000000"), {{"replaced", "MAX_LEVEL"}}),
        Kept("MAX_LEVEL -1", with("MAX_LEVEL", "-1"), {{"replaced", "MAX_LEVEL"}}),
        Kept("a table under MIPMAPPED FALSE", SImage{With(mipmapped, "MIPMAPPED", "FALSE").lines, kPixels},
             {{"replaced", "MAX_LEVEL"}, {"unused value", "MIPMAPS"}}),
        Kept("BLOCK_SIZE 300", with("BLOCK_SIZE", "300"), {{"replaced", "BLOCK_SIZE"}}),
        // A keyword given again keeps its last value; the same value again loses nothing.
        Kept("WIDTH given again", Inserted(image, {"WIDTH", "5"}, "WIDTH"), {{"repeated", "WIDTH"}}),
        Kept("WIDTH given again alike", Inserted(image, {"WIDTH", "2"}, "WIDTH")),
        Kept("MIPMAPPED given again", Inserted(image, {"MIPMAPPED", "TRUE"}, "MIPMAPPED"), {{"repeated", "MIPMAPPED"}}),
        Kept("IMG_DATA given again", Inserted(image, {"IMG_DATA", std::string(32, '0')}, "MAX_LEVEL"),
             {{"repeated", "IMG_DATA"}}),
        Kept("IMG_DATA that comes back",
             Inserted(Inserted(image, {"IMG_DATA", kPixels}, "MAX_LEVEL"), {"IMG_DATA", std::string(32, '0')}, "MAX_LEVEL"),
             {{"repeated", "IMG_DATA", 1}}),
        Kept("a table given again", tableBefore, {{"repeated", "MIPMAPS"}}),
        Kept("MM_WIDTH given again", Inserted(mipmapped, {"MM_WIDTH", "7"}, "MM_WIDTH", 1), {{"repeated", "MM_WIDTH", 1}}),
        Kept("MM_LEVEL_END 7", With(mipmapped, "MM_LEVEL_END", "7", 1), {{"restated", "MM_LEVEL_END", 1}}),

        // Refused at the keyword whose value disagrees with the rest.
        Refused("ALGN_BYTE_WIDTH 4", with("ALGN_BYTE_WIDTH", "4"), "ALGN_BYTE_WIDTH", "bad ALGN_BYTE_WIDTH"),
        Refused("ALGN_BYTE_WIDTH 0", with("ALGN_BYTE_WIDTH", "0"), "ALGN_BYTE_WIDTH", "bad ALGN_BYTE_WIDTH"),
        Refused("ALGN_BYTE_WIDTH -8", with("ALGN_BYTE_WIDTH", "-8"), "ALGN_BYTE_WIDTH", "bad ALGN_BYTE_WIDTH"),
        Refused("ALGN_BYTE_WIDTH 7", with("ALGN_BYTE_WIDTH", "7"), "ALGN_BYTE_WIDTH", "bad ALGN_BYTE_WIDTH"),
        Refused("ALGN_BYTE_WIDTH 999999", with("ALGN_BYTE_WIDTH", "999999"), "ALGN_BYTE_WIDTH", "bad ALGN_BYTE_WIDTH"),
        Refused("ALGN_BYTE_WIDTH 16 in rows of 8", with("ALGN_BYTE_WIDTH", "16"), "ALGN_BYTE_WIDTH",
                "IMG_DATA size does not match the image"),
        Refused("WIDTH 0", with("WIDTH", "0"), "WIDTH", "bad WIDTH or HEIGHT"),
        Refused("WIDTH -2", with("WIDTH", "-2"), "WIDTH", "bad WIDTH or HEIGHT"),
        Refused("WIDTH 3", with("WIDTH", "3"), "WIDTH", "bad ALGN_BYTE_WIDTH"),
        Refused("WIDTH 100000", with("WIDTH", "100000"), "WIDTH", "bad WIDTH or HEIGHT"),
        Refused("WIDTH 16385", with("WIDTH", "16385"), "WIDTH", "bad WIDTH or HEIGHT"),
        Refused("WIDTH 0 and HEIGHT 0", With(with("WIDTH", "0"), "HEIGHT", "0"), "WIDTH", "bad WIDTH or HEIGHT"),
        Refused("no WIDTH", with("WIDTH", "-"), "RAW_IMAGE_END", "bad WIDTH or HEIGHT"),
        Refused("HEIGHT 0", with("HEIGHT", "0"), "HEIGHT", "bad WIDTH or HEIGHT"),
        Refused("HEIGHT 3", with("HEIGHT", "3"), "HEIGHT", "IMG_DATA size does not match the image"),
        Refused("HEIGHT -1", with("HEIGHT", "-1"), "HEIGHT", "bad WIDTH or HEIGHT"),
        Refused("BITS_PER_PIXEL 0", with("BITS_PER_PIXEL", "0"), "BITS_PER_PIXEL", "bad BITS_PER_PIXEL or COMPONENTS"),
        Refused("BITS_PER_PIXEL 7", with("BITS_PER_PIXEL", "7"), "BITS_PER_PIXEL", "bad BITS_PER_PIXEL or COMPONENTS"),
        Refused("BITS_PER_PIXEL 24", with("BITS_PER_PIXEL", "24"), "BITS_PER_PIXEL",
                "TEX_FORMAT and TEX_TYPE do not match BITS_PER_PIXEL"),
        Refused("BITS_PER_PIXEL 64", with("BITS_PER_PIXEL", "64"), "BITS_PER_PIXEL", "bad ALGN_BYTE_WIDTH"),
        Refused("COMPONENTS 0", with("COMPONENTS", "0"), "COMPONENTS", "bad BITS_PER_PIXEL or COMPONENTS"),
        Refused("COMPONENTS 5", with("COMPONENTS", "5"), "COMPONENTS", "bad BITS_PER_PIXEL or COMPONENTS"),
        Refused("TEX_FORMAT 0", with("TEX_FORMAT", "0"), "TEX_FORMAT", "TEX_FORMAT and TEX_TYPE do not match"),
        Refused("TEX_FORMAT 1", with("TEX_FORMAT", "1"), "TEX_FORMAT", "TEX_FORMAT and TEX_TYPE do not match"),
        Refused("TEX_TYPE 0", with("TEX_TYPE", "0"), "TEX_TYPE", "TEX_FORMAT and TEX_TYPE do not match"),
        Refused("TEX_TYPE 1", with("TEX_TYPE", "1"), "TEX_TYPE", "TEX_FORMAT and TEX_TYPE do not match"),
        // GL_FLOAT: 16 bytes a BGRA pixel, where the rows hold 4.
        Refused("TEX_TYPE 5126", with("TEX_TYPE", "5126"), "TEX_TYPE", "TEX_FORMAT and TEX_TYPE do not match"),
        // GL_UNSIGNED_SHORT_5_6_5: a pixel of three components, where the format has four.
        Refused("TEX_TYPE 33635", with("TEX_TYPE", "33635"), "TEX_TYPE", "TEX_FORMAT and TEX_TYPE do not match"),
        Refused("MIPMAPPED TRUE", with("MIPMAPPED", "TRUE"), "MIPMAPPED", "MIPMAPPED without MIPMAPS"),
        Refused("COMPRESSED TRUE", with("COMPRESSED", "TRUE"), "COMPRESSED", "bad BLOCK_SIZE"),
        Refused("COMPRESSED TRUE in blocks of 8 bytes", With(with("COMPRESSED", "TRUE"), "BLOCK_SIZE", "8"), "COMPRESSED",
                "IMG_DATA size does not match the image"),
        Refused("IMG_DATA of 12 bytes", SImage{image.lines, std::string(kPixels).substr(0, 24)}, "IMG_DATA",
                "IMG_DATA size does not match the image"),
        Refused("no IMG_DATA", SImage{image.lines, "-"}, "RAW_IMAGE_END", "no IMG_DATA"),
        Refused("MAX_LEVEL 20 of a table", With(mipmapped, "MAX_LEVEL", "20"), "MAX_LEVEL", "bad MAX_LEVEL"),
        Refused("MIPMAPS before MAX_LEVEL", With(mipmapped, "MAX_LEVEL", "-"), "MIPMAPS", "MIPMAPS before MAX_LEVEL"),
        Refused("MM_LEVEL 5", With(mipmapped, "MM_LEVEL", "5", 1), "MM_LEVEL", "MM_LEVEL outside the mipmap table"),
        Refused("MM_WIDTH 2 of level 1", With(mipmapped, "MM_WIDTH", "2", 1), "MM_WIDTH", "bad MM_WIDTH or MM_HEIGHT"),
        Refused("MM_ALGN_BYTE_WIDTH 1 of level 1", With(mipmapped, "MM_ALGN_BYTE_WIDTH", "1", 1), "MM_ALGN_BYTE_WIDTH",
                "bad MM_ALGN_BYTE_WIDTH"),
        Refused("MM_OFFSET 40 of level 1", With(mipmapped, "MM_OFFSET", "40", 1), "MM_OFFSET",
                "MM_OFFSET outside IMG_DATA"),
        Refused("a table with data past its levels", SImage{mipmapped.lines, mipmapped.data + "00000000"}, "IMG_DATA",
                "IMG_DATA size does not match the image"),
        // A keyword of the block out of its place.
        Refused("MIPMAPS_END outside a table", Inserted(image, {"MIPMAPS_END", ""}, "MAX_LEVEL"), "MIPMAPS_END",
                "unknow keyword in RAW IMAGE:MIPMAPS_END"),
        Refused("WIDTH inside an entry", Inserted(mipmapped, {"WIDTH", ""}, "MM_OFFSET", 1), "WIDTH",
                "unexpected keyword in RAW IMAGE:WIDTH"),
        Refused("HEIGHT between entries", Inserted(mipmapped, {"HEIGHT", ""}, "MM_LEVEL", 1), "HEIGHT",
                "unexpected keyword in RAW IMAGE:HEIGHT"),
    };
    return rows;
}

// The result refers into rows, so the caller must keep the vector alive while using it; passing
// Rows() directly would leave a dangling reference after the statement. rows must not be empty,
// because an unknown name marks the test as failed and then falls back to the first row.
const SRow& Row(const std::vector<SRow>& rows, const std::string& what) {
    for (const SRow& row : rows)
        if (row.what == what) return row;
    ADD_FAILURE() << "no row " << what;
    return rows.front();
}

}  // namespace embedded_image
