// Small helpers for models that carry out board shell commands: pipelines
// split at '|' or "&&" outside quotes (words: vxsim::shell_words), and the
// count of planned failures a command fault keeps.
#ifndef VXBOARD_SHELL_TEXT_H
#define VXBOARD_SHELL_TEXT_H

#include <string>
#include <vector>

namespace vxboard {

// Splits at sep (e.g. "|" or "&&") where it stands outside quotes; parts trimmed.
std::vector<std::string> shell_split(const std::string& cmd, const std::string& sep);
std::vector<std::string> text_lines(const std::string& text);  // without their line ends
// grep's match: a substring, or with whole_word a match not inside a longer word.
bool grep_match(const std::string& line, const std::string& pat, bool whole_word);

// Whether a command fails by plan, using up one of the planned failures.
inline bool take_failure(int& fails_left) {
    if (fails_left <= 0) return false;
    --fails_left;
    return true;
}

}  // namespace vxboard

#endif
