// Token-stream benchmark: writes and reads a large mesh-shaped stream in the text and the
// binary form and prints MB/s of each, beside two baselines measured in the same run: reading
// the text file with plain read() and formatting and parsing the same floats with
// snprintf("%.7g") and strtof. Each figure is the best of several runs.
//
// Usage: stream_bench [scale]   (scale 1 makes about 100 MB of text; files go to the
// folder "stream-bench-data" under the current directory and are removed at the end)

#include "NUK/vfs_base.h"
#include "bench/MeshStream.h"
#include "libkestle/core/streams/BinarySaveStream.h"
#include "libkestle/core/streams/InputWindow.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/NumberText.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/core/streams/TextSaveStream.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t kSeed = 20261214;
constexpr int kRuns = 5;
const char* const kFolder = "stream-bench-data";

// Returns the least time of kRuns calls of run, in seconds. A failed call only clears *ok, and
// nothing here sets it again, so one flag gathers the failures of all the measurements. The time
// of a failed call still counts towards the least.
double Seconds(const std::function<bool()>& run, bool* ok) {
    double best = 1e30;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const bool good = run();
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!good) *ok = false;
        if (took < best) best = took;
    }
    return best;
}

long long FileSize(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? status.st_size : -1;
}

// A megabyte is 1,000,000 bytes here: 100,000,000 bytes in 0.5 s print as 200.0 MB/s.
void PrintRow(const char* what, double seconds, double bytes) {
    std::printf("  %-34s %8.3f s %10.1f MB/s\n", what, seconds, bytes / seconds / 1e6);
}

// The stream is created and destroyed within the call, so both are part of the time measured. No
// stream, or a result other than 0, counts as failure.
bool WriteForm(nuk::CVirtualFileSystem* vfs, const std::string& path, bool binary, const SMeshData& mesh) {
    std::unique_ptr<SaveStream> out(CreateSaveStream(vfs, nuk::CStr(path.c_str()), binary, false));
    return out && WriteMeshStream(*out, mesh) == 0;
}

// Every timed run passes the same mesh, so ReadMeshStream has to replace what an earlier run left
// there: main compares the contents after the last run.
bool ReadForm(nuk::CVirtualFileSystem* vfs, const std::string& path, SMeshData* mesh) {
    std::unique_ptr<LoadStream> in(OpenLoadStream(vfs, path.c_str()));
    return in && ReadMeshStream(*in, mesh) == 0;
}

// The caller sizes the buffer beforehand, and that size is the amount asked for. One read() may
// return less than it was asked for, hence the loop; it ends at a full buffer, the end of the file
// or an error, and only a full buffer is success.
bool ReadWholeFile(const std::string& path, std::vector<char>* into) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    size_t done = 0;
    for (ssize_t got; (got = read(fd, into->data() + done, into->size() - done)) > 0;) done += size_t(got);
    close(fd);
    return done == into->size();
}

// What a float reads back as after the text form.
float ThroughText(float value) {
    char text[kNumberTextCapacity];
    FormatTokenFloat(text, value);
    return ParseTokenFloat(text);
}

}  // namespace

