#include "libkestle/core/streams/DroppedInput.h"

#include "NUK/vfs_base.h"
#include "libkestle/core/streams/InputFile.h"
#include "libkestle/core/streams/TextLexer.h"

long long LineOfText(nuk::CVirtualFileSystem* vfs, const char* name, long long offset) {
    const int fd = OpenInputFile(vfs, name);
    if (fd < 0) return 0;
    nuk::CVirtualFileSystem* fs = vfs != nullptr ? vfs : g_vfs;
    long long line = 1;
    long long at = 0;
    bool inComment = false;
    unsigned char buffer[65536];
    for (int got; (got = fs->Read(fd, buffer, sizeof buffer)) > 0;) {
        for (int i = 0; i < got; ++i, ++at) {
            const unsigned char c = buffer[i];
            if (at >= offset) {
                // The gap before the word: white space, and comments up to a CR.
                if (inComment) inComment = c != '\r';
                else if (c == ';') inComment = true;
                else if (!IsTokenSpace(c)) {
                    fs->Close(fd);
                    return line;
                }
            }
            if (c == '\n') ++line;
        }
    }
    fs->Close(fd);
    return line;
}
