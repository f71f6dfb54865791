#pragma once
// An image embedded in a texture descriptor (its RAW_IMAGE block) built line by line, in either
// form, and the table of image headers that the image's reader keeps or refuses: the library's
// tests of both builds read every row in the process, the converters' tests run a few of them.

#include <cstddef>
#include <string>
#include <vector>

namespace embedded_image {

// One line of an image block: a keyword and its value as written ("" for none). PACKED,
// COMPRESSED and MIPMAPPED take TRUE or FALSE; every other value is a whole number.
struct SLine {
    std::string word;
    std::string value;
};

// An image block: its lines in order, then IMG_DATA with data (pairs of hex digits; "-": the
// block gives no IMG_DATA) and RAW_IMAGE_END. A line of IMG_DATA among the lines gives its
// value as data, ended by IMG_DATA_END, as the one after them.
struct SImage {
    std::vector<SLine> lines;
    std::string data;
};

// A 2 x 2 BGRA8 image of one level, as the writer writes it: 16 bytes of data.
SImage TwoByTwo();
// The same image mipmapped: MAX_LEVEL 1 and a table of its two levels, 20 bytes of data.
SImage TwoByTwoMipmapped();
// image with the value of the (nth, from 0) line of word set to value ("-": that line left out).
SImage With(SImage image, const std::string& word, const std::string& value, int nth = 0);
// image with line before the (nth, from 0) line of word.
SImage Inserted(SImage image, const SLine& line, const std::string& word, int nth = 0);

// The places of a block's keywords: for each line of the image, then for IMG_DATA (when given)
// and RAW_IMAGE_END, in order.
struct SPlaces {
    std::vector<std::string> words;
    std::vector<size_t> at;  // text: the index from 0 of the line in the block; binary: the byte
    // Where the nth (from 0) keyword word stands; fails the calling test when there is none.
    size_t Of(const std::string& word, int nth = 0) const;
    // Where the last keyword word stands.
    size_t Last(const std::string& word) const;
};

// The block as it follows a descriptor's RAW_IMAGE keyword, from its own RAW_IMAGE on: the text
// form, its first line ended, every other line after indent and ended by "\n" (the data with
// no indentation, as the writer writes it).
std::string Text(const SImage& image, const std::string& indent, SPlaces* places = nullptr);
// The binary form: each keyword as its zero-terminated name (the block's table is read in
// names mode), whole numbers as 4 bytes, TRUE and FALSE as the characters '1' and '0'.
std::string Binary(const SImage& image, SPlaces* places = nullptr);

// A note of what the reader leaves out of a block it keeps: the kind as input_notes::KindName
// names it, and the keyword's place.
struct SNote {
    const char* kind;
    const char* word;
    int nth = 0;
};

struct SRow {
    std::string what;
    SImage image;
    // The keyword at whose (last) place the image is refused, with the reader's LOAD_ERROR (or
    // the part of it that tells); null for an image that is kept.
    const char* refusedAt = nullptr;
    const char* message = nullptr;
    std::vector<SNote> notes;  // a kept image's, in the order noted
};

// Every header of the table, from the kept ones (the image as written, and headers it takes
// or replaces values of) to each refused value.
std::vector<SRow> Rows();

// The row of the table named what; fails the calling test when there is none.
const SRow& Row(const std::vector<SRow>& rows, const std::string& what);

}  // namespace embedded_image
