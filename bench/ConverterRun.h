#pragma once
// What the benchmarks that run the built converter share: the files the converter needs
// beside a model (its shader-effect configuration, the texture of the models' one material)
// and one timed run of the converter in a child process, its console discarded or logged.

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace bench {

// A 2 x 2 uncompressed 24-bit TGA image.
inline void WriteTexture(const char* name) {
    unsigned char bytes[18 + 12] = {};
    bytes[2] = 2;
    bytes[12] = 2;
    bytes[14] = 2;
    bytes[16] = 24;
    std::FILE* f = std::fopen(name, "wb");
    std::fwrite(bytes, 1, sizeof bytes, f);
    std::fclose(f);
}

// The shader-effect configuration the converter loads at start-up.
inline void WriteShaderConfig() {
    std::filesystem::create_directories("shaders/configs");
    std::FILE* f = std::fopen("shaders/configs/configs.list", "wb");
    std::fputs("\"shaders/configs/general.list\"\r\n", f);
    std::fclose(f);
    f = std::fopen("shaders/configs/general.list", "wb");
    std::fputs("EFFECT_LIST EFFECT NAME \"general\" EFFECT_DESC_END EFFECT NAME \"bump\" PARAMETERS_BEGIN PARAMETER "
               "NAME \"tangent\" SEMANTIC VERT_ATTRIB_TANGENT TYPE FLOAT SIZE 4 END_OF_PARAMETER END_OF_PARAMETERS "
               "EFFECT_DESC_END EFFECT_LIST_END EFFECT_COMBINATIONS EFFECT_COMBINATIONS_END\r\n",
               f);
    std::fclose(f);
}

inline const char kMaterialList[] =
    "MATERIAL_LIST\r\n"
    "  MATERIAL 0 \"skin\"\r\n"
    "    REQUIRED_TEXCOORDS 1 0\r\n"
    "    TEXTURE 0\r\n"
    "      FILE_NAME \"skin.tga\"\r\n"
    "    END_OF_TEXTURE\r\n"
    "    BLENDMODE BM_NONE\r\n"
    "    ALPHATEST 0\r\n"
    "  END_OF_MATERIAL\r\n"
    "END_OF_MATERIAL_LIST\r\n";

inline double FileMB(const char* name) {
    struct stat st;
    return stat(name, &st) == 0 ? double(st.st_size) / 1e6 : 0.0;
}

struct SRun {
    int exitCode = -1;
    double seconds = 0;
    double cpuSeconds = 0;  // user and system
    long peakKB = 0;
};

inline double CpuSeconds(const rusage& usage) {
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Files a run is to write anew: removed before its clock starts.
using Outputs = std::vector<std::string>;

// The whole content of the file name ("" when it cannot be read).
inline std::string FileText(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the converter with args; its time and peak resident memory. Its standard output goes
// to the file log (discarded when log is empty), its standard error there too with
// logErrors, else it is discarded. The given outputs are removed first: replacing the
// previous run's 30 MB file makes the file system free it while its writeback may still be
// under way, which costs 10-25 ms and depends on how soon the runs follow each other, not on
// the conversion.
inline SRun Run(const std::string& program, const std::vector<std::string>& args, const Outputs& outputs = {},
                const std::string& log = "", bool logErrors = false) {
    for (const std::string& output : outputs) std::remove(output.c_str());
    SRun run;
    std::fflush(stdout);  // the child must not write what this process still buffers
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        std::freopen(log.empty() ? "/dev/null" : log.c_str(), "w", stdout);
        if (logErrors) dup2(fileno(stdout), 2);
        else std::freopen("/dev/null", "w", stderr);
        std::freopen("/dev/null", "r", stdin);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.cpuSeconds = CpuSeconds(usage);
    run.peakKB = usage.ru_maxrss;
    return run;
}

}  // namespace bench
