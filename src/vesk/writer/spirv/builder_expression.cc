// Copyright 2026 The vesk Authors
//
// Expressions: loads, identifiers, accessors, unary and binary operators and bitcasts.

#include <utility>

#include "spirv/unified1/spirv.h"
#include "vesk/ast/binary_expression.h"
#include "vesk/ast/bitcast_expression.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/ast/literal_expression.h"
#include "vesk/ast/member_accessor_expression.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/constant/value.h"
#include "vesk/sem/info.h"
#include "vesk/sem/load.h"
#include "vesk/sem/materialize.h"
#include "vesk/sem/member_accessor_expression.h"
#include "vesk/sem/value_expression.h"
#include "vesk/sem/variable.h"
#include "vesk/type/abstract_float.h"
#include "vesk/type/abstract_int.h"
#include "vesk/type/f32.h"
#include "vesk/type/manager.h"
#include "vesk/type/matrix.h"
#include "vesk/type/pointer.h"
#include "vesk/type/reference.h"
#include "vesk/type/struct.h"
#include "vesk/type/vector.h"
#include "vesk/utils/ice.h"
#include "vesk/writer/spirv/builder.h"

namespace vesk::writer::spirv {

// Works from the semantic node, because the syntax tree does not show implicit loads and
// materializations. A null node is reported by the overload this calls.
uint32_t Builder::GenerateExpression(const ast::Expression* expr) {
    return GenerateExpression(SemOf(expr));
}

// Central dispatch for expressions; returns the id of the result or 0 on failure. The order of the
// tests matters. A constant value is used first, so none of its operands are written. Loads and
// materializations come next, because they are semantic nodes with no syntax of their own. Only
// then does the kind of the syntax node choose a method.
uint32_t Builder::GenerateExpression(const sem::Expression* expr) {
    if (expr == nullptr) {
        VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics()) << "unknown expression type: <null>";
        return 0;
    }
    if (auto* val = expr->As<sem::ValueExpression>()) {
        if (auto* constant = val->ConstantValue()) {
            constant_source_ = expr->Declaration()->source;
            return GenerateConstantIfNeeded(constant);
        }
    }
    // A load shares its declaration with the reference it reads. Going by the declaration alone
    // would yield the id of the pointer and not of the value, so the reference is generated first
    // and OpLoad is applied to it.
    if (auto* load = expr->As<sem::Load>()) {
        const uint32_t ref_id = GenerateExpression(load->Reference());
        if (ref_id == 0) {
            return 0;
        }
        return GenerateLoad(load->Reference()->Type()->As<type::Reference>(), ref_id);
    }
    if (auto* materialize = expr->As<sem::Materialize>()) {
        return GenerateValuelessMaterialize(materialize);
    }
    const ast::Expression* decl = expr->Declaration();
    if (auto* a = As<ast::AccessorExpression>(decl)) {
        return GenerateAccessorExpression(a);
    }
    if (auto* b = As<ast::BinaryExpression>(decl)) {
        return GenerateBinaryExpression(b);
    }
    if (auto* b = As<ast::BitcastExpression>(decl)) {
        return GenerateBitcastExpression(b);
    }
    if (auto* c = As<ast::CallExpression>(decl)) {
        return GenerateCallExpression(c);
    }
    if (auto* i = As<ast::IdentifierExpression>(decl)) {
        return GenerateIdentifierExpression(i);
    }
    if (auto* l = As<ast::LiteralExpression>(decl)) {
        // A literal without value is never evaluated (see GenerateValuelessMaterialize()).
        auto* val = expr->As<sem::ValueExpression>();
        return GenerateLiteralIfNeeded(l, val != nullptr ? WrittenType(val->Type()) : nullptr);
    }
    if (auto* u = As<ast::UnaryOpExpression>(decl)) {
        return GenerateUnaryOpExpression(u);
    }
    VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics())
        << "unknown expression type: " << expr->TypeInfo().name;
    return 0;
}

