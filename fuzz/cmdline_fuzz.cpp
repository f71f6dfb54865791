// The command line: any text (split as the engine splits a command line) and any argument
// vector set options without harm, and the tree they make saves and loads back unchanged.
//
// Input: [flags][text]. Flag bit 0 takes the text as an argument vector (arguments
// separated by 0 bytes) instead of one command line.

#include <string>
#include <vector>

#include "fuzz/ConfigRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 16384) return 0;
    static nuk::CVirtualFileSystem files;
    fuzz::InputReader in(data, size);
    const unsigned char flags = in.Byte();
    std::string text = in.Rest();

    // No global file system: a "--config-file" is refused with its report, and nothing the
    // input names is ever written.
    CConfigFile cfg;
    if (flags & 1) {
        std::vector<const char*> argv{"morvane"};
        text.push_back('\0');
        for (size_t at = 0; at < text.size() - 1;) {
            argv.push_back(&text[at]);
            at = text.find('\0', at) + 1;
        }
        cfg.ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    } else {
        cfg.ParseCommandLineText(text.c_str());
    }
    cfg.SetNoAutoSave(true);
    cfg.SetNoSave(false);
    fuzz::CheckConfigRoundTrip(files, cfg);
    return 0;
}

void fuzz::WriteSeeds(fuzz::SeedSink& sink) {
    const char* lines[] = {
        "--options system/gamma=0.8 clipMouse=TR x=010 y=1.2.3 --option name=\"quoted value\"",
        "--option a/b/c=7 --options d=-5 e=FALSE f=\"\"",
        "--config-file missing.cfg --option k=1",
        "  --options   z=  w=\"open",
    };
    int index = 0;
    for (const char* line : lines) sink.Add("line-" + std::to_string(index++), std::string(1, '\0') + line);
    static const char kArgv[] = "\x01--options\0p/q=3\0--option\0r=\"s t\"";
    sink.Add("argv", std::string(kArgv, sizeof kArgv - 1));
}
