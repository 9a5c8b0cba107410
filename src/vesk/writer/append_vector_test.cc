// Copyright 2026 The vesk Authors

#include "vesk/writer/append_vector.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/sem/call.h"
#include "vesk/sem/value_constructor.h"
#include "vesk/sem/value_conversion.h"
#include "vesk/sem/value_expression.h"
#include "vesk/sem/variable.h"
#include "vesk/type/bool.h"
#include "vesk/type/f32.h"
#include "vesk/type/i32.h"
#include "vesk/type/reference.h"
#include "vesk/type/u32.h"
#include "vesk/type/vector.h"
#include "vesk/writer/wgsl/generator_impl.h"

namespace vesk::writer {
namespace {

/// Builds expressions with the semantic nodes that the resolver would give them.
class AppendVectorTest : public testing::Test {
  protected:
    // These helpers ask the store of `b` for types, so the tests can compare the results by
    // address with the types that AppendVector() obtains from the same builder.
    const type::Type* I32() { return b.Types().Get<type::I32>(); }
    const type::Type* U32() { return b.Types().Get<type::U32>(); }
    const type::Type* F32() { return b.Types().Get<type::F32>(); }
    const type::Type* Bool() { return b.Types().Get<type::Bool>(); }
    const type::Type* Vec(const type::Type* el, uint32_t n) {
        return b.Types().Get<type::Vector>(el, n);
    }
    // Gives the type that an expression naming a function-scope variable has: a reference to the
    // store type `ty`.
    const type::Type* Ref(const type::Type* ty) {
        return b.Types().Get<type::Reference>(ty, builtin::AddressSpace::kFunction,
                                              builtin::Access::kReadWrite);
    }

    /// @returns an identifier expression `name` of type `ty`
    const ast::Expression* Value(const char* name, const type::Type* ty) {
        auto* expr = b.Expr(name);
        // The entry in Sem() is what AppendVector() looks up through GetVal(). The statement and
        // the constant value are null, as the tests need neither.
        b.Sem().Add(expr, b.create<sem::ValueExpression>(expr, ty, sem::EvaluationStage::kRuntime,
                                                         nullptr, nullptr, false));
        return expr;
    }

    /// @returns the value constructor `ty_ast(args...)` of type `ty`
    const ast::Expression* Ctor(ast::Type ty_ast,
                                const type::Type* ty,
                                std::vector<const ast::Expression*> args) {
        utils::Vector<const ast::Expression*, 4> arg_list;
        utils::Vector<const sem::ValueExpression*, 4> arg_sems;
        utils::Vector<const sem::Parameter*, 4> params;
        // Arguments must have been made by Value() or Ctor() first, because their semantic nodes
        // are looked up here and their types are read for the parameters.
        for (const ast::Expression* arg : args) {
            arg_list.Push(arg);
            arg_sems.Push(b.Sem().GetVal(arg));
            // The length before the push is the index of the new parameter, so indices run 0, 1, 2
            // in argument order.
            params.Push(b.create<sem::Parameter>(
                nullptr, static_cast<uint32_t>(params.Length()), b.Sem().GetVal(arg)->Type(),
                builtin::AddressSpace::kUndefined, builtin::Access::kUndefined));
        }
        // An empty `args` gives a call without arguments, which is the zero-value form.
        auto* call = b.Call(Source{}, ty_ast.expr, std::move(arg_list));
        auto* target =
            b.create<sem::ValueConstructor>(ty, std::move(params), sem::EvaluationStage::kRuntime);
        // The target is a ValueConstructor with return type `ty`, which is what AppendVector()
        // checks before it flattens a call.
        b.Sem().Add(call, b.create<sem::Call>(call, target, sem::EvaluationStage::kRuntime,
                                              std::move(arg_sems), nullptr, nullptr, false));
        return call;
    }

    /// @returns the WGSL text of `call`'s declaration
    std::string Text(const sem::Call* call) {
        // The generator gets an empty program because only the one expression is printed, straight
        // from its declaration. `b` is not turned into a program and can go on being used.
        wgsl::GeneratorImpl gen(&empty_);
        utils::StringStream out;
        gen.EmitExpression(out, call->Declaration());
        // A printer error fails the test here, along with its message, instead of showing up only
        // as odd text.
        EXPECT_TRUE(gen.Diagnostics().IsEmpty()) << gen.Diagnostics().Str();
        return out.str();
    }

    /// @returns the friendly names of the parameter types of the call's target
    std::vector<std::string> ParamTypes(const sem::Call* call) {
        std::vector<std::string> names;
        // Parameter types are read from the target and not from the arguments, as the two differ
        // when an argument is a reference.
        for (const sem::Parameter* p : call->Target()->Parameters()) {
            names.push_back(p->Type()->FriendlyName());
        }
        return names;
    }

