// Copyright 2026 The vesk Authors

#include "vesk/writer/text_generator.h"

#include <utility>

#include "vesk/program.h"
#include "vesk/type/struct.h"
#include "vesk/utils/ice.h"

namespace vesk::writer {

TextBuffer::TextBuffer() = default;

TextBuffer::~TextBuffer() = default;

void TextBuffer::IncrementIndent() {
    current_indent += 2;
}

void TextBuffer::DecrementIndent() {
    current_indent = current_indent > 2 ? current_indent - 2 : 0;
}

void TextBuffer::Append(std::string line) {
    lines.push_back(Line{current_indent, std::move(line)});
}

namespace {

/// Reports an insertion position that is not below the number of lines.
void ReportBadInsert(size_t before, size_t size) {
    diag::List diagnostics;
    VESK_INTERNAL_ERROR(Writer, diagnostics)
        << "TextBuffer::Insert() called with before >= lines.size()\n"
        << "  before:" << before << "\n"
        << "  lines.size(): " << size;
}

}  // namespace

void TextBuffer::Insert(std::string line, size_t before, int32_t indent) {
    if (before >= lines.size()) {
        ReportBadInsert(before, lines.size());
        return;
    }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(before),
                 Line{indent, std::move(line)});
}

void TextBuffer::Append(const TextBuffer& tb) {
    // Copy first: `tb` may be this buffer.
    std::vector<Line> added = tb.lines;
    for (Line& line : added) {
        lines.push_back(Line{current_indent + line.indent, std::move(line.content)});
    }
}

void TextBuffer::Insert(const TextBuffer& tb, size_t before, int32_t indent) {
    if (before >= lines.size()) {
        ReportBadInsert(before, lines.size());
        return;
    }
    std::vector<Line> added = tb.lines;
    for (Line& line : added) {
        line.indent += indent;
    }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(before),
                 std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
}

std::string TextBuffer::String(uint32_t indent) const {
    size_t length = 0;
    for (const Line& line : lines) {
        length += line.content.size() + 1;
        if (!line.content.empty()) {
            length += indent + static_cast<size_t>(line.indent > 0 ? line.indent : 0);
        }
    }
    std::string out;
    out.reserve(length);
    for (const Line& line : lines) {
        if (!line.content.empty()) {
            const int64_t spaces = int64_t{indent} + line.indent;
            if (spaces > 0) {
                out.append(static_cast<size_t>(spaces), ' ');
            }
            out += line.content;
        }
        out += '\n';
    }
    return out;
}

namespace {

/// The strings of finished lines, emptied, with the room they grew to kept for later lines.
class StringPool {
  public:
    /// @returns an empty string
    std::string Take() {
        if (free_.empty()) {
            return std::string();
        }
        std::string text = std::move(free_.back());
        free_.pop_back();
        return text;
    }

    /// Empties `text` and keeps it for a later line, unless enough are kept already or it grew
    /// so long that keeping it would hold on to much memory.
    void Give(std::string&& text) {
        if (free_.size() >= kMaxFree || text.capacity() > kMaxCapacity) {
            return;
        }
        text.clear();
        free_.push_back(std::move(text));
    }

  private:
    /// Lines are written one inside another only as deep as expressions that need statements
    /// before them nest.
    static constexpr size_t kMaxFree = 16;
    static constexpr size_t kMaxCapacity = 4096;

    std::vector<std::string> free_;
};

thread_local StringPool string_pool;

}  // namespace

LineWriter::LineWriter(TextBuffer* buffer) : TextStream(string_pool.Take()), buffer_(buffer) {}

LineWriter::LineWriter(LineWriter&& other)
    : TextStream(std::move(other.text_)), buffer_(other.buffer_) {
    other.buffer_ = nullptr;
}

LineWriter::~LineWriter() {
    if (buffer_ != nullptr) {
        buffer_->Append(std::string(text_));
    }
    string_pool.Give(std::move(text_));
}

ScopedParen::ScopedParen(utils::TextStream& stream) : os_(stream) {
    os_ << "(";
}

ScopedParen::~ScopedParen() {
    os_ << ")";
}

ScopedIndent::ScopedIndent(TextGenerator* generator) : ScopedIndent(generator->CurrentBuffer()) {}

ScopedIndent::ScopedIndent(TextBuffer* buffer) : buffer_(buffer) {
    buffer_->IncrementIndent();
}

ScopedIndent::~ScopedIndent() {
    buffer_->DecrementIndent();
}

TextGenerator::TextGenerator(const Program* program)
    : program_(program), current_buffer_(&main_buffer_) {}

TextGenerator::~TextGenerator() = default;

ProgramBuilder& TextGenerator::Builder() {
    if (!builder_) {
        builder_.emplace(ProgramBuilder::Wrap(program_));
    }
    return *builder_;
}

std::string TextGenerator::UniqueIdentifier(std::string_view prefix) {
    return Builder().Symbols().New(prefix).Name();
}

std::string TextGenerator::StructName(const type::Struct* s) {
    const std::string_view name = s->Name().NameView();
    if (name.size() >= 2 && name[0] == '_' && name[1] == '_') {
        if (const std::string* stored = structure_names_.Find(s)) {
            return *stored;
        }
        // A copy of the rest: new names go into the symbol table the view points into.
        const std::string rest(name.substr(2));
        std::string unique = UniqueIdentifier(rest);
        structure_names_.Add(s, unique);
        return unique;
    }
    return std::string(name);
}

}  // namespace vesk::writer
