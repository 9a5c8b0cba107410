// Copyright 2026 The vesk Authors
//
// The base of the text writers: the program being written, a builder that continues it (for new
// unique names), the writer's diagnostics and line-oriented text output. Lines are collected in a
// TextBuffer with their indent kept as a number, so that blocks of lines can be moved to another
// indent without touching their text; a LineWriter assembles one line and appends it when it is
// destroyed.

#ifndef SRC_VESK_WRITER_TEXT_GENERATOR_H_
#define SRC_VESK_WRITER_TEXT_GENERATOR_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk/diag/diagnostic.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/utils/hashmap.h"
#include "vesk/utils/text_stream.h"

namespace vesk {
class Program;
}  // namespace vesk
namespace vesk::type {
class Struct;
}  // namespace vesk::type

namespace vesk::writer {

/// A list of lines, each with its own indent, and the indent that new lines take.
class TextBuffer {
  public:
    /// One line: its indent in spaces and its text without indent and line end.
    struct Line {
        /// The indent in spaces
        int32_t indent;
        /// The text of the line
        std::string content;
    };

    /// Constructor: indent 0, no lines.
    TextBuffer();
    /// Destructor
    ~TextBuffer();

    /// Raises the indent of new lines by 2.
    void IncrementIndent();
    /// Lowers the indent of new lines by 2, never below 0.
    void DecrementIndent();

    /// Appends `line` at the current indent.
    void Append(std::string line);
    /// Inserts `line` with `indent` so that it becomes line number `before`. `before` must be
    /// below the number of lines.
    void Insert(std::string line, size_t before, int32_t indent);
    /// Appends the lines of `tb`, each moved in by the current indent.
    void Append(const TextBuffer& tb);
    /// Inserts the lines of `tb` so that the first becomes line number `before`, each moved in
    /// by `indent`. `before` must be below the number of lines.
    void Insert(const TextBuffer& tb, size_t before, int32_t indent);

    /// @returns the lines joined by line feeds (the last one too), each non-empty line preceded
    /// by `indent` plus its own indent in spaces
    std::string String(uint32_t indent = 0) const;

    /// The indent of new lines, in spaces
    int32_t current_indent = 0;
    /// The lines
    std::vector<Line> lines;
};

/// Assembles the text of one line and appends it to a buffer when destroyed. The line is
/// written into a string recycled from earlier lines, which has grown to the length of a line
/// already; the buffer receives a copy of just the right size.
class LineWriter : public utils::TextStream {
  public:
    /// Constructor
    /// @param buffer the buffer that receives the line
    explicit LineWriter(TextBuffer* buffer);
    /// Move constructor: only the new writer appends the line.
    LineWriter(LineWriter&& other);
    /// Destructor: appends the text at the buffer's indent of this moment.
    ~LineWriter();

    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;
    LineWriter& operator=(LineWriter&&) = delete;

  private:
    TextBuffer* buffer_;
};

/// Writes "(" when built and ")" when destroyed.
class ScopedParen {
  public:
    /// Constructor
    /// @param stream the stream
    explicit ScopedParen(utils::TextStream& stream);
    /// Destructor
    ~ScopedParen();

    ScopedParen(const ScopedParen&) = delete;
    ScopedParen& operator=(const ScopedParen&) = delete;

  private:
    utils::TextStream& os_;
};

class TextGenerator;

/// Raises the indent of a buffer while it lives.
class ScopedIndent {
  public:
    /// Constructor: raises the indent of the generator's current buffer
    /// @param generator the generator
    explicit ScopedIndent(TextGenerator* generator);
    /// Constructor: raises the indent of `buffer`
    /// @param buffer the buffer
    explicit ScopedIndent(TextBuffer* buffer);
    /// Destructor: lowers the indent again.
    ~ScopedIndent();

    ScopedIndent(const ScopedIndent&) = delete;
    ScopedIndent& operator=(const ScopedIndent&) = delete;

  private:
    TextBuffer* buffer_;
};

/// The base of the text writers.
class TextGenerator {
  public:
    /// Constructor
    /// @param program the program to write; it must outlive the generator
    explicit TextGenerator(const Program* program);
    /// Destructor
    ~TextGenerator();

    TextGenerator(const TextGenerator&) = delete;
    TextGenerator& operator=(const TextGenerator&) = delete;

    /// @returns a name that no symbol of the program has yet (`prefix`, else `prefix` + "_" + a
    /// number; "vesk_symbol" for an empty prefix), registered so that it is not given again
    std::string UniqueIdentifier(std::string_view prefix = "");

    /// @returns the name to print for `s`: a name starting with "__" is replaced, once per
    /// structure, by a unique name made from the rest; any other name is kept
    std::string StructName(const type::Struct* s);

    /// @returns the diagnostics of the writer
    diag::List& Diagnostics() { return diagnostics_; }
    /// @returns the diagnostics of the writer
    const diag::List& Diagnostics() const { return diagnostics_; }

    /// @returns the buffer that new lines go into
    TextBuffer* CurrentBuffer() { return current_buffer_; }
    /// Sets the buffer that new lines go into
    void SetCurrentBuffer(TextBuffer* buffer) { current_buffer_ = buffer; }
    /// @returns the main buffer
    TextBuffer* MainBuffer() { return &main_buffer_; }
    /// @returns the main buffer
    const TextBuffer* MainBuffer() const { return &main_buffer_; }

    /// @returns a LineWriter on the current buffer
    LineWriter Line() { return LineWriter(current_buffer_); }
    /// @returns a LineWriter on `buffer`
    static LineWriter Line(TextBuffer* buffer) { return LineWriter(buffer); }
    /// Appends `text` as a whole line to `buffer`, without the stream that a LineWriter
    /// assembles a line in.
    static void TextLine(TextBuffer* buffer, std::string_view text) {
        buffer->Append(std::string(text));
    }
    /// Appends `text` as a whole line to the current buffer.
    void TextLine(std::string_view text) { TextLine(current_buffer_, text); }

  protected:
    /// The program being written
    const Program* const program_;
    /// @returns a builder that continues the program, made on first use: its symbol table gives
    /// new names, and nodes the writer makes get their semantic records there
    ProgramBuilder& Builder();
    /// @returns the semantic records of the program, with those of the nodes made in Builder()
    const sem::Info& Sem() const { return builder_ ? builder_->Sem() : program_->Sem(); }
    /// The writer's diagnostics
    diag::List diagnostics_;
    /// The buffer that new lines go into
    TextBuffer* current_buffer_;
    /// The main buffer
    TextBuffer main_buffer_;

  private:
    /// The builder of Builder(). A copy of the program's symbol and semantic tables, so it is made
    /// only by a program that needs it.
    std::optional<ProgramBuilder> builder_;
    utils::Hashmap<const type::Struct*, std::string, 8> structure_names_;
};

}  // namespace vesk::writer

#endif  // SRC_VESK_WRITER_TEXT_GENERATOR_H_
