/*
 * Runs ProgramBuilder and its type helpers, then inspects the nodes, ids, Sources, symbols and
 * diagnostics that result. The tests share no builder, so expected ids and generated names follow
 * from the earlier calls in the same test, and an extra call in between can shift them. Tests that
 * misuse the builder hold an ExpectedIces object and read the errors from it or from the builder's
 * own diagnostics. The tests for moving and wrapping hand a builder over and compare what the new
 * owner has with what the old one had.
 */
#include "vesk/program_builder.h"

#include <functional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/ast/binary_expression.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/enable.h"
#include "vesk/ast/float_literal_expression.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/interpolate_attribute.h"
#include "vesk/ast/let.h"
#include "vesk/ast/module.h"
#include "vesk/ast/templated_identifier.h"
#include "vesk/ast/var.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/ast/workgroup_attribute.h"
#include "vesk/builtin/access.h"
#include "vesk/builtin/address_space.h"
#include "vesk/builtin/extension.h"
#include "vesk/builtin/interpolation_sampling.h"
#include "vesk/builtin/interpolation_type.h"
#include "vesk/builtin/texel_format.h"
#include "vesk/constant/composite.h"
#include "vesk/constant/scalar.h"
#include "vesk/constant/splat.h"
#include "vesk/program.h"
#include "vesk/type/i32.h"
#include "vesk/type/sampler_kind.h"
#include "vesk/type/texture_dimension.h"
#include "vesk/type/vector.h"
#include "vesk/utils/ice.h"
#include "vesk/utils/ice_test_support.h"

