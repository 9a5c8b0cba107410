// Copyright 2026 The vesk Authors

#include "vesk/cmd/assembly_positions.h"

#include <cstdint>
#include <optional>

namespace vesk::cmd {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsOpcode(std::string_view word) {
    return word.size() >= 3 && word[0] == 'O' && word[1] == 'p' && word[2] >= 'A' && word[2] <= 'Z';
}

}  // namespace

std::vector<Source::Range> AssemblyInstructionRanges(std::string_view text) {
    std::vector<Source::Range> starts;
    uint32_t line = 1;
    uint32_t column = 1;
    size_t i = 0;
    // The range of the previous word when it was an id, and that of the id before a "=" that
    // was the previous word.
    std::optional<Source::Range> id;
    std::optional<Source::Range> assigned;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            column = 1;
            ++i;
            continue;
        }
        if (IsBlank(c)) {
            ++column;
            ++i;
            continue;
        }
        if (c == ';') {
            while (i < text.size() && text[i] != '\n') {
                ++i;
            }
            continue;
        }
        // A word ends at a blank or a comment, except inside quotes or after a backslash.
        Source::Range range{{line, column}, {line, column}};
        const size_t begin = i;
        bool quoting = false;
        bool escaping = false;
        for (; i < text.size(); ++i) {
            const char ch = text[i];
            if (!quoting && !escaping && (IsBlank(ch) || ch == ';')) {
                break;
            }
            if (ch == '"' && !escaping) {
                quoting = !quoting;
            }
            escaping = ch == '\\' && !escaping;
            if (ch == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        range.end = {line, column};
        const std::string_view word = text.substr(begin, i - begin);
        if (word == "=") {
            assigned = id;
            id.reset();
            continue;
        }
        if (IsOpcode(word)) {
            starts.push_back(assigned ? *assigned : range);
        }
        assigned.reset();
        id.reset();
        if (word[0] == '%') {
            id = range;
        }
    }
    return starts;
}

}  // namespace vesk::cmd
