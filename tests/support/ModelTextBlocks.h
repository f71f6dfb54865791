#pragma once
// The blocks a model text holds, counted by their opening keywords without reading the model:
// what a conversion or a read kept is compared with what its input held.

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace test_support {

// The blocks a model text holds, by their opening keyword: a read that left nothing out writes
// at least as many of each back (a writer may add blocks, such as the effect a one-texture
// material draws with, never lose one).
using SBlockCounts = std::map<std::string, int>;

// True when bytes are the narrow text form (not the binary form, not UTF-16).
inline bool IsNarrowText(const std::string& bytes) {
    if (bytes.size() >= 2 && (unsigned char)bytes[0] == 0xFF && (unsigned char)bytes[1] == 0xFE) return false;
    return bytes.compare(0, 5, "#!BIN") != 0;
}

// Counts the block keywords of a narrow model text, tokenized as the text reader does (white
// space, ';' comments up to a CR, quotes, backslash pairs, a 0 byte ends the text). A keyword
// counts only where it stands unquoted and outside the values of the keyword before it, so
// that a name spelt like a keyword is not taken for a block; MESH counts as a block where a
// name follows it, not in a material-table row.
inline SBlockCounts CountTextBlocks(const std::string& text) {
    struct SToken {
        std::string text;
        bool quoted;
    };
    std::vector<SToken> tokens;
    size_t i = 0;
    const size_t n = text.size();
    auto at = [&](size_t k) { return k < n ? (unsigned char)text[k] : 0; };
    auto space = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    for (;;) {
        while (i < n && (space(at(i)) || at(i) == ';')) {
            if (at(i) == ';')
                while (i < n && at(i) != '\r' && at(i) != 0) ++i;
            else ++i;
        }
        if (i >= n || at(i) == 0) break;
        SToken token{"", false};
        bool quoted = false;
        for (; i < n && at(i) != 0; ++i) {
            const unsigned char c = at(i);
            if (c == '"') {
                quoted = !quoted;
                token.quoted = true;
                continue;
            }
            if (!quoted && space(c)) break;
            token.text += char(c);
            if (c == '\\' && i + 1 < n && at(i + 1) != 0) token.text += char(at(++i));
        }
        tokens.push_back(token);
    }
    // Keywords followed by values (names, numbers) that are never keywords themselves.
    static const std::map<std::string, int> kValueCounts = {
        {"MODEL", 1},       {"DUMMY_MODEL", 1},   {"SOURCE_FILE", 1}, {"TIMESTAMP", 1},  {"EXPORT_VERSION", 1},
        {"MATERIAL", 2},    {"FILE_NAME", 1},     {"NAME", 1},        {"EFFECT", 1},     {"MESH", 1},
        {"ANIMATED_MESH", 1}, {"BASIC_HELPER", 1}, {"HELPER", 1},      {"END_OF_HELPER", 1}, {"END_OF_MESH", 1},
        {"TEXTURE", 1},     {"GROUP", 1},         {"END_OF_GROUP", 1}, {"USES", 1},      {"PARENT", 1},
        {"COUNT", 1},       {"VERTS", 1},         {"SIZE", 1},        {"TYPE", 1}};
    static const char* const kBlocks[] = {"MATERIAL", "TEXTURE", "EFFECT", "PARAMETER", "MESH", "ANIMATED_MESH",
                                          "BASIC_HELPER", "HELPER", "GROUP", "GENERIC_ATTRIB", "LINKINFO"};
    SBlockCounts counts;
    for (size_t t = 0; t < tokens.size(); ++t) {
        if (tokens[t].quoted) continue;
        const std::string& word = tokens[t].text;
        bool block = false;
        for (const char* b : kBlocks) block |= word == b;
        // A table row: MESH and its index.
        const bool row = word == "MESH" && t + 1 < tokens.size() && !tokens[t + 1].quoted &&
                         !tokens[t + 1].text.empty() &&
                         std::strchr("-0123456789", tokens[t + 1].text[0]) != nullptr;
        if (block && !row) ++counts[word];
        const auto values = kValueCounts.find(word);
        if (values != kValueCounts.end()) t += size_t(values->second);
    }
    return counts;
}

}  // namespace test_support
