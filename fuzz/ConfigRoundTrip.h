#pragma once
// The configuration's save invariant, shared by the configuration targets: a tree saved in
// either form loads back to a tree that saves to the same bytes.

#include <memory>
#include <string>

#include "NUK/vfs_base.h"
#include "fuzz/FuzzSupport.h"
#include "libkestle/core/app/ConfigFile.h"
#include "libkestle/core/streams/SaveStream.h"

namespace fuzz {

// cfg written in the given form into Work()/name; the file's bytes.
inline std::string SaveConfig(nuk::CVirtualFileSystem& files, CConfigFile& cfg, const char* name, bool binary) {
    const std::string path = Work() + "/" + name;
    std::unique_ptr<SaveStream> ss(CreateSaveStream(&files, nuk::CStr(path.c_str()), binary, false));
    FUZZ_CHECK(ss != nullptr, "no save stream");
    cfg.Write(ss.get());
    FUZZ_CHECK(ss->Close() == 0, "configuration not saved whole");
    return ReadWholeFile(path);
}

inline void CheckConfigRoundTrip(nuk::CVirtualFileSystem& files, CConfigFile& cfg) {
    const std::string text = SaveConfig(files, cfg, "saved.cfg", false);
    for (bool binary : {false, true}) {
        if (binary) SaveConfig(files, cfg, "saved.cfg", true);
        CConfigFile loaded;
        const int result = loaded.LoadDefault(&files, (Work() + "/saved.cfg").c_str(), 0);
        FUZZ_CHECK(result == 0, std::string("a saved configuration did not load in the ") + (binary ? "binary" : "text") + " form");
        const std::string again = SaveConfig(files, loaded, "again.cfg", false);
        FUZZ_CHECK(again == text, std::string("saved configuration changed through the ") + (binary ? "binary" : "text") +
                                      " form:\n" + text + "\n---- became ----\n" + again);
    }
}

}  // namespace fuzz
