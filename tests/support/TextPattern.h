#pragma once
// Regular-expression checks of a text, compiled once in the test-support library: the
// standard library's regular expressions are templates whose instantiation costs a test
// source more to compile than most of its tests.

#include <string>

namespace test_support {

// Whether the whole of text matches pattern (an ECMAScript regular expression).
bool MatchesWhole(const std::string& text, const std::string& pattern);

// Whether text begins with a match of pattern.
bool BeginsWithMatch(const std::string& text, const std::string& pattern);

}  // namespace test_support