int main(int argc, char** argv) {
    const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
    // The fraction is cut off: a scale of 0.5 gives 500,000 vertices and 350,000 triangles.
    const int vertexCount = int(1000000 * scale);
    const int triangleCount = int(700000 * scale);
    SMeshData mesh;
    MakeMeshData(&mesh, vertexCount, triangleCount, kSeed);

    // The result is not looked at, since a folder that already exists serves as well.
    mkdir(kFolder, 0755);
    const std::string textPath = std::string(kFolder) + "/mesh.txt";
    const std::string binaryPath = std::string(kFolder) + "/mesh.bin";
    nuk::CVirtualFileSystem vfs;
    bool ok = true;

    // The writes come first: the sizes, the reads and the plain read() below all use the files
    // that the last run of each leaves behind.
    const double textWrite = Seconds([&] { return WriteForm(&vfs, textPath, false, mesh); }, &ok);
    const double binaryWrite = Seconds([&] { return WriteForm(&vfs, binaryPath, true, mesh); }, &ok);
    const double textBytes = double(FileSize(textPath));
    const double binaryBytes = double(FileSize(binaryPath));

    SMeshData fromText, fromBinary;
    const double textRead = Seconds([&] { return ReadForm(&vfs, textPath, &fromText); }, &ok);
    const double binaryRead = Seconds([&] { return ReadForm(&vfs, binaryPath, &fromBinary); }, &ok);

    // The binary form gives back every bit; the text form every float to 7 digits.
    bool same = fromBinary.vertices == mesh.vertices && fromBinary.triangles == mesh.triangles &&
                fromText.triangles == mesh.triangles && fromText.vertices.size() == mesh.vertices.size();
    // The text form is compared with the source value sent through the same rounding, not with the
    // value itself: 0.123456789f is written as 0.1234568, which reads back as a neighbouring
    // float. The size comparison before it keeps the index in range.
    for (size_t i = 0; same && i < mesh.vertices.size(); ++i) same = fromText.vertices[i] == ThroughText(mesh.vertices[i]);

    // Baselines over the same data.
    std::vector<char> whole(static_cast<size_t>(textBytes));
    const double plainRead = Seconds([&] { return ReadWholeFile(textPath, &whole); }, &ok);

    // Seven digits take at most 13 characters, as in -1.234568e-05, so 16 a float hold the number,
    // its blank and snprintf's closing zero without cutting. The extra byte is for the zero after
    // the last blank.
    std::vector<char> numbers(mesh.vertices.size() * 16 + 1);
    size_t numberBytes = 0;
    const double printfTime = Seconds(
        [&] {
            char* p = numbers.data();
            for (float v : mesh.vertices) {
                // The length returned leaves out the closing zero, so the blank overwrites it and
                // the numbers form one text.
                p += std::snprintf(p, 16, "%.7g", double(v));
                *p++ = ' ';
            }
            *p = 0;
            numberBytes = size_t(p - numbers.data());
            return true;
        },
        &ok);
    // The sum of all parsed values, tested in the return statement so that the parsing loops have
    // a used result and cannot be optimised away.
    double sink = 0;
    const double strtofTime = Seconds(
        [&] {
            const char* p = numbers.data();
            for (size_t i = 0; i < mesh.vertices.size(); ++i) {
                char* end;
                // strtof skips leading blanks, so the next call can start at the blank where this
                // one stopped.
                sink += std::strtof(p, &end);
                p = end;
            }
            return true;
        },
        &ok);
    std::vector<char> ours(numbers.size());
    const double formatTime = Seconds(
        [&] {
            char* p = ours.data();
            for (float v : mesh.vertices) {
                p += FormatTokenFloat(p, v);
                *p++ = ' ';
            }
            *p = 0;
            return true;
        },
        &ok);
    const double parseTime = Seconds(
        [&] {
            // The tokens are separated by single blanks; the reader sees one token at a time.
            char token[kNumberTextCapacity];
            const char* p = numbers.data();
            for (size_t i = 0; i < mesh.vertices.size(); ++i) {
                // The last number is followed by a blank too, which ends this scan. For "1.5 " n
                // becomes 3, and p moves on by 4.
                size_t n = 0;
                while (p[n] != ' ') token[n] = p[n], ++n;
                token[n] = 0;
                sink += ParseTokenFloat(token);
                p += n + 1;
            }
            return true;
        },
        &ok);

    std::printf("Token streams: %d vertices, %d triangles, seed %u, best of %d runs\n", vertexCount, triangleCount,
                kSeed, kRuns);
    std::printf("  text file %.1f MB, binary file %.1f MB; stream memory while reading: text %zu KB (and %d MB read "
                "ahead for large arrays), binary %zu KB\n",
                textBytes / 1e6, binaryBytes / 1e6, sizeof(txtLoadStream) / 1024, kWideInputWindowSize >> 20,
                sizeof(binLoadStream) / 1024);
    PrintRow("text write", textWrite, textBytes);
    PrintRow("text read", textRead, textBytes);
    PrintRow("binary write", binaryWrite, binaryBytes);
    PrintRow("binary read", binaryRead, binaryBytes);
    std::printf("Baselines (same run)\n");
    PrintRow("read() of the text file", plainRead, textBytes);
    // These four rates are over the bytes of the number text, blanks included, so they compare
    // with one another.
    PrintRow("snprintf(\"%.7g\") of the floats", printfTime, double(numberBytes));
    PrintRow("strtof of that text", strtofTime, double(numberBytes));
    PrintRow("FormatTokenFloat of the floats", formatTime, double(numberBytes));
    PrintRow("ParseTokenFloat of that text", parseTime, double(numberBytes));
    // Both buffers have the same layout, so a single differing character or length shows up here.
    if (std::memcmp(ours.data(), numbers.data(), numberBytes) != 0) {
        std::printf("FormatTokenFloat and snprintf disagree\n");
        ok = false;
    }
    if (!same) std::printf("data read back differs from the data written\n");
    std::printf("%s\n", ok && same ? "all reads and writes succeeded" : "FAILED");

    // The files go first, because rmdir removes only an empty folder.
    std::remove(textPath.c_str());
    std::remove(binaryPath.c_str());
    rmdir(kFolder);
    return ok && same && sink != 0.5 ? 0 : 1;
}
