#include "libkestle/core/models/StreamBounds.h"

#include "libkestle/core/streams/Loader.h"

bool StreamCanHoldRecords(LoadStream& s, long long count, int textBytes, int binaryBytes) {
    if (count < 0) return false;
    if (count == 0) return true;
    const long long remaining = s.Remaining();
    if (dynamic_cast<binLoadStream*>(&s) != nullptr) return count * binaryBytes <= remaining;
    return count * textBytes - 1 <= remaining;
}
