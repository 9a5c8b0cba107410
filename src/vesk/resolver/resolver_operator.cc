// Copyright 2026 The vesk Authors
//
// Literals, unary and binary operators.

#include <algorithm>
#include <string>

#include "vesk/ast/binary_expression.h"
#include "vesk/ast/bool_literal_expression.h"
#include "vesk/ast/float_literal_expression.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/member_accessor_expression.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/constant/value.h"
#include "vesk/program_builder.h"
#include "vesk/resolver/intrinsic_table.h"
#include "vesk/resolver/resolver.h"
#include "vesk/resolver/resolver_internal.h"
#include "vesk/sem/value_expression.h"
#include "vesk/type/abstract_float.h"
#include "vesk/type/abstract_int.h"
#include "vesk/type/bool.h"
#include "vesk/type/f32.h"
#include "vesk/type/i32.h"
#include "vesk/type/pointer.h"
#include "vesk/type/reference.h"
#include "vesk/type/u32.h"
#include "vesk/type/vector.h"
#include "vesk/utils/ice.h"

namespace vesk::resolver {

// For numbers the suffix picks the type. A number without one gets an abstract type, which a later
// use materializes, so 1 can still become i32, u32 or f32, while 1u is fixed as u32. The literal
// is then evaluated to a constant of that type. Null is returned when the type or the evaluation
// fails.
const sem::ValueExpression* Resolver::ResolveLiteral(const ast::LiteralExpression* literal) {
    type::Manager& types = builder_->Types();
    const type::Type* ty = nullptr;
    if (auto* int_literal = literal->As<ast::IntLiteralExpression>()) {
        switch (int_literal->suffix) {
            case ast::IntLiteralExpression::Suffix::kNone:
                ty = types.Get<type::AbstractInt>();
                break;
            case ast::IntLiteralExpression::Suffix::kI:
                ty = types.Get<type::I32>();
                break;
            case ast::IntLiteralExpression::Suffix::kU:
                ty = types.Get<type::U32>();
                break;
            default:
                VESK_UNREACHABLE(Resolver, diagnostics_)
                    << "Unhandled integer literal suffix: " << int_literal->suffix;
                return nullptr;
        }
    } else if (auto* float_literal = literal->As<ast::FloatLiteralExpression>()) {
        switch (float_literal->suffix) {
            case ast::FloatLiteralExpression::Suffix::kNone:
                ty = types.Get<type::AbstractFloat>();
                break;
            case ast::FloatLiteralExpression::Suffix::kF:
                ty = types.Get<type::F32>();
                break;
            case ast::FloatLiteralExpression::Suffix::kH:
                ty = F16(literal->source);
                if (ty == nullptr) {
                    return nullptr;
                }
                break;
            default:
                VESK_UNREACHABLE(Resolver, diagnostics_)
                    << "Unhandled float literal suffix: " << float_literal->suffix;
                return nullptr;
        }
    } else if (literal->Is<ast::BoolLiteralExpression>()) {
        ty = types.Get<type::Bool>();
    } else {
        VESK_UNREACHABLE(Resolver, diagnostics_)
            << "Unhandled literal type: " << literal->TypeInfo().name;
        return nullptr;
    }

    // A literal in the unevaluated side of `false && ...` keeps its type but gets no value.
    // ResolveBinary recognizes the stage, and MaterializeValue skips the conversion.
    if (IsUnevaluated(literal)) {
        return builder_->create<sem::ValueExpression>(
            literal, ty, sem::EvaluationStage::kNotEvaluated, current_statement_, nullptr,
            /* has_side_effects */ false);
    }
    auto value = const_eval_.EvalLiteral(ty, literal);
    if (!value) {
        return nullptr;
    }
    return builder_->create<sem::ValueExpression>(literal, ty, sem::EvaluationStage::kConstant,
                                                  current_statement_, value.Get(),
                                                  /* has_side_effects */ false);
}

// Both operands must already have been resolved, since they are looked up by their declarations.
// The order is fixed: the intrinsic table picks the overload, abstract operands are materialized
// to its parameter types, references are loaded, and only then is a constant result computed. In
// `1 + x`, with x an i32 variable, 1 becomes an i32 and x is loaded.
const sem::ValueExpression* Resolver::ResolveBinary(const ast::BinaryExpression* expr) {
    auto* lhs_expr = sem_.Get<sem::Expression>(expr->lhs);
    auto* rhs_expr = sem_.Get<sem::Expression>(expr->rhs);
    if (lhs_expr == nullptr || rhs_expr == nullptr) {
        return nullptr;
    }
    // Both operands are reported when neither is a value, the left one first.
    const sem::ValueExpression* lhs = lhs_expr->As<sem::ValueExpression>();
    if (lhs == nullptr) {
        sem_.ReportNotAValue(lhs_expr);
    }
    const sem::ValueExpression* rhs = rhs_expr->As<sem::ValueExpression>();
    if (rhs == nullptr) {
        sem_.ReportNotAValue(rhs_expr);
        return nullptr;
    }
    if (lhs == nullptr) {
        return nullptr;
    }

    // The later of the two stages wins, so a constant combined with a run-time value is a run-time
    // value. This depends on the order of the enumerators.
    sem::EvaluationStage stage = std::max(lhs->Stage(), rhs->Stage());
    auto op = intrinsic_table_->Lookup(expr->op, lhs->Type()->UnwrapRef(), rhs->Type()->UnwrapRef(),
                                       stage, expr->source,
                                       /* is_compound */ false);
    if (op.result_type == nullptr) {
        return nullptr;
    }

    // With an abstract overload, as for `1 + 2`, nothing is materialized and the sum stays
    // abstract until it is used.
    if (HasConcreteElement(op.lhs_type)) {
        lhs = Materialize(lhs, op.lhs_type);
        if (lhs == nullptr) {
            return nullptr;
        }
    }
    if (HasConcreteElement(op.rhs_type)) {
        rhs = Materialize(rhs, op.rhs_type);
        if (rhs == nullptr) {
            return nullptr;
        }
    }
    // Loading after materializing works because a reference is never abstract and passes through
    // the steps above unchanged.
    lhs = Load(lhs);
    rhs = Load(rhs);
    if (lhs == nullptr || rhs == nullptr) {
        return nullptr;
    }

    const constant::Value* value = nullptr;
    // This test precedes the constant cases, so an operator inside a skipped operand is not
    // evaluated. The division in `false && (1 / 0 == 0)` is typed here but never carried out.
    if (IsUnevaluated(expr)) {
        stage = sem::EvaluationStage::kNotEvaluated;
    } else if (lhs->Stage() == sem::EvaluationStage::kConstant &&
               rhs->Stage() == sem::EvaluationStage::kNotEvaluated) {
        // A short-circuited `&&` or `||`: the left operand decides the result.
        value = lhs->ConstantValue();
        stage = sem::EvaluationStage::kConstant;
    } else if (stage == sem::EvaluationStage::kConstant) {
        // An operand left abstract may still differ from the parameter type. For `1 + 2.5` the
        // overload takes abstract floats, so the integer 1 is converted to 1.0 before the function
        // runs and gives 3.5.
        const constant::Value* lhs_value = lhs->ConstantValue();
        const constant::Value* rhs_value = rhs->ConstantValue();
        if (op.const_eval_fn != nullptr && lhs_value != nullptr && rhs_value != nullptr) {
            if (!ConvertConstant(lhs_value, op.lhs_type, expr->lhs->source) ||
                !ConvertConstant(rhs_value, op.rhs_type, expr->rhs->source)) {
                return nullptr;
            }
            utils::Vector<const constant::Value*, 2> args{lhs_value, rhs_value};
            auto result = (const_eval_.*op.const_eval_fn)(op.result_type, args, expr->source);
            if (!result) {
                return nullptr;
            }
            value = result.Get();
        }
    }
    if (stage == sem::EvaluationStage::kConstant && value == nullptr) {
        // No evaluation entry (or nothing it could build): the value is left to run time.
        stage = sem::EvaluationStage::kRuntime;
    }

    // Both operands are consulted after materializing and loading, so the side effects and
    // behaviors are those of the final nodes.
    auto* sem = builder_->create<sem::ValueExpression>(
        expr, op.result_type, stage, current_statement_, value,
        lhs->HasSideEffects() || rhs->HasSideEffects());
    sem->SetBehaviorsOf(lhs, rhs);
    return sem;
}

// Address-of and indirection only change the type: the operand is not loaded or evaluated, the
// stage stays at run time and the root variable is passed on. Every other operator takes the path
// of ResolveBinary with a single operand: lookup, materialize, load, evaluate.
const sem::ValueExpression* Resolver::ResolveUnary(const ast::UnaryOpExpression* expr) {
    auto* operand_expr = sem_.Get<sem::Expression>(expr->expr);
    if (operand_expr == nullptr) {
        return nullptr;
    }
    const sem::ValueExpression* operand = operand_expr->As<sem::ValueExpression>();
    if (operand == nullptr) {
        sem_.ReportNotAValue(operand_expr);
        return nullptr;
    }

    const type::Type* ty = operand->Type();
    auto stage = sem::EvaluationStage::kRuntime;
    const constant::Value* value = nullptr;
    // Set only for `&` and `*`. LoadReference asks for it, so that reading `*&x`, with x at module
    // scope, is still recorded as a read of x.
    const sem::Variable* root = nullptr;
    type::Manager& types = builder_->Types();

    switch (expr->op) {
        case ast::UnaryOp::kAddressOf: {
            auto* ref = AsExactly<type::Reference>(ty);
            if (ref == nullptr) {
                AddError("cannot take the address of expression", expr->expr->source);
                return nullptr;
            }
            if (ref->StoreType()->UnwrapRef()->IsHandle()) {
                AddError("cannot take the address of expression in handle address space",
                         expr->expr->source);
                return nullptr;
            }
            // `v[0]` and `v.x` are references too, yet a pointer to part of a vector is not
            // allowed. Only the outermost accessor is looked at: `a[0]` on an array of vectors
            // passes, `a[0].x` does not.
            const ast::Expression* object = nullptr;
            if (auto* index = AsExactly<ast::IndexAccessorExpression>(expr->expr)) {
                object = index->object;
            } else if (auto* member = AsExactly<ast::MemberAccessorExpression>(expr->expr)) {
                object = member->object;
            }
            if (object != nullptr) {
                const type::Type* object_ty = sem_.ValueTypeOf(object);
                if (object_ty != nullptr && object_ty->UnwrapRef()->Is<type::Vector>()) {
                    AddError("cannot take the address of a vector component", expr->expr->source);
                    return nullptr;
                }
            }
            // The pointer keeps the store type, address space and access mode, and indirection
            // below rebuilds the same reference from them.
            ty = types.Get<type::Pointer>(ref->StoreType(), ref->AddressSpace(), ref->Access());
            root = operand->RootIdentifier();
            break;
        }
        case ast::UnaryOp::kIndirection: {
            auto* ptr = AsExactly<type::Pointer>(ty);
            if (ptr == nullptr) {
                AddError("cannot dereference expression of type '" + sem_.TypeName(ty) + "'",
                         expr->expr->source);
                return nullptr;
            }
            // The result is a reference and not a loaded value, so it can still be assigned
            // through or loaded by whoever uses it.
            ty = types.Get<type::Reference>(ptr->StoreType(), ptr->AddressSpace(), ptr->Access());
            root = operand->RootIdentifier();
            break;
        }
        default: {
            auto op = intrinsic_table_->Lookup(expr->op, ty, operand->Stage(), expr->source);
            if (op.result_type == nullptr) {
                return nullptr;
            }
            // An operand of an abstract overload stays abstract. In `-2147483648` the literal is
            // too large for an i32, but it is negated as an abstract integer, and the result fits
            // when it is materialized later.
            if (HasConcreteElement(op.parameter_type)) {
                operand = Materialize(operand, op.parameter_type);
                if (operand == nullptr) {
                    return nullptr;
                }
            }
            operand = Load(operand);
            if (operand == nullptr) {
                return nullptr;
            }
            stage = operand->Stage();
            // Without an evaluation function, or when it yields no value, the result is demoted to
            // run time, so a constant stage leaves this branch only together with a value.
            if (stage == sem::EvaluationStage::kConstant) {
                if (op.const_eval_fn != nullptr && operand->ConstantValue() != nullptr) {
                    utils::Vector<const constant::Value*, 1> args{operand->ConstantValue()};
                    auto result =
                        (const_eval_.*op.const_eval_fn)(op.result_type, args, expr->expr->source);
                    if (!result) {
                        return nullptr;
                    }
                    value = result.Get();
                }
                if (value == nullptr) {
                    stage = sem::EvaluationStage::kRuntime;
                }
            }
            ty = op.result_type;
            break;
        }
    }

    // For `&` and `*` the operand is still the one first looked up; for the other operators it is
    // the materialized and loaded node.
    auto* sem = builder_->create<sem::ValueExpression>(expr, ty, stage, current_statement_, value,
                                                       operand->HasSideEffects(), root);
    sem->SetBehaviorsOf(operand);
    return sem;
}

}  // namespace vesk::resolver
