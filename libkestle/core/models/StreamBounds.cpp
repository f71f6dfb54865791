#include "libkestle/core/models/StreamBounds.h"

#include "libkestle/core/streams/Loader.h"

bool StreamCanHoldRecords(LoadStream& s, long long count, int textBytes, int binaryBytes) {
    if (count < 0) return false;
    if (count == 0 || count <= StreamRecordsHeld(s, textBytes, binaryBytes)) return true;
    // The file ends before what the count announces: a load that fails for it names that end.
    s.NoteAnnouncedPastEnd();
    return false;
}

long long StreamRecordsHeld(LoadStream& s, int textBytes, int binaryBytes) {
    const long long remaining = s.Remaining();
    if (dynamic_cast<binLoadStream*>(&s) != nullptr) return remaining / binaryBytes;
    // The blank after the last record may be missing.
    return (remaining + 1) / textBytes;
}