namespace vesk {
namespace {

/// @returns the name of the identifier of a type expression
std::string NameOf(ast::Type type) {
    // Needs a type whose expr is set; the empty type returned for invalid arguments would be a
    // null dereference here.
    return type.expr->identifier->symbol.Name();
}

/// @returns the template arguments of a type expression
const utils::Vector<const ast::Expression*, 3>& ArgsOf(ast::Type type) {
    // As<>() gives null for a plain identifier, so this is for types with template arguments, such
    // as vec2<f32>, and not for bool or mat4x2 names.
    return type.expr->identifier->As<ast::TemplatedIdentifier>()->arguments;
}

// Compared as a whole string, so it has to match the builder's text exactly.
constexpr const char* kMovedMessage = "Attempting to use ProgramBuilder after it has been moved";

TEST(ProgramBuilderTest, NodeIdsAreDenseFromTheModule) {
    ProgramBuilder b;
    // A new builder already holds its module node with id 0, so the first node a test makes gets
    // id 1.
    EXPECT_EQ(b.AST().node_id.value, 0u);
    EXPECT_EQ(b.LastAllocatedNodeID().value, 0u);

    // Two identifiers of one name: one symbol, consecutive ids.
    auto* a1 = b.Ident(Source{}, "a");
    auto* a2 = b.Ident(Source{}, "a");
    EXPECT_EQ(a1->node_id.value, 1u);
    EXPECT_EQ(a2->node_id.value, 2u);
    EXPECT_EQ(a1->symbol, a2->symbol);
    EXPECT_EQ(a1->program_id, b.ID());

    // A helper numbers its nodes in creation order: name expression, literal, binary.
    auto* sub = b.Sub(AInt(1), "x");
    auto* rhs = sub->rhs->As<ast::IdentifierExpression>();
    auto* lhs = sub->lhs->As<ast::IntLiteralExpression>();
    ASSERT_NE(rhs, nullptr);
    ASSERT_NE(lhs, nullptr);
    // Sub() makes the right operand first, which is why the name on the right has ids 3 and 4 and
    // the literal on the left has 5.
    EXPECT_EQ(rhs->identifier->node_id.value, 3u);
    EXPECT_EQ(rhs->node_id.value, 4u);
    EXPECT_EQ(lhs->node_id.value, 5u);
    EXPECT_EQ(sub->node_id.value, 6u);
    EXPECT_EQ(lhs->suffix, ast::IntLiteralExpression::Suffix::kNone);
    EXPECT_EQ(sub->op, ast::BinaryOp::kSubtract);
    // The last id was 2 before Sub() and is 6 now, so the helper made four nodes and none after
    // the binary expression.
    EXPECT_EQ(b.LastAllocatedNodeID().value, 6u);
}

TEST(ProgramBuilderTest, SourcesOfHelpers) {
    ProgramBuilder b;
    // The three Sources differ from one another, so each comparison below shows which of them a
    // helper picked.
    Source fn_src{Source::Location{3, 1}};
    Source current{Source::Location{7, 2}};
    Source var_src{Source::Location{9, 4}};
    b.SetSource(current);

    auto* var = b.Var(var_src, "i", b.ty.u32());
    auto* add = b.Add(var, u32(4));
    auto* name = add->lhs->As<ast::IdentifierExpression>();
    auto* literal = add->rhs->As<ast::IntLiteralExpression>();
    // The name on the left points at the variable's declaration, while the literal and the
    // addition take the current Source.
    EXPECT_EQ(name->source, var_src);
    EXPECT_EQ(name->identifier->source, var_src);
    EXPECT_EQ(literal->source, current);
    EXPECT_EQ(literal->suffix, ast::IntLiteralExpression::Suffix::kU);
    EXPECT_EQ(add->source, current);

    // With another declaration already in the module, the Back() check below proves that Func()
    // appends. In an empty module it would hold for insertion at the front as well.
    auto* before = b.Var(var_src, "before", b.ty.u32());
    b.AST().AddGlobalVariable(before);
    auto* func = b.Func(fn_src, "main", {}, ast::Type{}, {});
    EXPECT_EQ(func->source, fn_src);
    EXPECT_EQ(func->name->source, current);
    EXPECT_EQ(func->body->source, current);
    EXPECT_EQ(b.AST().GlobalDeclarations().Back(), func);

    auto* index = b.IndexAccessor("arr", u32(0));
    auto* index_literal = index->index->As<ast::IntLiteralExpression>();
    EXPECT_EQ(index_literal->value, 0);
    EXPECT_EQ(index_literal->suffix, ast::IntLiteralExpression::Suffix::kU);
}

TEST(ProgramBuilderTest, WrapHelpersAndEnable) {
    ProgramBuilder b;
    auto* let = b.WrapInLet(b.Expr("x"));
    // The first generated name for an empty prefix carries no number. Registering "x" beforehand
    // does not affect it.
    EXPECT_EQ(let->variable->name->symbol.Name(), "vesk_symbol");
    EXPECT_TRUE(let->variable->Is<ast::Let>());

    // The list is moved into the function, but it holds pointers, so let can still be compared
    // afterwards.
    utils::Vector<const ast::Statement*, 1> body{let};
    auto* func = b.WrapInFunction(std::move(body));
    EXPECT_EQ(func->name->symbol.Name(), "test_function");
    EXPECT_EQ(func->PipelineStage(), ast::PipelineStage::kCompute);
    // The length is asserted because the next line reads index 1, where WrapInFunction() puts the
    // workgroup size after the stage.
    ASSERT_EQ(func->attributes.Length(), 2u);
    auto* workgroup = func->attributes[1]->As<ast::WorkgroupAttribute>();
    ASSERT_NE(workgroup, nullptr);
    auto* x = workgroup->x->As<ast::IntLiteralExpression>();
    EXPECT_EQ(x->value, 1);
    EXPECT_EQ(x->suffix, ast::IntLiteralExpression::Suffix::kI);
    ASSERT_EQ(func->body->statements.Length(), 1u);
    EXPECT_EQ(func->body->statements[0], let);

    auto* enable = b.Enable(builtin::Extension::kF16);
    ASSERT_EQ(enable->extensions.Length(), 1u);
    EXPECT_EQ(b.AST().Enables().Back(), enable);
    // The function and the enable directive both count as global declarations; the let does not,
    // since it sits in the function body.
    EXPECT_EQ(b.AST().GlobalDeclarations().Length(), 2u);
}

TEST(ProgramBuilderTest, InterpolateWithoutSampling) {
    ProgramBuilder b;
    // Ids are dense, so the difference between two readings is the number of nodes made in
    // between.
    auto first = b.LastAllocatedNodeID().value;
    auto* with = b.Interpolate(Source{}, builtin::InterpolationType::kFlat,
                               builtin::InterpolationSampling::kCentroid);
    auto second = b.LastAllocatedNodeID().value;
    auto* without = b.Interpolate(Source{}, builtin::InterpolationType::kFlat,
                                  builtin::InterpolationSampling::kUndefined);
    auto third = b.LastAllocatedNodeID().value;
    EXPECT_NE(with->sampling, nullptr);
    EXPECT_EQ(without->sampling, nullptr);
    // The sampling name costs an identifier and an expression. Starting from id 0 the readings are
    // 0, 5 and 8, and 5 equals 3 + 2.
    EXPECT_EQ(second - first, (third - second) + 2);
}

TEST(ProgramBuilderTest, CallArgumentsAreCopiedAndMadeInOrder) {
    ProgramBuilder b;
    auto* target = b.Expr("f");
    utils::Vector<const ast::Expression*, 4> args{b.Expr("a"), b.Expr("b")};
    // args is passed without a move, so the call must copy it and leave both elements in place for
    // the checks below.
    auto* call = b.Call(Source{}, target, args);
    EXPECT_EQ(args.Length(), 2u);
    ASSERT_EQ(call->args.Length(), 2u);
    EXPECT_EQ(call->args[0], args[0]);

    // Mixes a name, two numbers and a finished node, so that each kind of argument is converted or
    // passed through in one call.
    auto* mixed = b.Call(Source{}, target, "x", AInt(3), AFloat(1.5), args[1]);
    ASSERT_EQ(mixed->args.Length(), 4u);
    EXPECT_TRUE(mixed->args[0]->Is<ast::IdentifierExpression>());
    auto* int_lit = mixed->args[1]->As<ast::IntLiteralExpression>();
    auto* float_lit = mixed->args[2]->As<ast::FloatLiteralExpression>();
    ASSERT_NE(int_lit, nullptr);
    ASSERT_NE(float_lit, nullptr);
    EXPECT_EQ(int_lit->suffix, ast::IntLiteralExpression::Suffix::kNone);
    EXPECT_EQ(float_lit->suffix, ast::FloatLiteralExpression::Suffix::kNone);
    // Rising ids show that the arguments were converted from left to right. C++ does not promise
    // that order for plain function arguments, so the builder has to enforce it.
    EXPECT_LT(mixed->args[0]->node_id.value, int_lit->node_id.value);
    EXPECT_LT(int_lit->node_id.value, float_lit->node_id.value);
    // A node that already exists is passed on as the same pointer, even though the first call uses
    // it too.
    EXPECT_EQ(mixed->args[3], args[1]);
}

TEST(ProgramBuilderTest, MovedFromBuilderReportsIntoItsOwnDiagnostics) {
    // Declared before the builder so that it is in place for every internal error this test
    // raises.
    test::ExpectedIces ices;
    ProgramBuilder b;
    Program program(std::move(b));
    EXPECT_TRUE(ices.Take().empty());
    // Being moved from is not an error in itself; the builder becomes invalid at the first use
    // after the move.
    EXPECT_TRUE(b.IsValid());

    // The result is ignored, as the call is made for the error it raises.
    b.Ident(Source{}, "x");
    std::vector<std::string> messages = ices.Take();
    ASSERT_FALSE(messages.empty());
    // Only the first message is compared, which leaves room for one call to report more than once.
    EXPECT_EQ(messages[0], kMovedMessage);
    EXPECT_FALSE(b.IsValid());
    // The program took its diagnostics at the move, so a later error in b must not show up there.
    EXPECT_TRUE(program.Diagnostics().IsEmpty());

    // Assigning to a moved-from builder is reported as well.
    ProgramBuilder other;
    b = std::move(other);
    messages = ices.Take();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0], kMovedMessage);
}

