#pragma once
// nuk::Cmd5sum: MD5 digests (RFC 1321) of byte sequences given in pieces.
//
// Init, any number of Update calls, then Final. Final clears the state: another digest needs
// Init first. Used for container checksums and file digests.

#include <cstdint>

#include "NUK/object.h"

namespace nuk {

class Cmd5sum : public CObject {
    NUK_DECLARE_CLASS()

public:
    // Ready for a digest (Init done).
    Cmd5sum();

    // Starts a new digest: the initial state, nothing hashed.
    void Init();
    // Hashes length bytes of data (data may be null when length is 0).
    void Update(const void* data, unsigned int length);
    // Completes the message and writes its 16-byte digest, then clears the state.
    void Final(unsigned char digest[16]);

private:
    void Transform(const unsigned char block[64]);

    uint32_t state_[4];     // A, B, C, D
    uint32_t bitCount_[2];  // bits hashed so far: low, high word
    unsigned char buffer_[64];  // input not yet hashed (bitCount / 8 mod 64 bytes)
};

}  // namespace nuk
