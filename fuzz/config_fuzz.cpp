// Configuration files: any file loads (in full or masked, into an empty or a filled tree)
// without harm, and the tree it gives saves to a file that loads back to the same tree in
// both forms.
//
// Input: [flags][file bytes]. Flags: bit 0 loads into a tree that already holds keys, bits
// 1-2 pick the mask.

#include <string>

#include "fuzz/ConfigRoundTrip.h"
#include "libkestle/core/stats/MemUsage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    static nuk::CVirtualFileSystem files;
    fuzz::InputReader in(data, size);
    const unsigned char flags = in.Byte();
    const std::string bytes = in.Rest();
    const std::string path = fuzz::Work() + "/input.cfg";
    if (!fuzz::WriteWholeFile(path, bytes.data(), bytes.size())) return 0;

    CConfigFile cfg;
    if (flags & 1) {
        cfg.SetInt("system/refresh_rate", 60, 2);
        cfg.SetFloat("gamma", 0.5f);
        cfg.SetString("language", "en", 1);
        cfg.SetBool("system/use_shaders", true);
    }
    static const int kMasks[] = {0, -1, 1, 2};
    cfg.LoadDefault(&files, path.c_str(), kMasks[(flags >> 1) & 3]);
    CMemUsageList usage;
    cfg.GetMemUsage(usage);
    fuzz::CheckConfigRoundTrip(files, cfg);
    FUZZ_CHECK(files.GetOpenFileCount() == 0, "files left open");
    return 0;
}

// Configurations written by the engine's own writer, in both forms.
void fuzz::WriteSeeds(fuzz::SeedSink& sink) {
    nuk::CVirtualFileSystem files;
    CConfigFile cfg;
    cfg.SetFloat("system/gamma", 0.8f);
    cfg.SetBool("clipMouse", true);
    cfg.SetInt("fpslimit", 60, 2);
    cfg.SetString("language", "en");
    const float ramp[3] = {0.f, 0.25f, 1.f};
    cfg.SetFloatArray("system/ramp", ramp, 3);
    const int sizes[2] = {640, 480};
    cfg.SetIntArray("sizes", sizes, 2);
    cfg.SetString("RemoteDataAddr/Ip", "10.0.0.1");
    cfg.SetInt("a/b/c/d", 4);
    sink.Add("text", std::string(1, '\0') + SaveConfig(files, cfg, "seed.cfg", false));
    sink.Add("binary", std::string(1, '\0') + SaveConfig(files, cfg, "seed.cfg", true));
    sink.Add("masked", std::string(1, '\x03') + SaveConfig(files, cfg, "seed.cfg", false));
}
