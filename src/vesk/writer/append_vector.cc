// Copyright 2026 The vesk Authors

#include "vesk/writer/append_vector.h"

#include <utility>

#include "vesk/ast/bool_literal_expression.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/float_literal_expression.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/program_builder.h"
#include "vesk/sem/call.h"
#include "vesk/sem/value_constructor.h"
#include "vesk/sem/value_conversion.h"
#include "vesk/sem/value_expression.h"
#include "vesk/sem/variable.h"
#include "vesk/type/bool.h"
#include "vesk/type/f32.h"
#include "vesk/type/i32.h"
#include "vesk/type/u32.h"
#include "vesk/type/vector.h"
#include "vesk/utils/ice.h"

namespace vesk::writer {

namespace {

/// @returns the type expression that names the element type `ty`, or none after an internal
/// error for an element type that a vector cannot be appended to
ast::Type ElementTypeExpression(ProgramBuilder* b, const type::Type* ty) {
    // The type must match exactly one of these four classes; any other element type falls through
    // to the internal error at the end. ZeroLiteral() tests the same four, so a new element type
    // has to be added to both functions.
    if (IsExactly<type::I32>(ty)) {
        return b->ty.i32();
    }
    if (IsExactly<type::U32>(ty)) {
        return b->ty.u32();
    }
    if (IsExactly<type::F32>(ty)) {
        return b->ty.f32();
    }
    if (IsExactly<type::Bool>(ty)) {
        return b->ty.bool_();
    }
    // The message reads the type's name only when `ty` is not null, so a missing type can be
    // reported as well.
    VESK_UNREACHABLE(Writer, b->Diagnostics())
        << "unsupported vector element type: " << (ty ? ty->TypeInfo().name : "<null>");
    // The empty type tests false, which AppendVector() uses to skip asking for a second type
    // expression and reporting the same error twice.
    return ast::Type{};
}

/// @returns a new zero literal of the element type `ty`, or null after an internal error
const ast::Expression* ZeroLiteral(ProgramBuilder* b, const type::Type* ty) {
    // The suffix makes the literal carry its concrete type, so an i32 zero prints as 0i.
    if (IsExactly<type::I32>(ty)) {
        return b->create<ast::IntLiteralExpression>(Source{}, 0,
                                                    ast::IntLiteralExpression::Suffix::kI);
    }
    if (IsExactly<type::U32>(ty)) {
        return b->create<ast::IntLiteralExpression>(Source{}, 0,
                                                    ast::IntLiteralExpression::Suffix::kU);
    }
    if (IsExactly<type::F32>(ty)) {
        return b->create<ast::FloatLiteralExpression>(Source{}, 0.0,
                                                      ast::FloatLiteralExpression::Suffix::kF);
    }
    if (IsExactly<type::Bool>(ty)) {
        return b->create<ast::BoolLiteralExpression>(Source{}, false);
    }
    VESK_UNREACHABLE(Writer, b->Diagnostics())
        << "unsupported vector element type: " << (ty ? ty->TypeInfo().name : "<null>");
    return nullptr;
}

}  // namespace

const sem::Call* AppendVector(ProgramBuilder* b,
                              const ast::Expression* vector_ast,
                              const ast::Expression* scalar_ast) {
    // Types, the enclosing statement and a possible constructor call are all read from these
    // semantic nodes, so both expressions must already be registered in Sem().
    const sem::ValueExpression* vector_sem = b->Sem().GetVal(vector_ast);
    const sem::ValueExpression* scalar_sem = b->Sem().GetVal(scalar_ast);
    if (vector_sem == nullptr || scalar_sem == nullptr) {
        VESK_INTERNAL_ERROR(Writer, b->Diagnostics())
            << "AppendVector() needs resolved vector and scalar expressions";
        return nullptr;
    }

    // A reference counts as its store type here, so a variable of type vec2<f32> is treated like a
    // vec2<f32> value.
    const type::Type* vector_ty = vector_sem->Type()->UnwrapRef();
    uint32_t packed_width;
    const type::Type* element_ty;
    // The result has one element more than the input: vec2<f32> gives width 3 with element f32,
    // while a plain scalar counts as one element and gives width 2.
    if (auto* vec = vector_ty->As<type::Vector>()) {
        packed_width = vec->Width() + 1;
        element_ty = vec->type();
    } else {
        packed_width = 2;
        element_ty = vector_ty;
    }

    // The result type is needed twice: as a type expression for the new syntax tree node, and as a
    // semantic type for the constructor's target.
    const ast::Type element_ast = ElementTypeExpression(b, element_ty);
    const ast::Type packed_ast = b->ty.vec(Source{}, element_ast, packed_width);
    const type::Type* packed_ty = b->Types().Get<type::Vector>(element_ty, packed_width);

    // New semantic nodes are placed in the statement that holds the vector expression.
    const sem::Statement* statement = vector_sem->Stmt();

    // The elements of the new constructor: those of a zero-value or element-wise constructor
    // of the vector, else the vector itself.
    utils::Vector<const sem::ValueExpression*, 4> packed;
    const sem::Call* vector_call = nullptr;
    // The constructor is found in two steps: the node must be a call, and the target of that call
    // must be a value constructor. A pointer left null by either step means that the vector is
    // kept whole.
    if (IsExactly<sem::Call>(vector_sem)) {
        vector_call = static_cast<const sem::Call*>(vector_sem);
    }
    const sem::ValueConstructor* vector_ctor = nullptr;
    if (vector_call && vector_call->Target() &&
        IsExactly<sem::ValueConstructor>(vector_call->Target())) {
        vector_ctor = static_cast<const sem::ValueConstructor*>(vector_call->Target());
    }
    // A constructor that returns a scalar fails this test and is passed on as a single argument.
    if (vector_ctor && vector_ctor->ReturnType() && vector_ctor->ReturnType()->Is<type::Vector>()) {
        const auto& args = vector_call->Arguments();
        if (args.IsEmpty()) {
            // One zero is made for each element of the old vector: for vec3<i32>(), packed_width
            // is 4 and i runs over 0, 1 and 2. Each pass creates its own literal, so no node is
            // shared between arguments.
            for (uint32_t i = 0; i + 1 < packed_width; i++) {
                const ast::Expression* zero = ZeroLiteral(b, element_ty);
                if (zero == nullptr) {
                    continue;
                }
                auto* zero_sem = b->create<sem::ValueExpression>(
                    zero, element_ty, sem::EvaluationStage::kRuntime, statement,
                    /* constant_value */ nullptr, /* has_side_effects */ false);
                // Registering the literal lets a lookup by its declaration find this node, as for
                // expressions that were resolved.
                b->Sem().Add(zero, zero_sem);
                packed.Push(zero_sem);
            }
        } else if (args.Length() == packed_width - 1) {
            for (const sem::ValueExpression* arg : args) {
                packed.Push(arg);
            }
        } else {
            packed.Push(vector_sem);
        }
    } else {
        packed.Push(vector_sem);
    }

    // The scalar, converted to the element type when it is of another type.
    const type::Type* scalar_ty = scalar_sem->Type()->UnwrapRef();
    // Types are compared by address, which works because the builder's type store hands out one
    // object per distinct type. The scalar's reference has been unwrapped first, so a reference to
    // the element type needs no conversion.
    if (scalar_ty == element_ty) {
        packed.Push(scalar_sem);
    } else {
        // A type expression of its own, so that no node stands twice in the tree.
        const ast::Type target_ast =
            element_ast ? ElementTypeExpression(b, element_ty) : element_ast;
        // For a u32 vector and an i32 scalar `i` this builds u32(i), which wraps the existing
        // scalar expression.
        const ast::CallExpression* conversion_ast = b->Call(
            Source{}, target_ast.expr, utils::Vector<const ast::Expression*, 1>{scalar_ast});
        // The conversion's only parameter has the unwrapped type of the scalar, which makes that
        // the source type of the conversion.
        auto* param = b->create<sem::Parameter>(
            nullptr, 0u, scalar_ty, builtin::AddressSpace::kUndefined, builtin::Access::kUndefined);
        auto* conversion_target =
            b->create<sem::ValueConversion>(element_ty, param, sem::EvaluationStage::kRuntime);
        auto* conversion_sem = b->create<sem::Call>(
            conversion_ast, conversion_target, sem::EvaluationStage::kRuntime,
            utils::Vector<const sem::ValueExpression*, 1>{scalar_sem}, statement,
            /* constant_value */ nullptr, /* has_side_effects */ false);
        b->Sem().Add(conversion_ast, conversion_sem);
        // The conversion call takes the scalar's place, so the new constructor sees only arguments
        // of the element type or the vector itself.
        packed.Push(conversion_sem);
    }

    utils::Vector<const ast::Expression*, 4> packed_ast_args;
    utils::Vector<const sem::Parameter*, 4> params;
    // Arguments and parameters are filled from `packed` in the same order, so parameter i
    // describes argument i. Parameters take the unwrapped type because the constructor receives
    // values, even where an argument is a reference.
    for (size_t i = 0; i < packed.Length(); i++) {
        packed_ast_args.Push(packed[i]->Declaration());
        params.Push(b->create<sem::Parameter>(
            nullptr, static_cast<uint32_t>(i), packed[i]->Type()->UnwrapRef(),
            builtin::AddressSpace::kUndefined, builtin::Access::kUndefined));
    }
    const ast::CallExpression* constructor_ast =
        b->Call(Source{}, packed_ast.expr, std::move(packed_ast_args));
    auto* constructor_target = b->create<sem::ValueConstructor>(packed_ty, std::move(params),
                                                                sem::EvaluationStage::kRuntime);
    // `packed` is moved only now, since the loop above still reads the declarations and types from
    // it.
    auto* constructor_sem = b->create<sem::Call>(
        constructor_ast, constructor_target, sem::EvaluationStage::kRuntime, std::move(packed),
        statement, /* constant_value */ nullptr, /* has_side_effects */ false);
    // With this entry the declaration leads back to the semantic call, so a writer that starts
    // from the syntax tree can find its type and target.
    b->Sem().Add(constructor_ast, constructor_sem);
    return constructor_sem;
}

}  // namespace vesk::writer
