/*
 * Tests attribute nodes and some nodes used with them: their names, the asserts in their
 * constructors and what cloning keeps. Source nodes are made in the builder b; a clone test then
 * turns b into a program and copies from it into dst, so the source nodes have to be complete
 * before that. Failed asserts are collected by an IceRecorder, and taking its messages also
 * empties it. Node ids grow in order of creation, so comparing them shows which child was cloned
 * first.
 */
#include <string>
#include <vector>
#include "vesk/clone_context.h"

#include "vesk/ast/binding_attribute.h"
#include "vesk/ast/builtin_attribute.h"
#include "vesk/ast/diagnostic_attribute.h"
#include "vesk/ast/diagnostic_control.h"
#include "vesk/ast/diagnostic_directive.h"
#include "vesk/ast/diagnostic_rule_name.h"
#include "vesk/ast/disable_validation_attribute.h"
#include "vesk/ast/enable.h"
#include "vesk/ast/extension.h"
#include "vesk/ast/group_attribute.h"
#include "vesk/ast/id_attribute.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/interpolate_attribute.h"
#include "vesk/ast/invariant_attribute.h"
#include "vesk/ast/location_attribute.h"
#include "vesk/ast/must_use_attribute.h"
#include "vesk/ast/stage_attribute.h"
#include "vesk/ast/stride_attribute.h"
#include "vesk/ast/struct_member_align_attribute.h"
#include "vesk/ast/struct_member_offset_attribute.h"
#include "vesk/ast/struct_member_size_attribute.h"
#include "vesk/ast/templated_identifier.h"
#include "vesk/ast/test_support.h"
#include "vesk/ast/workgroup_attribute.h"
#include "vesk/utils/string_stream.h"

