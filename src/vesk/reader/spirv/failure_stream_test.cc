// Copyright 2026 The vesk Authors

#include "vesk/reader/spirv/failure_stream.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/program_builder.h"
#include "vesk/reader/spirv/enum_converter.h"
#include "vesk/reader/spirv/parser_type_store.h"
#include "vesk/reader/spirv/typed_expression.h"

namespace vesk::reader::spirv {
namespace {

/// A function of the reader that fails: it returns the stream converted to bool.
bool FailWith(FailureStream& stream, uint32_t id) {
    return stream.Fail() << "bad id " << id << ";";
}

// Failures recorded through any copy are failures of the one parse, each with a message of its
// own; the text of all of them stands back to back.
TEST(SpirvReaderFailureStreamTest, EachFailureHasAMessageOfItsOwn) {
    bool succeeded = true;
    FailureLog log;
    FailureStream parser_stream(&succeeded, &log);
    FailureStream namer_stream = parser_stream;
    EnumConverter enums(parser_stream);

    EXPECT_TRUE(parser_stream);
    EXPECT_FALSE(FailWith(namer_stream, 42u));
    EXPECT_FALSE(succeeded);
    EXPECT_FALSE(parser_stream);
    EXPECT_EQ(enums.ToAddressSpace(9), builtin::AddressSpace::kUndefined);
    parser_stream.Fail() << -3 << 'x' << 2.5;
    EXPECT_EQ(log.Messages(),
              (std::vector<std::string>{"bad id 42;", "unknown SPIR-V storage class: PushConstant",
                                        "-3x2.5"}));
    EXPECT_EQ(log.Joined(), "bad id 42;unknown SPIR-V storage class: PushConstant-3x2.5");
}

// After a failure, steps go on with the empty results of the failed ones: an internal error they
// then report tells of that failure again, and is left out. The first failure may be one.
TEST(SpirvReaderFailureStreamTest, InternalErrorAfterAFailureIsLeftOut) {
    bool succeeded = true;
    FailureLog log;
    FailureStream parser_stream(&succeeded, &log);
    EnumConverter enums(parser_stream);

    parser_stream.Fail() << "internal error: first";
    EXPECT_EQ(enums.ToBuiltinValue(4440), builtin::BuiltinValue::kUndefined);
    parser_stream.Fail() << "internal error: can't make ast::Variable for null type";
    FailWith(parser_stream, 3u);
    EXPECT_EQ(log.Messages(),
              (std::vector<std::string>{"internal error: first",
                                        "unknown SPIR-V builtin: ViewIndex", "bad id 3;"}));
}

TEST(SpirvReaderFailureStreamTest, FailureWithoutMessageLeavesNoText) {
    bool succeeded = true;
    FailureLog log;
    FailureStream parser_stream(&succeeded, &log);

    parser_stream.Fail();
    EXPECT_FALSE(succeeded);
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(log.Joined(), "");
}

TEST(SpirvReaderFailureStreamTest, SucceedingConversionsLeaveTheFlag) {
    bool succeeded = true;
    FailureLog log;
    EnumConverter enums(FailureStream(&succeeded, &log));
    EXPECT_EQ(enums.ToAddressSpace(0), builtin::AddressSpace::kUndefined);
    EXPECT_EQ(enums.ToTexelFormat(0), builtin::TexelFormat::kUndefined);
    EXPECT_TRUE(succeeded);
    EXPECT_TRUE(log.Messages().empty());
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
