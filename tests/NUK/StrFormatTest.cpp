#include "NUK/StrFormat.h"

#include "NUK/Base64.h"
#include "NUK/Str.h"
#include "NUK/happystring.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct SResult {
    int code;
    std::string text;
};

SResult Format(const char* fmt, ...) {
    SResult result{0, "junk"};
    va_list args;
    va_start(args, fmt);
    result.code = nuk::StrFormatV(result.text, fmt, args);
    va_end(args);
    return result;
}

void ExpectText(const char* expected, const SResult& result) {
    EXPECT_EQ(0, result.code) << expected;
    EXPECT_EQ(expected, result.text);
}

}  // namespace

TEST(StrFormat, Conversions) {
    ExpectText("#define X\n", Format("#define %s\n", "X"));
    ExpectText("00042| 42", Format("%05d|%3d", 42, 42));  // the pad restarts as a blank
    ExpectText("3.14", Format("%.2f", 3.14159));
    ExpectText("100%", Format("100%%"));
    ExpectText("-7 and 12", Format("%d and %d", -7, 12));
    ExpectText("  -7", Format("%4d", -7));
    ExpectText("-007", Format("%04d", -7));
    ExpectText("42", Format("% d", 42));      // a blank without a width: plain "%d"
    ExpectText(" 42", Format("% 3d", 42));    // printf's blank flag with width 3
    ExpectText("7", Format("%.3d", 7));       // no precision for integers
    ExpectText("0.5", Format("%g", 0.5));
    ExpectText("0.500000", Format("%f", 0.5));
    ExpectText("   3.142", Format("%8.3f", 3.14159));
    ExpectText("  3.1", Format("%05.1f", 3.14159));  // the pad is not used for floats
    ExpectText("2", Format("%.0f", 2.25));
    ExpectText("3.1416", Format("%.05g", 3.14159265));
    ExpectText("a%b", Format("a%5%b"));
    ExpectText("a\\b", Format("a\\b"));  // a backslash is an ordinary character
    ExpectText("", Format(""));
}

TEST(StrFormat, StringConversions) {
    const std::string object("obj");
    const std::string quoteMe("say \"hi\"\n");
    ExpectText("[obj]", Format("[%S]", &object));
    ExpectText("\"a\\\"b\"", Format("%q", "a\"b"));
    ExpectText("\"\\\n\\\r\\\\\"", Format("%q", "\n\r\\"));
    ExpectText("<>", Format("<%q>", ""));  // an empty text writes nothing, not even quotes
    ExpectText("\"say \\\"hi\\\"\\\n\"", Format("%Q", &quoteMe));
    ExpectText("()", Format("(%s%S%q%Q)", static_cast<const char*>(nullptr),
                            static_cast<const std::string*>(nullptr),
                            static_cast<const char*>(nullptr),
                            static_cast<const std::string*>(nullptr)));
}

TEST(StrFormat, Base64OfABlockEndsWithAZeroCharacter) {
    EXPECT_EQ(std::string("YWJj\0!", 6), Format("%m!", "abc", 3).text);
    EXPECT_EQ(std::string("[YQ==\0]", 7), Format("[%m]", "a", 1).text);
    EXPECT_EQ(std::string("\0", 1), Format("%m", "abc", 0).text);

    // Longer than one internal chunk: the same text as one encoding of the whole block.
    unsigned char block[100];
    for (int i = 0; i < 100; ++i) block[i] = static_cast<unsigned char>(i * 7);
    char whole[136];
    const int characters = nuk::CBase64().Encode(block, whole, 100, sizeof whole);
    const SResult result = Format("%m", block, 100);
    EXPECT_EQ(0, result.code);
    EXPECT_EQ(std::string(whole, static_cast<size_t>(characters)) + std::string("\0", 1),
              result.text);
}