// Returns the id of the value in the materialized type, or 0 on failure. Unless it is a literal,
// the operand is written first and converted afterwards.
uint32_t Builder::GenerateValuelessMaterialize(const sem::Materialize* materialize) {
    // Every evaluated materialization has a value. One without belongs to an expression that is
    // never evaluated (in the right operand of an `&&` or `||` that its left operand decides),
    // written because the operand as a whole is not a constant. A literal is written in the
    // materialized type; any other expression in its own type (abstract types as i32 and f32,
    // see WrittenType()) and then converted.
    const ast::Expression* decl = materialize->Declaration();
    const type::Type* to = materialize->Type();
    if (auto* l = As<ast::LiteralExpression>(decl)) {
        return GenerateLiteralIfNeeded(l, WrittenType(to));
    }
    // The entry is in place just while the inner expression is generated. It is popped before the
    // result is tested, so a failure leaves the stack balanced.
    unmaterialized_.push_back(decl);
    const uint32_t val_id = GenerateExpression(materialize->Expr());
    unmaterialized_.pop_back();
    if (val_id == 0) {
        return 0;
    }
    const type::Type* from = WrittenType(materialize->Expr()->Type());
    // An abstract integer materialized as i32 has already been written as i32 and needs nothing
    // more. Materialized as u32 the types differ, and GenerateConversion() adds a bitcast.
    if (from == to) {
        return val_id;
    }
    const uint32_t result_id = module_.NextId();
    const uint32_t result_type_id = GenerateTypeIfNeeded(to);
    if (result_type_id == 0) {
        return 0;
    }
    return GenerateConversion(to, from, val_id, result_type_id, result_id);
}

// Returns the given id if there is nothing to convert, a new id for the f32 value, or 0 on
// failure. Callers that need to know whether a conversion took place compare the returned id with
// their own. The type behind `written` is changed only when a conversion is attempted, and the
// pointer may be null.
uint32_t Builder::GenerateAbstractIntAsFloat(const type::Type* from,
                                             const type::Type* to,
                                             uint32_t id,
                                             const type::Type** written) {
    // In an expression that is never evaluated, an abstract-int scalar or vector that takes the
    // place of an abstract float (an operand, argument or element) is written as i32 (see
    // WrittenType()), where the abstract float is written as f32: it is converted.
    const type::Type* from_el = type::Type::DeepestElementOf(from);
    const type::Type* to_el = type::Type::DeepestElementOf(to);
    if (from_el == nullptr || to_el == nullptr || !from_el->Is<type::AbstractInt>() ||
        !to_el->Is<type::AbstractFloat>()) {
        return id;
    }
    const type::Type* target = builder_.Types().Get<type::F32>();
    // The shape of the source is kept: a vector of two abstract integers becomes vec2<f32>, and a
    // scalar becomes f32.
    if (auto* vec = from->As<type::Vector>()) {
        target = builder_.Types().Get<type::Vector>(target, vec->Width());
    } else if (!from->IsScalar()) {
        // An array or other composite of abstract integers stays as it is, since the conversion
        // instructions work on scalars and vectors only.
        return id;
    }
    const uint32_t result_id = module_.NextId();
    const uint32_t result_type_id = GenerateTypeIfNeeded(target);
    if (result_type_id == 0) {
        return 0;
    }
    if (written != nullptr) {
        *written = target;
    }
    // The source is given as its written type, i32 or a vector of i32, so GenerateConversion()
    // chooses OpConvertSToF.
    return GenerateConversion(target, WrittenType(from), id, result_type_id, result_id);
}

// Reads through a pointer. The type of the result is the store type, not the reference type.
uint32_t Builder::GenerateLoad(const type::Reference* type, uint32_t id) {
    // GenerateExpression() passes the result of a type cast, which is null if the loaded
    // expression is not a reference.
    if (type == nullptr) {
        VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics()) << "load of a non-reference";
        return 0;
    }
    const uint32_t type_id = GenerateTypeIfNeeded(type->StoreType());
    if (type_id == 0) {
        return 0;
    }
    const uint32_t result_id = module_.NextId();
    if (!push_function_inst(SpvOpLoad, {type_id, result_id, id})) {
        return 0;
    }
    return result_id;
}

// Anything that is not a reference is already a value, and its id is returned without an
// instruction.
uint32_t Builder::GenerateLoadIfNeeded(const type::Type* type, uint32_t id) {
    if (auto* ref = As<type::Reference>(type)) {
        return GenerateLoad(ref, id);
    }
    return id;
}

// Returns the id of the variable itself. If the identifier is used as a value,
// GenerateExpression() has met the load node first and adds the OpLoad around this result.
uint32_t Builder::GenerateIdentifierExpression(const ast::IdentifierExpression* expr) {
    if (auto* val = builder_.Sem().Get<sem::ValueExpression>(expr)) {
        // The semantic node found for the identifier may be the load, so that is removed to get to
        // the use of the variable beneath it.
        if (auto* user = val->UnwrapLoad()->As<sem::VariableUser>()) {
            return LookupVariableID(user->Variable());
        }
    }
    VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics())
        << "identifier '" << expr->identifier->symbol.Name() << "' does not resolve to a variable";
    return 0;
}