    ProgramBuilder b;
    // Built from a fresh builder of its own, so `b` keeps its nodes.
    Program empty_{ProgramBuilder{}};
};

TEST_F(AppendVectorTest, VectorAndScalar) {
    // The vector is a plain identifier, not a constructor, so it is passed on as one argument
    // beside the scalar.
    const sem::Call* call = AppendVector(&b, Value("v", Vec(F32(), 2)), Value("x", F32()));
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(Text(call), "vec3<f32>(v, x)");
    EXPECT_EQ(call->Type(), Vec(F32(), 3));
    EXPECT_EQ(ParamTypes(call), (std::vector<std::string>{"vec2<f32>", "f32"}));
    // The new call must be reachable from its declaration, as it would be after resolving.
    EXPECT_EQ(b.Sem().Get(call->Declaration()), call);
}

TEST_F(AppendVectorTest, ScalarOfAnotherTypeIsConverted) {
    // A scalar as first operand counts as one element, so the result is a vec2 of its type u32,
    // and the i32 operand has to be converted.
    const sem::Call* call = AppendVector(&b, Value("s", U32()), Value("i", I32()));
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(Text(call), "vec2<u32>(s, u32(i))");
    ASSERT_EQ(call->Arguments().Length(), 2u);
    auto* conversion = call->Arguments()[1]->As<sem::Call>();
    ASSERT_NE(conversion, nullptr);
    // The inner conversion needs its own entry in Sem(), separate from that of the outer
    // constructor.
    EXPECT_EQ(b.Sem().Get(conversion->Declaration()), conversion);
    auto* target = conversion->Target()->As<sem::ValueConversion>();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->Source(), I32());
    EXPECT_EQ(target->Target(), U32());
    // Both parameters are u32, since the constructor receives the converted value and not the i32.
    EXPECT_EQ(ParamTypes(call), (std::vector<std::string>{"u32", "u32"}));
}

TEST_F(AppendVectorTest, ZeroValueConstructorIsFlattened) {
    // Three elements and no arguments: the call becomes three i32 zeros followed by `j`, four
    // arguments in all.
    auto* zero = Ctor(b.ty.vec(Source{}, b.ty.i32(), 3), Vec(I32(), 3), {});
    const sem::Call* call = AppendVector(&b, zero, Value("j", I32()));
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(Text(call), "vec4<i32>(0i, 0i, 0i, j)");
    ASSERT_EQ(call->Arguments().Length(), 4u);
    // Only arguments 0 to 2 are new literals; argument 3 is the appended scalar. Each literal must
    // be registered under its own declaration, which would fail if one node were used for all
    // three.
    for (size_t i = 0; i < 3; i++) {
        const sem::ValueExpression* literal = call->Arguments()[i];
        EXPECT_EQ(b.Sem().Get(literal->Declaration()), literal);
        EXPECT_EQ(literal->Type(), I32());
        EXPECT_EQ(literal->Stage(), sem::EvaluationStage::kRuntime);
    }
}

TEST_F(AppendVectorTest, ElementWiseConstructorIsFlattenedOthersAreKept) {
    // Two arguments for two elements, so `p` and `q` move into the new constructor and the old
    // call disappears from the text.
    auto* pq = Ctor(b.ty.vec(Source{}, b.ty.bool_(), 2), Vec(Bool(), 2),
                    {Value("p", Bool()), Value("q", Bool())});
    EXPECT_EQ(Text(AppendVector(&b, pq, Value("r", Bool()))), "vec3<bool>(p, q, r)");

    // Two arguments for three elements, as `u` supplies two of them. The counts differ, so the
    // constructor stays whole as the first argument.
    auto* ux = Ctor(b.ty.vec(Source{}, b.ty.f32(), 3), Vec(F32(), 3),
                    {Value("u", Vec(F32(), 2)), Value("x", F32())});
    EXPECT_EQ(Text(AppendVector(&b, ux, Value("y", F32()))), "vec4<f32>(vec3<f32>(u, x), y)");
}

TEST_F(AppendVectorTest, ReferencesAreReadThroughTheirStoreType) {
    // Both operands are references. The width and element type come from the store types, and `x`
    // needs no conversion because its store type is already f32.
    const sem::Call* call =
        AppendVector(&b, Value("v", Ref(Vec(F32(), 2))), Value("x", Ref(F32())));
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(Text(call), "vec3<f32>(v, x)");
    // The parameters show the store types, although the arguments themselves are still references.
    EXPECT_EQ(ParamTypes(call), (std::vector<std::string>{"vec2<f32>", "f32"}));
}

}  // namespace
}  // namespace vesk::writer
