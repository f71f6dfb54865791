// No-repeat benchmark: what the converter pays a block when no keyword comes again, as in
// nearly every model. Two models in text form:
// - 100,000 meshes of one triangle each, the first with a material: converted tb;
// - 2,000 materials, each with a texture and a mesh of its own: converted tt, tb and bt (the
//   binary input made once by tb beforehand), each in a batch of 5 conversions so that the
//   blocks weigh more than the start-up.
// Each is timed against the same batch of a model of one mesh (and one material): the least
// CPU time (user and system, every thread) of a few runs, less that of the one-mesh batch,
// divided by the blocks read, is the time a block (a mesh; a material with its texture and
// mesh). The spread of the runs (the most CPU time less the least) is shown beside it. Every
// run must end 0 with no warning and write every output; the tt output and the bt output of
// the materials model must be alike.
//
// Usage: no_repeat_bench <converter> [runs]   (5 runs each by default); it works in a
// temporary folder.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/ConverterRun.h"

namespace {

using namespace bench;

void WriteMesh(std::FILE* f, int i) {
    std::fprintf(f,
                 "MESH \"m%d\"\r\nFIXED_VERTEX_ATTRIBS 7 3 2 3 0 0 0 0\r\nVERTS 3\r\n"
                 "0 0 0 0 0 0 0 1\r\n1 0 0 1 0 0 0 1\r\n0 1 0 0 1 0 0 1\r\nGENERIC_ATTRIBS\r\nGENERIC_ATTRIBS_END\r\n"
                 "PRIMITIVE_GEOMETRY_GROUPS 1\r\nGROUP 0 TYPE_LIST\r\nCOUNT 3\r\n0 1 2\r\nEND_OF_GROUP 0\r\n"
                 "END_OF_MESH \"m%d\"\r\n",
                 i, i);
}

void WriteMaterial(std::FILE* f, int i) {
    std::fprintf(f,
                 "  MATERIAL %d \"mat%d\"\r\n    REQUIRED_TEXCOORDS 1 0\r\n    TEXTURE 0\r\n"
                 "      FILE_NAME \"t%d.tga\"\r\n      U_CLAMP V_CLAMP W_CLAMP\r\n      MAG_FILTER LINEAR\r\n"
                 "      MIN_FILTER LINEAR_MIPMAP_LINEAR\r\n      ANISO_LEVEL 0\r\n      MIPMAP_ON\r\n"
                 "      IMMUTABLE\r\n      MODE MODULATE\r\n    END_OF_TEXTURE\r\n    BLENDMODE BM_NONE\r\n"
                 "    ALPHATEST 0\r\n  END_OF_MATERIAL\r\n",
                 i, i, i);
}

// A model of meshes meshes of one triangle; with ownMaterials, each has a material and a
// texture of its own (t0.tga, t1.tga, ...: materials alike but for their textures' names would
// be written once), else the first mesh has the one material and the others none.
void WriteModel(const char* name, int meshes, bool ownMaterials) {
    for (int i = 0; i < (ownMaterials ? meshes : 1); ++i) {
        char texture[32];
        std::snprintf(texture, sizeof texture, "t%d.tga", i);
        if (!std::filesystem::exists(texture)) WriteTexture(texture);
    }
    std::FILE* f = std::fopen(name, "wb");
    std::fputs("#!TXT#MODEL#\r\nMODEL \"blocks\"\r\nEXPORT_VERSION 5\r\nSOURCE_FILE \"#kstsave#\"\r\nMATERIAL_LIST\r\n", f);
    for (int i = 0; i < (ownMaterials ? meshes : 1); ++i) WriteMaterial(f, i);
    std::fputs("END_OF_MATERIAL_LIST\r\nMATERIAL_TABLE\r\n", f);
    for (int i = 0; i < (ownMaterials ? meshes : 1); ++i) std::fprintf(f, "MESH %d USES %d\r\n", i, i);
    std::fputs("END_OF_MATERIAL_TABLE\r\n", f);
    for (int i = 0; i < meshes; ++i) WriteMesh(f, i);
    std::fputs("END_OF_MODEL\r\n", f);
    std::fclose(f);
}

// What is wrong with a run: its exit, a warning or an error it printed, an output missing
// ("" when nothing).
std::string Fault(const SRun& run, const std::string& log, const Outputs& outputs) {
    if (run.exitCode != 0) return "exit " + std::to_string(run.exitCode);
    // What the start-up reports (extensions a software renderer lacks) is no part of a conversion.
    std::string text = FileText(log);
    text.erase(0, std::min(text.size(), text.find("Converting \"")));
    for (const char* tag : {"<WARNING>", "<ERROR>", "<LOAD_ERROR>"}) {
        const size_t at = text.find(tag);
        if (at != std::string::npos) return "it printed \"" + text.substr(at, text.find('\n', at) - at) + "\"";
    }
    for (const std::string& output : outputs)
        if (FileMB(output.c_str()) <= 0) return "no " + output;
    return "";
}

struct SBest {
    double cpu = 0, worstCpu = 0;
    std::string fault;
};

// runs batches of count conversions mode of in, each to its own output: the least and most
// CPU time, and the first fault seen.
SBest Best(const std::string& program, const std::string& mode, const std::string& in, const std::string& ext,
           int count, int runs) {
    const std::string list = in + "." + mode + ".lst";
    Outputs outputs;
    std::FILE* f = std::fopen(list.c_str(), "wb");
    for (int i = 1; i <= count; ++i) {
        outputs.push_back(in + "." + mode + "." + std::to_string(i) + ext);
        std::fprintf(f, "%s %s %s\n", mode.c_str(), in.c_str(), outputs.back().c_str());
    }
    std::fclose(f);
    SBest best;
    for (int i = 0; i < runs; ++i) {
        const SRun run = Run(program, {"batchfile", list}, outputs, list + ".log", true);
        const std::string fault = Fault(run, list + ".log", outputs);
        if (best.fault.empty() && !fault.empty()) best.fault = fault;
        best.cpu = i == 0 ? run.cpuSeconds : std::min(best.cpu, run.cpuSeconds);
        best.worstCpu = std::max(best.worstCpu, run.cpuSeconds);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: no_repeat_bench <converter> [runs]\n");
        return 1;
    }
    const std::string program = std::filesystem::absolute(argv[1]).string();
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    char folder[] = "/tmp/morvane-no-repeat-XXXXXX";
    if (mkdtemp(folder) == nullptr || chdir(folder) != 0) return 1;
    WriteShaderConfig();

    struct SModel {
        const char* what;
        const char* name;
        int blocks;
        bool ownMaterials;
        int batch;  // conversions a run
        std::vector<const char*> modes;
    };
    const SModel models[] = {
        {"100,000 meshes of one triangle", "meshes", 100000, false, 1, {"tb"}},
        {"2,000 materials with a texture and a mesh each", "materials", 2000, true, 5, {"tt", "tb", "bt"}},
    };
    int failures = 0;
    const auto fail = [&](const std::string& what, const std::string& fault) {
        std::printf("    FAILED: %s: %s\n", what.c_str(), fault.c_str());
        ++failures;
    };
    for (const SModel& m : models) {
        const std::string in = std::string(m.name) + ".txt", one = std::string(m.name) + "_one.txt";
        WriteModel(in.c_str(), m.blocks, m.ownMaterials);
        WriteModel(one.c_str(), 1, m.ownMaterials);
        std::printf("%s (%.1f MB), %d conversion%s a run:\n", m.what, FileMB(in.c_str()), m.batch,
                    m.batch == 1 ? "" : "s");
        // The binary inputs of bt, and the text tt writes to compare bt's output with.
        for (const std::string& text : {in, one}) {
            const SRun run = Run(program, {"tb", text, text + ".bin"}, {text + ".bin"}, text + ".tb.log", true);
            const std::string fault = Fault(run, text + ".tb.log", {text + ".bin"});
            if (!fault.empty()) fail("tb " + text, fault);
        }
        for (const char* mode : m.modes) {
            const bool fromBinary = std::string(mode) == "bt";
            const std::string ext = std::string(mode) == "tb" ? ".bin" : ".txt";
            const SBest base = Best(program, mode, fromBinary ? one + ".bin" : one, ext, m.batch, runs);
            const SBest run = Best(program, mode, fromBinary ? in + ".bin" : in, ext, m.batch, runs);
            if (!base.fault.empty()) fail(std::string(mode) + " " + one, base.fault);
            if (!run.fault.empty()) fail(std::string(mode) + " " + in, run.fault);
            const double perBlock = (run.cpu - base.cpu) * 1e6 / (double(m.blocks) * m.batch);
            std::printf("    %s: CPU %.3f s (spread %.3f s), one mesh %.3f s (spread %.3f s): %.3f us a block\n", mode,
                        run.cpu, run.worstCpu - run.cpu, base.cpu, base.worstCpu - base.cpu, perBlock);
        }
        if (std::find(m.modes.begin(), m.modes.end(), std::string("bt")) != m.modes.end() &&
            FileText(in + ".bin.bt.1.txt") != FileText(in + ".tt.1.txt"))
            fail(std::string("bt ") + in, "its text is not that of tt");
    }

    std::filesystem::remove_all(folder);
    return failures == 0 ? 0 : 1;
}