TEST(ProgramBuilderTest, MoveResetsSourceAndResolveOnBuild) {
    ProgramBuilder a;
    // Both settings are changed from their defaults so that the reset in the new builder can be
    // seen.
    a.SetSource(Source{Source::Location{1, 2}});
    a.SetResolveOnBuild(false);
    auto id = a.ID();
    auto* ident = a.Ident(Source{}, "x");
    ProgramBuilder b(std::move(a));
    EXPECT_EQ(b.GetSource(), Source{});
    EXPECT_TRUE(b.ResolveOnBuild());
    EXPECT_EQ(b.ID(), id);
    EXPECT_EQ(b.LastAllocatedNodeID(), ident->node_id);
    EXPECT_EQ(b.Symbols().Get("x"), ident->symbol);
    // The two nodes are the module and the identifier "x".
    EXPECT_EQ(b.ASTNodes().Count(), 2u);

    // Move assignment keeps the destination's own settings.
    ProgramBuilder c;
    // b has this set to true at this point, so a false after the assignment can only be c's own
    // value.
    c.SetResolveOnBuild(false);
    c = std::move(b);
    EXPECT_FALSE(c.ResolveOnBuild());
    EXPECT_EQ(c.ID(), id);
    EXPECT_TRUE(c.IsValid());
}