TEST(StrFormat, FailuresKeepWhatCameBefore) {
    struct SCase {
        const char* fmt;
        const char* kept;
    };
    const SCase kCases[] = {
        {"%x", ""}, {"%ld", ""}, {"ab%hd", "ab"}, {"ab%-5d", "ab"}, {"%d%M", "1"},
        {"%5.2z", ""},
    };
    for (const SCase& c : kCases) {
        const SResult result = Format(c.fmt, 1, 2L);
        EXPECT_EQ(-1, result.code) << c.fmt;
        EXPECT_EQ(c.kept, result.text) << c.fmt;
    }
    const SResult missing = Format(nullptr);
    EXPECT_EQ(-1, missing.code);
    EXPECT_EQ("", missing.text);
}

TEST(StrFormat, UnfinishedConversionWritesNothing) {
    ExpectText("abc", Format("abc%"));
    ExpectText("abc", Format("abc%05"));
}

TEST(StrFormat, WideNumbersAreHeldToTheVisibleText) {
    // At most 63 characters per conversion; huge widths and precisions neither overflow nor
    // change that text.
    const std::string blanks(63, ' ');
    ExpectText(blanks.c_str(), Format("%100d", 1));
    ExpectText(blanks.c_str(), Format("%99999999999999999999d", 1));
    ExpectText(("-" + std::string(62, '0')).c_str(), Format("%099999999999d", -1));
    EXPECT_EQ(std::string(63, ' '), Format("%99999999999f", 1.0).text);
    EXPECT_EQ("0." + std::string(61, '0'), Format("%.99999999999f", 0.0).text);
}

TEST(StrFormat, IntoAHappyString) {
    nuk::happystring out("old text");
    const nuk::happystring object("a\"b");
    EXPECT_EQ(0, nuk::StrFormat(out, "%s=%d %S %Q", "key", 5, &object, &object));
    EXPECT_STREQ("key=5 a\"b \"a\\\"b\"", out.GetText());

    // The output may be an argument: it was emptied first and grows while it is read.
    EXPECT_EQ(0, nuk::StrFormat(out, "xy%S", &out));
    EXPECT_STREQ("xyxy", out.GetText());

    EXPECT_EQ(-1, nuk::StrFormat(out, "ok%x"));
    EXPECT_STREQ("ok", out.GetText());
    EXPECT_EQ(-1, nuk::StrFormat(out, nullptr));
    EXPECT_STREQ("", out.GetText());
    EXPECT_EQ(0u, out.Length());
}

TEST(StrFormat, IntoACStr) {
    nuk::CStr out("old");
    const nuk::CStr object("x\ny");
    EXPECT_EQ(10, nuk::CStr::Format(out, "%s=%d;%Q", "a", 5, &object));
    EXPECT_STREQ("a=5;\"x\\\ny\"", out.GetText());

    EXPECT_EQ(4, nuk::CStr::Format(out, "ab%Mcd"));  // M ends a conversion, writing nothing
    EXPECT_STREQ("abcd", out.GetText());

    EXPECT_EQ(6, nuk::CStr::Format(out, "[%s]", out.GetText()));  // reads the old text
    EXPECT_STREQ("[abcd]", out.GetText());
    EXPECT_EQ(6, nuk::CStr::Format(out, out, 0));  // the format is the target itself
    EXPECT_STREQ("[abcd]", out.GetText());

    EXPECT_EQ(5, nuk::CStr::Format(out, "%m", "abc", 3));  // the zero character ends the text
    EXPECT_STREQ("YWJj", out.GetText());
    EXPECT_EQ(5, nuk::CStr::Format(out, "<%S>", &object));
    EXPECT_STREQ("<x\ny>", out.GetText());

    const nuk::CStr fat("Fat virtual file system \"%s\" (cs: %d, nc: %d)\n%s");
    EXPECT_EQ(55, nuk::CStr::Format(out, fat, "a.fat", 1024, 1024, "id"));
    EXPECT_STREQ("Fat virtual file system \"a.fat\" (cs: 1024, nc: 1024)\nid", out.GetText());

    EXPECT_EQ(-1, nuk::CStr::Format(out, "ok%x"));
    EXPECT_STREQ("ok", out.GetText());
    EXPECT_EQ(-1, nuk::CStr::Format(out, nuk::CStr()));  // no format: the target is emptied
    EXPECT_EQ(nullptr, out.GetBuffer());
}
