/*
 * Reads one name from a model stream and turns both a missing name and an overlong one into a load
 * error and null, so callers have a single failure to test.
 */
#include "libkestle/core/models/SkeletalStreams.h"

#include <cstring>

#include "libkestle/core/app/Console.h"
#include "libkestle/core/models/ModelConsole.h"
#include "libkestle/core/streams/Loader.h"

const char* ReadSkeletalName(LoadStream& s, const char* what) {
    // Taken before GetString moves the stream on, so that a dropped name is noted where it begins.
    const long long place = s.NextReadStart();
    const char* name = s.GetString();
    if (name == nullptr) {
        ModelPrintf(MT_LOAD_ERROR, 1, "%s in \"%s\": the file ends where a name was expected\n", what, s.GetFileName());
        return nullptr;
    }
    // 1,023 characters pass and 1,024 fail, which leaves a 1,024-byte buffer room for the closing
    // 0.
    if (std::strlen(name) > size_t(kMaxSkeletalNameLength)) {
        // Named where it stands, by its first characters.
        s.NoteDroppedInput(di_lost, name, place);
        ModelPrintf(MT_LOAD_ERROR, 1, "%s in \"%s\": a name longer than %i characters (\"%.32s...\")\n", what,
                    s.GetFileName(), kMaxSkeletalNameLength, name);
        return nullptr;
    }
    return name;
}
