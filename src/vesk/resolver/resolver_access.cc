// Copyright 2026 The vesk Authors
//
// Member access, swizzles, index accessors and bitcasts.

#include <string>
#include <string_view>

#include "vesk/ast/bitcast_expression.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/ast/member_accessor_expression.h"
#include "vesk/constant/value.h"
#include "vesk/program_builder.h"
#include "vesk/resolver/resolver.h"
#include "vesk/resolver/resolver_internal.h"
#include "vesk/sem/index_accessor_expression.h"
#include "vesk/sem/member_accessor_expression.h"
#include "vesk/sem/struct.h"
#include "vesk/sem/type_expression.h"
#include "vesk/sem/value_expression.h"
#include "vesk/type/array.h"
#include "vesk/type/i32.h"
#include "vesk/type/matrix.h"
#include "vesk/type/reference.h"
#include "vesk/type/struct.h"
#include "vesk/type/u32.h"
#include "vesk/type/vector.h"

namespace vesk::resolver {

namespace {

/// @returns the later of two evaluation stages
sem::EvaluationStage LaterStage(sem::EvaluationStage a, sem::EvaluationStage b) {
    // The comparison relies on the evaluation stages being declared from earliest to latest, so
    // reordering that enumeration would change which stage is picked here.
    return a > b ? a : b;
}

/// The kinds of swizzle letters
enum class SwizzleSet { kNone, kXyzw, kRgba };

}  // namespace

// Resolves an index expression from the semantic nodes already recorded for its index and object.
// The index is reduced to a plain value first, because its stage decides how the object is
// treated. Returns null on failure, and callers must be ready for that.
const sem::ValueExpression* Resolver::IndexAccessor(const ast::IndexAccessorExpression* expr) {
    auto* index_expr = sem_.Get<sem::Expression>(expr->index);
    if (index_expr == nullptr) {
        return nullptr;
    }
    auto* index = index_expr->As<sem::ValueExpression>();
    if (index == nullptr) {
        sem_.ReportNotAValue(index_expr);
        return nullptr;
    }
    // An abstract index becomes concrete and a reference is read through, so the type test further
    // down sees a plain integer type. A null from Materialize passes through Load and is caught by
    // the check after it.
    index = Load(Materialize(index));
    if (index == nullptr) {
        return nullptr;
    }

    auto* object_expr = sem_.Get<sem::Expression>(expr->object);
    if (object_expr == nullptr) {
        return nullptr;
    }
    auto* object = object_expr->As<sem::ValueExpression>();
    if (object == nullptr) {
        sem_.ReportNotAValue(object_expr);
        return nullptr;
    }
    // With a constant index an abstract object stays abstract; it is not loaded, so that the
    // element of a reference is a reference.
    if (index->Stage() != sem::EvaluationStage::kConstant) {
        // An element chosen later than constant evaluation needs a concrete type. This has to
        // happen before the object's type is read below, since the element type is derived from
        // it.
        object = Materialize(object);
        if (object == nullptr) {
            return nullptr;
        }
    }

    const type::Type* object_ty = object->Type();
    const type::Type* storage_ty = object_ty->UnwrapRef();
    const type::Type* el_ty = nullptr;
    if (auto* arr = AsExactly<type::Array>(storage_ty)) {
        el_ty = arr->ElemType();
    } else if (auto* vec = storage_ty->As<type::Vector>()) {
        el_ty = vec->type();
    } else if (auto* mat = AsExactly<type::Matrix>(storage_ty)) {
        // Indexing a matrix selects a column, so the vector is as long as the row count: a matrix
        // of 2 columns and 3 rows yields a 3-element vector.
        el_ty = builder_->Types().Get<type::Vector>(mat->type(), mat->Rows());
    } else {
        AddError("cannot index type '" + sem_.TypeName(storage_ty) + "'", expr->source);
        return nullptr;
    }

    if (!index->Type()->IsAnyOf<type::I32, type::U32>()) {
        AddError(
            "index must be of type 'i32' or 'u32', found: '" + sem_.TypeName(index->Type()) + "'",
            index->Declaration()->source);
        return nullptr;
    }

    // Indexing through a reference gives a reference to the element with the same address space
    // and access mode. A reference to an array of f32 therefore yields a reference to f32, not a
    // loaded value.
    if (auto* ref = AsExactly<type::Reference>(object_ty)) {
        el_ty = builder_->Types().Get<type::Reference>(el_ty, ref->AddressSpace(), ref->Access());
    }

    // The result is no earlier than its latest operand: a constant array with a runtime index is a
    // runtime expression.
    sem::EvaluationStage stage = LaterStage(index->Stage(), object->Stage());
    const constant::Value* value = nullptr;
    // Folding is skipped only when both operands are constant and the expression is unevaluated.
    // The value then stays null, and the stage must change too, because a constant stage would
    // promise a value.
    if (stage == sem::EvaluationStage::kConstant && IsUnevaluated(expr)) {
        stage = sem::EvaluationStage::kNotEvaluated;
    } else {
        // Also for a runtime object: a constant index is checked against the element count.
        auto element = const_eval_.IndexAccess(el_ty, object, index);
        // A failed result ends resolution, whereas a successful one may still hold a null value,
        // which only means that there is no constant.
        if (!element) {
            return nullptr;
        }
        value = element.Get();
    }

    const bool has_side_effects = index->HasSideEffects() || object->HasSideEffects();
    // The root identifier comes from the object alone, as the index does not affect which variable
    // is being accessed.
    auto* result = builder_->create<sem::IndexAccessorExpression>(
        expr, el_ty, stage, object, index, current_statement_, value, has_side_effects,
        object->RootIdentifier());
    result->SetBehaviorsOf(index, object);
    return result;
}

// Resolves the operand, then the target type, then validates the pair, and only then folds. Each
// step depends on the one before it, and null is returned as soon as one fails.
const sem::ValueExpression* Resolver::Bitcast(const ast::BitcastExpression* expr) {
    auto* operand_expr = sem_.Get<sem::Expression>(expr->expr);
    if (operand_expr == nullptr) {
        return nullptr;
    }
    auto* operand = operand_expr->As<sem::ValueExpression>();
    if (operand == nullptr) {
        sem_.ReportNotAValue(operand_expr);
        return nullptr;
    }
    // Only a concrete value has a defined bit pattern, so abstract operands are materialized and
    // references loaded before the stage and constant value are read.
    operand = Load(Materialize(operand));
    if (operand == nullptr) {
        return nullptr;
    }

    const sem::TypeExpression* type_expr = TypeExpression(expr->type.expr);
    if (type_expr == nullptr || type_expr->Type() == nullptr) {
        return nullptr;
    }
    const type::Type* ty = type_expr->Type();

    // Validation comes before folding so that constant evaluation sees only accepted conversions.
    if (!validator_.Bitcast(expr, ty)) {
        return nullptr;
    }

    sem::EvaluationStage stage = operand->Stage();
    const constant::Value* value = nullptr;
    // Operands at other stages keep their stage and leave the value null.
    if (stage == sem::EvaluationStage::kConstant) {
        if (IsUnevaluated(expr)) {
            stage = sem::EvaluationStage::kNotEvaluated;
        } else {
            auto cast = const_eval_.Bitcast(ty, operand->ConstantValue(), expr->source);
            if (!cast) {
                return nullptr;
            }
            value = cast.Get();
        }
    }

    auto* result = builder_->create<sem::ValueExpression>(expr, ty, stage, current_statement_,
                                                          value, operand->HasSideEffects());
    result->SetBehaviorsOf(operand);
    return result;
}

// Resolves a dotted access as a struct member lookup or a vector swizzle, depending on the
// object's type once any reference is removed. Struct members and one-letter swizzles of a
// reference stay references; longer swizzles produce a value.
const sem::ValueExpression* Resolver::ResolveMemberAccess(
    const ast::MemberAccessorExpression* expr) {
    auto* object_expr = sem_.Get<sem::Expression>(expr->object);
    if (object_expr == nullptr) {
        return nullptr;
    }
    auto* object = object_expr->As<sem::ValueExpression>();
    if (object == nullptr) {
        sem_.ReportNotAValue(object_expr);
        return nullptr;
    }

    const type::Type* object_ty = object->Type();
    const type::Type* storage_ty = object_ty->UnwrapRef();
    // The root identifier, side effects and reference are captured from the original object,
    // because the swizzle path may later replace the object with its loaded value.
    const sem::Variable* root_ident = object->RootIdentifier();
    const bool has_side_effects = object->HasSideEffects();
    auto* ref = AsExactly<type::Reference>(object_ty);

    Mark(expr->member);

    if (auto* str = storage_ty->As<type::Struct>()) {
        const type::StructMember* member = nullptr;
        for (const type::StructMember* m : str->Members()) {
            if (m->Name() == expr->member->symbol) {
                member = m;
                break;
            }
        }
        if (member == nullptr) {
            AddError("struct member " + expr->member->symbol.Name() + " not found", expr->source);
            return nullptr;
        }

        const type::Type* ty = member->Type();
        if (ref != nullptr) {
            ty = builder_->Types().Get<type::Reference>(ty, ref->AddressSpace(), ref->Access());
        }

        // Members of declared structures are semantic members; those of the builtin result
        // structures are folded from the object's value directly.
        const constant::Value* value = nullptr;
        if (auto* sem_member = member->As<sem::StructMember>()) {
            auto folded = const_eval_.StructMember(object, sem_member);
            if (!folded) {
                return nullptr;
            }
            // A null value here means the member has no constant, not that folding failed.
            value = folded.Get();
        } else if (const constant::Value* object_value = object->ConstantValue()) {
            value = object_value->Index(member->Index());
        }

        return builder_->create<sem::StructMemberAccess>(
            expr, ty, current_statement_, value, object, member, has_side_effects, root_ident);
    }

    auto* vec = storage_ty->As<type::Vector>();
    if (vec == nullptr) {
        ReportInvalidMemberAccess(storage_ty, expr);
        return nullptr;
    }

    const std::string_view name = expr->member->symbol.NameView();
    const Source& member_source = expr->member->source;
    utils::Vector<uint32_t, 4> indices;
    SwizzleSet set = SwizzleSet::kNone;
    bool mixed = false;
    // Maps each letter to an element index. The name's length is checked only after the loop, so
    // an overlong name can push more than four indices first, and a bad letter or an out-of-range
    // element is reported ahead of a bad length.
    for (size_t i = 0; i < name.size(); i++) {
        uint32_t index = 0;
        SwizzleSet char_set = SwizzleSet::kNone;
        switch (name[i]) {
            case 'x':
                index = 0;
                char_set = SwizzleSet::kXyzw;
                break;
            case 'y':
                index = 1;
                char_set = SwizzleSet::kXyzw;
                break;
            case 'z':
                index = 2;
                char_set = SwizzleSet::kXyzw;
                break;
            case 'w':
                index = 3;
                char_set = SwizzleSet::kXyzw;
                break;
            case 'r':
                index = 0;
                char_set = SwizzleSet::kRgba;
                break;
            case 'g':
                index = 1;
                char_set = SwizzleSet::kRgba;
                break;
            case 'b':
                index = 2;
                char_set = SwizzleSet::kRgba;
                break;
            case 'a':
                index = 3;
                char_set = SwizzleSet::kRgba;
                break;
            default: {
                Source source = member_source;
                // Narrows the location to the offending letter: for "xyq", i is 2, so the column
                // moves two past the start of the member name.
                source.range.begin.column += i;
                source.range.end = source.range.begin;
                AddError("invalid vector swizzle character", source);
                return nullptr;
            }
        }
        // The first letter fixes the set. A later mismatch is only remembered, so on a 2-element
        // vector "xb" is reported for its out-of-range element, while "xg" reaches the mixing
        // error.
        if (set == SwizzleSet::kNone) {
            set = char_set;
        } else if (set != char_set) {
            mixed = true;
        }
        indices.Push(index);
        // Valid indices run from 0 to the width minus one, so on a 2-element vector 'y' (1) passes
        // and 'z' (2) is rejected.
        if (index >= vec->Width()) {
            AddError("invalid vector swizzle member", member_source);
            return nullptr;
        }
    }
    if (name.empty() || name.size() > 4) {
        AddError("invalid vector swizzle size", member_source);
        return nullptr;
    }
    if (mixed) {
        AddError("invalid mixing of vector swizzle characters rgba with xyzw", member_source);
        return nullptr;
    }

    const type::Type* ty = nullptr;
    // One letter names a single element, which can still be referred to in place. Several letters
    // may repeat or reorder elements, as in "yx", so they form a new vector value.
    if (indices.Length() == 1) {
        ty = vec->type();
        if (ref != nullptr) {
            ty = builder_->Types().Get<type::Reference>(ty, ref->AddressSpace(), ref->Access());
        }
    } else {
        ty = builder_->Types().Get<type::Vector>(vec->type(),
                                                 static_cast<uint32_t>(indices.Length()));
        // Loading must come before folding and node creation, so that both use the loaded object
        // rather than the reference.
        object = Load(object);
    }

    auto swizzled = const_eval_.Swizzle(ty, object, indices);
    if (!swizzled) {
        return nullptr;
    }
    // The indices are moved into the node, so folding, which also reads them, has to come first.
    return builder_->create<sem::Swizzle>(expr, ty, current_statement_, swizzled.Get(), object,
                                          std::move(indices), has_side_effects, root_ident);
}

// Expects the type with any reference already removed, so the message names the stored type. The
// error is placed on the member name, not the whole expression.
void Resolver::ReportInvalidMemberAccess(const type::Type* type,
                                         const ast::MemberAccessorExpression* expr) {
    AddError("invalid member accessor expression. Expected vector or struct, got '" +
                 sem_.TypeName(type) + "'",
             expr->member->source);
}

}  // namespace vesk::resolver