TEST(ProgramBuilderTest, Wrap) {
    ProgramBuilder b;
    const type::Type* i32 = b.Types().Get<type::I32>();
    b.Func(Source{}, "main", {}, ast::Type{}, {});
    b.Symbols().New("x");
    b.Symbols().New("x");  // x_1; the counter for "x" is now 1
    // Occupies the name that New("x") would try next. With x, x_1 and x_2 taken, the next
    // generated name has to be x_3.
    b.Symbols().Register("x_2");
    Program program(std::move(b));
    ASSERT_TRUE(program.IsValid());
    auto last = program.HighestNodeID().value;

    ProgramBuilder w1 = ProgramBuilder::Wrap(&program);
    EXPECT_EQ(w1.ID(), program.ID());
    // The wrapping builder makes a module node of its own, numbered right after the program's
    // highest id, so "y" then gets last + 2.
    EXPECT_EQ(w1.AST().node_id.value, last + 1);
    EXPECT_EQ(w1.Ident(Source{}, "y")->node_id.value, last + 2);
    // The same pointer comes back, so types from the program can be compared by address with types
    // from the wrapper.
    EXPECT_EQ(w1.Types().Get<type::I32>(), i32);
    EXPECT_EQ(w1.AST().GlobalDeclarations().Length(), 1u);
    EXPECT_EQ(w1.Symbols().Get("main"), program.Symbols().Get("main"));
    EXPECT_EQ(w1.Symbols().New("x").Name(), "x_3");

    // A second wrap does not see the names of the first.
    ProgramBuilder w2 = ProgramBuilder::Wrap(&program);
    EXPECT_FALSE(w2.Symbols().Get("y").IsValid());
    EXPECT_EQ(w2.Symbols().New("x").Name(), "x_3");
    // Names made in a wrapper stay there; the wrapped program's symbol table is left as it was.
    EXPECT_FALSE(program.Symbols().Get("x_3").IsValid());
}

TEST(ProgramBuilderTest, TypeNames) {
    ProgramBuilder b;
    Source src{Source::Location{5, 5}};
    // Differs from src, so the checks can tell an explicit Source from the current one.
    b.SetSource(Source{Source::Location{1, 1}});

    auto mat = b.ty.mat(src, b.ty.f32(), 4, 2);
    EXPECT_EQ(NameOf(mat), "mat4x2");
    EXPECT_EQ(mat.expr->source, src);

    auto vec = b.ty.vec2<f32>(src);
    EXPECT_EQ(NameOf(vec), "vec2");
    EXPECT_EQ(vec.expr->source, src);
    ASSERT_EQ(ArgsOf(vec).Length(), 1u);
    // The f32 inside is made by the helper itself and gets the current Source; src applies to the
    // outer vec2.
    EXPECT_EQ(ArgsOf(vec)[0]->source, b.GetSource());

    auto ptr2 =
        b.ty.ptr(src, b.ty.i32(), builtin::AddressSpace::kFunction, builtin::Access::kUndefined);
    auto ptr3 =
        b.ty.ptr(src, b.ty.i32(), builtin::AddressSpace::kStorage, builtin::Access::kReadWrite);
    // An undefined access is left out of the list and not stored as a null argument, giving two
    // arguments instead of three.
    EXPECT_EQ(ArgsOf(ptr2).Length(), 2u);
    EXPECT_EQ(ArgsOf(ptr3).Length(), 3u);

    auto arr = b.ty.array(src, b.ty.i32(), 4u);
    ASSERT_EQ(ArgsOf(arr).Length(), 2u);
    auto* count = ArgsOf(arr)[1]->As<ast::IntLiteralExpression>();
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->value, 4);
    EXPECT_EQ(count->suffix, ast::IntLiteralExpression::Suffix::kU);

    auto storage = b.ty.storage_texture(src, type::TextureDimension::k2dArray,
                                        builtin::TexelFormat::kRgba8Unorm, builtin::Access::kWrite);
    EXPECT_EQ(NameOf(storage), "texture_storage_2d_array");
    EXPECT_EQ(NameOf(b.ty.depth_texture(src, type::TextureDimension::kCubeArray)),
              "texture_depth_cube_array");
    EXPECT_EQ(NameOf(b.ty.sampler(src, type::SamplerKind::kComparisonSampler)),
              "sampler_comparison");

    auto bool1 = b.ty.bool_();
    auto bool2 = b.ty.bool_();
    // Every call makes a new expression, so two uses of one type must be compared by symbol and
    // not by pointer.
    EXPECT_NE(bool1.expr, bool2.expr);
    EXPECT_EQ(bool1.expr->identifier->symbol, bool2.expr->identifier->symbol);
    EXPECT_TRUE(b.IsValid());
}