// Handles a whole chain such as s.m[2].x in one call. Starting from a reference, the accessors
// only collect indices, and one OpAccessChain is written for all of them at the end. Starting from
// a value, each accessor writes its own extraction. The AccessorInfo passed from step to step
// holds the current id, its type and the indices not yet applied.
uint32_t Builder::GenerateAccessorExpression(const ast::AccessorExpression* expr) {
    // Collect the chain, innermost accessor first. The walk stops at an object with a
    // constant value: the chain then starts from that constant.
    utils::Vector<const ast::AccessorExpression*, 8> accessors;
    const ast::Expression* source = expr;
    while (true) {
        auto* accessor = source->As<ast::AccessorExpression>();
        if (accessor == nullptr ||
            !accessor->IsAnyOf<ast::IndexAccessorExpression, ast::MemberAccessorExpression>()) {
            break;
        }
        // The walk goes from the outside in: for s.m[2] it adds [2], then .m, and ends with s as
        // the source. The loop below runs in reverse, so .m is applied before [2].
        accessors.Push(accessor);
        source = accessor->object;
        // Without this stop, an index into a constant array would generate the expressions below
        // the constant and not the constant itself.
        if (auto* val = builder_.Sem().GetVal(source); val && val->ConstantValue()) {
            break;
        }
    }

    AccessorInfo info;
    info.source_id = GenerateExpression(source);
    if (info.source_id == 0) {
        return 0;
    }
    // Decides the route for the first accessor: a reference collects indices, anything else
    // extracts.
    info.source_type = TypeOf(source);

    for (auto it = accessors.rbegin(); it != accessors.rend(); ++it) {
        if (auto* index = (*it)->As<ast::IndexAccessorExpression>()) {
            if (!GenerateIndexAccessor(index, &info)) {
                return 0;
            }
        } else if (auto* member = (*it)->As<ast::MemberAccessorExpression>()) {
            if (!GenerateMemberAccessor(member, &info)) {
                return 0;
            }
        } else {
            VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics())
                << "invalid accessor in list: " << (*it)->TypeInfo().name;
            return 0;
        }
    }

    // No index is pending if the chain worked on a value or ended in a swizzle of several
    // components. The current id is then already the result.
    if (info.access_chain_indices.IsEmpty()) {
        return info.source_id;
    }
    // OpAccessChain yields a pointer, so its type must be that of the reference. The node found
    // for this expression may be the load around it, which GenerateExpression() writes afterwards.
    auto* sem_expr = builder_.Sem().GetVal(expr)->UnwrapLoad();
    const uint32_t type_id = GenerateTypeIfNeeded(sem_expr->Type());
    if (type_id == 0) {
        return 0;
    }
    // Checked before an id is taken and the operand list is built.
    if (!CheckLimit(info.access_chain_indices.Length(), kMaxAccessChainIndices,
                    "the number of indices of the OpAccessChain of this expression",
                    expr->source)) {
        return 0;
    }
    // The operands are type, result, base and then the indices in source order. For a[i][j] that
    // makes five operands: the three fixed ones, the id of i and the id of j.
    const uint32_t result_id = module_.NextId();
    OperandList ops;
    ops.reserve(3 + info.access_chain_indices.Length());
    ops.push_back(type_id);
    ops.push_back(result_id);
    ops.push_back(info.source_id);
    for (uint32_t index : info.access_chain_indices) {
        ops.push_back(index);
    }
    if (!push_function_inst(SpvOpAccessChain, std::move(ops))) {
        return 0;
    }
    return result_id;
}

// Applies one index to the current object. Updates info and returns true, or returns false on
// failure.
bool Builder::GenerateIndexAccessor(const ast::IndexAccessorExpression* expr, AccessorInfo* info) {
    const uint32_t idx_id = GenerateExpression(expr->index);
    if (idx_id == 0) {
        return false;
    }
    const sem::ValueExpression* sem_expr = builder_.Sem().GetVal(expr)->UnwrapLoad();

    // Nothing is written for a reference yet. The base id stays the same, and the new type, taken
    // without its load, is again a reference where the object is one, so the next accessor
    // continues the same chain.
    if (info->source_type->Is<type::Reference>()) {
        info->access_chain_indices.Push(idx_id);
        info->source_type = sem_expr->Type();
        return true;
    }

    const uint32_t result_type_id = GenerateTypeIfNeeded(WrittenType(sem_expr->Type()));
    if (result_type_id == 0) {
        return false;
    }
    const uint32_t extract_id = module_.NextId();
    auto* index_sem = builder_.Sem().GetVal(expr->index);
    // OpCompositeExtract takes a literal number and not an id, so the index is read from the
    // constant value. The id generated above serves the access chain and the dynamic extraction.
    if (index_sem && index_sem->ConstantValue()) {
        const uint32_t literal = index_sem->ConstantValue()->ValueAs<u32>().value;
        if (!push_function_inst(SpvOpCompositeExtract,
                                {result_type_id, extract_id, info->source_id, literal})) {
            return false;
        }
    } else if (info->source_type->Is<type::Vector>()) {
        if (!push_function_inst(SpvOpVectorExtractDynamic,
                                {result_type_id, extract_id, info->source_id, idx_id})) {
            return false;
        }
    } else {
        VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics())
            << "unsupported index accessor expression";
        return false;
    }
    // The extracted element becomes the object of the next accessor.
    info->source_id = extract_id;
    info->source_type = sem_expr->Type();
    return true;
}

