/*
 * Colours terminal output, keeps a status line on the top row and waits for single keys. An
 * attribute holds the foreground in its low four bits and the background in the next four;
 * FormatColourSequence turns it into an ANSI sequence, which SetOutputColour sends through the
 * same stdio stream as the text, keeping their order. The status line goes straight to standard
 * error's descriptor. Both are skipped when their stream is no terminal, so redirected output gets
 * no sequences from them.
 */
#include "platform/Terminal.h"

#include <cerrno>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace platform {

namespace {

// ANSI colour numbers order the primaries red, green, blue; console attributes the reverse.
int AnsiColourIndex(unsigned bits) {
    // Red with blue gives 1 + 4 = 5, magenta: 35 as a foreground, 95 when intense.
    return ((bits & kTextRed) ? 1 : 0) | ((bits & kTextGreen) ? 2 : 0) | ((bits & kTextBlue) ? 4 : 0);
}

void WriteAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        const ssize_t written = write(fd, data, length);
        // A short write goes on with the rest; an error drops what remains.
        if (written <= 0) return;
        data += written;
        length -= static_cast<size_t>(written);
    }
}

}  // namespace

bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

bool StandardInputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

void WaitForKeyPress() {
    if (!StandardInputIsTerminal()) return;
    termios saved;
    if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
    termios raw = saved;
    // Without ICANON a key arrives before Enter is pressed; without ECHO it is not shown.
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return;
    char key;
    while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
    // These settings belong to the terminal and would outlast the process if not put back.
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

size_t WriteStandardOutput(const char* text, size_t length) {
    if (length == 0 || text == nullptr) return 0;
    const size_t written = std::fwrite(text, 1, length, stdout);
    std::fflush(stdout);
    return written;
}

size_t FormatColourSequence(unsigned short attribute, char* out, size_t room) {
    if (out == nullptr || room == 0) return 0;
    int length;
    if (attribute == kTextDefault) {
        length = std::snprintf(out, room, "\x1b[0m");
    } else {
        const int foreground = ((attribute & kTextIntense) ? 90 : 30) + AnsiColourIndex(attribute);
        const unsigned backgroundBits = (attribute >> 4) & 0x0F;
        // No background bits leaves the terminal's own background rather than painting black.
        // Intense red on blue gives "0;91;44"; the leading 0 clears earlier attributes.
        if (backgroundBits == 0) {
            length = std::snprintf(out, room, "\x1b[0;%dm", foreground);
        } else {
            const int background = ((backgroundBits & kTextIntense) ? 100 : 40) + AnsiColourIndex(backgroundBits);
            length = std::snprintf(out, room, "\x1b[0;%d;%dm", foreground, background);
        }
    }
    if (length < 0) return 0;
    // snprintf answers the length it wanted: a 7-character sequence in a room of 4 is cut to 3.
    return static_cast<size_t>(length) < room ? static_cast<size_t>(length) : room - 1;
}

void SetOutputColour(unsigned short attribute) {
    if (!StandardOutputIsTerminal()) return;
    char sequence[32];
    const size_t length = FormatColourSequence(attribute, sequence, sizeof sequence);
    WriteStandardOutput(sequence, length);
}

void WriteStatusLine(const char* text) {
    if (text == nullptr || !StandardErrorIsTerminal()) return;
    // Stops at the first line break, which would carry the cursor off the status row.
    size_t length = 0;
    while (text[length] != 0 && text[length] != '\n' && text[length] != '\r') ++length;
    // Save the cursor, go to the top-left corner, clear the row, write, restore the cursor.
    static const char kBegin[] = "\x1b" "7" "\x1b[H\x1b[2K";
    // Split in two because "\x1b8" would be read as one longer hexadecimal escape.
    static const char kEnd[] = "\x1b" "8";
    WriteAll(STDERR_FILENO, kBegin, sizeof kBegin - 1);
    WriteAll(STDERR_FILENO, text, length);
    WriteAll(STDERR_FILENO, kEnd, sizeof kEnd - 1);
}

}  // namespace platform
