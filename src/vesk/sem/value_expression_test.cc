/*
 * Builds value expressions, loads, materializations and related nodes directly and checks what
 * each one reports. A failed internal check is recorded as a string in Ices(), so the tests read
 * that list to prove that a check fired or, when it is empty, that none did. The parameterized
 * test at the end sends one set of fields through construction, changes of behaviours and
 * wrapping, and compares them again along the way.
 */
#include "vesk/sem/value_expression.h"

#include "vesk/builtin/access.h"
#include "vesk/constant/scalar.h"
#include "vesk/sem/builtin_enum_expression.h"
#include "vesk/sem/index_accessor_expression.h"
#include "vesk/sem/load.h"
#include "vesk/sem/materialize.h"
#include "vesk/sem/statement.h"
#include "vesk/sem/test_support.h"
#include "vesk/sem/variable.h"
#include "vesk/type/abstract_int.h"
#include "vesk/type/f32.h"
#include "vesk/type/i32.h"
#include "vesk/type/reference.h"

namespace vesk::sem {
namespace {

class SemValueExpressionTest : public SemTest {
  protected:
    // The tests compare types by pointer, so they rely on repeated requests with the same
    // arguments yielding the same object.
    const type::Type* I32() { return Types().Get<type::I32>(); }
    const type::Type* RefI32() {
        return Types().Get<type::Reference>(I32(), builtin::AddressSpace::kFunction,
                                            builtin::Access::kReadWrite);
    }
};

// A failed check does not stop construction, which is why one bad node can produce three messages.
// The constant has type f32, so it also differs from the null type.
TEST_F(SemValueExpressionTest, ConstructionChecksRunInOrder) {
    auto* c = create<constant::Scalar<f32>>(Types().Get<type::F32>(), f32(1.0f));
    // Null type, a constant without the constant stage, and a constant of another type: all
    // three checks fail, in this order.
    create<ValueExpression>(Expr("a"), nullptr, EvaluationStage::kRuntime, nullptr, c, false);
    ASSERT_EQ(Ices().size(), 3u);
    EXPECT_EQ(Ices()[0], "VESK_ASSERT(Semantic, type_)");
    // A constant is present, so the left side is true, while kRuntime makes the right side false.
    EXPECT_EQ(
        Ices()[1],
        "VESK_ASSERT(Semantic, (constant != nullptr) == (stage == EvaluationStage::kConstant))");
    EXPECT_EQ(Ices()[2], "VESK_ASSERT(Semantic, type_ == constant->Type())");

    Ices().clear();
    // The constant stage without a constant.
    create<ValueExpression>(Expr("b"), I32(), EvaluationStage::kConstant, nullptr, nullptr, false);
    ASSERT_EQ(Ices().size(), 1u);
    // Now the left side is false and the right side true. The type comparison adds no message, as
    // there is no constant whose type could be compared.
    EXPECT_EQ(
        Ices()[0],
        "VESK_ASSERT(Semantic, (constant != nullptr) == (stage == EvaluationStage::kConstant))");

    Ices().clear();
    // The same constant passes once type and stage agree with it. The side-effects flag is
    // independent of the stage: a constant expression may carry it.
    auto* ok = create<ValueExpression>(Expr("c"), Types().Get<type::F32>(),
                                       EvaluationStage::kConstant, nullptr, c, true);
    EXPECT_TRUE(Ices().empty());
    EXPECT_EQ(ok->ConstantValue(), c);
    EXPECT_TRUE(ok->HasSideEffects());
    EXPECT_EQ(ok->RootIdentifier(), nullptr);
    EXPECT_EQ(ok->Behaviors(), Behaviors(Behavior::kNext));
}

TEST_F(SemValueExpressionTest, LoadAndMaterialize) {
    auto* var = create<LocalVariable>(nullptr, RefI32(), EvaluationStage::kRuntime,
                                      builtin::AddressSpace::kFunction, builtin::Access::kReadWrite,
                                      nullptr, nullptr);
    auto* decl = Expr("v");
    // The side-effects flag and the root variable are set so that the load below has something to
    // take over; with false and null, a load that dropped them would still pass.
    auto* ref = create<ValueExpression>(decl, RefI32(), EvaluationStage::kRuntime, nullptr, nullptr,
                                        true, var);
    auto* load = create<Load>(ref, nullptr);
    EXPECT_EQ(load->Type(), I32());
    EXPECT_EQ(load->Stage(), EvaluationStage::kRuntime);
    EXPECT_EQ(load->ConstantValue(), nullptr);
    EXPECT_EQ(load->Declaration(), decl);
    EXPECT_EQ(load->RootIdentifier(), var);
    EXPECT_TRUE(load->HasSideEffects());
    EXPECT_EQ(load->Reference(), ref);
    EXPECT_TRUE(Ices().empty());

    auto* ai = Types().Get<type::AbstractInt>();
    auto* abstract = create<ValueExpression>(Expr("a"), ai, EvaluationStage::kConstant, nullptr,
                                             create<constant::Scalar<AInt>>(ai, AInt(1)), true);
    // The stage comes from the constant argument, not from the operand: without one the result is
    // kNotEvaluated although `abstract` is at the constant stage. The side-effects flag is not
    // taken over either, as `abstract` was made with true.
    auto* none = create<Materialize>(abstract, nullptr, I32(), nullptr);
    EXPECT_EQ(none->Stage(), EvaluationStage::kNotEvaluated);
    EXPECT_FALSE(none->HasSideEffects());
    auto* c = create<constant::Scalar<i32>>(I32(), i32(1));
    auto* mat = create<Materialize>(abstract, nullptr, I32(), c);
    EXPECT_EQ(mat->Stage(), EvaluationStage::kConstant);
    EXPECT_EQ(mat->ConstantValue(), c);
    EXPECT_EQ(mat->Expr(), abstract);
    EXPECT_TRUE(Ices().empty());

    // Unwrapping removes one level only.
    EXPECT_EQ(mat->UnwrapMaterialize(), abstract);
    EXPECT_EQ(mat->UnwrapLoad(), mat);
    EXPECT_EQ(mat->Unwrap(), abstract);
    EXPECT_EQ(load->UnwrapLoad(), ref);
    EXPECT_EQ(load->UnwrapMaterialize(), load);
    EXPECT_EQ(load->Unwrap(), ref);
    EXPECT_EQ(ref->Unwrap(), ref);
    // The operand has a reference type, and so does the materialization around it, because the
    // load checks that its operand's type is a reference.
    auto* ref_mat = create<ValueExpression>(Expr("m"), RefI32(), EvaluationStage::kRuntime, nullptr,
                                            nullptr, false);
    auto* mat_of_ref = create<Materialize>(ref_mat, nullptr, RefI32(), nullptr);
    auto* load_of_mat = create<Load>(mat_of_ref, nullptr);
    // Two wrappers lie around `ref_mat`, and Unwrap takes off just the load; reaching `ref_mat`
    // would take a second call.
    EXPECT_EQ(load_of_mat->Unwrap(), mat_of_ref);
    EXPECT_TRUE(Ices().empty());
}

TEST_F(SemValueExpressionTest, LoadOfANonReferenceIsAnInternalError) {
    auto* value = create<ValueExpression>(Expr("v"), I32(), EvaluationStage::kRuntime, nullptr,
                                          nullptr, false);
    auto* load = create<Load>(value, nullptr);
    ASSERT_EQ(Ices().size(), 1u);
    EXPECT_EQ(Ices()[0], "VESK_ASSERT(Semantic, ref->Type()->Is<type::Reference>())");
    // The node still exists after the failed check, and with no reference to strip it keeps the
    // operand's type.
    EXPECT_EQ(load->Type(), I32());
}

TEST_F(SemValueExpressionTest, OtherExpressionKinds) {
    auto* e = create<BuiltinEnumExpression<builtin::Access>>(Expr("read"), nullptr,
                                                             builtin::Access::kRead);
    EXPECT_EQ(e->Value(), builtin::Access::kRead);
    EXPECT_TRUE(e->Is<BuiltinEnumExpressionBase>());
    EXPECT_FALSE(e->Is<ValueExpression>());
    // The recorded name includes the template argument with its full namespace, so instantiations
    // for different enums can be told apart.
    EXPECT_STREQ(e->TypeInfo().name, "vesk::sem::BuiltinEnumExpression<vesk::builtin::Access>");

    auto* obj = create<ValueExpression>(Expr("a"), I32(), EvaluationStage::kRuntime, nullptr,
                                        nullptr, false);
    auto* idx = create<ValueExpression>(Expr("i"), I32(), EvaluationStage::kRuntime, nullptr,
                                        nullptr, false);
    auto* access = create<IndexAccessorExpression>(Expr("x"), I32(), EvaluationStage::kRuntime, obj,
                                                   idx, nullptr, nullptr, false);
    EXPECT_EQ(access->Object(), obj);
    EXPECT_EQ(access->Index(), idx);
    EXPECT_TRUE(Ices().empty());
}

// A value expression keeps its stage, side-effects flag and behaviours in the low bits of its
// pointers. Every combination reads back as made, and changing the behaviours or wrapping the
// expression keeps the other fields.
struct PackedFieldsCase {
    EvaluationStage stage;
    bool has_side_effects;
    bool with_root;
    bool with_statement;
};

class SemValueExpressionPackedTest : public SemValueExpressionTest,
                                     public testing::WithParamInterface<PackedFieldsCase> {};

TEST_P(SemValueExpressionPackedTest, FieldsReadBackAsMade) {
    const PackedFieldsCase& p = GetParam();
    auto* var = create<LocalVariable>(nullptr, RefI32(), EvaluationStage::kRuntime,
                                      builtin::AddressSpace::kFunction, builtin::Access::kReadWrite,
                                      nullptr, nullptr);
    const Statement* stmt =
        p.with_statement ? create<Statement>(nullptr, nullptr, nullptr) : nullptr;
    const Variable* root = p.with_root ? var : nullptr;
    // The constructor requires a constant exactly at the constant stage; any other pairing would
    // record an error and fail the final check that Ices() is empty.
    const constant::Value* value = p.stage == EvaluationStage::kConstant
                                       ? create<constant::Scalar<i32>>(I32(), i32(7))
                                       : nullptr;
    auto* e =
        create<ValueExpression>(Expr("e"), I32(), p.stage, stmt, value, p.has_side_effects, root);
    // Leaves out the behaviours, which the loop below changes on purpose, so it can be called
    // after each change to show that the rest is untouched.
    auto check_fields = [&](const ValueExpression* x) {
        EXPECT_EQ(x->Type(), I32());
        EXPECT_EQ(x->Stage(), p.stage);
        EXPECT_EQ(x->ConstantValue(), value);
        EXPECT_EQ(x->HasSideEffects(), p.has_side_effects);
        EXPECT_EQ(x->RootIdentifier(), root);
        EXPECT_EQ(x->Stmt(), stmt);
    };
    check_fields(e);
    EXPECT_EQ(e->Behaviors(), Behaviors(Behavior::kNext));

    auto* other = create<ValueExpression>(Expr("o"), I32(), EvaluationStage::kRuntime, nullptr,
                                          nullptr, false);
    // Four behaviour bits give 16 masks, from the empty set to 0b1111, so a bit that spilled into
    // a neighbouring field would show in check_fields.
    for (uint64_t mask = 0; mask < 16; mask++) {
        SCOPED_TRACE(mask);
        e->SetBehaviors(Behaviors::FromMask(mask));
        EXPECT_EQ(e->Behaviors().Mask(), mask);
        check_fields(e);

        // Copies and unions of behaviours.
        other->SetBehaviors(Behaviors::FromMask(0));
        // `other` is emptied first because it may still hold bits of the previous pass, which
        // could hide a copy that merely added bits.
        other->SetBehaviorsOf(e);
        EXPECT_EQ(other->Behaviors().Mask(), mask);
        other->SetBehaviors(Behaviors::FromMask(0b0101));
        // The target is also an operand, so its old bits must survive into the union: mask 0b0010
        // gives 0b0111.
        other->SetBehaviorsOf(other, e);
        EXPECT_EQ(other->Behaviors().Mask(), mask | 0b0101);
        e->SetBehaviorsOf(e, other);
        EXPECT_EQ(e->Behaviors().Mask(), mask | 0b0101);
        check_fields(e);
        // Restores the mask, since the materialization below is compared with `mask` and not with
        // the union.
        e->SetBehaviors(Behaviors::FromMask(mask));

        // A materialization wraps the expression: it takes its root variable and behaviours, and
        // keeps its own stage and constant.
        auto* mat = create<Materialize>(e, nullptr, I32(), value);
        EXPECT_EQ(mat->RootIdentifier(), root);
        EXPECT_EQ(mat->Behaviors().Mask(), mask);
        EXPECT_EQ(mat->ConstantValue(), value);
        EXPECT_EQ(mat->Stage(),
                  value ? EvaluationStage::kConstant : EvaluationStage::kNotEvaluated);
        EXPECT_FALSE(mat->HasSideEffects());
    }

    // A load of a reference takes the reference's root variable, behaviours and side effects.
    auto* ref = create<ValueExpression>(Expr("r"), RefI32(), EvaluationStage::kRuntime, stmt,
                                        nullptr, p.has_side_effects, root);
    // Differs from the default of kNext alone, so a load that kept its own default would fail
    // below.
    ref->SetBehaviors(Behaviors(Behavior::kBreak, Behavior::kNext));
    auto* load = create<Load>(ref, stmt);
    EXPECT_EQ(load->RootIdentifier(), root);
    EXPECT_EQ(load->Behaviors(), Behaviors(Behavior::kBreak, Behavior::kNext));
    EXPECT_EQ(load->HasSideEffects(), p.has_side_effects);
    EXPECT_EQ(load->Stage(), EvaluationStage::kRuntime);
    EXPECT_EQ(load->Stmt(), stmt);
    EXPECT_EQ(load->Type(), I32());
    EXPECT_TRUE(Ices().empty());
}

// A selection, not all 32 combinations of these four stages and three flags, but each stage occurs
// and each flag takes both values. The last case is a runtime expression with a root and neither
// side effects nor a statement.
INSTANTIATE_TEST_SUITE_P(
    SemValueExpression,
    SemValueExpressionPackedTest,
    testing::Values(PackedFieldsCase{EvaluationStage::kNotEvaluated, false, false, false},
                    PackedFieldsCase{EvaluationStage::kConstant, true, true, true},
                    PackedFieldsCase{EvaluationStage::kConstant, false, false, true},
                    PackedFieldsCase{EvaluationStage::kOverride, true, false, false},
                    PackedFieldsCase{EvaluationStage::kRuntime, true, true, true},
                    PackedFieldsCase{EvaluationStage::kRuntime, false, true, false}));

}  // namespace
}  // namespace vesk::sem
