/*
 * Compiles the pattern at each call, so a malformed one throws std::regex_error out of either
 * function.
 */
#include "support/TextPattern.h"

#include <regex>

namespace test_support {

bool MatchesWhole(const std::string& text, const std::string& pattern) {
    return std::regex_match(text, std::regex(pattern));
}

bool BeginsWithMatch(const std::string& text, const std::string& pattern) {
    // match_continuous ties the match to the first character: "ba" fails for the pattern "a".
    return std::regex_search(text, std::regex(pattern), std::regex_constants::match_continuous);
}

}  // namespace test_support
