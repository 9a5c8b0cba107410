// Copyright 2026 The vesk Authors

#include "vesk/writer/spirv/builder_builtin_test_support.h"

#include <algorithm>
#include <sstream>

namespace vesk::writer::spirv::test {

// Searches disassembly text by words instead of by fixed ids. A LineMatcher splits the text into
// words per line once; Match() then splits its patterns and lets MatchFrom() try them line by
// line, with MatchLine() comparing words and binding variables. MatchFrom() calls itself for the
// next pattern and backtracks when the rest does not fit.
size_t Count(const std::string& text, const std::string& needle) {
    size_t n = 0;
    // Resumes behind the whole hit, so overlapping ones are not counted: "aa" occurs twice in
    // "aaaa".
    for (size_t pos = text.find(needle); pos != std::string::npos;
         pos = text.find(needle, pos + needle.size())) {
        n++;
    }
    return n;
}

LineMatcher::LineMatcher(const std::string& text) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines_.push_back(Split(line));
    }
}

bool LineMatcher::Match(const std::vector<std::string>& patterns) {
    std::vector<std::vector<std::string>> split;
    for (const std::string& p : patterns) {
        split.push_back(Split(p));
    }
    // Cleared first, so a failed match leaves no bindings.
    ids_.clear();
    return MatchFrom(split, 0, 0, ids_);
}

std::vector<std::string> LineMatcher::Split(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;) {
        words.push_back(w);
    }
    return words;
}

bool LineMatcher::IsVariable(const std::string& w) {
    // "%F32" is a variable, while "%5", "%void" and "%_" are not.
    if (w.size() < 2 || w[0] != '%') {
        return false;
    }
    if (w[1] < 'A' || w[1] > 'Z') {
        return false;
    }
    for (size_t i = 2; i < w.size(); i++) {
        if ((w[i] < 'A' || w[i] > 'Z') && (w[i] < '0' || w[i] > '9')) {
            return false;
        }
    }
    return true;
}

bool LineMatcher::MatchLine(const std::vector<std::string>& pattern,
                            const std::vector<std::string>& line,
                            std::map<std::string, std::string>& ids) {
    for (size_t i = 0; i < pattern.size(); i++) {
        // Tested before the line's length, so "*" also matches when no words are left.
        if (pattern[i] == "*") {
            return true;
        }
        if (i >= line.size()) {
            return false;
        }
        const std::string& w = line[i];
        if (pattern[i] == "%_") {
            if (w.empty() || w[0] != '%') {
                return false;
            }
        } else if (IsVariable(pattern[i])) {
            if (w.empty() || w[0] != '%') {
                return false;
            }
            auto it = ids.find(pattern[i]);
            if (it == ids.end()) {
                ids[pattern[i]] = w;
            } else if (it->second != w) {
                return false;
            }
        } else if (pattern[i] != w) {
            return false;
        }
    }
    // Without "*", a line with extra words is no match.
    return pattern.size() == line.size();
}

bool LineMatcher::MatchFrom(const std::vector<std::vector<std::string>>& patterns,
                            size_t p,
                            size_t first_line,
                            std::map<std::string, std::string>& ids) const {
    if (p == patterns.size()) {
        return true;
    }
    std::vector<std::string> pattern = patterns[p];
    size_t last_line = lines_.size();
    if (!pattern.empty() && pattern[0] == "^") {
        pattern.erase(pattern.begin());
        last_line = std::min(last_line, first_line + 1);
    }
    for (size_t l = first_line; l < last_line; l++) {
        // A copy, because MatchLine() may bind some variables before it fails.
        std::map<std::string, std::string> attempt = ids;
        if (MatchLine(pattern, lines_[l], attempt) && MatchFrom(patterns, p + 1, l + 1, attempt)) {
            ids = attempt;
            return true;
        }
    }
    return false;
}

bool MatchesInOrder(const std::string& text, const std::vector<std::string>& patterns) {
    return LineMatcher(text).Match(patterns);
}

}  // namespace vesk::writer::spirv::test
