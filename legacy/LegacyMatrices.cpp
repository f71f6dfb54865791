/*
 * Fills matrix arrays from a load stream: a text stream is taken token by token with each token
 * checked, while other streams hand over the whole array in one call.
 */
#include "legacy/LegacyMatrices.h"

#include <cstdlib>

#include "libkestle/core/streams/Loader.h"

namespace {

// Whether text is one whole number as the text stream writes them.
bool IsNumber(const char* text) {
    if (text == nullptr || *text == 0) return false;
    char* end = nullptr;
    std::strtof(text, &end);
    return end != text && *end == 0;
}

}  // namespace

int GetMatricesOlder(LoadStream& s, float* out, unsigned count) {
    if (count == 0) return 0;
    if (dynamic_cast<txtLoadStream*>(&s) == nullptr)
        return s.GetMatrices(out, int(count)) == int(count) ? 0 : -1;
    // Columns lie four floats apart in storage, so the second token of a row goes to m[4], not
    // m[1].
    static constexpr int kRowByRow[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
    for (unsigned done = 0; done < count; ++done) {
        float* m = out + 16 * static_cast<size_t>(done);
        for (int index : kRowByRow) {
            bool atEnd = false;
            const float value = s.GetFloat(nullptr, &atEnd);
            if (atEnd || !IsNumber(s.GetTokenBuffer())) return -1;
            m[index] = value;
        }
    }
    return 0;
}
