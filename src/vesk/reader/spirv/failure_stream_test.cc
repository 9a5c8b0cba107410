// Copyright 2026 The vesk Authors

#include "vesk/reader/spirv/failure_stream.h"

#include <optional>

#include "gtest/gtest.h"
#include "vesk/program_builder.h"
#include "vesk/reader/spirv/enum_converter.h"
#include "vesk/reader/spirv/parser_type_store.h"
#include "vesk/reader/spirv/typed_expression.h"

namespace vesk::reader::spirv {
namespace {

/// A function of the reader that fails: it returns the stream converted to bool.
bool FailWith(FailureStream& stream, uint32_t id) {
    return stream.Fail() << "bad id " << id << "; ";
}

TEST(SpirvReaderFailureStreamTest, CopiesRecordIntoTheSameParse) {
    bool succeeded = true;
    utils::StringStream error_text;
    FailureStream parser_stream(&succeeded, &error_text);
    FailureStream namer_stream = parser_stream;
    EnumConverter enums(parser_stream);

    EXPECT_TRUE(parser_stream);
    EXPECT_FALSE(FailWith(namer_stream, 42u));
    EXPECT_FALSE(succeeded);
    EXPECT_FALSE(parser_stream);
    EXPECT_EQ(enums.ToAddressSpace(9), builtin::AddressSpace::kUndefined);
    EXPECT_FALSE(succeeded);
    // No separator is put between the messages of two failures.
    EXPECT_EQ(error_text.str(), "bad id 42; unknown SPIR-V storage class: 9");

    // A later failure through the parser's own stream appends as well.
    parser_stream.Fail() << -3 << 'x' << 2.5;
    EXPECT_EQ(error_text.str(), "bad id 42; unknown SPIR-V storage class: 9-3x2.5");
}

TEST(SpirvReaderFailureStreamTest, TextMadeOnDemandIsMadeByTheFirstMessage) {
    bool succeeded = true;
    std::optional<utils::StringStream> error_text;
    FailureStream parser_stream(&succeeded, &error_text);
    FailureStream namer_stream = parser_stream;

    EXPECT_TRUE(parser_stream);
    parser_stream.Fail();
    EXPECT_FALSE(namer_stream);
    EXPECT_FALSE(error_text.has_value());

    // Both copies append to the one text, whichever makes it.
    EXPECT_FALSE(FailWith(namer_stream, 7u));
    ASSERT_TRUE(error_text.has_value());
    parser_stream << "then " << 8u;
    EXPECT_EQ(error_text->str(), "bad id 7; then 8");
}

TEST(SpirvReaderFailureStreamTest, SucceedingConversionsLeaveTheFlag) {
    bool succeeded = true;
    utils::StringStream error_text;
    EnumConverter enums(FailureStream(&succeeded, &error_text));
    EXPECT_EQ(enums.ToAddressSpace(0), builtin::AddressSpace::kUndefined);
    EXPECT_EQ(enums.ToTexelFormat(0), builtin::TexelFormat::kUndefined);
    EXPECT_TRUE(succeeded);
    EXPECT_EQ(error_text.str(), "");
}

TEST(SpirvReaderTypedExpressionTest, Construction) {
    TypedExpression none;
    EXPECT_EQ(none.type, nullptr);
    EXPECT_EQ(none.expr, nullptr);
    EXPECT_FALSE(none);

    ParserTypeStore store;
    ProgramBuilder b;
    const ast::Expression* expr = b.Expr("x");
    TypedExpression typed(store.F32(), expr);
    EXPECT_TRUE(typed);
    TypedExpression copy(typed);
    EXPECT_EQ(copy.type, store.F32());
    EXPECT_EQ(copy.expr, expr);
    copy = none;
    EXPECT_EQ(copy.type, nullptr);
    EXPECT_EQ(copy.expr, nullptr);
}

}  // namespace
}  // namespace vesk::reader::spirv
