// Copyright 2026 The vesk Authors

#include "vesk/writer/text_generator.h"

#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/type/struct.h"
#include "vesk/utils/ice.h"

namespace vesk::writer {
namespace {

// Checks the line buffer, the scoped writers and the unique names of the text generator. The
// buffer tests fill a TextBuffer by appending, inserting or destroying LineWriters, then compare
// its indent and text pairs, which this helper copies out, so a wrong indent shows apart from
// wrong text. The generator tests share a fixture program whose symbols are chosen to collide with
// some of the requested names.
std::vector<std::pair<int32_t, std::string>> Lines(const TextBuffer& tb) {
    std::vector<std::pair<int32_t, std::string>> out;
    for (const TextBuffer::Line& line : tb.lines) {
        out.emplace_back(line.indent, line.content);
    }
    return out;
}

using LineList = std::vector<std::pair<int32_t, std::string>>;

// The empty line is stored with indent 4 but rendered without spaces, also when String() gets an
// extra indent of 2.
TEST(TextBufferTest, RendersIndentsAndEmptyLines) {
    TextBuffer tb;
    EXPECT_EQ(tb.String(), "");
    tb.Append("a");
    tb.current_indent = 4;
    tb.Append("");
    tb.current_indent = 2;
    tb.Append("b");
    EXPECT_EQ(tb.String(), "a\n\n  b\n");
    EXPECT_EQ(tb.String(2), "  a\n\n    b\n");
}

TEST(TextBufferTest, DecrementIndentStopsAtZero) {
    // Indents 1 and 2 both end at 0, while 3 goes to 1: the step is always 2 and only the result
    // is clamped.
    for (auto [from, to] : {std::pair{0, 0}, {1, 0}, {2, 0}, {3, 1}, {6, 4}}) {
        TextBuffer tb;
        tb.current_indent = from;
        tb.DecrementIndent();
        EXPECT_EQ(tb.current_indent, to) << from;
    }
}

TEST(TextBufferTest, AppendAndInsertBuffers) {
    TextBuffer inner;
    inner.Append("x");
    inner.IncrementIndent();
    inner.Append("y");

    TextBuffer tb;
    tb.Append("first");
    tb.current_indent = 4;
    // The current indent 4 is added to the own indents 0 and 2 of the inner lines, giving 4 and 6.
    tb.Append(inner);
    EXPECT_EQ(Lines(tb), (LineList{{0, "first"}, {4, "x"}, {6, "y"}}));

    tb.Insert("zero", 0, 1);
    // Insert() adds only its own argument, so the lines get 10 + 0 and 10 + 2; the buffer's
    // current indent of 4 plays no part.
    tb.Insert(inner, 1, 10);
    tb.Insert(TextBuffer{}, 1, 3);
    EXPECT_EQ(Lines(tb),
              (LineList{{1, "zero"}, {10, "x"}, {12, "y"}, {0, "first"}, {4, "x"}, {6, "y"}}));
}

TEST(TextBufferTest, InsertAtTheEndIsAnInternalError) {
    // Static, so that the lambda below can reach it without a capture; cleared because a repeated
    // run in one process would find the old messages.
    static std::vector<std::string> ices;
    ices.clear();
    SetIceReporter([](const diag::List& list) {
        for (auto& d : list) {
            ices.push_back(d.message);
        }
    });
    TextBuffer tb;
    tb.Append("only");
    // Position 1 equals the number of lines, so it is already refused: Insert() can't be used to
    // append.
    tb.Insert("late", 1, 0);
    TextBuffer other;
    other.Append("o");
    tb.Insert(other, 5, 0);
    SetIceReporter(nullptr);
    EXPECT_EQ(Lines(tb), (LineList{{0, "only"}}));
    EXPECT_EQ(ices, (std::vector<std::string>{
                        "TextBuffer::Insert() called with before >= lines.size()\n  before:1\n"
                        "  lines.size(): 1",
                        "TextBuffer::Insert() called with before >= lines.size()\n  before:5\n"
                        "  lines.size(): 1"}));
}

TEST(TextBufferTest, LineWriterTakesTheIndentOfItsEnd) {
    TextBuffer tb;
    tb.current_indent = 2;
    {
        LineWriter line(&tb);
        line << "late";
        // Raised after the text was written but before the writer is destroyed, so the line lands
        // at 4, not 2.
        tb.IncrementIndent();
    }
    {
        LineWriter first(&tb);
        first << "moved";
        // The move clears the buffer pointer of `first`, so its destructor appends nothing and one
        // line, "moved on", results.
        LineWriter second(std::move(first));
        second << " on";
    }
    {
        utils::StringStream s;
        {
            // The inner scope ends before str() is read; otherwise the closing parenthesis would
            // be absent.
            ScopedParen paren(s);
            s << "p";
        }
        LineWriter(&tb) << s.str();
    }
    {
        ScopedIndent indent(&tb);
        LineWriter(&tb) << "in";
    }
    LineWriter(&tb) << "out";
    EXPECT_EQ(Lines(tb),
              (LineList{{4, "late"}, {4, "moved on"}, {4, "(p)"}, {6, "in"}, {4, "out"}}));
}

TEST(TextBufferTest, LinesWrittenInsideALineKeepTheirOwnText) {
    // The strings of finished lines are used again; none may carry text into a later line.
    TextBuffer tb;
    {
        LineWriter outer(&tb);
        outer << "outer " << 1;
        {
            // The inner lines finish first and so come before the outer one. The outer writer
            // holds its own string meanwhile, and the 300 characters must not show up in the
            // shorter lines that follow.
            LineWriter inner(&tb);
            inner << std::string(300, 'x');
        }
        LineWriter(&tb) << "second inner";
        outer << " end";
    }
    LineWriter(&tb) << 'a';
    LineWriter{&tb};  // an empty line
    LineWriter(&tb) << 2.5f;
    EXPECT_EQ(Lines(tb), (LineList{{0, std::string(300, 'x')},
                                   {0, "second inner"},
                                   {0, "outer 1 end"},
                                   {0, "a"},
                                   {0, ""},
                                   {0, "2.5"}}));
}

class TextGeneratorTest : public testing::Test {
  protected:
    // "padding_1" and "modf_result_f32" are taken up front to force numbered names. Of the
    // structures, one has a stripped name that is taken, one has a stripped name that is free, and
    // one starts with a single underscore.
    TextGeneratorTest() {
        ProgramBuilder b;
        b.Sym("padding_1");
        b.Sym("modf_result_f32");
        modf_ = b.Types().Get<type::Struct>(
            b.Sym("__modf_result_f32"), utils::Vector<const type::StructMember*, 1>{}, 4u, 4u, 4u);
        frexp_ = b.Types().Get<type::Struct>(
            b.Sym("__frexp_result"), utils::Vector<const type::StructMember*, 1>{}, 4u, 4u, 4u);
        plain_ = b.Types().Get<type::Struct>(
            b.Sym("_S"), utils::Vector<const type::StructMember*, 1>{}, 4u, 4u, 4u);
        b.SetResolveOnBuild(false);
        program_ = Program(std::move(b));
    }

