#pragma once
// Test helpers of the image and texture tests: a temporary current directory with its file
// system as g_vfs, a console that records the messages of the image readers, a report
// capture, and builders of small TGA and DDS files.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "NUK/vfs_base.h"
#include "libkestle/core/app/ConfigTestSupport.h"
#include "libkestle/core/textures/TextureConsole.h"
#include "support/VfsTempDir.h"
#include "tests/NUK/ReportCapture.h"

namespace texture_test {

using Bytes = std::vector<unsigned char>;

class ImageTest : public test_support::VfsTempDirTest {
protected:
    void SetUp() override {
        VfsTempDirTest::SetUp();
        SetTextureConsole(&console_);
    }
    void TearDown() override {
        SetTextureConsole(nullptr);
        VfsTempDirTest::TearDown();
    }

    void Write(const std::string& name, const Bytes& bytes) const {
        WriteTestFile(name, std::string(bytes.begin(), bytes.end()));
    }
    Bytes Read(const std::string& name) const {
        const std::string text = ReadTestFile(name);
        return Bytes(text.begin(), text.end());
    }
    // Whether a message of type msgType holds text.
    bool Printed(int msgType, const std::string& text) const {
        for (const config_test::SMessage& m : console_.messages)
            if (m.type == msgType && m.text.find(text) != std::string::npos) return true;
        return false;
    }
    std::string Messages() const { return console_.AllText(); }

    nuk_test::ReportCapture reports_;
    config_test::RecordingConsole console_;
};

inline void PutLe16(Bytes& b, unsigned v) {
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}
inline void PutLe32(Bytes& b, unsigned v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// A TGA file: the header fields given, an ID field of idLength bytes, then pixels.
struct STgaSpec {
    int imageType = 2;
    int colourMapType = 0;
    int width = 2;
    int height = 2;
    int depth = 32;
    int descriptor = 0;
    int idLength = 0;
};
inline Bytes MakeTga(const STgaSpec& spec, const Bytes& pixels) {
    Bytes b;
    b.push_back(static_cast<unsigned char>(spec.idLength));
    b.push_back(static_cast<unsigned char>(spec.colourMapType));
    b.push_back(static_cast<unsigned char>(spec.imageType));
    PutLe16(b, 0);
    PutLe16(b, 0);
    b.push_back(0);
    PutLe16(b, 0);
    PutLe16(b, 0);
    PutLe16(b, static_cast<unsigned>(spec.width));
    PutLe16(b, static_cast<unsigned>(spec.height));
    b.push_back(static_cast<unsigned char>(spec.depth));
    b.push_back(static_cast<unsigned char>(spec.descriptor));
    for (int i = 0; i < spec.idLength; ++i) b.push_back(0xEE);
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

// A DDS file: header fields as given, then data.
struct SDdsSpec {
    unsigned flags = 0x1007;  // caps, height, width, pixel format
    unsigned width = 4;
    unsigned height = 4;
    unsigned pitchOrLinearSize = 0;
    unsigned depth = 0;
    unsigned mipMapCount = 0;
    unsigned pfFlags = 0x40;  // RGB
    unsigned fourCC = 0;
    unsigned bitCount = 32;
    unsigned rMask = 0xFF0000, gMask = 0xFF00, bMask = 0xFF, aMask = 0xFF000000;
    unsigned caps = 0x1000;
    unsigned caps2 = 0;
};
inline unsigned FourCC(const char* code) {
    return unsigned(uint8_t(code[0])) | unsigned(uint8_t(code[1])) << 8 | unsigned(uint8_t(code[2])) << 16 |
           unsigned(uint8_t(code[3])) << 24;
}
inline Bytes MakeDds(const SDdsSpec& s, const Bytes& data) {
    Bytes b = {'D', 'D', 'S', ' '};
    PutLe32(b, 124);
    PutLe32(b, s.flags);
    PutLe32(b, s.height);
    PutLe32(b, s.width);
    PutLe32(b, s.pitchOrLinearSize);
    PutLe32(b, s.depth);
    PutLe32(b, s.mipMapCount);
    for (int i = 0; i < 11; ++i) PutLe32(b, 0);
    PutLe32(b, 32);
    PutLe32(b, s.pfFlags);
    PutLe32(b, s.fourCC);
    PutLe32(b, s.bitCount);
    PutLe32(b, s.rMask);
    PutLe32(b, s.gMask);
    PutLe32(b, s.bMask);
    PutLe32(b, s.aMask);
    PutLe32(b, s.caps);
    PutLe32(b, s.caps2);
    PutLe32(b, 0);
    PutLe32(b, 0);
    PutLe32(b, 0);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// The header of an 8-bit luminance DDS of 4 x 4 pixels.
inline SDdsSpec LuminanceDds() {
    SDdsSpec s;
    s.pfFlags = 0x20000;
    s.bitCount = 8;
    s.rMask = 0xFF;
    s.aMask = 0;
    return s;
}

// A luminance volume of 4 x 4 x 4 with its full chain: level 0 holds slices of 0, 1, 2, 3;
// level 1 two slices of 10 and 11; level 2 one texel of 20.
inline Bytes MakeVolumeDds() {
    SDdsSpec spec = LuminanceDds();
    spec.width = spec.height = 4;
    spec.flags |= 0x800000 | 0x20000;  // depth, mip count
    spec.depth = 4;
    spec.mipMapCount = 3;
    spec.caps2 = 0x200000;
    Bytes data;
    for (int s = 0; s < 4; ++s) data.insert(data.end(), 16, static_cast<unsigned char>(s));
    for (int s = 0; s < 2; ++s) data.insert(data.end(), 4, static_cast<unsigned char>(10 + s));
    data.push_back(20);
    return MakeDds(spec, data);
}

// The pixels of a 2 x 2 cube map of 32 bits with two levels, face by face: face f holds
// 10 * f at level 0 and 10 * f + 1 at level 1.
inline Bytes CubeFaceLevels() {
    Bytes data;
    for (int face = 0; face < 6; ++face) {
        data.insert(data.end(), 16, static_cast<unsigned char>(10 * face));
        data.insert(data.end(), 4, static_cast<unsigned char>(10 * face + 1));
    }
    return data;
}

// count bytes counting up from first.
inline Bytes Ramp(size_t count, unsigned first = 0) {
    Bytes b(count);
    for (size_t i = 0; i < count; ++i) b[i] = static_cast<unsigned char>(first + i);
    return b;
}

}  // namespace texture_test