namespace vesk::ast {
namespace {

using AstAttributeTest = AstTest;

TEST_F(AstAttributeTest, Names) {
    // One literal can serve as the argument of many rows, because the table is read only for names
    // and nothing in it is resolved or cloned.
    auto* e = b.Expr(Source{}, 1);
    const std::pair<const Attribute*, const char*> cases[] = {
        {b.create<StageAttribute>(Source{}, PipelineStage::kCompute), "stage"},
        {b.create<MustUseAttribute>(Source{}), "must_use"},
        {b.create<LocationAttribute>(Source{}, e), "location"},
        {b.create<BindingAttribute>(Source{}, e), "binding"},
        {b.create<GroupAttribute>(Source{}, e), "group"},
        {b.create<InvariantAttribute>(Source{}), "invariant"},
        {b.create<WorkgroupAttribute>(Source{}, e, nullptr, nullptr), "workgroup_size"},
        {b.create<StructMemberOffsetAttribute>(Source{}, e), "offset"},
        {b.create<StructMemberAlignAttribute>(Source{}, e), "align"},
        {b.create<StructMemberSizeAttribute>(Source{}, e), "size"},
        {b.create<StrideAttribute>(Source{}, 16u), "stride"},
        {b.create<IdAttribute>(Source{}, e), "id"},
        {b.create<BuiltinAttribute>(Source{}, Name("position")), "builtin"},
        {b.create<InterpolateAttribute>(Source{}, Name("flat"), nullptr), "interpolate"},
        {b.create<DisableValidationAttribute>(ValidationKind::kIgnoreStride), "internal"},
    };
    for (auto& [attr, name] : cases) {
        // The class name in the message tells which row failed, as each row reports the same line.
        EXPECT_EQ(attr->Name(), name) << attr->TypeInfo().name;
    }
}

TEST_F(AstAttributeTest, DisableValidationInternalNames) {
    const char* names[] = {
        "disable_validation__function_has_no_body",
        "disable_validation__binding_point_collision",
        "disable_validation__ignore_address_space",
        "disable_validation__entry_point_parameter",
        "disable_validation__function_parameter",
        "disable_validation__ignore_stride",
        "disable_validation__ignore_invalid_pointer_argument",
        "disable_validation__ignore_pointer_aliasing",
        "disable_validation__ignore_struct_member",
        "<invalid>",
    };
    // The index doubles as the enum value, so the list has to keep the order of ValidationKind.
    // The last row, index 9, stands for a value with no name of its own and expects the fallback
    // text.
    for (uint32_t kind = 0; kind < std::size(names); kind++) {
        auto* attr = b.create<DisableValidationAttribute>(static_cast<ValidationKind>(kind));
        EXPECT_EQ(attr->InternalName(), names[kind]) << kind;
        // The public name is the same for each kind; only the internal name tells them apart.
        EXPECT_EQ(attr->Name(), "internal");
    }
}

TEST_F(AstAttributeTest, InternalAttributeClonesWithoutSource) {
    // Gives the builder a current source that the attribute could wrongly pick up. The attribute
    // takes no source argument, and its range has to stay the default one.
    b.SetSource(At(4, 2));
    auto* attr = b.create<DisableValidationAttribute>(ValidationKind::kFunctionParameter);
    EXPECT_EQ(attr->source.range, Source{}.range);
    // The same trap on the destination side, with another position, so that a range taken over
    // while cloning would show up.
    dst.SetSource(At(9, 9));
    dst.Expr(Source{}, 1);  // takes node id 1 in the destination
    auto* out = CloneIntoDst(attr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->validation, ValidationKind::kFunctionParameter);
    EXPECT_EQ(out->source.range, Source{}.range);
    // The next id after the literal's 1, so the clone created no other node ahead of itself.
    EXPECT_EQ(out->node_id.value, 2u);
    EXPECT_TRUE(out->dependencies.IsEmpty());
}

TEST_F(AstAttributeTest, DiagnosticRuleName) {
    IceRecorder ice;
    auto* with_category =
        b.create<DiagnosticRuleName>(Source{}, b.Ident("quorvane"), b.Ident("unreachable_code"));
    auto* plain = b.create<DiagnosticRuleName>(Source{}, b.Ident("derivative_uniformity"));
    EXPECT_EQ(with_category->String(), "quorvane.unreachable_code");
    EXPECT_EQ(plain->String(), "derivative_uniformity");
    // Confirms that the two well-formed names raise nothing and leaves the recorder empty for the
    // malformed ones below.
    EXPECT_TRUE(ice.Take().empty());

    auto* templated =
        b.TemplatedIdent(Source{}, "t", utils::Vector<const Expression*, 1>{Name("T")});
    // The assert is only recorded here, so the node still exists afterwards and its text must be
    // empty rather than read through the null name.
    auto* unnamed = b.create<DiagnosticRuleName>(Source{}, nullptr);
    EXPECT_EQ(unnamed->String(), "");
    b.create<DiagnosticRuleName>(Source{}, templated, b.Ident("n"));
    b.create<DiagnosticRuleName>(Source{}, b.Ident("c"), templated);
    // One message for each malformed node, in order of creation: missing name, templated category,
    // templated name. The missing name is not reported a second time by the templated check.
    EXPECT_EQ(ice.Take(), (std::vector<std::string>{
                              "VESK_ASSERT(AST, name != nullptr)",
                              "VESK_ASSERT(AST, !category->Is<TemplatedIdentifier>())",
                              "VESK_ASSERT(AST, !name->Is<TemplatedIdentifier>())",
                          }));
}

TEST_F(AstAttributeTest, DiagnosticRuleNameClonesNameBeforeCategory) {
    auto* with_category =
        b.create<DiagnosticRuleName>(Source{}, b.Ident("quorvane"), b.Ident("unreachable_code"));
    auto* plain = b.create<DiagnosticRuleName>(Source{}, b.Ident("derivative_uniformity"));
    auto* directive = b.create<DiagnosticDirective>(
        At(1, 1), DiagnosticControl(builtin::DiagnosticSeverity::kOff, plain));
    // Must come before the move, because the setting travels with the builder. The loose nodes are
    // then cloned from a program that was not resolved.
    b.SetResolveOnBuild(false);
    program = std::make_unique<Program>(std::move(b));
    CloneContext ctx(&dst, program.get());

    auto* out = ctx.Clone(with_category);
    ASSERT_NE(out->category, nullptr);
    // The ids must rise from name to category to the rule name itself, although the text prints
    // the category first.
    EXPECT_LT(out->name->node_id.value, out->category->node_id.value);
    EXPECT_LT(out->category->node_id.value, out->node_id.value);
    EXPECT_EQ(out->String(), "quorvane.unreachable_code");

    // The rule name is reached through the control held by the directive, so this checks that
    // cloning follows it and that a missing category stays null.
    auto* out_directive = ctx.Clone(directive);
    ASSERT_NE(out_directive->control.rule_name, nullptr);
    EXPECT_EQ(out_directive->control.rule_name->category, nullptr);
    EXPECT_EQ(out_directive->control.rule_name->String(), "derivative_uniformity");
    EXPECT_EQ(out_directive->control.severity, builtin::DiagnosticSeverity::kOff);
    EXPECT_LT(out_directive->control.rule_name->node_id.value, out_directive->node_id.value);
}

TEST_F(AstAttributeTest, DiagnosticControlWithoutRule) {
    IceRecorder ice;
    DiagnosticControl control(builtin::DiagnosticSeverity::kError, nullptr);
    EXPECT_EQ(ice.Take(), std::vector<std::string>{"VESK_ASSERT(AST, rule != nullptr)"});
    // Unlike the constructor above, default construction may leave the rule null. The recorder was
    // just emptied, so the last check covers this object alone.
    DiagnosticControl defaulted;
    EXPECT_EQ(defaulted.severity, builtin::DiagnosticSeverity::kUndefined);
    EXPECT_EQ(defaulted.rule_name, nullptr);
    EXPECT_TRUE(ice.Take().empty());
}

TEST_F(AstAttributeTest, BuiltinAttributeStrictCheck) {
    IceRecorder ice;
    // A second builder has a program id of its own, which makes its expression foreign to b.
    ProgramBuilder other;
    b.create<BuiltinAttribute>(Source{}, nullptr);
    b.create<BuiltinAttribute>(Source{}, other.Expr(other.Ident("position")));
    b.create<BuiltinAttribute>(Source{}, Name("position"));
    // The strict check treats null as a mismatch too, so the missing builtin and the foreign one
    // give the same message. The third attribute is well formed and adds none.
    EXPECT_EQ(ice.Take(), (std::vector<std::string>{
                              "VESK_ASSERT_PROGRAM_IDS_EQUAL(AST,b, program_id)",
                              "VESK_ASSERT_PROGRAM_IDS_EQUAL(AST,b, program_id)",
                          }));
}

TEST_F(AstAttributeTest, CloneKeepsOptionalChildrenNull) {
    auto* wg = b.create<WorkgroupAttribute>(Source{}, b.Expr(Source{}, 64), nullptr, nullptr);
    auto* interp = b.create<InterpolateAttribute>(Source{}, Name("flat"), nullptr);
    auto* stage = b.create<StageAttribute>(Source{}, PipelineStage::kFragment);
    auto* stride = b.create<StrideAttribute>(Source{}, 12u);
    b.SetResolveOnBuild(false);
    program = std::make_unique<Program>(std::move(b));
    // One context serves all four clones, since b can be moved into a program only once.
    CloneContext ctx(&dst, program.get());
    auto* out_wg = ctx.Clone(wg);
    EXPECT_NE(out_wg->x, nullptr);
    // Null marks an argument that was not given, and cloning must keep it null rather than fill in
    // a default.
    EXPECT_EQ(out_wg->y, nullptr);
    EXPECT_EQ(out_wg->z, nullptr);
    auto* out_interp = ctx.Clone(interp);
    EXPECT_NE(out_interp->type, nullptr);
    EXPECT_EQ(out_interp->sampling, nullptr);
    EXPECT_EQ(ctx.Clone(stage)->stage, PipelineStage::kFragment);
    EXPECT_EQ(ctx.Clone(stride)->stride, 12u);
}

TEST(AstPipelineStageTest, Printer) {
    auto str = [](PipelineStage stage) {
        utils::StringStream ss;
        ss << stage;
        return ss.str();
    };
    EXPECT_EQ(str(PipelineStage::kNone), "none");
    EXPECT_EQ(str(PipelineStage::kVertex), "vertex");
    EXPECT_EQ(str(PipelineStage::kFragment), "fragment");
    EXPECT_EQ(str(PipelineStage::kCompute), "compute");
    // A value that matches none of the four stages prints nothing, shown here with 3 and -2.
    EXPECT_EQ(str(static_cast<PipelineStage>(3)), "");
    EXPECT_EQ(str(static_cast<PipelineStage>(-2)), "");
}

TEST_F(AstAttributeTest, EnableHasExtension) {
    auto* ext = b.create<Extension>(Source{}, builtin::Extension::kF16);
    auto* enable = b.create<Enable>(Source{}, utils::Vector<const Extension*, 1>{ext});
    auto* empty = b.create<Enable>(Source{}, utils::Vector<const Extension*, 1>{});
    EXPECT_TRUE(enable->HasExtension(builtin::Extension::kF16));
    EXPECT_FALSE(enable->HasExtension(builtin::Extension::kQuorvaneExperimentalDp4A));
    EXPECT_FALSE(empty->HasExtension(builtin::Extension::kF16));
    // The null comes first on purpose: the search has to step over it and still find the extension
    // behind it.
    auto* with_null = b.create<Enable>(Source{}, utils::Vector<const Extension*, 2>{nullptr, ext});
    EXPECT_TRUE(with_null->HasExtension(builtin::Extension::kF16));
    auto* out = CloneIntoDst(enable);
    ASSERT_EQ(out->extensions.Length(), 1u);
    EXPECT_EQ(out->extensions[0]->name, builtin::Extension::kF16);
    // The smaller id shows that the extension was cloned before the node that lists it.
    EXPECT_LT(out->extensions[0]->node_id.value, out->node_id.value);
}

}  // namespace
}  // namespace vesk::ast
