// Pattern matching for tests: POSIX extended regular expressions (regcomp),
// which compile in a fraction of the time <regex> takes, and the play-time
// messages the camera sends the front-end picked out of a pipe's text.
#ifndef VX_TEST_TEXT_MATCH_H
#define VX_TEST_TEXT_MATCH_H

#include <regex.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vxtest {

class Regex {
public:
    explicit Regex(const char* pattern) {
        if (regcomp(&re_, pattern, REG_EXTENDED) != 0) throw std::invalid_argument(pattern);
    }
    ~Regex() { regfree(&re_); }
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    // The groups (whole match first) of every match in text, left to right.
    std::vector<std::vector<std::string>> all(const std::string& text) const {
        std::vector<std::vector<std::string>> out;
        regmatch_t m[10];
        const size_t groups = std::min<size_t>(re_.re_nsub + 1, 10);
        for (size_t at = 0;
             at <= text.size() && regexec(&re_, text.c_str() + at, groups, m, at ? REG_NOTBOL : 0) == 0;) {
            std::vector<std::string> g;
            for (size_t i = 0; i < groups; ++i)
                g.push_back(m[i].rm_so < 0 ? std::string()
                                           : text.substr(at + size_t(m[i].rm_so), size_t(m[i].rm_eo - m[i].rm_so)));
            out.push_back(std::move(g));
            at += size_t(m[0].rm_eo > m[0].rm_so ? m[0].rm_eo : m[0].rm_so + 1);
        }
        return out;
    }

private:
    regex_t re_;
};

// (total, now) of every play-time message (666) in the text, in order.
inline std::vector<std::pair<int, int>> play_times(const std::string& text) {
    static const Regex re(
        "\"cmdType\":[[:space:]]*666,[[:space:]]*\"TotalTime\":[[:space:]]*(-?[0-9]+),[[:space:]]*"
        "\"NowTime\":[[:space:]]*(-?[0-9]+)");
    std::vector<std::pair<int, int>> out;
    for (const auto& g : re.all(text)) out.emplace_back(std::stoi(g[1]), std::stoi(g[2]));
    return out;
}

}  // namespace vxtest

#endif
