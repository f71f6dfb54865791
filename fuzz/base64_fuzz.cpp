// Base64: decoding any text, with and without a limit, never writes past its buffer and
// counts what it wrote; encoding then decoding any bytes gives them back.

#include <cstring>
#include <string>
#include <vector>

#include "NUK/Base64.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    static const nuk::CBase64 coder;
    fuzz::InputReader in(data, size);
    const unsigned limit = in.Below(64);
    const std::string text = in.Rest();
    const int length = static_cast<int>(text.size());
    const int most = (length + 3) / 4 * 3;

    // Unlimited: the buffer is exactly as large as the most the text can give.
    std::vector<unsigned char> out(static_cast<size_t>(most) + 1);
    int invalidAt = -2;
    const int decoded = coder.Decode(text.data(), out.data(), length, -1, &invalidAt);
    FUZZ_CHECK(decoded >= 0 && decoded <= most, "decoded " + std::to_string(decoded) + " of " + std::to_string(most));
    FUZZ_CHECK(invalidAt >= -1 && invalidAt < length, "invalid index " + std::to_string(invalidAt));

    // Limited: exactly limit bytes of room, so a write beyond them is caught.
    std::vector<unsigned char> limited(limit > 0 ? limit : 1);
    const int cut = coder.Decode(text.data(), limited.data(), length, static_cast<int>(limit));
    FUZZ_CHECK(cut >= 0 && cut <= static_cast<int>(limit) && cut <= decoded, "limited decode " + std::to_string(cut));
    FUZZ_CHECK(std::memcmp(limited.data(), out.data(), static_cast<size_t>(cut)) == 0, "limited decode differs");

    // The input's bytes survive a round trip.
    const int encodedLength = (length + 2) / 3 * 4;
    std::vector<char> encoded(static_cast<size_t>(encodedLength) + 1);
    const int written = coder.Encode(reinterpret_cast<const unsigned char*>(text.data()), encoded.data(), length,
                                     encodedLength);
    FUZZ_CHECK(written == (length > 0 ? encodedLength : 0), "encoded " + std::to_string(written));
    std::vector<unsigned char> back(static_cast<size_t>(written) / 4 * 3 + 1);
    int backInvalid = -2;
    const int backLength = coder.Decode(encoded.data(), back.data(), written, -1, &backInvalid);
    FUZZ_CHECK(backInvalid == -1, "own encoding refused");
    // Padding decodes to zero bytes at the end; the input's bytes come first.
    FUZZ_CHECK(backLength >= length && std::memcmp(back.data(), text.data(), text.size()) == 0, "round trip");

    // A short encoding room is never overrun.
    std::vector<char> shortRoom(limit > 0 ? limit : 1);
    const int shortWritten = coder.Encode(reinterpret_cast<const unsigned char*>(text.data()), shortRoom.data(),
                                          length, static_cast<int>(limit));
    FUZZ_CHECK(shortWritten >= 0 && shortWritten <= static_cast<int>(limit), "short encoding room");
    return 0;
}

void fuzz::WriteSeeds(fuzz::SeedSink& sink) {
    const nuk::CBase64 coder;
    const char* samples[] = {"", "f", "fo", "foo", "foob", "fooba", "foobar", "\xff\xfe\x00\x01 binary"};
    int index = 0;
    for (const char* sample : samples) {
        const int length = static_cast<int>(std::strlen(sample));
        char encoded[64] = {};
        const int written = coder.Encode(reinterpret_cast<const unsigned char*>(sample), encoded, length, 63);
        sink.Add("encoded-" + std::to_string(index++), std::string("\x10\x00", 2) + std::string(encoded, written));
    }
    sink.Add("invalid", std::string("\x03\x00", 2) + "Zm9v*YmFy");
}
