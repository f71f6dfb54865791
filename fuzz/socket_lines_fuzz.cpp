// The stream socket's line splitting over received text cut into receives of any sizes:
// lines end at a line feed or a 0 byte, a long line keeps its first characters only, a line
// may span receives, and nothing is read outside what was received. The lines must be what
// a plain model of those rules gives.
//
// Input: [longest line][number of receive sizes][receive sizes][text].

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "libkestle/core/net/StreamSocket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 18)) return 0;
    fuzz::InputReader in(data, size);
    const unsigned maxLength = in.Byte();
    std::vector<unsigned> receives(in.Byte() % 16 + 1);
    for (unsigned& piece : receives) piece = in.Byte() + 1u;
    const std::string text = in.Rest();

    // The model: split at '\n' and 0, cut each line to maxLength.
    std::vector<std::string> expected;
    std::string current;
    for (char c : text) {
        if (c == '\n' || c == 0) {
            expected.push_back(current.substr(0, maxLength));
            current.clear();
        } else {
            current += c;
        }
    }
    const std::string pendingExpected = current.substr(0, maxLength);

    std::vector<std::string> lines;
    std::string line;
    size_t at = 0;
    for (size_t r = 0; at < text.size(); ++r) {
        const size_t piece = std::min<size_t>(receives[r % receives.size()], text.size() - at);
        // Exactly the bytes received, so a read beyond them is caught.
        std::vector<char> buffer(text.begin() + static_cast<long>(at), text.begin() + static_cast<long>(at + piece));
        unsigned readPos = 0;
        const unsigned dataEnd = static_cast<unsigned>(piece);
        for (int guard = 0; readPos < dataEnd; ++guard) {
            FUZZ_CHECK(guard <= static_cast<int>(piece), "splitting does not advance");
            const unsigned before = readPos;
            if (CStreamSocket::SplitLine(buffer.data(), readPos, dataEnd, line, maxLength)) {
                FUZZ_CHECK(line.size() <= maxLength, "line longer than its bound");
                lines.push_back(line);
                line.clear();
            }
            FUZZ_CHECK(readPos > before && readPos <= dataEnd, "read position " + std::to_string(readPos));
        }
        at += piece;
    }
    FUZZ_CHECK(lines == expected, "lines differ from the model (" + std::to_string(lines.size()) + " against " +
                                      std::to_string(expected.size()) + ")");
    FUZZ_CHECK(line == pendingExpected, "unended line differs from the model");
    return 0;
}

void fuzz::WriteSeeds(fuzz::SeedSink& sink) {
    sink.Add("lines", std::string("\x08\x03\x02\x05\x40", 5) + "ab\ncd\n\nan overlong line here\ntail");
    sink.Add("zeros", std::string("\x40\x01\x01", 3) + std::string("x\0y\r\n\0\0z", 9));
}