// Applies a structure member or a swizzle to the current object. One component behaves like a
// member index and can stay part of an access chain. Several components have no single address, so
// the vector is loaded and shuffled, and the chain continues from the resulting value.
bool Builder::GenerateMemberAccessor(const ast::MemberAccessorExpression* expr,
                                     AccessorInfo* info) {
    const sem::ValueExpression* sem_expr = builder_.Sem().GetVal(expr)->UnwrapLoad();
    const type::Type* expr_type = WrittenType(sem_expr->Type());

    // A structure member or a single swizzle component: one index.
    auto single_index = [&](uint32_t index) {
        // An access chain wants the id of a constant as index, while OpCompositeExtract below
        // takes the number itself. The index is therefore generated as a u32 constant only on this
        // route.
        if (info->source_type->Is<type::Reference>()) {
            const uint32_t idx_id = GenerateConstantIfNeeded(ScalarConstant::U32(index));
            if (idx_id == 0) {
                return false;
            }
            info->access_chain_indices.Push(idx_id);
            info->source_type = expr_type;
            return true;
        }
        const uint32_t type_id = GenerateTypeIfNeeded(expr_type);
        if (type_id == 0) {
            return false;
        }
        const uint32_t id = module_.NextId();
        if (!push_function_inst(SpvOpCompositeExtract, {type_id, id, info->source_id, index})) {
            return false;
        }
        info->source_id = id;
        info->source_type = expr_type;
        return true;
    };

    if (auto* access = sem_expr->As<sem::StructMemberAccess>()) {
        return single_index(access->Member()->Index());
    }
    if (auto* swizzle = sem_expr->As<sem::Swizzle>()) {
        const auto& indices = swizzle->Indices();
        if (indices.Length() == 1) {
            return single_index(indices[0]);
        }
        // Remembered because the block below overwrites the type in info, while the load after it
        // still depends on whether the incoming object was a reference.
        const type::Type* incoming_type = info->source_type;
        // Indices collected so far have to be turned into a pointer now, since the vector must be
        // loaded before it can be shuffled. For s.v.zx the pending index is that of member v.
        if (!info->access_chain_indices.IsEmpty()) {
            // This chain is written here and its indices are cleared, so the limit check at the
            // end of GenerateAccessorExpression() would not see them.
            if (!CheckLimit(info->access_chain_indices.Length(), kMaxAccessChainIndices,
                            "the number of indices of the OpAccessChain of this expression",
                            expr->source)) {
                return false;
            }
            const uint32_t type_id = GenerateTypeIfNeeded(info->source_type);
            if (type_id == 0) {
                return false;
            }
            const uint32_t id = module_.NextId();
            OperandList ops = {type_id, id, info->source_id};
            for (uint32_t index : info->access_chain_indices) {
                ops.push_back(index);
            }
            if (!push_function_inst(SpvOpAccessChain, std::move(ops))) {
                return false;
            }
            info->source_id = GenerateLoadIfNeeded(expr_type, id);
            info->source_type = expr_type->UnwrapRef();
            // The indices are part of the new id now. Left in place, they would be applied a
            // second time.
            info->access_chain_indices.Clear();
        }
        const uint32_t result_type_id = GenerateTypeIfNeeded(expr_type);
        if (result_type_id == 0) {
            return false;
        }
        // Uses the remembered type: a reference is loaded here, while a vector that is already a
        // value keeps its id.
        const uint32_t vec_id = GenerateLoadIfNeeded(incoming_type, info->source_id);
        if (vec_id == 0) {
            return false;
        }
        const uint32_t result_id = module_.NextId();
        // OpVectorShuffle always takes two vectors, so the same one is given twice. Indices below
        // its width select from the first: v.zx on a three-component vector gives the literals 2
        // and 0.
        OperandList ops = {result_type_id, result_id, vec_id, vec_id};
        for (uint32_t index : indices) {
            ops.push_back(index);
        }
        if (!push_function_inst(SpvOpVectorShuffle, std::move(ops))) {
            return false;
        }
        info->source_id = result_id;
        // The result is a value and no longer a reference, so any further accessor extracts from
        // it.
        info->source_type = expr_type;
        return true;
    }
    VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics())
        << "unhandled member index type: " << sem_expr->TypeInfo().name;
    return false;
}

