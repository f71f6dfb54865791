/*
 * Turns a shortcut text into one key code plus modifier bits, and a key code into its name, both
 * from a single table indexed by code. ParseShortcutString cuts the text at its plus signs,
 * FindKey looks each piece up, and ModifierBit decides whether the code found adds a bit or is the
 * key itself. Both directions read the same table, so a name that GetKeyName gives is also a
 * spelling the parser knows.
 */
#include "libkestle/gui/ShortcutString.h"

#include <cstring>
#include <string>

#include "NUK/Assert.h"
#include "libkestle/gui/GUICodes.h"

namespace {

constexpr int kKeyNameCount = 223;

struct SKeyNames {
    const char* names[kKeyNameCount];

    SKeyNames() : names() {
        // Every slot starts as an empty string, so no entry is null: FindKey compares a
        // std::string with each one, which a null pointer would break.
        for (const char*& name : names) name = "";
        names[1] = "Left Mouse Button";
        names[2] = "Right Mouse Button";
        names[4] = "Middle Mouse Button";
        names[8] = "BackSpace";
        names[9] = "Tab";
        names[13] = "Enter";
        names[16] = "Shift";
        names[17] = "Ctrl";
        names[18] = "Alt";
        names[19] = "Pause";
        names[20] = "Caps Lock";
        names[27] = "Esc";
        names[32] = "Space";
        names[33] = "Page Up";
        names[34] = "Page Down";
        names[35] = "End";
        names[36] = "Home";
        names[37] = "Left Arrow";
        names[38] = "Up Arrow";
        names[39] = "Right Arrow";
        names[40] = "Down Arrow";
        names[45] = "Ins";
        names[46] = "Del";
        static const char* const kDigits[10] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
        for (int i = 0; i < 10; ++i) names[48 + i] = kDigits[i];
        static const char* const kLetters[26] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                                 "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
        for (int i = 0; i < 26; ++i) names[65 + i] = kLetters[i];
        names[91] = "Left Windows";
        names[92] = "Right Windows";
        names[93] = "Application";
        static const char* const kNum[10] = {"Num 0", "Num 1", "Num 2", "Num 3", "Num 4",
                                             "Num 5", "Num 6", "Num 7", "Num 8", "Num 9"};
        for (int i = 0; i < 10; ++i) names[96 + i] = kNum[i];
        names[106] = "Num *";
        names[107] = "Num +";
        names[109] = "Num -";
        names[110] = "Num .";
        names[111] = "Num /";
        static const char* const kF[12] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"};
        for (int i = 0; i < 12; ++i) names[112 + i] = kF[i];
        names[144] = "Num Lock";
        names[145] = "Scroll Lock";
        names[146] = "=";
        names[160] = "Left Shift";
        names[161] = "Right Shift";
        names[162] = "Left Ctrl";
        names[163] = "Right Ctrl";
        names[164] = "Left Alt";
        names[165] = "Right Alt";
        names[186] = ";";
        names[187] = "=";
        names[188] = ",";
        names[189] = "-";
        names[190] = ".";
        names[191] = "/";
        names[192] = "`";
        names[219] = "[";
        names[220] = "\\";
        names[221] = "]";
        names[222] = "'";
    }
};

const SKeyNames& KeyNames() {
    static const SKeyNames table;
    return table;
}

// The first code whose name equals token, or -1.
int FindKey(const std::string& token) {
    const SKeyNames& table = KeyNames();
    // The match is exact in case and blanks, so "ctrl" is no key. "=" stands at 146 and at 187,
    // and the upward scan answers 146.
    for (int code = 0; code < kKeyNameCount; ++code)
        if (token == table.names[code]) return code;
    return -1;
}

// Only the general codes 16, 17 and 18 and the two Windows keys count as modifiers. The sided
// codes 160 to 165, such as "Left Shift", give 0 and are therefore parsed as an ordinary key.
int ModifierBit(int code) {
    switch (code) {
        case 16: return gui::kModShift;
        case 17: return gui::kModCtrl;
        case 18: return gui::kModAlt;
        case 91:
        case 92: return gui::kModWin;
        default: return 0;
    }
}

}  // namespace

const char* GetKeyName(int code) {
    if (code < 0 || code >= kKeyNameCount) return "";
    return KeyNames().names[code];
}

bool ParseShortcutString(const char* text, int& key, int& modifiers) {
    key = -1;
    modifiers = 0;
    if (text == nullptr || text[0] == 0) return true;
    const size_t length = std::strlen(text);
    size_t start = 0;
    while (start < length) {
        // A token runs up to a "+" that another character follows; a final "+" belongs to it.
        size_t end = start;
        while (end < length && !(text[end] == '+' && end + 1 < length)) ++end;
        // "Ctrl+Num +" gives "Ctrl" and then "Num +", whose last plus has nothing after it and so
        // stays in the name.
        const std::string token(text + start, end - start);
        start = end + 1;
        // Two plus signs in a row leave an empty piece, so "Ctrl++X" reads like "Ctrl+X". Without
        // the skip it would match slot 0, whose name is empty.
        if (token.empty()) continue;
        // The empty names of the table are no key: an empty token was skipped above.
        const int code = FindKey(token);
        if (code < 0) return false;
        // Tested before the modifier case, so a modifier after the key fails as well: "Ctrl+X"
        // passes, "X+Ctrl" does not.
        if (key != -1) {
            NUK_ASSERT_RLS("Multiple substring in shortcut string translate to vkeycode. \"%s\"\n", token.c_str());
            return false;
        }
        const int bit = ModifierBit(code);
        if (bit != 0)
            modifiers |= bit;
        else
            key = code;
    }
    return true;
}
