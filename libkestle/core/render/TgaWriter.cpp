#include "libkestle/core/render/TgaWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/Files.h"

namespace {

constexpr size_t kHeaderSize = 18;
constexpr unsigned char kTrueColour = 2;

void PutLittle16(unsigned char* at, uint16_t value) {
    at[0] = static_cast<unsigned char>(value & 0xFF);
    at[1] = static_cast<unsigned char>(value >> 8);
}

}  // namespace

CTgaWriter::CTgaWriter(uint16_t width, uint16_t height, int bitsPerPixel, unsigned char red, unsigned char green,
                       unsigned char blue)
    : m_width(width),
      m_height(height),
      m_bitsPerPixel(static_cast<unsigned char>(bitsPerPixel)),
      m_size(bitsPerPixel > 0 ? size_t(width) * height * static_cast<size_t>(bitsPerPixel) / 8 : 0),
      m_pixels(nullptr) {
    if (m_size == 0) return;
    m_pixels = static_cast<unsigned char*>(std::malloc(m_size));
    if (m_pixels == nullptr) {
        m_size = 0;
        m_broken = true;
        return;
    }
    if (bitsPerPixel == 8) {
        std::memset(m_pixels, 0, m_size);
    } else if (bitsPerPixel == 24 || bitsPerPixel == 32) {
        const size_t step = static_cast<size_t>(bitsPerPixel) / 8;
        for (size_t i = 0; i + step <= m_size; i += step) {
            m_pixels[i] = blue;
            m_pixels[i + 1] = green;
            m_pixels[i + 2] = red;
            if (step == 4) m_pixels[i + 3] = 255;  // every written byte is defined
        }
    }
}

CTgaWriter::~CTgaWriter() { std::free(m_pixels); }

int CTgaWriter::Save(const char* name) const {
    if (name == nullptr) {
        errno = EINVAL;
        return -1;
    }
    if (m_broken) {
        errno = ENOMEM;  // no pixels to write
        return -2;
    }
    // The file is made at its own name as written, in folders found without regard to case.
    char path[platform::kMaxPath];
    if (!platform::ResolvePathForCreate(name, path, sizeof path)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    // A pipe put at the name is refused, not waited on for a reader.
    std::FILE* file = platform::CreateSystemFileStream(path);
    if (file == nullptr) return -1;
    unsigned char header[kHeaderSize] = {};
    header[2] = kTrueColour;  // no ID, no colour map, origin 0, 0
    PutLittle16(header + 12, m_width);
    PutLittle16(header + 14, m_height);
    header[16] = m_bitsPerPixel;
    header[17] = 0;  // bottom-left origin, no alpha bits declared
    bool written = std::fwrite(header, 1, kHeaderSize, file) == kHeaderSize;
    if (written && m_size != 0)
        written = m_pixels != nullptr && std::fwrite(m_pixels, 1, m_size, file) == m_size;
    int error = written ? 0 : errno;
    // A write that the closing flush could not complete fails too.
    if (std::fclose(file) != 0) {
        if (written) error = errno;
        written = false;
    }
    if (written) return 0;
    // Only a plain file is a broken image to take away; a device written to stays.
    platform::SFileStatus status;
    if (platform::StatSystemPath(path, &status) && status.isRegular) std::remove(path);
    errno = error;
    return -2;
}