// Writes the operand and then one instruction chosen by the operator. Address-of and indirection
// write no instruction and return the id of their operand, leaving the reserved result id unused.
uint32_t Builder::GenerateUnaryOpExpression(const ast::UnaryOpExpression* expr) {
    const uint32_t result_id = module_.NextId();
    uint32_t op = SpvOpNop;
    switch (expr->op) {
        case ast::UnaryOp::kAddressOf:
        case ast::UnaryOp::kIndirection:
            // A reference and a pointer are the same SPIR-V value.
            return GenerateExpression(expr->expr);
        case ast::UnaryOp::kComplement:
            op = SpvOpNot;
            break;
        case ast::UnaryOp::kNegation:
            // SPIR-V has separate negations for floats and integers, so the type decides. Vectors
            // are negated component by component with the same instructions.
            op = TypeOf(expr)->IsFloatScalarOrVector() ? SpvOpFNegate : SpvOpSNegate;
            break;
        case ast::UnaryOp::kNot:
            op = SpvOpLogicalNot;
            break;
    }
    const uint32_t val_id = GenerateExpression(expr->expr);
    if (val_id == 0) {
        return 0;
    }
    const uint32_t type_id = GenerateTypeIfNeeded(TypeOf(expr));
    if (type_id == 0) {
        return 0;
    }
    if (!push_function_inst(op, {type_id, result_id, val_id})) {
        return 0;
    }
    return result_id;
}

// Reinterprets the bits of a value without converting it numerically, in contrast to
// GenerateConversion(): the f32 value 1.0 cast to u32 gives 1065353216 and not 1.
uint32_t Builder::GenerateBitcastExpression(const ast::BitcastExpression* expr) {
    const uint32_t result_id = module_.NextId();
    const uint32_t type_id = GenerateTypeIfNeeded(TypeOf(expr));
    if (type_id == 0) {
        return 0;
    }
    const uint32_t val_id = GenerateExpression(expr->expr);
    if (val_id == 0) {
        return 0;
    }
    // OpBitcast requires an operand type that differs from the result type. A cast to the same
    // type is written as a copy, so it still yields an id of its own.
    const bool same = TypeOf(expr)->UnwrapRef() == TypeOf(expr->expr)->UnwrapRef();
    if (!push_function_inst(same ? SpvOpCopyObject : SpvOpBitcast, {type_id, result_id, val_id})) {
        return 0;
    }
    return result_id;
}

