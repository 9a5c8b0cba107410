#include "vesk/sem/value_expression.h"

#include "vesk/builtin/access.h"
#include "vesk/constant/scalar.h"
#include "vesk/sem/builtin_enum_expression.h"
#include "vesk/sem/index_accessor_expression.h"
#include "vesk/sem/load.h"
#include "vesk/sem/materialize.h"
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
    const type::Type* I32() { return Types().Get<type::I32>(); }
    const type::Type* RefI32() {
        return Types().Get<type::Reference>(I32(), builtin::AddressSpace::kFunction,
                                            builtin::Access::kReadWrite);
    }
};

TEST_F(SemValueExpressionTest, ConstructionChecksRunInOrder) {
    auto* c = create<constant::Scalar<f32>>(Types().Get<type::F32>(), f32(1.0f));
    // Null type, a constant without the constant stage, and a constant of another type: all
    // three checks fail, in this order.
    create<ValueExpression>(Expr("a"), nullptr, EvaluationStage::kRuntime, nullptr, c, false);
    ASSERT_EQ(Ices().size(), 3u);
    EXPECT_EQ(Ices()[0], "VESK_ASSERT(Semantic, type_)");
    EXPECT_EQ(
        Ices()[1],
        "VESK_ASSERT(Semantic, (constant != nullptr) == (stage == EvaluationStage::kConstant))");
    EXPECT_EQ(Ices()[2], "VESK_ASSERT(Semantic, type_ == constant->Type())");

    Ices().clear();
    // The constant stage without a constant.
    create<ValueExpression>(Expr("b"), I32(), EvaluationStage::kConstant, nullptr, nullptr, false);
    ASSERT_EQ(Ices().size(), 1u);
    EXPECT_EQ(
        Ices()[0],
        "VESK_ASSERT(Semantic, (constant != nullptr) == (stage == EvaluationStage::kConstant))");

    Ices().clear();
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
    auto* ref_mat = create<ValueExpression>(Expr("m"), RefI32(), EvaluationStage::kRuntime, nullptr,
                                            nullptr, false);
    auto* mat_of_ref = create<Materialize>(ref_mat, nullptr, RefI32(), nullptr);
    auto* load_of_mat = create<Load>(mat_of_ref, nullptr);
    EXPECT_EQ(load_of_mat->Unwrap(), mat_of_ref);
    EXPECT_TRUE(Ices().empty());
}

TEST_F(SemValueExpressionTest, LoadOfANonReferenceIsAnInternalError) {
    auto* value = create<ValueExpression>(Expr("v"), I32(), EvaluationStage::kRuntime, nullptr,
                                          nullptr, false);
    auto* load = create<Load>(value, nullptr);
    ASSERT_EQ(Ices().size(), 1u);
    EXPECT_EQ(Ices()[0], "VESK_ASSERT(Semantic, ref->Type()->Is<type::Reference>())");
    EXPECT_EQ(load->Type(), I32());
}

TEST_F(SemValueExpressionTest, OtherExpressionKinds) {
    auto* e = create<BuiltinEnumExpression<builtin::Access>>(Expr("read"), nullptr,
                                                             builtin::Access::kRead);
    EXPECT_EQ(e->Value(), builtin::Access::kRead);
    EXPECT_TRUE(e->Is<BuiltinEnumExpressionBase>());
    EXPECT_FALSE(e->Is<ValueExpression>());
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

}  // namespace
}  // namespace vesk::sem
