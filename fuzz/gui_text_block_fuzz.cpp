// The TEXT block reader of window descriptions, in either form (an input that begins with the
// binary header is read as a binary stream). A block answers 0 or -1; a block that was read
// is written back, and what it writes reads again into a text that writes the same bytes.

#include <memory>
#include <string>

#include "fuzz/TextFuzzSupport.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/gui/GUIText.h"

namespace {

// Reads a block from the file path into text: the reader's result.
int ReadFile(CGUIText& text, nuk::CVirtualFileSystem& vfs, const char* path) {
    std::unique_ptr<LoadStream> ls(OpenLoadStream(&vfs, path));
    FUZZ_CHECK(ls != nullptr, "a file just written cannot be opened");
    return text.LoadFromSream(ls.get());
}

// Writes text's key and block to path in either form; the file's bytes.
std::string WriteFile(CGUIText& text, nuk::CVirtualFileSystem& vfs, const char* path, bool binary = false) {
    {
        std::unique_ptr<SaveStream> ss(CreateSaveStream(&vfs, nuk::CStr(path), binary, false));
        ss->Begin("GUI");
        ss->WriteStringLine(text.GetText().GetText());
        FUZZ_CHECK(text.SaveToStream(ss.get()) == 0, "writing failed");
        static const char* const kEnd[] = {"END_OF_TEXT"};
        static const int kEndId[] = {1};
        ss->SetKeywords(kEnd, kEndId, nullptr, 1);
        ss->WriteKeyLine(1);
        FUZZ_CHECK(ss->Close() == 0, "the written file did not close");
    }
    return fuzz::ReadWholeFile(path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    nuk::CVirtualFileSystem& vfs = fuzz::FontFolder();
    fuzz::WriteWholeFile("text_block_in", data, size);
    CGUIText text(nullptr);
    int result = 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    if (input.rfind("#!BIN", 0) == 0) {
        result = ReadFile(text, vfs, "text_block_in");
    } else {
        std::unique_ptr<LoadStream> ls(CreateLoadStreamFromString(input.c_str()));
        result = text.LoadFromSream(ls.get());
    }
    FUZZ_CHECK(result == 0 || result == -1, "the reader answered neither 0 nor -1");
    if (result != 0) return 0;

    const std::string first = WriteFile(text, vfs, "text_block_a.txt");
    CGUIText again(nullptr);
    FUZZ_CHECK(ReadFile(again, vfs, "text_block_a.txt") == 0, "a written block does not read back");
    const std::string second = WriteFile(again, vfs, "text_block_b.txt");
    FUZZ_CHECK(first == second, "a block read back writes other bytes:\n" + first + "\n---\n" + second);
    return 0;
}

void fuzz::WriteSeeds(fuzz::SeedSink& sink) {
    sink.Add("plain", "\"OK\" POSX 5 POSY 1 FONT \"TORLIVEX_8\" END_OF_TEXT");
    sink.Add("all",
             "\"All\" POSX_CENTER 7 POSY -3 WIDTH 80 HEIGHT 20 ALPHA 0.5 TEXT_SHADED PRESSED CHECKED_AND_FOCUSED "
             "END_OF_TEXT_SHADED INIT_COLORS_FROM_WIN TEXT_COLOR TEXT_COLOR_DEFAULT 10 20 30 "
             "TEXT_COLOR_CHECKED_AND_FOCUSED_AND_ACTIVE 1 2 3 TEXT_COLOR_SHADED 9 8 7 END_OF_TEXT_COLOR "
             "FONT \"MONO_16\" HYPERTEXT SCROLLABLE POSX_LEFTRIGHT END_OF_TEXT");
    sink.Add("bad", "\"k\" TEXT_COLOR TEXT_COLOR_CHECKED_AND_FOCUSED_AND_PRESSED 1 2 3 END_OF_TEXT_COLOR END_OF_TEXT");
    sink.Add("cut", "\"k\" POSX_RIGHT");
    // The same block in the binary form, as the engine's binary writer stores it.
    nuk::CVirtualFileSystem& vfs = fuzz::FontFolder();
    CGUIText text(nullptr);
    std::unique_ptr<LoadStream> ls(CreateLoadStreamFromString(
        "\"bin\" POSX_RIGHT 4 TEXT_COLOR TEXT_COLOR_PRESSED 255 0 0 END_OF_TEXT_COLOR END_OF_TEXT"));
    if (text.LoadFromSream(ls.get()) != 0) return;
    sink.Add("binary", WriteFile(text, vfs, "text_block_seed.bin", true));
}