// Generates both operands, brings their types into line and then picks one instruction by operator
// and type. Matrix sums and short-circuit operators are passed to their own methods, as they need
// several instructions. Returns 0 on failure.
uint32_t Builder::GenerateBinaryExpression(const ast::BinaryExpression* expr) {
    // Has to be decided before any operand is generated: the right operand of these operators
    // belongs in a block of its own, which runs only if the left one does not settle the result.
    if (expr->op == ast::BinaryOp::kLogicalAnd || expr->op == ast::BinaryOp::kLogicalOr) {
        return GenerateShortCircuitBinaryExpression(expr);
    }
    // The left operand is written before the right one, which keeps the order of evaluation for
    // calls with side effects.
    uint32_t lhs_id = GenerateExpression(expr->lhs);
    if (lhs_id == 0) {
        return 0;
    }
    uint32_t rhs_id = GenerateExpression(expr->rhs);
    if (rhs_id == 0) {
        return 0;
    }
    const type::Type* lhs_type = TypeOf(expr->lhs)->UnwrapRef();
    const type::Type* rhs_type = TypeOf(expr->rhs)->UnwrapRef();
    // An abstract-int operand of an operation on abstract floats is converted to f32.
    lhs_id = GenerateAbstractIntAsFloat(builder_.TypeOf(expr->lhs)->UnwrapRef(),
                                        builder_.TypeOf(expr->rhs)->UnwrapRef(), lhs_id, &lhs_type);
    if (lhs_id == 0) {
        return 0;
    }
    // The same test with the sides exchanged. At most one of the two calls converts, since each
    // needs an abstract integer on one side and an abstract float on the other. For 1 + 2.5 the
    // first call turns the 1 into f32 and sets lhs_type, so a float addition is chosen below.
    rhs_id = GenerateAbstractIntAsFloat(builder_.TypeOf(expr->rhs)->UnwrapRef(),
                                        builder_.TypeOf(expr->lhs)->UnwrapRef(), rhs_id, &rhs_type);
    if (rhs_id == 0) {
        return 0;
    }
    const uint32_t result_id = module_.NextId();
    const uint32_t type_id = GenerateTypeIfNeeded(TypeOf(expr));
    if (type_id == 0) {
        return 0;
    }

    const bool is_add_or_sub =
        expr->op == ast::BinaryOp::kAdd || expr->op == ast::BinaryOp::kSubtract;
    // OpFAdd and OpFSub accept scalars and vectors but no matrices, so the sum is formed column by
    // column.
    if (is_add_or_sub && lhs_type->IsFloatMatrix() && rhs_type->IsFloatMatrix()) {
        auto* lhs_mat = lhs_type->As<type::Matrix>();
        auto* rhs_mat = rhs_type->As<type::Matrix>();
        if (lhs_mat->Columns() != rhs_mat->Columns() || lhs_mat->Rows() != rhs_mat->Rows()) {
            VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics())
                << "matrices must have same dimensionality for add or subtract";
            return 0;
        }
        return GenerateMatrixAddOrSub(lhs_id, rhs_id, lhs_mat,
                                      expr->op == ast::BinaryOp::kAdd ? SpvOpFAdd : SpvOpFSub);
    }

    // SPIR-V has an instruction for a float vector times a scalar, so this one combination needs
    // no splat. Integer vectors have none and are widened below.
    const bool is_vector_times_scalar = expr->op == ast::BinaryOp::kMultiply &&
                                        ((lhs_type->IsFloatScalar() && rhs_type->IsFloatVector()) ||
                                         (lhs_type->IsFloatVector() && rhs_type->IsFloatScalar()));
    const bool is_arithmetic = is_add_or_sub || expr->op == ast::BinaryOp::kMultiply ||
                               expr->op == ast::BinaryOp::kDivide ||
                               expr->op == ast::BinaryOp::kModulo;
    if (is_arithmetic && !is_vector_times_scalar) {
        // The arithmetic instructions want operands of equal shape. In v + 1 with a vec3<i32> v,
        // the 1 is repeated into a vec3<i32> first. Matrices are not affected, because neither
        // test accepts them.
        if (lhs_type->Is<type::Vector>() && rhs_type->IsNumericScalar()) {
            rhs_id = GenerateSplat(rhs_id, lhs_type);
            if (rhs_id == 0) {
                return 0;
            }
            // The type follows the id, so that the choice of instruction below sees two vectors.
            rhs_type = lhs_type;
        } else if (lhs_type->IsNumericScalar() && rhs_type->Is<type::Vector>()) {
            lhs_id = GenerateSplat(lhs_id, rhs_type);
            if (lhs_id == 0) {
                return 0;
            }
            lhs_type = rhs_type;
        }
    }

    // Read only after the conversions and splats, because these may have changed lhs_type. The
    // operator is then chosen mostly by the left operand.
    const bool lhs_is_float = lhs_type->IsFloatScalarOrVector();
    const bool lhs_is_bool = lhs_type->IsBoolScalarOrVector();
    const bool lhs_is_integer = lhs_type->IsIntegerScalarOrVector();
    const bool lhs_is_unsigned = lhs_type->IsUnsignedIntegerScalarOrVector();
    const bool lhs_is_signed = lhs_type->IsSignedIntegerScalarOrVector();

    uint32_t op = SpvOpNop;
    bool swap = false;
    // The arguments are the float, unsigned and signed instruction, in that order. The signed one
    // is also the fallback if the left type is neither float nor unsigned.
    auto pick3 = [&](uint32_t f, uint32_t u, uint32_t s) {
        return lhs_is_float ? f : (lhs_is_unsigned ? u : s);
    };
    switch (expr->op) {
        case ast::BinaryOp::kAnd:
            if (lhs_is_integer) {
                op = SpvOpBitwiseAnd;
            } else if (lhs_is_bool) {
                // Unlike &&, the & operator on booleans evaluates both sides; both operands have
                // already been written at this point.
                op = SpvOpLogicalAnd;
            } else {
                VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics()) << "invalid and expression";
                return 0;
            }
            break;
        case ast::BinaryOp::kOr:
            if (lhs_is_integer) {
                op = SpvOpBitwiseOr;
            } else if (lhs_is_bool) {
                op = SpvOpLogicalOr;
            } else {
                VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics()) << "invalid or expression";
                return 0;
            }
            break;
        case ast::BinaryOp::kXor:
            op = SpvOpBitwiseXor;
            break;
        case ast::BinaryOp::kEqual:
            if (lhs_is_float) {
                op = SpvOpFOrdEqual;
            } else if (lhs_is_bool) {
                op = SpvOpLogicalEqual;
            } else if (lhs_is_integer) {
                op = SpvOpIEqual;
            } else {
                VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics()) << "invalid equal expression";
                return 0;
            }
            break;
        case ast::BinaryOp::kNotEqual:
            if (lhs_is_float) {
                op = SpvOpFOrdNotEqual;
            } else if (lhs_is_bool) {
                op = SpvOpLogicalNotEqual;
            } else if (lhs_is_integer) {
                op = SpvOpINotEqual;
            } else {
                VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics())
                    << "invalid not-equal expression";
                return 0;
            }
            break;
        case ast::BinaryOp::kLessThan:
            op = pick3(SpvOpFOrdLessThan, SpvOpULessThan, SpvOpSLessThan);
            break;
        case ast::BinaryOp::kGreaterThan:
            op = pick3(SpvOpFOrdGreaterThan, SpvOpUGreaterThan, SpvOpSGreaterThan);
            break;
        case ast::BinaryOp::kLessThanEqual:
            op = pick3(SpvOpFOrdLessThanEqual, SpvOpULessThanEqual, SpvOpSLessThanEqual);
            break;
        case ast::BinaryOp::kGreaterThanEqual:
            op = pick3(SpvOpFOrdGreaterThanEqual, SpvOpUGreaterThanEqual, SpvOpSGreaterThanEqual);
            break;
        case ast::BinaryOp::kShiftLeft:
            op = SpvOpShiftLeftLogical;
            break;
        case ast::BinaryOp::kShiftRight:
            // The left operand decides how the vacated bits are filled. Shifting the i32 value -8
            // right by one gives -4, while an unsigned value is filled with zeros.
            op = lhs_is_signed ? SpvOpShiftRightArithmetic : SpvOpShiftRightLogical;
            break;
        case ast::BinaryOp::kAdd:
            op = lhs_is_float ? SpvOpFAdd : SpvOpIAdd;
            break;
        case ast::BinaryOp::kSubtract:
            op = lhs_is_float ? SpvOpFSub : SpvOpISub;
            break;
        case ast::BinaryOp::kDivide:
            op = pick3(SpvOpFDiv, SpvOpUDiv, SpvOpSDiv);
            break;
        case ast::BinaryOp::kModulo:
            // The float and signed forms give a remainder with the sign of the left operand: -7 %
            // 3 is -1. The OpSMod and OpFMod instructions would follow the sign of the right
            // operand and give 2.
            op = pick3(SpvOpFRem, SpvOpUMod, SpvOpSRem);
            break;
        case ast::BinaryOp::kMultiply:
            // Integer operands have equal shapes by now, thanks to the splat above. The float
            // cases that follow need one instruction for each combination of scalar, vector and
            // matrix.
            if (lhs_type->IsIntegerScalarOrVector()) {
                op = SpvOpIMul;
            } else if ((lhs_type->IsFloatScalar() && rhs_type->IsFloatScalar()) ||
                       (lhs_type->IsFloatVector() && rhs_type->IsFloatVector())) {
                op = SpvOpFMul;
            } else if (lhs_type->IsFloatScalar() && rhs_type->IsFloatVector()) {
                op = SpvOpVectorTimesScalar;
                // OpVectorTimesScalar and OpMatrixTimesScalar take the scalar second. For 2.0 * v
                // the operands are exchanged just before writing, which does not change the
                // product.
                swap = true;
            } else if (lhs_type->IsFloatVector() && rhs_type->IsFloatScalar()) {
                op = SpvOpVectorTimesScalar;
            } else if (lhs_type->IsFloatScalar() && rhs_type->IsFloatMatrix()) {
                op = SpvOpMatrixTimesScalar;
                swap = true;
            } else if (lhs_type->IsFloatMatrix() && rhs_type->IsFloatScalar()) {
                op = SpvOpMatrixTimesScalar;
            } else if (lhs_type->IsFloatVector() && rhs_type->IsFloatMatrix()) {
                // Here the order has a meaning: a vector on the left is multiplied as a row, one
                // on the right as a column. The operands must not be swapped.
                op = SpvOpVectorTimesMatrix;
            } else if (lhs_type->IsFloatMatrix() && rhs_type->IsFloatVector()) {
                op = SpvOpMatrixTimesVector;
            } else if (lhs_type->IsFloatMatrix() && rhs_type->IsFloatMatrix()) {
                op = SpvOpMatrixTimesMatrix;
            } else {
                VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics())
                    << "invalid multiply expression";
                return 0;
            }
            break;
        default:
            // The logical operators do not get here, as they returned at the top of the method.
            VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics()) << "unknown binary expression";
            return 0;
    }
    if (swap) {
        std::swap(lhs_id, rhs_id);
    }
    if (!push_function_inst(op, {type_id, result_id, lhs_id, rhs_id})) {
        return 0;
    }
    return result_id;
}

