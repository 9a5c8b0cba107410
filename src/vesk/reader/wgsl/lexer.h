#ifndef SRC_VESK_READER_WGSL_LEXER_H_
#define SRC_VESK_READER_WGSL_LEXER_H_

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "vesk/reader/wgsl/token.h"

namespace vesk::reader::wgsl {

/// Turns the text of one source file into a list of tokens.
class Lexer {
  public:
    /// @param file the file to tokenize; it must outlive the tokens, which point into it
    explicit Lexer(const Source::File* file);
    ~Lexer();

    /// Tokenizes the whole file. The list ends with exactly one end-of-file or error token, and
    /// holds a placeholder token after every "&&", ">=", ">>" and "--" and two after ">>=".
    std::vector<Token> Tokenize();

    /// Appends the next tokens of the file to `tokens` (a std::vector<Token> or a TokenRing)
    /// until it holds at least `until` tokens or the file's end-of-file or error token was
    /// appended. A token is appended together with the placeholders that follow it, so the list
    /// may end up to two tokens past `until`. Calls in turn append the tokens Tokenize() returns.
    /// @returns true when the end-of-file or error token was appended; no token follows it
    template <typename LIST>
    bool Lex(LIST& tokens, size_t until);

  private:
    /// Scans the next token, consuming its bytes, and appends it to `tokens`: the general path
    /// of Lex(), which reads the common tokens itself.
    template <typename LIST>
    void ScanToken(LIST& tokens);
    /// Appends a decimal integer literal of at most 18 digits without leading zeros, consuming
    /// its bytes, when one starts here; otherwise returns false and consumes nothing.
    template <typename LIST>
    bool ScanDecimalInteger(LIST& tokens);

    std::optional<Token> SkipBlankspaceAndComments();
    std::optional<Token> SkipComment();

    /// The number rules, tried in turn at a digit or a point before a digit.
    std::optional<Token> TryNumber();
    std::optional<Token> TryHexFloat();
    std::optional<Token> TryHexInteger();
    std::optional<Token> TryFloat();
    std::optional<Token> TryInteger();
    /// The identifier and punctuation rules append their token to `tokens` and return true, or
    /// return false when they do not match.
    template <typename LIST>
    bool TryIdentifier(LIST& tokens);
    template <typename LIST>
    bool TryPunctuation(LIST& tokens);

    Token FinishInteger(size_t start, size_t prefix_length, int base);

    /// @returns the current line, or an empty view when there is none
    std::string_view Line() const { return line_; }
    /// @returns the 0-based byte position within the current line
    size_t Pos() const { return pos_; }
    /// @returns the byte at `pos` of the current line, or 0 past its end
    char At(size_t pos) const { return pos < line_.size() ? line_[pos] : '\0'; }
    /// @returns up to `count` bytes of the current line from `pos`
    std::string_view Substr(size_t pos, size_t count) const;
    void Advance(size_t count = 1) { pos_ += count; }
    void SetPos(size_t pos) { pos_ = pos; }
    void AdvanceLine();
    /// Sets up the location fields for the line just entered.
    void StartLine();
    bool IsEol() const { return Pos() >= line_.size(); }
    bool IsEof() const;
    bool IsNullCharacter() const;
    /// @returns the location of the read position. A line number or column beyond the range
    /// of a source location is given as the largest one.
    Source::Location Here() const;
    Source BeginSource() const;
    void EndSource(Source& source) const;

    const Source::File* const file_;
    const size_t num_lines_;
    const std::string_view* const lines_;
    /// The 1-based number of the current line. Kept apart from the locations the tokens
    /// carry, whose fields are narrower than a position in a file may be.
    size_t line_number_ = 1;
    /// The 0-based byte position within the current line
    size_t pos_ = 0;
    std::string_view line_;
    /// Whether every location within the current line fits a location without saturation; the
    /// line number as a location's line then
    bool plain_location_ = true;
    uint32_t line_location_ = 1;
};

}  // namespace vesk::reader::wgsl

#endif  // SRC_VESK_READER_WGSL_LEXER_H_
