// Copyright 2026 The vesk Authors
//
// Checks of SPIR-V disassembly for the SPIR-V writer's tests: counts of a text, and lines found
// by patterns with id variables.

#ifndef SRC_VESK_WRITER_SPIRV_BUILDER_BUILTIN_TEST_SUPPORT_H_
#define SRC_VESK_WRITER_SPIRV_BUILDER_BUILTIN_TEST_SUPPORT_H_

#include <map>
#include <string>
#include <vector>

namespace vesk::writer::spirv::test {

/// @returns how often `needle` occurs in `text`
size_t Count(const std::string& text, const std::string& needle);

/// Finds disassembly lines by patterns with id variables. A pattern is one whole line of
/// space-separated words: `%`, an upper-case letter and more upper-case letters or digits is a
/// variable that binds to one id and must be the same id wherever it appears; `%_` is any id; `*`
/// is the rest of the line; any other word must be equal. The patterns must match lines in their
/// order, not necessarily adjacent ones; a pattern that starts with the word `^` must match the
/// line right after the one its predecessor matched.
class LineMatcher {
  public:
    /// Constructor
    /// @param text the disassembly
    explicit LineMatcher(const std::string& text);

    /// @returns true when `patterns` match lines in order; the bindings are kept in Ids()
    bool Match(const std::vector<std::string>& patterns);

    /// @returns the ids bound by the last successful Match()
    const std::map<std::string, std::string>& Ids() const { return ids_; }

  private:
    /// @returns the blank-separated words of `line`
    static std::vector<std::string> Split(const std::string& line);
    /// @returns true when the pattern word `w` is an id variable
    static bool IsVariable(const std::string& w);
    /// @returns true when `pattern` matches `line`, binding variables in `ids`
    static bool MatchLine(const std::vector<std::string>& pattern,
                          const std::vector<std::string>& line,
                          std::map<std::string, std::string>& ids);
    /// @returns true when `patterns` from the `p`th on match lines from `first_line` on
    bool MatchFrom(const std::vector<std::vector<std::string>>& patterns,
                   size_t p,
                   size_t first_line,
                   std::map<std::string, std::string>& ids) const;

    std::vector<std::vector<std::string>> lines_;
    std::map<std::string, std::string> ids_;
};

/// @returns true when `patterns` match lines of `text` in order (see LineMatcher)
bool MatchesInOrder(const std::string& text, const std::vector<std::string>& patterns);

}  // namespace vesk::writer::spirv::test

#endif  // SRC_VESK_WRITER_SPIRV_BUILDER_BUILTIN_TEST_SUPPORT_H_