// Writes && and || with a branch, so that the right operand runs only when needed. The left value
// is tested in the current block, the right one is computed in a block of its own, and an OpPhi in
// the merge block picks the result. The caller continues in that merge block, not in the block it
// started from.
uint32_t Builder::GenerateShortCircuitBinaryExpression(const ast::BinaryExpression* expr) {
    const uint32_t lhs_id = GenerateExpression(expr->lhs);
    if (lhs_id == 0) {
        return 0;
    }
    // Read after the left operand, not before: in (a && b) && c the left side has itself opened
    // blocks, and OpPhi must name the block that really branches to the merge block.
    const uint32_t original_label_id = current_label_id_;
    const uint32_t type_id = GenerateTypeIfNeeded(TypeOf(expr));
    if (type_id == 0) {
        return 0;
    }
    const uint32_t merge_id = module_.NextId();
    const uint32_t block_id = module_.NextId();
    if (!push_function_inst(SpvOpSelectionMerge, {merge_id, Word(SpvSelectionControlMaskNone)})) {
        return 0;
    }
    const bool is_and = expr->op == ast::BinaryOp::kLogicalAnd;
    // For && a true left value goes on to the right operand and a false one skips it; for || it is
    // the other way round.
    const uint32_t true_id = is_and ? block_id : merge_id;
    const uint32_t false_id = is_and ? merge_id : block_id;
    if (!push_function_inst(SpvOpBranchConditional, {lhs_id, true_id, false_id})) {
        return 0;
    }
    if (!GenerateLabel(block_id)) {
        return 0;
    }
    // The right operand's block does not dominate the merge block: constructions made in it
    // must not be reused after it.
    PushScope();
    const uint32_t rhs_id = GenerateExpression(expr->rhs);
    PopScope();
    if (rhs_id == 0) {
        return 0;
    }
    // Again the block that is current after the operand. It differs from block_id if the right
    // side contains a short-circuit operator of its own.
    const uint32_t rhs_block_id = current_label_id_;
    if (!push_function_inst(SpvOpBranch, {merge_id})) {
        return 0;
    }
    if (!GenerateLabel(merge_id)) {
        return 0;
    }
    const uint32_t result_id = module_.NextId();
    // Coming from the first block, the left value is itself the answer: false for && and true for
    // ||. Otherwise the right value is the answer. OpPhi has to stand at the start of its block,
    // so nothing may be written between the label and this instruction.
    if (!push_function_inst(
            SpvOpPhi, {type_id, result_id, lhs_id, original_label_id, rhs_id, rhs_block_id})) {
        return 0;
    }
    return result_id;
}

