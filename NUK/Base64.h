#pragma once
// nuk::CBase64: the Base64 coder of RFC 4648 (alphabet "A"-"Z", "a"-"z", "0"-"9", "+", "/",
// pad character '=').

namespace nuk {

class CBase64 {
public:
    CBase64();

    // Encodes sourceLength bytes: each group of three bytes (fewer at the end) gives four
    // characters, the positions of a short last group without source bits written as '='.
    // Writes at most destinationLimit characters and no terminator; answers the characters
    // written. Nothing is written for a sourceLength below 1 or a negative limit.
    int Encode(const unsigned char* source, char* destination, int sourceLength,
               int destinationLimit) const;

    // Decodes sourceLength characters: each group of four characters (fewer at the end)
    // writes three bytes, '=' and characters missing at the end of the source counting as
    // six zero bits. destinationLimit -1 means no limit; otherwise at most that many bytes
    // are written (nothing for another negative limit). Nothing is written for a sourceLength
    // below 1. Answers the bytes written.
    //
    // A character outside the alphabet (other than '=') stops the decoding: the group it
    // stands in writes nothing, the answer counts the bytes of the groups before it, and
    // *invalidAt (when given) receives its index in source. *invalidAt is -1 when every
    // character was taken.
    int Decode(const char* source, unsigned char* destination, int sourceLength,
               int destinationLimit, int* invalidAt = nullptr) const;

private:
    static constexpr int kPad = 64;       // index of '=' in the alphabet
    static constexpr signed char kNotInAlphabet = -1;

    char alphabet_[65];        // the 64 digits, then '='
    signed char values_[256];  // character -> digit value, kPad for '=', else kNotInAlphabet
};

}  // namespace nuk