// Runs a table of bad arguments, one per type helper, and expects exactly one internal error and
// an empty type from each.
TEST(ProgramBuilderTest, InvalidTypeArguments) {
    // The internal error is raised on purpose and checked in its list
    ::vesk::test::ExpectedIces expected_ices;
    using Dim = type::TextureDimension;
    struct Case {
        const char* message;
        std::function<ast::Type(ProgramBuilder&)> make;
    };
    // Messages are matched in full, so the double space in the storage texture text and the space
    // at the end of the sampler kind text count.
    const Case cases[] = {
        {"invalid matrix dimensions 5x2",
         [](ProgramBuilder& b) { return b.ty.mat(Source{}, b.ty.f32(), 5, 2); }},
        {"invalid vector width 1",
         [](ProgramBuilder& b) { return b.ty.vec(Source{}, b.ty.f32(), 1); }},
        {"invalid storage_texture  dimensions: cube",
         [](ProgramBuilder& b) {
             return b.ty.storage_texture(Source{}, Dim::kCube, builtin::TexelFormat::kR32Float,
                                         builtin::Access::kRead);
         }},
        {"invalid depth_texture dimensions: 3d",
         [](ProgramBuilder& b) { return b.ty.depth_texture(Source{}, Dim::k3d); }},
        {"invalid sampled_texture dimensions: None",
         [](ProgramBuilder& b) { return b.ty.sampled_texture(Source{}, Dim::kNone, b.ty.f32()); }},
        {"invalid multisampled_texture dimensions: 1d",
         [](ProgramBuilder& b) {
             return b.ty.multisampled_texture(Source{}, Dim::k1d, b.ty.f32());
         }},
        {"invalid depth_multisampled_texture dimensions: cube_array",
         [](ProgramBuilder& b) {
             return b.ty.depth_multisampled_texture(Source{}, Dim::kCubeArray);
         }},
        {"invalid sampler kind ",
         [](ProgramBuilder& b) {
             return b.ty.sampler(Source{}, static_cast<type::SamplerKind>(7));
         }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.message);
        // A fresh builder per case keeps the diagnostic count at 1 and stops an earlier error from
        // making a later case invalid.
        ProgramBuilder b;
        auto type = c.make(b);
        // A rejected type comes back empty, so callers can test expr for null.
        EXPECT_EQ(type.expr, nullptr);
        ASSERT_EQ(b.Diagnostics().Count(), 1u);
        EXPECT_EQ(b.Diagnostics()[0].severity, diag::Severity::kInternalCompilerError);
        EXPECT_EQ(b.Diagnostics()[0].system, diag::System::ProgramBuilder);
        EXPECT_EQ(b.Diagnostics()[0].message, c.message);
        EXPECT_FALSE(b.IsValid());
    }
}

TEST(ProgramBuilderTest, CreateComposite) {
    ProgramBuilder b;
    const type::Type* i32 = b.Types().Get<type::I32>();
    const type::Type* vec3 = b.Types().Get<type::Vector>(i32, 3u);
    const type::Type* vec2 = b.Types().Get<type::Vector>(i32, 2u);
    auto* zero = b.create<constant::Scalar<vesk::i32>>(i32, vesk::i32(0));
    auto* one = b.create<constant::Scalar<vesk::i32>>(i32, vesk::i32(1));
    // Created by a separate call with the same value as one, to test that equal elements are
    // recognised.
    auto* other_one = b.create<constant::Scalar<vesk::i32>>(i32, vesk::i32(1));

    utils::Vector<const constant::Value*, 3> ones{one, other_one, one};
    // Three equal elements, 1, 1 and 1, collapse to a Splat that keeps a count and the first
    // element instead of a list.
    auto* splat = As<constant::Splat>(CreateComposite(b, vec3, ones));
    ASSERT_NE(splat, nullptr);
    EXPECT_EQ(splat->count, 3u);
    EXPECT_EQ(splat->element, one);

    utils::Vector<const constant::Value*, 2> mixed{zero, one};
    auto* composite = As<constant::Composite>(CreateComposite(b, vec2, mixed));
    ASSERT_NE(composite, nullptr);
    // The elements 0 and 1 differ, so a Composite is made: the 1 rules out all_zero and the 0 sets
    // any_zero.
    EXPECT_FALSE(composite->all_zero);
    EXPECT_TRUE(composite->any_zero);

    // With no elements there is nothing to take a value from, and the result is null whatever the
    // type.
    EXPECT_EQ(CreateComposite(b, vec2, utils::Vector<const constant::Value*, 1>{}), nullptr);
    // One null among valid elements makes the whole result null, so a failed element carries
    // through to the composite.
    utils::Vector<const constant::Value*, 3> with_null{one, nullptr, one};
    EXPECT_EQ(CreateComposite(b, vec3, with_null), nullptr);
}

}  // namespace
}  // namespace vesk