// Repeats a scalar for every component of a vector type. For a width of 3 the list holds five
// operands: type, result id and the scalar three times. The type must be a vector, which both
// callers have tested, since its width is read without a check.
uint32_t Builder::GenerateSplat(uint32_t scalar_id, const type::Type* vec_type) {
    const uint32_t result_id = module_.NextId();
    const uint32_t type_id = GenerateTypeIfNeeded(vec_type);
    if (type_id == 0) {
        return 0;
    }
    OperandList ops = {type_id, result_id};
    for (uint32_t i = 0; i < vec_type->As<type::Vector>()->Width(); i++) {
        ops.emplace_back(scalar_id);
    }
    if (!push_function_inst(SpvOpCompositeConstruct, std::move(ops))) {
        return 0;
    }
    return result_id;
}

// Takes both matrices apart into columns, combines the columns in pairs and builds a new matrix.
// For mat3x2, three columns of two rows, that is six extractions, three additions and one
// construction. The caller has checked that both operands have the same dimensions.
uint32_t Builder::GenerateMatrixAddOrSub(uint32_t lhs_id,
                                         uint32_t rhs_id,
                                         const type::Matrix* type,
                                         uint32_t op) {
    // A column has as many components as the matrix has rows.
    auto* col_type = builder_.Types().Get<type::Vector>(type->type(), type->Rows());
    const uint32_t col_type_id = GenerateTypeIfNeeded(col_type);
    if (col_type_id == 0) {
        return 0;
    }
    OperandList ops;
    for (uint32_t c = 0; c < type->Columns(); c++) {
        const uint32_t lhs_col = module_.NextId();
        if (!push_function_inst(SpvOpCompositeExtract, {col_type_id, lhs_col, lhs_id, c})) {
            return 0;
        }
        const uint32_t rhs_col = module_.NextId();
        if (!push_function_inst(SpvOpCompositeExtract, {col_type_id, rhs_col, rhs_id, c})) {
            return 0;
        }
        const uint32_t col = module_.NextId();
        if (!push_function_inst(op, {col_type_id, col, lhs_col, rhs_col})) {
            return 0;
        }
        ops.push_back(col);
    }
    const uint32_t result_id = module_.NextId();
    const uint32_t type_id = GenerateTypeIfNeeded(type);
    if (type_id == 0) {
        return 0;
    }
    // The list held only the columns so far. The type and result id have to come first, so they
    // are inserted in front of them.
    ops.insert(ops.begin(), {type_id, result_id});
    if (!push_function_inst(SpvOpCompositeConstruct, std::move(ops))) {
        return 0;
    }
    return result_id;
}

}  // namespace vesk::writer::spirv
