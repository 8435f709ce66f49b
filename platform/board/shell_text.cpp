/*
 * Cuts command text and file text into pieces and tests lines against a pattern, so that a model
 * can play a pipeline without a real shell. Nothing here keeps state or touches a file.
 */
#include "shell_text.h"

#include <cctype>

namespace vxboard {

static std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Quote marks stay in the parts, so a later word split still sees them. There is at least one
// part: an empty command gives one empty string.
std::vector<std::string> shell_split(const std::string& cmd, const std::string& sep) {
    std::vector<std::string> parts;
    std::string cur;
    char quote = 0;
    for (size_t i = 0; i < cmd.size(); ++i) {
        char c = cmd[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (cmd.compare(i, sep.size(), sep) == 0 &&
                   // "|" must not take the first half of "||"
                   !(sep == "|" && (cmd.compare(i, 2, "||") == 0 || (i && cmd[i - 1] == '|')))) {
            parts.push_back(trim(cur));
            cur.clear();
            i += sep.size() - 1;
            continue;
        }
        cur += c;
    }
    parts.push_back(trim(cur));
    return parts;
}

std::vector<std::string> text_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        lines.push_back(text.substr(pos, nl - pos));
        pos = nl + 1;
    }
    return lines;
}

bool grep_match(const std::string& line, const std::string& pat, bool whole_word) {
    auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    // A spot refused for whole_word does not end the search: in "mmcblk0p1 mmcblk0" the pattern
    // "mmcblk0" fails at 0, where "p" follows, and matches at 10.
    for (size_t at = line.find(pat); at != std::string::npos; at = line.find(pat, at + 1)) {
        if (!whole_word) return true;
        size_t end = at + pat.size();
        if ((at == 0 || !word(line[at - 1])) && (end >= line.size() || !word(line[end]))) return true;
    }
    return false;
}

}  // namespace vxboard