    Program program_;
    const type::Struct* modf_ = nullptr;
    const type::Struct* frexp_ = nullptr;
    const type::Struct* plain_ = nullptr;
};

TEST_F(TextGeneratorTest, UniqueIdentifiers) {
    TextGenerator gen(&program_);
    EXPECT_EQ(gen.UniqueIdentifier("padding"), "padding");
    EXPECT_EQ(gen.UniqueIdentifier("padding"), "padding_2");  // padding_1 is a program name
    EXPECT_EQ(gen.UniqueIdentifier("padding"), "padding_3");
    EXPECT_EQ(gen.UniqueIdentifier(), "vesk_symbol");
    EXPECT_EQ(gen.UniqueIdentifier(""), "vesk_symbol_1");
    // A new generator starts again from the program's own names.
    TextGenerator other(&program_);
    EXPECT_EQ(other.UniqueIdentifier("padding"), "padding");
}

TEST_F(TextGeneratorTest, StructNames) {
    TextGenerator gen(&program_);
    EXPECT_EQ(gen.StructName(modf_), "modf_result_f32_1");
    // The second call must return the stored name; asking for a new one would give another number.
    EXPECT_EQ(gen.StructName(modf_), "modf_result_f32_1");
    EXPECT_EQ(gen.StructName(frexp_), "frexp_result");
    EXPECT_EQ(gen.StructName(plain_), "_S");
    EXPECT_EQ(gen.MainBuffer()->String(), "");
    EXPECT_EQ(gen.CurrentBuffer(), gen.MainBuffer());
}

}  // namespace
}  // namespace vesk::writer
